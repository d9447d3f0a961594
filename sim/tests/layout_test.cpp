#include <gtest/gtest.h>
#include <limits.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "board/board_command.h"
#include "common/ipc_message.h"
#include "libcomponent/libcomponent.h"
#include "sim/board_data.h"
#include "sim/layout.h"
#include "sim/standin.h"
#include "sim/temp_root.h"

namespace {

const std::string kBoardsim = std::string(BB_BIN_DIR) + "/boardsim";

std::string Text(const std::string& host_path) { return HostFileText(host_path); }

// False for a missing path as well as for a file; stat follows links, so a link to a folder counts
// as one.
bool IsFolder(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    // The layout comes before the root is put to use, because the commands the tests run are
    // looked up in it.
    ASSERT_EQ(sim::InitRoot(root_.path(), kBoardsim), 1);
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }
  sim::TempRoot root_;
};

TEST_F(LayoutTest, FoldersAndDeviceFiles) {
  for (const char* dir : {"/mnt/mmc", "/mnt/mmc1", "/mnt/userdata", "/mnt/blackbox/bin", "/mnt/blackbox/res",
                          "/tmp", "/dev", "/bin", "/sbin", "/usr/bin", "/usr/sbin", "/sim/status"})
    EXPECT_TRUE(IsFolder(root_.Host(dir))) << dir;
  EXPECT_EQ(Text(root_.Host("/sys/class/gpio/export")), "");
  EXPECT_EQ(Text(root_.Host("/sys/class/gpio/unexport")), "");
  // The expected texts and lines come from the simulator's own tables, so a new entry there is
  // checked here without a change to this test.
  for (const sim::DeviceFile& f : sim::BoardDeviceFiles()) EXPECT_EQ(Text(root_.Host(f.path)), f.text) << f.path;
  for (const sim::LineInfo& line : sim::BoardLines()) {
    std::string dir = sim::GpioDir(line.number);
    EXPECT_EQ(Text(root_.Host(dir + "/direction")), line.dir == sim::LineDir::kIn ? "in\n" : "out\n") << line.number;
    // A line starts at its idle level, which need not be 0.
    EXPECT_EQ(Text(root_.Host(dir + "/value")), std::to_string(line.idle) + "\n") << line.number;
  }
  EXPECT_FALSE(IsFolder(root_.Host("/sys/class/gpio/gpio300"))) << "a line the board lacks";
}

// The recorder's resources: both image-tuning lists with their four keys,
// each naming a tuning file that exists, the overlay font and the GUI font.
TEST_F(LayoutTest, ImageTuningListsAndFonts) {
  for (const char* kind : {"wdr", "linear"}) {
    std::string list = Text(root_.Host(std::string("/mnt/blackbox/bin/isp-ini/") + kind + "/isp-config.ini"));
    for (const char* key : {"NORMAL", "TIMELAPSE", "NORMAL_NV", "TIMELAPSE_NV"}) {
      // The newline in front ties the key to the start of a line, and the " = " after it keeps
      // NORMAL from matching NORMAL_NV. It also means that no key may stand on the very first line
      // of the list.
      std::string line = std::string("\n") + key + " = /mnt/blackbox/bin/isp-ini/" + kind + "/";
      size_t at = list.find(line);
      ASSERT_NE(at, std::string::npos) << kind << " " << key;
      // The path runs from the first slash after the key to the end of the line. It is a board
      // path, so it is looked up under the root.
      size_t from = list.find('/', at);
      std::string file = list.substr(from, list.find('\n', from) - from);
      EXPECT_FALSE(Text(root_.Host(file)).empty()) << file;
    }
  }
  const std::pair<const char*, const char*> fonts[] = {{sim::kOverlayFontPath, sim::kHostOverlayFont},
                                                       {sim::kGuiFontPath, sim::kHostGuiFont}};
  for (const auto& font : fonts) {
    // A host without this font cannot show the link, so that font is passed over.
    if (access(font.second, R_OK) != 0) continue;
    // readlink adds no NUL. The zeroed buffer and the size less one make sure that the text is
    // closed.
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(root_.Host(font.first).c_str(), target, sizeof(target) - 1), 0) << font.first;
    EXPECT_STREQ(target, font.second);
  }
}

