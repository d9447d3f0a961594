// The handler's answers: texts, pictures, gzip data and files from the
// document root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_file.h"
#include "board/board_path.h"
#include "http_log.h"
#include "http_names.h"
#include "http_request.h"

namespace jnxhttp {

namespace {

// Builds a libmicrohttpd response from memory or from an open file and stores it in the Request;
// nothing is sent here. The public calls get their request through Answerable, which admits one
// answer while the handler runs, and end in SetAnswer, which adds the headers and keeps the size
// for the log. Memory copies its data, while a file must first pass OpenInside. After the handler
// returns, Complete in the server takes the stored response and queues or destroys it.
int SetAnswer(Request* r, struct MHD_Response* answer, uint64_t size, const char* type,
              const std::string& disposition) {
  if (!answer) {
    kHttpLog.Print(-1, "%s: cannot make the answer\n", LogText(r->path).c_str());
    return 0;
  }
  MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  if (!disposition.empty()) MHD_add_response_header(answer, MHD_HTTP_HEADER_CONTENT_DISPOSITION, disposition.c_str());
  r->answer = answer;
  r->answer_size = size;
  return 1;
}

// The request whose handler runs and has not answered yet.
Request* Answerable(void* context, const char* caller) {
  Request* r = HandlerRequest(context, caller);
  if (r && r->answer) {
    kHttpLog.Print(-1, "%s: %s has its answer already\n", caller, LogText(r->path).c_str());
    return nullptr;
  }
  return r;
}

int Memory(void* context, const char* caller, const void* data, size_t size, const char* type,
           const std::string& disposition) {
  Request* r = Answerable(context, caller);
  if (!r) return 0;
  // Null is accepted with size 0 and then gives an empty body.
  if (!data && size > 0) {
    kHttpLog.Print(-1, "%s: no data\n", caller);
    return 0;
  }
  // The copy lets the caller free data as soon as the call returns.
  struct MHD_Response* answer =
      MHD_create_response_from_buffer(size, const_cast<void*>(size ? data : ""), MHD_RESPMEM_MUST_COPY);
  return SetAnswer(r, answer, size, type, disposition);
}

// Opens file for reading when it is a regular file that resolves inside
// root. The check is made on the opened descriptor: the resolved path must
// name the same file, so a link swapped in after the open cannot lead out.
int OpenInside(const std::string& root, const std::string& file, struct stat* st, const char** why) {
  *why = "cannot be opened";
  // Non-blocking, so that a FIFO does not hang the open.
  int fd = BoardOpen(file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  // Both paths are resolved, so a link within the root's own path does not make an inside file
  // look outside.
  std::string real, real_root;
  struct stat named;
  // st describes the opened file itself; the caller also takes the length to send from it.
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    *why = "is not a regular file";
  } else if (BoardRealPath(root, &real_root) != 1 || BoardRealPath(file, &real) != 1 ||
             !PathIsUnder(real, real_root) || real == real_root) {
    *why = "is not inside the document root";
  } else if (BoardStat(real, &named) != 1 || named.st_dev != st->st_dev || named.st_ino != st->st_ino) {
    *why = "changed while it was opened";
  } else {
    // The flag was wanted for the open alone; later reads should block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  // Each refusal after the open ends here, so the descriptor is closed and why names the reason.
  close(fd);
  return -1;
}

}  // namespace

}  // namespace jnxhttp

using namespace jnxhttp;

int JNX_HttpCtxRespondJson(void* context, const char* text) {
  // A null text counts as length 0 and gives an empty answer, not a failure.
  return Memory(context, "JNX_HttpCtxRespondJson", text, text ? strlen(text) : 0, "application/json", "");
}

int JNX_HttpCtxRespondHtml(void* context, const char* text) {
  return Memory(context, "JNX_HttpCtxRespondHtml", text, text ? strlen(text) : 0, "text/html; charset=utf-8", "");
}

int JNX_HttpCtxRespondJpeg(void* context, const char* name, const void* data, int size) {
  // Stricter than Memory: null data is refused even with size 0.
  if (size < 0 || !data) {
    kHttpLog.Print(-1, "JNX_HttpCtxRespondJpeg: no picture\n");
    return 0;
  }
  // Without a name the disposition stays empty and SetAnswer leaves the header out.
  std::string disposition = name && *name ? Disposition("inline", name, "picture.jpg") : "";
  return Memory(context, "JNX_HttpCtxRespondJpeg", data, size_t(size), "image/jpeg", disposition);
}

int JNX_HttpCtxRespondZip(void* context, const void* data, int length, const char* name) {
  if (length < 0 || !data) {
    kHttpLog.Print(-1, "JNX_HttpCtxRespondZip: no data\n");
    return 0;
  }
  return Memory(context, "JNX_HttpCtxRespondZip", data, size_t(length), "application/gzip",
                Disposition("attachment", name ? name : "", "download.gz"));
}

int JNX_HttpCtxRespondFile(void* context, const char* file, const char* name) {
  Request* r = Answerable(context, "JNX_HttpCtxRespondFile");
  if (!r) return 0;
  if (!file || !*file || r->server->root.empty()) {
    kHttpLog.Print(-1, "JNX_HttpCtxRespondFile: no file or no document root\n");
    return 0;
  }
  // With root "/mnt/mmc", "a.avi" becomes "/mnt/mmc/a.avi" and "/mnt/mmc/a.avi" stays as it is.
  // Both go through the same check, so "../a.avi" is refused there.
  std::string path = file[0] == '/' ? std::string(file) : r->server->root + "/" + file;
  struct stat st;
  const char* why = "";
  int fd = OpenInside(r->server->root, path, &st, &why);
  if (fd < 0) {
    kHttpLog.Print(-1, "JNX_HttpCtxRespondFile: \"%s\" %s\n", LogText(path).c_str(), why);
    return 0;
  }
  // The 64-bit form: recordings may reach 4 GiB.
  struct MHD_Response* answer = MHD_create_response_from_fd64(uint64_t(st.st_size), fd);
  // A response that was made owns fd and closes it when destroyed; here it is still ours.
  if (!answer) close(fd);
  // Falling back to the whole path is fine, since Disposition keeps just the base name. The
  // content type comes from the path, not from the offered name.
  std::string shown = name && *name ? name : path;
  return SetAnswer(r, answer, uint64_t(st.st_size), ContentTypeFor(path),
                   Disposition("attachment", shown, PathBase(path)));
}
