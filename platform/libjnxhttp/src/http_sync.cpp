// The process's one sync slot: a request that waits for an answer from
// another thread takes it, the answering thread posts into it.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "http_log.h"
#include "libjnxhttp/libjnxhttp.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_held = false;
bool g_posted = false;
int g_value = 0;

}  // namespace

void JNX_HttpSyncReady(void) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_changed.wait(lock, [] { return !g_held; });
  g_held = true;
  g_posted = false;
  g_value = 0;
}

int JNX_HttpSyncWait(int seconds, int* value) {
  std::unique_lock<std::mutex> lock(g_mutex);
  if (!g_held) {
    kHttpLog.Print(-1, "JNX_HttpSyncWait: the slot was not taken\n");
    return 0;
  }
  if (seconds < 0) seconds = 0;
  bool posted = g_changed.wait_for(lock, std::chrono::seconds(seconds), [] { return g_posted; });
  if (posted && value) *value = g_value;
  g_held = false;
  g_posted = false;
  g_changed.notify_all();
  return posted ? 1 : 0;
}

void JNX_HttpSyncPost(int value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The first answer after the slot was taken is the one waited for.
  if (!g_held || g_posted) return;
  g_value = value;
  g_posted = true;
  g_changed.notify_all();
}
