// Frames per second of a full-screen redraw by the drawing layer (clear, an
// 800 x 480 picture with per-pixel alpha blended or copied, a 30-point line,
// the update with its commit) beside SDL's own blit of a display-format
// surface of the same size with SDL_UpdateRect, on the dummy driver under a
// board root. The commit alone shows what every update call pays.
#include <SDL/SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_log.h"
#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_text.h"
#include "roadui/gui_update.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// "Please pay attention to the forward." as UTF-16.
const char16_t kLine[] = u"Please pay attention to the forward.";

struct Scene {
  sim::TempRoot root;
  SDL_Surface* picture = nullptr;  // display format with alpha
  SDL_Surface* plain = nullptr;    // display format, the reference's source
  TTF_Font* font = nullptr;
  bool ok = false;

  Scene() {
    if (!root.ok() || sim::InitRoot(root.path(), std::string(BB_BIN_DIR) + "/boardsim") <= 0) return;
    BoardSetRootForTest(root.path());
    GuiDebugInit();
    if (SDLInit() != 1 || TTF_Init() != 0) return;
    font = TTF_OpenFont(kFont, 30);
    SDL_Surface* made = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    if (!font || !made) return;
    for (int y = 0; y < 480; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(made->pixels) + y * made->pitch);
      for (int x = 0; x < 800; ++x)  // a gradient whose alpha runs 0..255 across
        row[x] = static_cast<uint32_t>(x * 255 / 799) << 24 |
                 static_cast<uint32_t>((y & 0xFF) << 16 | (x & 0xFF) << 8 | 0x40);
    }
    picture = SDL_DisplayFormatAlpha(made);
    plain = SDL_DisplayFormat(made);
    SDL_FreeSurface(made);
    ok = picture && plain;
  }
  ~Scene() {
    if (picture) SDL_FreeSurface(picture);
    if (plain) SDL_FreeSurface(plain);
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    SDLDestroy();
    BoardSetRootForTest("");
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void Fps(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Redraw(benchmark::State& state, int (*image)(SDL_Surface*, UI_RECT, SDL_Surface*), bool commit) {
  Scene& sc = TheScene();
  if (!sc.ok) return state.SkipWithError("no display");
  SDL_Surface* s = GuiGetSurface();
  const uint16_t* line = reinterpret_cast<const uint16_t*>(kLine);
  for (auto _ : state) {
    GuiDirectDrawClear(s, UI_RECT{0, 0, 800, 480}, 1);
    image(s, UI_RECT{0, 0, 0, 0}, sc.picture);
    GuiDrawUnicodeStringAlign(s, UI_RECT{0, 400, 800, 60}, sc.font, line, UI_COLOR{255, 255, 255, 0}, 1, 1);
    if (commit) GuiUpdateArea(s, 0, 0, 800, 480);
  }
  Fps(state);
}

void BM_RedrawBlend(benchmark::State& state) { Redraw(state, GuiIndirectDrawImage, true); }
void BM_RedrawCopy(benchmark::State& state) { Redraw(state, GuiDrawImage, true); }
void BM_RedrawBlendNoUpdate(benchmark::State& state) { Redraw(state, GuiIndirectDrawImage, false); }

// The reference: SDL's blit of the same size onto the screen and its update.
void BM_SdlBlitReference(benchmark::State& state) {
  Scene& sc = TheScene();
  if (!sc.ok) return state.SkipWithError("no display");
  SDL_Surface* screen = SDL_GetVideoSurface();
  for (auto _ : state) {
    SDL_BlitSurface(sc.plain, nullptr, screen, nullptr);
    SDL_UpdateRect(screen, 0, 0, 0, 0);
  }
  Fps(state);
}

// What each update call pays after its copy: the frame commit (open, read,
// pan, close, and under a root the frame write).
void BM_CommitOnly(benchmark::State& state) {
  Scene& sc = TheScene();
  if (!sc.ok) return state.SkipWithError("no display");
  for (auto _ : state) benchmark::DoNotOptimize(GuiPanDisplay());
  Fps(state);
}

BENCHMARK(BM_RedrawBlend)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SdlBlitReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawBlendNoUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
