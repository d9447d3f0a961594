// The stream sink: a camera's coded stream through a tee into a file and
// onto the loopback interface, read back by a receiver there; packets and
// what the sink refuses.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <iostream>

#include "avtp_packet.h"
#include "avtp_receiver.h"
#include "board/board_file.h"
#include "board/host_file.h"
#include "media_fixture.h"

namespace mediat {
namespace {

using camt::Prop;

// A channel of this process, so that tests running at once keep apart.
uint16_t Channel() { return uint16_t(getpid()); }

// A host interface that is up and not loopback, or "".
std::string OtherInterface() {
  struct ifaddrs* list = nullptr;
  std::string name;
  // If the interface list can't be read, the name stays empty; the caller takes that as no such
  // interface and leaves its case out.
  if (getifaddrs(&list) != 0) return name;
  for (struct ifaddrs* i = list; i; i = i->ifa_next)
    if (!(i->ifa_flags & IFF_LOOPBACK) && (i->ifa_flags & IFF_UP)) {
      name = i->ifa_name;
      break;
    }
  // The name was copied into a std::string, so it stays valid after the list is freed.
  freeifaddrs(list);
  return name;
}

TEST(AvtpPackets, CarryTheStreamHeaderAndSplitFramesAt1400Bytes) {
  pvxmedia::AvtpStream s;
  const uint8_t mac[6] = {2, 0, 0, 0, 0, 9};
  memcpy(s.source, mac, 6);
  s.stream_id = pvxmedia::AvtpStreamId(mac, 0x0102);
  // Three packets from 254 take the numbers 254, 255 and 0, so the stream's 8-bit counter ends at
  // 1.
  s.sequence = 254;
  // 3000 bytes split into 1400, 1400 and 200, hence the three packets expected below.
  std::vector<uint8_t> frame(3000);
  // The pattern repeats after 256 bytes and 1400 is no multiple of that, so swapped fragments
  // would not join to the same frame.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
  auto packets = pvxmedia::AvtpPackets(&s, frame.data(), frame.size(), 1000);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(s.sequence, 1);  // wrapped
  const std::vector<uint8_t>& p = packets[0];
  // Bytes 0 to 11 hold the two MAC addresses, 12 and 13 the Ethertype, high byte first; the AVTP
  // header starts at 14.
  EXPECT_EQ(p[12], 0x22);
  EXPECT_EQ(p[13], 0xF0);
  EXPECT_EQ(p[14], 0x03);  // compressed video
  EXPECT_EQ(p[14 + 2], 254);
  // The stream id is the six MAC bytes followed by 0x0102, high byte first.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 18, p.begin() + 26), (std::vector<uint8_t>{2, 0, 0, 0, 0, 9, 1, 2}));
  EXPECT_EQ(p[14 + 17], 0x01);  // H.264
  std::vector<uint8_t> joined;
  for (size_t i = 0; i < packets.size(); ++i) {
    pvxmedia::AvtpFragment f;
    ASSERT_TRUE(pvxmedia::ParseAvtp(packets[i].data(), packets[i].size(), &f));
    EXPECT_LE(f.size, pvxmedia::kAvtpMaxPayload);
    EXPECT_EQ(f.last, i == 2);
    EXPECT_EQ(f.stream_id, s.stream_id);
    joined.insert(joined.end(), f.payload, f.payload + f.size);
  }
  EXPECT_EQ(joined, frame);
  // Forty bytes can't hold the payload of a full first fragment, so the parser has to refuse it
  // and not hand out a range past the buffer's end.
  std::vector<uint8_t> cut(packets[0].begin(), packets[0].begin() + 40);
  pvxmedia::AvtpFragment f;
  EXPECT_FALSE(pvxmedia::ParseAvtp(cut.data(), cut.size(), &f));
}

class AvbTest : public MediaTest {
 protected:
  // Starts the receiver before a test builds its pipe, so the first packet is already listened
  // for. Without the right to open raw sockets the test is skipped, and any other failure fails
  // it; the test body runs in neither case.
  void SetUp() override {
    MediaTest::SetUp();
    std::string error;
    bool no_permission = false;
    if (!receiver_.Start(listen_on_, LoopbackStreamId(Channel()), &error, &no_permission)) {
      if (no_permission) GTEST_SKIP() << "no CAP_NET_RAW here: " << error;
      FAIL() << error;
    }
  }
  // Each line of the text maps a board interface name to a host one, as in "eth0 lo".
  void MapInterfaces(const std::string& text) {
    ASSERT_EQ(HostMakeFolders(Host("/sim"), 0755), 1);
    ASSERT_EQ(HostWriteWhole(Host("/sim/net.ifmap"), text, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  }
  // SetUp reads this, so a derived fixture has to change it before calling the base SetUp.
  std::string listen_on_ = "lo";
  AvtpReceiver receiver_;
};

class AvbPipeTest : public AvbTest {
 protected:
  // camera -> queue -> encoder -> tee -> queue -> file sink (30 frames)
  //                                   -> queue -> stream sink on ethname
  void BuildPipe(const char* ethname) {
    pvx_plugin* src = AddSource({{"width", 320}, {"height", 240}});
    pvx_plugin* capq = Add("pvxqueue", "capqueue");
    pvx_plugin* enc = Add("pvxvideoenc", "videoencoder");
    SetProps(enc, "encfmt",
             {{"width", 320}, {"height", 240}, {"encwidth", 320}, {"encheight", 240}, {"infourcc", "NV21"},
              {"encfourcc", "H264"}, {"profile", 2}, {"level", 41}, {"fps_d", 30}, {"fps_n", 1},
              {"bitrate", 1000000}, {"gop", 30}, {"min_qp", 25}, {"max_qp", 50}});
    // Both branches behind the tee carry the output of the same encoder, so the file can serve as
    // the reference for the stream.
    pvx_plugin* tee = Add("pvxtee", "tee");
    pvx_plugin* q1 = Add("pvxqueue", "queue1");
    pvx_plugin* fs = Add("pvxfilesink", "filesink");
    SetProps(fs, "filefmt", {{"filepath", "/mnt/mmc/out.264"}, {"count", 30}});
    pvx_plugin* q2 = Add("pvxqueue", "queue2");
    pvx_plugin* avb = Add("pvxavbsink", "avbsink");
    SetProps(avb, "avbfmt", {{"ethname", ethname}, {"channel", int(Channel())}});
    // The first element spells out std::pair; the bare braces after it take their type from it.
    for (auto [a, b] : {std::pair{src, capq}, {capq, enc}, {enc, tee}, {tee, q1}, {q1, fs}, {tee, q2}, {q2, avb}})
      ASSERT_EQ(pvx_plugin_link(a, b), 0);
  }
};

TEST_F(AvbPipeTest, TheReceiverGetsTheBytesOfTheFileWithoutGaps) {
  // The first column is the board's name: eth0 is found in the second line and goes to lo,
  // although the first line has eth0 as a host name.
  MapInterfaces("eth1 eth0\neth0 lo\n");
  BuildPipe("eth0");
  Play();
  EXPECT_TRUE(pvxt::WaitUntil([&] { return Count(PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE)) >= 1; }));
  // The file's notice says nothing about the stream branch, so its 30 frames are awaited
  // separately before the pipe stops.
  EXPECT_TRUE(receiver_.WaitForFrames(30));
  Stop();
  EXPECT_EQ(Errors(PVX_CAT_NETWORK), 0);
  std::string file;
  ASSERT_EQ(HostReadWhole(Host("/mnt/mmc/out.264"), &file), 1);
  std::vector<std::vector<uint8_t>> frames = receiver_.Frames();
  ASSERT_GE(frames.size(), 30u);
  std::string joined;
  // The stream sink has no count and may send more than the file holds, so only the first 30
  // frames are compared.
  for (size_t i = 0; i < 30; ++i) joined.append(frames[i].begin(), frames[i].end());
  EXPECT_EQ(joined.size(), file.size());
  EXPECT_TRUE(joined == file) << "the streamed frames differ from the file";
  EXPECT_EQ(receiver_.gaps(), 0u);
  EXPECT_GT(receiver_.packets(), 30u);
}

TEST_F(AvbPipeTest, WithoutAMapEveryNameIsLoopback) {
  // No map file is written here, and eth3 still has to reach lo, where the receiver listens.
  BuildPipe("eth3");
  Play();
  EXPECT_TRUE(receiver_.WaitForFrames(5));
  Stop();
  EXPECT_EQ(Errors(PVX_CAT_NETWORK), 0);
}

class AvbAnyInterfaceTest : public AvbPipeTest {
 protected:
  void SetUp() override {
    listen_on_ = "";  // every interface
    AvbPipeTest::SetUp();
  }
};

// Refused interfaces and names: one error, nothing sent, the file still
// written.
TEST_F(AvbAnyInterfaceTest, RefusedInterfacesSendNothingAndThePipeRunsOn) {
  std::string other = OtherInterface();
  struct Case {
    std::string what, map, ethname;
    int32_t code;
  };
  // A Linux interface name has at most 15 characters before its terminator, so 16 are one too
  // many. The bad names fail without a map; the refused ones are well formed and fail by the host
  // interface they map to.
  std::vector<Case> cases = {
      {"a name with a semicolon", "", "eth0;reboot", PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_BAD_NAME)},
      {"a name of 16 characters", "", "abcdefghijklmnop", PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_BAD_NAME)},
      {"a path", "", "../eth0", PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_BAD_NAME)},
      {"a missing host interface", "eth0 nosuch0\n", "eth0", PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_REFUSED)},
  };
  if (!other.empty())
    cases.push_back({"a non-loopback host interface", "eth0 " + other + "\n", "eth0",
                     PVX_ERROR(PVX_CAT_NETWORK, PVX_NETWORK_REFUSED)});
  else
    std::cout << "note: this host has no interface besides loopback; that case is left out\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own log, so an error or done notice of an earlier case can't satisfy the
    // waits below.
    pvxt::BusLog bus;
    NewPipe(&bus);
    BoardUnlink("/mnt/mmc/out.264");
    BoardUnlink("/sim/net.ifmap");
    if (!c.map.empty()) MapInterfaces(c.map);
    BuildPipe(c.ethname.c_str());
    Play();
    EXPECT_TRUE(bus.WaitForCode(c.code));
    EXPECT_TRUE(bus.WaitForCode(PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE))) << "the file branch ran on";
    Stop();
    // The pipe posts to a log local to this loop, so it has to be deleted before the log goes.
    pvx_object_delete(pipe_);
    pipe_ = nullptr;
  }
  EXPECT_EQ(receiver_.packets(), 0u);
}

}  // namespace
}  // namespace mediat
