#include "sim/standin.h"

#include <fcntl.h>
#include <json-c/json.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "libcomponent/libcomponent.h"
#include "sim/control.h"
#include "sim/layout.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

namespace {

constexpr const char* kCallLog = "/sim/calls.jsonl";

std::string BaseName(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Appends one line with a single write under an exclusive lock, so that the
// lines of stand-ins running at once never mix.
int AppendLine(const std::string& path, const std::string& line) {
  // Returns 1, or -1 with errno set for the caller's message.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  flock(fd, LOCK_EX);
  ssize_t n = write(fd, line.data(), line.size());
  // Unlocking and closing may change errno, so the value from the write is kept across them.
  int saved = errno;
  flock(fd, LOCK_UN);
  close(fd);
  errno = saved;
  // A short write counts as a failure too.
  return n == static_cast<ssize_t>(line.size()) ? 1 : -1;
}

// A missing file means status 0. A file without a number from 0 to 255 is logged and gives 1, so a
// bad preset does not pass for success.
int StandinStatus(const std::string& root, const std::string& name) {
  FILE* f = fopen(HostPath(root, "/sim/status/" + name).c_str(), "re");
  if (!f) return 0;
  int status = 0;
  if (fscanf(f, "%d", &status) != 1 || status < 0 || status > 255) {
    kSimLog.Print(-1, "stand-in %s: sim/status/%s does not hold a status of 0 to 255\n", name.c_str(),
                  name.c_str());
    status = 1;
  }
  fclose(f);
  return status;
}

// holdtest [MS]: raises the power-hold line 228, holds it MS (2000) ms and
// drops it again, as a controller's first and last act would.
int RunHoldTest(int argc, char** argv) {
  long ms = 2000;
  if (argc > 2 || (argc == 2 && (sscanf(argv[1], "%ld", &ms) != 1 || ms < 0 || ms > 3600000))) {
    fprintf(stderr, "usage: holdtest [MS]\n");
    return 2;
  }
  BB_GPIO* hold = bbGpioInit(228);
  if (!hold) {
    fprintf(stderr, "holdtest: no line 228\n");
    return 1;
  }
  int ok = bbGpioDirection(hold, 1, 1);
  printf("holdtest: line 228 high%s, holding %ld ms\n", ok > 0 ? "" : " failed", ms);
  // Flushed before the sleep, so that a reader on a pipe sees the line while the hold is still
  // high.
  fflush(stdout);
  usleep(static_cast<useconds_t>(ms) * 1000);
  // The call comes first in the condition so that the line is dropped even when raising it failed.
  // The exit status is 0 only if both steps worked.
  ok = bbGpioSetValue(hold, 0) > 0 && ok > 0;
  printf("holdtest: line 228 low\n");
  fflush(stdout);
  bbGpioDeinit(hold);
  return ok ? 0 : 1;
}

}  // namespace

int RunStandin(int argc, char** argv) {
  std::string name = BaseName(argc > 0 ? argv[0] : "standin");
  // Handled ahead of the root check and the log, so holdtest needs no BB_ROOT and leaves no entry
  // in the call log.
  if (name == "holdtest") return RunHoldTest(argc, argv);
  const std::string& root = BoardRoot();
  if (root.empty()) {
    fprintf(stderr, "%s: this stand-in runs only in a board root (BB_ROOT)\n", name.c_str());
    return 127;
  }
  const DeviceTool* tool = FindDeviceTool(name);
  // The mask works on this copy: the log gets the masked arguments, while the tool still runs with
  // the original argv.
  std::vector<std::string> recorded(argv, argv + argc);
  if (tool && tool->mask) tool->mask(&recorded);
  json_object* call = json_object_new_object();
  json_object* args = json_object_new_array();
  for (const std::string& a : recorded)
    json_object_array_add(args, json_object_new_string_len(a.data(), static_cast<int>(a.size())));
  json_object_object_add(call, "name", json_object_new_string(name.c_str()));
  json_object_object_add(call, "argv", args);
  std::string line = json_object_to_json_string_ext(call, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
  // Releasing call also frees args, which was added to it, and the text that line was copied from,
  // so this must come after the copy.
  json_object_put(call);
  line += '\n';
  // The call is recorded before anything acts on it. If that fails the program stops with 127 and
  // neither the tool nor the reset runs.
  if (AppendLine(HostPath(root, kCallLog), line) <= 0) {
    fprintf(stderr, "%s: cannot append to %s%s: %s\n", name.c_str(), root.c_str(), kCallLog, strerror(errno));
    return 127;
  }
  int status = StandinStatus(root, name);
  // The devices' tools act unless a status was set for them.
  if (tool && access(HostPath(root, "/sim/status/" + name).c_str(), F_OK) != 0) return tool->run(root, argc, argv);
  // reboot asks a running simulator for a reset; without one the call is
  // only recorded.
  if (name == "reboot" && status == 0) {
    // A refused reset is only reported; the exit status stays 0.
    std::string answer;
    if (ControlRequest(root, "reset reboot", &answer, 5000) > 0 && !AnswerOk(answer))
      fprintf(stderr, "reboot: %s\n", answer.c_str());
  }
  return status;
}

int SetStandinStatus(const std::string& root, const std::string& name, int status) {
  return HostReplaceFile(HostPath(root, "/sim/status/" + name), std::to_string(status) + "\n", true, 0644) > 0
             ? 1
             : -1;
}

// Returns the calls in log order. A missing log gives an empty list, and a line that does not
// parse or lacks a name or an argv array is skipped.
std::vector<Call> ReadCalls(const std::string& root) {
  std::vector<Call> calls;
  FILE* f = fopen(HostPath(root, kCallLog).c_str(), "re");
  if (!f) return calls;
  char* buf = nullptr;
  size_t cap = 0;
  while (getline(&buf, &cap, f) > 0) {
    json_object* obj = json_tokener_parse(buf);
    json_object* name = nullptr;
    json_object* args = nullptr;
    if (obj && json_object_object_get_ex(obj, "name", &name) && json_object_object_get_ex(obj, "argv", &args) &&
        json_object_is_type(args, json_type_array)) {
      Call c;
      c.name = json_object_get_string(name);
      for (size_t i = 0; i < json_object_array_length(args); ++i) {
        json_object* a = json_object_array_get_idx(args, i);
        c.argv.emplace_back(json_object_get_string(a), static_cast<size_t>(json_object_get_string_len(a)));
      }
      calls.push_back(std::move(c));
    }
    // name and args are borrowed from obj, so this one release covers all three, and the strings
    // must have been copied by now.
    if (obj) json_object_put(obj);
  }
  free(buf);
  fclose(f);
  return calls;
}

}  // namespace sim
