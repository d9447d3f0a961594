// The built-in plug-ins, written against the plug-in side like any other.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>

#include "pvx_internal.h"

namespace {

// ---- pvxqueue: a bounded queue with a streaming thread of its own. A full
// queue blocks its upstream until there is room or the queue stops.

constexpr int32_t kQueueDefaultSize = 4;

// Shared between the upstream thread in QueueChain and the queue's own thread in QueueLoop, so its
// fields are read and changed under lock.
struct QueueState {
  std::mutex lock;
  // One condition serves both waits, for room and for an item; notify_one could wake the wrong
  // waiter, hence notify_all.
  std::condition_variable changed;
  std::deque<pvx_buffer*> items;
  size_t capacity = kQueueDefaultSize;
  // True until QueueStart, so a buffer that arrives earlier is turned away, not stored.
  bool flushing = true;
};

struct QueueInstance {
  // Must stay the first member: the framework casts the instance pointer to pvx_plugin_base*.
  pvx_plugin_base base;
  QueueState* q;
};

QueueState* QueueOf(void* instance) { return static_cast<QueueInstance*>(instance)->q; }

int QueueChain(void* instance, pvx_buffer* buffer) {
  QueueState* q = QueueOf(instance);
  std::unique_lock<std::mutex> lk(q->lock);
  // With the default capacity of 4, a fifth buffer waits here until QueueLoop takes one out.
  // Flushing is tested again afterwards because either condition may have ended the wait.
  q->changed.wait(lk, [q] { return q->flushing || q->items.size() < q->capacity; });
  if (q->flushing) return PVX_FLOW_FLUSHING;
  // The queue takes a reference of its own, which QueueLoop or QueueStop gives back; the caller
  // keeps its own.
  if (!pvx_buffer_ref(buffer)) return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
  q->items.push_back(buffer);
  q->changed.notify_all();
  return PVX_FLOW_OK;
}

int QueueLoop(void* instance) {
  QueueState* q = QueueOf(instance);
  pvx_buffer* buffer;
  {
    std::unique_lock<std::mutex> lk(q->lock);
    q->changed.wait(lk, [q] { return q->flushing || !q->items.empty(); });
    if (q->flushing) return 0;
    buffer = q->items.front();
    q->items.pop_front();
    q->changed.notify_all();
  }
  // Pushed with the lock released, so a slow downstream does not keep QueueChain from adding
  // buffers meanwhile.
  pvx_plugin_push_buffer(instance, buffer);
  pvx_buffer_unref(buffer);
  return 0;
}

void QueueUnlock(void* instance) {
  QueueState* q = QueueOf(instance);
  std::lock_guard<std::mutex> lk(q->lock);
  q->flushing = true;
  q->changed.notify_all();
}

int QueueStart(void* instance) {
  QueueState* q = QueueOf(instance);
  std::lock_guard<std::mutex> lk(q->lock);
  q->flushing = false;
  return 0;
}

int QueueStop(void* instance) {
  QueueState* q = QueueOf(instance);
  // The buffers are moved out under the lock and released after it, so no pvx_buffer_unref runs
  // with the lock held.
  std::deque<pvx_buffer*> left;
  {
    std::lock_guard<std::mutex> lk(q->lock);
    q->flushing = true;
    left.swap(q->items);
  }
  for (pvx_buffer* b : left) pvx_buffer_unref(b);
  return 0;
}

int QueueSetformat(void* instance, const pvx_structure* s) {
  int32_t size = 0;
  uint32_t count = 0;
  if (pvx_structure_getvar1(PVX_TYPE_INT, s, "size", sizeof size, &size) == 0 ||
      pvx_structure_getvar1(PVX_TYPE_COUNTER, s, "size", sizeof count, &count) == 0) {
    // The choice is made in unsigned arithmetic, so an int of -1 becomes 4294967295 and fails the
    // upper limit, while 0 fails the lower one. With neither property given, the capacity stays as
    // it is.
    int64_t want = size ? size : count;
    if (want < 1 || want > 1024) {
      pvx::kLog.Print(-1, "pvxqueue: size %lld refused\n", static_cast<long long>(want));
      return -1;
    }
    QueueState* q = QueueOf(instance);
    std::lock_guard<std::mutex> lk(q->lock);
    q->capacity = static_cast<size_t>(want);
  }
  return 0;
}

int QueueFinalize(void* instance) {
  // Gives back the buffers still held; deleting the state alone would leak their references.
  QueueStop(instance);
  delete QueueOf(instance);
  static_cast<QueueInstance*>(instance)->q = nullptr;
  return 0;
}

int QueueInit(void* instance) {
  // Must come first: pvx_plugin_init resets the whole base and would wipe hooks set earlier.
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<QueueInstance*>(instance);
  self->q = new (std::nothrow) QueueState;
  if (!self->q) return -1;
  self->base.chain = QueueChain;
  self->base.loop = QueueLoop;
  self->base.unlock = QueueUnlock;
  self->base.start = QueueStart;
  self->base.stop = QueueStop;
  self->base.setformat = QueueSetformat;
  self->base.finalize = QueueFinalize;
  return 0;
}

int QueueDesc(pvx_plugin_desc* d) {
  *d = pvx_plugin_desc{"pvxqueue", "road recorder", sizeof(QueueInstance), QueueInit};
  return 0;
}

// ---- pvxtee: every buffer to every branch, the same buffer (a branch that
// keeps it, a queue, holds its own reference). The chain is the default one.

int TeeInit(void* instance) { return pvx_plugin_init(instance); }

// The tee needs no state beyond the base. With chain left null, Deliver passes each buffer to
// pvx_plugin_push_buffer, which hands it to every downstream plug-in.
int TeeDesc(pvx_plugin_desc* d) {
  *d = pvx_plugin_desc{"pvxtee", "road recorder", sizeof(pvx_plugin_base), TeeInit};
  return 0;
}

// ---- pvxfakesink: takes every buffer; the optional "data-callback"
// int (*)(void* instance, void* user, pvx_buffer*) sees each one.

using SinkCallback = int (*)(void* instance, void* user, pvx_buffer* buffer);

struct SinkInstance {
  pvx_plugin_base base;
  pvx_callback callback;
  uint32_t count;
};

int SinkChain(void* instance, pvx_buffer* buffer) {
  auto* self = static_cast<SinkInstance*>(instance);
  ++self->count;
  if (!self->callback.func) return 0;
  // The callback's result goes back upstream as the flow result, so a negative one counts as a
  // failed delivery.
  return reinterpret_cast<SinkCallback>(self->callback.func)(instance, self->callback.user, buffer);
}

int SinkSetformat(void* instance, const pvx_structure* s) {
  auto* self = static_cast<SinkInstance*>(instance);
  pvx_structure_getvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof self->callback, &self->callback);
  return 0;
}

int SinkInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<SinkInstance*>(instance);
  self->base.chain = SinkChain;
  self->base.setformat = SinkSetformat;
  return 0;
}

int SinkDesc(pvx_plugin_desc* d) {
  *d = pvx_plugin_desc{"pvxfakesink", "road recorder", sizeof(SinkInstance), SinkInit};
  return 0;
}

}  // namespace

namespace pvx {

const std::vector<Builtin>& Builtins() {
  static const std::vector<Builtin> builtins{{QueueDesc, false}, {TeeDesc, true}, {SinkDesc, false}};
  return builtins;
}

}  // namespace pvx
