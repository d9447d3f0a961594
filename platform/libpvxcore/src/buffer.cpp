/*
 * Keeps media buffers in fixed pools and recycles them by reference count. A pool allocates all
 * its buffers up front; acquire takes one off the free list with one reference, and the last unref
 * puts it back and wakes a waiter. Releasing a pool only marks it: the release, the last returning
 * buffer or the last leaving waiter, whichever completes the conditions, frees it. A pool's own
 * lock guards its free list and waiter count, while its owner and its registration belong to
 * ControlLock. FreePool takes ControlLock and destroys the pool's lock, so callers drop the pool's
 * lock first.
 */
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "pvx_internal.h"

// refs is 0 while the buffer lies in its pool. mem[i].size is the part in use and may shrink;
// capacity[i] keeps the size asked for at creation. memcnt counts the memories really allocated,
// so a half-built buffer can be freed too.
struct pvx_buffer {
  uint32_t magic = pvx::kMagic;
  std::atomic<int> refs{0};
  pvx_pool* pool = nullptr;
  uint32_t timestamp = 0;
  uint32_t sequence = 0;
  uint32_t fourcc = 0;
  uint32_t flags = 0;
  pvx_buffer_sync_fn sync_fn = nullptr;
  void* sync_instance = nullptr;
  uint32_t memcnt = 0;
  pvx_memory mem[PVX_MAX_MEMORY] = {};
  uint32_t capacity[PVX_MAX_MEMORY] = {};
};

// all never changes once the pool is built; every buffer is home when free_list is as long as all.
// flushing can be switched off again, released is final.
struct pvx_pool : pvx::Object {
  pvx_pool() : Object(pvx::ObjKind::kPool) {}
  std::mutex lock;
  std::condition_variable cv;
  std::vector<pvx_buffer*> all;
  std::vector<pvx_buffer*> free_list;
  pvx_plugin* owner = nullptr;  // under ControlLock
  bool flushing = false;
  bool released = false;
  bool freeing = false;
  int waiters = 0;
};

namespace {

using pvx::kLog;

constexpr uint32_t kMaxBuffers = 4096;
constexpr uint32_t kMaxMemorySize = 1u << 30;
constexpr size_t kAlign = 64;

// Atomic because each pool changes them under its own lock, which does not exclude the other
// pools.
std::atomic<uint32_t> g_pools{0};
std::atomic<uint32_t> g_buffers{0};
std::atomic<uint32_t> g_free{0};

bool IsBuffer(const pvx_buffer* b) { return b && b->magic == pvx::kMagic; }

void FreeBuffer(pvx_buffer* b) {
  for (uint32_t i = 0; i < b->memcnt; ++i) free(b->mem[i].addr);
  b->magic = 0;
  delete b;
}

// With the pool's lock: true once when the pool is to be freed now.
bool FreeNowLocked(pvx_pool* pool) {
  // A waiter still has to retake the pool's lock after waking, so it holds off the freeing just as
  // a missing buffer does. Example: a pool of three released with one buffer out has 2 free of 3
  // and stays; the last unref makes it 3 of 3 and gets true.
  if (!pool->released || pool->freeing || pool->waiters > 0 || pool->free_list.size() != pool->all.size()) {
    return false;
  }
  // Claims the freeing under the lock, so no second caller gets true.
  pool->freeing = true;
  return true;
}

void FreePool(pvx_pool* pool) {
  {
    // The owner's list and the registry let go of the pool before its memory goes, so neither can
    // lead to a freed pool.
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    if (pool->owner) {
      auto& list = pool->owner->pools;
      list.erase(std::remove(list.begin(), list.end(), pool), list.end());
    }
    pvx::RemoveObjectLocked(pool);
  }
  uint32_t n = static_cast<uint32_t>(pool->all.size());
  for (pvx_buffer* b : pool->all) FreeBuffer(b);
  // Every buffer is home by now, so the free count falls by the full number as well.
  g_free -= n;
  g_buffers -= n;
  g_pools -= 1;
  pool->magic = 0;
  delete pool;
}

pvx_buffer* NewBuffer(pvx_pool* pool, uint32_t memcnt, const uint32_t* sizes) {
  auto* b = new (std::nothrow) pvx_buffer;
  if (!b) return nullptr;
  b->pool = pool;
  for (uint32_t i = 0; i < memcnt; ++i) {
    // aligned_alloc wants a multiple of the alignment: 100 bytes become (100 + 63) / 64 * 64 =
    // 128. The capacity stays 100.
    size_t room = (static_cast<size_t>(sizes[i]) + kAlign - 1) / kAlign * kAlign;
    void* addr = aligned_alloc(kAlign, room);
    if (!addr) {
      FreeBuffer(b);
      return nullptr;
    }
    b->mem[i] = pvx_memory{addr, sizes[i]};
    b->capacity[i] = sizes[i];
    // Raised only after the memory exists, so that FreeBuffer on a later failure frees exactly
    // what was made.
    b->memcnt = i + 1;
  }
  return b;
}

}  // namespace

