#include "display_testkit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "board/board_fb.h"
#include "board/host_file.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"

namespace guitest {

SurfacePtr MakeSurface(int w, int h, uint32_t fill, uint32_t amask) {
  SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, amask));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPixel(s.get(), x, y, fill);
  return s;
}

uint32_t PixelAt(SDL_Surface* s, int x, int y) {
  uint32_t v;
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

std::string ShotPath(const std::string& name) {
  const char* env = getenv("BB_SHOT_DIR");
  std::string dir = env && *env ? env : BB_SHOT_DIR;
  HostMakeFolders(dir, 0755);
  return dir + "/" + name;
}

}  // namespace guitest
