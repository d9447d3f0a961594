// ipcpeer against the real shared queue of a board root. The test process
// plays the controller: it makes the queues and removes them at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "board/board_command.h"
#include "libcomponent/libcomponent.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

// Each test gets a fresh root with its own queues, so a message left over by one test cannot reach
// the next.
class IpcpeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    ASSERT_EQ(sim::InitRoot(root_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
    std::string peer = std::string(BB_BIN_DIR) + "/ipcpeer";
    // BoardCommand looks for programs inside the board root, so ipcpeer needs a link there before
    // Peer can start it.
    ASSERT_EQ(symlink(peer.c_str(), root_.Host("/usr/bin/ipcpeer").c_str()), 0);
    // The root goes first: queue keys depend on the board root, and the queues made on the next
    // line must be the ones that ipcpeer opens.
    BoardSetRootForTest(root_.path());
    ASSERT_GT(IPCMessageInit(1, "ipcpeer_test"), 0);
  }
  void TearDown() override {
    // The queues are removed while the root is still set; once it is cleared, the keys would no
    // longer be those of this root.
    IPCMessageRemove();
    BoardSetRootForTest("");
  }
  // Runs ipcpeer; returns its exit status and keeps its stdout.
  int Peer(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::string text;
    BoardResult r;
    // Output beyond the capture limit of 4096 is not needed here: what ipcpeer prints is one line.
    BoardCommand("ipcpeer").Args(args).Timeout(20000).Capture(&text, 4096, &r);
    if (out) *out = text;
    return r.status;
  }
  std::string Read(const std::string& path) { return HostFileText(path); }

  sim::TempRoot root_;
};

TEST_F(IpcpeerTest, IntegersReachTheReceiver) {
  // Each integer travels as 4 bytes, so two give size 8, three give 12 and none gives an empty
  // message. The last row has the two ends of the 32-bit range and a hexadecimal word, which is
  // printed back as 16.
  struct Case {
    std::string type, id;
    std::vector<std::string> ints;
    std::string printed;
  } cases[] = {
      {"1000", "1001", {"5", "-7"}, "type=1000 id=1001 size=8 ints=5,-7\n"},
      {"4000", "4042", {}, "type=4000 id=4042 size=0 ints=\n"},
      {"9000", "9001", {"2147483647", "-2147483648", "0x10"}, "type=9000 id=9001 size=12 ints=2147483647,-2147483648,16\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> send{"send", "--type", c.type, "--id", c.id};
    for (const std::string& v : c.ints) send.insert(send.end(), {"--int", v});
    std::string out;
    ASSERT_EQ(Peer(send, &out), 0);
    // rfind with position 0 tests for a prefix; the rest of the line is left open.
    EXPECT_EQ(out.rfind("sent type=" + c.type + " id=" + c.id, 0), 0u) << out;
    ASSERT_EQ(Peer({"recv", "--type", c.type, "--id", c.id, "--timeout", "10"}, &out), 0);
    EXPECT_EQ(out, c.printed);
  }
}

TEST_F(IpcpeerTest, ReceiverWaitsForTheMessage) {
  std::string out;
  int status = -1;
  // The thread writes status and out, so the test must not look at them before the join.
  std::thread recv([&] { status = Peer({"recv", "--type", "1000", "--timeout", "15"}, &out); });
  // Gives the receiver time to start and block. If it is slower than this the test still passes,
  // because the queue keeps the message.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Peer({"send", "--type", "1000", "--id", "1044", "--int", "1"}), 0);
  recv.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "type=1000 id=1044 size=4 ints=1\n");
}

TEST_F(IpcpeerTest, FileBytesTravelWhole) {
  // 13 bytes with a NUL and an FF among them, to catch code that treats the data as text. The
  // literal is split after \xff because the following c, d, e and f would be read as more hex
  // digits.
  std::string data("a\0b\xff" "cdefghijk", 13);
  // The unnamed stream closes at the end of the statement, so the file is complete before ipcpeer
  // opens it.
  std::ofstream(root_.Host("/tmp/in.bin"), std::ios::binary) << data;
  ASSERT_EQ(Peer({"send", "--type", "4000", "--id", "4001", "--file", root_.Host("/tmp/in.bin")}), 0);
  std::string out;
  ASSERT_EQ(Peer({"recv", "--type", "4000", "--timeout", "10", "--file", root_.Host("/tmp/out.bin")}, &out), 0);
  EXPECT_EQ(out.find("type=4000 id=4001 size=13 "), 0u) << out;
  EXPECT_EQ(Read(root_.Host("/tmp/out.bin")), data);

  // 800 bytes is the largest message that is accepted; one more makes send fail with status 1, as
  // does a file that is missing.
  std::ofstream(root_.Host("/tmp/full.bin"), std::ios::binary) << std::string(800, 'x');
  std::ofstream(root_.Host("/tmp/over.bin"), std::ios::binary) << std::string(801, 'x');
  EXPECT_EQ(Peer({"send", "--type", "4000", "--id", "4002", "--file", root_.Host("/tmp/full.bin")}), 0);
  EXPECT_EQ(Peer({"send", "--type", "4000", "--id", "4003", "--file", root_.Host("/tmp/over.bin")}), 1);
  EXPECT_EQ(Peer({"send", "--type", "4000", "--id", "4003", "--file", root_.Host("/tmp/missing")}), 1);
}

TEST_F(IpcpeerTest, ReceiverPicksTheId) {
  ASSERT_EQ(Peer({"send", "--type", "2000", "--id", "2001"}), 0);
  ASSERT_EQ(Peer({"send", "--type", "2000", "--id", "2002", "--int", "9"}), 0);
  std::string out;
  // On its way to 2002 the receiver also takes the earlier 2001 off the queue and does not print
  // it. That is why the next receive, which names no id, finds nothing and ends with status 1.
  EXPECT_EQ(Peer({"recv", "--type", "2000", "--id", "2002", "--timeout", "10"}, &out), 0);
  EXPECT_EQ(out, "type=2000 id=2002 size=4 ints=9\n");
  EXPECT_EQ(Peer({"recv", "--type", "2000", "--timeout", "0.2"}), 1) << "the other one was taken";
}

TEST_F(IpcpeerTest, NothingComesWithinTheTimeout) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Peer({"recv", "--type", "3000", "--timeout", "0.3"}), 1);
  // A wide bound: it shows that the short timeout is obeyed, without failing on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(IpcpeerTest, WrongArgumentsGiveStatus2) {
  // Wrong usage gives 2, apart from the 1 for a failed send or an expired wait. The cases include
  // missing options, an option without its value, --int together with --file, a number beyond 32
  // bits and a negative timeout.
  const std::vector<std::string> cases[] = {
      {},
      {"send"},
      {"send", "--type", "1000"},
      {"send", "--type", "x", "--id", "1"},
      {"send", "--type", "1000", "--id", "1", "--int", "5", "--file", "f"},
      {"send", "--type", "1000", "--id", "1", "--int", "99999999999"},
      {"send", "--type", "1000", "--id"},
      {"recv"},
      {"recv", "--type", "1000", "--int", "3"},
      {"recv", "--type", "1000", "--timeout", "-1"},
      {"remove", "--type", "1000"},
      {"bogus"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(Peer(args), 2) << joined;
  }
}

}  // namespace
