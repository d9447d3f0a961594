// A recording fake of the font library's draw calls, for the overlay tests:
// each call's function, text, position record and ratio.
#pragma once

#include <string>
#include <vector>

#include "libjnxfont.h"

struct FontCall {
  std::string function;  // "YUV", "Double", "Ratio"
  std::string text;
  AppFontPosition pos;
  int ratio;
};
std::vector<FontCall> FontCalls();
void FontCallsClear();
