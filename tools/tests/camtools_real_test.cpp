// grabencode, lensaim and grabscaleview on the simulated cameras: the files
// they write, the stream they send and the display they show.
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "avtp_receiver.h"
#include "board/board_display.h"
#include "board/host_file.h"
#include "tool_run.h"

namespace toolt {
namespace {

constexpr const char* kFfprobe = "/usr/bin/ffprobe";

long long SizeOf(const std::string& host_path) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class CamtoolsRunTest : public ToolTest {
 protected:
  // ffprobe's decoded count and size of the first video stream:
  // "codec_name", "width", "height", "nb_read_frames".
  std::map<std::string, std::string> Probe(const std::string& file) {
    std::string out;
    std::map<std::string, std::string> m;
    if (RunHost({kFfprobe, "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", file},
                &out) != 0)
      return m;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
  }
  void SetUp() override {
    ToolTest::SetUp();
    struct stat st;
    if (stat(kFfprobe, &st) != 0) GTEST_SKIP() << "ffprobe is needed (package ffmpeg)";
  }
};

// The acceptance line: H.264 of 1280x720, exactly the dump count of frames.
TEST_F(CamtoolsRunTest, GrabencodeWritesAnH264File) {
  pid_t pid = Start("grabencode", {"1", "/dev/video0", "1280", "720", "30", "3", "6", "1", "2", "30", "out.264"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  ASSERT_TRUE(WaitFor([&] { return Probe(Work("out.264"))["nb_read_frames"] == "30"; })) << Output();
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  std::map<std::string, std::string> s = Probe(Work("out.264"));
  EXPECT_EQ(s["codec_name"], "h264");
  EXPECT_EQ(s["width"], "1280");
  EXPECT_EQ(s["height"], "720");
  EXPECT_EQ(s["nb_read_frames"], "30") << "no frame after the count";
}

// JPEG: one picture a frame, each decoding at the size.
TEST_F(CamtoolsRunTest, GrabencodeWritesOneJpegAFrame) {
  const int count = 5;
  pid_t pid = Start("grabencode", {"1", "/dev/video1", "320", "240", "30", "3", "6", "4", "1", std::to_string(count),
                                   "pic.jpg"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  ASSERT_TRUE(WaitFor([&] { return SizeOf(Work("pic_00004.jpg")) > 0; })) << Output();
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "pic_%05d.jpg", i);
    SCOPED_TRACE(name);
    std::map<std::string, std::string> s = Probe(Work(name));
    EXPECT_EQ(s["codec_name"], "mjpeg");
    EXPECT_EQ(s["width"], "320");
    EXPECT_EQ(s["height"], "240");
    EXPECT_EQ(s["nb_read_frames"], "1");
  }
  EXPECT_EQ(SizeOf(Work("pic_00005.jpg")), -1) << "only the count";
}

// Loopback up in a network namespace of this test's own, so that no other
// stream on the host's loopback meets the receiver. False when not allowed.
bool OwnLoopback(std::string* why) {
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("no network namespace: ") + strerror(errno);
    return false;
  }
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  struct ifreq req;
  memset(&req, 0, sizeof req);
  strcpy(req.ifr_name, "lo");
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &req) == 0 &&
            (req.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &req) == 0);
  if (fd >= 0) close(fd);
  if (!up) *why = std::string("loopback not up: ") + strerror(errno);
  return up;
}

// lensaim as root: the stream on loopback (ethertype 0x22F0) carries the
// bytes that the file sink writes into the dump folder, under its name.
TEST_F(CamtoolsRunTest, LensaimStreamsWhatItDumps) {
  std::string why;
  if (geteuid() != 0 || !OwnLoopback(&why)) GTEST_SKIP() << "needs root: " << why;
  mediat::AvtpReceiver receiver;
  bool no_permission = false;
  ASSERT_TRUE(receiver.Start("lo", mediat::LoopbackStreamId(0), &why, &no_permission)) << why;
  ASSERT_EQ(HostMakeFolders(Host("/mnt/mmc"), 0755), 1);
  const size_t frames = 30;
  pid_t pid = Start("lensaim", {"1", "eth0", "/dev/video0", "320", "240", "30", "5", "6", "1", "1000000",
                                std::to_string(frames), "/mnt/mmc"});
  ASSERT_TRUE(WaitRunning(pid)) << Output();
  const std::string file = Host("/mnt/mmc/filesink.264");
  std::string joined;
  auto same = [&] {
    std::vector<std::vector<uint8_t>> got = receiver.Frames();
    if (got.size() < frames) return false;
    joined.clear();
    for (size_t i = 0; i < frames; ++i) joined.append(got[i].begin(), got[i].end());
    return SizeOf(file) == static_cast<long long>(joined.size());
  };
  bool done = WaitFor(same);
  kill(pid, SIGINT);
  ASSERT_EQ(Wait(pid), 0) << Output();
  receiver.Stop();
  ASSERT_TRUE(done) << "frames " << receiver.Frames().size() << ", file " << SizeOf(file) << "\n" << Output();
  std::string written;
  ASSERT_EQ(HostReadWhole(file, &written), 1);
  EXPECT_TRUE(written == joined) << "the streamed frames differ from the file";
  EXPECT_EQ(receiver.gaps(), 0u);
  EXPECT_EQ(Probe(file)["nb_read_frames"], std::to_string(frames));
}

// Display off, then on (turned a quarter): 30 frames dumped either way; the
// channel's layer shows only with the display.
TEST_F(CamtoolsRunTest, GrabscaleviewDumpsAndShows) {
  const long long frame = 320 * 240 * 3 / 2;
  for (int display : {0, 1}) {
    SCOPED_TRACE(display ? "display on" : "display off");
    unlink(Work("view.yuv").c_str());
    pid_t pid = Start("grabscaleview", {"1", "/dev/video0", "0", "0", "320", "240", "30", "3", "6", "30", "view.yuv",
                                        std::to_string(display), "90", "0", "0", "240", "320", "2"});
    ASSERT_TRUE(WaitRunning(pid)) << Output();
    ASSERT_TRUE(WaitForSize("view.yuv", 30 * frame)) << Output();
    BoardLayer layer;
    bool shown = false;
    if (display)
      shown = WaitFor([&] { return BoardReadLayer(root_.path(), 1, &layer) == 1 && layer.header.frames >= 3; });
    kill(pid, SIGINT);
    ASSERT_EQ(Wait(pid), 0) << Output();
    EXPECT_EQ(SizeOf(Work("view.yuv")), 30 * frame);
    if (display) {
      ASSERT_TRUE(shown) << Output();
      EXPECT_EQ(layer.header.width, 240u);
      EXPECT_EQ(layer.header.height, 320u);
      EXPECT_EQ(layer.header.win_w, 240);
      EXPECT_EQ(layer.header.win_h, 320);
      EXPECT_EQ(layer.header.zorder, 2);
      EXPECT_EQ(layer.header.rotation, 90u);
      size_t lit = 0;
      for (uint32_t px : layer.pixels) lit += (px & 0xffffff) != 0;
      EXPECT_GT(lit, layer.pixels.size() / 2) << "the camera's picture fills the layer";
    } else {
      EXPECT_EQ(BoardReadLayer(root_.path(), 1, &layer), 0) << "no layer without the display";
    }
  }
}

}  // namespace
}  // namespace toolt
