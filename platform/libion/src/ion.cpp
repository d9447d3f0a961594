// The cache flush on the plain heap: nothing to write back, only counted.
#include <atomic>

#include "libion/ion.h"
#include "libion/ion_test.h"

namespace {
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_bytes{0};
}  // namespace

int ion_flushCache(void* address, size_t size) {
  g_calls.fetch_add(1, std::memory_order_relaxed);
  if (!address) return -1;
  g_bytes.fetch_add(size, std::memory_order_relaxed);
  return 0;
}

uint64_t ion_test_flush_count(void) { return g_calls.load(std::memory_order_relaxed); }
uint64_t ion_test_flush_bytes(void) { return g_bytes.load(std::memory_order_relaxed); }

void ion_test_reset(void) {
  g_calls.store(0, std::memory_order_relaxed);
  g_bytes.store(0, std::memory_order_relaxed);
}
