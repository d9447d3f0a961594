// Stand-ins of controller services that later parts build: each stand-in
// reports its call here and returns what this gives back.
#pragma once

// Logs "stub <call>" at level 3 and returns neutral, or the answer of the
// listener a test installed. call is "Name(arg, ...)" built from format.
int AppStubCall(int neutral, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A test's listener: sees every stand-in call and gives its result (neutral
// when it has nothing scripted). Null removes it. Installed before the calls
// start; it may be called from any thread.
using AppStubListener = int (*)(const char* call, int neutral);
void AppStubSetListener(AppStubListener listener);
