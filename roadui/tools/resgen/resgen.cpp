// resgen TREE SHEET: writes the GUI's picture set, one PNG for every
// distinct path of the picture table, below TREE at its board path
// (TREE/mnt/blackbox/...), and a contact sheet SHEET with every id, its
// number and its picture. Plain placeholders drawn by the rules of
// resgen_look.h, labelled with DejaVuSans; the same bytes on every run.
#include <SDL/SDL_ttf.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "resgen_look.h"
#include "roadui/gui_resource_tables.h"

namespace {

using resgen::Kind;
using resgen::Look;
using resgen::State;

constexpr char kLabelFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLabelPoints = 11;

// 0xAARRGGBB, not premultiplied.
struct Canvas {
  int w = 0;
  int h = 0;
  std::vector<uint32_t> px;
  Canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width) * size_t(height), fill) {}
  // Pixels lie row by row and the index is not checked, so callers clip first or stay within w and
  // h.
  uint32_t& At(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

struct Rgb {
  int r, g, b;
};

uint32_t Opaque(Rgb c) { return 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b); }

// Integer division rounds down: 55 percent of 168 is 92.
Rgb Scale(Rgb c, int percent) { return {c.r * percent / 100, c.g * percent / 100, c.b * percent / 100}; }
Rgb Lighter(Rgb c, int add) { return {std::min(c.r + add, 255), std::min(c.g + add, 255), std::min(c.b + add, 255)}; }
// The mean of the three parts is moved halfway towards 128, which flattens the contrast. The
// button blue 40, 92, 168 has the mean 100 and becomes 114 in each part.
Rgb Grey(Rgb c) {
  int v = (c.r + c.g + c.b) / 3;
  return {(v + 128) / 2, (v + 128) / 2, (v + 128) / 2};
}

// The box is clipped to the canvas, so it may lie partly or wholly outside. The value replaces the
// pixel, alpha included; nothing is blended.
void FillRect(Canvas& c, int x, int y, int w, int h, uint32_t v) {
  for (int j = std::max(y, 0); j < std::min(y + h, c.h); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, c.w); ++i) c.At(i, j) = v;
}

// The frame lies wholly inside the box. The strips overlap at the corners, which does no harm
// because each writes the same value.
void Frame(Canvas& c, int x, int y, int w, int h, int thick, uint32_t v) {
  FillRect(c, x, y, w, thick, v);
  FillRect(c, x, y + h - thick, w, thick, v);
  FillRect(c, x, y, thick, h, v);
  FillRect(c, x + w - thick, y, thick, h, v);
}

