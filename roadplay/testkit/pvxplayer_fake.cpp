/*
 * Replaces the player library with a journal, a script and an event thread, all held in one shared
 * Fake under one mutex. Each library entry point except PVXPLAYER_Init goes through Record, which
 * notes the call, checks the handle, looks up the scripted result and queues any events tied to
 * that name. EventLoop takes the events off the queue in order and calls the player's callback
 * from its own thread. PVXPLAYER_Init starts that thread and PVXPLAYER_Deinit joins it, so a test
 * sets its script first, triggers calls, uses WaitIdle and then reads the journal.
 */
#include "pvxplayer_fake.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

// What the handle points to. Both fields are set before the event thread starts and not changed
// afterwards, so EventLoop reads them without the lock.
struct PVXPLAYER_Context {
  PVXPLAYER_CALLBACK callback = nullptr;
  void* user = nullptr;
};

namespace pvxfake {
namespace {

struct Event {
  int event;
  int64_t value;
};

struct Fake {
  std::mutex mu;
  // Serves two kinds of waiter, the event thread waiting for work and WaitIdle waiting for its
  // end, which is why the code signals with notify_all.
  std::condition_variable cv;
  std::vector<Call> calls;
  // A name that is missing here gives PVXPLAYER_OK.
  std::map<std::string, int> results;
  std::map<std::string, std::vector<int>> fire_on;
  std::map<int, PVXPLAYER_MEDIA_INFO> info;
  bool fail_init = false;
  uint64_t duration = 0, position = 0;

  PVXPLAYER_Context* player = nullptr;
  std::thread thread;
  std::deque<Event> events;
  bool busy = false;  // an event is being delivered
  bool stop = false;
};

Fake& F() {
  static Fake* fake = new Fake;  // outlives every static of the test
  return *fake;
}

void EventLoop(PVXPLAYER_Context* player) {
  Fake& f = F();
  std::unique_lock<std::mutex> lk(f.mu);
  for (;;) {
    // Stopping does not discard the queue: with stop set and two events left, the loop delivers
    // both and ends on the next pass, when the queue is empty.
    f.cv.wait(lk, [&] { return f.stop || !f.events.empty(); });
    if (f.events.empty()) break;  // stopping, all sent
    Event e = f.events.front();
    f.events.pop_front();
    // Set before the lock is released; otherwise WaitIdle could see an empty queue and return
    // while the callback is still running.
    f.busy = true;
    // The callback runs unlocked because it may call back into the library, whose functions take
    // the same non-recursive mutex.
    lk.unlock();
    if (player->callback) player->callback(player->user, player, e.value, e.event);
    lk.lock();
    f.busy = false;
    f.cv.notify_all();
  }
}

// Journals the call and gives its scripted result (-2 for a null handle).
int Record(const char* name, PVXPLAYER_HANDLE handle, std::vector<int64_t> args, const void* record = nullptr,
           size_t size = 0) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.mu);
  Call c;
  c.name = name;
  c.args = std::move(args);
  // The bytes are copied, as callers hand over records on their stack that are gone by the time
  // the test looks.
  if (record) c.bytes.assign(static_cast<const char*>(record), size);
  // Journalled before the handle is checked, so calls with a wrong handle show up too; they return
  // below without queuing events.
  f.calls.push_back(std::move(c));
  if (!handle || handle != f.player) return PVXPLAYER_ERR_INVALID;
  auto r = f.results.find(name);
  int result = r == f.results.end() ? PVXPLAYER_OK : r->second;
  auto fire = f.fire_on.find(name);
  // Events are queued whatever the scripted result is, so a failing call can send them as well.
  if (fire != f.fire_on.end()) {
    for (int e : fire->second) f.events.push_back({e, 0});
    f.cv.notify_all();
  }
  return result;
}

}  // namespace

void Reset() {
  Fake& f = F();
  // Must run before the lock is taken: PVXPLAYER_Deinit locks the mutex itself and waits for a
  // thread that needs it. Running first also means that its own journal entry, and those of late
  // callbacks, are cleared below.
  if (f.player) PVXPLAYER_Deinit(f.player);
  std::lock_guard<std::mutex> lk(f.mu);
  f.calls.clear();
  f.results.clear();
  f.fire_on.clear();
  f.info.clear();
  f.fail_init = false;
  f.duration = f.position = 0;
}

void ClearCalls() {
  std::lock_guard<std::mutex> lk(F().mu);
  F().calls.clear();
}

std::vector<Call> Calls() {
  std::lock_guard<std::mutex> lk(F().mu);
  return F().calls;
}

