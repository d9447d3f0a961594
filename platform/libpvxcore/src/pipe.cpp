/*
 * Builds a pipe from plug-ins and runs it. Plug-ins are added and linked while the pipe is
 * stopped; pvx_pipe_set_state then starts them and gives each one with a loop a streaming thread,
 * or stops them again. state_lock covers a whole change of state or structure, and ControlLock the
 * lists of plug-ins and links; where both are needed, state_lock is taken first. CoreError reports
 * a failure on the bus and gives the code to return.
 */
#include <algorithm>
#include <cstdlib>
#include <new>

#include "pvx_internal.h"

namespace {

using pvx::CoreError;
using pvx::kLog;

bool ValidPipe(const pvx_pipe* pipe, const char* caller) {
  if (pvx::IsObject(pipe, pvx::ObjKind::kPipe)) return true;
  kLog.Print(-1, "%s: %p is not a pipe\n", caller, static_cast<const void*>(pipe));
  return false;
}

// Whether down reaches target along links; with ControlLock held.
bool Reaches(const pvx_plugin* from, const pvx_plugin* target) {
  // A plug-in reaches itself, which ends the search. The recursion is finite because
  // pvx_plugin_link lets no loop be made.
  if (from == target) return true;
  for (const pvx_plugin* d : from->downs) {
    if (Reaches(d, target)) return true;
  }
  return false;
}

// The pipe's plug-ins, sources first: each after every plug-in feeding it,
// otherwise in the order added. With ControlLock held.
std::vector<pvx_plugin*> SourcesFirst(pvx_pipe* pipe) {
  std::vector<pvx_plugin*> order;
  std::vector<pvx_plugin*> left;
  for (pvx_plugin* p : pipe->plugins) {
    if (p->member) left.push_back(p);
  }
  // Each round takes the first plug-in whose ups are all placed. With C added first and fed by A
  // and B, the order becomes A, B, C.
  while (!left.empty()) {
    auto ready = std::find_if(left.begin(), left.end(), [&](pvx_plugin* p) {
      return std::all_of(p->ups.begin(), p->ups.end(),
                         [&](pvx_plugin* u) { return std::find(order.begin(), order.end(), u) != order.end(); });
    });
    if (ready == left.end()) ready = left.begin();  // links never make a loop
    order.push_back(*ready);
    left.erase(ready);
  }
  return order;
}

// Body of a streaming thread. The pipe is recorded first so that FromOwnThread can refuse calls
// that would join this very thread.
void StreamMain(pvx_pipe* pipe, pvx_plugin* p) {
  pvx::SetCurrentPipe(pipe);
  pvx_plugin_base* base = p->base();
  while (!p->stopping.load(std::memory_order_acquire)) {
    int r = base->loop(p->instance);
    if (r == 0) continue;
    // A loop cut short by a stop may return nonzero; that is not reported as an end or an error.
    if (p->stopping.load()) break;
    if (r > 0) {
      // Above zero is the end of the stream. A negative result that carries a category is posted
      // unchanged, and a bare one is wrapped in PVX_CORE_STREAM_ERROR with its number kept in the
      // text.
      pipe->bus.Post(0, p->name, PVX_MSG_EOS, "end of stream");
    } else if (PVX_ERROR_CATEGORY(r) != 0) {
      pipe->bus.Post(0, p->name, r, "streaming ended on an error");
    } else {
      CoreError(pipe, p->name, PVX_CORE_STREAM_ERROR, "streaming ended on error " + std::to_string(r));
    }
    break;
  }
}

// Stops plug-ins given sources first: every one is told to stop and woken
// before the first thread is joined, so that no upstream stays blocked on a
// full queue or an empty pool.
void StopPlugins(const std::vector<pvx_plugin*>& order) {
  for (pvx_plugin* p : order) {
    {
      // The flag is set under wait_lock; otherwise pvx_plugin_wait could test it, miss the notify
      // and sleep its full time.
      std::lock_guard<std::mutex> lk(p->wait_lock);
      p->stopping.store(true, std::memory_order_release);
      p->wait_cv.notify_all();
    }
    {
      std::lock_guard<std::mutex> lk(pvx::ControlLock());
      for (pvx_pool* pool : p->pools) pvx::PoolSetFlushing(pool, true);
    }
    if (p->base()->unlock) p->base()->unlock(p->instance);
  }
  // Joined in the same order, so when stop runs on a plug-in, its own thread and those feeding it
  // have ended, and no chain or loop is still using what stop frees.
  for (pvx_plugin* p : order) {
    if (p->thread.joinable()) p->thread.join();
    p->started.store(false, std::memory_order_release);
    if (p->base()->stop) p->base()->stop(p->instance);
  }
}

// With the state lock held.
void StopPipe(pvx_pipe* pipe) {
  std::vector<pvx_plugin*> order;
  {
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    order = SourcesFirst(pipe);
  }
  StopPlugins(order);
  pipe->state.store(PVX_STATE_NULL);
  pipe->bus.Post(PVX_STATE_NULL, pipe->name, PVX_MSG_STATE_NULL, "stopped");
}

// With the state lock held. The plug-ins are started from the sinks up; the
// streaming threads follow once every start has succeeded and state 3 is
// posted, so that the bus reports the state before anything a stream posts.
int StartPipe(pvx_pipe* pipe) {
  const char* dump = getenv("PVX_PIPE_DUMP");
  // Made before ControlLock is taken, as the dump takes it too. A failed dump does not keep the
  // pipe from starting.
  if (dump && *dump) pvx_pipe_dump(pipe, dump);
  std::vector<pvx_plugin*> order;
  {
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    order = SourcesFirst(pipe);
  }
  // With sinks first, whatever a plug-in pushes to is ready before it is.
  std::vector<pvx_plugin*> sinks_first(order.rbegin(), order.rend());
  std::vector<pvx_plugin*> started;
  for (pvx_plugin* p : sinks_first) {
    // The last stop left this flag and the pools' flushing set; both are cleared before start
    // runs.
    p->stopping.store(false);
    {
      std::lock_guard<std::mutex> lk(pvx::ControlLock());
      for (pvx_pool* pool : p->pools) pvx::PoolSetFlushing(pool, false);
    }
    pvx_plugin_base* base = p->base();
    int r = base->start ? base->start(p->instance) : 0;
    if (r < 0) {
      int32_t code = CoreError(pipe, p->name, PVX_CORE_START_FAILED, "start returned " + std::to_string(r));
      // started holds sinks first and StopPlugins wants sources first, hence the reversal. The
      // plug-in that failed is not in it, so its stop is not called.
      StopPlugins(std::vector<pvx_plugin*>(started.rbegin(), started.rend()));
      return code;
    }
    p->started.store(true, std::memory_order_release);
    started.push_back(p);
  }
  pipe->state.store(PVX_STATE_PLAYING);
  pipe->bus.Post(PVX_STATE_PLAYING, pipe->name, PVX_MSG_STATE_PLAYING, "running");
  for (pvx_plugin* p : sinks_first) {
    // A plug-in without a loop works on the thread that pushes to it.
    if (!p->base()->loop) continue;
    try {
      p->thread = std::thread(StreamMain, pipe, p);
    } catch (const std::system_error& e) {
      int32_t code = CoreError(pipe, p->name, PVX_CORE_START_FAILED, std::string("no thread: ") + e.what());
      // The state is playing already, so the full stop runs: joinable skips plug-ins that got no
      // thread, and the bus hears of the stop.
      StopPipe(pipe);
      return code;
    }
  }
  return 0;
}

// A change of the pipe from one of its own threads would join that thread.
bool FromOwnThread(pvx_pipe* pipe, const char* what) {
  if (pvx::CurrentPipe() != pipe) return false;
  kLog.Print(-1, "pipe %s: %s from its own bus or streaming thread refused\n", pipe->name.c_str(), what);
  return true;
}

// Whether a plug-in can be linked in this pipe; with ControlLock held.
bool LinkableLocked(pvx_pipe* pipe, pvx_plugin* p) {
  // The table lookup must come first: p may be null or unknown, and its fields are read only once
  // it is found.
  return pvx::IsObjectLocked(p, pvx::ObjKind::kPlugin) && p->pipe == pipe && p->member;
}

}  // namespace