// The power-on state: ignition on (active low), 12.6 V, 45 degrees, keys
// released, no rear camera, GPS supply rail off.
TEST_F(LayoutTest, PowerOnDefaults) {
  struct Want {
    const char* path;
    const char* text;
  } want[] = {
      {"/sys/class/gpio/gpio227/value", "0\n"},
      {"/sys/class/gpio/gpio228/value", "0\n"},
      {"/sys/class/gpio/gpio200/value", "1\n"},
      {"/sys/class/gpio/gpio201/value", "1\n"},
      {"/sys/class/gpio/gpio199/value", "1\n"},
      {"/sys/class/gpio/gpio0/value", "1\n"},
      {"/sys/devices/platform/gpadc_iio/gp1data", "1640\n"},
      {"/sys/devices/virtual/thermal/thermal_zone0/temp", "45000\n"},
      {"/sys/devices/platform/n3/status", "0\n"},
      {"/sys/devices/platform/qj_gpspwr/mode", "0\n"},
      {"/sys/devices/platform/ext-watchdog/enable", "1\n"},
  };
  for (const Want& w : want) EXPECT_EQ(Text(root_.Host(w.path)), w.text) << w.path;
  // Ties the raw reading in the table to the voltage it stands for: 1640 must convert to 12600 mV,
  // that is 12.6 V.
  EXPECT_EQ(sim::MillivoltsAfterDrop(sim::AdcToMillivolts(1640), false), 12600);
}

// The memory report reads at most 45 lines and stops after CmaFree.
TEST_F(LayoutTest, MeminfoHasTheFieldsTheMemoryReportReads) {
  std::ifstream in(root_.Host("/proc/meminfo"));
  std::string line;
  int lines = 0;
  // cma_free starts at -1 because 0 is a valid reading: only a missing line can then fail the
  // check for at least 0.
  long total = 0, free_kb = 0, buffers = 0, cached = 0, cma_total = 0, cma_free = -1;
  // The loop stops at CmaFree, so CmaTotal has to stand before it, and both within the first 45
  // lines.
  while (lines < 45 && std::getline(in, line)) {
    ++lines;
    std::istringstream s(line);
    std::string key;
    long kb;
    // Reads the name with its colon and the number; the unit after them is left unread.
    s >> key >> kb;
    if (key == "MemTotal:") total = kb;
    if (key == "MemFree:") free_kb = kb;
    if (key == "Buffers:") buffers = kb;
    if (key == "Cached:") cached = kb;
    if (key == "CmaTotal:") cma_total = kb;
    if (key == "CmaFree:") {
      cma_free = kb;
      break;
    }
  }
  EXPECT_GT(total, 0);
  EXPECT_GT(total - free_kb - buffers - cached, 0);
  EXPECT_GT(cma_total, 0);
  EXPECT_GE(cma_free, 0);
  EXPECT_LE(cma_free, cma_total);
}

// Every machine command resolves to its stand-in, which records the call and
// ends with the status set for its name.
TEST_F(LayoutTest, EveryMachineCommandHasAStandin) {
  ASSERT_EQ(sim::Standins().size(), BoardMachineCommands().size());
  int i = 0;
  for (const sim::Standin& s : sim::Standins()) {
    SCOPED_TRACE(s.name);
    char target[PATH_MAX] = {};
    ASSERT_GT(readlink(root_.Host(s.dir + "/" + s.name).c_str(), target, sizeof(target) - 1), 0);
    EXPECT_EQ(std::string(target), kBoardsim);
    // The statuses 0, 1 and 2 take turns, so neighbouring commands differ and a status kept under
    // the wrong name is noticed.
    ASSERT_EQ(sim::SetStandinStatus(root_.path(), s.name, i % 3), 1);
    BoardResult r;
    // Arg passes its word unchanged, while Path turns a board path into the host path under the
    // root, as the expected arguments below show.
    BoardCommand(s.name).Arg("x").Path("/mnt/mmc").Run(&r);
    EXPECT_EQ(r.status, i % 3);
    sim::Call call = sim::ReadCalls(root_.path()).back();
    EXPECT_EQ(call.name, s.name);
    std::vector<std::string> want{s.name, "x", root_.Host("/mnt/mmc")};
    EXPECT_EQ(call.argv, want);
    ++i;
  }
  // One record for each command: nothing was recorded twice or lost.
  EXPECT_EQ(sim::ReadCalls(root_.path()).size(), sim::Standins().size());
}

TEST_F(LayoutTest, ABadStatusFileFailsTheStandin) {
  std::ofstream(root_.Host("/sim/status/umount")) << "busy\n";
  BoardResult r;
  EXPECT_EQ(BoardCommand("umount").Path("/mnt/mmc").Run(&r), 0);
  EXPECT_EQ(r.status, 1);
  std::ofstream(root_.Host("/sim/status/umount")) << "300\n";
  EXPECT_EQ(BoardCommand("umount").Path("/mnt/mmc").Run(&r), 0);
  EXPECT_EQ(r.status, 1);
}

TEST_F(LayoutTest, InitAgainKeepsTheRoot) {
  std::ofstream(root_.Host("/mnt/mmc/clip.avi")) << "data";
  // The second call, this time with a slash at the end, must recognise its own root and leave the
  // files on it alone.
  ASSERT_EQ(sim::InitRoot(root_.path() + "/", kBoardsim), 1);
  EXPECT_EQ(Text(root_.Host("/mnt/mmc/clip.avi")), "data");
  EXPECT_EQ(BoardCommand("reboot").Arg("-nf").Run(), 1);
}

