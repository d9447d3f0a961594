/*
 * Records synthetic channels in one unpaced run and publishes the result by renaming it. The
 * recorder writes to a ".tmp" name, and only a run that finished exactly one file gets its ".avi"
 * name.
 */
#include "recording.h"

#include <mutex>

#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "board/board_file.h"

namespace pvxtest {

int RecordFile(const std::string& name, int channels, int seconds, int width, int height, int bitrate) {
  bbmedia::MediaSetup media;
  for (int k = 0; k < channels; ++k) {
    bbmedia::ChannelSetup c;
    c.width = width;
    c.height = height;
    c.fps = 30;
    c.bitrate = bitrate;
    media.channels.push_back(c);
  }
  bbmedia::Recorder rec;
  if (rec.Configure(media) != bbmedia::kOk) return 0;
  std::string tmp = name + ".tmp";
  std::mutex mu;
  int done = 0;
  bbmedia::SegmentSetup seg;
  // The segment outlasts the run by a minute, so it isn't split: 10 seconds recorded against a
  // 70000 ms segment.
  seg.normal_ms = int64_t(seconds) * 1000 + 60000;
  bbmedia::RecorderCallbacks cb;
  cb.file_name = [&](int, int, const struct tm&) { return tmp; };
  cb.file_done = [&](int, const std::string&, int, int) {
    std::lock_guard<std::mutex> lk(mu);
    ++done;
  };
  bbmedia::RecorderOptions opt;
  opt.speed = 0;
  opt.run_ns = int64_t(seconds) * 1000000000;
  if (rec.Start(seg, cb, bbmedia::kKindNormal, opt) != bbmedia::kOk) return 0;
  rec.WaitRunEnd();
  rec.Stop();
  return done == 1 && BoardRename(tmp, name + ".avi") == 1 ? 1 : 0;
}

}  // namespace pvxtest
