/*
 * Runs the recorder's command-line parser over a table of argument lists and compares both the
 * options it returns and the lines it prints. Each case gets its own argv, built the way main
 * receives it, and its own capture. A second test checks the fixed text printed at start and end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rec_test_support.h"
#include "roadrec/record_main.h"

namespace {

// One command line with everything expected from it. The lines must match the output completely,
// so an empty list means that nothing may be printed.
struct Case {
  std::vector<std::string> args;  // after the program name
  int waitMode;
  int recordMode;
  int rear[3];
  int timelapse;
  int factory;
  bool help;
  std::vector<std::string> lines;  // printed, in order
};

const std::vector<std::string> kUsage = {
    "----------------------------------------",
    "Usage: ./roadrec [OPTION]",
    "----------------------------------------",
    "-h       : help",
    "-r [0~2] : 0-drive,1-park,2-live",
    "-c [0,1] : 0-front,1-front+rear,2-front+rear+rear",
    "-t [0,1] : 0-motion,1-timelapse",
    "-f [0,1] : 0-factory off,1-factory on",
};

// The -c value sets that many rear flags: 2 gives {1, 1, 0}. Values outside 1 to 3 leave all three
// at 0, yet are printed as given. Attached and separate values, "-c3" and "-c 3", count the same.
const Case kCases[] = {
    {{}, 1, 0, {0, 0, 0}, 0, 0, false, {"record wait mode."}},
    {{"-c", "1"}, 0, 0, {1, 0, 0}, 0, 0, false, {"record ch - 1"}},
    {{"-c", "2"}, 0, 0, {1, 1, 0}, 0, 0, false, {"record ch - 2"}},
    {{"-c3"}, 0, 0, {1, 1, 1}, 0, 0, false, {"record ch - 3"}},
    {{"-c", "4"}, 0, 0, {0, 0, 0}, 0, 0, false, {"record ch - 4"}},
    {{"-c", "0"}, 0, 0, {0, 0, 0}, 0, 0, false, {"record ch - 0"}},
    {{"-c", "-1"}, 0, 0, {0, 0, 0}, 0, 0, false, {"record ch - -1"}},
    {{"-r2", "-c2", "-f1"}, 0, 2, {1, 1, 0}, 0, 1, false, {"record mode - 2", "record ch - 2"}},
    {{"-r", "1", "-t", "1"}, 0, 1, {0, 0, 0}, 1, 0, false, {"record mode - 1", "record timelapse - 1"}},
    // Anything at all on the command line ends the wait mode.
    {{"-x"}, 0, 0, {0, 0, 0}, 0, 0, false, {}},
    {{"plain"}, 0, 0, {0, 0, 0}, 0, 0, false, {}},
    {{"-z", "-r1"}, 0, 1, {0, 0, 0}, 0, 0, false, {"record mode - 1"}},
    // An option without its value is ignored.
    {{"-r"}, 0, 0, {0, 0, 0}, 0, 0, false, {}},
    {{"-r", "abc"}, 0, 0, {0, 0, 0}, 0, 0, false, {"record mode - 0"}},
    {{"-h"}, 0, 0, {0, 0, 0}, 0, 0, true, kUsage},
};

// Splits at each newline. An empty line in the middle is kept, a final newline adds no extra
// entry, and a last line without one still counts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(RecordCommandLine, TableOfOptions) {
  for (const Case& c : kCases) {
    std::vector<std::string> argvText{"roadrec"};
    argvText.insert(argvText.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into argvText, which must not grow or change until the parser has
    // returned.
    for (auto& a : argvText) argv.push_back(&a[0]);
    // argv ends in a null pointer, as it does for main; the count passed below leaves it out.
    argv.push_back(nullptr);
    std::string label = "args:";
    for (const auto& a : c.args) label += " " + a;

    Capture out;
    RECORD_OPTIONS o = RecordParseCommandLine(static_cast<int>(argvText.size()), argv.data());
    std::string text = out.Take();

    EXPECT_EQ(o.waitMode, c.waitMode) << label;
    EXPECT_EQ(o.recordMode, c.recordMode) << label;
    EXPECT_EQ(o.rearFlags[0], c.rear[0]) << label;
    EXPECT_EQ(o.rearFlags[1], c.rear[1]) << label;
    EXPECT_EQ(o.rearFlags[2], c.rear[2]) << label;
    EXPECT_EQ(o.timelapse, c.timelapse) << label;
    EXPECT_EQ(o.factory, c.factory) << label;
    EXPECT_EQ(o.help, c.help) << label;
    EXPECT_EQ(Lines(text), c.lines) << label;
  }
}

// The first six lines come from the banner and the last three from the end text.
TEST(RecordCommandLine, BannerAndEndLines) {
  Capture out;
  RecordPrintBanner();
  RecordPrintEnd();
  std::vector<std::string> lines = Lines(out.Take());
  ASSERT_EQ(lines.size(), 9u);
  const std::string dashes(40, '-');
  EXPECT_EQ(lines[0], dashes);
  EXPECT_EQ(lines[1], " Rivozedi Recorder Info");
  EXPECT_EQ(lines[2], dashes);
  // What follows the prefix depends on the build, so only the prefix and a comma separator are
  // checked.
  EXPECT_EQ(lines[3].rfind(" Build   - ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(", "), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4], " Version - 0.20");
  EXPECT_EQ(lines[5], dashes);
  EXPECT_EQ(lines[6], dashes);
  EXPECT_EQ(lines[7], "            record stoppped             ");
  EXPECT_EQ(lines[8], dashes);
}

}  // namespace
