/*
 * Draws UTF-8 text into NV21 pictures with glyphs rendered by FreeType. Load has to succeed first;
 * without a face Measure gives 0 and Draw kErrState. Both turn the style into a size and line
 * metrics through MetricsFor and fetch each character through GetGlyph, and the two caches behind
 * these last until the next Load. Even Measure changes the caches and the size set in the face,
 * and nothing here locks them, so calls on one object must not overlap.
 */
#include "bbmedia/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "bbmedia/result.h"

namespace bbmedia {
namespace {

constexpr uint8_t kBoxY = 16;

// Next code point of UTF-8 text; a byte that starts no valid sequence stands
// for itself.
uint32_t NextCode(const unsigned char** p) {
  const unsigned char* s = *p;
  uint32_t c = s[0];
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if (c < 0x80 || c < 0xC0) {
    *p = s + 1;
    return c;
  }
  // The mask keeps the payload bits of the lead byte, 5, 4 or 3 of them. E2 82 AC starts with 2,
  // becomes 130 and ends as 8364, U+20AC.
  uint32_t v = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    // The closing zero byte fails this test too, so a sequence cut off by the end of the text is
    // not read past it.
    if ((s[i] & 0xC0) != 0x80) {
      *p = s + 1;
      return c;
    }
    v = v << 6 | (s[i] & 0x3F);
  }
  *p = s + 1 + extra;
  return v;
}

}  // namespace

void Rgb565ToYuv(uint16_t c, uint8_t* y, uint8_t* u, uint8_t* v) {
  int r = ((c >> 11) & 31) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
  *y = uint8_t(16 + (65738 * r + 129057 * g + 25064 * b + 128 * 256 * 256 / 2) / (256 * 1000));
  // The factors in each chroma line add up to 0, so a grey with equal r, g and b gets exactly 128.
  int uu = 128 + (-37945 * r - 74494 * g + 112439 * b) / (256 * 1000);
  int vv = 128 + (112439 * r - 94154 * g - 18285 * b) / (256 * 1000);
  *u = uint8_t(std::min(240, std::max(16, uu)));
  *v = uint8_t(std::min(240, std::max(16, vv)));
}

// The face goes first, because FT_Done_FreeType also discards the faces still open in the library.
TextRenderer::~TextRenderer() {
  if (face_) FT_Done_Face(face_);
  if (lib_) FT_Done_FreeType(lib_);
}

// May be called again to change the font. The old face and all that was cached from it go first,
// so after a failure no font is loaded; the library stays for the next try.
int TextRenderer::Load(const std::string& host_path) {
  if (face_) {
    FT_Done_Face(face_);
    face_ = nullptr;
  }
  metrics_.clear();
  glyphs_.clear();
  // A new face has no size yet, so the next GetGlyph must set one even if the number is the same.
  set_size_ = 0;
  if (!lib_ && FT_Init_FreeType(&lib_) != 0) {
    lib_ = nullptr;
    kMediaLog.Print(-1, "TextRenderer::Load: FreeType does not start\n");
    return kErrGeneral;
  }
  if (FT_New_Face(lib_, host_path.c_str(), 0, &face_) != 0) {
    face_ = nullptr;
    kMediaLog.Print(-1, "TextRenderer::Load: cannot load font %s\n", host_path.c_str());
    return kErrGeneral;
  }
  return kOk;
}

TextRenderer::Metrics TextRenderer::MetricsFor(const TextStyle& style) {
  // The cell width overrides pixel_size, so styles that differ only in the unused pixel_size share
  // one entry.
  auto key = std::make_pair(style.cell_width > 0 ? 0 : style.pixel_size, style.cell_width);
  auto it = metrics_.find(key);
  if (it != metrics_.end()) return it->second;
  Metrics m;
  if (style.cell_width > 0) {
    // The largest size whose widest digit or capital fits the cell.
    m.cell = style.cell_width;
    int size = style.cell_width * 2;
    for (; size > 4; --size) {
      int widest = 0;
      for (uint32_t c : {uint32_t('M'), uint32_t('W'), uint32_t('0'), uint32_t('m')}) {
        const Glyph* g = GetGlyph(c, size);
        if (g) widest = std::max(widest, g->advance);
      }
      if (widest <= style.cell_width) break;
    }
    m.size = size;
    m.line = style.cell_width * 2;
  } else {
    m.size = std::max(4, style.pixel_size);
    m.line = m.size;
  }
  GetGlyph('A', m.size);  // sets the size
  // FreeType gives these metrics in 1/64 pixel; the shift makes whole pixels, 832 giving 13.
  m.ascent = int(face_->size->metrics.ascender >> 6);
  if (style.cell_width > 0) {
    int descent = int(-face_->size->metrics.descender >> 6);
    m.ascent += std::max(0, (m.line - (m.ascent + descent)) / 2);
  } else {
    m.line = int(face_->size->metrics.height >> 6);
  }
  metrics_[key] = m;
  return m;
}

