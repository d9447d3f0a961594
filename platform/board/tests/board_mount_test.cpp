// Mounts, statfs and the uevent socket: refused on a development machine
// without a board root, played by the card store under one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_mount.h"
#include "board/board_sim_card.h"
#include "board/host_file.h"
#include "sim/layout.h"
#include "sim/temp_root.h"

namespace {

// With no root set and no target build, mount, unmount and a read-write open of a block device
// must all fail with EPERM, while BoardStatfs, which changes nothing, still answers for a host
// folder.
TEST(BoardMountHost, MachineChangesAreRefusedWithoutRoot) {
  sim::TempRoot tmp;
  ASSERT_TRUE(tmp.ok());
  BoardSetRootForTest("");
  ASSERT_FALSE(BoardIsTargetBuild());
  // Each would fail harmlessly even without its guard.
  errno = 0;
  EXPECT_EQ(BoardMount("/dev/bb-no-such-card", tmp.Host("/mnt"), "vfat", 0, ""), -1);
  EXPECT_EQ(errno, EPERM);
  errno = 0;
  EXPECT_EQ(BoardUmount(tmp.path()), -1);
  EXPECT_EQ(errno, EPERM);
  // The boot-record write of a format.
  errno = 0;
  EXPECT_EQ(BoardOpen("/dev/mmcblk0", O_RDWR | O_SYNC), -1);
  EXPECT_EQ(errno, EPERM);
  struct statfs st;
  EXPECT_EQ(BoardStatfs(tmp.path(), &st), 1);
}

// Gives each test a fresh simulator root. InitRoot lays out the folder before BoardSetRootForTest
// points the board calls at it, and TearDown clears the root for the tests that follow.
class BoardMountRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    ASSERT_EQ(sim::InitRoot(tmp_.path(), std::string(BB_BIN_DIR) + "/boardsim"), 1);
    BoardSetRootForTest(tmp_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }
  // A card in the slot with its device files, as the simulator inserts it.
  void Insert(const std::string& settings_text) {
    SimCard card;
    card.name = "c";
    std::string error;
    ASSERT_EQ(SimCardParse(settings_text, &card, &error), 1) << error;
    ASSERT_EQ(SimCardSave(tmp_.path(), card), 1);
    ASSERT_EQ(HostReplaceFile(tmp_.Host("/sim/slot0"), "c\n", true, 0644), 1);
    ASSERT_EQ(HostReplaceFile(tmp_.Host(kSimDisk), SimBootRecord(card, 0x0C), true, 0644), 1);
    if (card.table) {
      ASSERT_EQ(HostReplaceFile(tmp_.Host(kSimPartition), "", true, 0644), 1);
    }
  }
  sim::TempRoot tmp_;
};

// With a partition table the file system is on mmcblk0p1 and the whole disk gives EINVAL; with
// table = no the whole disk is the one that mounts. The exfat and corrupt cards give EINVAL even
// on the partition.
TEST_F(BoardMountRoot, VfatMountNeedsTheDeviceThatHoldsTheFileSystem) {
  struct Row {
    const char* card;
    const char* device;
    int result;
    int err;
  } rows[] = {
      {"fs = vfat\n", "/dev/mmcblk0p1", 1, 0},
      {"fs = vfat\n", "/dev/mmcblk0", -1, EINVAL},
      {"fs = vfat\ntable = no\n", "/dev/mmcblk0", 1, 0},
      {"fs = exfat\n", "/dev/mmcblk0p1", -1, EINVAL},
      {"fs = corrupt\n", "/dev/mmcblk0p1", -1, EINVAL},
  };
  for (const Row& r : rows) {
    Insert(r.card);
    errno = 0;
    EXPECT_EQ(BoardMount(r.device, "/mnt/mmc", "vfat", 0, ""), r.result) << r.card << r.device;
    if (r.result < 0) {
      EXPECT_EQ(errno, r.err) << r.card << r.device;
    } else {
      EXPECT_EQ(BoardUmount("/mnt/mmc"), 1);
    }
    // Insert creates the partition file but never removes one, so without this the table = no row
    // would still find the file of the row before it.
    unlink(tmp_.Host(kSimPartition).c_str());
  }
}

