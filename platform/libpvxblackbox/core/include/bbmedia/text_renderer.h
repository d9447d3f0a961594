// Text into NV21 frames with FreeType: anti-aliased glyphs blended into Y,
// chroma of each 2 x 2 block moved toward the text colour, an optional dark
// box behind the line. Everything is clipped to the frame. One renderer is
// used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace bbmedia {

struct TextStyle {
  int pixel_size = 20;   // glyph height when cell_width is 0
  int cell_width = 0;    // > 0: fixed cells of this width (and twice its height), glyphs centred
  uint16_t colour = 0xffff;  // RGB565
  bool box = false;      // dark box behind the text
};

class TextRenderer {
 public:
  TextRenderer() = default;
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Host path of a font file. 0, or kErrGeneral (logged).
  int Load(const std::string& host_path);
  bool loaded() const { return face_ != nullptr; }

  // Draws UTF-8 text with its top-left corner at (x, y); any part outside
  // the frame is left out. Returns the advance drawn over, in pixels, or
  // kErrInvalid / kErrState.
  int Draw(uint8_t* nv21, int width, int height, const char* text, int64_t x, int64_t y, const TextStyle& style);

  // Width of the text in pixels with this style.
  int Measure(const char* text, const TextStyle& style);

 private:
  struct Glyph {
    int left = 0, top = 0, advance = 0;
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;
  };
  struct Metrics {
    int size = 0;     // pixel size set in FreeType
    int ascent = 0;
    int line = 0;     // line height
    int cell = 0;     // fixed cell width or 0
  };
  Metrics MetricsFor(const TextStyle& style);
  const Glyph* GetGlyph(uint32_t code, int size);

  FT_LibraryRec_* lib_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  int set_size_ = 0;
  std::map<std::pair<int, int>, Metrics> metrics_;  // (pixel size, cell width)
  std::map<std::pair<int, uint32_t>, Glyph> glyphs_;
};

// BT.601 limited-range Y, U, V of an RGB565 colour.
void Rgb565ToYuv(uint16_t c, uint8_t* y, uint8_t* u, uint8_t* v);

}  // namespace bbmedia
