// The network stream through the handle: live pictures of a running
// recorder and finished recordings from the fake card, read back with
// ffprobe over RTSP on the loopback port the board root publishes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "bbmedia/avi_reader.h"
#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "pvxbb_test_base.h"
#include "test_support.h"

using pvxbbt::BlockCodes;
using pvxbbt::FastRuns;
using pvxbbt::FileNote;
using pvxbbt::PacedRuns;

// LeakSanitizer leaves GLib's and GStreamer's process-long allocations
// alone (full stacks: those libraries keep no frame pointers).
extern "C" const char* __lsan_default_options() { return "suppressions=" BB_GST_LEAKS ":fast_unwind_on_malloc=0"; }

namespace {

constexpr int kPort = 9010;

StreamingRequest Request(int command, const char* mount = "/live", int port = kPort, const char* ifname = "wlan0") {
  StreamingRequest q;
  memset(&q, 0, sizeof q);
  q.command = command;
  q.mount = mount;
  q.port = port;
  snprintf(q.interface, sizeof q.interface, "%s", ifname);
  return q;
}

// The stream's URL on the host, or "" while the port is not published.
std::string Url(const std::string& mount = "/live", int port = kPort) {
  std::string address;
  if (BoardNetTcpAddress(port, &address) != 1) return std::string();
  while (!address.empty() && (address.back() == '\n' || address.back() == ' ')) address.pop_back();
  return "rtsp://" + address + mount;
}

// ffprobe over RTSP/TCP: one map per stream, the exit status in *status.
std::vector<std::map<std::string, std::string>> Probe(const std::string& url, int* status,
                                                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"/usr/bin/timeout", "-k", "5", "60", bbtest::FindFfprobe(), "-v", "error", "-rtsp_transport", "tcp"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), {"-show_entries", "stream=codec_name,width,height,nb_read_packets", "-of",
                           "default=noprint_wrappers=0", url});
  std::string out;
  *status = bbtest::RunProgram(argv, &out);
  std::vector<std::map<std::string, std::string>> streams;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line == "[STREAM]") streams.emplace_back();
    size_t eq = line.find('=');
    if (eq != std::string::npos && !streams.empty()) streams.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return streams;
}

class StreamingTest : public PvxbbTest {
 protected:
  void SetUp() override {
    // GStreamer's plug-in registry in the build tree, not under $HOME.
    setenv("GST_REGISTRY_1_0", BB_GST_REGISTRY, 0);
    PvxbbTest::SetUp();
    ASSERT_FALSE(bbtest::FindFfprobe().empty());
  }
  void TearDown() override {
    StreamingRequest stop = Request(4);
    if (h_) {
      EXPECT_EQ(PVXBB_StreamingControl(h_, &stop), 0);
    }
    PvxbbTest::TearDown();
  }
  // A paced recording of a 320x240 front and a 160x120 rear.
  void RecordLive(int startrtype = 1) {
    PacedRuns(1.0);
    VvrMediaConfig m = card_.Media(2);
    m.channels[1].encodeWidth = 160;
    m.channels[1].encodeHeight = 120;
    ASSERT_EQ(Start(m, card_.Param(startrtype, 60000)), 0);
  }
  // A finished 10-second recording of both cameras: its board path.
  std::string RecordFile() {
    FastRuns(10000);
    VvrMediaConfig m = card_.Media(2);
    m.channels[1].encodeWidth = 160;
    m.channels[1].encodeHeight = 120;
    EXPECT_EQ(Start(m, card_.Param(1, 60000)), 0);
    pvxbb_test::WaitRunEnd(h_);
    EXPECT_EQ(PVXBB_Stop(h_, 0), 0);
    std::vector<FileNote> files = card_.Done(1);
    return files.empty() ? std::string() : files.back().path;
  }
  int Control(const StreamingRequest& q) { return PVXBB_StreamingControl(h_, &q); }
};

uint32_t Frames(const std::string& host, int stream) {
  bbmedia::AviFileInfo f;
  if (bbmedia::ReadAviFile(host, &f) != 1 || size_t(stream) >= f.streams.size()) return 0;
  return f.streams[size_t(stream)].length;
}

}  // namespace