std::vector<Call> CallsNamed(const std::string& name) {
  std::vector<Call> out;
  // Calls returns a copy that lives as long as the loop, so its entries can be moved out without
  // touching the journal.
  for (Call& c : Calls())
    if (c.name == name) out.push_back(std::move(c));
  return out;
}

std::vector<std::string> Names() {
  std::vector<std::string> out;
  for (const Call& c : Calls()) out.push_back(c.name);
  return out;
}

void Note(const std::string& name) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().calls.push_back({name, {}, {}});
}

void SetResult(const std::string& name, int result) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().results[name] = result;
}

void FailInit(bool fail) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().fail_init = fail;
}

void SetMediaInfo(int index, const PVXPLAYER_MEDIA_INFO& info) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().info[index] = info;
}

void SetDuration(uint64_t ms) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().duration = ms;
}

void SetPosition(uint64_t ms) {
  std::lock_guard<std::mutex> lk(F().mu);
  F().position = ms;
}

void FireOn(const std::string& name, std::vector<int> events) {
  std::lock_guard<std::mutex> lk(F().mu);
  // Replaces any earlier list for the name; an empty list turns the events off again.
  F().fire_on[name] = std::move(events);
}

bool Fire(int event, int64_t value) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.mu);
  // The test and the push share one lock, so the player cannot be taken away in between.
  if (!f.player) return false;
  f.events.push_back({event, value});
  f.cv.notify_all();
  return true;
}

bool WaitIdle(int timeout_ms) {
  Fake& f = F();
  std::unique_lock<std::mutex> lk(f.mu);
  // Gives false if the time runs out first. Called from inside the callback it cannot succeed,
  // since busy stays set until the callback returns.
  return f.cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return f.events.empty() && !f.busy; });
}

PVXPLAYER_MEDIA_INFO MakeInfo(int index, uint32_t duration, const std::vector<std::pair<int, int>>& sizes,
                              const std::vector<uint32_t>& stream_ms, uint32_t audio_ms) {
  PVXPLAYER_MEDIA_INFO info;
  memset(&info, 0, sizeof info);
  info.index = index;
  info.duration = duration;
  info.indexed = 1;
  // The count is not capped although the loop below fills at most PVXPLAYER_MAX_TRACK streams, so
  // a test can present more streams than the record holds.
  info.videoCount = static_cast<int32_t>(sizes.size());
  info.hasAudio = audio_ms > 0 ? 1 : 0;
  info.audioDuration = audio_ms;
  for (size_t i = 0; i < sizes.size() && i < PVXPLAYER_MAX_TRACK; ++i) {
    info.stream[i].width = sizes[i].first;
    info.stream[i].height = sizes[i].second;
    // Streams without a time of their own take the file's: two sizes, stream_ms of {5000} and a
    // duration of 8000 give 5000 and 8000.
    info.stream[i].duration = i < stream_ms.size() ? stream_ms[i] : duration;
  }
  return info;
}

}  // namespace pvxfake

using pvxfake::F;

