// The resource lookups over the constant tables; every id is checked.
#include "roadui/gui_resource.h"

#include "gui_api_log.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadui/gui_surface.h"

namespace {

// "[Resource Error] ..." lines, printed directly like the layer's own.
#define RESOURCE_ERROR(format, value) GuiApiPlain("[Resource Error] " format "\n", value)

// Turns ids into colors, texts, image paths and font sizes by indexing constant tables, with each
// id checked here before the table is read. A bad id is logged and answered with a fallback:
// black, an empty text, a null path or font entry 1.
bool InRange(int id, int count) { return id >= 0 && id < count; }

uint16_t g_english[kGuiStringBufferChars];
const uint16_t kEmpty[1] = {0};

}  // namespace

GuiPixel GetGuiColorByIndex(SDL_Surface* surface, int id) {
  if (!InRange(id, kGuiColorCount)) {
    RESOURCE_ERROR("Invalid color id:%d", id);
    return 0;
  }
  const uint8_t* c = GuiColorTable[id];
  return GuiGetColor(surface, OV_RGB{c[0], c[1], c[2]});
}

void GetGuiRGBColorByIndex(UI_COLOR* color, int id) {
  if (!color) {
    RESOURCE_ERROR("Null color for color id:%d", id);
    return;
  }
  if (!InRange(id, kGuiColorCount)) {
    RESOURCE_ERROR("Invalid color id:%d", id);
    *color = UI_COLOR{0, 0, 0, 0};
    return;
  }
  const uint8_t* c = GuiColorTable[id];
  *color = UI_COLOR{c[0], c[1], c[2], 0};
}

// English text is returned in the one static buffer g_english, so the next English lookup
// overwrites it. Korean text is returned straight from the table.
const uint16_t* GetGuiStringByIndex(int id) {
  if (!InRange(id, kGuiStringCount)) {
    RESOURCE_ERROR("Invalid string id:%d", id);
    return kEmpty;
  }
  const GuiWarningText& t = GuiWarningTextTable[id];
  if (GetLanguageTypeValue() == 0) return reinterpret_cast<const uint16_t*>(t.korean);
  // Cleared first because the copy below writes no terminator, and a longer earlier text would
  // leave its tail behind.
  for (uint16_t& c : g_english) c = 0;
  // Each byte becomes one 16-bit code of the same value.
  for (int i = 0; i < kGuiStringChars && t.english[i]; ++i) g_english[i] = static_cast<unsigned char>(t.english[i]);
  return g_english;
}

const char* GetGuiImgPathByIndex(int id) {
  if (!InRange(id, kGuiImgCount)) {
    RESOURCE_ERROR("Invalid image id:%d", id);
    return nullptr;
  }
  return guiImgTable[id];
}

int GetFontSize(int index) {
  if (!InRange(index, kGuiFontSizeCount)) {
    RESOURCE_ERROR("Invalid font index:%d", index);
    return GuiFontSizeTable[1];
  }
  return GuiFontSizeTable[index];
}

int GetFontIndex(int size) {
  for (int i = 0; i < kGuiFontSizeCount; ++i)
    if (GuiFontSizeTable[i] == size) return i;
  RESOURCE_ERROR("Invalid font size:%d", size);
  // The same entry GetFontSize falls back to, so both directions agree on a bad argument.
  return 1;
}
