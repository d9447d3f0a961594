/*
 * Turns two readings of the kernel's running CPU counters into percentages of the time between
 * them. ReadTimes parses the first line into a CpuTimes; opening stores one in the handle, and
 * each sample subtracts it from a fresh reading and then replaces it, so successive samples cover
 * adjoining intervals. The handle is the only state and has no lock, so threads sharing one must
 * serialize their calls.
 */
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "board/board_file.h"
#include "common/log.h"
#include "libjnxutil/libjnxutil.h"

namespace {

constexpr bb::LogModule kJnxLog{"[JNXUTIL] ", "BB_DEBUG_JNXUTIL"};
constexpr const char kProcStat[] = "/proc/stat";

// The counters of the aggregate line, in jiffies.
struct CpuTimes {
  char name[8] = {};
  uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
};

// Reads the first line of /proc/stat ("cpu  user nice system idle iowait irq
// softirq steal ..."); kernels before 2.6.11 give fewer fields, the missing
// ones count as 0. 1, or -1 (logged).
int ReadTimes(const char* caller, CpuTimes* out) {
  std::string line;
  if (BoardReadLine(kProcStat, &line, 512) <= 0) {
    kJnxLog.Print(-1, "%s: cannot read %s: %s\n", caller, kProcStat, errno ? strerror(errno) : "empty");
    return -1;
  }
  CpuTimes t;
  char name[16] = {};
  int n = sscanf(line.c_str(), "%15s %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64
                 " %" SCNu64 " %" SCNu64,
                 name, &t.user, &t.nice, &t.system, &t.idle, &t.iowait, &t.irq, &t.softirq, &t.steal);
  // Five conversions are the name plus user, nice, system and idle, the least a sample needs.
  if (n < 5 || strncmp(name, "cpu", 3) != 0) {
    kJnxLog.Print(-1, "%s: %s does not begin with the cpu counters: \"%.60s\"\n", caller, kProcStat,
                  line.c_str());
    return -1;
  }
  // The scanned name may have 15 characters but the field holds 7 and the NUL, so a longer one is
  // cut.
  size_t len = strnlen(name, sizeof(t.name) - 1);
  memcpy(t.name, name, len);
  t.name[len] = '\0';
  *out = t;
  return 1;
}

// A counter that went backwards (a reset) counts as no time.
uint64_t Delta(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

// Truncates, so shares need not add up to 100: 1 of 3 gives 33. A zero whole gives 0 instead of a
// division by zero.
int32_t Percent(uint64_t part, uint64_t whole) {
  return whole ? static_cast<int32_t>(part * 100 / whole) : 0;
}

}  // namespace

struct JNXUTIL_CPU_HANDLE {
  CpuTimes last;
};

extern "C" {

JNXUTIL_CPU_HANDLE* JNXUTIL_UsageCpuOpen(void) {
  CpuTimes first;
  if (ReadTimes("JNXUTIL_UsageCpuOpen", &first) <= 0) return nullptr;
  JNXUTIL_CPU_HANDLE* handle = new (std::nothrow) JNXUTIL_CPU_HANDLE;
  if (!handle) {
    kJnxLog.Print(-1, "JNXUTIL_UsageCpuOpen: out of memory\n");
    return nullptr;
  }
  handle->last = first;
  return handle;
}

int JNXUTIL_UsageCpuGet(JNXUTIL_CPU_HANDLE* handle, JNXUTIL_CPU_USAGE* out) {
  if (!handle || !out) {
    kJnxLog.Print(-1, "JNXUTIL_UsageCpuGet: no %s\n", handle ? "output" : "handle");
    return -1;
  }
  CpuTimes now;
  if (ReadTimes("JNXUTIL_UsageCpuGet", &now) <= 0) return -1;
  const CpuTimes& was = handle->last;
  uint64_t user = Delta(now.user, was.user) + Delta(now.nice, was.nice);
  uint64_t system = Delta(now.system, was.system) + Delta(now.irq, was.irq) + Delta(now.softirq, was.softirq);
  uint64_t idle = Delta(now.idle, was.idle) + Delta(now.iowait, was.iowait);
  // Steal time is in the total but not in idle, so it raises only the overall busy share.
  uint64_t total = user + system + idle + Delta(now.steal, was.steal);
  // The name was refers to this same field, so every delta must be taken before this line. Storing
  // ahead of the zero check also moves the baseline past a counter reset.
  handle->last = now;
  if (total == 0) return 0;
  memset(out, 0, sizeof(*out));
  memcpy(out->name, now.name, sizeof(out->name));
  out->user = Percent(user, total);
  out->system = Percent(system, total);
  out->total = Percent(total - idle, total);
  return 1;
}

int JNXUTIL_UsageCpuClose(JNXUTIL_CPU_HANDLE* handle) {
  delete handle;
  return 1;
}

}  // extern "C"
