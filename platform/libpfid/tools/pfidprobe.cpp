// pfidprobe: runs the face-analysis kit on grey pictures as the pipeline
// plug-in would, and prints one line per picture: faces, a and b per eye, the
// angle and the direction code.
//
//   pfidprobe [--dicts DIR] [--mode N] [--min-face PX] FILE.pgm...
//
// The dictionaries come from the board's "/mnt/mmc/dms" (under BB_ROOT)
// unless --dicts names a host folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/decimal.h"
#include "facegen/picture_io.h"
#include "kit_session.h"
#include "pfid_dicts/dicts.h"

namespace {

struct Picture {
  std::string path;
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
};

bool ParseUint(const char* s, long hi, uint32_t* out) {
  long v = 0;
  if (!bb::ParseDecimal<long>(s, 0, hi, &v)) return false;
  *out = uint32_t(v);
  return true;
}

void Usage() { fprintf(stderr, "Usage: pfidprobe [--dicts DIR] [--mode N] [--min-face PX] FILE.pgm...\n"); }

}  // namespace

int main(int argc, char** argv) {
  BoardInit();
  std::string dicts;
  pfid_tools::KitOptions opt;
  std::vector<Picture> pics;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--dicts" && has_value) {
      dicts = argv[++i];
    } else if (a == "--mode" && has_value && ParseUint(argv[i + 1], 100, &opt.detect_mode)) {
      ++i;
    } else if (a == "--min-face" && has_value && ParseUint(argv[i + 1], 8192, &opt.min_face_width)) {
      ++i;
    } else if (!a.empty() && a[0] != '-') {
      pics.emplace_back();
      pics.back().path = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (pics.empty()) {
    Usage();
    return 2;
  }
  if (dicts.empty()) dicts = BoardPath(pfid_dicts::kBoardDictDir);
  opt.width = opt.height = 0;
  for (Picture& p : pics) {
    std::string err;
    if (!facegen::ReadPgm(p.path, &p.width, &p.height, &p.grey, &err)) {
      fprintf(stderr, "pfidprobe: %s\n", err.c_str());
      return 1;
    }
    opt.width = std::max<uint32_t>(opt.width, p.width);
    opt.height = std::max<uint32_t>(opt.height, p.height);
  }
  pfid_tools::KitSession kit;
  if (int rc = kit.Start(dicts, opt)) {
    fprintf(stderr, "pfidprobe: the kit did not start with the dictionaries of %s (%d)\n", dicts.c_str(), rc);
    return 1;
  }
  int failed = 0;
  for (const Picture& p : pics) {
    pfid_tools::FrameResult r = kit.Analyse(p.grey.data(), uint32_t(p.width), uint32_t(p.height));
    if (r.detect) {
      printf("%s: detection failed (%d)\n", p.path.c_str(), r.detect);
      ++failed;
      continue;
    }
    if (!r.faces.count) {
      printf("%s: faces 0\n", p.path.c_str());
      continue;
    }
    const pfid_box& f = r.faces.faces[0].box;
    const pfid_parts_result& pr = r.parts_result;
    printf("%s: faces %u box %d,%d %dx%d eye0 a %d b %d eye1 a %d b %d angle %d code %d\n", p.path.c_str(),
           r.faces.count, f.x, f.y, f.width, f.height, pr.measure[0].a, pr.measure[0].b, pr.measure[1].a,
           pr.measure[1].b, pr.angle, pr.direction);
  }
  return failed ? 1 : 0;
}
