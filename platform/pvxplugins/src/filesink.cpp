// pvxfilesink: writes the frames it gets to a file.
//
// "filepath" is a board path or one relative to the working folder; a folder
// gets a file named after the instance with the stream's extension. "count"
// -1 writes nothing, 0 without end, n then n frames and a "done" notice;
// "skip" frames are dropped first; "multifile" 1 writes a numbered file per
// frame. A failed write posts an error and ends this sink's writing; the
// frame it cut is taken out again, so the file holds whole frames only.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "board/board_file.h"
#include "board/board_path.h"
#include "capture_format.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"

namespace {

using pvxplug::Post;

constexpr const char* kModule = "pvxfilesink";

struct Sink {
  std::mutex lock;  // chains of several upstreams
  std::string path;
  int64_t count = 0;
  int64_t skip = 0;
  bool multifile = false;
  // The run.
  int64_t skipped = 0;
  int64_t written = 0;
  bool failed = false;
  bool done = false;
  int fd = -1;
  std::string target;  // the file (single file) or the name pattern's base and extension
  std::string stem, extension;
};

struct SinkInstance {
  pvx_plugin_base base;
  Sink* s;
};

Sink* Of(void* instance) { return static_cast<SinkInstance*>(instance)->s; }

int SinkSetformat(void* instance, const pvx_structure* st) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  int64_t v = 0;
  pvxplug::ReadText(st, "filepath", &s->path);
  pvxplug::ReadNumber(st, "count", &s->count);
  pvxplug::ReadNumber(st, "skip", &s->skip);
  if (pvxplug::ReadNumber(st, "multifile", &v)) s->multifile = v == 1;
  return 0;
}

void CloseFile(Sink* s) {
  if (s->fd >= 0) close(s->fd);
  s->fd = -1;
}

int SinkStart(void* instance) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  CloseFile(s);
  s->skipped = s->written = 0;
  s->failed = s->done = false;
  s->target.clear();
  if (s->count < -1) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_FILE, PVX_FILE_OPEN_FAILED), "count %lld refused",
         static_cast<long long>(s->count));
    return -1;
  }
  if (s->skip < 0) s->skip = 0;
  if (s->count != -1 && s->path.empty()) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_FILE, PVX_FILE_OPEN_FAILED), "no filepath");
    return -1;
  }
  return 0;
}

// The names, once the first frame tells the stream's kind.
void ChooseTarget(void* instance, Sink* s, uint32_t fourcc) {
  std::string path = s->path;
  struct stat st;
  bool folder = (!path.empty() && path.back() == '/') || (BoardStat(path, &st) > 0 && S_ISDIR(st.st_mode));
  if (folder) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const char* name = pvx_plugin_get_name(static_cast<pvx_plugin_base*>(instance)->plugin);
    s->stem = path + "/" + (name ? name : "filesink");
    s->extension = pvxcap::FourccExtension(fourcc);
  } else {
    std::string base = PathBase(path);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
      s->stem = path.substr(0, path.size() - (base.size() - dot));
      s->extension = base.substr(dot);
    } else {
      s->stem = path;
      s->extension = s->multifile ? pvxcap::FourccExtension(fourcc) : "";
    }
  }
  s->target = s->stem + s->extension;
}

// Writes all of the buffer's memories at the end of fd. 0, or an errno.
int WriteAll(int fd, pvx_buffer* b) {
  int n = pvx_buffer_get_memcnt(b);
  for (int i = 0; i < n; ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(b, i);
    const uint8_t* p = static_cast<const uint8_t*>(m->addr);
    size_t left = m->size;
    while (left > 0) {
      ssize_t w = write(fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return errno;
      if (w == 0) return EIO;
      p += w;
      left -= size_t(w);
    }
  }
  return 0;
}

void WriteFailed(void* instance, Sink* s, const std::string& file, int err) {
  s->failed = true;
  CloseFile(s);
  Post(instance, kModule, uint32_t(s->written), PVX_ERROR(PVX_CAT_FILE, PVX_FILE_WRITE_FAILED),
       "%s: %s; this sink writes no more (%lld frames written)", file.c_str(), strerror(err),
       static_cast<long long>(s->written));
}

// One frame: 0, or an errno (the frame is taken out again).
int WriteFrame(void* instance, Sink* s, pvx_buffer* b) {
  if (s->multifile) {
    char number[32];
    snprintf(number, sizeof number, "_%05lld", static_cast<long long>(s->written));
    std::string file = s->stem + number + s->extension;
    int fd = BoardOpen(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return errno;
    int err = WriteAll(fd, b);
    if (close(fd) != 0 && err == 0) err = errno;
    if (err) BoardUnlink(file);
    return err;
  }
  if (s->fd < 0) {
    s->fd = BoardOpen(s->target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (s->fd < 0) return errno;
  }
  off_t start = lseek(s->fd, 0, SEEK_CUR);
  int err = WriteAll(s->fd, b);
  if (err && start >= 0 && ftruncate(s->fd, start) != 0)
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_FILE, PVX_FILE_WRITE_FAILED),
         "%s: the cut frame at %lld could not be taken out: %s", s->target.c_str(), static_cast<long long>(start),
         strerror(errno));
  return err;
}

int SinkChain(void* instance, pvx_buffer* b) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  if (s->count == -1 || s->failed || s->done) return 0;
  if (s->skipped < s->skip) {
    ++s->skipped;
    return 0;
  }
  if (s->target.empty()) ChooseTarget(instance, s, pvx_buffer_get_fourcc(b));
  int err = WriteFrame(instance, s, b);
  if (err) {
    WriteFailed(instance, s, s->multifile ? s->stem + "_NNNNN" + s->extension : s->target, err);
    return 0;
  }
  ++s->written;
  if (s->count > 0 && s->written >= s->count) {
    s->done = true;
    CloseFile(s);
    Post(instance, kModule, uint32_t(s->written), PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE), "done: %lld frames in %s",
         static_cast<long long>(s->written), s->target.c_str());
  }
  return 0;
}

int SinkStop(void* instance) {
  Sink* s = Of(instance);
  std::lock_guard<std::mutex> lk(s->lock);
  CloseFile(s);
  return 0;
}

int SinkFinalize(void* instance) {
  Sink* s = Of(instance);
  if (!s) return 0;
  CloseFile(s);
  delete s;
  static_cast<SinkInstance*>(instance)->s = nullptr;
  return 0;
}

int SinkInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<SinkInstance*>(instance);
  self->s = new (std::nothrow) Sink;
  if (!self->s) return -1;
  self->base.chain = SinkChain;
  self->base.setformat = SinkSetformat;
  self->base.start = SinkStart;
  self->base.stop = SinkStop;
  self->base.finalize = SinkFinalize;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxfilesink", "road recorder", sizeof(SinkInstance), SinkInit};
  return 0;
}
