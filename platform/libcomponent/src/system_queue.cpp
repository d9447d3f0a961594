// The private queue: records between the threads of one process, a FIFO per
// private type.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "component_log.h"
#include "libcomponent/libcomponent.h"

namespace {

// The FIFOs, the ready flag and the generation change only under lock. Senders append and then
// signal posted; receivers sleep on posted and look again for their own type.
struct PrivateQueue {
  std::mutex lock;
  // One for all types: blocked receivers are few (roadplay's main loop).
  std::condition_variable posted;
  bool ready = false;
  unsigned generation = 0;  // counts removals, so a waiter sees one it slept through
  int key = 0;
  char name[32] = "?";
  std::map<int, std::deque<SYSTEM_MESSAGE>> fifos;
};

// Never destroyed: threads may still post while the process exits.
PrivateQueue& Queue() {
  static PrivateQueue* queue = new PrivateQueue;
  return *queue;
}

LogLimiter g_post_log;
LogLimiter g_receive_log;

// Empties every FIFO; the payloads are returned for freeing outside the lock.
std::vector<void*> TakeAll(PrivateQueue& q) {
  std::vector<void*> payloads;
  for (auto& fifo : q.fifos)
    for (auto& m : fifo.second)
      if (m.payload) payloads.push_back(m.payload);
  q.fifos.clear();
  return payloads;
}

void FreeAll(const std::vector<void*>& payloads) {
  for (void* p : payloads) bbMemFree(p);
}

int Take(const char* caller, SYSTEM_MESSAGE* message, int type, bool wait) {
  if (!message || type <= 0) {
    int held = g_receive_log.Allow();
    if (held >= 0)
      kComponentLog.Print(-1, "%s: %s type %d (%d more held back)\n", caller,
                          message ? "no private queue of" : "no message buffer for", type, held);
    return -1;
  }
  PrivateQueue& q = Queue();
  std::unique_lock<std::mutex> lock(q.lock);
  if (!q.ready) return -1;
  // Remembered because ready alone can mislead a sleeper: if it enters at generation 0 and a
  // remove and a new init both run before it wakes, ready is true again but the generation is 1,
  // so it returns -1 instead of waiting on the new queue.
  unsigned generation = q.generation;
  std::deque<SYSTEM_MESSAGE>* fifo = nullptr;
  while (true) {
    if (!q.ready || q.generation != generation) return -1;
    // Looked up afresh each round, since a send may have created this FIFO during the wait. find()
    // keeps polling an unused type from adding an empty FIFO to the map.
    auto it = q.fifos.find(type);
    fifo = it == q.fifos.end() ? nullptr : &it->second;
    if (fifo && !fifo->empty()) break;
    if (!wait) return 0;
    // Releases the lock while asleep. A wake-up proves nothing by itself: it may be spurious or
    // for another type, so the loop checks everything again.
    q.posted.wait(lock);
  }
  *message = fifo->front();
  fifo->pop_front();
  return 1;
}

}  // namespace

int SystemMessageInit(int key, const char* name) {
  PrivateQueue& q = Queue();
  std::vector<void*> left;
  {
    std::lock_guard<std::mutex> lock(q.lock);
    left = TakeAll(q);
    // Initialising a live queue discards its records, so receivers already waiting must return -1.
    // On a queue that is not ready there is no one to turn away, as Take refuses at once.
    if (q.ready) ++q.generation;
    q.ready = true;
    q.key = key;
    snprintf(q.name, sizeof(q.name), "%s", name ? name : "?");
  }
  q.posted.notify_all();
  FreeAll(left);
  kComponentLog.Print(1, "SystemMessageInit: %s, key %d\n", q.name, key);
  return 1;
}

// Takes over the payload whatever the outcome: a queued one passes on with its record, a refused
// one is freed here. The caller must not free it after a -1.
int SystemMessageSend(int type, int id, int param1, int param2, void* payload) {
  PrivateQueue& q = Queue();
  const char* refusal = nullptr;
  char name[32];
  int key;
  {
    std::lock_guard<std::mutex> lock(q.lock);
    if (!q.ready) {
      refusal = "private queue not initialised";
    } else if (type <= 0) {
      refusal = "no private queue of this type";
    } else {
      auto& fifo = q.fifos[type];
      // The limit holds for each type separately, so a full FIFO does not block sends of other
      // types.
      if (fifo.size() >= static_cast<size_t>(kSystemMessageLimit)) {
        refusal = "private queue full";
      } else {
        fifo.push_back(SYSTEM_MESSAGE{type, id, param1, param2, payload});
      }
    }
    // Copied under the lock, so the refusal can be logged after unlocking without reading fields
    // that an init may be rewriting.
    snprintf(name, sizeof(name), "%s", q.name);
    key = q.key;
  }
  if (!refusal) {
    // Wakes all waiters because they share one condition: notify_one could pick a receiver of
    // another type and leave the right one asleep.
    q.posted.notify_all();
    return 1;
  }
  bbMemFree(payload);
  int held = g_post_log.Allow();
  if (held >= 0)
    kComponentLog.Print(-1, "SystemMessageSend(%s, key %d): %s: type %d id %d dropped (%d more held back)\n",
                        name, key, refusal, type, id, held);
  return -1;
}

// With nowait set, an empty FIFO gives 0 at once; with nowait 0 the call sleeps until a record
// comes or the queue is removed or initialised again.
int SystemMessageReceive(SYSTEM_MESSAGE* message, int type, int nowait) {
  return Take("SystemMessageReceive", message, type, nowait == 0);
}

int SystemMessageReceiveBlocked(SYSTEM_MESSAGE* message, int type) {
  return Take("SystemMessageReceiveBlocked", message, type, true);
}

int SystemMessageRemove(void) {
  PrivateQueue& q = Queue();
  std::vector<void*> left;
  {
    std::lock_guard<std::mutex> lock(q.lock);
    if (!q.ready) return 0;
    left = TakeAll(q);
    q.ready = false;
    // Together with the notify below, this makes blocked receivers return -1, even if an init
    // follows before they run.
    ++q.generation;
  }
  q.posted.notify_all();
  FreeAll(left);
  return 1;
}
