// A program of the test board under another program's name: "sleep" ends
// after 60 s or on SIGTERM, "ignore-term" ignores SIGTERM.
#include <signal.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "ignore-term") == 0) signal(SIGTERM, SIG_IGN);
  for (int i = 0; i < 600; ++i) usleep(100 * 1000);
  return 0;
}
