// The frame's functions in the test's own process: the INI file and the
// argument array, the bus handler and the device-name number.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/host_file.h"
#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"
#include "sim/temp_root.h"
#include "stdout_capture.h"

namespace {

// Calls the frame's INI, argument, bus handler and device-name functions directly and checks their
// results and what they print. These defaults reach the frame through grab_tool and are what a
// missing INI file is filled with, so the expected file text and values below change with them.
// The INI tests run in a temporary root which the fixture installs and removes around each test.
// The handler test opens and closes the trace itself, and the device-name test needs no set-up.
const GrabIniItem kDefaults[] = {
    {"total_channel", "1"}, {"[ch0]", ""}, {"device", "/dev/video0"}, {"width", "2560"}};

}  // namespace

// The 4 is the number of entries in kDefaults and has to change with it. The first name is the one
// the handler test puts in its trace filter.
const GrabTool grab_tool = {"frame-test", "frametest", kDefaults, 4};

namespace {

std::string Output(const std::function<void()>& run) { return CaptureStdout(run); }

// Copies the strings, so the result stays valid after the array is freed.
std::vector<std::string> Values(char** values, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(values[i]);
  return out;
}

class FrameIniTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
    ASSERT_EQ(HostMakeFolders(root_.Host("/w"), 0755), 1);
    JNX_TraceInit(0);
  }
  void TearDown() override {
    JNX_TraceDeinit();
    BoardSetRootForTest("");
  }
  void WriteIni(const std::string& text) { std::ofstream(root_.Host("/w/tool.ini"), std::ios::binary) << text; }
  // set_ini of the program /w/tool: its values, or none with *count.
  std::vector<std::string> Read(int* count) {
    // set_ini gets the program's path and adds ".ini" itself, which is why WriteIni writes
    // /w/tool.ini. Null means there are no values, and *count then tells why: 0 after writing the
    // defaults, -1 when the file can't be opened.
    char** values = set_ini("/w/tool", count);
    if (!values) return {};
    GrabArgs args;
    args.count = *count;
    args.values = values;
    // The copy has to come before grab_free_args, which releases the strings.
    std::vector<std::string> out = Values(values, *count);
    grab_free_args(&args);
    return out;
  }
  sim::TempRoot root_;
};

// A missing file gets the defaults, as "key\t=\tvalue" lines with the section
// line bare; read back, the section line gives no value.
TEST_F(FrameIniTest, MissingFileIsWrittenThenRead) {
  // Starts at a value that is not expected, so the 0 below must come from set_ini.
  int count = 5;
  std::string out = Output([&] { EXPECT_TRUE(Read(&count).empty()); });
  EXPECT_EQ(count, 0);
  EXPECT_NE(out.find("[/w/tool.ini] INI file create!!!\n"), std::string::npos) << out;
  std::string text;
  ASSERT_EQ(HostReadWhole(root_.Host("/w/tool.ini"), &text), 1);
  EXPECT_EQ(text, "total_channel\t=\t1\n[ch0]\ndevice\t=\t/dev/video0\nwidth\t=\t2560\n");
  // The program's path comes first, as in argv, so three values give a count of 4.
  EXPECT_EQ(Read(&count), (std::vector<std::string>{"/w/tool", "1", "/dev/video0", "2560"}));
  EXPECT_EQ(count, 4);
}

// Values come in file order whatever their keys; lines without a value give
// none; a value is cut at 63 characters.
TEST_F(FrameIniTest, ValuesInFileOrderCut) {
  std::string long_value(70, 'p');
  // "empty =" still counts, as an empty string, while "no value line" has no equals sign and adds
  // nothing. With the program's path that makes 5 entries, and the 70 characters of path come back
  // as 63.
  WriteIni("# comment\nheight = 1440\n[ch0]\n\nwidth\t=\t2560\nno value line\npath = " + long_value +
           "\nempty =\n");
  int count = 0;
  EXPECT_EQ(Read(&count), (std::vector<std::string>{"/w/tool", "1440", "2560", std::string(63, 'p'), ""}));
  EXPECT_EQ(count, 5);
}

TEST_F(FrameIniTest, FileThatCannotBeCreated) {
  int count = 0;
  std::string out = Output([&] { EXPECT_EQ(set_ini("/no/such/folder/tool", &count), nullptr); });
  EXPECT_EQ(count, -1);
  EXPECT_NE(out.find("[/no/such/folder/tool.ini] Fail to open file!!"), std::string::npos) << out;
  EXPECT_EQ(out.find("INI file create"), std::string::npos) << out;
}

