/*
 * Turns each library call into one line of text with its arguments and hands it to Record, which
 * appends it to a shared list under a lock and then tells the listener, if one is set. Tests read
 * the list as a copy and can empty it; emptying it leaves the listener in place.
 */
#include <atomic>
#include <cstdio>
#include <mutex>

#include "libhistory/history_stub.h"
#include "libhistory/libhistory.h"

namespace {

std::mutex g_lock;
std::vector<std::string>* g_calls = new std::vector<std::string>;  // never destroyed: callers may run at exit
std::atomic<HistoryStubListener> g_listener{nullptr};

int Record(const char* call) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls->push_back(call);
  }
  // Called with the lock released, so a listener may itself read or clear the list. The pointer is
  // loaded once, so removing the listener meanwhile cannot lead to a null call.
  if (HistoryStubListener listener = g_listener.load()) listener(call);
  return 1;
}

}  // namespace

int history_init(const HISTORY_CONFIG* config) {
  if (!config) return Record("history_init(null)");
  char call[96];
  snprintf(call, sizeof(call), "history_init(%d, %d, %d, %d, %d)", config->value[0], config->value[1],
           config->value[2], config->value[3], config->value[4]);
  return Record(call);
}
int history_restart(void) { return Record("history_restart()"); }
int history_suspend(void) { return Record("history_suspend()"); }
int history_terminate(void) { return Record("history_terminate()"); }
int history_backup(void) { return Record("history_backup()"); }
int history_restore(void) { return Record("history_restore()"); }
int history_set_off(int reason) {
  // The longest text fits: 16 characters up to the bracket, 11 for -2147483648, the closing
  // bracket and the final zero make 29.
  char call[40];
  snprintf(call, sizeof(call), "history_set_off(%d)", reason);
  return Record(call);
}

int history_set_drive(int drive, int impact, int motion, int driveAgain) {
  char call[64];
  snprintf(call, sizeof(call), "history_set_drive(%d, %d, %d, %d)", drive, impact, motion, driveAgain);
  return Record(call);
}
int history_set_gps(int drive, int fix, int speed, int north, int east, float latitude, float longitude) {
  char call[128];
  snprintf(call, sizeof(call), "history_set_gps(%d, %d, %d, %d, %d, %.4f, %.4f)", drive, fix, speed, north, east,
           static_cast<double>(latitude), static_cast<double>(longitude));
  return Record(call);
}

std::vector<std::string> HistoryStubCalls() {
  std::lock_guard<std::mutex> lock(g_lock);
  return *g_calls;
}

void HistoryStubClear() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls->clear();
}

void HistoryStubSetListener(HistoryStubListener listener) { g_listener.store(listener); }
