// The GUI's resource tables as constant data, without SDL: the lookups
// (roadui/gui_resource.h), their tests and the picture generator resgen walk
// the same tables.
#pragma once

#include <cstdint>

// Colours: red, green, blue. Colour 14 (1, 2, 3) is the transparent colour
// key of the screen and drawing surfaces.
constexpr int kGuiColorCount = 45;
constexpr int kGuiColorKeyId = 14;
extern const uint8_t GuiColorTable[kGuiColorCount][3];

// The driver-warning sentences: Korean as UTF-16 in entries of 64
// characters, English as 8-bit text in entries of 64 bytes, each
// NUL-terminated within its entry.
constexpr int kGuiStringCount = 4;
constexpr int kGuiStringChars = 64;
struct GuiWarningText {
  char16_t korean[kGuiStringChars];
  char english[kGuiStringChars];
};
extern const GuiWarningText GuiWarningTextTable[kGuiStringCount];

// Pictures: the board path of every image id, then the -1 word
// (kGuiImgTableEnd). Three folders hold them.
constexpr int kGuiImgCount = 940;
extern const char* const guiImgTable[kGuiImgCount + 1];
constexpr intptr_t kGuiImgTableEnd = -1;
constexpr char kGuiImgUpgradeDir[] = "/mnt/blackbox/upgrade/";
constexpr char kGuiImgSkinDir[] = "/mnt/blackbox/res/rova_no_lcd_e/img/";
constexpr char kGuiImgSpeedcamDir[] = "/mnt/blackbox/res/rova_no_lcd_e/speedcam/img/";

// The one font file of the GUI and the point size of each font index.
constexpr char kGuiFontPath[] = "/mnt/blackbox/res/rova_no_lcd_e/font/font.ttf";
constexpr int kGuiFontSizeCount = 6;
extern const int GuiFontSizeTable[kGuiFontSizeCount];
