/*
 * Checks how the framework starts and ends and which plug-in kinds it then knows. The fixture puts
 * one good copy of the test source into the cache folder; a test changes that cache first and
 * starts the framework afterwards, because the start is what loads the libraries. Usable() then
 * tells whether a kind can be made, and captured standard output shows why a library was turned
 * down.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"
#include "pvx_test_support.h"

namespace {

using pvxt::PlaceFile;
using pvxt::PvxRootTest;

TEST(PvxCoreTest, StartAndEndAreRepeatable) {
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_init(nullptr), 0);
  EXPECT_EQ(pvx_is_running(), 1);
  // A start while running also succeeds, and one end is enough to undo both.
  EXPECT_EQ(pvx_init("/tmp/cache"), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_deinit(), 0);
  EXPECT_EQ(pvx_is_running(), 0);
  EXPECT_EQ(pvx_init("/mnt/userdata/plugins.cache"), 0);
  EXPECT_EQ(pvx_is_running(), 1);
  EXPECT_EQ(pvx_deinit(), 0);
}

// Whether a kind can be made into a usable plug-in now.
bool Usable(const char* kind) {
  pvx_plugin* p = pvx_plugin_new(kind, nullptr);
  // Any answer but 1 counts as unusable, which covers unknown kinds and a null kind alike.
  bool usable = pvx_plugin_is_usable(p) == 1;
  pvx_object_delete(p);
  return usable;
}

TEST_F(PvxRootTest, BuiltinsWithoutAnyCache) {
  EXPECT_EQ(Usable("pvxqueue"), false) << "nothing before the start";
  ASSERT_EQ(pvx_init(nullptr), 0);
  for (const char* kind : {"pvxqueue", "pvxtee", "pvxfakesink"}) EXPECT_TRUE(Usable(kind)) << kind;
  // SetUp did place this library in the cache folder, but a start without a cache does not look
  // there.
  EXPECT_FALSE(Usable("pvxtestsrc"));
  EXPECT_FALSE(Usable("pvxnosuch"));
  EXPECT_FALSE(Usable(nullptr));
  pvx_deinit();
  EXPECT_FALSE(Usable("pvxqueue")) << "the kinds are forgotten at the end";
}

TEST_F(PvxRootTest, CacheFolderUnderTheBoardRoot) {
  ASSERT_EQ(pvx_init(kCache), 0);
  pvx_plugin* p = pvx_plugin_new("pvxtestsrc", "src");
  EXPECT_EQ(pvx_plugin_is_usable(p), 1) << "its init also checks that the instance came zeroed";
  EXPECT_STREQ(pvx_plugin_get_kind(p), "pvxtestsrc");
  EXPECT_STREQ(pvx_plugin_get_name(p), "src");
  EXPECT_NE(pvx_plugin_get_instance(p), nullptr);
  EXPECT_EQ(pvx_object_delete(p), 0);
  EXPECT_EQ(pvx_object_delete(p), -1) << "deleted already";
}

TEST_F(PvxRootTest, CacheListFile) {
  PlaceFile(root_, PVX_TEST_SOURCE_SO, "/mnt/userdata/lib/a/src.so", 0755);
  // The list mixes a remark, an empty line, a padded relative entry and an absolute one with no
  // file behind it. The relative entry counts from the list's own folder: a/src.so becomes
  // /mnt/userdata/lib/a/src.so.
  ASSERT_EQ(HostWriteWhole(root_.Host("/mnt/userdata/lib/plugins.cache"),
                           "# plug-ins\n\n  a/src.so  \n/mnt/userdata/lib/none.so\n", O_WRONLY | O_CREAT, 0644),
            1);
  // Capturing must begin before the start, since the loading messages are printed during it.
  testing::internal::CaptureStdout();
  ASSERT_EQ(pvx_init("/mnt/userdata/lib/plugins.cache"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Usable("pvxtestsrc")) << out;
  EXPECT_NE(out.find("cannot open /mnt/userdata/lib/none.so"), std::string::npos) << out;
}

TEST_F(PvxRootTest, LibrariesThatAreRefused) {
  struct Case {
    const char* file;
    const char* from;
    unsigned mode;
    const char* log;  // in the log, or null when it loads
  };
  const Case cases[] = {
      {"nodesc.so", PVX_NO_DESC_SO, 0755, "/mnt/userdata/pvx/nodesc.so exports no plugin_desc, skipped"},
      {"groupw.so", PVX_TEST_SOURCE_SO, 0775, "/mnt/userdata/pvx/groupw.so may be written by group or others"},
      {"otherw.so", PVX_TEST_SOURCE_SO, 0757, "/mnt/userdata/pvx/otherw.so may be written by group or others"},
      {"readonly.so", PVX_TEST_SOURCE_SO, 0555, "kind pvxtestsrc is registered already, refused"},
      {"notso.txt", PVX_TEST_SOURCE_SO, 0755, nullptr},  // not named *.so: never looked at
  };
  for (const Case& c : cases) PlaceFile(root_, c.from, std::string(kCache) + "/" + c.file, c.mode);
  // A folder with a matching name shows that the file type is checked as well as the ending.
  ASSERT_EQ(mkdir(root_.Host(std::string(kCache) + "/folder.so").c_str(), 0755), 0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(pvx_init(kCache), 0);
  std::string out = testing::internal::GetCapturedStdout();
  for (const Case& c : cases) {
    if (c.log) {
      EXPECT_NE(out.find(c.log), std::string::npos) << c.file << "\n" << out;
    }
  }
  EXPECT_EQ(out.find("notso.txt"), std::string::npos) << out;
  EXPECT_NE(out.find("/mnt/userdata/pvx/folder.so is not a regular file, refused"), std::string::npos) << out;
  EXPECT_TRUE(Usable("pvxtestsrc")) << "the good copy still loads";
}

TEST_F(PvxRootTest, WritableCopyAloneGivesNoKind) {
  // 0666 carries the write bits of group and others (0022), so the only copy is refused; the
  // built-in kinds do not depend on it.
  ASSERT_EQ(chmod(root_.Host(std::string(kCache) + "/pvxtestsrc.so").c_str(), 0666), 0);
  ASSERT_EQ(pvx_init(kCache), 0);
  EXPECT_FALSE(Usable("pvxtestsrc"));
  EXPECT_TRUE(Usable("pvxqueue"));
}

TEST_F(PvxRootTest, MissingCacheIsAccepted) {
  EXPECT_EQ(pvx_init("/mnt/userdata/plugins.cache"), 0);
  EXPECT_TRUE(Usable("pvxtee"));
  // Ended first, so that the next call is a real start and not one made while already running.
  pvx_deinit();
  EXPECT_EQ(pvx_init(""), 0);
  EXPECT_TRUE(Usable("pvxtee"));
}

}  // namespace
