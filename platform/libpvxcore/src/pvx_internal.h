// The framework's objects as its sources see them.
//
// Locks: ControlLock() guards the live-object table, pipe membership, links,
// kept formats and the plug-ins' pool lists; it is held only for short
// bookkeeping and never while a plug-in callback, chain or bus handler runs.
// A pipe's state_lock serialises its state changes, adds, links and deletion
// (start and stop callbacks run under it, chains and the bus handler never).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bus.h"
#include "common/log.h"
#include "libpvxcore/libpvxcore.h"

namespace pvx {

extern const bb::LogModule kLog;

enum class ObjKind : uint32_t { kPipe = 1, kPlugin, kStructure, kPool };
constexpr uint32_t kMagic = 0x50565831;  // "PVX1"

struct Object {
  explicit Object(ObjKind k) : type(k) {}
  uint32_t magic = kMagic;
  ObjKind type;
};

std::mutex& ControlLock();
// The live-object table: every pipe, plug-in, structure and pool.
void AddObject(Object* object);
void RemoveObject(Object* object);
void AddObjectLocked(Object* object);
void RemoveObjectLocked(Object* object);
// With ControlLock held.
bool IsObjectLocked(const void* object, ObjKind kind);
bool IsObject(const void* object, ObjKind kind);

// A registered plug-in kind.
struct Kind {
  std::string name;
  std::string author;
  uint32_t size = 0;
  int (*init)(void* instance) = nullptr;
  bool multi_out = false;  // may feed several plug-ins (the tee)
  std::string library;     // "" for a built-in
};
std::shared_ptr<const Kind> FindKind(const std::string& name);
// The kind a descriptor states (its texts copied).
Kind KindOf(const pvx_plugin_desc& desc, const std::string& library);

struct Property {
  std::string key;
  int type = 0;
  std::string text;     // strings
  uint8_t raw[16] = {}; // every other type, in its C layout
};

// The pipe a thread serves (its bus or streaming thread), else null.
pvx_pipe* CurrentPipe();
void SetCurrentPipe(pvx_pipe* pipe);

// Posts a category-32 error on the pipe's bus, or logs it without a pipe.
// Returns the code.
int32_t CoreError(pvx_pipe* pipe, const std::string& text, int detail, const std::string& str);

// Stops and frees a pipe with its plug-ins; -1 from the pipe's own threads.
int PipeDelete(pvx_pipe* pipe);

// Frees a plug-in (finalize, instance, pools let go). ControlLock not held.
void DestroyPlugin(pvx_plugin* plugin);

// Flushes (or opens again) a pool for its owner's stop; forgets the owner.
void PoolSetFlushing(pvx_pool* pool, bool on);
void PoolForgetOwner(pvx_pool* pool);

// The built-in kinds.
struct Builtin {
  pvx_plugin_desc_fn desc;
  bool multi_out;
};
const std::vector<Builtin>& Builtins();

// A library of the cache that exports a descriptor.
struct CachedKind {
  Kind kind;               // library: its board path
  void* handle = nullptr;  // dlopen's
};
// Loads the libraries of a cache (logging each one refused or failing).
std::vector<CachedKind> LoadCache(const std::string& cache);
// Unloads a library whose kind was not taken.
void UnloadLibrary(void* handle);

// The dump text of a pipe.
std::string DumpText(pvx_pipe* pipe);

}  // namespace pvx

struct pvx_structure : pvx::Object {
  pvx_structure() : Object(pvx::ObjKind::kStructure) {}
  std::string format;
  std::vector<pvx::Property> props;
  bool kept = false;  // a plug-in's copy, freed with the plug-in
};

struct pvx_plugin : pvx::Object {
  pvx_plugin() : Object(pvx::ObjKind::kPlugin) {}
  std::shared_ptr<const pvx::Kind> kind;  // null: unusable
  std::string kind_name;                  // as asked for
  std::string name;
  std::string fault;  // why it is unusable
  void* instance = nullptr;
  pvx_pipe* pipe = nullptr;  // the pipe that holds it
  bool member = false;       // part of the pipe's graph (not refused)
  std::vector<pvx_plugin*> downs;
  std::vector<pvx_plugin*> ups;
  std::vector<std::unique_ptr<pvx_structure>> formats;  // kept copies, in order set
  std::vector<pvx_pool*> pools;
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::mutex wait_lock;
  std::condition_variable wait_cv;

  pvx_plugin_base* base() const { return static_cast<pvx_plugin_base*>(instance); }
};

struct pvx_pipe : pvx::Object {
  pvx_pipe() : Object(pvx::ObjKind::kPipe) {}
  std::string name;
  std::vector<pvx_plugin*> plugins;  // every plug-in it holds, in the order added
  std::vector<std::pair<pvx_plugin*, pvx_plugin*>> links;
  std::mutex state_lock;
  std::atomic<int> state{PVX_STATE_NULL};
  pvx::Bus bus;
};
