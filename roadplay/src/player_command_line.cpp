// The options of roadplay: the start request, echoed option by option.
#include <getopt.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "roadplay/player.h"

namespace {

// Turns the argument vector into the start request, echoing values as they are stored.
// PlayerStartDefaults has to run first, because the parser writes only the fields whose options
// are given. A -f list goes through TakeFiles, which fills the path slots and the file type. A
// list it refuses only sets the refused flag; the parser reads on and can still return 1, so the
// caller has to look at both.
constexpr size_t kMaxFileArgument = 255;

// The usual decimal conversion: leading digits, 0 when there are none.
int Number(const char* text) {
  errno = 0;
  // Text after the digits is ignored, so "12abc" gives 12 and "abc" gives 0. Where long is wider
  // than int, 3000000000 is held to INT_MAX by the checks below instead of being changed by the
  // cast.
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// 1 when the name ends in "jpg" after its last "." (any case).
int StillType(const char* name) {
  // Only the last dot counts: "a.JPG" gives 1, "a.jpg.mp4" gives 0, and so does a name without a
  // dot.
  const char* dot = strrchr(name, '.');
  return dot && strcasecmp(dot + 1, "jpg") == 0 ? 1 : 0;
}

// "-f a,b,...": empty items skipped, at most four. A path that does not fit
// its slot refuses the start-up play; it is never cut.
void TakeFiles(const char* list, PLAYER_START* start) {
  ROADPLAY_INFO& info = start->info;
  size_t length = strlen(list);
  if (length > kMaxFileArgument) {
    fprintf(stdout, "[ERROR] -f: %zu characters, more than %zu: refused\n", length, kMaxFileArgument);
    start->refused = 1;
    return;
  }
  int slot = 0;
  const char* at = list;
  while (*at && slot < kPlayerTracks) {
    const char* end = strchr(at, ',');
    size_t n = end ? static_cast<size_t>(end - at) : strlen(at);
    // One byte of the slot is kept for the terminator. Slots already filled are cleared as well,
    // so a refusal here leaves no partial list behind.
    if (n >= kPlayerPathSize) {
      fprintf(stdout, "[ERROR] -f: a path of %zu characters, more than %d: refused\n", n, kPlayerPathSize - 1);
      start->refused = 1;
      memset(info.filePath, 0, sizeof info.filePath);
      return;
    }
    // The slot advances only for a stored path, so ",a,,b" puts a in slot 0 and b in slot 1.
    if (n > 0) {
      memcpy(info.filePath[slot], at, n);
      info.filePath[slot][n] = '\0';
      // The first path sets the type for the whole request, so "a.jpg,b.mp4" echoes type 1 on both
      // lines.
      if (slot == 0) info.playFileType = StillType(info.filePath[0]);
      printf("player filepath - %s, type:%d\n", info.filePath[slot], info.playFileType);
      ++slot;
    }
    if (!end) break;
    // After a trailing comma this points at the terminator, which ends the loop.
    at = end + 1;
  }
}

}  // namespace

void PlayerStartDefaults(PLAYER_START* start) {
  memset(start, 0, sizeof *start);
  ROADPLAY_INFO& info = start->info;
  info.playSpeed = 1;
  info.pipPos = 1;
  info.pipType = 2;
  info.zoom.pip = 2;
  // Source, destination and lw by lh all start at the full 480 by 320 screen; with the zeroed step
  // and offsets this asks for no zoom.
  info.zoom.sw = 480;
  info.zoom.sh = 320;
  info.zoom.dw = 480;
  info.zoom.dh = 320;
  info.zoom.lw = 480;
  info.zoom.lh = 320;
}

void PlayerPrintUsage() {
  printf("%s\n", kPlayerDashLine);
  printf("Usage: ./roadplay [OPTION] [FILE]\n");
  printf("%s\n", kPlayerDashLine);
  printf("-h                   : help\n");
  printf("-f [FILE]            : play file path\n");
  printf("-s [%d(REW)~%d(FF)]  : play Speed\n", -4, 4);
  printf("-z [%d(1X)~%d(4X)]   : zoom Step\n", 0, 2);
  printf("-x [0~width]         : zoom offset x\n");
  printf("-y [0-height]        : zoom offset y\n");
  printf("-w [width]           : zoom source width\n");
  printf("-h [height]          : zoom source height\n");
  printf("-d [width]           : zoom dest width\n");
  printf("-e [height]          : zoom dest height\n");
  printf("-c [2,3]             : play channel. 2 - front, 3 - rear\n");
  fflush(stdout);
}

int PlayerParseCommandLine(int argc, char** argv, PLAYER_START* start) {
  ROADPLAY_INFO& info = start->info;
  ROADPLAY_ZOOM& zoom = info.zoom;
  optind = 0;  // a fresh scan, also when called again
  int option;
  while ((option = getopt(argc, argv, "Hf:s:z:x:y:w:h:d:e:c:t:")) != -1) {
    switch (option) {
      case 'H':
        PlayerPrintUsage();
        return 0;
      case 'f':
        TakeFiles(optarg, start);
        break;
      case 's':
        info.playSpeed = Number(optarg);
        printf("player playSpeed - %d\n", info.playSpeed);
        break;
      case 'z':
        zoom.step = Number(optarg);
        printf("player zoom Step - %d\n", zoom.step);
        break;
      case 'x':
        zoom.x = Number(optarg);
        printf("player zoom OffsetX - %d\n", zoom.x);
        break;
      case 'y':
        zoom.y = Number(optarg);
        printf("player zoom OffsetY - %d\n", zoom.y);
        break;
      case 'w':
        zoom.sw = Number(optarg);
        printf("player zoom srcwidth - %d\n", zoom.sw);
        break;
      case 'h':
        zoom.sh = Number(optarg);
        printf("player zoom srcheight - %d\n", zoom.sh);
        break;
      case 'd':
        zoom.dw = Number(optarg);
        printf("player zoom dstwidth - %d\n", zoom.dw);
        break;
      case 'e':
        zoom.dh = Number(optarg);
        printf("player zoom dstheight - %d\n", zoom.dh);
        break;
      case 'c':
        info.pipType = Number(optarg);
        printf("player pipType - %d\n", info.pipType);
        break;
      // The colon after t in the option string makes getopt consume its value too.
      case 't':  // accepted and ignored
        break;
      default:  // getopt has said what was wrong; the option is skipped
        break;
    }
  }
  fflush(stdout);
  return 1;
}
