/*
 * Builds 32-bit SDL surfaces in memory, reads and writes their pixels, and turns them into text or
 * PNG files for the drawing tests. MakeSurface fills through SetPixel, while Picture and SaveShot
 * read through PixelAt, so the pixel layout is settled in those two accessors. DisplayBoard resets
 * the log and the pan failures when it is made, works on the board's frame-buffer files, and takes
 * the display down when it goes.
 */
#include "display_testkit.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "board/board_fb.h"
#include "board/host_file.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"
#include "sim/frame_shot.h"

namespace guitest {

SurfacePtr MakeSurface(int w, int h, uint32_t fill, uint32_t amask) {
  SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, amask));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(s.get(), x, y, fill);
  return s;
}

uint32_t PixelAt(SDL_Surface* s, int x, int y) {
  uint32_t v;
  // Rows lie pitch bytes apart, which can be more than w * 4, and memcpy needs no alignment. x and
  // y must lie inside the surface.
  memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  return v;
}

void SetPixel(SDL_Surface* s, int x, int y, uint32_t value) {
  memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, &value, 4);
}

std::vector<std::string> Picture(SDL_Surface* s, const std::map<uint32_t, char>& names) {
  std::vector<std::string> rows;
  for (int y = 0; y < s->h; ++y) {
    std::string row;
    for (int x = 0; x < s->w; ++x) {
      auto it = names.find(PixelAt(s, x, y));
      row += it == names.end() ? '?' : it->second;
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Rows(const std::vector<std::string>& rows) {
  std::string text = "\n";
  for (const std::string& r : rows) text += r + "\n";
  return text;
}

DisplayBoard::DisplayBoard() {
  GuiDebugInit();
  BoardFbFailPansForTest(0);
}

// The base class is destroyed after this body, so it is still whole during the tear-down.
// BB_GUI_VIDEO belongs to the process and would otherwise reach the next test.
DisplayBoard::~DisplayBoard() {
  SDLDestroy();
  GuiDispLayerDeInit();
  GuiSetOriginSurface(nullptr);
  unsetenv("BB_GUI_VIDEO");
}

std::vector<uint32_t> DisplayBoard::FramePixels() const {
  std::string data = HostFileText(Host("/dev/fb0"));
  std::vector<uint32_t> pixels(data.size() / 4);
  memcpy(pixels.data(), data.data(), pixels.size() * 4);
  return pixels;
}

void DisplayBoard::SetMode(int width, int height) const {
  std::string mode = std::to_string(width) + " " + std::to_string(height) + " 32\n";
  HostWriteWhole(Host(BoardFbModeFile("/dev/fb0")), mode, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  HostWriteWhole(Host("/dev/fb0"), std::string(static_cast<size_t>(width) * height * 4, '\0'),
                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

bool WriteRgbaPng(const std::string& file, int w, int h, const std::vector<uint32_t>& argb) {
  // libpng reads w * h * 4 bytes from the buffer, so a count that differs is refused first.
  if (argb.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  std::vector<uint8_t> rgba;
  for (uint32_t p : argb) {
    // 0x80FF0000 becomes FF 00 00 80, the byte order PNG_FORMAT_RGBA asks for.
    rgba.push_back(static_cast<uint8_t>(p >> 16));
    rgba.push_back(static_cast<uint8_t>(p >> 8));
    rgba.push_back(static_cast<uint8_t>(p));
    rgba.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  // The zeros ask for no conversion to 8 bits and for rows packed without a gap.
  return png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::string ShotPath(const std::string& name) {
  const char* env = getenv("BB_SHOT_DIR");
  // An empty variable counts as unset; the name without quotes is a macro fixed at build time.
  std::string dir = env && *env ? env : BB_SHOT_DIR;
  HostMakeFolders(dir, 0755);
  return dir + "/" + name;
}

bool SaveShot(SDL_Surface* s, const std::string& name) {
  sim::RgbImage image;
  image.width = s->w;
  image.height = s->h;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      uint32_t p = PixelAt(s, x, y);
      image.rgb.push_back(static_cast<uint8_t>(p >> 16));
      image.rgb.push_back(static_cast<uint8_t>(p >> 8));
      image.rgb.push_back(static_cast<uint8_t>(p));
    }
  std::string error;
  return sim::WritePng(ShotPath(name), image, &error) == 1;
}

}  // namespace guitest
