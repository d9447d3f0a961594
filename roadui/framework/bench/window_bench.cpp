// DrawAll(1) of a window of 50 buttons, each loading its picture from file
// on every draw as the window does, beside the same window whose buttons
// draw pictures loaded once beforehand (through redraw callbacks), on the
// dummy driver under a board root with the generated pictures.
#include <benchmark/benchmark.h>

#include <string>

#include "board/board.h"
#include "roadui/gui_display.h"
#include "roadui/gui_image.h"
#include "roadui/gui_log.h"
#include "roadui/gui_resource.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_update.h"
#include "roadui/gui_window.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

constexpr int kButtons = 50;
constexpr int kFace = 603;  // a 96 x 48 button face

SDL_Surface* g_preloaded = nullptr;

// The built-in button rule without the load: the picture at (ix, iy).
int DrawPreloaded(SDL_Surface* surface, TTF_Font**, void* descriptor, int, int update) {
  auto* b = static_cast<COMPONENT_BUTTON_INFO*>(descriptor);
  GuiDrawImage(surface, UI_RECT{static_cast<int16_t>(b->ix), static_cast<int16_t>(b->iy), 0, 0}, g_preloaded);
  if (update)
    GuiUpdateRect(surface, UI_RECT{static_cast<int16_t>(b->x), static_cast<int16_t>(b->y),
                                   static_cast<uint16_t>(b->w), static_cast<uint16_t>(b->h)});
  return 1;
}

struct Scene {
  sim::TempRoot root;
  bool ok = false;
  Scene() {
    if (!root.ok() || sim::InitRoot(root.path(), std::string(BB_BIN_DIR) + "/boardsim") <= 0) return;
    BoardSetRootForTest(root.path());
    GuiDebugInit();
    if (SDLInit() != 1) return;
    GuiLoadImage(&g_preloaded, GetGuiImgPathByIndex(kFace));
    ok = g_preloaded != nullptr;
  }
  ~Scene() {
    if (g_preloaded) GuiFreeSurface(g_preloaded);
    SDLDestroy();
    BoardSetRootForTest("");
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// 50 buttons in rows of 8 (100 x 64 pixels a cell).
CWindowBase* MakeWindow(COMPONENT_UPDATE_FUNC redraw) {
  auto* win = new CWindowBase(0, "bench", 0, 0, 800, 480, GuiGetSurface(), GuiGetFont());
  for (int i = 0; i < kButtons; ++i) {
    COMPONENT_BUTTON_INFO b{};
    b.id = b.event = i + 1;
    b.x = b.ix = (i % 8) * 100;
    b.y = b.iy = (i / 8) * 64;
    b.w = 96, b.h = 48;
    b.normalBgColor = b.focusBgColor = b.pressBgColor = -1;
    b.normalImage = b.focusImage = b.pressImage = kFace;
    b.normalString = b.focusString = b.pressString = -1;
    b.redraw = redraw;
    win->AddComponent(COMPONENT_TYPE_BUTTON, &b);
  }
  return win;
}

void DrawAll(benchmark::State& state, COMPONENT_UPDATE_FUNC redraw) {
  if (!TheScene().ok) return state.SkipWithError("no display or picture");
  CWindowBase* win = MakeWindow(redraw);
  for (auto _ : state) win->DrawAll(1);
  delete win;
}

// As the window draws: every button loads and frees its picture.
void BM_WindowDrawAllLoading(benchmark::State& state) { DrawAll(state, nullptr); }
// The reference: the same pictures loaded once.
void BM_WindowDrawAllPreloaded(benchmark::State& state) { DrawAll(state, DrawPreloaded); }

BENCHMARK(BM_WindowDrawAllLoading)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowDrawAllPreloaded)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
