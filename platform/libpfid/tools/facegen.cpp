// facegen: synthetic driver faces and the kit's dictionaries.
//
//   facegen clip [--size WxH] [--fps N] [--face PX] [--seed N] [--still-head]
//                --script "open 3; closed 3; yaw -25 3; none 12" -o FILE.y4m
//   facegen still [--size WxH] [--face PX] [--seed N] [--frame N] [--fps N]
//                 [--pose "yaw -25"] -o FILE.pgm
//   facegen dicts DIR [--opencv-data DIR]
//
// Poses: open, closed, none, yaw DEG, pitch DEG (yaw < 0: the driver looks
// to his left; pitch < 0: up). A clip's head moves a little unless
// --still-head; a still is the clip's frame N (0) at the frame rate (10).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "facegen/face_render.h"
#include "facegen/picture_io.h"
#include "pfid_dicts/dicts.h"

namespace {

void Usage() {
  fprintf(stderr,
          "Usage: facegen clip [--size WxH] [--fps N] [--face PX] [--seed N] [--still-head]\n"
          "                    --script \"open 3; closed 3; yaw -25 3; none 12\" -o FILE.y4m\n"
          "       facegen still [--size WxH] [--face PX] [--seed N] [--frame N] [--fps N]\n"
          "                     [--pose POSE] -o FILE.pgm\n"
          "       facegen dicts DIR [--opencv-data DIR]\n"
          "Poses: open, closed, none, yaw DEG, pitch DEG. Defaults: 640x480, 10 fps, open.\n");
}

bool ParseInt(const std::string& s, long lo, long hi, long* out) { return bb::ParseDecimal<long>(s, lo, hi, out); }

// Splits at the first 'x', so "640x480" gives 640 and 480. Both sides are checked before either is
// stored, so a bad size leaves the caller's values as they were.
bool ParseSize(const std::string& s, int* w, int* h) {
  size_t x = s.find('x');
  long a, b;
  if (x == std::string::npos || !ParseInt(s.substr(0, x), 16, 4096, &a) || !ParseInt(s.substr(x + 1), 16, 4096, &b))
    return false;
  *w = int(a);
  *h = int(b);
  return true;
}

struct Options {
  facegen::Scene scene;
  int fps = 10;
  long frame = 0;
  std::string script, pose = "open", out, opencv_data = pfid_dicts::kOpenCvDataDir;
  std::vector<std::string> positional;
};

// Reads the arguments after the command, hence the start at 2. The options are shared by the
// commands, so one that a command has no use for is accepted and ignored, such as --script with
// still.
bool Parse(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop doesn't read the value again as an
    // option.
    auto value = [&](const char** v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    long n;
    // This is the one option without a value, so it has to be tested before the branch that
    // fetches one.
    if (a == "--still-head") {
      o->scene.motion = false;
    } else if (a[0] != '-' || a == "-") {
      o->positional.push_back(a);
    } else if (!value(&v)) {
      // The value is fetched before the name is looked at, so an unknown option at the end of the
      // line is reported here as well.
      fprintf(stderr, "facegen: %s needs a value\n", a.c_str());
      return false;
    } else if (a == "--size") {
      if (!ParseSize(v, &o->scene.width, &o->scene.height)) {
        fprintf(stderr, "facegen: --size WxH, 16 to 4096 a side, not \"%s\"\n", v);
        return false;
      }
    } else if (a == "--fps" && ParseInt(v, 1, 120, &n)) {
      o->fps = int(n);
    } else if (a == "--face" && ParseInt(v, 16, 4096, &n)) {
      o->scene.face_width = double(n);
    } else if (a == "--seed" && ParseInt(v, 0, 1L << 30, &n)) {
      o->scene.seed = uint32_t(n);
    } else if (a == "--frame" && ParseInt(v, 0, 1L << 30, &n)) {
      o->frame = n;
    } else if (a == "--script") {
      o->script = v;
    } else if (a == "--pose") {
      o->pose = v;
    } else if (a == "-o") {
      o->out = v;
    } else if (a == "--opencv-data") {
      o->opencv_data = v;
    } else {
      // Numbers out of range end up here too, since their branches test the name and the value
      // together: "--fps 0" is reported as a bad option.
      fprintf(stderr, "facegen: bad option %s %s\n", a.c_str(), v);
      return false;
    }
  }
  return true;
}

// Returns 2 when the options or the script are wrong and 1 when writing fails. Still and Dicts
// follow the same rule.
int Clip(const Options& o) {
  std::vector<facegen::Segment> segs;
  std::string err;
  if (o.out.empty() || o.script.empty() || !facegen::ParseScript(o.script, &segs, &err)) {
    // When an option is missing, the script is never parsed and err stays empty, which selects the
    // fixed message.
    fprintf(stderr, "facegen clip: %s\n", err.empty() ? "--script and -o are needed" : err.c_str());
    return 2;
  }
  facegen::Y4mWriter w;
  if (!w.Open(o.out, o.scene.width, o.scene.height, o.fps, &err)) {
    fprintf(stderr, "facegen clip: %s\n", err.c_str());
    return 1;
  }
  std::vector<uint8_t> grey(size_t(o.scene.width) * o.scene.height);
  uint32_t frame = 0;
  double end = 0;
  for (const facegen::Segment& s : segs) {
    end += s.seconds;
    uint32_t first = frame;
    // The running total is rounded, not each segment, so rounding errors don't add up. Three
    // segments of 0.25 s at 10 fps end at frames 3, 5 and 8, which makes 8 frames; rounding each
    // one alone would make 9.
    for (; frame < uint32_t(std::lround(end * o.fps)); ++frame) {
      facegen::Render(o.scene, s.pose, double(frame) / o.fps, frame, grey.data());
      if (!w.Add(grey.data(), &err)) {
        fprintf(stderr, "facegen clip: %s\n", err.c_str());
        return 1;
      }
    }
    // A segment too short to get a frame prints nothing; its range would otherwise end before it
    // starts.
    if (frame > first) printf("frames %u-%u: %s\n", first, frame - 1, s.text.c_str());
  }
  // Closing can fail as well, so the clip counts as written only after this.
  if (!w.Close(&err)) {
    fprintf(stderr, "facegen clip: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

int Still(const Options& o) {
  facegen::Pose pose;
  std::string err;
  if (o.out.empty()) {
    fprintf(stderr, "facegen still: -o FILE.pgm is needed\n");
    return 2;
  }
  if (!facegen::ParsePose(o.pose, &pose, &err)) {
    fprintf(stderr, "facegen still: %s\n", err.c_str());
    return 2;
  }
  std::vector<uint8_t> grey(size_t(o.scene.width) * o.scene.height);
  // The time is worked out as in Clip: frame 30 at 10 fps is drawn as at 3.0 s. With the same
  // scene, pose and rate, the renderer gets the same arguments for both.
  facegen::Render(o.scene, pose, double(o.frame) / o.fps, uint32_t(o.frame), grey.data());
  if (!facegen::WritePgm(o.out, o.scene.width, o.scene.height, grey.data(), &err)) {
    fprintf(stderr, "facegen still: %s\n", err.c_str());
    return 1;
  }
  return 0;
}

int Dicts(const Options& o) {
  if (o.positional.size() != 1) {
    Usage();
    return 2;
  }
  std::string err;
  if (!pfid_dicts::WriteDictionaries(o.positional[0], &err, o.opencv_data)) {
    fprintf(stderr, "facegen dicts: %s\n", err.c_str());
    return 1;
  }
  // The paths are printed only once the whole set has been written, so a failed run lists none.
  for (const pfid_dicts::DictFile& f : pfid_dicts::kDictFiles) printf("%s/%s\n", o.positional[0].c_str(), f.name);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  Options o;
  if (!Parse(argc, argv, &o)) return 2;
  std::string cmd = argv[1];
  // A stray positional argument makes clip and still fall through to the usage text and status 2.
  // The dicts command needs one, so it checks the number itself.
  if (cmd == "clip" && o.positional.empty()) return Clip(o);
  if (cmd == "still" && o.positional.empty()) return Still(o);
  if (cmd == "dicts") return Dicts(o);
  Usage();
  return 2;
}