namespace pvx {

// Turning it on makes every waiter leave with null, hence notify_all; turning it off lets acquire
// hand out buffers again.
void PoolSetFlushing(pvx_pool* pool, bool on) {
  std::lock_guard<std::mutex> lk(pool->lock);
  pool->flushing = on;
  pool->cv.notify_all();
}

// Takes no lock itself: the caller must hold ControlLock, which guards owner.
void PoolForgetOwner(pvx_pool* pool) { pool->owner = nullptr; }

}  // namespace pvx

pvx_pool* pvx_pool_new(void* owner, uint32_t count, uint32_t memcnt, const uint32_t* sizes) {
  bool ok = count > 0 && count <= kMaxBuffers && memcnt > 0 && memcnt <= PVX_MAX_MEMORY && sizes;
  // Runs only while ok holds, so a null sizes or a memcnt above the limit is never read through.
  for (uint32_t i = 0; ok && i < memcnt; ++i) ok = sizes[i] > 0 && sizes[i] <= kMaxMemorySize;
  if (!ok) {
    kLog.Print(-1, "pvx_pool_new: refused: %u buffers of %u memories\n", count, memcnt);
    return nullptr;
  }
  auto* pool = new (std::nothrow) pvx_pool;
  if (!pool) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    pvx_buffer* b = NewBuffer(pool, memcnt, sizes);
    if (!b) {
      kLog.Print(-1, "pvx_pool_new: no memory for %u buffers\n", count);
      // The pool is neither counted nor registered yet, so freeing the buffers and the pool undoes
      // everything.
      for (pvx_buffer* made : pool->all) FreeBuffer(made);
      delete pool;
      return nullptr;
    }
    pool->all.push_back(b);
  }
  pool->free_list = pool->all;
  g_pools += 1;
  g_buffers += count;
  g_free += count;
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  pvx::AddObjectLocked(pool);
  if (owner) {
    pvx_plugin* plugin = static_cast<pvx_plugin_base*>(owner)->plugin;
    // The owner counts only if its handle is a registered plug-in that points back to this same
    // instance.
    if (pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin) && plugin->instance == owner) {
      pool->owner = plugin;
      // A pool made while its owner is stopping starts out flushing, so an acquire on it does not
      // block the stop.
      pool->flushing = plugin->stopping.load();
      plugin->pools.push_back(pool);
    } else {
      kLog.Print(-1, "pvx_pool_new: the owner %p is not a plug-in instance; the pool has none\n", owner);
    }
  }
  return pool;
}

pvx_buffer* pvx_pool_acquire(pvx_pool* pool, int timeout_ms) {
  if (!pool || pool->magic != pvx::kMagic || pool->type != pvx::ObjKind::kPool) {
    kLog.Print(-1, "pvx_pool_acquire: %p is not a pool\n", static_cast<void*>(pool));
    return nullptr;
  }
  std::unique_lock<std::mutex> lk(pool->lock);
  auto ready = [pool] { return pool->flushing || pool->released || !pool->free_list.empty(); };
  // Counted under the lock before any wait, which keeps a released pool alive until this thread
  // has left. With a timeout of 0 there is no wait, just a look at the list.
  ++pool->waiters;
  if (timeout_ms < 0) {
    pool->cv.wait(lk, ready);
  } else if (timeout_ms > 0) {
    pool->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), ready);
  }
  --pool->waiters;
  // Flushing and release win over free buffers: acquire then fails even when the list is not
  // empty.
  if (pool->flushing || pool->released || pool->free_list.empty()) {
    // If the pool was released while this thread waited with all buffers home, the release could
    // not free it, and the last waiter out does.
    bool free_now = FreeNowLocked(pool);
    lk.unlock();
    if (free_now) FreePool(pool);
    return nullptr;
  }
  pvx_buffer* b = pool->free_list.back();
  pool->free_list.pop_back();
  g_free -= 1;
  lk.unlock();
  // No lock is needed here: the buffer is off the list and nobody holds a reference. The sync hook
  // is left as it was, since it outlives reuse.
  b->timestamp = 0;
  b->sequence = 0;
  b->fourcc = 0;
  b->flags = 0;
  for (uint32_t i = 0; i < b->memcnt; ++i) b->mem[i].size = b->capacity[i];
  b->refs.store(1);
  return b;
}

void pvx_pool_release(pvx_pool* pool) {
  if (!pvx::IsObject(pool, pvx::ObjKind::kPool)) {
    kLog.Print(-1, "pvx_pool_release: %p is not a pool\n", static_cast<void*>(pool));
    return;
  }
  // The decision is made under the lock but carried out after it, because FreePool destroys that
  // lock.
  bool free_now;
  {
    std::lock_guard<std::mutex> lk(pool->lock);
    if (pool->released) {
      kLog.Print(-1, "pvx_pool_release: released twice\n");
      return;
    }
    pool->released = true;
    pool->cv.notify_all();
    free_now = FreeNowLocked(pool);
  }
  if (free_now) FreePool(pool);
}

