/* A test source plug-in of kind "pvxtestsrc": buffers from a pool of its own,
 * time stamp 1000 + 40 ms per buffer, the sequence number in the second word
 * and in the first four bytes of memory 0.
 *
 * Properties (any format): counter "count" (buffers to make, 0 without end),
 * "buffers" (pool size, 3), "size" (bytes of each memory, 64), "memories"
 * (1), "interval" (ms between buffers, 0); flag "fail-start". */
#include <stdint.h>
#include <string.h>

#include "libpvxcore/libpvxcore.h"

typedef struct {
  pvx_plugin_base base;
  uint32_t count;
  uint32_t buffers;
  uint32_t size;
  uint32_t memories;
  uint32_t interval;
  uint8_t fail_start;
  uint32_t made;
  pvx_pool* pool;
  uint8_t scratch[200]; /* only to check that the whole instance comes zeroed */
} TestSource;

static void Read(const pvx_structure* s, const char* key, uint32_t* value) {
  pvx_structure_getvar1(PVX_TYPE_COUNTER, s, key, sizeof *value, value);
}

static int SourceSetformat(void* instance, const pvx_structure* s) {
  TestSource* self = (TestSource*)instance;
  Read(s, "count", &self->count);
  Read(s, "buffers", &self->buffers);
  Read(s, "size", &self->size);
  Read(s, "memories", &self->memories);
  Read(s, "interval", &self->interval);
  pvx_structure_getvar1(PVX_TYPE_FLAG, s, "fail-start", 1, &self->fail_start);
  return 0;
}

static int SourceStart(void* instance) {
  TestSource* self = (TestSource*)instance;
  if (self->fail_start) return -1;
  if (!self->pool) {
    uint32_t sizes[PVX_MAX_MEMORY];
    uint32_t i;
    if (self->memories > PVX_MAX_MEMORY) self->memories = PVX_MAX_MEMORY;
    for (i = 0; i < self->memories; ++i) sizes[i] = self->size;
    self->pool = pvx_pool_new(instance, self->buffers, self->memories, sizes);
    if (!self->pool) return -1;
  }
  self->made = 0;
  return 0;
}

static int SourceLoop(void* instance) {
  TestSource* self = (TestSource*)instance;
  pvx_buffer* b;
  const pvx_memory* m;
  if (self->count && self->made >= self->count) return 1;
  if (self->interval && !pvx_plugin_wait(instance, (int)self->interval)) return 0;
  b = pvx_pool_acquire(self->pool, -1);
  if (!b) return 0; /* stopping */
  pvx_buffer_set_timestamp(b, 1000u + 40u * self->made);
  pvx_buffer_set_sequence(b, self->made);
  m = pvx_buffer_get_memory(b, 0);
  if (m && m->size >= sizeof self->made) memcpy(m->addr, &self->made, sizeof self->made);
  ++self->made;
  pvx_plugin_push_buffer(instance, b);
  pvx_buffer_unref(b);
  return 0;
}

static int SourceFinalize(void* instance) {
  TestSource* self = (TestSource*)instance;
  if (self->pool) pvx_pool_release(self->pool);
  self->pool = NULL;
  return 0;
}

static int SourceInit(void* instance) {
  TestSource* self = (TestSource*)instance;
  const uint8_t* fields = (const uint8_t*)instance + sizeof(pvx_plugin_base);
  size_t i;
  for (i = 0; i < sizeof(TestSource) - sizeof(pvx_plugin_base); ++i) {
    if (fields[i]) return -1;
  }
  if (pvx_plugin_init(instance) != 0) return -1;
  self->base.setformat = SourceSetformat;
  self->base.start = SourceStart;
  self->base.loop = SourceLoop;
  self->base.finalize = SourceFinalize;
  self->buffers = 3;
  self->size = 64;
  self->memories = 1;
  return 0;
}

__attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  desc->name = "pvxtestsrc";
  desc->author = "road recorder tests";
  desc->size = sizeof(TestSource);
  desc->init = SourceInit;
  return 0;
}
