// grabscaleview, lensaim and grabencode as processes: the checks of their
// values and the pipes they build (read from the pipe dump).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "board/host_file.h"
#include "tool_run.h"

namespace toolt {
namespace {

using Args = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the groups in the order given, so a call reads like the command line: the total, the
// channels, then the optional ISP path. Empty groups add nothing.
Args Join(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One grabscaleview channel: 17 values, 320x240 by default.
Args ViewChannel(int pixel, int disp_enable, int rotate, const std::string& count = "-1", int w = 320, int h = 240) {
  // The order is that of the tool's usage line. The fixed values come back in the expectations:
  // wdr 1, 10 frames a second, and the window 10,20 of 160x120 at zorder 3, which the dump shows
  // as "10 20 160 120".
  return {"/dev/video0", "1", "0", std::to_string(w), std::to_string(h), "10", "3", std::to_string(pixel), count,
          "dump.yuv", std::to_string(disp_enable), std::to_string(rotate), "10", "20", "160", "120", "3"};
}

// One lensaim channel: 10 values.
Args AimChannel(int pixel, int codec, int w = 320, int h = 240, const std::string& device = "/dev/video0") {
  // The bitrate is in bits a second and reaches the encoder unchanged, unlike grabencode's. A
  // height that is no multiple of 16 is changed by the tool, so expectations must use the rounded
  // one.
  return {device, std::to_string(w), std::to_string(h), "15", "5", std::to_string(pixel), std::to_string(codec),
          "2000000", "-1", "aim.264"};
}

// One grabencode channel: 10 values.
Args EncChannel(int codec, int mbits = 1, int pixel = 6, const std::string& device = "/dev/video0") {
  // The bitrate here is in Mbit/s: mbits 4 has to arrive at the encoder as 4000000.
  return {device, "320", "240", "15", "3", std::to_string(pixel), std::to_string(codec), std::to_string(mbits), "-1",
          "enc.264"};
}

// What one run must show: the plug-ins (kind, name) and links in order when
// given, "plugin.key" values ("-" for a key that must be missing).
struct GraphCase {
  // Goes into the trace, so a failure tells which case it belongs to.
  const char* what;
  Args args;
  // Compared whole and in the order the tool adds its plug-ins. Left empty, the list is not
  // compared at all, which is not the same as expecting no plug-ins.
  Pairs plugins;
  Pairs links;
  // Values are written as the dump prints them: strings keep their quotes ("\"NV21\""), numbers
  // have none. That is how a missing format, 0, is told from a format's name.
  Pairs want;
  // Extra environment for this one run. It has a default so that cases without any can leave it
  // out.
  Env env{};
};

// Uses EXPECT throughout, so one run of the tool reports each difference and does not stop at the
// first.
void CheckGraph(const Dump& d, const GraphCase& c) {
  if (!c.plugins.empty()) {
    EXPECT_EQ(d.plugins, c.plugins);
  }
  if (!c.links.empty()) {
    EXPECT_EQ(d.links, c.links);
  }
  for (const auto& w : c.want) {
    // Splits at the first dot: "imgpp_00.degree" gives plug-in "imgpp_00" and key "degree". A
    // plug-in name with a dot in it could not be written this way.
    std::string plugin = w.first.substr(0, w.first.find('.')), key = w.first.substr(w.first.find('.') + 1);
    // "-" is taken as the mark for a missing key, so a value that is really "-" cannot be expected
    // here.
    if (w.second == "-")
      EXPECT_FALSE(d.Has(plugin, key)) << w.first;
    else
      EXPECT_EQ(d.Value(plugin, key), w.second) << w.first;
  }
}

// Adds the table-driven runs to the shared tool fixture. Each graph test builds its list of cases
// and hands it to RunCases, which starts the tool once per case and compares the pipe it dumped.
class CamtoolsTest : public ToolTest {
 protected:
  // The ASSERT inside leaves this function only. When a run fails, the remaining cases of the tool
  // are skipped, but the calling test goes on with the lines after its RunCases call.
  void RunCases(const char* tool, const std::vector<GraphCase>& cases) {
    for (const GraphCase& c : cases) {
      SCOPED_TRACE(std::string(tool) + ": " + c.what);
      // A new dump for each case, so that no plug-in or value of the case before can satisfy this
      // one.
      Dump d;
      ASSERT_EQ(RunAndStop(tool, c.args, &d, c.env), 0) << Output();
      CheckGraph(d, c);
    }
  }
};

// Lower-case digits after "0x", the form in which the dump's user word is compared. A 64-bit value
// needs at most 18 characters and the closing zero, so 32 are enough.
std::string Hex(unsigned long value) {
  char text[32];
  snprintf(text, sizeof text, "0x%lx", value);
  return text;
}

TEST_F(CamtoolsTest, GrabscaleviewGraph) {
  // The longest graph of this tool: the tee feeds a display branch with the image step and a dump
  // branch. Even channel 0 carries its number here ("vcap_00"), while lensaim and grabencode leave
  // the first channel's names bare.
  const Pairs turned{{"pvxv4l2src", "vcap_00"},   {"pvxtee", "tee_00"},        {"pvxqueue", "que_00"},
                     {"pvximagepp", "imgpp_00"},  {"pvxqueue", "dispque_00"},  {"pvxdispsink", "disp_00"},
                     {"pvxqueue", "dumpque_00"},  {"pvxfilesink", "dump_00"}};
  // The dump branch leaves the tee before the image step, so the file gets the picture as
  // captured, not the turned one.
  const Pairs turned_links{{"vcap_00", "tee_00"},       {"tee_00", "que_00"},       {"que_00", "imgpp_00"},
                           {"imgpp_00", "dispque_00"},  {"dispque_00", "disp_00"},  {"tee_00", "dumpque_00"},
                           {"dumpque_00", "dump_00"}};
  // Without the image step its second queue goes too, and que_00 feeds disp_00 directly. The list
  // serves both rotate 0 and display off, because the fake sink takes the same name, disp_00.
  const Pairs straight_links{{"vcap_00", "tee_00"}, {"tee_00", "que_00"}, {"que_00", "disp_00"},
                             {"tee_00", "dumpque_00"}, {"dumpque_00", "dump_00"}};
  // The first channel has code 1 and a dump count of 1, the second code 4 and the default count of
  // -1. The path stands once, after both channels, and is expected in each capture.
  Args two = Join({{"2"}, ViewChannel(1, 1, 0, "1"), ViewChannel(4, 1, 0), {"/mnt/isp.ini"}});
  // Index 0 is the total and 1 to 17 are the first channel, so 18 is the second channel's device.
  // The cameras have to differ, as ViewChannel gives /dev/video0 to both.
  two[1 + 17] = "/dev/video1";
  // Rotation matters only with the display on: the first case asks for 90 degrees with it off and
  // still expects the straight links. A quarter turn swaps the size the display is told (1920x1080
  // becomes 1080x1920), a half turn keeps it, and the image step's dstw and dsth stay as captured
  // in the quarter-turn case. The last case sets the input of channel 1 alone, so channel 0 must
  // show 0.
  std::vector<GraphCase> cases = {
      {"display off: a fake sink, the dump still there",
       Join({{"1"}, ViewChannel(6, 0, 90)}),
       {{"pvxv4l2src", "vcap_00"}, {"pvxtee", "tee_00"}, {"pvxqueue", "que_00"}, {"pvxfakesink", "disp_00"},
        {"pvxqueue", "dumpque_00"}, {"pvxfilesink", "dump_00"}},
       straight_links,
       {{"disp_00.device", "-"}, {"dump_00.filepath", "\"dump.yuv\""}, {"dump_00.count", "-1"}}},
      {"rotate 90 of 1920x1080: turned, the display gets 1080x1920",
       Join({{"1"}, ViewChannel(6, 1, 90, "5", 1920, 1080)}),
       turned,
       turned_links,
       {{"imgpp_00.process", "4"}, {"imgpp_00.degree", "90"}, {"imgpp_00.enable", "1"}, {"imgpp_00.imgw", "1920"},
        {"imgpp_00.imgh", "1080"}, {"imgpp_00.imgsw", "1920"}, {"imgpp_00.dstw", "1920"}, {"imgpp_00.dsth", "1080"},
        {"imgpp_00.infourcc", "\"NV21\""}, {"imgpp_00.outfourcc", "\"NV21\""}, {"imgpp_00.flip", "0"},
        {"disp_00.imgw", "1080"}, {"disp_00.imgh", "1920"}, {"disp_00.rotation", "90"},
        {"disp_00.device", "\"/dev/fb0\""}, {"disp_00.disprect", "10 20 160 120"}, {"disp_00.dispzorder", "3"},
        {"disp_00.sync", "0"}, {"disp_00.enable", "1"}, {"disp_00.channel", "0"}, {"dump_00.skip", "-"}}},
      {"rotate 180: turned, the display's size as captured",
       Join({{"1"}, ViewChannel(6, 1, 180)}),
       turned,
       turned_links,
       {{"imgpp_00.degree", "180"}, {"disp_00.imgw", "320"}, {"disp_00.imgh", "240"}, {"disp_00.rotation", "180"}}},
      {"rotate 0: the queue feeds the display",
       Join({{"1"}, ViewChannel(6, 1, 0)}),
       {{"pvxv4l2src", "vcap_00"}, {"pvxtee", "tee_00"}, {"pvxqueue", "que_00"}, {"pvxdispsink", "disp_00"},
        {"pvxqueue", "dumpque_00"}, {"pvxfilesink", "dump_00"}},
       straight_links,
       {{"disp_00.imgw", "320"}, {"disp_00.rotation", "0"}, {"vcap_00.ini_path", "-"}}},
      {"two channels of codes 1 and 4, inputs, count 1, the ISP path after the last channel",
       two,
       {},
       {},
       {{"vcap_00.mplane", "2"}, {"vcap_01.mplane", "1"}, {"vcap_00.pixelformat", "\"NV12\""},
        {"vcap_01.pixelformat", "\"YUYV\""}, {"vcap_00.input", "0"}, {"vcap_01.input", "3"},
        {"vcap_01.device", "\"/dev/video1\""}, {"vcap_00.channel", "0"}, {"vcap_01.channel", "1"},
        {"disp_01.channel", "1"}, {"vcap_00.useisp", "1"}, {"vcap_00.wdr", "1"}, {"vcap_00.io", "1"},
        {"vcap_00.fps_d", "10"}, {"vcap_00.fps_n", "1"}, {"vcap_00.ini_path", "\"/mnt/isp.ini\""},
        {"vcap_01.ini_path", "\"/mnt/isp.ini\""}, {"dump_00.skip", "10"}, {"dump_00.count", "1"},
        {"dump_01.skip", "-"}},
       {{"PVX_CAPTURE_INPUT_1", "3"}}},
  };
  RunCases("grabscaleview", cases);
}

TEST_F(CamtoolsTest, LensaimGraph) {
  // The list for raw camera formats: encq and videoencoder are there because the camera's format
  // differs from the codec's. When the two are the same, both drop out and eight plug-ins remain.
  const Pairs encoded{{"pvxv4l2src", "v4l2src"},    {"pvxqueue", "capqueue"},    {"pvxfakefilter", "textfilter"},
                      {"pvxqueue", "encq"},         {"pvxvideoenc", "videoencoder"}, {"pvxtee", "tee"},
                      {"pvxqueue", "queue1"},       {"pvxfilesink", "filesink"}, {"pvxqueue", "queue2"},
                      {"pvxavbsink", "avbsink"}};
  // The encoder sits before the tee, so the file and the network branch get the same coded stream.
  const Pairs encoded_links{{"v4l2src", "capqueue"}, {"capqueue", "textfilter"}, {"textfilter", "encq"},
                            {"encq", "videoencoder"}, {"videoencoder", "tee"}, {"tee", "queue1"},
                            {"queue1", "filesink"},  {"tee", "queue2"},          {"queue2", "avbsink"}};
  // The channels differ on purpose: the first takes the camera's own H.264 and needs no encoder,
  // the second encodes NV21. This shows that the choice is made per channel, with 8 plug-ins for
  // the first and 10 for the second.
  Args two = Join({{"2", "eth0"}, AimChannel(7, 1), AimChannel(6, 1, 320, 240, "/dev/video1")});
  // Heights are rounded up to a multiple of 16: 1080 gives (1080 + 15) / 16 * 16 = 1088, while
  // 1440 is 90 * 16 and stays. The two unknown-code cases differ in the encoder. With pixel 9 and
  // codec 7 neither side has a format, which counts as the same, so no encoder is added. With NV21
  // and codec 4 one side has a format and the other has none, so an encoder is added with format
  // 0.
  std::vector<GraphCase> cases = {
      {"NV21 to H.264 at 1280x1080: height 1088, the encoder in",
       Join({{"1", "eth1"}, AimChannel(6, 1, 1280, 1080)}),
       encoded,
       encoded_links,
       {{"v4l2src.height", "1088"}, {"v4l2src.width", "1280"}, {"v4l2src.mplane", "2"}, {"v4l2src.useisp", "1"},
        {"v4l2src.wdr", "0"}, {"v4l2src.rotate", "0"}, {"v4l2src.io", "1"}, {"v4l2src.buffers", "5"},
        {"v4l2src.ini_path", "-"}, {"videoencoder.height", "1088"}, {"videoencoder.encheight", "1088"},
        {"videoencoder.encwidth", "1280"}, {"videoencoder.profile", "2"}, {"videoencoder.level", "41"},
        {"videoencoder.min_qp", "25"}, {"videoencoder.max_qp", "50"}, {"videoencoder.gop", "15"},
        {"videoencoder.fps_d", "15"}, {"videoencoder.bitrate", "2000000"}, {"videoencoder.index", "0"},
        {"videoencoder.infourcc", "\"NV21\""}, {"videoencoder.encfourcc", "\"H264\""},
        {"avbsink.ethname", "\"eth1\""}, {"filesink.filepath", "\"aim.264\""}, {"filesink.count", "-1"}}},
      {"H.265 at 2560x1440: the height stays, the ISP path set",
       Join({{"1", "eth0"}, AimChannel(6, 2, 2560, 1440), {"/mnt/isp.ini"}}),
       encoded,
       encoded_links,
       {{"v4l2src.height", "1440"}, {"videoencoder.profile", "1"}, {"videoencoder.level", "50"},
        {"videoencoder.encfourcc", "\"H265\""}, {"v4l2src.ini_path", "\"/mnt/isp.ini\""}}},
      {"the camera's H.264 with codec 1: no encoder",
       Join({{"1", "eth0"}, AimChannel(7, 1)}),
       {{"pvxv4l2src", "v4l2src"}, {"pvxqueue", "capqueue"}, {"pvxfakefilter", "textfilter"}, {"pvxtee", "tee"},
        {"pvxqueue", "queue1"}, {"pvxfilesink", "filesink"}, {"pvxqueue", "queue2"}, {"pvxavbsink", "avbsink"}},
       {{"v4l2src", "capqueue"}, {"capqueue", "textfilter"}, {"textfilter", "tee"}, {"tee", "queue1"},
        {"queue1", "filesink"}, {"tee", "queue2"}, {"queue2", "avbsink"}},
       {{"v4l2src.pixelformat", "\"H264\""}, {"v4l2src.mplane", "0"}}},
      {"I420: mplane 1", Join({{"1", "eth0"}, AimChannel(5, 1)}), {}, {}, {{"v4l2src.mplane", "1"}}},
      {"YUYV: mplane 0", Join({{"1", "eth0"}, AimChannel(4, 1)}), {}, {}, {{"v4l2src.mplane", "0"}}},
      {"an unknown pixel code and codec: format 0, no error",
       Join({{"1", "eth0"}, AimChannel(9, 7)}),
       {},
       {},
       {{"v4l2src.pixelformat", "0"}, {"v4l2src.mplane", "0"}, {"videoencoder.index", "-"}}},
      {"an unknown codec with NV21: an encoder of codec 0",
       Join({{"1", "eth0"}, AimChannel(6, 4)}),
       {},
       {},
       {{"videoencoder.encfourcc", "0"}, {"videoencoder.profile", "0"}, {"videoencoder.level", "0"}}},
      {"two channels: the second's plug-ins carry its number",
       two,
       {{"pvxv4l2src", "v4l2src"}, {"pvxqueue", "capqueue"}, {"pvxfakefilter", "textfilter"}, {"pvxtee", "tee"},
        {"pvxqueue", "queue1"}, {"pvxfilesink", "filesink"}, {"pvxqueue", "queue2"}, {"pvxavbsink", "avbsink"},
        {"pvxv4l2src", "v4l2src_01"}, {"pvxqueue", "capqueue_01"}, {"pvxfakefilter", "textfilter_01"},
        {"pvxqueue", "encq_01"}, {"pvxvideoenc", "videoencoder_01"}, {"pvxtee", "tee_01"},
        {"pvxqueue", "queue1_01"}, {"pvxfilesink", "filesink_01"}, {"pvxqueue", "queue2_01"},
        {"pvxavbsink", "avbsink_01"}},
       {},
       {{"v4l2src_01.device", "\"/dev/video1\""}, {"v4l2src_01.channel", "1"}, {"videoencoder_01.index", "1"},
        {"avbsink_01.ethname", "\"eth0\""}}},
  };
  RunCases("lensaim", cases);

  // The text filter's callback: its user word is the width and the height.
  Dump d;
  // 360 is no multiple of 16, so this run also shows that the word is built from the rounded
  // height: (360 + 15) / 16 * 16 = 368.
  ASSERT_EQ(RunAndStop("lensaim", Join({{"1", "eth0"}, AimChannel(6, 1, 640, 360)}), &d), 0) << Output();
  std::string cb = d.Value("textfilter", "data-callback");
  EXPECT_EQ(d.Type("textfilter", "data-callback"), 10);
  // The dump gives the function, a space and the user word. The cuts below need that space, so the
  // test stops here when it is missing.
  ASSERT_NE(cb.find(' '), std::string::npos) << cb;
  // The function's address can change from run to run, so it is only checked for not being null.
  EXPECT_NE(cb.substr(0, cb.find(' ')), "0x0") << "a function";
  // Width in the high half, height in the low: 640 is 0x280 and 368 is 0x170, which makes
  // 0x2800170.
  EXPECT_EQ(cb.substr(cb.find(' ') + 1), Hex((640ul << 16) | 368ul)) << "640 x 368";
}

TEST_F(CamtoolsTest, GrabencodeGraph) {
  // Unlike lensaim's, this graph has no filter and no queue of its own before the encoder. The
  // second branch ends in a fake sink whose name has the channel number even for channel 0.
  const Pairs one{{"pvxv4l2src", "v4l2src"}, {"pvxqueue", "capqueue"}, {"pvxvideoenc", "videoencoder"},
                  {"pvxtee", "tee"},         {"pvxqueue", "queue1"},   {"pvxfilesink", "filesink"},
                  {"pvxqueue", "queue2"},    {"pvxfakesink", "appsink_0"}};
  const Pairs links{{"v4l2src", "capqueue"}, {"capqueue", "videoencoder"}, {"videoencoder", "tee"},
                    {"tee", "queue1"},       {"queue1", "filesink"},       {"tee", "queue2"},
                    {"queue2", "appsink_0"}};
  // Codecs 3 and 4 must set multifile, the others must leave the key out. Some codes are treated
  // otherwise than in lensaim: I420 gives mplane 0 here and 1 there, and pixel code 7 is unknown
  // here but H.264 there. An unknown codec still gets its encoder, with format 0.
  std::vector<GraphCase> cases = {
      {"H.264 at 4 Mbit/s",
       Join({{"1"}, EncChannel(1, 4)}),
       one,
       links,
       {{"videoencoder.bitrate", "4000000"}, {"videoencoder.jpeg_qp", "99"}, {"videoencoder.min_qp", "20"},
        {"videoencoder.max_qp", "40"}, {"videoencoder.profile", "2"}, {"videoencoder.level", "41"},
        {"videoencoder.gop", "15"}, {"videoencoder.encfourcc", "\"H264\""}, {"videoencoder.infourcc", "\"NV21\""},
        {"videoencoder.clk", "-"}, {"v4l2src.mplane", "2"}, {"v4l2src.channel", "0"}, {"v4l2src.rotate", "-"},
        {"v4l2src.useisp", "-"}, {"filesink.multifile", "-"}, {"filesink.count", "-1"},
        {"filesink.filepath", "\"enc.264\""}}},
      {"H.265", Join({{"1"}, EncChannel(2)}), {}, {},
       {{"videoencoder.profile", "1"}, {"videoencoder.level", "50"}, {"videoencoder.bitrate", "1000000"}}},
      {"MJPEG: one file a frame", Join({{"1"}, EncChannel(3)}), {}, {},
       {{"filesink.multifile", "1"}, {"videoencoder.encfourcc", "\"MJPG\""}}},
      {"JPEG: one file a frame", Join({{"1"}, EncChannel(4, 1, 5)}), {}, {},
       {{"filesink.multifile", "1"}, {"videoencoder.encfourcc", "\"JPEG\""}, {"v4l2src.mplane", "0"},
        {"v4l2src.pixelformat", "\"I420\""}}},
      {"an unknown codec and pixel code: format 0", Join({{"1"}, EncChannel(5, 1, 7)}), {}, {},
       {{"videoencoder.encfourcc", "0"}, {"v4l2src.pixelformat", "0"}, {"filesink.multifile", "-"}}},
      {"ENC_CLK: channel 0 only",
       Join({{"2"}, EncChannel(1), EncChannel(1, 1, 6, "/dev/video1")}),
       {},
       {},
       {{"videoencoder.clk", "600"}, {"videoencoder_01.clk", "-"}, {"videoencoder_01.index", "1"},
        {"v4l2src_01.channel", "1"}, {"v4l2src_01.device", "\"/dev/video1\""}},
       {{"ENC_CLK", "600"}}},
  };
  RunCases("grabencode", cases);

  // The second channel: its own names, its fake sink appsink_1.
  Dump d;
  // The tables above compare no full plug-in list for two channels, so the order is looked at
  // here.
  ASSERT_EQ(RunAndStop("grabencode", Join({{"2"}, EncChannel(1), EncChannel(1)}), &d), 0) << Output();
  // Eight plug-ins a channel. The test has to stop on any other count, because the next lines read
  // entries 8 and 15.
  ASSERT_EQ(d.plugins.size(), 16u);
  // Entries 0 to 7 belong to the first channel, so 8 is the second's capture and 15 its last sink.
  EXPECT_EQ(d.plugins[8], std::make_pair(std::string("pvxv4l2src"), std::string("v4l2src_01")));
  EXPECT_EQ(d.plugins[15], std::make_pair(std::string("pvxfakesink"), std::string("appsink_1")));
}

// The checks before anything runs, in the order the lines come.
TEST_F(CamtoolsTest, ArgumentChecks) {
  // A complete call of 18 values: the total and 17 for the channel. The short variants below drop
  // the last value, which makes the count wrong and leaves every remaining value valid.
  Args view1 = Join({{"1"}, ViewChannel(6, 1, 0)});
  Args view_short = view1;
  view_short.pop_back();
  // The first channel is good and the second has pixel code 0, so the message has to name ch(1).
  // This shows that the check goes past the first channel.
  Args view_bad2 = Join({{"2"}, ViewChannel(6, 1, 0), ViewChannel(0, 1, 0)});
  Args aim1 = Join({{"1", "eth0"}, AimChannel(6, 1)});
  Args aim_short = aim1;
  aim_short.pop_back();
  Args enc_short = Join({{"1"}, EncChannel(1)});
  enc_short.pop_back();
  // The number in "invalid arguments num" counts the program's name too: 17 values print 18.
  // Totals are tried just above each tool's limit (11 of 10, 6 of 5) and below zero. lensaim
  // prints its values before it refuses the count, so those lines come first. 3000 Mbit/s would be
  // 3000000000 bits, more than a 32-bit int holds.
  struct Case {
    const char* tool;
    Args args;
    int status;
    std::vector<std::string> lines;  // in this order
  } cases[] = {
      {"grabscaleview", view_short, 1, {"invalid arguments num(18)\n", "This is ./grabscaleview video capture"}},
      {"grabscaleview", Join({{"11"}, ViewChannel(6, 1, 0)}), 1, {"invalid arguments num(19)\n", "Usage:\n"}},
      {"grabscaleview", {"-1", "x"}, 1, {"invalid arguments num(3)\n", "total channel : 1 ~ 10\n"}},
      {"grabscaleview", Join({{"1"}, ViewChannel(9, 1, 0)}), 1,
       {"invalid clolor format ch(0): w(320)h(240)fps(10)bufs(3)\n", "Usage:\n"}},
      {"grabscaleview", view_bad2, 1, {"invalid clolor format ch(1): w(320)h(240)fps(10)bufs(3)\n"}},
      {"lensaim", aim_short, 1,
       {"1th param : 1\n2th param : eth0\n3th param : /dev/video0\n", "invalid arguments num(12)\n",
        "This is focus application.\n", "total channel : 1 ~ 5\n"}},
      {"lensaim", Join({{"6", "eth0"}, AimChannel(6, 1)}), 1, {"invalid arguments num(13)\n"}},
      {"lensaim", {"-1", "eth0"}, 1, {"invalid arguments num(3)\n", "ethernet : ehternet device name ( eth1 )\n"}},
      {"grabencode", enc_short, 1, {"invalid arguments num(11)\n", "This is v4l2src video capture test"}},
      {"grabencode", Join({{"6"}, EncChannel(1)}), 1, {"invalid arguments num(12)\n", "total channel : 1 ~ 5\n"}},
      {"grabencode", {"-3", "x"}, 1, {"invalid arguments num(3)\n"}},
      {"grabencode", Join({{"1"}, EncChannel(1, 3000)}), 1, {"invalid bitrate ch(0): 3000 Mbps", "Usage:\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " with " + std::to_string(c.args.size()) + " values");
    EXPECT_EQ(RunToEnd(c.tool, c.args), c.status);
    std::string out = Output();
    // Each text has to match as printed, spelling included, and to follow the one before it; other
    // output may stand between them.
    ExpectInOrder(out, c.lines);
    struct stat st;
    // stat fails when the file is missing, which is what a refused call should leave. No case in
    // this test is meant to start a pipe, so none can leave the file for the next.
    EXPECT_NE(stat(Work("pipe.txt").c_str(), &st), 0) << "no pipe ran";
  }
}

// The usage texts as given, with the codes they offer beyond their ranges.
TEST_F(CamtoolsTest, UsageTexts) {
  // A text that spans several lines also pins those lines as neighbours. Between two texts of a
  // case other lines may stand, so not the whole usage is compared.
  struct Case {
    const char* tool;
    std::vector<std::string> lines;  // in this order
  } cases[] = {
      {"grabscaleview",
       {"This is ./grabscaleview video capture test application.\nUsage:\n./grabscaleview [total channel] [device] "
        "[wdr] [rot] [width] [height] [fps] [buffers] [pixelformat] [dump count] [dump path] [disp enable] [rotate] "
        "[disp x] [disp y] [disp w] [disp h] [zorder] [ini_path]\n\ntotal channel : 1 ~ 10\n",
        "pixelformat : 1 ~ 6\n  1 : V4L2_PIX_FMT_NV12 ('N', 'V', '1', '2') UV Combine Y/CbCr 4:2:0\n",
        "  8 : V4L2_PIX_FMT_SRGGB12 ('R', 'G', '1', '2') RAW BAYER RGGB12\n", "ini_path : ispini [fullpath] (optional)\n",
        "Environment : PVX_CAPTURE_INPUT_%d ( select video capture specific input type )\n"
        "     export PVX_CAPTURE_INPUT_0=-1 ( or 0, 1, 2, 3 )"}},
      {"lensaim",
       {"This is focus application.\nUsage:\n./lensaim [total channel] [ethname] [device] [width] [height] [fps] "
        "[buffers] [pixelformat] [codec] [bitrate] [dump count] [dump path] [ispcfg]\n\ntotal channel : 1 ~ 5\n"
        "ethernet : ehternet device name ( eth1 )",
        "  1 : ('N', 'V', '1', '2') UV Combine Y/CbCr 4:2:0\n", "  7 : ('H', '2', '6', '4') H.264 Bitstream\n",
        "codec : 1 ~ 2\n  1 : JNX_FOURCC_H264 ('H', '2', '6', '4') H.264\n"
        "  2 : JNX_FOURCC_H265 ('H', '2', '6', '5') H.265\n  3 : JNX_FOURCC_MJPG ('M', 'J', 'P', 'G') MJPEG\n",
        "bitrate : video encoding bitrate", "dump count : -1( none ) 0 (infinity) 1~",
        "path : encoded stream dump to path", "ispcfg : isp config path (optional)\n"}},
      {"grabencode",
       {"This is v4l2src video capture test application.\nUsage:\ngrabencode [total channel] [device] [width] "
        "[height] [fps] [buffers] [pixelformat] [codec] [bitrate] [dump count][dump path]\ntotal channel : 1 ~ 5\n",
        "  6 : ('N', 'V', '2', '1')", "codec : 1 ~ 2\n",
        "  4 : JNX_FOURCC_JPEG ('J', 'P', 'E', 'G') JPEG\n", "bitrate : encoding bitrate ( Mbps ) 1~ \n",
        "dump count : -1( none ) 0 (infinity) 1~\n", "path : encoded stream dump to path\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // Without values the INI file is written and the usage printed.
    EXPECT_EQ(RunToEnd(c.tool, {}), 0);
    std::string out = Output();
    // The message appears when the tool finds no INI file, so each tool has to meet a folder
    // without its own.
    EXPECT_TRUE(Contains(out, std::string("[./") + c.tool + ".ini] INI file create!!!\n")) << out;
    ExpectInOrder(out, c.lines);
  }
}

// The INI defaults in their order; lensaim's trace filter is "*:2" whatever
// JNX_TRACE says, so its own level-1 lines show.
TEST_F(CamtoolsTest, IniDefaults) {
  // A vector of pairs and no map, because the order of the keys in the file is part of what is
  // compared.
  struct Case {
    const char* tool;
    std::vector<std::pair<std::string, std::string>> items;
  } cases[] = {
      {"grabscaleview",
       {{"total_channel", "1"}, {"[ch0]", ""}, {"device", "/dev/video0"}, {"wdr", "0"}, {"rot", "0"},
        {"width", "1920"}, {"height", "1080"}, {"fps", "30"}, {"buffers", "3"}, {"pixelformat", "6"},
        {"dump_count", "30"}, {"dump_path", "./grabscaleview.yuv"}, {"disp_enable", "1"}, {"ipp_rot", "90"},
        {"disp_x", "0"}, {"disp_y", "0"}, {"disp_w", "800"}, {"disp_h", "480"}, {"zorder", "1"}}},
      {"lensaim",
       {{"total_channel", "1"}, {"[ch0]", ""}, {"ethname", "eth0"}, {"device", "/dev/video0"}, {"width", "2560"},
        {"height", "1440"}, {"fps", "30"}, {"buffers", "5"}, {"pixelformat", "6"}, {"codec", "1"},
        {"bitrate", "14000000"}, {"dump_count", "0"}, {"dump_path", "/mnt/mmc"},
        {"ispcfg", "/mnt/blackbox/bin/isp-ini/linear/sc4233p/v5_qj_normal_isp_data.ini"}}},
      {"grabencode",
       {{"total_channel", "1"}, {"[ch0]", ""}, {"device", "/dev/video0"}, {"width", "2560"}, {"height", "1440"},
        {"fps", "30"}, {"buffers", "3"}, {"pixelformat", "6"}, {"codec", "1"}, {"bitrate", "1"},
        {"dump_count", "30"}, {"dump_path", "./grabencode.264"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // The run has to succeed before the file is read, since the run is what writes it.
    ASSERT_EQ(RunToEnd(c.tool, {}), 0) << Output();
    std::string want;
    // A name in brackets with an empty value is a section and stands alone on its line, as
    // "[ch0]". Other entries have a tab on both sides of the sign: "fps", tab, "=", tab, "30".
    for (const auto& item : c.items)
      want += item.second.empty() && item.first[0] == '[' ? item.first + "\n" : item.first + "\t=\t" + item.second + "\n";
    std::string ini;
    ASSERT_EQ(HostReadWhole(Work(std::string(c.tool) + ".ini"), &ini), 1);
    // Compares the whole file, so an extra key, a changed default or another order fails here.
    EXPECT_EQ(ini, want);
  }

  // lensaim from its file: every value printed, the ISP path taken, the
  // fixed filter in force.
  Dump d;
  // Needs the lensaim.ini that the loop above left in the folder. Without it this call would write
  // the file, print the usage and end, and there would be no pipe to dump.
  ASSERT_EQ(RunAndStop("lensaim", {}, &d, {{"JNX_TRACE", "nothing:0"}}), 0) << Output();
  std::string out = Output();
  EXPECT_TRUE(Contains(out, "1th param : 1\n2th param : eth0\n3th param : /dev/video0\n")) << out;
  // The ISP path is the 13th value: the total, the interface, ten for the channel, then the path.
  // The [ch0] line takes no number.
  EXPECT_TRUE(Contains(out, "13th param : /mnt/blackbox/bin/isp-ini/")) << out;
  EXPECT_TRUE(Contains(out, "running; Ctrl-C stops")) << "level 1 passes *:2\n" << out;
  // Values are held in 63 characters: the default ISP path of 67 comes back
  // cut, and the cut is said.
  EXPECT_EQ(d.Value("v4l2src", "ini_path"), "\"/mnt/blackbox/bin/isp-ini/linear/sc4233p/v5_qj_normal_isp_data.\"");
  // The path expected above ends in "data.", the dot being its 63rd character. Only the start of
  // the path is matched in the printed values, so that check holds for the cut path as well.
  EXPECT_TRUE(Contains(out, "[./lensaim.ini] value of ispcfg cut to 63 characters")) << out;
  // The pipe gets the folder just as the INI file has it; the tool adds no file name of its own.
  EXPECT_EQ(d.Value("filesink", "filepath"), "\"/mnt/mmc\"");
  EXPECT_EQ(d.Value("videoencoder", "bitrate"), "14000000");
}

}  // namespace
}  // namespace toolt
