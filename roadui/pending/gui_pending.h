// How a stand-in reports its call: "[GUI] stand-in NAME" (with its
// arguments) at level 0, and the result a test scripted for that name, else
// the stand-in's own.
#pragma once

int GuiPendingCall(const char* name, int result);
int GuiPendingCallArgs(const char* name, int result, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Tests: from now on every call of that name returns result.
void GuiPendingScript(const char* name, int result);
