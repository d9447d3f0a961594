// `dms install`: the kit's dictionaries on the mounted card, on the card in
// the slot, or on the bare mount point.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "board/board_mount.h"
#include "pfid_dicts/dicts.h"
#include "sim_fixture.h"

namespace {

using simtest::SimBoardTest;

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The four files are in the host folder dir, the gaze one ours.
void ExpectDictionaries(const std::string& dir) {
  for (const pfid_dicts::DictFile& f : pfid_dicts::kDictFiles) {
    struct stat st;
    ASSERT_EQ(stat((dir + "/" + f.name).c_str(), &st), 0) << dir << "/" << f.name;
    EXPECT_GT(st.st_size, 100) << f.name;
  }
  EXPECT_EQ(ReadHost(dir + "/PFID_dict_gaze_dms.bin"), pfid_dicts::GazeText());
}

TEST_F(SimBoardTest, DmsInstallWithoutACardUsesTheMountPoint) {
  Start();
  EXPECT_EQ(b().Execute("dms install").Text(),
            R"({"ok":true,"dms":{"dir":"/mnt/mmc/dms","on":"mount point"}})");
  ExpectDictionaries(b().Host("/mnt/mmc/dms"));
  for (const char* bad : {"dms", "dms remove", "dms install now"})
    EXPECT_EQ(b().Execute(bad).Text(), R"({"ok":false,"error":"usage: dms install"})") << bad;
}

TEST_F(SimBoardTest, DmsInstallPutsThemOnTheCard) {
  Start();
  ASSERT_TRUE(b().Execute("card new a"));
  ASSERT_TRUE(b().Execute("card insert a"));
  // Not mounted yet: on the card, seen once it is mounted.
  EXPECT_EQ(b().Execute("dms install").Text(), R"({"ok":true,"dms":{"dir":"/mnt/mmc/dms","on":"card a"}})");
  ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 1);
  ExpectDictionaries(b().Host("/mnt/mmc/dms"));
  // Mounted: on the card through the mount point, still there after the unmount.
  ASSERT_EQ(unlink(b().Host("/mnt/mmc/dms/PFID_dict_parts_dms.bin").c_str()), 0);
  EXPECT_EQ(b().Execute("dms install").Text(), R"({"ok":true,"dms":{"dir":"/mnt/mmc/dms","on":"card a"}})");
  ASSERT_EQ(BoardUmount("/mnt/mmc"), 1);
  ExpectDictionaries(b().Host("/sim/cards/a/fs/dms"));
  struct stat st;
  EXPECT_NE(stat(b().Host("/mnt/mmc/dms").c_str(), &st), 0);
}

TEST_F(SimBoardTest, DmsInstallNeedsACardWithAFileSystem) {
  Start();
  ASSERT_TRUE(b().Execute("card new raw fs=raw"));
  ASSERT_TRUE(b().Execute("card insert raw"));
  EXPECT_EQ(b().Execute("dms install").Text(), R"({"ok":false,"error":"dms install: card raw has no file system"})");
  ASSERT_TRUE(b().Execute("card remove"));
  ASSERT_TRUE(b().Execute("card new a"));
  ASSERT_TRUE(b().Execute("card insert a"));
  ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 1);
  ASSERT_TRUE(b().Execute("card remove"));  // pulled while mounted
  EXPECT_EQ(b().Execute("dms install").Text(),
            R"({"ok":false,"error":"dms install: the card was pulled from /mnt/mmc"})");
}

}  // namespace
