// The scenario on a board root: the dictionaries in "/mnt/mmc/dms", stills of
// an open, a closed, a turned and an empty frame, and the probe's lines.
#include <regex>
#include <sstream>

#include "kit_fixture.h"

namespace facekit {
namespace {

// One line of the probe's output. A faces value of -1 marks a line that matched neither form, so
// it fails a check for 0 faces as well as one for 1.
struct ProbeLine {
  int faces = -1;
  int a0 = 0, b0 = 0, a1 = 0, b1 = 0, angle = 0, code = 0;
};

ProbeLine ParseLine(const std::string& line) {
  ProbeLine p;
  std::smatch m;
  // The box is skipped as two words without blanks. In "eye0 a 40 b 6" the groups give a0 = 40 and
  // b0 = 6; only the angle may be negative. Both patterns are tied to the line's end, so trailing
  // text makes a line unreadable.
  static const std::regex full(
      R"(: faces (\d+) box \S+ \S+ eye0 a (\d+) b (\d+) eye1 a (\d+) b (\d+) angle (-?\d+) code (\d+)$)");
  static const std::regex none(R"(: faces 0$)");
  if (std::regex_search(line, m, full)) {
    p.faces = std::stoi(m[1]);
    p.a0 = std::stoi(m[2]);
    p.b0 = std::stoi(m[3]);
    p.a1 = std::stoi(m[4]);
    p.b1 = std::stoi(m[5]);
    p.angle = std::stoi(m[6]);
    p.code = std::stoi(m[7]);
  } else if (std::regex_search(line, none)) {
    p.faces = 0;
  }
  return p;
}

TEST(ProbeTest, StillsOnABoardRootGiveTheExpectedSequence) {
  sim::TempRoot root;
  ASSERT_TRUE(root.ok());
  ASSERT_EQ(RunTool({Tool("facegen"), "dicts", root.Host("/mnt/mmc/dms")}).status, 0);
  std::vector<std::string> stills;
  for (const char* pose : {"open", "closed", "yaw -25", "none"}) {
    // The name is built before the push, so the files are 0.pgm to 3.pgm in the order of the
    // poses, which is also the order expected of the lines.
    stills.push_back(root.path() + "/" + std::to_string(stills.size()) + ".pgm");
    RunResult r = RunTool({Tool("facegen"), "still", "--pose", pose, "-o", stills.back()});
    ASSERT_EQ(r.status, 0) << r.out;
  }
  std::vector<std::string> argv = {Tool("pfidprobe")};
  argv.insert(argv.end(), stills.begin(), stills.end());
  RunResult r = RunTool(argv, {"BB_ROOT=" + root.path()});
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream in(r.out);
  std::vector<ProbeLine> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(ParseLine(l));
  // The output holds stderr too, so a stray message from the probe would also break this count.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  const ProbeLine &open = lines[0], &closed = lines[1], &turned = lines[2], &empty = lines[3];
  EXPECT_EQ(open.faces, 1) << r.out;
  // The ratio limit of 0.15 in whole numbers: a = 40 and b = 6 give 600 against 600, which just
  // counts as open.
  EXPECT_GE(open.b0 * 100, open.a0 * 15);
  EXPECT_GE(open.b1 * 100, open.a1 * 15);
  EXPECT_LE(std::abs(open.angle), 9);
  EXPECT_EQ(closed.faces, 1) << r.out;
  EXPECT_GT(closed.b0, 0);
  EXPECT_LT(closed.b0 * 100, closed.a0 * 15);
  EXPECT_LT(closed.b1 * 100, closed.a1 * 15);
  EXPECT_EQ(turned.faces, 1) << r.out;
  EXPECT_EQ(turned.code, 1);
  EXPECT_NEAR(turned.angle, -25, 5);
  EXPECT_EQ(empty.faces, 0) << r.out;
}

// The dictionaries are left out of the root on purpose. The still is valid, so the exit status of
// 1 and the two messages come from the failed start and not from a bad picture.
TEST(ProbeTest, WithoutDictionariesTheKitDoesNotStart) {
  sim::TempRoot root;
  std::string still = root.Host("/tmp.pgm");
  ASSERT_EQ(RunTool({Tool("facegen"), "still", "-o", still}).status, 0);
  RunResult r = RunTool({Tool("pfidprobe"), still}, {"BB_ROOT=" + root.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("did not start"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[PFID] "), std::string::npos) << r.out;
}

}  // namespace
}  // namespace facekit