// Gives null only when the size cannot be set. A character that fails to load is cached as well
// and not tried again until Load. The pointer leads into the cache, so it must not be kept across
// Load.
const TextRenderer::Glyph* TextRenderer::GetGlyph(uint32_t code, int size) {
  auto key = std::make_pair(size, code);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return &it->second;
  if (set_size_ != size) {
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(size)) != 0) return nullptr;
    set_size_ = size;
  }
  Glyph g;
  if (FT_Load_Char(face_, code, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = face_->glyph;
    g.left = s->bitmap_left;
    g.top = s->bitmap_top;
    g.advance = int(s->advance.x >> 6);
    g.w = int(s->bitmap.width);
    g.h = int(s->bitmap.rows);
    // The next FT_Load_Char overwrites the slot, so the bitmap is copied, row by row because pitch
    // can differ from the width.
    g.alpha.resize(size_t(g.w) * g.h);
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) g.alpha[size_t(r) * g.w + c] = s->bitmap.buffer[r * s->bitmap.pitch + c];
  }
  return &(glyphs_[key] = g);
}

int TextRenderer::Measure(const char* text, const TextStyle& style) {
  if (!face_ || !text) return 0;
  Metrics m = MetricsFor(style);
  int w = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    uint32_t code = NextCode(&p);
    if (m.cell) {
      w += m.cell;
    } else if (const Glyph* g = GetGlyph(code, m.size)) {
      w += g->advance;
    }
  }
  return w;
}

// x and y are the top left corner of the line and may lie outside the picture, as box and glyphs
// are clipped. The result is the full text width, even if part of it is cut off.
int TextRenderer::Draw(uint8_t* nv21, int width, int height, const char* text, int64_t x, int64_t y,
                       const TextStyle& style) {
  if (!face_) return kErrState;
  if (!nv21 || !text || width <= 0 || height <= 0 || (width & 1) || (height & 1)) return kErrInvalid;
  Metrics m = MetricsFor(style);
  uint8_t ty, tu, tv;
  Rgb565ToYuv(style.colour, &ty, &tu, &tv);
  uint8_t* yp = nv21;
  uint8_t* vu = nv21 + size_t(width) * height;

  int total = Measure(text, style);
  if (style.box) {
    int64_t x0 = std::max<int64_t>(0, x), x1 = std::min<int64_t>(width, x + total);
    int64_t y0 = std::max<int64_t>(0, y), y1 = std::min<int64_t>(height, y + m.line);
    for (int64_t r = y0; r < y1; ++r)
      for (int64_t c = x0; c < x1; ++c) yp[r * width + c] = kBoxY;
    // One chroma row serves two luma rows, so the range is rounded outwards: luma rows 3 to 7 take
    // chroma rows 1 to 3.
    for (int64_t r = y0 / 2; r < (y1 + 1) / 2; ++r)
      for (int64_t c = x0 & ~int64_t(1); c < x1; ++c) vu[r * width + c] = 128;
  }

  int64_t pen = x;
  int64_t base = y + m.ascent;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    uint32_t code = NextCode(&p);
    const Glyph* g = GetGlyph(code, m.size);
    int advance = m.cell ? m.cell : (g ? g->advance : 0);
    if (g && g->w > 0 && pen < width && pen + advance + g->w > 0) {
      // In cell mode the glyph is centred: cell 12 and advance 8 shift it by 2.
      int64_t gx = pen + g->left + (m.cell ? (m.cell - g->advance) / 2 : 0);
      int64_t gy = base - g->top;
      // Clips to the picture: gx -3 starts at glyph column 3, and gx = width - 5 ends before
      // column 5.
      int64_t c0 = std::max<int64_t>(0, -gx), c1 = std::min<int64_t>(g->w, width - gx);
      int64_t r0 = std::max<int64_t>(0, -gy), r1 = std::min<int64_t>(g->h, height - gy);
      for (int64_t r = r0; r < r1; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
          int a = g->alpha[size_t(r * g->w + c)];
          if (!a) continue;
          int64_t px = gx + c, py = gy + r;
          uint8_t& Y = yp[py * width + px];
          Y = uint8_t(Y + (int(ty) - Y) * a / 255);
          int64_t ci = (py / 2) * width + (px & ~int64_t(1));
          // Chroma follows the strongest coverage in its block.
          int cv = vu[ci], cu = vu[ci + 1];
          // Each covered pixel of a block moves the shared pair on from where the one before left
          // it: from 128 towards 228, two pixels of alpha 128 give 178, then 203.
          int nv = cv + (int(tv) - cv) * a / 255, nu = cu + (int(tu) - cu) * a / 255;
          if (std::abs(nv - int(tv)) < std::abs(cv - int(tv))) vu[ci] = uint8_t(nv);
          if (std::abs(nu - int(tu)) < std::abs(cu - int(tu))) vu[ci + 1] = uint8_t(nu);
        }
      }
    }
    pen += advance;
    // Later glyphs lie further right, and total is already measured, so stopping here does not
    // change the result.
    if (pen > width) break;
  }
  return total;
}

}  // namespace bbmedia
