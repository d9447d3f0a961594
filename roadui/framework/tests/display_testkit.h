// Helpers of the drawing layer's tests: 32-bit in-memory surfaces (no video
// needed), pixel pictures as text, and a board root for the set-up and the
// frame commit.
#pragma once

#include <SDL/SDL.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_testkit.h"
#include "roadui/gui_types.h"

namespace guitest {

struct FreeSurface {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;

// A w x h surface of 32 bits (masks 0xFF0000, 0xFF00, 0xFF and amask),
// every pixel set to fill. The set-up's surfaces have no alpha mask.
SurfacePtr MakeSurface(int w, int h, uint32_t fill = 0, uint32_t amask = 0xFF000000);
uint32_t PixelAt(SDL_Surface* s, int x, int y);
void SetPixel(SDL_Surface* s, int x, int y, uint32_t value);

// The surface as rows of text, one character a pixel: the character of its
// value in names, '?' for any other value.
std::vector<std::string> Picture(SDL_Surface* s, const std::map<uint32_t, char>& names);
// Joins rows for a readable failure message.
std::string Rows(const std::vector<std::string>& rows);

// A laid-out board root used by this process, with the pans of the frame
// buffer counted afresh; the display is torn down at the end.
class DisplayBoard : public GuiTestBoard {
 public:
  DisplayBoard();
  ~DisplayBoard();
  // The frame-buffer file's 32-bit pixels.
  std::vector<uint32_t> FramePixels() const;
  // Replaces the frame buffer by one of that mode (zeros).
  void SetMode(int width, int height) const;
};

// An 8-bit RGBA PNG (libpng) of w x h pixels given as 0xAARRGGBB, rows
// first; true when written.
bool WriteRgbaPng(const std::string& file, int w, int h, const std::vector<uint32_t>& argb);

// The TrueType fonts the text tests open (Debian's fonts-dejavu-core and
// fonts-nanum).
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kNanumGothic[] = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// Where the tests leave their PNG screenshots for a person: the build
// tree's "shots" folder, or BB_SHOT_DIR when set; made when missing.
std::string ShotPath(const std::string& name);
// A 32-bit surface (0xAARRGGBB pixels) as a PNG in ShotPath(name), alpha
// left out; true when written.
bool SaveShot(SDL_Surface* s, const std::string& name);

}  // namespace guitest
