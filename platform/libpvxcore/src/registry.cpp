/*
 * Holds the table of plug-in kinds by name, filled at start from the built-in descriptors and then
 * from the libraries of the cache. Each descriptor becomes a Kind with its own texts, passes one
 * set of checks and is handed to lookups by shared pointer. init_lock is taken before lock: it
 * keeps whole starts and stops apart, while lock covers the table and the running flag, so lookups
 * need not wait for libraries to load.
 */
#include <cctype>
#include <map>
#include <mutex>

#include "pvx_internal.h"

namespace {

using pvx::kLog;

constexpr uint32_t kMaxInstanceSize = 16u << 20;

struct Registry {
  std::mutex init_lock;  // pvx_init and pvx_deinit, one at a time
  std::mutex lock;       // the fields below
  bool running = false;
  std::map<std::string, std::shared_ptr<const pvx::Kind>> kinds;
};

Registry& Reg() {
  static auto* reg = new Registry;  // plug-ins made from it may outlive static destructors
  return *reg;
}

bool ValidName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    // The casts matter: a plain char may be negative, and these functions are undefined for
    // negative values other than EOF.
    if (isspace(static_cast<unsigned char>(c)) || iscntrl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// With the registry's lock.
bool AddKindLocked(const pvx::Kind& k) {
  const char* from = k.library.empty() ? "built-in" : k.library.c_str();
  // An instance must hold at least a pvx_plugin_base, since pvx_plugin::base() casts it to one.
  if (!ValidName(k.name) || !k.init || k.size < sizeof(pvx_plugin_base) || k.size > kMaxInstanceSize) {
    kLog.Print(-1, "pvx_init: %s: refused descriptor (name \"%s\", size %u%s)\n", from, k.name.c_str(), k.size,
               k.init ? "" : ", no init");
    return false;
  }
  Registry& r = Reg();
  // The first kind of a name wins, so a library cannot replace a built-in.
  if (r.kinds.count(k.name)) {
    kLog.Print(-1, "pvx_init: %s: kind %s is registered already, refused\n", from, k.name.c_str());
    return false;
  }
  r.kinds[k.name] = std::make_shared<pvx::Kind>(k);
  kLog.Print(1, "pvx_init: kind %s from %s\n", k.name.c_str(), from);
  return true;
}

}  // namespace

namespace pvx {

// The caller's shared pointer keeps the Kind valid even after pvx_deinit empties the table.
std::shared_ptr<const Kind> FindKind(const std::string& name) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lk(r.lock);
  auto it = r.kinds.find(name);
  return it == r.kinds.end() ? nullptr : it->second;
}

Kind KindOf(const pvx_plugin_desc& desc, const std::string& library) {
  Kind k;
  k.name = desc.name ? desc.name : "";
  k.author = desc.author ? desc.author : "";
  k.size = desc.size;
  k.init = desc.init;
  k.library = library;
  return k;
}

}  // namespace pvx

int pvx_init(const char* cache_path) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> init(r.init_lock);
  // This takes r.lock itself, so it must come before the lock below; a std::mutex cannot be locked
  // twice by one thread.
  if (pvx_is_running()) {
    kLog.Print(1, "pvx_init: already running\n");
    return 0;
  }
  std::string cache = cache_path ? cache_path : "";
  kLog.Print(1, "pvx_init: plug-in cache %s\n", cache.empty() ? "(none)" : cache.c_str());
  // The libraries' code runs without the registry's lock.
  std::vector<pvx::CachedKind> cached;
  if (!cache.empty()) cached = pvx::LoadCache(cache);

  std::vector<void*> unused;
  {
    std::lock_guard<std::mutex> lk(r.lock);
    for (const pvx::Builtin& b : pvx::Builtins()) {
      pvx_plugin_desc d{};
      if (b.desc(&d) != 0) continue;
      pvx::Kind k = pvx::KindOf(d, "");
      k.multi_out = b.multi_out;
      AddKindLocked(k);
    }
    for (const pvx::CachedKind& c : cached) {
      // Refused libraries are only noted here and unloaded once the lock is released.
      if (!AddKindLocked(c.kind)) unused.push_back(c.handle);
    }
    r.running = true;
  }
  for (void* handle : unused) pvx::UnloadLibrary(handle);
  return 0;
}

int pvx_deinit(void) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> init(r.init_lock);
  std::lock_guard<std::mutex> lk(r.lock);
  if (r.running) kLog.Print(1, "pvx_deinit\n");
  r.running = false;
  r.kinds.clear();
  return 0;
}

int pvx_is_running(void) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> lk(r.lock);
  return r.running ? 1 : 0;
}
