/*
 * Implements named sets of typed properties: strings are kept as text, every other type as raw
 * bytes of a size fixed by the type. One table of sizes serves writing and reading, checking the
 * caller's size and choosing the storage. Accesses look the handle up among the live objects under
 * ControlLock and touch the properties in the same hold.
 */
#include <cstring>
#include <new>

#include "pvx_internal.h"

namespace {

using pvx::kLog;
using pvx::Property;

// TypeSize bytes are copied into raw without a further check, so a larger callback would run past
// its 16 bytes.
static_assert(sizeof(pvx_callback) <= sizeof(Property::raw), "a callback fits a property");
static_assert(sizeof(pvx_rect) == 16, "a rectangle is 16 bytes");

// The byte size of a fixed-size type, 0 for a string, -1 for an unknown type.
int TypeSize(int type) {
  switch (type) {
    case PVX_TYPE_COUNTER: return 4;
    case PVX_TYPE_INT: return 4;
    case PVX_TYPE_FLAG: return 1;
    case PVX_TYPE_RECT: return 16;
    case PVX_TYPE_CALLBACK: return static_cast<int>(sizeof(pvx_callback));
    case PVX_TYPE_STRING: return 0;
    default: return -1;
  }
}

// The property of key, with ControlLock held.
const Property* Find(const pvx_structure* s, const char* key) {
  for (const Property& p : s->props) {
    if (p.key == key) return &p;
  }
  return nullptr;
}

}  // namespace

pvx_structure* pvx_structure_new(const char* format) {
  auto* s = new (std::nothrow) pvx_structure;
  if (!s) {
    kLog.Print(-1, "pvx_structure_new: no memory\n");
    return nullptr;
  }
  s->format = format ? format : "";
  pvx::AddObject(s);
  return s;
}

int pvx_structure_putvar1(int type, pvx_structure* s, const char* key, uint32_t size, const void* value) {
  const char* k = key ? key : "(null)";
  int want = TypeSize(type);
  // Fixed types need their exact size: an int given with size 8 is refused. A string takes any
  // size.
  if (!key || !*key || !value || want < 0 || (want > 0 && size != static_cast<uint32_t>(want))) {
    kLog.Print(-1, "pvx_structure_putvar1: %s refused (type %d, size %u%s)\n", k, type, size,
               value ? "" : ", no value");
    return -1;
  }
  Property p;
  p.key = key;
  p.type = type;
  if (want == 0) {
    const char* text = static_cast<const char*>(value);
    // Size 0 reads up to the terminator, any other size is an upper limit: "abcdef" with size 3 is
    // stored as "abc".
    p.text.assign(text, size ? strnlen(text, size) : strlen(text));
  } else {
    memcpy(p.raw, value, static_cast<size_t>(want));
  }
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  if (!pvx::IsObjectLocked(s, pvx::ObjKind::kStructure)) {
    kLog.Print(-1, "pvx_structure_putvar1: %s: %p is not a structure\n", k, static_cast<void*>(s));
    return -1;
  }
  // A known key is overwritten in place, type included, so keys stay unique and keep their order.
  for (Property& old : s->props) {
    if (old.key == p.key) {
      old = p;
      return 0;
    }
  }
  s->props.push_back(p);
  return 0;
}

int pvx_structure_getvar1(int type, const pvx_structure* s, const char* key, uint32_t size, void* value) {
  if (!key) return -1;
  int want = TypeSize(type);
  if (want < 0) return -1;
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  if (!pvx::IsObjectLocked(s, pvx::ObjKind::kStructure)) {
    kLog.Print(-1, "pvx_structure_getvar1: %s: %p is not a structure\n", key, static_cast<const void*>(s));
    return -1;
  }
  const Property* p = Find(s, key);
  // Types must match exactly: a counter cannot be read as an int, though both take 4 bytes.
  if (!p || p->type != type) return -1;
  // A null value only asks whether the key exists with that type.
  if (!value) return 0;
  if (want == 0) {
    if (size == 0) return -1;
    // A long string is cut and still returns 0: "abcdef" with size 4 gives "abc" and the
    // terminator. Size 0 was refused above, as size - 1 would wrap.
    size_t n = p->text.size() < size - 1 ? p->text.size() : size - 1;
    memcpy(value, p->text.data(), n);
    static_cast<char*>(value)[n] = '\0';
    return 0;
  }
  if (size < static_cast<uint32_t>(want)) return -1;
  memcpy(value, p->raw, static_cast<size_t>(want));
  return 0;
}

// The pointer leads into the structure's own text, so use it only until the structure is next
// changed or deleted.
const char* pvx_structure_get_string(const pvx_structure* s, const char* key) {
  if (!key) return nullptr;
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  if (!pvx::IsObjectLocked(s, pvx::ObjKind::kStructure)) return nullptr;
  const Property* p = Find(s, key);
  return p && p->type == PVX_TYPE_STRING ? p->text.c_str() : nullptr;
}

const char* pvx_structure_get_format(const pvx_structure* s) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  return pvx::IsObjectLocked(s, pvx::ObjKind::kStructure) ? s->format.c_str() : nullptr;
}

int pvx_structure_get_count(const pvx_structure* s) {
  std::lock_guard<std::mutex> lk(pvx::ControlLock());
  return pvx::IsObjectLocked(s, pvx::ObjKind::kStructure) ? static_cast<int>(s->props.size()) : -1;
}
