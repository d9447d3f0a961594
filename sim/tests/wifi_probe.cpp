// wifi_probe --root DIR line 0|1
// wifi_probe --root DIR run TOOL [ARG...]
// wifi_probe --root DIR addr IF
//
// A board program's view of the Wi-Fi dongle: switches its supply line,
// runs a tool through the board runner (arguments starting with "/" are
// board paths) and prints an interface's address.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_command.h"
#include "board/board_file.h"
#include "board/board_net.h"

namespace {

int Usage() {
  fprintf(stderr,
          "usage: wifi_probe --root DIR line 0|1\n"
          "       wifi_probe --root DIR run TOOL [ARG...]\n"
          "       wifi_probe --root DIR addr IF\n");
  return 2;
}

int Line(const char* value) {
  if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) return Usage();
  bool high = value[0] == '1';
  if (BoardWriteText("/sys/class/gpio/gpio195/direction", high ? "high" : "low") != 1) {
    fprintf(stderr, "wifi_probe: line 195 not switched\n");
    return 1;
  }
  return 0;
}

int Run(int argc, char** argv) {
  BoardCommand c(argv[0]);
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '/') c.Path(argv[i]);
    else c.Arg(argv[i]);
  }
  std::string out;
  BoardResult r;
  c.Timeout(10000).Capture(&out, 65536, &r);
  fwrite(out.data(), 1, out.size(), stdout);
  return r.status < 0 ? 1 : r.status;
}

int Addr(const char* ifname) {
  std::string dotted;
  if (BoardInterfaceAddress(ifname, &dotted) != 1) {
    fprintf(stderr, "wifi_probe: %s has no address\n", ifname);
    return 1;
  }
  printf("%s\n", dotted.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[1], "--root") != 0) return Usage();
  if (setenv("BB_ROOT", argv[2], 1) != 0 || BoardInit() <= 0 || !BoardHasRoot()) {
    fprintf(stderr, "wifi_probe: \"%s\" is no board root\n", argv[2]);
    return 2;
  }
  std::string what = argv[3];
  if (what == "line" && argc == 5) return Line(argv[4]);
  if (what == "run") return Run(argc - 4, argv + 4);
  if (what == "addr" && argc == 5) return Addr(argv[4]);
  return Usage();
}
