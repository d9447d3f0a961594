/*
 * Keeps a table of live heap blocks beside malloc and free. JNX_Malloc and JNX_Calloc allocate and
 * pass the result to Track, which records size, tags and a serial; JNX_Free releases only what the
 * table holds, and JNX_MemTrace reports from it. One mutex guards the table and its totals.
 */
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <mutex>
#include <string>

#include "common/log.h"
#include "doruvizizi/doruvizizi.h"

namespace {

constexpr bb::LogModule kMemLog{"[JNX_MEM] ", "BB_DEBUG_JNX"};

struct Block {
  size_t size;
  std::string source;
  std::string function;
  uint64_t serial;
};

struct MemoryTable {
  std::mutex lock;
  std::map<const void*, Block> blocks;  // ordered by address; listed by serial
  size_t live_bytes = 0;
  size_t peak_bytes = 0;
  uint64_t next_serial = 1;
};

MemoryTable& Table() {
  static MemoryTable* table = new MemoryTable;  // kept for blocks freed at exit
  return *table;
}

const char* Tag(const char* text) { return text ? text : ""; }

void* Track(void* block, size_t size, const char* source, const char* function) {
  if (!block) {
    kMemLog.Print(-1, "[%s] %s: no memory for %zu bytes\n", Tag(source), Tag(function), size);
    return nullptr;
  }
  MemoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.blocks[block] = Block{size, Tag(source), Tag(function), t.next_serial++};
  t.live_bytes += size;
  if (t.live_bytes > t.peak_bytes) t.peak_bytes = t.live_bytes;
  return block;
}

}  // namespace

void* JNX_Malloc(size_t size, const char* source, const char* function) {
  // A size of 0 still allocates one byte, so success gives a non-null pointer, but the block is
  // recorded as 0 bytes.
  return Track(malloc(size ? size : 1), size, source, function);
}

void* JNX_Calloc(size_t count, size_t size, const char* source, const char* function) {
  // Dividing avoids the overflow being tested for. With a 32-bit size_t, 65537 x 65536 would wrap
  // to 65536 bytes; here 65537 > 65535 refuses it.
  if (size != 0 && count > SIZE_MAX / size) {
    kMemLog.Print(-1, "[%s] %s: %zu x %zu bytes overflow\n", Tag(source), Tag(function), count, size);
    return nullptr;
  }
  size_t bytes = count * size;
  return Track(calloc(bytes ? bytes : 1, 1), bytes, source, function);
}

void JNX_Free(void* block, const char* source, const char* function) {
  if (!block) return;
  MemoryTable& t = Table();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.blocks.find(block);
    if (it == t.blocks.end()) {
      kMemLog.Print(-1, "[%s] %s: %p is not a live block, not freed\n", Tag(source), Tag(function), block);
      return;
    }
    t.live_bytes -= it->second.size;
    // The entry goes before free(): once freed, the address may be handed to another thread, whose
    // new entry would otherwise be erased here.
    t.blocks.erase(it);
  }
  free(block);
}

int JNX_MemTrace(int verbose) {
  MemoryTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (verbose) {
    // Sorted again by serial, so blocks are printed in the order they were tracked. The pointers
    // into t.blocks stay valid because the lock is held.
    std::map<uint64_t, std::pair<const void*, const Block*>> by_serial;
    for (const auto& b : t.blocks) by_serial[b.second.serial] = {b.first, &b.second};
    for (const auto& e : by_serial) {
      const Block& b = *e.second.second;
      kMemLog.Print(0, "%p %zu bytes [%s] %s\n", e.second.first, b.size, b.source.c_str(), b.function.c_str());
    }
  }
  kMemLog.Print(0, "%zu blocks, %zu bytes live, peak %zu bytes\n", t.blocks.size(), t.live_bytes, t.peak_bytes);
  return static_cast<int>(t.blocks.size());
}