extern "C" {

PVXPLAYER_HANDLE PVXPLAYER_Init(PVXPLAYER_CALLBACK callback, void* user) {
  pvxfake::Fake& f = F();
  std::lock_guard<std::mutex> lk(f.mu);
  // The journal keeps whether a user pointer was given, as 1 or 0, because its address would
  // differ from run to run.
  f.calls.push_back({"PVXPLAYER_Init", {user ? 1 : 0}, {}});
  if (f.fail_init || f.player) return nullptr;
  f.player = new PVXPLAYER_Context{callback, user};
  // The previous PVXPLAYER_Deinit left stop set; without this reset the new thread would end as
  // soon as its queue was empty.
  f.stop = false;
  f.events.clear();
  f.thread = std::thread(pvxfake::EventLoop, f.player);
  return f.player;
}

int PVXPLAYER_Deinit(PVXPLAYER_HANDLE handle) {
  // A scripted failure changes the value returned, not the teardown: a valid handle is still
  // stopped and freed.
  int result = pvxfake::Record("PVXPLAYER_Deinit", handle, {});
  pvxfake::Fake& f = F();
  if (!handle || handle != f.player) return result;
  // As the real one: its own thread cannot wait for itself.
  if (std::this_thread::get_id() == f.thread.get_id()) return PVXPLAYER_ERR_STATE;
  {
    // This lock ends with its block, before the join. Held any longer, it would block EventLoop,
    // which needs the mutex to finish, and the join would never return.
    std::lock_guard<std::mutex> lk(f.mu);
    f.stop = true;
    f.cv.notify_all();
  }
  f.thread.join();  // events already sent are delivered first
  std::lock_guard<std::mutex> lk(f.mu);
  // Freed after the join, because the thread uses the context until its last event is delivered.
  delete f.player;
  f.player = nullptr;
  return result;
}

int PVXPLAYER_SetMedia(PVXPLAYER_HANDLE handle, const PVXPLAYER_MEDIA* media) {
  // A null record is journalled with empty bytes instead of being read.
  return pvxfake::Record("PVXPLAYER_SetMedia", handle, {}, media, media ? sizeof *media : 0);
}

int PVXPLAYER_GetMediaInfo(PVXPLAYER_HANDLE handle, int index, PVXPLAYER_MEDIA_INFO* info) {
  int result = pvxfake::Record("PVXPLAYER_GetMediaInfo", handle, {index});
  // With a scripted failure the caller's record is left as it was.
  if (result != PVXPLAYER_OK || !info) return result;
  pvxfake::Fake& f = F();
  std::lock_guard<std::mutex> lk(f.mu);
  auto it = f.info.find(index);
  if (it != f.info.end()) {
    *info = it->second;
  } else {
    memset(info, 0, sizeof *info);
  }
  return result;
}

int PVXPLAYER_Play(PVXPLAYER_HANDLE handle) { return pvxfake::Record("PVXPLAYER_Play", handle, {}); }
int PVXPLAYER_Pause(PVXPLAYER_HANDLE handle) { return pvxfake::Record("PVXPLAYER_Pause", handle, {}); }
int PVXPLAYER_Resume(PVXPLAYER_HANDLE handle) { return pvxfake::Record("PVXPLAYER_Resume", handle, {}); }
int PVXPLAYER_Stop(PVXPLAYER_HANDLE handle, int mode) { return pvxfake::Record("PVXPLAYER_Stop", handle, {mode}); }
int PVXPLAYER_Reset(PVXPLAYER_HANDLE handle) { return pvxfake::Record("PVXPLAYER_Reset", handle, {}); }

int PVXPLAYER_Seek(PVXPLAYER_HANDLE handle, int type, uint64_t ms) {
  return pvxfake::Record("PVXPLAYER_Seek", handle, {type, static_cast<int64_t>(ms)});
}
int PVXPLAYER_Forward(PVXPLAYER_HANDLE handle, uint64_t ms) {
  return pvxfake::Record("PVXPLAYER_Forward", handle, {static_cast<int64_t>(ms)});
}
int PVXPLAYER_Rewind(PVXPLAYER_HANDLE handle, uint64_t ms) {
  return pvxfake::Record("PVXPLAYER_Rewind", handle, {static_cast<int64_t>(ms)});
}

int PVXPLAYER_GetDuration(PVXPLAYER_HANDLE handle, uint64_t* ms) {
  int result = pvxfake::Record("PVXPLAYER_GetDuration", handle, {});
  if (result == PVXPLAYER_OK && ms) {
    // Record has released the mutex by now, so it is taken again to read the value; holding it
    // across both would deadlock.
    std::lock_guard<std::mutex> lk(F().mu);
    *ms = F().duration;
  }
  return result;
}

int PVXPLAYER_GetPlayPos(PVXPLAYER_HANDLE handle, uint64_t* ms) {
  int result = pvxfake::Record("PVXPLAYER_GetPlayPos", handle, {});
  if (result == PVXPLAYER_OK && ms) {
    std::lock_guard<std::mutex> lk(F().mu);
    *ms = F().position;
  }
  return result;
}

int PVXPLAYER_SetDisplay(PVXPLAYER_HANDLE handle, const PVXPLAYER_DISPLAY* display) {
  return pvxfake::Record("PVXPLAYER_SetDisplay", handle, {}, display, display ? sizeof *display : 0);
}

int PVXPLAYER_Zoom(PVXPLAYER_HANDLE handle, const PVXPLAYER_ZOOM* zoom) {
  return pvxfake::Record("PVXPLAYER_Zoom", handle, {}, zoom, zoom ? sizeof *zoom : 0);
}

int PVXPLAYER_Capture(PVXPLAYER_HANDLE handle, const char* path, int quality) {
  // The path is stored without its NUL, so a test can compare bytes directly with a string.
  return pvxfake::Record("PVXPLAYER_Capture", handle, {quality}, path, path ? strlen(path) : 0);
}

int PVXPLAYER_ExtractFrame(PVXPLAYER_HANDLE handle, const PVXPLAYER_FRAME_REQUEST* request) {
  // The bytes are the request as the library would get it, including the f172 that
  // PLAYER_VP_GetThumbnail sets in its copy.
  return pvxfake::Record("PVXPLAYER_ExtractFrame", handle, {}, request, request ? sizeof *request : 0);
}

}  // extern "C"