namespace pvx {

int PipeDelete(pvx_pipe* pipe) {
  if (FromOwnThread(pipe, "deletion")) return -1;
  std::vector<pvx_plugin*> plugins;
  {
    // This scope must end before the delete below, because the lock is a part of the pipe.
    std::lock_guard<std::mutex> state(pipe->state_lock);
    if (pipe->state.load() != PVX_STATE_NULL) StopPipe(pipe);
    std::lock_guard<std::mutex> lk(ControlLock());
    plugins.swap(pipe->plugins);
    pipe->links.clear();
    for (pvx_plugin* p : plugins) p->pipe = nullptr;
  }
  for (pvx_plugin* p : plugins) DestroyPlugin(p);
  // The remaining messages are delivered while the pipe is still registered, so its handler can
  // still pass it to the API.
  pipe->bus.Shutdown();
  RemoveObject(pipe);
  pipe->magic = 0;
  delete pipe;
  return 0;
}

}  // namespace pvx

pvx_pipe* pvx_pipe_new(const char* name) {
  auto* pipe = new (std::nothrow) pvx_pipe;
  if (!pipe) {
    kLog.Print(-1, "pvx_pipe_new: no memory\n");
    return nullptr;
  }
  pipe->name = name && *name ? name : "pipe";
  if (!pipe->bus.Start(pipe, pipe->name)) {
    delete pipe;
    return nullptr;
  }
  pvx::AddObject(pipe);
  return pipe;
}

