/*
 * Feeds short pieces of code to the scanner as text and compares how many findings come back; no
 * source is read from disk. Count makes the same two passes as the tool, constants first and then
 * the scan, on one piece of code. Two tables pair code that must be reported with similar code
 * that must not. The last two tests cover constants gathered from separate texts and the line
 * given in a finding.
 */
#include "source_scan.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  // Printed when the row fails, since the rows of a table share one EXPECT_EQ.
  const char* what;
  // Never opened; its leading folder decides whether the board-path rule applies.
  const char* path;
  const char* code;
  // The exact number, so reporting the same call twice fails as well.
  int findings;
};

// Works on a copy of the constants, so a macro defined in one row cannot change the result of the
// next.
int Count(const Case& c, const srccheck::Constants& constants = {}) {
  srccheck::Constants all = constants;
  srccheck::CollectConstants(c.code, &all);
  return static_cast<int>(srccheck::ScanSource(c.path, c.code, all).size());
}

TEST(SourceScanTest, ShellCallsAreFoundEverywhere) {
  // The paths mix application, board layer and simulator because the shell rules exempt no folder.
  // The rows with 0 rely on whole tokens: file_system is one identifier and does not contain a
  // call of system, and text inside a literal is a single string token.
  const Case cases[] = {
      {"system", "roadctl/app/a.cpp", R"(int f() { return system("reboot"); })", 1},
      {"std::system", "roadctl/app/a.cpp", R"(std::system(cmd);)", 1},
      {"global scope", "roadctl/app/a.cpp", R"(::system(cmd);)", 1},
      {"popen in the board layer", "platform/board/src/x.cpp", R"(FILE* f = popen("ls", "r");)", 1},
      {"popen in the simulator", "sim/src/x.cpp", R"(popen(cmd, "r");)", 1},
      {"exec of a shell", "sim/src/x.cpp", R"(execl("/bin/sh", "sh", "-c", line, nullptr);)", 1},
      {"runner with a shell", "roadrec/x.cpp", R"(BoardCommand cmd("sh"); cmd.Arg("-c");)", 1},
      {"runner with bash", "roadrec/x.cpp", R"(BoardCommand{"/bin/bash"}.Run();)", 1},
      {"in a comment", "roadctl/app/a.cpp", "// never system() or popen()\n/* system(x) */ int a;", 0},
      {"in a string", "roadctl/app/a.cpp", R"x(Log("system(%s) failed");)x", 0},
      {"in a raw string", "roadctl/app/a.cpp", "const char* s = R\"(system(\"x\"))\";", 0},
      {"a member", "roadctl/app/a.cpp", R"(obj.system(1); p->popen(2);)", 0},
      {"another scope", "roadctl/app/a.cpp", R"(Audio::system(1);)", 0},
      {"a longer name", "roadctl/app/a.cpp", R"(file_system(1); systemd(2); System(3);)", 0},
      {"the word alone", "roadctl/app/a.cpp", R"(int system = 1; bool popen;)", 0},
      {"the runner", "roadctl/app/a.cpp", R"(BoardCommand cmd("stty"); cmd.Arg("sh");)", 0},
  };
  // EXPECT_EQ goes on after a failure, so one run names each failing row.
  for (const Case& c : cases) EXPECT_EQ(Count(c), c.findings) << c.what;
}

