/*
 * Draws a line of text into an NV21 frame through one renderer shared by the process. The exported
 * functions differ only in the size ratio and meet in one routine, which checks the arguments,
 * loads the font on the first valid call and draws, all loading and drawing under one lock. A
 * failed load is remembered, so later calls return -1 without trying again.
 */
#include "libjnxfont.h"

#include <mutex>

#include "bbmedia/text_renderer.h"
#include "board/board.h"
#include "common/log.h"

namespace {

constexpr bb::LogModule kFontLog{"[JNXFONT] ", "BB_DEBUG_JNXFONT"};
constexpr int kMaxRatio = 16;

std::mutex g_mu;
bbmedia::TextRenderer* g_font = nullptr;
bool g_failed = false;

int Draw(unsigned char* frame, const char* text, const AppFontPosition* pos, int ratio, const char* caller) {
  // NV21 stores one colour pair for 2 x 2 pixels, hence the even sizes.
  if (!frame || !text || !pos || ratio < 1 || ratio > kMaxRatio || pos->width <= 0 || pos->height <= 0 ||
      (pos->width & 1) || (pos->height & 1)) {
    kFontLog.Print(-1, "%s: invalid arguments\n", caller);
    return -2;
  }
  std::lock_guard<std::mutex> lk(g_mu);
  if (!g_font && !g_failed) {
    auto* f = new bbmedia::TextRenderer;
    if (f->Load(BoardPath(kAppFontPath)) != 0) {
      delete f;
      g_failed = true;  // said once
      kFontLog.Print(-1, "%s: font %s cannot be loaded\n", caller, kAppFontPath);
    } else {
      g_font = f;
    }
  }
  if (!g_font) return -1;
  int64_t x = pos->x;
  // Only x is folded back; y is passed on as given.
  if (x < 0 || x >= pos->width) x = 0;
  bbmedia::TextStyle style;
  style.cell_width = kAppFontCell * ratio;
  style.colour = uint16_t(pos->colour);
  style.box = (pos->flags & kAppFontBox) != 0;
  g_font->Draw(frame, pos->width, pos->height, text, x, pos->y, style);
  return 0;
}

}  // namespace

int AppFontDraw_YUV(unsigned char* frame, const char* text, const AppFontPosition* pos) {
  return Draw(frame, text, pos, 1, "AppFontDraw_YUV");
}

int AppFontDraw_YUV_Double(unsigned char* frame, const char* text, const AppFontPosition* pos) {
  return Draw(frame, text, pos, 2, "AppFontDraw_YUV_Double");
}

int AppFontDraw_YUV_Ratio(unsigned char* frame, const char* text, const AppFontPosition* pos, int ratio) {
  return Draw(frame, text, pos, ratio, "AppFontDraw_YUV_Ratio");
}