// Source-over of one pixel of alpha a onto the canvas.
void Blend(uint32_t& d, Rgb s, int a) {
  if (a <= 0) return;
  int da = int(d >> 24);
  int oa = a + da * (255 - a) / 255;
  if (oa == 0) return;
  // The colours are not premultiplied, so each is weighted by its alpha and the sum divided by the
  // resulting alpha. Black at alpha 128 over opaque white gives 32385 / 255 = 127, and the alpha
  // stays 255.
  auto mix = [&](int sc, int dc) { return (sc * a + dc * da * (255 - a) / 255) / oa; };
  int r = mix(s.r, int(d >> 16 & 0xFF)), g = mix(s.g, int(d >> 8 & 0xFF)), b = mix(s.b, int(d & 0xFF));
  d = uint32_t(oa) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Keeps one open font per point size until it is destroyed. The fonts have to be closed before
// TTF_Quit, so an object of this class must end before that call.
class Fonts {
 public:
  ~Fonts() {
    for (auto& f : open_) TTF_CloseFont(f.second);
  }
  TTF_Font* At(int points) {
    auto it = open_.find(points);
    if (it != open_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(kLabelFont, points);
    // Without the font no label can be drawn, so the program stops here rather than write pictures
    // without text.
    if (!f) {
      fprintf(stderr, "resgen: %s at %d points: %s\n", kLabelFont, points, TTF_GetError());
      exit(1);
    }
    // The cache keeps ownership; callers use the pointer while this object lives and do not close
    // it.
    return open_[points] = f;
  }
  int Width(int points, const std::string& text) {
    int w = 0, h = 0;
    TTF_SizeUTF8(At(points), text.c_str(), &w, &h);
    return w;
  }
  // The height of a capital above the baseline.
  int CapHeight(int points) {
    int minx, maxx, miny, maxy, advance;
    // If the glyph's metrics cannot be had, the font's ascent stands in as a somewhat larger
    // height.
    if (TTF_GlyphMetrics(At(points), 'H', &minx, &maxx, &miny, &maxy, &advance) != 0) return TTF_FontAscent(At(points));
    return maxy;
  }
  // The largest size up to max at which text fits w wide with capitals h
  // high (at least 6).
  int Fit(const std::string& text, int w, int h, int max) {
    // Sizes are tried from max down to 7. The 6 returned after that is not measured, so such a
    // text may still be too wide and is then clipped by Text.
    for (int p = max; p > 6; --p)
      if (Width(p, text) <= w && CapHeight(p) <= h) return p;
    return 6;
  }

 private:
  std::map<int, TTF_Font*> open_;
};

// Text centred in the box (x, y, w, h), clipped to the canvas.
void Text(Canvas& c, Fonts& fonts, int points, const std::string& text, int x, int y, int w, int h, Rgb colour) {
  if (text.empty()) return;
  // The text is rendered in white and just its alpha is used; the wanted colour comes in with
  // Blend.
  SDL_Surface* s = TTF_RenderUTF8_Blended(fonts.At(points), text.c_str(), SDL_Color{255, 255, 255, 0});
  if (!s) return;
  // Centre the capitals (baseline to cap height), not the line box.
  int ascent = TTF_FontAscent(fonts.At(points)), cap = fonts.CapHeight(points);
  // With h 40, ascent 11 and capitals 8 high, ty is y + 16 - 3 = y + 13. The baseline then lies at
  // y + 24 and the capitals fill y + 16 to y + 24, with 16 rows free on either side.
  int tx = x + (w - s->w) / 2, ty = y + (h - cap) / 2 - (ascent - cap);
  SDL_LockSurface(s);
  for (int j = 0; j < s->h; ++j)
    for (int i = 0; i < s->w; ++i) {
      int cx = tx + i, cy = ty + j;
      // A pixel has to lie in the box and on the canvas: the first keeps a long label out of its
      // neighbours, the second keeps At within its array.
      if (cx < x || cy < y || cx >= x + w || cy >= y + h || cx < 0 || cy < 0 || cx >= c.w || cy >= c.h) continue;
      Uint8 r, g, b, a;
      // A blended surface has 32-bit pixels, so the pitch in bytes is divided by 4 to step in
      // whole pixels.
      Uint32 v = static_cast<const Uint32*>(s->pixels)[j * (s->pitch / 4) + i];
      SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
      Blend(c.At(cx, cy), colour, a);
    }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
}

// The label in one line, or two at an underscore, or its tail.
std::vector<std::string> LabelLines(Fonts& fonts, int points, const std::string& label, int w) {
  if (fonts.Width(points, label) <= w) return {label};
  // The search goes outwards from the middle to get two parts of similar length. For
  // "setting_speedcam_on" it starts at 9 and meets the underscore at 7, giving "setting" and
  // "speedcam_on" if both fit. Once d passes cut, cut - d wraps round to a huge number, which the
  // range check below rejects.
  for (size_t cut = label.size() / 2, d = 0; d < label.size(); ++d) {
    for (size_t at : {cut + d, cut - d}) {
      if (at == 0 || at >= label.size() || label[at] != '_') continue;
      std::string a = label.substr(0, at), b = label.substr(at + 1);
      if (fonts.Width(points, a) <= w && fonts.Width(points, b) <= w) return {a, b};
    }
    if (d > cut) break;
  }
  // Characters are dropped from the front, as names in a series differ mostly at their end. At
  // least one character stays, even if it does not fit.
  std::string tail = label;
  while (tail.size() > 1 && fonts.Width(points, ".." + tail) > w) tail.erase(0, 1);
  return {".." + tail};
}

struct Colours {
  Rgb fill, border, text;
};

Colours ColoursOf(const Look& look) {
  Rgb base{70, 110, 90};  // still pictures
  switch (look.kind) {
    case Kind::kBackground: base = {36, 44, 60}; break;
    case Kind::kButton: base = {40, 92, 168}; break;
    case Kind::kIcon: base = {196, 120, 36}; break;
    case Kind::kGlyph: base = {24, 24, 30}; break;
    case Kind::kStill: break;
  }
  // The back state sets its own colour whatever the kind, so this has to follow the switch.
  if (look.state == State::kBack) base = {120, 60, 140};
  // The border is taken from the base colour before the states change the fill, so a pressed face
  // darkens the two by different amounts.
  Colours c{base, Lighter(base, 70), {255, 255, 255}};
  if (look.state == State::kPress) {
    c.fill = Scale(base, 55);
    c.border = Scale(c.border, 70);
  } else if (look.state == State::kDim) {
    // The dim button has the fill 114 and the border 144 in each part.
    c.fill = Grey(base);
    c.border = Lighter(c.fill, 30);
    c.text = {200, 200, 200};
  }
  return c;
}

// Corners of a button: transparent outside a radius.
void CutCorners(Canvas& c, int radius) {
  // Half the side is the limit, so that the mirrored corners do not run into each other.
  radius = std::min({radius, c.w / 2, c.h / 2});
  for (int j = 0; j < radius; ++j)
    for (int i = 0; i < radius; ++i) {
      int dx = radius - i, dy = radius - j;
      // With radius 8 the pixel (2, 2) has 36 + 36 = 72, more than 64, and is cut; (3, 3) has 50
      // and stays.
      if (dx * dx + dy * dy <= radius * radius) continue;
      c.At(i, j) = c.At(c.w - 1 - i, j) = c.At(i, c.h - 1 - j) = c.At(c.w - 1 - i, c.h - 1 - j) = 0;
    }
}

// The last part of a short name when it is one character ("secret_0").
std::string Keycap(const std::string& label) {
  size_t cut = label.rfind('_');
  std::string last = cut == std::string::npos ? label : label.substr(cut + 1);
  return last.size() == 1 ? last : "";
}

// Paints from the back to the front: fill, border, highlight, text. The corners are cut after
// that, and the pass over the colour key comes last because blending can produce any colour.
Canvas Draw(const Look& look, Fonts& fonts) {
  Colours col = ColoursOf(look);
  Canvas c(look.width, look.height, Opaque(col.fill));
  Frame(c, 0, 0, c.w, c.h, 1, Opaque(col.border));
  // The highlight lies just inside the border and is a tenth of the height thick, held between 1
  // and 3: a face 48 high gets 3.
  if (look.state == State::kSelect || look.state == State::kHover)
    Frame(c, 1, 1, c.w - 2, c.h - 2, std::max(1, std::min(3, c.h / 10)), Opaque({255, 204, 40}));
  if (look.kind == Kind::kGlyph) {
    Text(c, fonts, fonts.Fit(look.glyph, c.w - 2, c.h * 2 / 3, 60), look.glyph, 0, 0, c.w, c.h, col.text);
  } else {
    std::string cap = look.kind == Kind::kButton ? Keycap(look.label) : "";
    // A picture 48 high would get 8 points and is raised to 11, one 90 high gets 15, and one 480
    // high is held at 28.
    int points = c.h < 20 ? 7 : std::clamp(c.h / 6, kLabelPoints, 28);
    // A key shows its character large and leaves the lowest rows for the whole short name in small
    // type, so that keys with the same character can still be told apart.
    if (!cap.empty()) {
      Text(c, fonts, fonts.Fit(cap, c.w - 4, (c.h - 12) * 2 / 3, 40), cap, 0, 0, c.w, c.h - 8, col.text);
      Text(c, fonts, 7, look.label, 2, c.h - 12, c.w - 4, 10, col.text);
    } else {
      std::vector<std::string> lines = LabelLines(fonts, points, look.label, c.w - 4);
      int lineH = TTF_FontLineSkip(fonts.At(points));
      int y0 = (c.h - lineH * int(lines.size())) / 2;
      for (size_t i = 0; i < lines.size(); ++i)
        Text(c, fonts, points, lines[i], 2, y0 + int(i) * lineH, c.w - 4, lineH, col.text);
    }
  }
  // Cutting after the drawing takes the border away in the corners too. A face of 96 by 48 gets
  // the radius 8.
  if (look.face) CutCorners(c, std::min(8, std::min(c.w, c.h) / 4));
  // The colour key must never appear: it is transparent on the screen.
  for (uint32_t& p : c.px)
    if ((p & 0xFFFFFF) == 0x010203 && p >> 24) p = (p & 0xFF000000) | 0x010204;
  return c;
}

int MakeFolders(const std::string& path) {
  // Starting at 1 keeps the root's slash from giving an empty name: "/a/b" makes "/a" and then
  // "/a/b". An empty path makes nothing and counts as success.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    // A name that is there already is accepted, so a second run into the same tree works.
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  }
  return 1;
}

// An 8-bit RGBA PNG, no time or text chunks, so that runs agree byte for byte.
bool WritePng(const std::string& file, const Canvas& c) {
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // No error handler is given, so libpng reports a failure in the calls below by jumping back
  // here, where the structures and the file are released.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(c.w), png_uint_32(c.h), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(c.w) * 4);
  for (int y = 0; y < c.h; ++y) {
    for (int x = 0; x < c.w; ++x) {
      uint32_t p = c.px[size_t(y) * size_t(c.w) + size_t(x)];
      png_byte* o = &row[size_t(x) * 4];
      // The canvas holds alpha in the top byte, while the PNG row wants red, green, blue, alpha.
      // Both keep the colour unmultiplied, so the bytes are just reordered.
      o[0] = png_byte(p >> 16);
      o[1] = png_byte(p >> 8);
      o[2] = png_byte(p);
      o[3] = png_byte(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The last buffered bytes are written on closing, so a full disk may show up only in this
  // result.
  return fclose(f) == 0;
}

// The contact sheet: a cell per id with its number, its name and its
// picture scaled into the cell over a checkerboard (transparent parts show).
constexpr int kColumns = 16, kCellW = 128, kCellH = 100, kThumbW = 120, kThumbH = 62;

void Thumb(Canvas& sheet, const Canvas& pic, int x, int y) {
  // The scale is a whole number and nothing is enlarged. A picture of 800 by 480 needs 8, because
  // 480 / 7 = 68 is still above 62, and becomes 100 by 60.
  int scale = 1;
  while (pic.w / scale > kThumbW || pic.h / scale > kThumbH) ++scale;
  int w = pic.w / scale, h = pic.h / scale;
  int ox = x + (kThumbW - w) / 2, oy = y + (kThumbH - h) / 2;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      uint32_t& d = sheet.At(ox + i, oy + j);
      // The checkerboard of 4-pixel squares is laid first, since Blend mixes with what is already
      // there.
      d = ((i / 4 + j / 4) % 2) ? 0xFFC8C8C8 : 0xFF9A9A9A;
      uint32_t s = pic.px[size_t(j * scale) * size_t(pic.w) + size_t(i * scale)];
      Blend(d, {int(s >> 16 & 0xFF), int(s >> 8 & 0xFF), int(s & 0xFF)}, int(s >> 24));
    }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: resgen TREE SHEET\n");
    return 2;
  }
  std::string tree = argv[1], sheetFile = argv[2];
  if (TTF_Init() != 0) {
    fprintf(stderr, "resgen: TTF_Init: %s\n", TTF_GetError());
    return 1;
  }
  // Rounded up so that a last row that is not full still gets its place: 17 ids would need 2 rows.
  int rows = (kGuiImgCount + kColumns - 1) / kColumns;
  Canvas sheet(kColumns * kCellW, rows * kCellH, 0xFFF4F4F4);
  int written = 0;
  {
    // The block ends the life of the fonts before TTF_Quit below.
    Fonts fonts;
    // Ids may share a path, so the pictures are kept by path: each is drawn and written once, and
    // later ids reuse it for their cell. This is why the closing line can report fewer pictures
    // than ids.
    std::map<std::string, Canvas> drawn;
    for (int id = 0; id < kGuiImgCount; ++id) {
      const char* path = guiImgTable[id];
      auto it = drawn.find(path);
      if (it == drawn.end()) {
        it = drawn.emplace(path, Draw(resgen::LookOf(resgen::BaseName(path)), fonts)).first;
        // The table's path is appended as it stands, so its leading slash separates it from the
        // tree.
        std::string file = tree + path;
        if (MakeFolders(file.substr(0, file.rfind('/'))) <= 0 || !WritePng(file, it->second)) {
          fprintf(stderr, "resgen: cannot write %s: %s\n", file.c_str(), strerror(errno));
          return 1;
        }
        ++written;
      }
      // Id 17 falls in column 1 of row 1, at the pixel (128, 100).
      int cx = (id % kColumns) * kCellW, cy = (id / kColumns) * kCellH;
      Frame(sheet, cx, cy, kCellW, kCellH, 1, 0xFFB0B0B0);
      Thumb(sheet, it->second, cx + 4, cy + 4);
      Text(sheet, fonts, 9, std::to_string(id) + "  " + std::to_string(it->second.w) + "x" +
                                std::to_string(it->second.h), cx + 2, cy + 66, kCellW - 4, 14, {0, 0, 0});
      std::string name = resgen::BaseName(path);
      std::vector<std::string> lines = LabelLines(fonts, 7, name, kCellW - 4);
      for (size_t i = 0; i < lines.size() && i < 2; ++i)
        Text(sheet, fonts, 7, lines[i], cx + 2, cy + 80 + int(i) * 9, kCellW - 4, 10, {40, 40, 40});
    }
  }
  // A sheet name without a slash gives an empty folder, for which MakeFolders does nothing and
  // succeeds.
  if (MakeFolders(sheetFile.substr(0, sheetFile.rfind('/') == std::string::npos ? 0 : sheetFile.rfind('/'))) <= 0 ||
      !WritePng(sheetFile, sheet)) {
    fprintf(stderr, "resgen: cannot write %s: %s\n", sheetFile.c_str(), strerror(errno));
    return 1;
  }
  TTF_Quit();
  printf("resgen: %d pictures for %d ids below %s, contact sheet %s\n", written, kGuiImgCount, tree.c_str(),
         sheetFile.c_str());
  return 0;
}