int pvx_pipe_set_bus_handler(pvx_pipe* pipe, pvx_bus_handler handler, void* user) {
  if (!ValidPipe(pipe, "pvx_pipe_set_bus_handler")) return -1;
  pipe->bus.SetHandler(handler, user);
  return 0;
}

int pvx_pipe_add_plugin(pvx_pipe* pipe, pvx_plugin* plugin) {
  if (!ValidPipe(pipe, "pvx_pipe_add_plugin")) return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
  std::lock_guard<std::mutex> state(pipe->state_lock);
  std::unique_lock<std::mutex> lk(pvx::ControlLock());
  if (!pvx::IsObjectLocked(plugin, pvx::ObjKind::kPlugin)) {
    lk.unlock();
    return CoreError(pipe, pipe->name, PVX_CORE_BAD_ARGUMENT, "add of a null or unknown plug-in");
  }
  std::string name = plugin->name;
  if (plugin->pipe) {
    lk.unlock();
    return CoreError(pipe, name, PVX_CORE_BAD_ARGUMENT, "the plug-in is in a pipe already");
  }
  if (pipe->state.load() != PVX_STATE_NULL) {
    lk.unlock();
    return CoreError(pipe, name, PVX_CORE_BUSY, "add to a running pipe");
  }
  // The pipe keeps a refused plug-in too, so that it is freed with the pipe
  // and the caller's later calls with it are refused, not crashes.
  plugin->pipe = pipe;
  pipe->plugins.push_back(plugin);
  // A plug-in that pvx_plugin_new found unusable is reported here, where it first has a bus to
  // report on.
  if (!plugin->kind) {
    std::string str = plugin->fault;
    lk.unlock();
    return CoreError(pipe, name, PVX_CORE_UNKNOWN_KIND, str);
  }
  for (pvx_plugin* other : pipe->plugins) {
    // Only members count, so of two plug-ins with one name the first stays usable and the second
    // is kept but neither linked nor started.
    if (other != plugin && other->member && other->name == name) {
      lk.unlock();
      return CoreError(pipe, name, PVX_CORE_DUPLICATE_NAME, "a plug-in named " + name + " is in the pipe already");
    }
  }
  plugin->member = true;
  return 0;
}

