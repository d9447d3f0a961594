/*
 * Creates and destroys plug-ins and moves buffers between them. pvx_plugin_new allocates an
 * instance of the kind's size and lets init fill in its hooks. A buffer then travels through
 * pvx_plugin_push_buffer and Deliver into the chain of each downstream plug-in, on the caller's
 * thread. The instance and the framework's object point at each other, and calls from the plug-in
 * side find their object through that pair. The flags started and stopping decide whether buffers
 * are let through.
 */
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "pvx_internal.h"

namespace {

using pvx::kLog;

// Shared by all kinds, so unnamed plug-ins may be called pvxqueue0 and then pvxtee1.
std::atomic<unsigned> g_auto_name{0};

// The framework's plug-in of an instance, or null.
pvx_plugin* PluginOf(const void* instance) {
  if (!instance) return nullptr;
  pvx_plugin* p = static_cast<const pvx_plugin_base*>(instance)->plugin;
  // Both directions must agree: the instance points to the plug-in, and the plug-in back to this
  // instance.
  if (!p || p->magic != pvx::kMagic || p->type != pvx::ObjKind::kPlugin || p->instance != instance) return nullptr;
  return p;
}

// Returns an object rather than null, so that the fault can be reported on the bus when the
// plug-in is added. The null kind marks it as unusable.
pvx_plugin* Unusable(pvx_plugin* p, const std::string& fault) {
  kLog.Print(-1, "pvx_plugin_new: %s: %s\n", p->name.c_str(), fault.c_str());
  p->fault = fault;
  p->kind.reset();
  pvx::AddObject(p);
  return p;
}

int Deliver(pvx_plugin* down, pvx_buffer* buffer) {
  if (!down->started.load(std::memory_order_acquire)) return PVX_FLOW_NOT_STARTED;
  if (down->stopping.load(std::memory_order_acquire)) return PVX_FLOW_FLUSHING;
  pvx_plugin_base* base = down->base();
  // Without a chain of its own, a plug-in passes the buffer on downstream as it is.
  return base->chain ? base->chain(down->instance, buffer) : pvx_plugin_push_buffer(down->instance, buffer);
}

}  // namespace

namespace pvx {

void DestroyPlugin(pvx_plugin* p) {
  // finalize runs first, without ControlLock and with the base, pools and properties still in
  // place, so it may use them. After a failed init the instance is gone already and this is
  // skipped.
  if (p->kind && p->instance) {
    pvx_plugin_base* base = p->base();
    if (base->finalize) base->finalize(p->instance);
  }
  {
    std::lock_guard<std::mutex> lk(ControlLock());
    for (pvx_pool* pool : p->pools) PoolForgetOwner(pool);
    p->pools.clear();
    for (const auto& f : p->formats) RemoveObjectLocked(f.get());
    RemoveObjectLocked(p);
  }
  p->formats.clear();
  if (p->thread.joinable()) p->thread.join();
  free(p->instance);
  p->magic = 0;
  delete p;
}

}  // namespace pvx

pvx_plugin* pvx_plugin_new(const char* kind, const char* name) {
  auto* p = new (std::nothrow) pvx_plugin;
  if (!p) {
    kLog.Print(-1, "pvx_plugin_new: no memory\n");
    return nullptr;
  }
  p->kind_name = kind ? kind : "";
  p->name = name && *name ? name : p->kind_name + std::to_string(g_auto_name++);
  if (!kind || !*kind) return Unusable(p, "no kind given");
  if (!pvx_is_running()) return Unusable(p, "the framework is not started");
  std::shared_ptr<const pvx::Kind> k = pvx::FindKind(p->kind_name);
  if (!k) return Unusable(p, "unknown kind " + p->kind_name);
  // Zeroed, so a plug-in's own fields start at zero before init runs.
  p->instance = calloc(1, k->size);
  if (!p->instance) return Unusable(p, "no memory for the instance");
  // Set before init because pvx_plugin_init finds the plug-in through this pointer.
  static_cast<pvx_plugin_base*>(p->instance)->plugin = p;
  p->kind = k;
  int r = k->init(p->instance);
  if (r < 0) {
    // finalize is not called, so an init that fails must itself release what it took.
    free(p->instance);
    p->instance = nullptr;
    return Unusable(p, "init of " + p->kind_name + " failed (" + std::to_string(r) + ")");
  }
  // Without the back pointer, PluginOf would fail on each later call by this instance.
  if (static_cast<pvx_plugin_base*>(p->instance)->plugin != p) {
    free(p->instance);
    p->instance = nullptr;
    return Unusable(p, "init of " + p->kind_name + " overwrote the base");
  }
  pvx::AddObject(p);
  kLog.Print(2, "pvx_plugin_new: %s (%s)\n", p->name.c_str(), p->kind_name.c_str());
  return p;
}

