/*
 * Replaces the font library's three draw calls with ones that draw nothing, note their arguments
 * in one locked list and return 0.
 */
#include "font_recorder.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<FontCall> g_calls;

int Note(const char* function, const char* text, const AppFontPosition* pos, int ratio) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Text and position are copied, so the caller may reuse its buffers. A null text becomes empty
  // and a null position a zeroed record.
  g_calls.push_back({function, text ? text : "", pos ? *pos : AppFontPosition{}, ratio});
  return 0;
}

}  // namespace

std::vector<FontCall> FontCalls() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_calls;
}

void FontCallsClear() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
}

int AppFontDraw_YUV(unsigned char*, const char* text, const AppFontPosition* pos) {
  return Note("YUV", text, pos, 1);
}
int AppFontDraw_YUV_Double(unsigned char*, const char* text, const AppFontPosition* pos) {
  return Note("Double", text, pos, 2);
}
int AppFontDraw_YUV_Ratio(unsigned char*, const char* text, const AppFontPosition* pos, int ratio) {
  return Note("Ratio", text, pos, ratio);
}
