// Process-wide values and small services: the model name, the CPU
// information value, the usage print and the CPU-usage thread.
#include <pthread.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "app_internal.h"
#include "board/board_file.h"
#include "libjnxutil/libjnxutil.h"
#include "roadctl/app.h"

namespace {

constexpr const char kModelName[] = "TZ84";
constexpr const char kCpuInfoFile[] = "/tmp/cpu_info.txt";
constexpr size_t kCpuInfoLineMax = 128;
constexpr const char kMeminfoFile[] = "/proc/meminfo";
constexpr int kMeminfoLinesMax = 45;

// Starts with the same text that SetModelName writes, so GetModelName is usable before that call.
char g_model[32] = "TZ84";

// Usage values.
std::atomic<int> g_cpu_user{0};
std::atomic<int> g_cpu_sys{0};
// Guards g_usage, so that a reader gets four values from the same update and not a mix of two.
std::mutex g_usage_lock;
AppUsage g_usage{0, 0, 0, 0};

// The CPU-usage thread.
std::mutex g_cpu_lock;
// Used with g_cpu_lock, which also guards g_cpu_run, the thread handle and its set flag.
std::condition_variable g_cpu_wake;
bool g_cpu_run = false;
pthread_t g_cpu_thread;
bool g_cpu_thread_set = false;
std::atomic<int> g_cpu_period_ms{5000};

void* AppMonitorCpuUsage(void*) {
  JNXUTIL_CPU_HANDLE* handle = JNXUTIL_UsageCpuOpen();
  // The thread stays in its loop without a handle, so AppCpuUsageStop can wake and join it in the
  // usual way.
  if (!handle) AppDebug(-1, "AppMonitorCpuUsage: no CPU usage; the thread only waits for its end\n");
  std::unique_lock<std::mutex> lock(g_cpu_lock);
  while (g_cpu_run) {
    if (handle) {
      // Released during the measurement, so that a start or stop call doesn't have to wait for it.
      lock.unlock();
      JNXUTIL_CPU_USAGE usage;
      // A failed reading leaves the last good values in place.
      if (JNXUTIL_UsageCpuGet(handle, &usage) > 0) {
        AppDebug(0, "%s: USR %d%% / SYS %d%% (%d%%)\n", usage.name, usage.user, usage.system, usage.total);
        g_cpu_user.store(usage.user);
        g_cpu_sys.store(usage.system);
      }
      lock.lock();
    }
    // A stop ends the wait early, and the condition keeps a spurious wake-up from cutting it
    // short. The period is read anew in each round, so a change takes effect from the next wait.
    g_cpu_wake.wait_for(lock, std::chrono::milliseconds(g_cpu_period_ms.load()), [] { return !g_cpu_run; });
  }
  lock.unlock();
  JNXUTIL_UsageCpuClose(handle);
  return nullptr;
}

// The number of a "Key:   value kB" line of /proc/meminfo.
bool MeminfoValue(const char* line, const char* key, long* value) {
  size_t n = strlen(key);
  // The key must start the line and end at the colon, so "SwapCached:" is not taken for "Cached".
  if (strncmp(line, key, n) != 0 || line[n] != ':') return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(line + n + 1, &end, 10);
  // On failure *value keeps its old content. strtol skips the blanks and stops at " kB", so
  // "MemFree:   2048 kB" gives 2048.
  if (errno != 0 || end == line + n + 1 || v < 0) return false;
  *value = v;
  return true;
}

}  // namespace

void SetModelName() { snprintf(g_model, sizeof(g_model), "%s", kModelName); }

const char* GetModelName() { return g_model; }

int AppReadCPUInfo() {
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // Cleared first, so that a missing, unreadable or malformed file gives 0.
  info->cpuInfo = 0;
  std::string line;
  errno = 0;
  // Asks for one character more than is allowed, so that the length check below can tell a line
  // that is too long.
  int r = BoardReadLine(kCpuInfoFile, &line, kCpuInfoLineMax + 1);
  // A missing file is not reported as an error; the value just stays 0.
  if (r < 0 && errno != ENOENT) {
    AppDebug(-1, "AppReadCPUInfo: cannot read %s: %s\n", kCpuInfoFile, strerror(errno));
  } else if (r >= 0) {
    const char* text = line.c_str();
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    char* end = nullptr;
    errno = 0;
    // strtoull would accept a sign and turn "-1" into a huge number, so a signed text is not
    // converted: end stays null and the check fails.
    unsigned long long v = *text == '-' || *text == '+' ? 0 : strtoull(text, &end, 16);
    // The text must have digits, fit in 32 bits and be followed by nothing but white space: "1F"
    // gives 31, while "1F x" is refused.
    bool good = end && end != text && errno == 0 && v <= 0xFFFFFFFFull && line.size() <= kCpuInfoLineMax;
    while (good && *end) good = isspace(static_cast<unsigned char>(*end++)) != 0;
    if (good) {
      // The bit pattern is kept, so FFFFFFFF is stored as -1.
      info->cpuInfo = static_cast<int32_t>(static_cast<uint32_t>(v));
    } else {
      AppDebug(-1, "AppReadCPUInfo: %s holds no hexadecimal number of 32 bits: \"%.40s\"\n", kCpuInfoFile,
               line.c_str());
    }
  }
  AppDebug(0, "Load CPU Info : %d\n", info->cpuInfo);
  return info->cpuInfo;
}

