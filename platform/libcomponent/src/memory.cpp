// Heap blocks of the programs: zeroed, never null, counted.
#include <atomic>
#include <cstdlib>

#include "component_log.h"
#include "libcomponent/libcomponent.h"

namespace {
std::atomic<long> g_live_blocks{0};
}

void* bbMemAlloc(size_t size) {
  // Size 0 still gives a block of its own, so callers never see null.
  void* block = calloc(1, size ? size : 1);
  if (!block) {
    kComponentLog.Print(-1, "bbMemAlloc: out of memory for %zu bytes\n", size);
    abort();
  }
  g_live_blocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void bbMemFree(void* block) {
  if (!block) return;
  g_live_blocks.fetch_sub(1, std::memory_order_relaxed);
  free(block);
}

long bbMemLiveBlocks(void) { return g_live_blocks.load(std::memory_order_relaxed); }
