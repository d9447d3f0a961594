/*
 * Keeps the table of live objects, by address and kind, against which handles are checked before
 * they are used. Objects enter through AddObject and leave through RemoveObject, with ControlLock
 * guarding the table. The code here also records the current pipe of each thread, reports core
 * errors, and deletes an object in the way its kind requires.
 */
#include <unordered_map>

#include "pvx_internal.h"

namespace pvx {

const bb::LogModule kLog{"[PVX] ", "BB_DEBUG_PVX"};

namespace {

std::unordered_map<const void*, ObjKind>& Objects() {
  static auto* objects = new std::unordered_map<const void*, ObjKind>;  // outlives static destructors
  return *objects;
}

// Set by the bus and streaming threads and null elsewhere; FromOwnThread compares it with the pipe
// to be changed.
thread_local pvx_pipe* t_pipe = nullptr;

}  // namespace

// Not recursive: a caller that holds it must use the Locked variants, or it blocks on itself.
std::mutex& ControlLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

void AddObjectLocked(Object* object) { Objects()[object] = object->type; }
void RemoveObjectLocked(Object* object) { Objects().erase(object); }

void AddObject(Object* object) {
  std::lock_guard<std::mutex> lk(ControlLock());
  AddObjectLocked(object);
}

void RemoveObject(Object* object) {
  std::lock_guard<std::mutex> lk(ControlLock());
  RemoveObjectLocked(object);
}

bool IsObjectLocked(const void* object, ObjKind kind) {
  // Only the address is looked up; the object is not read, so an unknown pointer is not
  // dereferenced.
  if (!object) return false;
  auto it = Objects().find(object);
  return it != Objects().end() && it->second == kind;
}

bool IsObject(const void* object, ObjKind kind) {
  std::lock_guard<std::mutex> lk(ControlLock());
  return IsObjectLocked(object, kind);
}

pvx_pipe* CurrentPipe() { return t_pipe; }
void SetCurrentPipe(pvx_pipe* pipe) { t_pipe = pipe; }

// Returns the code it reports, so a caller can report and return in one statement. Without a pipe
// there is no bus, and the log is the only record.
int32_t CoreError(pvx_pipe* pipe, const std::string& text, int detail, const std::string& str) {
  int32_t code = PVX_ERROR(PVX_CAT_CORE, detail);
  if (pipe) {
    kLog.Print(1, "pipe %s: [%s] %s\n", pipe->name.c_str(), text.c_str(), str.c_str());
    pipe->bus.Post(0, text, code, str);
  } else {
    kLog.Print(-1, "[%s] %s\n", text.c_str(), str.c_str());
  }
  return code;
}

}  // namespace pvx

int pvx_object_delete(void* object) {
  using namespace pvx;
  if (!object) {
    kLog.Print(-1, "pvx_object_delete: null object\n");
    return -1;
  }
  ObjKind kind;
  {
    std::lock_guard<std::mutex> lk(ControlLock());
    auto it = Objects().find(object);
    if (it == Objects().end() || it->second == ObjKind::kPool) {
      kLog.Print(-1, "pvx_object_delete: %p is not a pipe, plug-in or structure\n", object);
      return -1;
    }
    kind = it->second;
    if (kind == ObjKind::kStructure && static_cast<pvx_structure*>(object)->kept) {
      kLog.Print(-1, "pvx_object_delete: a plug-in's properties are freed with the plug-in\n");
      return -1;
    }
    if (kind == ObjKind::kPlugin && static_cast<pvx_plugin*>(object)->pipe) {
      kLog.Print(-1, "pvx_object_delete: plug-in %s belongs to a pipe, deleted with it\n",
                 static_cast<pvx_plugin*>(object)->name.c_str());
      return -1;
    }
  }
  // Done after the lock is released, since RemoveObject, DestroyPlugin and PipeDelete each take
  // ControlLock.
  switch (kind) {
    case ObjKind::kStructure: {
      auto* s = static_cast<pvx_structure*>(object);
      RemoveObject(s);
      delete s;
      return 0;
    }
    case ObjKind::kPlugin:
      DestroyPlugin(static_cast<pvx_plugin*>(object));
      return 0;
    default:
      break;
  }
  return PipeDelete(static_cast<pvx_pipe*>(object));
}
