// pvxfakefilter: calls its "data-callback" {function, user word} with
// (instance, user word, buffer) for every buffer, then passes the buffer on.
#include "libpvxcore/libpvxcore.h"

namespace {

using FilterCallback = int (*)(void* instance, void* user, pvx_buffer* buffer);

// base stays first, so that the instance pointer can also be read as a pvx_plugin_base.
struct FilterInstance {
  pvx_plugin_base base;
  pvx_callback callback;
};

// The callback is a direct call made before the push, so it sees the buffer ahead of the next
// plug-in. Its result is ignored; the caller gets what the push returns.
int FilterChain(void* instance, pvx_buffer* buffer) {
  auto* self = static_cast<FilterInstance*>(instance);
  if (self->callback.func)
    reinterpret_cast<FilterCallback>(self->callback.func)(instance, self->callback.user, buffer);
  return pvx_plugin_push_buffer(instance, buffer);
}

int FilterSetformat(void* instance, const pvx_structure* s) {
  auto* self = static_cast<FilterInstance*>(instance);
  // Function and user word are read together as one value. The result is not checked, so a
  // structure without the key is no error.
  pvx_structure_getvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof self->callback, &self->callback);
  return 0;
}

int FilterInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<FilterInstance*>(instance);
  self->base.chain = FilterChain;
  self->base.setformat = FilterSetformat;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxfakefilter", "road recorder", sizeof(FilterInstance), FilterInit};
  return 0;
}
