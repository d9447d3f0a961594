// The control socket: the server side of sim::Board and the clients.
#include "sim/control.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "board_impl.h"
#include "json_util.h"
#include "sim_log.h"

namespace sim {

// Carries commands over a Unix socket as text lines, one answer line for each request line. On the
// server side ListenControl makes the socket, ServeLoop accepts and starts a thread per
// connection, and ServeConnection feeds each line to Run. On the client side ControlSession keeps
// one connection open, ControlRequest uses one for a single exchange, and RunScenario plays a file
// through a session. Both sides share SendAll and ReadLine, whose pending text must stay with its
// connection.
const char kControlSocket[] = "/sim/ctl.sock";

namespace {

constexpr size_t kMaxLine = 64 * 1024;

// The monotonic clock keeps deadlines steady when the wall clock is changed.
long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The socket's address. A path too long for sun_path goes through the
// folder's descriptor (*dir_fd, closed by the caller).
bool SocketAddress(const std::string& root, struct sockaddr_un* addr, int* dir_fd) {
  *dir_fd = -1;
  memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::string path = root + kControlSocket;
  // Strictly less, because the terminating NUL has to fit as well.
  if (path.size() < sizeof(addr->sun_path)) {
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
  }
  *dir_fd = open((root + "/sim").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (*dir_fd < 0) return false;
  // The kernel resolves this short name through the open descriptor, so *dir_fd must stay open
  // until connect or bind has returned.
  std::string via = "/proc/self/fd/" + std::to_string(*dir_fd) + "/ctl.sock";
  memcpy(addr->sun_path, via.c_str(), via.size() + 1);
  return true;
}

int Connect(const std::string& root) {
  struct sockaddr_un addr;
  int dir_fd;
  if (!SocketAddress(root, &addr, &dir_fd)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int r = fd < 0 ? -1 : connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
  // Both close calls may change errno, and ControlSession::Open reads it to tell why connecting
  // failed.
  int saved = errno;
  if (dir_fd >= 0) close(dir_fd);
  if (r != 0) {
    if (fd >= 0) close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd, p, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Reads one line (without its end) from fd, keeping what follows in *pending.
// 1, 0 on end of input, -1 on failure or time-out (deadline_ms > 0).
int ReadLine(int fd, std::string* pending, std::string* line, long deadline_ms) {
  while (true) {
    // Looks in *pending before polling: one recv can bring several lines, and the later ones must
    // be served without waiting for new input.
    size_t nl = pending->find('\n');
    if (nl != std::string::npos) {
      *line = pending->substr(0, nl);
      pending->erase(0, nl + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      return 1;
    }
    // Applies only while no newline has been found, and bounds what a peer can make this side
    // store.
    if (pending->size() > kMaxLine) return -1;
    int wait = -1;
    if (deadline_ms > 0) {
      long left = deadline_ms - NowMs();
      if (left <= 0) return -1;
      wait = static_cast<int>(left);
    }
    struct pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    // An unfinished last line is not delivered.
    if (n == 0) return 0;
    pending->append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

int ConnectControl(const std::string& root) { return Connect(root); }

bool ControlAlive(const std::string& root) {
  int fd = Connect(root);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int ListenControl(const std::string& root, std::string* error) {
  std::string path = root + kControlSocket;
  // Must come before the unlink below, which would otherwise take the socket away from a running
  // simulator.
  if (ControlAlive(root)) {
    *error = "a simulator already serves " + root;
    return -1;
  }
  struct stat st;
  // lstat does not follow links, so a symbolic link at this path is refused like any other file
  // that is no socket. A leftover socket has to go because bind fails on an existing name.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *error = path + " exists and is no socket";
      return -1;
    }
    unlink(path.c_str());  // stale: left by a simulator that was killed
  }
  struct sockaddr_un addr;
  int dir_fd;
  if (!SocketAddress(root, &addr, &dir_fd)) {
    *error = "cannot reach " + root + "/sim: " + strerror(errno);
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The mode is narrowed between bind and listen, as no client can connect before listen. chmod
  // takes the full path, since only sun_path has the short limit.
  bool ok = fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == 0 &&
            chmod(path.c_str(), 0600) == 0 && listen(fd, 16) == 0;
  int saved = errno;
  if (dir_fd >= 0) close(dir_fd);
  if (!ok) {
    if (fd >= 0) close(fd);
    *error = "cannot listen on " + path + ": " + strerror(saved);
    return -1;
  }
  return fd;
}

// ---------------------------------------------------------------- clients

ControlSession::~ControlSession() { Close(); }

int ControlSession::Open(const std::string& root) {
  Close();
  fd_ = Connect(root);
  if (fd_ >= 0) return 1;
  // 0 means that nobody serves this root: either there is no socket, or one is left with no
  // listener. Other failures give -1.
  return errno == ENOENT || errno == ECONNREFUSED ? 0 : -1;
}

int ControlSession::Request(const std::string& line, std::string* answer, int timeout_ms) {
  answer->clear();
  // A newline inside the line would make it two requests, and the second answer would be taken for
  // that of the next call.
  if (fd_ < 0 || line.find('\n') != std::string::npos) return -1;
  if (!SendAll(fd_, line + "\n")) return -1;
  // A timeout of 0 or less becomes deadline 0, which ReadLine treats as waiting without limit.
  long deadline = timeout_ms > 0 ? NowMs() + timeout_ms : 0;
  return ReadLine(fd_, &pending_, answer, deadline) == 1 ? 1 : -1;
}

void ControlSession::Close() {
  if (fd_ >= 0) close(fd_);
  // With -1 here a second Close, such as the destructor's, does nothing.
  fd_ = -1;
  pending_.clear();
}

int ControlRequest(const std::string& root, const std::string& line, std::string* answer, int timeout_ms) {
  ControlSession s;
  int r = s.Open(root);
  if (r <= 0) return r;
  return s.Request(line, answer, timeout_ms);
}

bool AnswerOk(const std::string& answer) {
  Json j = Json::Parse(answer);
  json_object* ok = j.Get("ok");
  // Only a JSON boolean true counts; a string "true" or a number does not.
  return ok && json_object_is_type(ok, json_type_boolean) && json_object_get_boolean(ok);
}

// ---------------------------------------------------------------- server

void Board::Impl::ServeLoop() {
  while (!stopping.load()) {
    struct pollfd p{listen_fd, POLLIN, 0};
    // The 200 ms limit lets the loop notice stopping even when no client connects.
    int r = poll(&p, 1, 200);
    if (stopping.load()) break;
    if (r <= 0) continue;
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(conn_mu);
    // Finished connections are cleared away whenever a new one arrives. The join is short, because
    // setting done is the last thing the thread does.
    for (auto it = conns.begin(); it != conns.end();) {
      if ((*it)->done.load()) {
        (*it)->thread.join();
        // Closed only after the join, so the descriptor number cannot be reused while its thread
        // might still touch it.
        close((*it)->fd);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    // The thread keeps this plain pointer; it stays valid when the unique_ptr moves into conns, as
    // the Conn itself does not move.
    Conn* raw = c.get();
    c->thread = std::thread([this, raw] {
      ServeConnection(raw->fd);
      raw->done = true;
    });
    conns.push_back(std::move(c));
  }
}

void Board::Impl::ServeConnection(int fd) {
  std::string pending, line;
  // One cursor per connection, so a mark by one client does not shift another's event waits.
  size_t cursor = 0;
  while (!stopping.load()) {
    int r = ReadLine(fd, &pending, &line, 0);
    if (r <= 0) break;
    Reply reply = Run(line, &cursor);
    if (!SendAll(fd, reply.Text() + "\n")) break;
  }
  // Ends the conversation for the client at once, while the descriptor stays reserved until it is
  // closed elsewhere.
  shutdown(fd, SHUT_RDWR);
}

// ---------------------------------------------------------------- scenarios

int RunScenario(const std::string& root, const std::string& file, FILE* out) {
  std::ifstream in(file);
  if (!in) {
    fprintf(out, "scenario %s cannot be read\n", file.c_str());
    return 2;
  }
  ControlSession s;
  if (s.Open(root) <= 0) {
    fprintf(out, "no simulator runs at %s (boardsim up first)\n", root.c_str());
    return 2;
  }
  std::string answer;
  std::string text;
  int number = 0;
  // Reports the step, then fetches recent events over the same session to show what led up to it.
  auto fail = [&](const std::string& why) {
    fprintf(out, "%s:%d: %s\n", file.c_str(), number, why.c_str());
    std::string events;
    if (s.Request("events 50", &events, 5000) > 0) {
      Json j = Json::Parse(events);
      json_object* list = j.Get("events");
      fprintf(out, "last events:\n");
      for (size_t i = 0; list && i < json_object_array_length(list); ++i)
        fprintf(out, "  %s\n",
                json_object_to_json_string_ext(json_object_array_get_idx(list, i),
                                               JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE));
    }
    return 1;
  };
  while (std::getline(in, text)) {
    ++number;
    std::vector<std::string> w;
    std::string body = text;
    size_t hash = body.find('#');
    // A # is cut only if no quote stands before it, so a quoted pattern may contain one. With no
    // quote at all, find gives npos, which is greater than hash.
    if (hash != std::string::npos && body.find('"') > hash) body.erase(hash);
    if (!SplitCommand(body, &w)) return fail("unbalanced quotes");
    if (w.empty()) continue;
    if (w[0] == "sleep") {
      char* end = nullptr;
      double secs = w.size() == 2 ? strtod(w[1].c_str(), &end) : -1;
      if (w.size() != 2 || *end || !(secs >= 0 && secs <= 3600)) return fail("usage: sleep S");
      fprintf(out, "> sleep %s\n", w[1].c_str());
      // Splits whole and fractional seconds: 1.5 becomes 1 s and 500000000 ns. When a signal
      // interrupts it, nanosleep writes the remainder back to ts and the loop sleeps on.
      struct timespec ts{static_cast<time_t>(secs), static_cast<long>((secs - static_cast<long>(secs)) * 1e9)};
      while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
      }
      continue;
    }
    std::string line = body;
    int timeout = 10000;
    if (w[0] == "expect") {
      size_t n = w.size();
      if (n < 5 || w[n - 2] != "within") return fail("usage: expect KIND PATTERN within S");
      std::string pattern;
      for (size_t i = 2; i + 2 < n; ++i) pattern += (i > 2 ? " " : "") + w[i];
      std::string quoted = "\"";
      // SplitCommand has already removed the quoting, so it is put back for the server's own
      // split: a "b" is sent as "a \"b\"".
      for (char c : pattern) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      quoted += "\"";
      line = "wait " + w[1] + " " + quoted + " " + w[n - 1];
      // The client allows 10 s more than the wait itself, 15000 ms for within 5, so that the
      // simulator's own time-out answer arrives first.
      timeout = static_cast<int>(strtod(w[n - 1].c_str(), nullptr) * 1000) + 10000;
    }
    fprintf(out, "> %s\n", body.c_str());
    if (s.Request(line, &answer, timeout) <= 0) return fail("the simulator did not answer");
    if (!AnswerOk(answer)) return fail(Json::Parse(answer).Str("error"));
    fflush(out);
  }
  fprintf(out, "scenario %s passed\n", file.c_str());
  return 0;
}

}  // namespace sim