TEST(SourceScanTest, BoardPathsStraightToTheSystemAreFoundOutsideTheBoardLayer) {
  // What counts is the first token of an argument. "/mnt/mmc/" + name starts with the literal and
  // is reported, while root + "/mnt/mmc/x" starts with a name that is no known constant and
  // passes. f.open(...) is reported too, because the path rule, unlike the one for system(), does
  // not ask whether the call is a member.
  const Case cases[] = {
      {"fopen", "roadctl/drivers/gps.cpp", R"(FILE* f = fopen("/mnt/mmc/.CONFIG/gps.log", "r");)", 1},
      {"open", "roadctl/drivers/gps.cpp", R"(int fd = ::open("/dev/ttyS4", O_RDWR);)", 1},
      {"each path of rename", "roadrec/a.cpp", R"(rename("/mnt/mmc/a", "/mnt/mmc1/b");)", 2},
      {"stat of a folder", "roadrec/a.cpp", R"(struct stat st; stat("/mnt/mmc", &st);)", 1},
      {"opendir of /tmp", "roadrec/a.cpp", R"(opendir("/tmp/");)", 1},
      {"access of sysfs", "roadctl/drivers/a.cpp", R"(if (access("/sys/class/gpio/gpio195", F_OK) == 0) {})", 1},
      {"proc", "roadctl/app/a.cpp", R"(std::ifstream in("/proc/meminfo");)", 1},
      {"a stream made at once", "roadctl/app/a.cpp", R"(std::ofstream{"/mnt/userdata/x"} << 1;)", 1},
      {"a stream opened later", "roadctl/app/a.cpp", R"(f.open("/mnt/userdata/x");)", 1},
      {"exec", "roadrec/a.cpp", R"(execv("/mnt/blackbox/bin/clipmend", argv);)", 1},
      {"joined literals", "roadrec/a.cpp", R"(fopen("/mnt" "/mmc/x", "r");)", 1},
      {"a std::string", "roadrec/a.cpp", R"(unlink(std::string("/mnt/mmc/x").c_str());)", 1},
      {"a literal joined to a name", "roadrec/a.cpp", R"(unlink(("/mnt/mmc/" + name).c_str());)", 1},
      {"a macro", "roadrec/a.cpp", "#define SD_ROOT \"/mnt/mmc\"\nint r = mkdir(SD_ROOT, 0755);", 1},
      {"a constant", "roadrec/a.cpp", "constexpr char kCard[] = \"/mnt/mmc\";\nDIR* d = opendir(kCard);", 1},
      {"std::filesystem", "roadrec/a.cpp", R"(std::filesystem::exists("/mnt/mmc");)", 1},
      {"fs alias", "roadrec/a.cpp", R"(fs::remove_all("/tmp/x");)", 1},
      {"the exact folder", "roadrec/a.cpp", R"(chdir("/tmp");)", 1},
      {"through BoardPath", "roadrec/a.cpp", R"(fopen(BoardPath("/mnt/mmc/x").c_str(), "r");)", 0},
      {"through a wrapper", "roadrec/a.cpp", R"(BoardFopen("/mnt/mmc/x", "r"); BoardOpen("/dev/ttyS4", 0);)", 0},
      {"a root in front", "roadrec/tests/a.cpp", R"(std::ofstream f(root + "/mnt/mmc/x");)", 0},
      {"a macro through BoardPath", "roadrec/a.cpp", "#define SD \"/mnt/mmc\"\nmkdir(BoardPath(SD).c_str(), 0755);", 0},
      {"a host path", "roadrec/a.cpp", R"(fopen("/etc/passwd", "r"); open("relative/x", 0);)", 0},
      {"/dev/null", "roadrec/a.cpp", R"(int fd = open("/dev/null", O_RDWR);)", 0},
      {"own process", "roadrec/a.cpp", R"(readlink("/proc/self/exe", buf, n);)", 0},
      {"a longer folder name", "roadrec/a.cpp", R"(fopen("/mntx/a", "r"); fopen("/system/x", "r");)", 0},
      {"not a call", "roadrec/a.cpp", R"(const char* p = "/mnt/mmc"; Log("open /dev/ttyS4"); Open("/dev/x");)", 0},
      {"in a comment", "roadrec/a.cpp", "// fopen(\"/mnt/mmc/x\", \"r\")\nint a;", 0},
      {"the board layer", "platform/board/src/a.cpp", R"(int fd = open("/dev/null", O_RDONLY); stat("/sys/x", &st);)", 0},
      {"the simulator", "sim/src/a.cpp", R"(mkdir("/tmp/x", 0755);)", 0},
      {"a platform library", "platform/libcomponent/src/a.cpp", R"(opendir("/proc");)", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Count(c), c.findings) << c.what;
}

TEST(SourceScanTest, ConstantsOfOtherFilesCount) {
  // Filled from two texts by separate calls, in the way the tool gathers constants from its files
  // before scanning.
  srccheck::Constants constants;
  srccheck::CollectConstants("#define CARD_ROOT \"/mnt/mmc\"\nconstexpr const char* kGpsPort = \"/dev/ttyS4\";",
                             &constants);
  // Both definitions have the right form, but gps.log and x are not board paths, so the size stays
  // at 2.
  srccheck::CollectConstants("#define LOG_NAME \"gps.log\"\nconst char* kName = \"x\";", &constants);
  EXPECT_EQ(constants.size(), 2u) << "only constants that hold a board path";
  // The code defines neither name, so both findings can come only from the map passed in.
  Case c{"use", "roadctl/drivers/gps.cpp", "int fd = open(kGpsPort, O_RDWR); FILE* f = fopen(CARD_ROOT, \"r\");", 2};
  EXPECT_EQ(Count(c, constants), 2);
}

TEST(SourceScanTest, FindingsNameTheLine) {
  std::string code = "int a;\n/* a\ncomment */\nconst char* s = \"x\\\n\";\nfopen(\"/mnt/mmc/x\", \"r\");\n";
  std::vector<srccheck::Finding> f = srccheck::ScanSource("roadrec/a.cpp", code, {});
  // ASSERT_EQ ends the test here, because f[0] below needs an element.
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].line, 6);
  EXPECT_NE(f[0].message.find("/mnt/mmc/x"), std::string::npos);
}

}  // namespace
