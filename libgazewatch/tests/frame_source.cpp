// The tests' frame source, kind "gwframesrc": "count" frames (counter) of
// "width" x "height" grey 4:2:0 pictures in "memories" memories (1: luma and
// chroma in one; 2: luma, then chroma) from a pool of "buffers". Frame i is
// stamped 1000 + 100 * i ms with sequence i, then handed to the
// "frame-callback" {void (*)(void* user, uint32_t i, pvx_buffer*), user},
// which may change it, before it is pushed. Ends its stream after the count.
#include <string.h>

#include "libpvxcore/libpvxcore.h"

namespace {

using FrameFn = void (*)(void* user, uint32_t index, pvx_buffer* buffer);

struct Source {
  pvx_plugin_base base;
  uint32_t width, height, count, buffers, memories;
  pvx_callback callback;
  uint32_t made;
  pvx_pool* pool;
};

void Read(const pvx_structure* s, const char* key, uint32_t* v) {
  pvx_structure_getvar1(PVX_TYPE_COUNTER, s, key, sizeof *v, v);
}

int Setformat(void* instance, const pvx_structure* s) {
  auto* self = static_cast<Source*>(instance);
  Read(s, "width", &self->width);
  Read(s, "height", &self->height);
  Read(s, "count", &self->count);
  Read(s, "buffers", &self->buffers);
  Read(s, "memories", &self->memories);
  pvx_structure_getvar1(PVX_TYPE_CALLBACK, s, "frame-callback", sizeof self->callback, &self->callback);
  return 0;
}

int Start(void* instance) {
  auto* self = static_cast<Source*>(instance);
  if (!self->pool) {
    uint32_t luma = self->width * self->height;
    uint32_t sizes[2] = {luma, luma / 2};
    if (self->memories == 1) sizes[0] = luma + luma / 2;
    self->pool = pvx_pool_new(instance, self->buffers, self->memories == 1 ? 1 : 2, sizes);
    if (!self->pool) return -1;
  }
  self->made = 0;
  return 0;
}

int Loop(void* instance) {
  auto* self = static_cast<Source*>(instance);
  if (self->made >= self->count) return 1;
  pvx_buffer* b = pvx_pool_acquire(self->pool, -1);
  if (!b) return 0;  // stopping
  uint32_t i = self->made++;
  const pvx_memory* m = pvx_buffer_get_memory(b, 0);
  memset(m->addr, int(16 + i % 200), m->size);
  pvx_buffer_set_timestamp(b, 1000u + 100u * i);
  pvx_buffer_set_sequence(b, i);
  if (self->callback.func) reinterpret_cast<FrameFn>(self->callback.func)(self->callback.user, i, b);
  pvx_plugin_push_buffer(instance, b);
  pvx_buffer_unref(b);
  return 0;
}

int Finalize(void* instance) {
  auto* self = static_cast<Source*>(instance);
  if (self->pool) pvx_pool_release(self->pool);
  self->pool = nullptr;
  return 0;
}

int Init(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<Source*>(instance);
  self->base.setformat = Setformat;
  self->base.start = Start;
  self->base.loop = Loop;
  self->base.finalize = Finalize;
  self->width = 64;
  self->height = 48;
  self->buffers = 3;
  self->memories = 1;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"gwframesrc", "road recorder tests", sizeof(Source), Init};
  return 0;
}
