// How resgen draws each picture of the GUI's picture table: its kind, its
// state, its size, the character a digit or symbol series shows and the
// short name a face carries. Plain rules on the file name, so that a test
// can check them without drawing.
#pragma once

#include <string>

namespace resgen {

enum class Kind {
  kBackground,  // full-screen: 800 x 480
  kButton,      // a face with transparent corners
  kIcon,
  kGlyph,       // a character of a digit, letter or symbol series
  kStill,       // any other still picture
};

enum class State { kNormal, kPress, kDim, kSelect, kHover, kBack };

struct Look {
  Kind kind = Kind::kStill;
  State state = State::kNormal;
  int width = 0;
  int height = 0;
  std::string glyph;  // kGlyph: the character(s) shown large
  std::string label;  // the short name drawn in small text
  bool face = false;  // a button face ("btn_", "cali_btn_"): transparent corners
};

// The file name without folder and ".png" ("btn_bbx_menu_press").
std::string BaseName(const char* board_path);
// The look of a picture by its base name.
Look LookOf(const std::string& name);

// The panel: no picture is larger.
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 480;

}  // namespace resgen
