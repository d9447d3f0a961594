/*
 * Writes a pipe as plain text, one record a line: the pipe, its plug-ins, its links and then the
 * properties set on each plug-in. DumpText builds the whole text under ControlLock and
 * pvx_pipe_dump writes it out afterwards, so the file is not touched with that lock held. A caller
 * must therefore not hold ControlLock itself.
 */
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "pvx_internal.h"

namespace {

// Escapes quotes, backslashes, newlines and tabs so that a value stays on one line and its end can
// be found: a"b becomes "a\"b".
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string ValueText(const pvx::Property& p) {
  // The longest numeric text is a rect: four numbers of up to 11 characters and three spaces, 47
  // in all.
  char text[96];
  switch (p.type) {
    case PVX_TYPE_COUNTER: {
      uint32_t v;
      // Copied out because reading the raw bytes through a cast pointer could break alignment and
      // aliasing rules.
      memcpy(&v, p.raw, sizeof v);
      snprintf(text, sizeof text, "%" PRIu32, v);
      break;
    }
    case PVX_TYPE_INT: {
      int32_t v;
      memcpy(&v, p.raw, sizeof v);
      snprintf(text, sizeof text, "%" PRId32, v);
      break;
    }
    case PVX_TYPE_FLAG:
      snprintf(text, sizeof text, "%u", static_cast<unsigned>(p.raw[0]));
      break;
    case PVX_TYPE_RECT: {
      pvx_rect r;
      memcpy(&r, p.raw, sizeof r);
      snprintf(text, sizeof text, "%" PRId32 " %" PRId32 " %" PRId32 " %" PRId32, r.x, r.y, r.w, r.h);
      break;
    }
    case PVX_TYPE_CALLBACK: {
      pvx_callback cb;
      memcpy(&cb, p.raw, sizeof cb);
      snprintf(text, sizeof text, "0x%" PRIxPTR " 0x%" PRIxPTR, reinterpret_cast<uintptr_t>(cb.func),
               reinterpret_cast<uintptr_t>(cb.user));
      break;
    }
    default:
      return Quoted(p.text);
  }
  return text;
}

}  // namespace

namespace pvx {

std::string DumpText(pvx_pipe* pipe) {
  std::lock_guard<std::mutex> lk(ControlLock());
  std::string out = "pipe " + pipe->name + "\n";
  for (const pvx_plugin* p : pipe->plugins) {
    // Plug-ins the pipe keeps but has refused are not members and are left out.
    if (p->member) out += "plugin " + p->kind_name + " " + p->name + "\n";
  }
  for (const auto& l : pipe->links) out += "link " + l.first->name + " " + l.second->name + "\n";
  for (const pvx_plugin* p : pipe->plugins) {
    if (!p->member) continue;
    for (const auto& f : p->formats) {
      for (const Property& prop : f->props) {
        out += "property " + p->name + " " + f->format + " " + prop.key + " " + std::to_string(prop.type) + " " +
               ValueText(prop) + "\n";
      }
    }
  }
  return out;
}

}  // namespace pvx

int pvx_pipe_dump(pvx_pipe* pipe, const char* path) {
  if (!pvx::IsObject(pipe, pvx::ObjKind::kPipe)) {
    pvx::kLog.Print(-1, "pvx_pipe_dump: %p is not a pipe\n", static_cast<void*>(pipe));
    return -1;
  }
  if (!path || !*path) {
    pvx::CoreError(pipe, pipe->name, PVX_CORE_DUMP_FAILED, "dump without a path");
    return -1;
  }
  std::string text = pvx::DumpText(pipe);
  FILE* f = BoardFopen(path, "w");
  bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved here because fclose may change errno.
  int err = errno;
  // fclose writes out what is still buffered, so a full disk may show only at this point.
  if (f && fclose(f) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    pvx::CoreError(pipe, pipe->name, PVX_CORE_DUMP_FAILED,
                   std::string("cannot write the dump ") + path + ": " + strerror(err));
    return -1;
  }
  return 0;
}