void AppDisplayUsage(int) {
  const ROADCTL_INFO* info = GetBlackBoxAppInfo();
  AppDebug(0, "Temp:%03d 'C. Volt:%02.1f V GPS:%d dB\n", info->temperature, static_cast<double>(info->voltage),
           info->gpsSnr);
  long total = 0, free_kb = 0, buffers = 0, cached = 0, cma_total = 0, cma_free = 0;
  FILE* file = BoardFopen(kMeminfoFile, "r");
  if (!file) {
    AppDebug(-1, "AppDisplayUsage: cannot read %s: %s\n", kMeminfoFile, strerror(errno));
  } else {
    char line[256];
    // Reading ends at the CmaFree line or after 45 lines, whichever comes first. A key that was
    // not found keeps its 0.
    for (int n = 0; n < kMeminfoLinesMax && fgets(line, sizeof(line), file); ++n) {
      if (MeminfoValue(line, "MemTotal", &total) || MeminfoValue(line, "MemFree", &free_kb) ||
          MeminfoValue(line, "Buffers", &buffers) || MeminfoValue(line, "Cached", &cached) ||
          MeminfoValue(line, "CmaTotal", &cma_total))
        continue;
      if (MeminfoValue(line, "CmaFree", &cma_free)) break;
    }
    fclose(file);
  }
  int total_mb = static_cast<int>(total / 1024);
  // Each amount is rounded down to MB by itself. With 1048576 kB in total, 524288 free, 10240 in
  // buffers and 102400 cached, this is 512 - 10 - 100 = 402 MB, shown as 39% of 1024 MB.
  int used_mb = static_cast<int>((total - free_kb) / 1024 - buffers / 1024 - cached / 1024);
  // Keeps the percentage below from dividing by zero when the file could not be read or held no
  // total.
  if (total_mb == 0) {
    AppDebug(-1, "MEM: total mem error:%d\n", total_mb);
  } else {
    AppDebug(0, "MEM: %dM/%dM %d%% (CMA %dM/%dM)", used_mb, total_mb, used_mb * 100 / total_mb,
             static_cast<int>((cma_total - cma_free) / 1024), static_cast<int>(cma_total / 1024));
  }
  std::lock_guard<std::mutex> lock(g_usage_lock);
  // Stored even when the memory file was unreadable; the memory values are then 0 and the CPU
  // values are the last ones measured.
  g_usage = AppUsage{used_mb, total_mb, g_cpu_user.load(), g_cpu_sys.load()};
}

AppUsage AppGetUsage() {
  std::lock_guard<std::mutex> lock(g_usage_lock);
  return g_usage;
}

// A period of 0 or less becomes 1 ms, as without a real wait the thread would measure without
// pause.
void AppSetCpuUsagePeriod(int ms) { g_cpu_period_ms.store(ms > 0 ? ms : 1); }

void AppCpuUsageStart() {
  std::lock_guard<std::mutex> lock(g_cpu_lock);
  if (g_cpu_thread_set) return;
  // Set before the thread is created, since its loop tests this flag and would otherwise end at
  // once. The lock held here keeps the loop from starting until the handle is stored.
  g_cpu_run = true;
  int r = pthread_create(&g_cpu_thread, nullptr, AppMonitorCpuUsage, nullptr);
  if (r == 0) {
    g_cpu_thread_set = true;
    AppDebug(0, "AppMonitorCpuUsage - create ok : ret - %d, tid - %ld\n", r, static_cast<long>(g_cpu_thread));
  } else {
    g_cpu_run = false;
    AppDebug(-1, "AppMonitorCpuUsage - create error:%d(%s)\n", r, strerror(r));
  }
}

void AppCpuUsageStop() {
  pthread_t thread;
  {
    // The handle is copied and the flags are cleared under the lock, but the join comes after its
    // release: the thread needs the lock to leave its wait, so joining inside would block both. A
    // second stop finds no thread and returns.
    std::lock_guard<std::mutex> lock(g_cpu_lock);
    if (!g_cpu_thread_set) return;
    g_cpu_run = false;
    g_cpu_thread_set = false;
    thread = g_cpu_thread;
  }
  g_cpu_wake.notify_all();
  AppJoinThread(thread, "AppMonitorCpuUsage");
}

void AppGpsAnnounceSkip() {
  // Marks the GPS fix as already announced, without any announcement being made here.
  AppGetPrivateState().gpsFixAnnounced = 1;
  AppDebug(0, "GPS Announce skip : %d\n", 1);
}

void AppSetCPUNormalSpeed() {}
void AppSetCPULowSpeed() {}
int AppKmsg() { return 0; }
