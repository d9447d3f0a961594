// The GUI's resources: colours, warning sentences, pictures and font sizes
// named by small integers, and the lookups that turn an id into a pixel
// value, a UI_COLOR, a UTF-16 sentence, a picture's board path, a point size
// or a font index. The tables are constant data (gui_resource_tables.h);
// every lookup checks its id: one outside its table is logged
// ("[Resource Error] Invalid ... id:N" on standard output) and answered with
// a safe value.
#pragma once

#include <cstdint>

#include "roadui/gui_resource_tables.h"
#include "roadui/gui_types.h"

// The surface's pixel value of the colour (GuiGetColor: opaque on 32 bits);
// 0 for an unknown id.
GuiPixel GetGuiColorByIndex(SDL_Surface* surface, int id);
// Red, green and blue of the colour and 0 in the fourth byte; an unknown id
// gives {0, 0, 0, 0}, a null color is logged and left alone.
void GetGuiRGBColorByIndex(UI_COLOR* color, int id);
// The sentence in the language of the settings store, read at every call:
// language 0 a pointer into the Korean table, any other the English text
// widened into one shared buffer of kGuiStringBufferChars, valid until the
// next call. An unknown id gives an empty text.
const uint16_t* GetGuiStringByIndex(int id);
// The picture's board path (no root in front); null for an unknown id, so
// that drawing it reports a missing image.
const char* GetGuiImgPathByIndex(int id);
// The point size of a font index; any other index logs "[Resource Error]
// Invalid font index:%d\n" and gives 16.
int GetFontSize(int index);
// The font index of a point size; any other size logs "[Resource Error]
// Invalid font size:%d\n" and gives 1 (16 points).
int GetFontIndex(int size);

constexpr int kGuiStringBufferChars = 128;