TEST_F(BoardMountRoot, StatfsReportsTheCardWhileMounted) {
  Insert("size = 16384\ncluster = 32\n");
  // Lies in the mount folder itself, so it must vanish behind the card while mounted and be back
  // after the unmount.
  ASSERT_EQ(HostReplaceFile(tmp_.Host("/mnt/mmc/stray.txt"), "set aside", true, 0644), 1);
  ASSERT_EQ(HostReplaceFile(tmp_.Host("/sim/cards/c/fs/a.avi"), std::string(65536, 'x'), true, 0644), 1);
  struct statfs st;
  ASSERT_EQ(BoardStatfs("/mnt/mmc", &st), 1);
  EXPECT_NE(static_cast<uint32_t>(st.f_type), kBoardFatMagic);
  ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 1);
  ASSERT_EQ(BoardStatfs("/mnt/mmc/", &st), 1);
  EXPECT_EQ(static_cast<uint32_t>(st.f_type), kBoardFatMagic);
  // cluster = 32 gives blocks of 32 * 1024 = 32768 bytes, and size = 16384 gives 16384 * 32 =
  // 524288 of them. The 65536-byte a.avi fills two, which is the difference in f_bavail.
  EXPECT_EQ(st.f_bsize, 32768);
  EXPECT_EQ(st.f_blocks, 16384u * 32);
  EXPECT_EQ(st.f_bavail, 16384u * 32 - 2);
  EXPECT_EQ(BoardAccess("/mnt/mmc/a.avi", F_OK), 1);
  EXPECT_EQ(BoardAccess("/mnt/mmc/stray.txt", F_OK), -1);
  errno = 0;
  EXPECT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), -1);
  EXPECT_EQ(errno, EBUSY);
  ASSERT_EQ(BoardUmount("/mnt/mmc"), 1);
  EXPECT_EQ(BoardAccess("/mnt/mmc/stray.txt", F_OK), 1);
  EXPECT_EQ(BoardAccess("/sim/cards/c/fs/a.avi", F_OK), 1);
  errno = 0;
  EXPECT_EQ(BoardUmount("/mnt/mmc"), -1);
  EXPECT_EQ(errno, EINVAL);
}

// The same five bytes arrive from an unnamed socket, from a socket with another name and from
// kBoardUeventSender. All three are delivered, but only the last is reported as coming from the
// kernel.
TEST_F(BoardMountRoot, UeventsCountOnlyFromTheSimulatorsSocket) {
  int fd = BoardUeventOpen();
  ASSERT_GT(fd, 0);
  ASSERT_EQ(BoardUeventBind(fd), 1);
  std::string target;
  // The test doesn't know the name of the bound socket file, so it looks it up by pattern and
  // turns the board path into the host path that sendto needs.
  for (const std::string& f : BoardGlob(std::string(kBoardUeventDir) + "/*.sock")) target = BoardPath(f);
  ASSERT_FALSE(target.empty());
  auto send_from = [&](const std::string& from) {
    int s = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (!from.empty()) {
      sockaddr_un me{};
      me.sun_family = AF_UNIX;
      snprintf(me.sun_path, sizeof(me.sun_path), "%s", from.c_str());
      // bind fails with EADDRINUSE on an existing file, so a leftover is removed first.
      unlink(from.c_str());
      EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&me), sizeof(me)), 0);
    }
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    snprintf(to.sun_path, sizeof(to.sun_path), "%s", target.c_str());
    EXPECT_GT(sendto(s, "add@x", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    close(s);
    if (!from.empty()) unlink(from.c_str());
  };
  char buf[64];
  // Starts true, so the first false shows that the receive call sets it.
  bool kernel = true;
  send_from("");
  EXPECT_EQ(BoardUeventReceive(fd, buf, sizeof(buf), &kernel), 5);
  EXPECT_FALSE(kernel);
  send_from(tmp_.Host("/sim/other.sock"));
  EXPECT_EQ(BoardUeventReceive(fd, buf, sizeof(buf), &kernel), 5);
  EXPECT_FALSE(kernel);
  send_from(BoardPath(kBoardUeventSender));
  EXPECT_EQ(BoardUeventReceive(fd, buf, sizeof(buf), &kernel), 5);
  EXPECT_TRUE(kernel);
  BoardUeventClose(fd);
  EXPECT_TRUE(BoardGlob(std::string(kBoardUeventDir) + "/*.sock").empty());
}

}  // namespace
