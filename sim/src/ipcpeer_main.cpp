// ipcpeer: a command-line peer on the shared queue of the board root in BB_ROOT.
//
//   ipcpeer send --type T --id N [--int V]... [--file F]
//   ipcpeer recv --type T [--id N] [--timeout S] [--file F]
//   ipcpeer init
//   ipcpeer remove
//   ipcpeer keys
//
// send queues one message whose data are the integers (32-bit, in order) or
// the bytes of file F. recv waits up to S seconds (5 by default) for a message
// of type T (and id N when given; others of that type are taken and reported
// as skipped), prints "type=T id=N size=S ints=a,b,..." and writes the data to
// file F when given. init makes the root's queues (emptying what an earlier
// run left), remove deletes the root's queues. Both attach to the
// queues, and make them when they are missing. keys prints the root's queue
// keys as ipcs shows them ("0x%08x", one a line) and touches no queue. Exit status: 0 done, 1 failed or
// nothing came, 2 wrong arguments.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"

namespace {

struct Options {
  std::string verb;
  long type = -1;
  long id = -1;
  bool has_id = false;
  std::vector<int32_t> ints;
  std::string file;
  double timeout_s = 5.0;
};

int Usage() {
  fprintf(stderr,
          "usage: ipcpeer send --type T --id N [--int V]... [--file F]\n"
          "       ipcpeer recv --type T [--id N] [--timeout S] [--file F]\n"
          "       ipcpeer init\n"
          "       ipcpeer remove\n"
          "       ipcpeer keys\n");
  return 2;
}

bool ParseLong(const char* text, long* out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 0);
  if (errno || end == text || *end) return false;
  *out = v;
  return true;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  if (argc < 2) return false;
  o->verb = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    long n;
    if (a == "--type") {
      if (!ParseLong(v, &o->type)) return false;
    } else if (a == "--id") {
      if (!ParseLong(v, &o->id)) return false;
      o->has_id = true;
    } else if (a == "--int") {
      if (!ParseLong(v, &n) || n < INT32_MIN || n > INT32_MAX) return false;
      o->ints.push_back(static_cast<int32_t>(n));
    } else if (a == "--file") {
      o->file = v;
    } else if (a == "--timeout") {
      char* end = nullptr;
      o->timeout_s = strtod(v, &end);
      if (end == v || *end || o->timeout_s < 0) return false;
    } else {
      return false;
    }
  }
  if (o->verb == "remove" || o->verb == "init" || o->verb == "keys") return o->type < 0 && !o->has_id && o->ints.empty() && o->file.empty();
  if (o->verb == "send") return o->type > 0 && o->has_id && !(o->ints.size() && o->file.size());
  if (o->verb == "recv") return o->type > 0 && o->ints.empty();
  return false;
}

int Attach() {
  if (IPCMessageInit(0, "ipcpeer") > 0) return 1;
  return IPCMessageInit(1, "ipcpeer");
}

int ReadData(const std::string& path, IPC_MESSAGE* m) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "ipcpeer: cannot open %s: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  uint8_t buf[IPC_MESSAGE_DATA_SIZE + 1];
  size_t have = 0;
  while (have < sizeof(buf)) {
    ssize_t n = read(fd, buf + have, sizeof(buf) - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  close(fd);
  if (have > IPC_MESSAGE_DATA_SIZE) {
    fprintf(stderr, "ipcpeer: %s holds more than %d bytes\n", path.c_str(), IPC_MESSAGE_DATA_SIZE);
    return -1;
  }
  memcpy(m->data, buf, have);
  m->size = static_cast<int32_t>(have);
  return 1;
}

int Send(const Options& o) {
  IPC_MESSAGE m;
  memset(&m, 0, sizeof(m));
  m.type = static_cast<int32_t>(o.type);
  m.id = static_cast<int32_t>(o.id);
  if (o.ints.size() * 4 > IPC_MESSAGE_DATA_SIZE) {
    fprintf(stderr, "ipcpeer: at most %d integers\n", IPC_MESSAGE_DATA_SIZE / 4);
    return 2;
  }
  if (!o.ints.empty()) memcpy(m.data, o.ints.data(), o.ints.size() * 4);
  m.size = static_cast<int32_t>(o.ints.size() * 4);
  if (!o.file.empty() && ReadData(o.file, &m) <= 0) return 1;
  if (Attach() <= 0) return 1;
  if (IPCMessageSend(m) <= 0) {
    fprintf(stderr, "ipcpeer: type %d id %d was not queued\n", m.type, m.id);
    return 1;
  }
  printf("sent type=%d id=%d size=%d\n", m.type, m.id, m.size);
  return 0;
}

void Print(const IPC_MESSAGE& m) {
  int size = m.size < 0 ? 0 : m.size > IPC_MESSAGE_DATA_SIZE ? IPC_MESSAGE_DATA_SIZE : m.size;
  std::string ints;
  for (int i = 0; i + 4 <= size; i += 4) {
    int32_t v;
    memcpy(&v, m.data + i, 4);
    if (!ints.empty()) ints += ',';
    ints += std::to_string(v);
  }
  printf("type=%d id=%d size=%d ints=%s\n", m.type, m.id, m.size, ints.c_str());
  fflush(stdout);
}

int Recv(const Options& o) {
  if (Attach() <= 0) return 1;
  long waited_ms = 0;
  long limit_ms = static_cast<long>(o.timeout_s * 1000);
  while (true) {
    IPC_MESSAGE m;
    memset(&m, 0, sizeof(m));
    if (IPCMessageReceive(&m, static_cast<int>(o.type), 1) > 0) {
      if (o.has_id && m.id != o.id) {
        fprintf(stderr, "ipcpeer: skipped type=%d id=%d\n", m.type, m.id);
        continue;
      }
      Print(m);
      if (!o.file.empty()) {
        int size = m.size < 0 ? 0 : m.size > IPC_MESSAGE_DATA_SIZE ? IPC_MESSAGE_DATA_SIZE : m.size;
        std::string data(reinterpret_cast<const char*>(m.data), static_cast<size_t>(size));
        if (HostWriteWhole(o.file, data, O_WRONLY | O_CREAT | O_TRUNC, 0644) <= 0) {
          fprintf(stderr, "ipcpeer: cannot write %s: %s\n", o.file.c_str(), strerror(errno));
          return 1;
        }
      }
      return 0;
    }
    if (waited_ms >= limit_ms) break;
    usleep(10 * 1000);
    waited_ms += 10;
  }
  fprintf(stderr, "ipcpeer: no message of type %ld", o.type);
  if (o.has_id) fprintf(stderr, " and id %ld", o.id);
  fprintf(stderr, " within %g s\n", o.timeout_s);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  BoardInit();
  Options o;
  if (!ParseArgs(argc, argv, &o)) return Usage();
  if (o.verb == "send") return Send(o);
  if (o.verb == "recv") return Recv(o);
  if (o.verb == "init") return IPCMessageInit(1, "ipcpeer") > 0 ? 0 : 1;
  if (o.verb == "keys") {
    // The keys as ipcs shows them; the queues are not touched.
    for (int32_t type : kIpcQueueTypes) printf("0x%08x\n", static_cast<unsigned>(IPCMessageKey(type)));
    return 0;
  }
  if (Attach() <= 0) return 1;
  return IPCMessageRemove() > 0 ? 0 : 1;
}
