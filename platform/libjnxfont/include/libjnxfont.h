// Text drawing into NV21 frames for the recording overlay.
//
// The font is the board's overlay font
// "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf", loaded on first use. Each
// character takes a cell of 8 x 16 pixels at the base size; _Double and
// _Ratio(n) draw at twice and n times that. An x that lies outside the frame
// (a line too wide for the frame, whose centred x wrapped) is drawn from 0;
// whatever does not fit is left out.
#pragma once

#include <cstdint>

// Position record: six 32-bit words.
struct AppFontPosition {
  int32_t x;
  int32_t y;
  int32_t colour;  // RGB565, 0xffff white
  int32_t flags;   // kAppFontBox: a dark box behind the text
  int32_t width;   // frame size
  int32_t height;
};
static_assert(sizeof(AppFontPosition) == 24, "six words");

constexpr int32_t kAppFontBox = 0x80;
constexpr int kAppFontCell = 8;
constexpr const char* kAppFontPath = "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf";

// 0 when drawn; -1 when the font cannot be loaded, -2 for invalid arguments.
int AppFontDraw_YUV(unsigned char* frame, const char* text, const AppFontPosition* pos);
int AppFontDraw_YUV_Double(unsigned char* frame, const char* text, const AppFontPosition* pos);
int AppFontDraw_YUV_Ratio(unsigned char* frame, const char* text, const AppFontPosition* pos, int ratio);