int pvx_plugin_setformat(pvx_plugin* plugin, const pvx_structure* properties) {
  std::unique_ptr<pvx_structure> copy;
  pvx_pipe* pipe = nullptr;
  std::string name;
  {
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    if (!pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin)) {
      kLog.Print(-1, "pvx_plugin_setformat: %p is not a plug-in\n", static_cast<void*>(plugin));
      return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
    }
    pipe = plugin->pipe;
    name = plugin->name;
    if (!plugin->kind) {
      // Reported when it was added; a further report would only repeat it.
      kLog.Print(1, "pvx_plugin_setformat: %s is unusable\n", name.c_str());
      return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_UNKNOWN_KIND);
    }
    if (pvx::IsObjectLocked(properties, pvx::ObjKind::kStructure)) {
      // The plug-in gets a copy, so the caller may change or delete its own structure after the
      // call. kept makes pvx_object_delete refuse the copy, which lives as long as the plug-in.
      copy.reset(new (std::nothrow) pvx_structure);
      if (copy) {
        copy->format = properties->format;
        copy->props = properties->props;
        copy->kept = true;
      }
    }
  }
  if (!copy) return pvx::CoreError(pipe, name, PVX_CORE_BAD_ARGUMENT, "setformat without a structure");
  pvx_structure* kept = copy.get();
  pvx::AddObject(kept);
  {
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    plugin->formats.push_back(std::move(copy));
  }
  // The hook is called with no lock held, so it may use functions that take ControlLock. The copy
  // stays in formats even when the hook refuses it, and so appears in dumps.
  pvx_plugin_base* base = plugin->base();
  int r = base->setformat ? base->setformat(plugin->instance, kept) : 0;
  if (r < 0) {
    pvx::CoreError(pipe, name, PVX_CORE_SETFORMAT_FAILED,
                   "setformat " + kept->format + " returned " + std::to_string(r));
  }
  return r;
}

int pvx_plugin_is_usable(const pvx_plugin* plugin) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  return pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin) && plugin->kind ? 1 : 0;
}

const char* pvx_plugin_get_name(const pvx_plugin* plugin) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  // The pointer is into the plug-in's own string and is valid until the plug-in is deleted.
  return pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin) ? plugin->name.c_str() : nullptr;
}

const char* pvx_plugin_get_kind(const pvx_plugin* plugin) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  return pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin) ? plugin->kind_name.c_str() : nullptr;
}

void* pvx_plugin_get_instance(pvx_plugin* plugin) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  return pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin) ? plugin->instance : nullptr;
}

// ---- Plug-in side ----

int pvx_plugin_init(void* instance) {
  pvx_plugin* p = PluginOf(instance);
  if (!p) {
    kLog.Print(-1, "pvx_plugin_init: %p is not an instance of the framework\n", instance);
    return -1;
  }
  // The reset wipes the hooks and the back pointer, so p is fetched before it and put back after.
  // An init must call this before it sets its hooks.
  pvx_plugin_base* base = static_cast<pvx_plugin_base*>(instance);
  *base = pvx_plugin_base{};
  base->plugin = p;
  return 0;
}

int pvx_plugin_push_buffer(void* instance, pvx_buffer* buffer) {
  pvx_plugin* self = PluginOf(instance);
  if (!self || !buffer) {
    kLog.Print(-1, "pvx_plugin_push_buffer: %s\n", self ? "no buffer" : "not an instance");
    return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
  }
  // Links change only while the pipe is stopped, when no chain runs.
  if (!self->started.load(std::memory_order_acquire)) return PVX_FLOW_NOT_STARTED;
  if (self->downs.empty()) return PVX_FLOW_NOT_LINKED;
  int result = PVX_FLOW_OK;
  for (pvx_plugin* down : self->downs) {
    int r = Deliver(down, buffer);
    // The first failure is kept, but the other branches still get the buffer: results of ok, -2
    // and -1 give -2.
    if (r < 0 && result == PVX_FLOW_OK) result = r;
  }
  return result;
}

int pvx_plugin_post(void* instance, uint32_t param, int32_t code, const char* str) {
  pvx_plugin* self = PluginOf(instance);
  if (!self) {
    kLog.Print(-1, "pvx_plugin_post: not an instance\n");
    return -1;
  }
  pvx_pipe* pipe;
  {
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    pipe = self->pipe;
  }
  if (!pipe) {
    kLog.Print(-1, "pvx_plugin_post: %s is in no pipe: code %d %s\n", self->name.c_str(), code, str ? str : "");
    return -1;
  }
  pipe->bus.Post(param, self->name, code, str ? str : "");
  return 0;
}

int pvx_plugin_is_running(void* instance) {
  pvx_plugin* self = PluginOf(instance);
  return self && self->started.load() && !self->stopping.load() ? 1 : 0;
}

int pvx_plugin_wait(void* instance, int ms) {
  pvx_plugin* self = PluginOf(instance);
  if (!self) return 0;
  if (ms > 0) {
    std::unique_lock<std::mutex> lk(self->wait_lock);
    // StopPlugins sets stopping and notifies, so even a wait of a minute ends early on a stop.
    // With ms of 0 or less there is no wait and only the present state is returned.
    self->wait_cv.wait_for(lk, std::chrono::milliseconds(ms), [self] { return self->stopping.load(); });
  }
  return pvx_plugin_is_running(instance);
}
