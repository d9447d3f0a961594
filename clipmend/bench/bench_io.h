// What the repair benchmark needs of the machine: running programs (also
// under strace, for the slow card and the system-call counts), the read
// counters of /proc/self/io, the page cache of one file, and the index of a
// recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cmbench {

constexpr int64_t kMiB = 1 << 20;

// Runs a program with its output thrown away; its exit status (-1 when it
// did not end normally or did not start).
int RunQuiet(const std::vector<std::string>& args);

struct IoCounters {
  int64_t rchar = 0;      // bytes the read calls returned
  int64_t readBytes = 0;  // bytes read from the disk
};
// This process's counters, reaped children included.
IoCounters ReadIo();

// Drops the file's pages from the page cache (written back first), or, with
// global set and the machine allowing it, the whole page cache. Returns how:
// "drop_caches" or "fadvise".
std::string DropPages(const std::string& path, bool global);
// Reads the file once, so that its pages are cached.
void LoadPages(const std::string& path);

// A run under strace: the program's wall time, and what strace counted.
struct Traced {
  int status = -1;
  double seconds = 0;
  int64_t syscalls = 0;  // every system call of the program
};
// Counts the system calls of a run (strace -c).
Traced RunCounted(const std::vector<std::string>& args, const std::string& scratch);
// Runs the program so that every read system call on path waits delayUs
// first: a card whose latency for each read decides.
Traced RunSlowCard(const std::vector<std::string>& args, const std::string& path, int delayUs);
bool HaveStrace();

// The index of a recording (read with the media core's AVI reader): its
// entries, where idx1 and the movie list lie (0: none).
struct IndexEntry {
  char id[5] = {};
  uint32_t flags = 0;
  int64_t offset = 0;
  uint32_t size = 0;
};
struct RecordingIndex {
  int64_t moviListPos = 0;
  int64_t idx1Pos = 0;
  std::vector<IndexEntry> entries;
};
RecordingIndex ReadIndex(const std::string& path);

// Copies [from, to) of one open file to the same place in another.
bool CopyRange(int in, int out, int64_t from, int64_t to);

double Median(std::vector<double> v);

}  // namespace cmbench