// Live view of the front, then of the rear for a new client; the recording
// keeps every frame meanwhile.
TEST_F(StreamingTest, LiveStreamsTheChosenCameraWhileRecording) {
  RecordLive();
  StreamingRequest q = Request(1);
  q.video = 1;
  ASSERT_EQ(Control(q), 0);
  int32_t size[2] = {};
  ASSERT_EQ(PVXBB_StreamingGetInfo(h_, size), 0);
  EXPECT_EQ(size[0], 320);
  EXPECT_EQ(size[1], 240);
  int st = 0;
  auto s = Probe(Url(), &st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["codec_name"], "h264");
  EXPECT_EQ(s[0]["width"], "320");
  EXPECT_EQ(s[0]["height"], "240");

  StreamingRequest change = Request(3);
  change.fileVideo = 1;  // 0-based: the rear
  ASSERT_EQ(Control(change), 0);
  ASSERT_EQ(PVXBB_StreamingGetInfo(h_, size), 0);
  EXPECT_EQ(size[0], 160);
  s = Probe(Url(), &st);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["width"], "160");
  EXPECT_EQ(s[0]["height"], "120");
  change.fileVideo = 2;  // no third camera
  EXPECT_EQ(Control(change), -1);

  ASSERT_EQ(PVXBB_Stop(h_, 0), 0);
  std::vector<FileNote> files = card_.Done(1);
  ASSERT_EQ(files.size(), 1u);
  std::vector<int64_t> codes = BlockCodes(card_.Host(files[0].path), 0);
  ASSERT_GT(codes.size(), 30u);
  for (size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(codes[i], int64_t(i));
  EXPECT_EQ(uint64_t(codes.size()), pvxbb_test::ChannelStats(h_, 0).frames);
  EXPECT_EQ(pvxbb_test::Calls("PVXBB_StreamingControl").size(), 3u);
}

// With the sound switch the stream has a second, PCM stream.
TEST_F(StreamingTest, LiveWithSoundAddsPcm) {
  RecordLive(16);
  StreamingRequest q = Request(1, "live");
  q.video = 2;
  q.audio = 1;
  ASSERT_EQ(Control(q), 0);
  int st = 0;
  auto s = Probe(Url(), &st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["codec_name"], "h264");
  EXPECT_EQ(s[0]["width"], "160");
  EXPECT_EQ(s[1]["codec_name"].compare(0, 3, "pcm"), 0) << s[1]["codec_name"];
}

// A stop ends the stream and frees the port; a new start on it works, and a
// second start replaces the first.
TEST_F(StreamingTest, StopFreesThePortAndStartsReplace) {
  EXPECT_EQ(Control(Request(4)), 0);  // nothing runs
  EXPECT_EQ(Control(Request(3)), -1);  // nothing to change
  RecordLive(16);
  StreamingRequest q = Request(1);
  q.video = 1;
  ASSERT_EQ(Control(q), 0);
  ASSERT_FALSE(Url().empty());
  std::string old = Url();
  ASSERT_EQ(Control(Request(4)), 0);
  EXPECT_TRUE(Url().empty());
  int st = 0;
  Probe(old, &st);
  EXPECT_NE(st, 0);
  EXPECT_EQ(Control(Request(4)), 0);

  ASSERT_EQ(Control(q), 0);
  StreamingRequest other = Request(1, "/other");
  other.video = 2;
  ASSERT_EQ(Control(other), 0);
  auto s = Probe(Url("/other"), &st);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["width"], "160");
  Probe(Url("/live"), &st);
  EXPECT_NE(st, 0);
}

// Two clients at most: a third connection is closed at once.
TEST_F(StreamingTest, AThirdClientIsRefused) {
  RecordLive(16);
  StreamingRequest q = Request(1);
  q.video = 1;
  ASSERT_EQ(Control(q), 0);
  std::string address;
  ASSERT_EQ(BoardNetTcpAddress(kPort, &address), 1);
  int port = atoi(address.substr(address.find(':') + 1).c_str());
  int idle[2];
  for (int& fd : idle) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
  }
  int st = 0;
  Probe(Url(), &st);
  EXPECT_NE(st, 0);
  for (int fd : idle) close(fd);
  // Their places are free again once they have gone.
  bool read = pvxbb_test::WaitFor([&] {
    auto s = Probe(Url(), &st);
    return st == 0 && s.size() == 1;
  });
  EXPECT_TRUE(read);
}

