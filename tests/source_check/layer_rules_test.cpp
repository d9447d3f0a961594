/*
 * Tests the layer check from its parts up to a whole tree. Tables of literal strings drive
 * IncludesOf and BrokenLayerRule, and the allow-list is parsed from short texts. LayerTreeTest
 * writes a small source tree to disk for CheckTree, with exactly one forbidden include at the
 * start. Its tests then mend that include, list it or add another, and look at which part of the
 * report changes.
 */
#include "layer_rules.h"

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "board/host_file.h"

namespace {

using srccheck::Allowed;
using srccheck::CheckTree;
using srccheck::IncludesOf;
using srccheck::LayerReport;

TEST(LayerRulesTest, IncludeLinesOnly) {
  // In the "a string" case the scanned text holds a backslash and an n, not a real newline, and
  // its inner quotes are escaped. It therefore fails if the scanner ends the literal at the first
  // \". The "unclosed" case shows that one bad line does not hide the include on the next.
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::string> headers;
  } cases[] = {
      {"quotes and brackets", "#include \"a/b.h\"\n#include <vector>\n", {"a/b.h", "vector"}},
      {"blanks in the directive", "  #  include  \"x.h\"\n\t#include\t<y.h>\n", {"x.h", "y.h"}},
      {"a line comment", "// #include \"no.h\"\n#include \"yes.h\" // #include \"no2.h\"\n", {"yes.h"}},
      {"a block comment", "/* first\n#include \"no.h\"\n*/\n#include \"yes.h\"\n", {"yes.h"}},
      {"a string", "const char* s = \"\\n#include \\\"no.h\\\"\";\n", {}},
      {"a raw string", "auto s = R\"x(\n#include \"no.h\"\n)x\";\n#include \"yes.h\"\n", {"yes.h"}},
      {"not at the line start", "int a; #include \"no.h\"\n", {}},
      {"other directives", "#define X 1\n#ifdef Y\n#include_next <z.h>\n#endif\n", {}},
      {"unclosed", "#include \"open.h\n#include <ok.h>\n", {"ok.h"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const srccheck::Include& inc : IncludesOf(c.text)) got.push_back(inc.header);
    EXPECT_EQ(got, c.headers) << c.what;
  }
  std::vector<srccheck::Include> inc = IncludesOf("// a\n/* b\n c */\n\n#include \"d.h\"\n");
  ASSERT_EQ(inc.size(), 1u);
  EXPECT_EQ(inc[0].line, 5);
}

TEST(LayerRulesTest, WhoMayIncludeWhat) {
  // Several rows come in near pairs that mark the edge of a rule: app_msg_ids.h is refused
  // directly under roadctl/ but accepted under roadctl/posts/, and camwarn/camwarn.h is refused in
  // libjnxutil but accepted in libcyclops. The last two rows are in roadrec/src/ but do not begin
  // with record_vvr_, so the pipeline rule leaves them alone.
  struct Case {
    const char* path;
    const char* header;
    bool broken;
  } cases[] = {
      // Drivers: the message layer, the board layer, common/, the platform, other drivers.
      {"roadctl/drivers/sdcard/sdcard.cpp", "roadctl/app_send.h", true},
      {"roadctl/drivers/key/key.cpp", "roadctl/app_msg_ids.h", true},
      {"roadctl/drivers/manager/device_drv.cpp", "roadctl/app.h", true},
      {"roadctl/drivers/led/led_test.cpp", "roadctl/app/pending/prompts.h", true},
      {"roadctl/drivers/sdcard/sdcard.cpp", "roadctl/posts/app_msg_ids.h", false},
      {"roadctl/drivers/sdcard/sdcard.cpp", "board/board_file.h", false},
      {"roadctl/drivers/sdcard/sdcard.cpp", "common/records_roadrec.h", false},
      {"roadctl/drivers/sdcard/sdcard.cpp", "libcomponent/libcomponent.h", false},
      {"roadctl/drivers/key/key.cpp", "drivers/driver.h", false},
      {"roadctl/drivers/manager/device_drv.cpp", "roadctl/device_drv.h", false},
      {"roadctl/app/src/app_ipc.cpp", "roadctl/app_send.h", false},
      // The platform: no program header.
      {"platform/board/src/board_file.cpp", "roadctl/app.h", true},
      {"platform/libpvxblackbox/src/pvxbb.cpp", "roadrec/record_vvr.h", true},
      {"platform/libqjsysenv/tests/a_test.cpp", "drivers/led.h", true},
      {"platform/libjnxutil/src/ini.cpp", "camwarn/camwarn.h", true},
      {"platform/libcyclops/src/cyclops.cpp", "camwarn/camwarn.h", false},
      {"platform/libcyclops/src/cyclops.cpp", "roadctl/app.h", true},
      {"platform/board/tests/board_root_test.cpp", "sim/temp_root.h", false},
      {"platform/libpvxblackbox/src/pvxbb.cpp", "bbmedia/recorder.h", false},
      {"platform/libqjsysenv/src/x.cpp", "common/decimal.h", false},
      // The recorder's pipeline: no control or mode header.
      {"roadrec/src/record_vvr_media.cpp", "roadrec/record_control.h", true},
      {"roadrec/src/record_vvr_start.cpp", "roadrec/record_mode.h", true},
      {"roadrec/src/record_vvr_fileman.cpp", "roadrec/record_mode_query.h", true},
      {"roadrec/include/roadrec/record_vvr_file.h", "roadrec/record_control.h", true},
      {"roadrec/src/record_vvr_media.cpp", "roadrec/record_vvr.h", false},
      {"roadrec/src/record_vvr_media.cpp", "roadrec/record_info.h", false},
      {"roadrec/src/record_thread.cpp", "roadrec/record_control.h", false},
      {"roadrec/src/record_control.cpp", "roadrec/record_mode.h", false},
  };
  // Only whether a reason is given is compared, so the wording of the messages can change without
  // touching this table.
  for (const Case& c : cases)
    EXPECT_EQ(!srccheck::BrokenLayerRule(c.path, c.header).empty(), c.broken) << c.path << " -> " << c.header;
}

TEST(LayerRulesTest, AllowList) {
  std::vector<Allowed> list;
  std::string error;
  // Covers a comment, an empty line, leading blanks, a tab as separator and a trailing "\r", none
  // of which may end up in a path or header.
  ASSERT_TRUE(srccheck::ParseAllowList("# known offenders\n\n  a/b.cpp   roadctl/app.h \r\nc.cpp\td.h\n", &list, &error))
      << error;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].path, "a/b.cpp");
  EXPECT_EQ(list[0].header, "roadctl/app.h");
  EXPECT_EQ(list[1].path, "c.cpp");
  EXPECT_EQ(list[1].header, "d.h");
  EXPECT_FALSE(srccheck::ParseAllowList("ok.cpp ok.h\nonly-a-path\n", &list, &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_FALSE(srccheck::ParseAllowList("a.cpp b.h c\n", &list, &error));
  // An empty text is a valid list without entries, not an error.
  EXPECT_TRUE(srccheck::ParseAllowList("", &list, &error));
  EXPECT_TRUE(list.empty());
}

// A small tree with the final layout and one planted bad include.
class LayerTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    top_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/layer_tree_XXXXXX";
    // mkdtemp replaces the six X's in the buffer it is given, so top_ holds the real folder name
    // afterwards. The other methods build their paths on it, so this must come before the first
    // Put.
    ASSERT_NE(mkdtemp(&top_[0]), nullptr);
    Put("roadctl/drivers/sdcard/sdcard.cpp",
        "#include \"drivers/sdcard.h\"\n#include \"board/board_file.h\"\n#include \"roadctl/posts/app_posts.h\"\n");
    Put("roadctl/drivers/sdcard/sdcard.h", "#pragma once\n#include \"drivers/driver.h\"\n");
    Put("roadctl/drivers/key/key.cpp",
        "#include \"drivers/key.h\"\n\n#include \"roadctl/app_send.h\"  // planted\n#include \"common/log.h\"\n");
    // The same app header is fine here, since the rule binds only files below roadctl/drivers/.
    // record_control.cpp below plays the same part for the pipeline rule.
    Put("roadctl/app/src/app_ipc.cpp", "#include \"roadctl/app_send.h\"\n#include \"drivers/key.h\"\n");
    Put("platform/board/src/board_file.cpp", "#include \"board/board_file.h\"\n");
    Put("roadrec/src/record_vvr_start.cpp", "#include \"roadrec/record_vvr.h\"\n");
    Put("roadrec/src/record_control.cpp", "#include \"roadrec/record_mode.h\"\n");
    Put("build/gen/roadctl/drivers/x.cpp", "#include \"roadctl/app.h\"\n");  // build folders are not read
    Put("roadctl/drivers/README.md", "#include \"roadctl/app.h\"\n");        // nor other files
  }
  void TearDown() override {
    // FTW_DEPTH visits a folder after its contents, so remove finds it empty. FTW_PHYS does not
    // follow symlinks, which keeps the removal inside the tree. A remove that fails returns
    // nonzero and ends the walk.
    nftw(top_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
         FTW_DEPTH | FTW_PHYS);
  }
  // Creates the missing folders and replaces a file that is already there, so a test can call it
  // again to change the tree. A failed ASSERT here returns from Put only; the calling test goes
  // on.
  void Put(const std::string& rel, const std::string& text) {
    std::string path = top_ + "/" + rel;
    ASSERT_EQ(HostMakeFolders(path.substr(0, path.rfind('/')), 0755), 1);
    ASSERT_EQ(HostWriteWhole(path, text, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  }

  std::string top_;
};

TEST_F(LayerTreeTest, PlantedIncludeFailsWithItsPlace) {
  LayerReport r = CheckTree(top_, {});
  // SetUp writes nine files; the one below build/ and the README.md are not counted, which leaves
  // seven.
  EXPECT_EQ(r.files, 7u);
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.broken.size(), 1u);
  EXPECT_EQ(r.broken[0].where.path, "roadctl/drivers/key/key.cpp");
  EXPECT_EQ(r.broken[0].where.line, 3);
  EXPECT_EQ(r.broken[0].header, "roadctl/app_send.h");
  EXPECT_NE(r.broken[0].where.message.find("includes \"roadctl/app_send.h\""), std::string::npos)
      << r.broken[0].where.message;
}

