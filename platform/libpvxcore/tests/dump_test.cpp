/*
 * Tests the text that describes a pipe: a first line with its name, then its plug-ins, its links
 * and the properties of each plug-in. Files are named by board paths, and the fixture's root gives
 * the host file to read back. A shared helper builds a branching pipe with every property type,
 * used for a dump made by a direct call and for one written at the start.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"
#include "pvx_test_support.h"

namespace {

using pvxt::BusLog;

class PvxDump : public pvxt::PvxRootTest {
 protected:
  void SetUp() override {
    PvxRootTest::SetUp();
    ASSERT_EQ(pvx_init(kCache), 0);
  }
  // Part of the fixture, so it outlives the pipes that the tests delete themselves.
  BusLog bus_;
};

// Only its address matters: the dump prints it as a number.
int TextCallBack(void*, void*, pvx_buffer*) { return 0; }

// A small capture pipe of the tools' shape with every property type.
pvx_pipe* ToolPipe(BusLog* bus, pvx_callback* cb) {
  pvx_pipe* pipe = pvx_pipe_new("pipe");
  pvx_pipe_set_bus_handler(pipe, BusLog::Handler, bus);
  pvx_plugin* vcap = pvx_plugin_new("pvxtestsrc", "vcap_00");
  pvx_plugin* tee = pvx_plugin_new("pvxtee", "tee_00");
  pvx_plugin* que = pvx_plugin_new("pvxqueue", "que_00");
  pvx_plugin* disp = pvx_plugin_new("pvxfakesink", "disp_00");
  pvx_plugin* dump = pvx_plugin_new("pvxfakesink", "dump_00");
  // The adds here and the links below set the order of the dump's lines, so a change of order
  // changes the expected text.
  for (pvx_plugin* p : {vcap, tee, que, disp, dump}) pvx_pipe_add_plugin(pipe, p);
  pvx_plugin_link(vcap, tee);
  pvx_plugin_link(tee, que);
  pvx_plugin_link(que, disp);
  pvx_plugin_link(tee, dump);

  pvx_structure* s = pvx_structure_new("v4l2fmt");
  // Size 0 lets the string run to its terminator.
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "device", 0, "/dev/video0");
  int32_t width = 1920;
  uint32_t buffers = 3;
  pvx_structure_putvar1(PVX_TYPE_INT, s, "width", 4, &width);
  pvx_structure_putvar1(PVX_TYPE_COUNTER, s, "buffers", 4, &buffers);
  // Holds quotes, a backslash and a newline, the characters that the dump has to escape to keep a
  // property on one line.
  pvx_structure_putvar1(PVX_TYPE_STRING, s, "ini_path", 0, "a \"b\"\\c\n");
  pvx_plugin_setformat(vcap, s);
  pvx_object_delete(s);  // the plug-in keeps its copy

  s = pvx_structure_new("dispfmt");
  pvx_rect r{0, 0, 800, 480};
  uint8_t sync = 0;
  pvx_structure_putvar1(PVX_TYPE_RECT, s, "disprect", 16, &r);
  pvx_structure_putvar1(PVX_TYPE_FLAG, s, "sync", 1, &sync);
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof *cb, cb);
  pvx_plugin_setformat(disp, s);
  int32_t late = -5;
  pvx_structure_putvar1(PVX_TYPE_INT, s, "late", 4, &late);  // after setformat: not the plug-in's
  pvx_object_delete(s);
  return pipe;
}

TEST_F(PvxDump, ListsPluginsLinksAndPropertiesAsSet) {
  // The second value is just a number to print; this test never starts the pipe, so nothing is
  // streamed.
  pvx_callback cb{reinterpret_cast<pvx_func>(&TextCallBack), reinterpret_cast<void*>(0x1e0)};
  pvx_pipe* pipe = ToolPipe(&bus_, &cb);
  ASSERT_EQ(pvx_pipe_dump(pipe, "/mnt/mmc/pipe.txt"), 0);
  char callback[64];
  // The function's address is not known in advance, so its text is made at run time.
  snprintf(callback, sizeof callback, "0x%lx 0x1e0", reinterpret_cast<unsigned long>(cb.func));
  // A property line gives plug-in, format, key, type number and value. The number is the type, not
  // the size: width and buffers both take 4 bytes but show 4 and 3. "late" must be absent, as it
  // was set after the plug-in took its copy.
  std::string want =
      "pipe pipe\n"
      "plugin pvxtestsrc vcap_00\n"
      "plugin pvxtee tee_00\n"
      "plugin pvxqueue que_00\n"
      "plugin pvxfakesink disp_00\n"
      "plugin pvxfakesink dump_00\n"
      "link vcap_00 tee_00\n"
      "link tee_00 que_00\n"
      "link que_00 disp_00\n"
      "link tee_00 dump_00\n"
      "property vcap_00 v4l2fmt device 8 \"/dev/video0\"\n"
      "property vcap_00 v4l2fmt width 4 1920\n"
      "property vcap_00 v4l2fmt buffers 3 3\n"
      "property vcap_00 v4l2fmt ini_path 8 \"a \\\"b\\\"\\\\c\\n\"\n"
      "property disp_00 dispfmt disprect 9 0 0 800 480\n"
      "property disp_00 dispfmt sync 7 0\n"
      "property disp_00 dispfmt data-callback 10 " + std::string(callback) + "\n";
  EXPECT_EQ(HostFileText(root_.Host("/mnt/mmc/pipe.txt")), want);
  pvx_object_delete(pipe);
}

// Adds an unknown kind and a second "t", and expects just the first "t" in the text. The pipe
// holds the refused plug-ins too, so deleting it frees all three.
TEST_F(PvxDump, RefusedPluginsAreNotListed) {
  pvx_pipe* pipe = pvx_pipe_new("p");
  pvx_pipe_add_plugin(pipe, pvx_plugin_new("pvxnosuch", "x"));
  pvx_pipe_add_plugin(pipe, pvx_plugin_new("pvxtee", "t"));
  pvx_pipe_add_plugin(pipe, pvx_plugin_new("pvxtee", "t"));
  ASSERT_EQ(pvx_pipe_dump(pipe, "/mnt/mmc/p.txt"), 0);
  EXPECT_EQ(HostFileText(root_.Host("/mnt/mmc/p.txt")), "pipe p\nplugin pvxtee t\n");
  pvx_object_delete(pipe);
}

TEST_F(PvxDump, TheStartWritesTheFileOfPvxPipeDump) {
  pvx_callback cb{nullptr, nullptr};
  pvx_pipe* pipe = ToolPipe(&bus_, &cb);
  // Set before the start, which writes the file, and removed right after it so that later starts
  // do not write one.
  setenv("PVX_PIPE_DUMP", "/mnt/mmc/auto.txt", 1);
  ASSERT_EQ(pvx_pipe_set_state(pipe, PVX_STATE_PLAYING), 0);
  unsetenv("PVX_PIPE_DUMP");
  std::string text = HostFileText(root_.Host("/mnt/mmc/auto.txt"));
  // Only the beginning and the null callback are checked here; the full text is compared in the
  // test of the direct call.
  EXPECT_EQ(text.find("pipe pipe\nplugin pvxtestsrc vcap_00\n"), 0u) << text;
  EXPECT_NE(text.find("data-callback 10 0x0 0x0\n"), std::string::npos) << text;
  pvx_object_delete(pipe);
}

TEST_F(PvxDump, AFileThatCannotBeWrittenIsReported) {
  pvx_pipe* pipe = pvx_pipe_new("pipe");
  pvx_pipe_set_bus_handler(pipe, BusLog::Handler, &bus_);
  EXPECT_EQ(pvx_pipe_dump(pipe, "/mnt/nosuch/folder/pipe.txt"), -1);
  // The return value alone is not enough: the fault must also reach the handler, which runs on the
  // bus thread, hence the wait.
  ASSERT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CORE, PVX_CORE_DUMP_FAILED)));
  // Nothing else was done with this pipe, so its first message is the failed dump.
  EXPECT_NE(bus_.Messages()[0].str.find("/mnt/nosuch/folder/pipe.txt"), std::string::npos);
  pvx_object_delete(pipe);
}

}  // namespace
