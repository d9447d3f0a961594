// Test tool for the overlay acceptance: the data chunks of a recording, and
// how much of an overlay line rendered with the recorder's font shows in a
// decoded frame.
//   overlay_probe samples FILE.avi LAT LON HEMI SPEED
//     prints "samples N matching M" (samples with those values)
//   overlay_probe text FONT SIZE X Y WIDTH HEIGHT GRAY.raw TEXT...
//     renders each text at (X, Y) on a black frame and prints the share of
//     its text pixels that are bright in the gray frame; exit 0 when the best
//     text reaches 95 %.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bbmedia/avi_reader.h"
#include "bbmedia/text_renderer.h"
#include "common/records_userdata.h"

namespace {

int Samples(int argc, char** argv) {
  if (argc != 7) return 2;
  const float lat = strtof(argv[3], nullptr), lon = strtof(argv[4], nullptr);
  const int hemi = atoi(argv[5]);
  const float speed = strtof(argv[6], nullptr);
  bbmedia::AviFileInfo avi;
  if (bbmedia::ReadAviFile(argv[2], &avi) != 1) {
    fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  int count = 0, matching = 0;
  for (const bbmedia::AviChunkInfo& c : avi.chunks) {
    if (c.id.size() != 4 || c.id.compare(2, 2, "tx") != 0) continue;
    std::vector<uint8_t> data;
    if (bbmedia::ReadAviChunk(argv[2], c, &data) != 1 || data.size() != sizeof(UserDataSample)) continue;
    UserDataSample s;
    memcpy(&s, data.data(), sizeof s);
    ++count;
    if (s.latitude == lat && s.longitude == lon && s.hemisphere == hemi && s.speed == speed) ++matching;
  }
  printf("samples %d matching %d\n", count, matching);
  return 0;
}

int Text(int argc, char** argv) {
  if (argc < 10) return 2;
  const int size = atoi(argv[3]), x = atoi(argv[4]), y = atoi(argv[5]);
  const int width = atoi(argv[6]), height = atoi(argv[7]);
  std::ifstream in(argv[8], std::ios::binary);
  std::vector<uint8_t> gray((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (width <= 0 || height <= 0 || gray.size() != size_t(width) * size_t(height)) {
    fprintf(stderr, "the gray frame has %zu bytes, not %dx%d\n", gray.size(), width, height);
    return 1;
  }
  bbmedia::TextRenderer font;
  if (font.Load(argv[2]) != 0) return 1;
  double best = 0;
  for (int t = 9; t < argc; ++t) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 3 / 2, 128);
    memset(frame.data(), 16, size_t(width) * size_t(height));
    bbmedia::TextStyle style;
    style.pixel_size = size;
    font.Draw(frame.data(), width, height, argv[t], x, y, style);
    long text = 0, bright = 0;
    for (size_t k = 0; k < size_t(width) * size_t(height); ++k) {
      if (frame[k] < 160) continue;
      ++text;
      if (gray[k] >= 128) ++bright;
    }
    const double share = text ? 100.0 * double(bright) / double(text) : 0;
    printf("%.1f %% of %ld text pixels bright: %s\n", share, text, argv[t]);
    if (share > best) best = share;
  }
  return best >= 95.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int r = 2;
  if (argc >= 2 && strcmp(argv[1], "samples") == 0) r = Samples(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "text") == 0) r = Text(argc, argv);
  if (r == 2) fprintf(stderr, "usage: overlay_probe samples FILE LAT LON HEMI SPEED | text FONT SIZE X Y W H GRAY TEXT...\n");
  return r;
}
