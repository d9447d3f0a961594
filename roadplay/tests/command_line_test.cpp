// The options of roadplay: the start request and the echo of each option.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "roadplay/player.h"
#include "test_support.h"

namespace {

// What one run of the parser leaves behind: its return value, the filled start request and the
// text it printed.
struct Parsed {
  int result;
  PLAYER_START start;
  std::string out;
};

// Takes the arguments by value because the program name goes in front and argv needs writable
// strings. The pointers are collected after the insert, which could move the strings and leave
// earlier pointers dangling.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "roadplay");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  // argv ends in a null pointer, as in main, while the count passed below leaves it out.
  argv.push_back(nullptr);
  Parsed p;
  PlayerStartDefaults(&p.start);
  // Capture starts after the defaults are set, so the text taken is what the parser alone printed.
  CaptureStdout out;
  p.result = PlayerParseCommandLine(static_cast<int>(args.size()), argv.data(), &p.start);
  p.out = out.Take();
  return p;
}

TEST(CommandLine, Defaults) {
  Parsed p = Parse({});
  const ROADPLAY_INFO& i = p.start.info;
  EXPECT_EQ(p.result, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(i.playSpeed, 1);
  EXPECT_EQ(i.zoom.step, 0);
  EXPECT_EQ(i.zoom.sw, 480);
  EXPECT_EQ(i.zoom.sh, 320);
  EXPECT_EQ(i.zoom.dw, 480);
  EXPECT_EQ(i.zoom.dh, 320);
  EXPECT_EQ(i.zoom.pip, 2);
  EXPECT_EQ(i.zoom.lw, 480);
  EXPECT_EQ(i.zoom.lh, 320);
  EXPECT_EQ(i.pipPos, 1);
  EXPECT_EQ(i.pipType, 2);
  EXPECT_EQ(i.filePath[0][0], '\0');
  EXPECT_EQ(p.start.refused, 0);
}

// Runs each option alone on fresh defaults, so a value can't come from an earlier row.
TEST(CommandLine, EachOptionSetsItsFieldAndEchoes) {
  struct Case {
    std::string arg;
    const char* echo;
    // One of the two member pointers is null in each row, and the other tells whether the value
    // lies in the info itself or in its zoom part.
    int ROADPLAY_INFO::*field;
    int ROADPLAY_ZOOM::*zoomField;
    int value;
  };
  // A value may be negative, as "-s-3" gives -3, and text without digits counts as 0, as in "-sx".
  const Case cases[] = {
      {"-s-3", "player playSpeed - -3\n", &ROADPLAY_INFO::playSpeed, nullptr, -3},
      {"-sx", "player playSpeed - 0\n", &ROADPLAY_INFO::playSpeed, nullptr, 0},
      {"-z2", "player zoom Step - 2\n", nullptr, &ROADPLAY_ZOOM::step, 2},
      {"-x12", "player zoom OffsetX - 12\n", nullptr, &ROADPLAY_ZOOM::x, 12},
      {"-y34", "player zoom OffsetY - 34\n", nullptr, &ROADPLAY_ZOOM::y, 34},
      {"-w640", "player zoom srcwidth - 640\n", nullptr, &ROADPLAY_ZOOM::sw, 640},
      {"-h320", "player zoom srcheight - 320\n", nullptr, &ROADPLAY_ZOOM::sh, 320},
      {"-h200", "player zoom srcheight - 200\n", nullptr, &ROADPLAY_ZOOM::sh, 200},
      {"-d800", "player zoom dstwidth - 800\n", nullptr, &ROADPLAY_ZOOM::dw, 800},
      {"-e480", "player zoom dstheight - 480\n", nullptr, &ROADPLAY_ZOOM::dh, 480},
      {"-c3", "player pipType - 3\n", &ROADPLAY_INFO::pipType, nullptr, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    Parsed p = Parse({c.arg});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.out, c.echo);
    int got = c.field ? p.start.info.*c.field : p.start.info.zoom.*c.zoomField;
    EXPECT_EQ(got, c.value);
  }
  // -t is taken and ignored.
  Parsed t = Parse({"-t5"});
  EXPECT_EQ(t.out, "");
  Parsed d;
  PlayerStartDefaults(&d.start);
  // Compares the whole request byte by byte, so a change to a field that no other check names
  // would show too.
  EXPECT_EQ(memcmp(&t.start, &d.start, sizeof d.start), 0);
}

// Empty items in the list are skipped and items past the fourth are dropped: "a,,b,c,d,e" fills
// the slots with a, b, c and d. One refused item empties the whole list, so "a" is not kept beside
// a path of 64 characters.
TEST(CommandLine, FilesFillTheSlotsInOrder) {
  struct Case {
    std::string arg;
    std::vector<std::string> slots;
    int type;
    int refused;
  };
  // One character too many: a path of 63 is taken and one of 64 is refused. The limit on the whole
  // list shows in the last two rows, where 255 commas pass and 256 do not.
  const std::string p64(64, 'p');
  const std::string p63 = "/" + std::string(62, 'p');
  const Case cases[] = {
      {"-fa,,b,c,d,e", {"a", "b", "c", "d"}, 0, 0},
      {"-f,x.JPG", {"x.JPG"}, 1, 0},
      {"-fx.jpeg", {"x.jpeg"}, 0, 0},
      {"-fx.avi,y.jpg", {"x.avi", "y.jpg"}, 0, 0},
      {"-fpic.Jpg", {"pic.Jpg"}, 1, 0},
      {"-f,,", {}, 0, 0},
      {"-f" + p63, {p63}, 0, 0},
      {"-f" + p64, {}, 0, 1},
      {"-fa," + p64, {}, 0, 1},
      {"-f" + std::string(255, ','), {}, 0, 0},
      {"-f" + std::string(256, ','), {}, 0, 1},
  };
  for (const Case& c : cases) {
    // The longest rows hold over 250 characters, so the trace shows just the first 20.
    SCOPED_TRACE(c.arg.substr(0, 20));
    Parsed p = Parse({c.arg});
    EXPECT_EQ(p.start.refused, c.refused);
    std::string echo;
    for (size_t i = 0; i < 4; ++i) {
      // Slots the row doesn't list must be empty, which also proves that a refused list left
      // nothing behind.
      std::string want = i < c.slots.size() ? c.slots[i] : "";
      EXPECT_EQ(p.start.info.filePath[i], want) << i;
      // The type belongs to the whole list and is repeated in the line of each file. With
      // "x.avi,y.jpg" both lines say type 0, although the second name ends in jpg.
      if (!want.empty()) echo += "player filepath - " + want + ", type:" + std::to_string(c.type) + "\n";
    }
    EXPECT_EQ(p.start.info.playFileType, c.type);
    // For a refused list only the fields are checked, and its output is left open.
    if (!c.refused) {
      EXPECT_EQ(p.out, echo);
    }
  }
}

// Parsing stops at -H: the speed before it is echoed, the zoom step after it is not, and the
// result 0 sets this run apart from the normal 1.
TEST(CommandLine, HelpPrintsTheUsageAndEnds) {
  Parsed p = Parse({"-s2", "-H", "-z1"});
  EXPECT_EQ(p.result, 0);
  const std::string dashes(40, '-');
  EXPECT_EQ(p.out, "player playSpeed - 2\n" + dashes + "\nUsage: ./roadplay [OPTION] [FILE]\n" + dashes +
                       "\n"
                       "-h                   : help\n"
                       "-f [FILE]            : play file path\n"
                       "-s [-4(REW)~4(FF)]  : play Speed\n"
                       "-z [0(1X)~2(4X)]   : zoom Step\n"
                       "-x [0~width]         : zoom offset x\n"
                       "-y [0-height]        : zoom offset y\n"
                       "-w [width]           : zoom source width\n"
                       "-h [height]          : zoom source height\n"
                       "-d [width]           : zoom dest width\n"
                       "-e [height]          : zoom dest height\n"
                       "-c [2,3]             : play channel. 2 - front, 3 - rear\n");
}

}  // namespace
