/*
 * Replays the chunks of an indexed recording through bbmedia's AviWriter and times that against
 * writing the resulting file's bytes with plain write calls. The recording is held in memory
 * throughout, so reading it does not fall into the timed parts. One writer pass, left out of the
 * medians, has to come first, because its output supplies the bytes for the plain write. A failed
 * step returns the result with ok still false.
 */
#include "writer_bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bbmedia/avi_writer.h"
#include "bbmedia/result.h"
#include "bench_io.h"

namespace cmbench {

namespace {

using Clock = std::chrono::steady_clock;

bool ReadWhole(const std::string& path, std::vector<unsigned char>* out) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  off_t n = lseek(fd, 0, SEEK_END);
  out->resize(size_t(n));
  bool ok = n >= 0 && pread(fd, out->data(), out->size(), 0) == ssize_t(n);
  close(fd);
  return ok;
}

}  // namespace

WriterResult BenchWriter(const std::string& recording, const std::string& dir, int runs) {
  WriterResult r;
  RecordingIndex index = ReadIndex(recording);
  // The recording's bytes, handed to the writer as the recorder hands its
  // frames: with an owner that keeps them.
  auto held = std::make_shared<std::vector<unsigned char>>();
  std::vector<unsigned char>& file = *held;
  if (index.entries.empty() || !ReadWhole(recording, &file)) return r;
  int videos = 0;
  // The first two characters of a video id are its stream number, so 01dc gives 0 * 10 + 1 + 1 = 2
  // streams.
  for (const IndexEntry& e : index.entries)
    if (e.id[2] == 'd') videos = std::max(videos, (e.id[0] - '0') * 10 + (e.id[1] - '0') + 1);
  bbmedia::AviStreamSet set;
  for (int k = 0; k < videos; ++k) set.video.push_back({1920, 1080, 30});

  std::string out = dir + "/writer.avi", copy = dir + "/plain.bin";
  // The writer's file first, once: the bytes the plain write writes.
  auto write_avi = [&]() {
    // Removed before the clock starts, so that deleting the previous run's file is not timed.
    unlink(out.c_str());
    auto t0 = Clock::now();
    bbmedia::AviWriter w;
    if (w.Open("/mnt/mmc/Normal/writer.tmp", out, set, bbmedia::kMaxFilePosition) != bbmedia::kOk) return -1.0;
    for (const IndexEntry& e : index.entries) {
      // offset points at the chunk header, whose 4-byte id and 4-byte size are skipped.
      const unsigned char* data = file.data() + e.offset + 8;
      // The aliasing constructor shares ownership of held while pointing at the chunk: no bytes
      // are copied, and the buffer lives at least as long as this owner.
      std::shared_ptr<const void> owner(held, data);
      int rc;
      if (e.id[2] == 'd')
        rc = w.WriteVideo((e.id[0] - '0') * 10 + (e.id[1] - '0'), data, e.size, e.flags & 0x10, owner);
      else if (e.id[2] == 'w')
        rc = w.WriteAudio(data, e.size, owner);
      else
        rc = w.WriteData(data, e.size, owner);
      if (rc != bbmedia::kOk) return -1.0;
    }
    if (w.Close() != bbmedia::kOk) return -1.0;
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<unsigned char> same;
  if (write_avi() < 0 || !ReadWhole(out, &same)) return r;
  auto write_plain = [&]() {
    unlink(copy.c_str());
    auto t0 = Clock::now();
    int fd = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1.0;
    for (size_t done = 0; done < same.size();) {
      size_t n = std::min(size_t(kMiB), same.size() - done);
      if (write(fd, same.data() + done, n) != ssize_t(n)) {
        close(fd);
        return -1.0;
      }
      done += n;
    }
    close(fd);
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  // Alternately, so that both meet the same load of the machine.
  std::vector<double> writer, plain, ratio;
  for (int i = 0; i < runs; ++i) {
    double a = write_avi(), b = write_plain();
    if (a <= 0 || b <= 0) return r;
    writer.push_back(a);
    plain.push_back(b);
    // Plain time over writer time is the writer's relative speed: 100 ms against 125 ms gives 0.8.
    ratio.push_back(b / a);
  }
  unlink(out.c_str());
  unlink(copy.c_str());
  r.ok = true;
  r.writerSeconds = Median(writer);
  r.plainSeconds = Median(plain);
  r.speedRatio = Median(ratio);
  r.bytes = int64_t(same.size());
  return r;
}

}  // namespace cmbench