// Requests that are refused start nothing and listen nowhere.
TEST_F(StreamingTest, BadRequestsAreRefused) {
  std::string rec = RecordFile();
  ASSERT_FALSE(rec.empty());
  RecordLive(16);
  char long_mount[20];
  memset(long_mount, 'a', sizeof long_mount);
  long_mount[19] = 0;
  ASSERT_EQ(BoardMkdirs("/mnt/userdata", 0755), 1);
  ASSERT_EQ(BoardWriteText("/mnt/userdata/sysenv.dat", "RIFF....AVI ", O_WRONLY | O_CREAT), 1);
  ASSERT_EQ(BoardWriteText("/mnt/mmc/plain.avi", "RIFF....AVI LIST", O_WRONLY | O_CREAT), 1);
  ASSERT_EQ(symlink(card_.Host("/mnt/userdata/sysenv.dat").c_str(), card_.Host("/mnt/mmc/link.avi").c_str()), 0);
  std::string dotdot = "/mnt/mmc/../userdata/sysenv.dat";
  struct Case {
    const char* what;
    StreamingRequest q;
  };
  auto live = [](const char* mount, int port, const char* ifname, int video) {
    StreamingRequest q = Request(1, mount, port, ifname);
    q.video = uint8_t(video);
    return q;
  };
  auto file = [&](const char* path, int video) {
    StreamingRequest q = Request(2);
    q.file = path;
    q.fileVideo = video;
    return q;
  };
  std::vector<Case> cases = {
      {"empty mount", live("", kPort, "wlan0", 1)},
      {"slash only", live("/", kPort, "wlan0", 1)},
      {"mount with a space", live("/li ve", kPort, "wlan0", 1)},
      {"mount with a path", live("/a/b", kPort, "wlan0", 1)},
      {"mount not ended in 16 bytes", live(long_mount, kPort, "wlan0", 1)},
      {"no mount", live(nullptr, kPort, "wlan0", 1)},
      {"port 0", live("/live", 0, "wlan0", 1)},
      {"port 65536", live("/live", 65536, "wlan0", 1)},
      {"empty interface", live("/live", kPort, "", 1)},
      {"interface name", live("/live", kPort, "wl;an0", 1)},
      {"live camera 0", live("/live", kPort, "wlan0", 0)},
      {"live camera 3 of 2", live("/live", kPort, "wlan0", 3)},
      {"file outside the cards", file("/mnt/userdata/sysenv.dat", 1)},
      {"file through ..", file(dotdot.c_str(), 1)},
      {"file through a link", file("/mnt/mmc/link.avi", 1)},
      {"a folder", file("/mnt/mmc/Normal", 1)},
      {"no recording", file("/mnt/mmc/plain.avi", 1)},
      {"missing file", file("/mnt/mmc/none.avi", 1)},
      {"no file", file(nullptr, 1)},
      {"track 3 of 2", file(rec.c_str(), 3)},
  };
  StreamingRequest unended = Request(1);
  memset(unended.interface, 'w', sizeof unended.interface);
  cases.push_back({"interface not ended", unended});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Control(c.q), -1);
    EXPECT_TRUE(Url().empty());
  }
  StreamingRequest unknown = Request(7);
  EXPECT_EQ(Control(unknown), -1);
  // A file's video 0 is the front.
  ASSERT_EQ(Control(file(rec.c_str(), 0)), 0);
  int32_t size[2] = {};
  ASSERT_EQ(PVXBB_StreamingGetInfo(h_, size), 0);
  EXPECT_EQ(size[0], 320);
}

// Without a stream the size is the front's encode size.
TEST_F(StreamingTest, InfoWithoutAStreamIsTheFront) {
  RecordLive(16);
  int32_t size[2] = {};
  ASSERT_EQ(PVXBB_StreamingGetInfo(h_, size), 0);
  EXPECT_EQ(size[0], 320);
  EXPECT_EQ(size[1], 240);
}

// A finished recording streams every frame of the chosen track at its own
// pace, then ends.
TEST_F(StreamingTest, FileStreamsEveryFrameOfTheTrack) {
  std::string rec = RecordFile();
  ASSERT_FALSE(rec.empty());
  uint32_t frames = Frames(card_.Host(rec), 1);
  ASSERT_GT(frames, 250u);
  StreamingRequest q = Request(2, "/vod");
  q.file = rec.c_str();
  q.fileVideo = 2;
  ASSERT_EQ(Control(q), 0);
  auto t0 = std::chrono::steady_clock::now();
  int st = 0;
  auto s = Probe(Url("/vod"), &st, {"-count_packets", "-select_streams", "v:0"});
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(st, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["width"], "160");
  EXPECT_EQ(s[0]["nb_read_packets"], std::to_string(frames));
  EXPECT_GT(took, 8.0);  // the recording's own pace, never faster

  // The other track for the next client.
  StreamingRequest change = Request(3);
  change.fileVideo = 0;
  ASSERT_EQ(Control(change), 0);
  s = Probe(Url("/vod"), &st);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["width"], "320");
  change.fileVideo = 2;
  EXPECT_EQ(Control(change), -1);
}

// A play list: the next files follow while the list gives them; a file
// outside the cards ends the stream there.
const char* g_list[3];
const char* ListAt(int index) { return index >= 0 && index < 3 ? g_list[index] : nullptr; }

TEST_F(StreamingTest, FileListFollowsAndStopsOutsideTheCards) {
  std::string rec = RecordFile();
  ASSERT_FALSE(rec.empty());
  uint32_t frames = Frames(card_.Host(rec), 0);
  g_list[0] = rec.c_str();
  g_list[1] = rec.c_str();
  g_list[2] = "/mnt/userdata/sysenv.dat";
  StreamingRequest q = Request(2, "/vod");
  q.file = rec.c_str();
  q.list = ListAt;
  q.fileVideo = 1;
  ASSERT_EQ(Control(q), 0);
  int st = 0;
  auto s = Probe(Url("/vod"), &st, {"-count_packets", "-select_streams", "v:0"});
  EXPECT_EQ(st, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["nb_read_packets"], std::to_string(2 * frames));
}
