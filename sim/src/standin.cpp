#include "sim/standin.h"

#include <fcntl.h>
#include <json-c/json.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/host_file.h"
#include "sim/layout.h"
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
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  flock(fd, LOCK_EX);
  ssize_t n = write(fd, line.data(), line.size());
  int saved = errno;
  flock(fd, LOCK_UN);
  close(fd);
  errno = saved;
  return n == static_cast<ssize_t>(line.size()) ? 1 : -1;
}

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

}  // namespace

int RunStandin(int argc, char** argv) {
  std::string name = BaseName(argc > 0 ? argv[0] : "standin");
  const std::string& root = BoardRoot();
  if (root.empty()) {
    fprintf(stderr, "%s: this stand-in runs only in a board root (BB_ROOT)\n", name.c_str());
    return 127;
  }
  json_object* call = json_object_new_object();
  json_object* args = json_object_new_array();
  for (int i = 0; i < argc; ++i)
    json_object_array_add(args, json_object_new_string_len(argv[i], static_cast<int>(strlen(argv[i]))));
  json_object_object_add(call, "name", json_object_new_string(name.c_str()));
  json_object_object_add(call, "argv", args);
  std::string line = json_object_to_json_string_ext(call, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
  json_object_put(call);
  line += '\n';
  if (AppendLine(HostPath(root, kCallLog), line) <= 0) {
    fprintf(stderr, "%s: cannot append to %s%s: %s\n", name.c_str(), root.c_str(), kCallLog, strerror(errno));
    return 127;
  }
  return StandinStatus(root, name);
}

int SetStandinStatus(const std::string& root, const std::string& name, int status) {
  return HostReplaceFile(HostPath(root, "/sim/status/" + name), std::to_string(status) + "\n", true, 0644) > 0
             ? 1
             : -1;
}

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
    if (obj) json_object_put(obj);
  }
  free(buf);
  fclose(f);
  return calls;
}

}  // namespace sim