int pvx_pool_get_free(pvx_pool* pool) {
  if (!pool || pool->magic != pvx::kMagic || pool->type != pvx::ObjKind::kPool) return -1;
  std::lock_guard<std::mutex> lk(pool->lock);
  return static_cast<int>(pool->free_list.size());
}

void pvx_buffer_get_stats(pvx_buffer_stats* stats) {
  if (!stats) return;
  // Three separate loads, not one snapshot: the numbers may disagree while other threads move
  // buffers.
  stats->pools = g_pools.load();
  stats->buffers = g_buffers.load();
  stats->free = g_free.load();
}

const pvx_memory* pvx_buffer_get_memory(pvx_buffer* buffer, int i) {
  if (!IsBuffer(buffer) || i < 0 || static_cast<uint32_t>(i) >= buffer->memcnt) return nullptr;
  return &buffer->mem[i];
}

int pvx_buffer_get_memcnt(pvx_buffer* buffer) { return IsBuffer(buffer) ? static_cast<int>(buffer->memcnt) : 0; }

int pvx_buffer_set_memory_size(pvx_buffer* buffer, int i, uint32_t size) {
  // The limit is the requested size, not the rounded allocation: a memory of 100 bytes refuses 101
  // although 128 were allocated.
  if (!IsBuffer(buffer) || i < 0 || static_cast<uint32_t>(i) >= buffer->memcnt || size > buffer->capacity[i]) {
    kLog.Print(-1, "pvx_buffer_set_memory_size: memory %d, %u bytes refused\n", i, size);
    return -1;
  }
  buffer->mem[i].size = size;
  return 0;
}

uint32_t pvx_buffer_get_timestamp(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->timestamp : 0; }

void pvx_buffer_set_timestamp(pvx_buffer* buffer, uint32_t ms) {
  if (IsBuffer(buffer)) buffer->timestamp = ms;
}

uint32_t pvx_buffer_get_sequence(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->sequence : 0; }

void pvx_buffer_set_sequence(pvx_buffer* buffer, uint32_t sequence) {
  if (IsBuffer(buffer)) buffer->sequence = sequence;
}

void pvx_buffer_set_fourcc(pvx_buffer* buffer, uint32_t fourcc) {
  if (IsBuffer(buffer)) buffer->fourcc = fourcc;
}

uint32_t pvx_buffer_get_fourcc(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->fourcc : 0; }

void pvx_buffer_set_flags(pvx_buffer* buffer, uint32_t flags) {
  if (IsBuffer(buffer)) buffer->flags = flags;
}

uint32_t pvx_buffer_get_flags(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->flags : 0; }

void pvx_buffer_set_sync(pvx_buffer* buffer, pvx_buffer_sync_fn fn, void* instance) {
  if (!IsBuffer(buffer)) return;
  buffer->sync_fn = fn;
  buffer->sync_instance = instance;
}

pvx_buffer_sync_fn pvx_buffer_get_sync(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->sync_fn : nullptr; }

int pvx_buffer_sync(pvx_buffer* buffer) {
  if (!IsBuffer(buffer)) return -1;
  return buffer->sync_fn ? buffer->sync_fn(buffer->sync_instance, buffer) : 0;
}

pvx_buffer* pvx_buffer_ref(pvx_buffer* buffer) {
  if (!IsBuffer(buffer)) return nullptr;
  // Test and increment are one atomic step, so a buffer whose last reference has just gone cannot
  // be revived. A failed exchange reloads old, and the test runs again.
  int old = buffer->refs.load();
  do {
    if (old <= 0) {
      kLog.Print(-1, "pvx_buffer_ref: a buffer without references\n");
      return nullptr;
    }
  } while (!buffer->refs.compare_exchange_weak(old, old + 1));
  return buffer;
}

void pvx_buffer_unref(pvx_buffer* buffer) {
  if (!IsBuffer(buffer)) {
    if (buffer) kLog.Print(-1, "pvx_buffer_unref: %p is not a buffer\n", static_cast<void*>(buffer));
    return;
  }
  int old = buffer->refs.load();
  do {
    if (old <= 0) {
      kLog.Print(-1, "pvx_buffer_unref: a buffer without references\n");
      return;
    }
  } while (!buffer->refs.compare_exchange_weak(old, old - 1));
  // Only the thread that takes the count from 1 to 0 returns the buffer, so it enters the free
  // list once.
  if (old != 1) return;
  pvx_pool* pool = buffer->pool;
  bool free_now;
  {
    std::lock_guard<std::mutex> lk(pool->lock);
    pool->free_list.push_back(buffer);
    g_free += 1;
    // One buffer can serve one waiter. Notifying under the lock also keeps another thread from
    // freeing the pool before the call is done.
    pool->cv.notify_one();
    free_now = FreeNowLocked(pool);
  }
  if (free_now) FreePool(pool);
}

int pvx_buffer_get_refcount(pvx_buffer* buffer) { return IsBuffer(buffer) ? buffer->refs.load() : 0; }