int pvx_plugin_link(pvx_plugin* up, pvx_plugin* down) {
  pvx_pipe* pipe = nullptr;
  std::string up_name;
  std::string down_name;
  {
    // This first pass finds the names and a pipe to report on. The lock is then dropped because
    // state_lock must be taken before it, and membership is checked again below.
    std::lock_guard<std::mutex> lk(pvx::ControlLock());
    bool up_ok = pvx::IsObjectLocked(up, pvx::ObjKind::kPlugin);
    bool down_ok = pvx::IsObjectLocked(down, pvx::ObjKind::kPlugin);
    if (up_ok) {
      pipe = up->pipe;
      up_name = up->name;
    }
    if (down_ok) {
      if (!pipe) pipe = down->pipe;
      down_name = down->name;
    }
    if (!up_ok || !down_ok) {
      std::string text = up_ok ? up_name : down_ok ? down_name : "link";
      if (pipe) pipe->bus.Post(0, text, PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT), "link with a null plug-in");
      else kLog.Print(-1, "pvx_plugin_link: a null or unknown plug-in\n");
      return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
    }
  }
  if (up == down) return CoreError(pipe, up_name, PVX_CORE_SELF_LINK, "link of " + up_name + " to itself");
  if (!pipe) {
    kLog.Print(-1, "pvx_plugin_link: %s -> %s: neither is in a pipe\n", up_name.c_str(), down_name.c_str());
    return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_NOT_IN_PIPE);
  }
  std::string what = up_name + " -> " + down_name;
  std::lock_guard<std::mutex> state(pipe->state_lock);
  std::unique_lock<std::mutex> lk(pvx::ControlLock());
  int detail = 0;
  std::string why;
  if (!LinkableLocked(pipe, up) || !LinkableLocked(pipe, down)) {
    detail = PVX_CORE_NOT_IN_PIPE;
    why = "link " + what + ": both must be usable plug-ins of pipe " + pipe->name;
  } else if (pipe->state.load() != PVX_STATE_NULL) {
    detail = PVX_CORE_BUSY;
    why = "link " + what + " in a running pipe";
  } else if (!up->downs.empty() && !up->kind->multi_out) {
    detail = PVX_CORE_LINK_REFUSED;
    why = "second link from " + up_name + ", which is not a tee";
  } else if (std::find(up->downs.begin(), up->downs.end(), down) != up->downs.end()) {
    detail = PVX_CORE_LINK_REFUSED;
    why = "link " + what + " made already";
  } else if (Reaches(down, up)) {
    detail = PVX_CORE_LINK_REFUSED;
    why = "link " + what + " would make a loop";
  }
  if (detail) {
    lk.unlock();
    return CoreError(pipe, up_name, detail, why);
  }
  // Both ends and the pipe's list change together under the locks. The order of downs is the order
  // of delivery.
  up->downs.push_back(down);
  down->ups.push_back(up);
  pipe->links.emplace_back(up, down);
  return 0;
}

int pvx_pipe_set_state(pvx_pipe* pipe, int state) {
  if (!ValidPipe(pipe, "pvx_pipe_set_state")) return PVX_ERROR(PVX_CAT_CORE, PVX_CORE_BAD_ARGUMENT);
  if (FromOwnThread(pipe, "state change")) {
    return CoreError(pipe, pipe->name, PVX_CORE_STATE_REFUSED, "state change from the pipe's own thread");
  }
  if (state != PVX_STATE_NULL && state != PVX_STATE_PLAYING) {
    return CoreError(pipe, pipe->name, PVX_CORE_STATE_REFUSED, "unknown state " + std::to_string(state));
  }
  std::lock_guard<std::mutex> lk(pipe->state_lock);
  // Asking for the present state succeeds and posts nothing.
  if (pipe->state.load() == state) return 0;
  if (state == PVX_STATE_PLAYING) return StartPipe(pipe);
  StopPipe(pipe);
  return 0;
}

int pvx_pipe_get_state(pvx_pipe* pipe) {
  if (!ValidPipe(pipe, "pvx_pipe_get_state")) return -1;
  // Read without state_lock, so it does not wait for a start or stop in progress.
  return pipe->state.load();
}
