// A small program for the process-services tests, run under other names and
// board roots:
//   sleep               waits for a signal
//   sleep-ignore-term   the same, ignoring SIGTERM
//   exit                ends at once
//   send T ID V ...     attaches the shared queue and sends (type, id, int) records
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "libcomponent/libcomponent.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* mode = argv[1];
  if (!strcmp(mode, "sleep") || !strcmp(mode, "sleep-ignore-term")) {
    if (!strcmp(mode, "sleep-ignore-term")) signal(SIGTERM, SIG_IGN);
    for (;;) pause();
  }
  if (!strcmp(mode, "exit")) return 0;
  if (!strcmp(mode, "send")) {
    if (IPCMessageInit(0, "Helper") <= 0) return 3;
    for (int i = 2; i + 2 < argc; i += 3) {
      IPC_MESSAGE m;
      memset(&m, 0, sizeof(m));
      m.type = atoi(argv[i]);
      m.id = atoi(argv[i + 1]);
      int value = atoi(argv[i + 2]);
      m.size = sizeof(value);
      memcpy(m.data, &value, sizeof(value));
      if (IPCMessageSend(m) <= 0) return 4;
    }
    return 0;
  }
  return 2;
}
