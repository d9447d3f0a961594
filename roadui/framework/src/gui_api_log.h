// The drawing layer's messages: "[GuiApi] " lines printed directly on
// standard output (not through a levelled log), one write a line.
#pragma once

void GuiApiPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line without the prefix (the frame commit's).
void GuiApiPlain(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "[GuiApi] <operation> - Null surface"
void GuiApiNullSurface(const char* operation);
// "[GuiApi] <operation> - Rect error. x:%d,y:%d,w:%d,h:%d"
void GuiApiRectError(const char* operation, int x, int y, int w, int h);
