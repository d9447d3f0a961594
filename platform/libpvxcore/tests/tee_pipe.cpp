/*
 * Builds the pipe the tests share and hands its plug-ins their settings. Settings travel in a
 * short-lived structure that is created, filled, passed to pvx_plugin_setformat and deleted at
 * once. The framework must be started before MakeTeePipe, because no plug-in kind is known until
 * then.
 */
#include "tee_pipe.h"

#include <initializer_list>

namespace pvxt {

namespace {

// The sink gets user as a bare pointer, so what it points to must outlive the sink's last
// callback.
void SetSinkCallback(pvx_plugin* sink, pvx_func callback, void* user) {
  pvx_structure* s = pvx_structure_new("sinkfmt");
  pvx_callback cb{callback, user};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
}

void SetCounter(pvx_structure* s, const char* key, uint32_t value) {
  pvx_structure_putvar1(PVX_TYPE_COUNTER, s, key, 4, &value);
}

}  // namespace

TeePipeParts MakeTeePipe(const char* name, pvx_func callback, void* user1, void* user2) {
  TeePipeParts t;
  t.pipe = pvx_pipe_new(name);
  t.source = pvx_plugin_new("pvxtestsrc", "source");
  t.queue = pvx_plugin_new("pvxqueue", "queue");
  t.tee = pvx_plugin_new("pvxtee", "tee");
  t.sink1 = pvx_plugin_new("pvxfakesink", "sink1");
  t.sink2 = pvx_plugin_new("pvxfakesink", "sink2");
  for (pvx_plugin* p : {t.source, t.queue, t.tee, t.sink1, t.sink2}) pvx_pipe_add_plugin(t.pipe, p);
  pvx_plugin_link(t.source, t.queue);
  pvx_plugin_link(t.queue, t.tee);
  pvx_plugin_link(t.tee, t.sink1);
  pvx_plugin_link(t.tee, t.sink2);
  SetSinkCallback(t.sink1, callback, user1);
  SetSinkCallback(t.sink2, callback, user2);
  return t;
}

void SetSourceProperties(pvx_plugin* source, uint32_t count, uint32_t buffers, uint32_t size, bool fail,
                         uint32_t interval) {
  // Every property is written on each call, so an argument left out sets its default, such as size
  // 64, rather than keeping an earlier value.
  pvx_structure* s = pvx_structure_new("srcfmt");
  SetCounter(s, "count", count);
  SetCounter(s, "buffers", buffers);
  SetCounter(s, "size", size);
  SetCounter(s, "interval", interval);
  uint8_t flag = fail ? 1 : 0;
  pvx_structure_putvar1(PVX_TYPE_FLAG, s, "fail-start", 1, &flag);
  pvx_plugin_setformat(source, s);
  pvx_object_delete(s);
}

}  // namespace pvxt