TEST_F(LayerTreeTest, MendedTreePasses) {
  // Rewrites the whole of key.cpp, which drops the planted include and takes the allowed way
  // through roadctl/posts/ instead.
  Put("roadctl/drivers/key/key.cpp", "#include \"drivers/key.h\"\n#include \"roadctl/posts/app_posts.h\"\n");
  LayerReport r = CheckTree(top_, {});
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.broken.empty());
}

TEST_F(LayerTreeTest, AllowListHoldsKnownOffendersAndOnlyShrinks) {
  // The entry moves the finding from broken to allowed, and ok() looks only at broken and stale.
  LayerReport r = CheckTree(top_, {{"roadctl/drivers/key/key.cpp", "roadctl/app_send.h"}});
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.allowed.size(), 1u);

  // A listed include that is gone fails until its line is removed.
  r = CheckTree(top_, {{"roadctl/drivers/key/key.cpp", "roadctl/app_send.h"},
                       {"roadctl/drivers/sdcard/sdcard.cpp", "roadctl/app_send.h"}});
  // The planted include is still listed, so the failure comes from the stale entry alone:
  // sdcard.cpp exists but does not include that header.
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.stale.size(), 1u);
  EXPECT_EQ(r.stale[0].path, "roadctl/drivers/sdcard/sdcard.cpp");

  // Another offender is not covered by the list.
  Put("platform/board/src/board_file.cpp", "#include \"board/board_file.h\"\n#include \"roadrec/record_vvr.h\"\n");
  r = CheckTree(top_, {{"roadctl/drivers/key/key.cpp", "roadctl/app_send.h"}});
  EXPECT_FALSE(r.ok());
  // Only the new platform include counts as broken; the one in key.cpp is still covered by its
  // entry.
  ASSERT_EQ(r.broken.size(), 1u);
  EXPECT_EQ(r.broken[0].where.path, "platform/board/src/board_file.cpp");
}

}  // namespace
