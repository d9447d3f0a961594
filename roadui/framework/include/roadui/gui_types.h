// The drawing layer's value types: rectangles, colours and pixel values.
// Surfaces are SDL 1.2 surfaces and fonts SDL_ttf fonts; they are only
// declared here, so that a header of the GUI needs neither library's.
#pragma once

#include <cstdint>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;  // as SDL_ttf declares it

// A rectangle by value: the layout of SDL's rectangle.
struct UI_RECT {
  int16_t x;
  int16_t y;
  uint16_t w;
  uint16_t h;
};
static_assert(sizeof(UI_RECT) == 8, "UI_RECT is 8 bytes");

// A colour by value; the text functions use r, g and b.
struct UI_COLOR {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;
};
static_assert(sizeof(UI_COLOR) == 4, "UI_COLOR is 4 bytes");

// A colour as GuiGetColor takes it.
struct OV_RGB {
  uint8_t r;
  uint8_t g;
  uint8_t b;
};

// A pixel value in a surface's own format (GuiGetColor); every fill, outline
// and colour key takes one.
using GuiPixel = uint32_t;

// The display the rest of the GUI assumes, and the rectangle a frame commit
// announces.
constexpr int kGuiDisplayWidth = 480;
constexpr int kGuiDisplayHeight = 320;
constexpr int kGuiDisplayBits = 32;

// The transparent colour (colour 14 of the colour table): red 1, green 2,
// blue 3; 0xFF010203 on the 32-bit display.
constexpr OV_RGB kGuiColorKeyRgb = {1, 2, 3};

constexpr int kGuiFontCount = 6;
