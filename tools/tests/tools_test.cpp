// The tools as processes: the INI file, the argument checks, the pipes they
// build (read from the pipe dump) and their exit.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "tool_run.h"

namespace toolt {
namespace {

using Args = std::vector<std::string>;

// One grabview channel: 14 values.
Args ViewChannel(const std::string& device, int pixel, int x = 0) {
  // The order is that of the INI keys from device to zorder. With the channel count and the
  // program name, one channel makes the 16 that the tool reports as its arguments num.
  return {device, "320", "240", "10", "3", std::to_string(pixel), "1", "0", "0", std::to_string(x), "0", "160",
          "120", "1"};
}

// One grabstore channel: 10 values; count -1 writes nothing.
Args StoreChannel(const std::string& device, int pixel, const std::string& path = "store.yuv") {
  // Here wdr and rotation (2 and 90) come straight after the device, before the size, so the pixel
  // code is the eighth value and not the sixth as for grabview.
  return {device, "2", "90", "320", "240", "10", "3", std::to_string(pixel), "-1", path};
}

Args Join(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using CamtoolIniTest = ToolTest;

// Without values and without its file the tool writes the defaults, prints
// the usage and ends with 0; started again it runs with them.
TEST_F(CamtoolIniTest, DefaultsWrittenThenUsed) {
  // The working folder is new for each test, so no INI file can be there yet.
  ASSERT_EQ(RunToEnd("grabview", {}), 0) << Output();
  std::string out = Output();
  size_t created = out.find("[./grabview.ini] INI file create!!!\n");
  EXPECT_NE(created, std::string::npos) << out;
  EXPECT_GT(out.find("This is v4l2src video capture & display test application."), created) << out;
  std::string ini;
  ASSERT_EQ(HostReadWhole(Work("grabview.ini"), &ini), 1);
  // The whole file is compared, tabs included, so a new key, another default or another order
  // fails here.
  EXPECT_EQ(ini,
            "total_channel\t=\t1\n[ch0]\ndevice\t=\t/dev/video0\nwidth\t=\t2560\nheight\t=\t1440\nfps\t=\t30\n"
            "buffers\t=\t3\npixelformat\t=\t6\nwdr\t=\t0\ndump_count\t=\t0\ndump_path\t=\t0\ndisp_x\t=\t0\n"
            "disp_y\t=\t0\ndisp_w\t=\t800\ndisp_h\t=\t480\nzorder\t=\t1\n");

  Dump dump;
  // Start leaves the INI file in place, so this run reads what the first one wrote. The 16 is the
  // program name, the channel count and 14 values, just as if they had been typed.
  ASSERT_EQ(RunAndStop("grabview", {}, &dump), 0) << Output();
  EXPECT_TRUE(Contains(Output(), "arguments num(16)")) << Output();
  EXPECT_EQ(dump.Value("vcap_00", "width"), "2560");
  EXPECT_EQ(dump.Value("vcap_00", "height"), "1440");
  EXPECT_EQ(dump.Value("vcap_00", "pixelformat"), "\"NV21\"");
  EXPECT_EQ(dump.Value("disp_00", "disprect"), "0 0 800 480");
  EXPECT_EQ(dump.Value("disp_00", "dispzorder"), "1");
}

// Values are taken in file order: the width line after the height line
// makes a tall capture. Values are cut at 63 characters.
TEST_F(CamtoolIniTest, ValuesInFileOrder) {
  // The unnamed stream closes at the end of the statement, so the file is complete before the tool
  // starts. Lines with tabs and lines with spaces around "=" are mixed on purpose: both forms have
  // to be read.
  std::ofstream(Work("grabview.ini"))
      << "total_channel\t=\t1\n[ch0]\ndevice\t=\t/dev/video0\nheight\t=\t1440\nwidth\t=\t2560\nfps = 5\n"
         "buffers = 3\npixelformat = 6\nwdr = 0\ndump_count = 0\ndump_path = 0\ndisp_x = 0\ndisp_y = 0\n"
         "disp_w = 800\ndisp_h = 480\nzorder = 1\n";
  Dump dump;
  ASSERT_EQ(RunAndStop("grabview", {}, &dump), 0) << Output();
  // The first size line in the file fills the width whatever its key says, so height = 1440 ends
  // up as the width.
  EXPECT_EQ(dump.Value("vcap_00", "width"), "1440");
  EXPECT_EQ(dump.Value("vcap_00", "height"), "2560");

  // The path is 72 characters long, "./" and 70 times p; the dump must show the first 63, which
  // are "./" and 61 times p.
  std::string long_path = "./" + std::string(70, 'p');
  std::ofstream(Work("grabstore.ini")) << "total_channel = 1\n[ch0]\ndevice = /dev/video1\nwdr = 0\nrot = 0\n"
                                          "width = 320\nheight = 240\nfps = 5\nbuffers = 3\npixelformat = 6\n"
                                          "dump_count = -1\ndump_path = "
                                       << long_path << "\n";
  ASSERT_EQ(RunAndStop("grabstore", {}, &dump), 0) << Output();
  EXPECT_EQ(dump.Value("vsink_00", "filepath"), "\"" + long_path.substr(0, 63) + "\"");
  EXPECT_EQ(dump.Value("vcap_00", "device"), "\"/dev/video1\"");
}

// Started by its full path, the tool reads the file beside itself: under a
// board root, a path inside the root is the board's.
TEST_F(CamtoolIniTest, FullPathReadsTheFileBesideTheProgram) {
  ASSERT_EQ(HostMakeFolders(Host("/mnt/blackbox/bin"), 0755), 1);
  // The program that runs is still the copy in the working folder; only argv[0] names the board's
  // folder. That folder has to exist beforehand, as the tool creates its INI file in it.
  Start("grabview", {}, {}, Host("/mnt/blackbox/bin/grabview"));
  ASSERT_EQ(Wait(child_ > 0 ? child_ : -1), 0) << Output();
  // The printed path has lost the root's prefix, although argv[0] carried it.
  EXPECT_TRUE(Contains(Output(), "[/mnt/blackbox/bin/grabview.ini] INI file create!!!")) << Output();
  struct stat st;
  EXPECT_EQ(stat(Host("/mnt/blackbox/bin/grabview.ini").c_str(), &st), 0);
  // The file must not also turn up in the working folder, which is the tool's current one.
  EXPECT_NE(stat(Work("grabview.ini").c_str(), &st), 0);
}

// An INI file whose folder cannot take it: traced, the tool ends with 1.
TEST_F(CamtoolIniTest, FileThatCannotBeCreated) {
  // "plain" is a regular file, so no path below it can be created, whichever user runs the test;
  // folder permissions would not stop root.
  ASSERT_EQ(HostWriteWhole(Work("plain"), "", O_WRONLY | O_CREAT, 0644), 1);
  Start("grabscale", {}, {}, "./plain/grabscale");
  ASSERT_EQ(Wait(child_ > 0 ? child_ : -1), 1) << Output();
  EXPECT_TRUE(Contains(Output(), "[./plain/grabscale.ini] Fail to open file!!")) << Output();
  EXPECT_FALSE(Contains(Output(), "INI file create")) << Output();
}

// The checks before anything runs.
TEST_F(ToolTest, ArgumentChecks) {
  const Args view1 = Join({{"1"}, ViewChannel("/dev/video0", 6)});
  Args view_short = view1;
  view_short.pop_back();
  Args store_short = Join({{"1"}, StoreChannel("/dev/video0", 6)});
  store_short.pop_back();
  Args view_bad = view1;
  // Index 6 is the pixel code: the channel count is at 0 and the device at 1, followed by width,
  // height, fps and buffers.
  view_bad[6] = "9";
  Args store_bad = Join({{"1"}, StoreChannel("/dev/video0", 9)});
  const Args scale{"/dev/video0", "640", "480", "10", "3", "9", "320", "240", "0", "1", "s.yuv"};
  // The reported number includes the program name: a count and 14 values give 16, one value less
  // gives 15, and "-1" with "x" gives 3. A count of 6 is refused even though the values for one
  // channel are complete. With too few values grabscale prints its usage and ends with 0, where
  // the other two end with 1.
  struct Case {
    const char* tool;
    Args args;
    int status;
    std::vector<std::string> lines;  // in this order
  } cases[] = {
      {"grabview", Join({{"6"}, ViewChannel("/dev/video0", 6)}), 1,
       {"arguments num(16)\ninvalid arguments num(16)\n", "This is v4l2src video capture & display"}},
      {"grabview", view_short, 1, {"arguments num(15)\ninvalid arguments num(15)\n", "Usage:"}},
      {"grabview", {"-1", "x"}, 1, {"arguments num(3)\ninvalid arguments num(3)\n", "Usage:"}},
      {"grabview", view_bad, 1, {"arguments num(16)\n", "invalid clolor format w(320)h(240)fps(10)bufs(3)\n", "Usage:"}},
      {"grabstore", Join({{"6"}, StoreChannel("/dev/video0", 6)}), 1,
       {"invalid arguments num(12)\n", "This is v4l2src video capture test application."}},
      {"grabstore", store_short, 1, {"invalid arguments num(11)\n", "Environment : PVX_CAPTURE_INPUT_%d"}},
      {"grabstore", {"-2", "x"}, 1, {"invalid arguments num(3)\n"}},
      {"grabstore", store_bad, 1, {"invalid clolor format w(320)h(240)fps(10)bufs(3)\n", "Usage:"}},
      {"grabscale", {"/dev/video0", "640"}, 0, {"This is ./grabscale video capture and ipp test application.\n"}},
      {"grabscale", scale, 1, {"invalid clolor format w(640)h(480)fps(10)bufs(3)\n", "Usage:"}},
      {"grabscale", {"/dev/video0", "wide", "480", "10", "3", "6", "320", "240", "0", "1", "s.yuv"}, 1,
       {"invalid width \"wide\"", "Usage:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " with " + std::to_string(c.args.size()) + " values");
    EXPECT_EQ(RunToEnd(c.tool, c.args), c.status);
    std::string out = Output();
    ExpectInOrder(out, c.lines);
    if (std::string(c.tool) == "grabview") {
      // rfind with position 0 can match only at the very start, so this tests what the output
      // begins with.
      EXPECT_EQ(out.rfind("arguments num(", 0), 0u) << "printed first";
    }
    struct stat st;
    // Start removed any older pipe.txt, so a dump found here could come only from this run.
    EXPECT_NE(stat(Work("pipe.txt").c_str(), &st), 0) << "no pipe ran";
  }
}

TEST_F(ToolTest, GrabscaleGraph) {
  // The values are device, width, height, fps, buffers, pixel code, output width and height,
  // rotation, count and path. The four rows cover each pairing of scaling and turning: process is
  // 0 for neither, 1 for scaling, 4 for turning and 5 for both. A turn by 270 swaps the target, so
  // 800x480 is expected as dstw 480 and dsth 800, while 180 keeps the sides.
  struct Case {
    const char* what;
    Args args;
    std::vector<std::pair<std::string, std::string>> want;  // plug-in.key, value
  } cases[] = {
      {"same size, rot 0",
       {"/dev/video0", "640", "480", "10", "3", "6", "640", "480", "0", "5", "s.yuv"},
       {{"imgpp_00.process", "0"}, {"imgpp_00.dstw", "640"}, {"imgpp_00.dsth", "480"}, {"vcap_00.mplane", "2"},
        {"dump_00.count", "5"}, {"dump_00.filepath", "\"s.yuv\""}}},
      {"rot 270 to 800x480",
       {"/dev/video0", "1920", "1080", "10", "3", "1", "800", "480", "270", "1", "s.yuv"},
       {{"imgpp_00.process", "5"}, {"imgpp_00.dstw", "480"}, {"imgpp_00.dsth", "800"}, {"imgpp_00.degree", "270"},
        {"vcap_00.pixelformat", "\"NV12\""}, {"vcap_00.mplane", "2"}, {"dump_00.skip", "10"}}},
      {"scale only, YUYV",
       {"/dev/video0", "640", "480", "10", "3", "4", "320", "240", "0", "2", "s.yuv"},
       {{"imgpp_00.process", "1"}, {"imgpp_00.dstw", "320"}, {"vcap_00.mplane", "1"},
        {"vcap_00.pixelformat", "\"YUYV\""}, {"imgpp_00.infourcc", "\"YUYV\""}, {"imgpp_00.outfourcc", "\"YUYV\""}}},
      {"turn only, Bayer",
       {"/dev/video0", "640", "480", "10", "3", "7", "640", "480", "180", "2", "s.yuv"},
       {{"imgpp_00.process", "4"}, {"imgpp_00.dstw", "640"}, {"vcap_00.mplane", "1"},
        {"vcap_00.pixelformat", "\"BG12\""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dump d;
    ASSERT_EQ(RunAndStop("grabscale", c.args, &d), 0) << Output();
    EXPECT_EQ(d.plugins, (std::vector<std::pair<std::string, std::string>>{{"pvxv4l2src", "vcap_00"},
                                                                            {"pvxqueue", "que_00"},
                                                                            {"pvximagepp", "imgpp_00"},
                                                                            {"pvxqueue", "dumpque_00"},
                                                                            {"pvxfilesink", "dump_00"}}));
    EXPECT_EQ(d.links, (std::vector<std::pair<std::string, std::string>>{
                           {"vcap_00", "que_00"}, {"que_00", "imgpp_00"}, {"imgpp_00", "dumpque_00"},
                           {"dumpque_00", "dump_00"}}));
    for (const auto& w : c.want) {
      // Splits the name at its dot: "imgpp_00.process" is key process of plug-in imgpp_00.
      std::string plugin = w.first.substr(0, w.first.find('.')), key = w.first.substr(w.first.find('.') + 1);
      EXPECT_EQ(d.Value(plugin, key), w.second) << w.first;
    }
    // args[9] is the count: skip is set only for a single picture, so of the four rows only the
    // 270 one has it.
    EXPECT_EQ(d.Has("dump_00", "skip"), c.args[9] == "1");
    EXPECT_EQ(d.Value("vcap_00", "io"), "1");
    // The rate is given as a fraction of seconds per frame: 10 frames a second is fps_n 1 over
    // fps_d 10.
    EXPECT_EQ(d.Value("vcap_00", "fps_n"), "1");
    // Stays 0 in the turning rows too, because the turn is left to imgpp_00.
    EXPECT_EQ(d.Value("vcap_00", "rotate"), "0");
    EXPECT_EQ(d.Value("vcap_00", "fps_d"), "10");
    EXPECT_EQ(d.Value("imgpp_00", "enable"), "1");
    // The source width as captured, not swapped by a turn: 1920 in the 270 row.
    EXPECT_EQ(d.Value("imgpp_00", "imgsw"), c.args[1]);
    EXPECT_EQ(d.Type("vcap_00", "device"), 8);
    EXPECT_EQ(d.Type("imgpp_00", "process"), 4);
  }
}

// Five channels of codes 1-5; then code 6 with an ISP path after the values.
TEST_F(ToolTest, GrabviewGraph) {
  Args five{"5"};
  for (int ch = 0; ch < 5; ++ch) {
    // The set-up makes four cameras, so the fifth channel uses /dev/video0 again. The x offsets 0
    // to 400 differ per channel, so values that slipped into the wrong channel would show.
    Args c = ViewChannel("/dev/video" + std::to_string(ch % 4), ch + 1, 100 * ch);
    five.insert(five.end(), c.begin(), c.end());
  }
  Dump d;
  ASSERT_EQ(RunAndStop("grabview", five, &d), 0) << Output();
  ASSERT_EQ(d.plugins.size(), 10u);
  // Indexed by channel, which here is the pixel code less one: code 1 gives 2, codes 2 to 4 give 0
  // and code 5 gives 1.
  const char* mplane[] = {"2", "0", "0", "0", "1"};
  for (int ch = 0; ch < 5; ++ch) {
    std::string n = "_0" + std::to_string(ch), vcap = "vcap" + n, disp = "disp" + n;
    SCOPED_TRACE(vcap);
    // Each channel adds its source and then its sink, so channel 3 has plug-ins 6 and 7 and the
    // single link 3.
    EXPECT_EQ(d.plugins[size_t(2 * ch)], std::make_pair(std::string("pvxv4l2src"), vcap));
    EXPECT_EQ(d.plugins[size_t(2 * ch + 1)], std::make_pair(std::string("pvxdispsink"), disp));
    EXPECT_EQ(d.links[size_t(ch)], std::make_pair(vcap, disp));
    EXPECT_EQ(d.Value(vcap, "mplane"), mplane[ch]);
    EXPECT_EQ(d.Value(vcap, "channel"), std::to_string(ch));
    EXPECT_EQ(d.Value(disp, "channel"), std::to_string(ch));
    EXPECT_EQ(d.Value(vcap, "wdr"), "1");
    EXPECT_FALSE(d.Has(vcap, "ini_path"));
    EXPECT_EQ(d.Value(disp, "device"), d.Value(vcap, "device"));
    EXPECT_EQ(d.Value(disp, "rotation"), "90");
    EXPECT_EQ(d.Value(disp, "disprect"), std::to_string(100 * ch) + " 0 160 120");
    EXPECT_EQ(d.Value(disp, "dispx"), std::to_string(100 * ch));
    EXPECT_EQ(d.Value(disp, "imgw"), "320");
    EXPECT_EQ(d.Value(disp, "infourcc"), d.Value(vcap, "pixelformat"));
    EXPECT_EQ(d.Type(disp, "sync"), 7);
    EXPECT_EQ(d.Value(disp, "sync"), "0");
    EXPECT_EQ(d.Value(disp, "verbose"), "1");
    EXPECT_EQ(d.Type(disp, "disprect"), 9);
  }

  // One value beyond the 14 of the last channel is taken as the ISP path. The dump in d is
  // replaced as a whole by each run, so nothing from the five channels is left in it.
  Args isp = Join({{"1"}, ViewChannel("/dev/video2", 6), {"/mnt/isp.ini"}});
  ASSERT_EQ(RunAndStop("grabview", isp, &d), 0) << Output();
  EXPECT_EQ(d.Value("vcap_00", "mplane"), "2");
  EXPECT_EQ(d.Value("vcap_00", "ini_path"), "\"/mnt/isp.ini\"");
  EXPECT_EQ(d.Value("disp_00", "device"), "\"/dev/video2\"");
  EXPECT_EQ(d.Value("disp_00", "rotation"), "90") << "whatever the values";
}

TEST_F(ToolTest, GrabstoreGraph) {
  // Indexed by pixel code less one, for codes 1 to 8. Code 5 gives 2 here but 1 in grabview, so
  // the two tables cannot be shared.
  const char* mplane[] = {"2", "0", "0", "0", "2", "2", "2", "2"};
  // Eight codes do not fit in one run, since a count of 6 is already refused. The first pass takes
  // codes 1 to 5 on five channels, the second codes 6 to 8 on three, with an ISP path at the end.
  for (int first : {1, 6}) {
    int total = first == 1 ? 5 : 3;
    Args args{std::to_string(total)};
    for (int ch = 0; ch < total; ++ch) {
      Args c = StoreChannel("/dev/video" + std::to_string(ch % 4), first + ch);
      args.insert(args.end(), c.begin(), c.end());
    }
    if (first == 6) args.push_back("/mnt/isp.ini");
    Dump d;
    // The number in the variable's name is the channel: only channel 1 may take input 2, and the
    // others stay at 0.
    ASSERT_EQ(RunAndStop("grabstore", args, &d, {{"PVX_CAPTURE_INPUT_1", "2"}}), 0) << Output();
    ASSERT_EQ(d.plugins.size(), size_t(3 * total));
    for (int ch = 0; ch < total; ++ch) {
      std::string n = "_0" + std::to_string(ch), vcap = "vcap" + n;
      SCOPED_TRACE(vcap);
      // Three plug-ins and two links per channel: channel 2 has plug-ins 6 to 8 and links 4 and 5.
      EXPECT_EQ(d.plugins[size_t(3 * ch)].second, vcap);
      EXPECT_EQ(d.plugins[size_t(3 * ch + 1)], std::make_pair(std::string("pvxqueue"), "vqueue" + n));
      EXPECT_EQ(d.plugins[size_t(3 * ch + 2)], std::make_pair(std::string("pvxfilesink"), "vsink" + n));
      EXPECT_EQ(d.links[size_t(2 * ch)], std::make_pair(vcap, "vqueue" + n));
      EXPECT_EQ(d.links[size_t(2 * ch + 1)], std::make_pair("vqueue" + n, "vsink" + n));
      EXPECT_EQ(d.Value(vcap, "mplane"), mplane[first + ch - 1]);
      EXPECT_EQ(d.Value(vcap, "input"), ch == 1 ? "2" : "0");
      EXPECT_EQ(d.Value(vcap, "useisp"), "1");
      EXPECT_EQ(d.Value(vcap, "rotate"), "90");
      EXPECT_EQ(d.Value(vcap, "wdr"), "2");
      EXPECT_EQ(d.Value(vcap, "channel"), std::to_string(ch));
      EXPECT_EQ(d.Has(vcap, "ini_path"), first == 6);
      EXPECT_EQ(d.Value("vsink" + n, "count"), "-1");
    }
    if (first == 6) {
      // The second pass starts at code 6, so channel 1 has code 7.
      EXPECT_EQ(d.Value("vcap_01", "pixelformat"), "\"H264\"");
    }
    std::string written;
    // Start does not delete grabstore.txt. In the second pass a file left from the first would
    // hold five channels and differ from the new dump, so the comparison also shows that it was
    // written again.
    ASSERT_EQ(HostReadWhole(Work("grabstore.txt"), &written), 1) << "the pipe is written before the run";
    std::string dumped;
    ASSERT_EQ(HostReadWhole(Work("pipe.txt"), &dumped), 1);
    EXPECT_EQ(written, dumped);
  }
}

// A count of 0 runs an empty pipe.
TEST_F(ToolTest, NoChannelsRunAnEmptyPipe) {
  for (const char* tool : {"grabview", "grabstore"}) {
    Dump d;
    // The count is the only argument, with no channel values after it. The tool must still write a
    // dump and install its handler, or RunAndStop would return -1.
    ASSERT_EQ(RunAndStop(tool, {"0"}, &d), 0) << Output();
    EXPECT_TRUE(d.plugins.empty()) << tool;
  }
}

// SIGINT ends the run in order; a second one while stopping changes nothing.
// The tools but grabstore also unload the settings store.
TEST_F(ToolTest, StopOnSigint) {
  // The module is the name the tool traces under, which is not always built from its own: grabview
  // uses v4l2srcdisp-test.
  struct Case {
    const char* tool;
    const char* module;
    Args args;
    bool unloads;
  } cases[] = {
      {"grabscale", "grabscale-test", {"/dev/video0", "320", "240", "10", "3", "6", "320", "240", "90", "2", "s.yuv"},
       true},
      {"grabview", "v4l2srcdisp-test", Join({{"1"}, ViewChannel("/dev/video0", 6)}), true},
      {"grabstore", "grabstore-test", Join({{"1"}, StoreChannel("/dev/video0", 6)}), false},
  };
  for (const Case& c : cases) {
    for (bool twice : {false, true}) {
      SCOPED_TRACE(std::string(c.tool) + (twice ? " twice" : " once"));
      Dump d;
      // Start drops the caller's own settings of these two, so the lines looked for below depend
      // only on what is set here.
      Env env{{"JNX_TRACE", std::string(c.module) + ":1"}, {"BB_DEBUG_SYSENV", "1"}};
      // Status 0 shows that the handler ended the run; death by the signal itself would give -2.
      ASSERT_EQ(RunAndStop(c.tool, c.args, &d, env, twice), 0) << Output();
      std::string out = Output();
      size_t at = 0;
      for (const char* line : {"pipe stopped", "pipe deleted", "framework ended", "blocks, "}) {
        size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " in\n" << out;
        // Searches again just behind the match, so a stop step that ran twice is caught. For a
        // missing line found + 1 wraps to 0, and the search finds nothing again, so only the check
        // above reports it.
        EXPECT_EQ(out.find(line, found + 1), std::string::npos) << line << " once";
        at = found == std::string::npos ? at : found;
      }
      EXPECT_EQ(Contains(out, "[SYSENV] sysenv_unload"), c.unloads) << out;
      if (c.unloads) {
        // A missing text has the largest position and would pass this comparison, so the check
        // above has to show that the line is there.
        EXPECT_GT(out.find("[SYSENV] sysenv_unload"), out.find("blocks, ")) << "last";
      }
    }
  }
}

}  // namespace
}  // namespace toolt
