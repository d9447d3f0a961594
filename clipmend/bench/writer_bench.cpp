#include "writer_bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
  std::vector<unsigned char> file;
  if (index.entries.empty() || !ReadWhole(recording, &file)) return r;
  int videos = 0;
  for (const IndexEntry& e : index.entries)
    if (e.id[2] == 'd') videos = std::max(videos, (e.id[0] - '0') * 10 + (e.id[1] - '0') + 1);
  bbmedia::AviStreamSet set;
  for (int k = 0; k < videos; ++k) set.video.push_back({1920, 1080, 30});

  std::string out = dir + "/writer.avi";
  std::vector<double> writer, plain;
  for (int i = 0; i < runs; ++i) {
    unlink(out.c_str());
    auto t0 = Clock::now();
    bbmedia::AviWriter w;
    if (w.Open("/mnt/mmc/Normal/writer.tmp", out, set, bbmedia::kMaxFilePosition) != bbmedia::kOk) return r;
    for (const IndexEntry& e : index.entries) {
      const unsigned char* data = file.data() + e.offset + 8;
      int rc;
      if (e.id[2] == 'd')
        rc = w.WriteVideo((e.id[0] - '0') * 10 + (e.id[1] - '0'), data, e.size, e.flags & 0x10);
      else if (e.id[2] == 'w')
        rc = w.WriteAudio(data, e.size);
      else
        rc = w.WriteData(data, e.size);
      if (rc != bbmedia::kOk) return r;
    }
    if (w.Close() != bbmedia::kOk) return r;
    writer.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  std::vector<unsigned char> same;
  if (!ReadWhole(out, &same)) return r;
  unlink(out.c_str());
  for (int i = 0; i < runs; ++i) {
    unlink(out.c_str());
    auto t0 = Clock::now();
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return r;
    for (size_t done = 0; done < same.size();) {
      size_t n = std::min(size_t(kMiB), same.size() - done);
      if (write(fd, same.data() + done, n) != ssize_t(n)) {
        close(fd);
        return r;
      }
      done += n;
    }
    close(fd);
    plain.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  unlink(out.c_str());
  r.ok = true;
  r.writerSeconds = Median(writer);
  r.plainSeconds = Median(plain);
  r.bytes = int64_t(same.size());
  return r;
}

}  // namespace cmbench