// The command line is taken as it stands, long values too; without values
// the INI file is read.
TEST_F(FrameIniTest, CommandLineOrIni) {
  std::string long_value(100, 'x');
  std::vector<std::string> line{"/w/tool", "2", long_value};
  std::vector<char*> argv;
  // The pointers lead into the strings of line, so line must stay unchanged while argv is in use.
  for (auto& s : line) argv.push_back(&s[0]);
  GrabArgs args;
  ASSERT_EQ(grab_take_args(int(argv.size()), argv.data(), &args), 1);
  EXPECT_EQ(Values(args.values, args.count), line);
  grab_free_args(&args);

  char* alone[] = {argv[0]};
  // The first call finds no INI file, writes it and returns 0 with nothing to free; the second
  // reads that file and returns 1.
  Output([&] { EXPECT_EQ(grab_take_args(1, alone, &args), 0) << "the file was written"; });
  ASSERT_EQ(grab_take_args(1, alone, &args), 1);
  EXPECT_EQ(args.count, 4);
  grab_free_args(&args);
  // Has to follow the last grab_free_args, since a block still held would be counted.
  EXPECT_EQ(JNX_MemTrace(0), 0) << "every block of the arrays is freed";
}

// The bus handler's lines for each kind of code (trace filter open).
TEST(FrameHandlerTest, LinesByCode) {
  struct Case {
    const char* what;
    // The category sits above the low 16 bits: the notice below is 34 * 65536 + 3 = 2228227,
    // printed as category 34 (hex 22) and code 3.
    int32_t code;
    const char* text;
    const char* str;
    // Pieces of the output that must all appear, and pieces that must not.
    std::vector<std::string> want, not_want;
  } cases[] = {
      {"a state", PVX_MSG_STATE_PLAYING, "pipe", "running", {"category(0:0) code(3:3)"}, {"code:", "str:"}},
      {"end of stream", PVX_MSG_EOS, "vcap_00", "end", {"category(0:0) code(4:4)"}, {"code:"}},
      {"a notice",
       PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE),
       "dump_00",
       "done",
       {"[dump_00] code:2228227 str:done (param:1F)", "category(34:22) code(3:3)"},
       {"Unknown", "timeout"}},
      {"capture time-out",
       PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_TIMEOUT),
       "vcap_00",
       "no frame",
       {"[vcap_00] code:", "category(33:21) code(110:6e)", "[vcap_00] timeout ("},
       {"Unknown"}},
      {"other capture error",
       PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_DEVICE),
       "vcap_00",
       "missing",
       {"[vcap_00] Unknown error ("},
       {"timeout", "Unknown category"}},
      {"another category",
       PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_BAD_FORMAT),
       "imgpp_00",
       "bad size",
       {"Unknown category [imgpp_00] code:", "str:bad size (param:1F)"},
       {"timeout", "Unknown error"}},
      {"no text, no string",
       PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_FAILED),
       nullptr,
       nullptr,
       {"Unknown category [] code:", "str: (param:1F)"},
       {"(null)"}},
  };
  JNX_TraceInit(0);
  // The filter must name this tool as grab_tool does, or the state and notice lines would not be
  // printed.
  JNX_TraceSet("frame-test:4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = Output([&] { EXPECT_EQ(grab_pvx_handler(nullptr, nullptr, 0x1f, c.text, c.code, c.str), 0); });
    for (const std::string& w : c.want) EXPECT_NE(out.find(w), std::string::npos) << w << " in " << out;
    for (const std::string& w : c.not_want) EXPECT_EQ(out.find(w), std::string::npos) << w << " in " << out;
  }
  // Errors pass an empty filter; states and notices do not.
  JNX_TraceSet("");
  // With the filter empty the state prints nothing, while the capture error 110, the time-out of
  // the table above, still gets through.
  EXPECT_EQ(Output([] { grab_pvx_handler(nullptr, nullptr, 0, "pipe", PVX_MSG_STATE_NULL, ""); }), "");
  EXPECT_NE(Output([] { grab_pvx_handler(nullptr, nullptr, 0, "v", PVX_ERROR(PVX_CAT_CAPTURE, 110), ""); })
                .find("timeout"),
            std::string::npos);
  JNX_TraceDeinit();
}

TEST(FrameDeviceTest, ChannelFromDeviceName) {
  struct Case {
    const char* name;
    int ch;
  } cases[] = {{"/dev/video12", 12}, {"/dev/video0", 0}, {"/dev/video", 0}, {"video3x", 0},
               {"", 0},              {nullptr, 0},       {"/dev/v7ideo", 0}, {"/dev/video99999999999999", 0}};
  // Only digits at the end of the name count, so "video3x" and "/dev/v7ideo" give 0. A number too
  // large for an int gives 0 too, so 0 does not prove that the name held a number.
  for (const Case& c : cases) EXPECT_EQ(get_ch_from_devname(c.name), c.ch) << (c.name ? c.name : "null");
}

}  // namespace
