// recsynth: records real files with the synthetic cameras, named like
// recordings ("YYYYMMDD-HHhMMmSSs_FO_N.tmp" while open, ".avi" once closed),
// and prints each name when the file is done.
//
//   recsynth --channels 2 --size 1280x720 --fps 30 --seconds 20 --cut-every 5
//            --data-rate 20 --out DIR [--abort-at S] [--bitrate B[,B...]] [--fast]
//
// DIR is made when it does not exist. --bitrate gives one rate for all
// channels, or one per channel (the last one for the channels after it).
// The exit status is 1 when a file could not be made.
//
// --abort-at S ends the recording at S seconds as a power cut would: the open
// files keep their ".tmp" names and get no index and no tail; their names are
// printed. --fast records faster than real time (timestamps stay those of the
// frame rate).
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "common/decimal.h"
#include "common/records_userdata.h"

namespace {

struct Options {
  int channels = 2;
  int width = 1280;
  int height = 720;
  int fps = 30;
  int seconds = 20;
  int cut_every = 60;  // a minute per file, as the recorder's default
  int data_rate = 20;
  std::vector<int> bitrates;  // per channel; empty: by the size
  double abort_at = -1;
  bool fast = false;
  std::string out;
};

void Usage() {
  fprintf(stderr,
          "Usage: recsynth --out DIR [--channels N] [--size WxH] [--fps F] [--seconds S]\n"
          "                [--cut-every S] [--data-rate R] [--bitrate B[,B...]] [--abort-at S] [--fast]\n"
          "Defaults: 2 channels, 1280x720, 30 fps, 20 s, a file a minute, 20 samples/s,\n"
          "bit rate by the size (or one per channel); --fast records faster than real time.\n"
          "DIR is made when it does not exist.\n");
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--fast") {
      o->fast = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    bool ok = true;
    if (a == "--channels") {
      ok = bb::ParseDecimal(v, 1, 64, &o->channels);
    } else if (a == "--size") {
      int w = 0, h = 0;
      char x = 0;
      ok = sscanf(v, "%d%c%d", &w, &x, &h) == 3 && x == 'x';
      o->width = w;
      o->height = h;
    } else if (a == "--fps") {
      ok = bb::ParseDecimal(v, 1, 1000, &o->fps);
    } else if (a == "--seconds") {
      ok = bb::ParseDecimal(v, 1, 86400, &o->seconds);
    } else if (a == "--cut-every") {
      ok = bb::ParseDecimal(v, 1, 86400, &o->cut_every);
    } else if (a == "--data-rate") {
      ok = bb::ParseDecimal(v, 1, 1000, &o->data_rate);
    } else if (a == "--bitrate") {
      o->bitrates.clear();
      std::string list = v;
      size_t from = 0;
      while (ok) {
        size_t comma = list.find(',', from);
        int b = 0;
        std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        ok = bb::ParseDecimal(item, 1, 200000000, &b);
        o->bitrates.push_back(b);
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else if (a == "--abort-at") {
      char* end = nullptr;
      o->abort_at = strtod(v, &end);
      ok = end != v && !*end && o->abort_at >= 0;
    } else if (a == "--out") {
      o->out = v;
      while (o->out.size() > 1 && o->out.back() == '/') o->out.pop_back();
    } else {
      ok = false;
    }
    if (!ok) {
      fprintf(stderr, "recsynth: bad value for %s: %s\n", a.c_str(), v);
      return false;
    }
  }
  return !o->out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    Usage();
    return 2;
  }
  if (BoardMkdirs(o.out) != 1) {
    fprintf(stderr, "recsynth: cannot make the folder %s: %s\n", o.out.c_str(), strerror(errno));
    return 1;
  }
  bbmedia::MediaSetup media;
  int by_size = std::max(200000, int(int64_t(o.width) * o.height * o.fps / 8));
  for (int k = 0; k < o.channels; ++k) {
    bbmedia::ChannelSetup c;
    c.width = o.width;
    c.height = o.height;
    c.fps = o.fps;
    c.bitrate = o.bitrates.empty() ? by_size : o.bitrates[std::min(o.bitrates.size() - 1, size_t(k))];
    media.channels.push_back(c);
  }
  bbmedia::Recorder rec;
  if (rec.Configure(media) != bbmedia::kOk) {
    fprintf(stderr, "recsynth: channels or size refused (1 to 4 channels, even sizes of 16 to 4096)\n");
    return 1;
  }

  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  std::set<std::string> open_files;
  std::vector<std::string> named;  // every file the recorder asked for

  bbmedia::SegmentSetup seg;
  seg.normal_ms = int64_t(o.cut_every) * 1000;
  seg.data_rate = o.data_rate;
  bbmedia::RecorderCallbacks cb;
  std::string out = o.out;
  cb.file_name = [&](int kind, int channel, const struct tm& t) {
    (void)kind;
    (void)channel;
    char name[64];
    snprintf(name, sizeof name, "/%04d%02d%02d-%02dh%02dm%02ds_FO_N.tmp", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string path = out + name;
    std::lock_guard<std::mutex> lk(mu);
    open_files.insert(path);
    named.push_back(path);
    return path;
  };
  cb.file_done = [&](int, const std::string& path, int, int) {
    std::string avi = path.substr(0, path.size() - 3) + "avi";
    if (BoardRename(path, avi) != 1) {
      fprintf(stderr, "recsynth: rename %s failed: %s\n", path.c_str(), strerror(errno));
      avi = path;
    }
    std::lock_guard<std::mutex> lk(mu);
    open_files.erase(path);
    printf("%s\n", avi.c_str());
    fflush(stdout);
  };
  cb.fault = [&](int code, const std::string& text) {
    fprintf(stderr, "recsynth: %s (%s)\n", text.c_str(), strerror(code));
    std::lock_guard<std::mutex> lk(mu);
    finished = true;
    cv.notify_all();
  };
  int64_t t0 = -1, next_data = 0;
  const int64_t second = 1000000000;
  int64_t end = int64_t(o.seconds) * second;
  int64_t abort_at = o.abort_at >= 0 ? int64_t(o.abort_at * double(second)) : -1;
  bool ended = false;
  cb.tick = [&](int64_t t) {
    if (t0 < 0) {
      t0 = t;
      next_data = t;
    }
    if (ended) return;
    if ((abort_at >= 0 && t - t0 >= abort_at) || t - t0 >= end) {
      // The last file ends at this tick; nothing opens after it.
      ended = true;
      if (abort_at < 0) rec.SetStatus(bbmedia::kKindReady);
      std::lock_guard<std::mutex> lk(mu);
      finished = true;
      cv.notify_all();
      return;
    }
    while (next_data <= t) {
      UserDataSample s;
      memset(&s, 0, sizeof s);
      s.speed = 43.0f;
      s.latitude = 4807.038f;
      s.longitude = 1131.0f;
      s.hemisphere = 2 | 1 << 2;
      s.time = uint32_t(time(nullptr));
      rec.PutDataAt(&s, sizeof s, next_data);
      next_data += second / o.data_rate;
    }
  };
  bbmedia::RecorderOptions opt;
  opt.speed = o.fast ? 0 : 1;
  if (rec.Start(seg, cb, bbmedia::kKindNormal, opt) != bbmedia::kOk) {
    fprintf(stderr, "recsynth: the recording does not start\n");
    return 1;
  }
  {
    std::unique_lock<std::mutex> lk(mu);
    cv.wait(lk, [&] { return finished; });
  }
  if (abort_at >= 0) {
    rec.Abort();
    std::lock_guard<std::mutex> lk(mu);
    for (const std::string& p : open_files) printf("%s\n", p.c_str());
    fflush(stdout);
  } else {
    rec.Stop();
  }
  // A file the recorder could not make is a failure (the recorder logged why).
  std::lock_guard<std::mutex> lk(mu);
  int missing = 0;
  for (const std::string& p : named) {
    struct stat st;
    if (BoardStat(p, &st) != 1 && BoardStat(p.substr(0, p.size() - 3) + "avi", &st) != 1) ++missing;
  }
  if (missing > 0) {
    fprintf(stderr, "recsynth: %d of %zu files could not be made in %s\n", missing, named.size(), o.out.c_str());
    return 1;
  }
  return 0;
}
