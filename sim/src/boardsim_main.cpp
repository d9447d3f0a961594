// boardsim: the board simulator's command line, and under any other name the
// stand-in of that command.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/layout.h"
#include "sim/standin.h"

namespace {

int Usage() {
  fprintf(stderr, "usage: boardsim init ROOT\n");
  return 2;
}

std::string OwnProgram() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

int main(int argc, char** argv) {
  const char* slash = argc > 0 ? strrchr(argv[0], '/') : nullptr;
  std::string name = argc > 0 ? (slash ? slash + 1 : argv[0]) : "";
  if (name != "boardsim") return sim::RunStandin(argc, argv);

  if (argc == 3 && strcmp(argv[1], "init") == 0) {
    std::string self = OwnProgram();
    if (self.empty()) {
      fprintf(stderr, "boardsim: cannot find its own program file\n");
      return 1;
    }
    if (sim::InitRoot(argv[2], self) <= 0) return 1;
    printf("board root %s laid out\n", argv[2]);
    return 0;
  }
  return Usage();
}