TEST(LayoutRefusalTest, OnlyAnEmptyOrOwnFolderBecomesARoot) {
  sim::TempRoot foreign;
  ASSERT_TRUE(foreign.ok());
  std::ofstream(foreign.Host("/keep.txt")) << "mine";
  std::string file = foreign.Host("/keep.txt");
  // In turn: the host's own root in two spellings, a relative path, an empty one, a folder with
  // somebody's file in it, and a plain file.
  for (const std::string& root : {std::string("/"), std::string("//"), std::string("relative/root"),
                                  std::string(""), foreign.path(), file}) {
    SCOPED_TRACE(root);
    EXPECT_EQ(sim::InitRoot(root, kBoardsim), -1);
  }
  EXPECT_FALSE(IsFolder(foreign.Host("/sim"))) << "nothing was laid into the foreign folder";

  sim::TempRoot parent;
  ASSERT_TRUE(parent.ok());
  // Neither /new nor /new/board exists yet, so the missing parent is made too.
  EXPECT_EQ(sim::InitRoot(parent.Host("/new/board"), kBoardsim), 1) << "a missing folder is made";
  EXPECT_TRUE(IsFolder(parent.Host("/new/board/mnt/mmc")));
}

// The keys of a root's queues, made here for the test.
std::vector<int> MakeQueues(const std::string& root) {
  // A queue's key depends on the current board root as well as on the type, so the root is set
  // while the keys are worked out.
  BoardSetRootForTest(root);
  std::vector<int> keys;
  for (int32_t type : kIpcQueueTypes) {
    keys.push_back(IPCMessageKey(type));
    // IPC_EXCL makes msgget fail if a queue with this key exists already, so two roots that shared
    // a key would show up here.
    EXPECT_GE(msgget(keys.back(), IPC_CREAT | IPC_EXCL | 0600), 0) << type;
  }
  BoardSetRootForTest("");
  return keys;
}

int QueuesLeft(const std::vector<int>& keys) {
  int left = 0;
  // Without IPC_CREAT msgget only finds queues that exist, so the counting makes none.
  for (int key : keys) left += msgget(key, 0) >= 0 ? 1 : 0;
  return left;
}

// Queues that nobody removed go with their root, and only with theirs.
TEST(TempRootTest, TheRootsQueuesGoWithIt) {
  sim::TempRoot other;
  ASSERT_TRUE(other.ok());
  std::vector<int> other_keys = MakeQueues(other.path());
  // Declared outside the block, because the keys are needed after the root is gone.
  std::vector<int> keys;
  {
    sim::TempRoot root;
    ASSERT_TRUE(root.ok());
    keys = MakeQueues(root.path());
    ASSERT_EQ(QueuesLeft(keys), kIpcQueueTypeCount);
  }
  // Leaving the block destroyed the root, and its queues with it; those of the other root, still
  // in scope, must all be left.
  EXPECT_EQ(QueuesLeft(keys), 0);
  EXPECT_EQ(QueuesLeft(other_keys), kIpcQueueTypeCount);
}

// The command line, run as the simulator would be, from another board root.
TEST(BoardsimProgramTest, InitLaysOutARoot) {
  // tools only holds the program to run; board is the empty folder that it lays out.
  sim::TempRoot tools, board;
  ASSERT_TRUE(tools.ok() && board.ok());
  // tools is not laid out by InitRoot, so its folders are made by hand, one level at a time as
  // mkdir requires.
  ASSERT_EQ(mkdir(tools.Host("/usr").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(tools.Host("/usr/bin").c_str(), 0755), 0);
  ASSERT_EQ(symlink(kBoardsim.c_str(), tools.Host("/usr/bin/boardsim").c_str()), 0);
  BoardSetRootForTest(tools.path());
  std::string out;
  EXPECT_EQ(BoardCommand("boardsim").Arg("init").Arg(board.path()).Capture(&out, 1000), 1);
  EXPECT_NE(out.find(board.path()), std::string::npos) << out;
  EXPECT_TRUE(IsFolder(board.Host("/mnt/blackbox/bin")));
  EXPECT_EQ(access(board.Host("/sbin/reboot").c_str(), X_OK), 0);

  BoardResult r;
  // No command, init without a folder, and an unknown command: each is wrong usage and gives 2.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"init"}, {"bogus", board.path()}}) {
    EXPECT_EQ(BoardCommand("boardsim").Args(args).Run(&r), 0);
    EXPECT_EQ(r.status, 2);
  }
  std::ofstream(tools.Host("/x")) << "x";
  // The command line itself is right here, so the refusal gives 1 and not 2.
  EXPECT_EQ(BoardCommand("boardsim").Arg("init").Arg(tools.path()).Run(&r), 0) << "a foreign folder";
  EXPECT_EQ(r.status, 1);
  BoardSetRootForTest("");
}

}  // namespace
