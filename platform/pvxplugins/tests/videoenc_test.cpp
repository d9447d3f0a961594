// The video encoder: streams that libavformat reads back, the settings on
// the opened codec context, one access unit per buffer, JPEG pictures and
// what it refuses.
#include <gtest/gtest.h>
#include <turbojpeg.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "board/host_file.h"
#include "encode_props.h"
#include "media_fixture.h"
#include "video_encoder.h"

namespace mediat {
namespace {

using camt::Prop;

struct StreamFacts {
  std::string codec;
  int width = 0, height = 0, profile = 0, level = 0;
  int packets = 0;
  std::vector<int> keys;  // packet indexes
};

// What libavformat finds in a host file.
StreamFacts ReadStream(const std::string& path) {
  StreamFacts f;
  AVFormatContext* fmt = nullptr;
  // A file that can't be opened returns the defaults, an empty codec name and no packets, so the
  // caller's expectations fail without a crash.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return f;
  if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->nb_streams == 1) {
    const AVCodecParameters* par = fmt->streams[0]->codecpar;
    f.codec = avcodec_get_name(par->codec_id);
    f.width = par->width;
    f.height = par->height;
    f.profile = par->profile;
    f.level = par->level;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      // The index is stored before the count goes up, so the first packet is number 0.
      if (pkt->flags & AV_PKT_FLAG_KEY) f.keys.push_back(f.packets);
      ++f.packets;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  // This also runs when the stream info could not be read, since the open succeeded and the
  // context must be freed.
  avformat_close_input(&fmt);
  return f;
}

std::vector<uint8_t> CameraFrame(int w, int h, uint64_t n) {
  bbmedia::Nv21Frame f = camt::Reference(w, h, n);
  return f.data;
}

// The NAL unit types of an Annex B access unit (H.264: the low five bits).
std::vector<int> NalTypes(const std::vector<uint8_t>& au, bool hevc) {
  std::vector<int> types;
  // The bound keeps the byte after the start code inside the buffer. Looking for 00 00 01 also
  // finds the four-byte form, whose last three bytes are the same.
  for (size_t i = 0; i + 3 < au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1) {
      // HEVC keeps the type in the six bits above the lowest one: 0x42 gives 33. For H.264, 0x67
      // gives 7.
      types.push_back(hevc ? (au[i + 3] >> 1) & 0x3f : au[i + 3] & 0x1f);
      // Together with the loop's own step this moves on to the NAL header byte.
      i += 2;
    }
  }
  return types;
}

bool Has(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

class EncoderTest : public MediaTest {
 protected:
  // A valid set of properties to start from. Tests change a value by appending the same key again
  // and expect the later entry to count. The rate is given as fps_d over fps_n, so 30 and 1 mean
  // 30 frames a second.
  std::vector<Prop> Base(const char* codec, int w, int h) {
    return {{"index", 0}, {"width", w}, {"height", h}, {"encwidth", w}, {"encheight", h}, {"infourcc", "NV21"},
            {"encfourcc", codec}, {"fps_d", 30}, {"fps_n", 1}, {"bitrate", 1000000}, {"gop", 10},
            {"min_qp", 20}, {"max_qp", 40}, {"jpeg_qp", 90}};
  }
  // encoder -> file sink; frames of w x h fed, then the pipe stopped.
  void EncodeToFile(const std::vector<Prop>& enc, const std::vector<Prop>& sink, int w, int h, int frames) {
    pvx_plugin* e = Add("pvxvideoenc", "videoencoder");
    SetProps(e, "encfmt", enc);
    pvx_plugin* fs = Add("pvxfilesink", "filesink");
    SetProps(fs, "filefmt", sink);
    // A failed ASSERT leaves only this helper, not the test that called it, whose own checks still
    // run.
    ASSERT_EQ(pvx_plugin_link(e, fs), 0);
    Play();
    for (int i = 0; i < frames; ++i) Feed(e, CameraFrame(w, h, uint64_t(i)), kNv21, uint32_t(i), uint32_t(33 * i));
    // The errors are counted from the bus messages, so the pipe has to be drained first.
    StopAndDrain();
    EXPECT_EQ(Errors(PVX_CAT_ENCODER), 0);
  }
};

TEST_F(EncoderTest, H264MakesAStreamOfThirtyFramesWithAKeyEveryGop) {
  std::vector<Prop> enc = Base("H264", 640, 480);
  // The input stays 640x480 while the coded size is halved, so the encoder has to scale; the
  // stream must report the smaller size.
  enc.push_back({"encwidth", 320});
  enc.push_back({"encheight", 240});
  enc.push_back({"profile", 2});
  enc.push_back({"level", 41});
  EncodeToFile(enc, {{"filepath", "/mnt/mmc/out.264"}, {"count", 0}}, 640, 480, 30);
  StreamFacts f = ReadStream(Host("/mnt/mmc/out.264"));
  EXPECT_EQ(f.codec, "h264");
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 240);
  EXPECT_EQ(f.packets, 30);
  // With a gop of 10, the 30 frames start groups at packets 0, 10 and 20.
  EXPECT_EQ(f.keys, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(f.profile, FF_PROFILE_H264_MAIN);
  EXPECT_EQ(f.level, 41);
}

TEST_F(EncoderTest, H265MakesAnHevcStream) {
  std::vector<Prop> enc = Base("H265", 320, 240);
  enc.push_back({"profile", 1});
  // HEVC writes thirty times the level into the stream, H.264 ten times. The setting is ten times
  // the level in both cases, so 50 reads back as 150 here, while the H.264 test gets its 41 back
  // unchanged.
  enc.push_back({"level", 50});
  EncodeToFile(enc, {{"filepath", "/mnt/mmc/out.265"}, {"count", 0}}, 320, 240, 30);
  StreamFacts f = ReadStream(Host("/mnt/mmc/out.265"));
  EXPECT_EQ(f.codec, "hevc");
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 240);
  EXPECT_EQ(f.packets, 30);
  EXPECT_EQ(f.keys, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(f.profile, FF_PROFILE_HEVC_MAIN);
  EXPECT_EQ(f.level, 150);  // general_level_idc of 5.0
}

TEST_F(EncoderTest, EachBufferIsOneAccessUnitWithItsStampAndHeadersBeforeKeys) {
  for (uint32_t codec : {kH264, kH265}) {
    SCOPED_TRACE(FourccName(codec));
    bool hevc = codec == kH265;
    NewPipe();
    // The log outlives the pipe and keeps the first codec's ten buffers, so the second round
    // starts at index 10.
    size_t before = out_.Outs().size();
    // ToLog takes an initializer list, which can't be made from a vector, so the properties follow
    // through SetProps.
    pvx_plugin* e = ToLog("pvxvideoenc", "encfmt", {});
    std::vector<Prop> props = Base(FourccName(codec).c_str(), 320, 240);
    props.push_back({"gop", 5});
    SetProps(e, "encfmt", props);
    Play();
    // Sequences from 100 and stamps from 5000 can't be mistaken for a frame counter or a field
    // left at zero.
    for (int i = 0; i < 10; ++i)
      Feed(e, CameraFrame(320, 240, uint64_t(i)), kNv21, uint32_t(100 + i), uint32_t(5000 + 33 * i));
    Stop();
    std::vector<Out> outs = out_.Outs();
    ASSERT_EQ(outs.size(), before + 10);
    for (int i = 0; i < 10; ++i) {
      const Out& o = outs[before + size_t(i)];
      EXPECT_EQ(o.sequence, uint32_t(100 + i));
      EXPECT_EQ(o.timestamp, uint32_t(5000 + 33 * i));
      EXPECT_EQ(o.fourcc, codec);
      // A gop of 5 makes frames 0 and 5 the keys.
      bool key = i % 5 == 0;
      EXPECT_EQ((o.flags & PVX_BUFFER_KEY) != 0, key) << "frame " << i;
      // The start code check below reads up to byte 3, so a shorter buffer must end the test here.
      ASSERT_GE(o.bytes.size(), 4u);
      EXPECT_TRUE(o.bytes[0] == 0 && o.bytes[1] == 0 && (o.bytes[2] == 1 || (o.bytes[2] == 0 && o.bytes[3] == 1)))
          << "Annex B start code, frame " << i;
      std::vector<int> types = NalTypes(o.bytes, hevc);
      // The types of the sequence and picture parameter sets: 33 and 34 in HEVC, 7 and 8 in H.264.
      // A decoder can start at a key frame only if it has both.
      int sps = hevc ? 33 : 7, pps = hevc ? 34 : 8;
      EXPECT_EQ(Has(types, sps) && Has(types, pps), key) << "parameter sets, frame " << i;
    }
  }
}

TEST_F(EncoderTest, JpegWithMultifileWritesThirtyPicturesThatDecode) {
  std::vector<Prop> enc = Base("JPEG", 320, 240);
  enc.push_back({"jpeg_qp", 99});
  EncodeToFile(enc, {{"filepath", "/mnt/mmc/pic.jpg"}, {"count", 0}, {"multifile", 1}}, 320, 240, 30);
  tjhandle tj = tjInitDecompress();
  for (int i = 0; i < 30; ++i) {
    char name[64];
    // With multifile set, the sink is expected to put a five-digit index before the extension:
    // pic_00000.jpg to pic_00029.jpg.
    snprintf(name, sizeof name, "/mnt/mmc/pic_%05d.jpg", i);
    std::string data;
    ASSERT_EQ(HostReadWhole(Host(name), &data), 1) << name;
    int w = 0, h = 0, sub = 0, cs = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    ASSERT_EQ(tjDecompressHeader3(tj, p, data.size(), &w, &h, &sub, &cs), 0) << name;
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // TJPF_GRAY takes one byte per pixel, so w * h bytes with a pitch of w hold the picture.
    std::vector<unsigned char> gray(size_t(w) * h);
    // Decoding the whole picture also checks the image data, which the header call does not.
    EXPECT_EQ(tjDecompress2(tj, p, data.size(), gray.data(), w, w, h, TJPF_GRAY, 0), 0) << name;
  }
  tjDestroy(tj);
}

TEST_F(EncoderTest, MjpgIsReadAsMjpeg) {
  EncodeToFile(Base("MJPG", 320, 240), {{"filepath", "/mnt/mmc/out.mjpg"}, {"count", 0}}, 320, 240, 30);
  StreamFacts f = ReadStream(Host("/mnt/mmc/out.mjpg"));
  EXPECT_EQ(f.codec, "mjpeg");
  EXPECT_EQ(f.width, 320);
  EXPECT_EQ(f.height, 240);
  // Each JPEG picture in the file is read as one packet.
  EXPECT_EQ(f.packets, 30);
}

// The plug-in's properties on the opened codec context.
TEST(EncoderSettings, LandOnTheOpenedCodecContext) {
  // Each row gives the properties and the values expected on the context. Profiles 1, 2 and 3
  // stand for baseline, main and high in H.264, while 1 is main in H.265. In the clamped row both
  // 70 and 90 become 51, the highest quantizer of 8-bit H.264.
  struct Case {
    const char* codec;
    int profile, level, min_qp, max_qp;
    int want_profile, want_min, want_max;
  } cases[] = {
      {"H264", 1, 41, 20, 40, FF_PROFILE_H264_BASELINE, 20, 40},
      {"H264", 2, 41, 25, 50, FF_PROFILE_H264_MAIN, 25, 50},
      {"H264", 3, 50, 10, 30, FF_PROFILE_H264_HIGH, 10, 30},
      {"H264", 2, 41, 70, 90, FF_PROFILE_H264_MAIN, 51, 51},  // clamped
      {"H265", 1, 50, 25, 50, FF_PROFILE_HEVC_MAIN, 25, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codec) + " profile " + std::to_string(c.profile));
    pvx_structure* s = camt::MakeStructure(
        "encfmt", {{"width", 320}, {"height", 240}, {"infourcc", "NV21"}, {"encfourcc", c.codec}, {"fps_d", 30},
                   {"fps_n", 1}, {"bitrate", 3000000}, {"gop", 15}, {"min_qp", c.min_qp}, {"max_qp", c.max_qp},
                   {"profile", c.profile}, {"level", c.level}, {"index", 2}, {"clk", 300}});
    pvxmedia::EncodeSettings settings;
    int64_t index = 0, clk = 0;
    pvxmedia::ReadEncodeSettings(s, &settings, &index, &clk);
    // The structure is gone before Open runs, so the settings must not point into it.
    pvx_object_delete(s);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(clk, 300);
    pvxmedia::VideoEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.Open(settings, &error)) << error;
    // The context belongs to enc, so it may be used only within this round of the loop.
    const AVCodecContext* ctx = enc.context();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->bit_rate, 3000000);
    EXPECT_EQ(ctx->gop_size, 15);
    EXPECT_EQ(ctx->qmin, c.want_min);
    EXPECT_EQ(ctx->qmax, c.want_max);
    EXPECT_EQ(ctx->profile, c.want_profile);
    EXPECT_EQ(ctx->level, c.level);
    EXPECT_EQ(ctx->width, 320);
    EXPECT_EQ(ctx->height, 240);
    // The time base is the length of one frame, fps_n over fps_d, here 1/30 of a second.
    EXPECT_EQ(ctx->time_base.num, 1);
    EXPECT_EQ(ctx->time_base.den, 30);
  }
}

TEST(EncoderSettings, JpegQualityIsClampedToOneToHundred) {
  // 150 comes down to 100, 0 and -3 come up to 1, and 75 lies in the range and stays.
  for (auto [given, want] : {std::pair<int, int>{150, 100}, {0, 1}, {-3, 1}, {75, 75}}) {
    pvx_structure* s = camt::MakeStructure("encfmt", {{"jpeg_qp", given}});
    pvxmedia::EncodeSettings settings;
    int64_t index = 0, clk = 0;
    pvxmedia::ReadEncodeSettings(s, &settings, &index, &clk);
    pvx_object_delete(s);
    EXPECT_EQ(settings.jpeg_quality, want) << given;
  }
}

TEST_F(EncoderTest, RefusesBadSettingsAtStart) {
  // Each row spoils one property of a valid H.264 setup, so the refusal can come only from that
  // value.
  struct Case {
    const char* what;
    std::vector<Prop> props;
  } cases[] = {
      {"bit rate 0", {{"bitrate", 0}}},
      {"negative bit rate", {{"bitrate", -5}}},
      {"gop 0", {{"gop", 0}}},
      {"negative gop", {{"gop", -1}}},
      {"unknown codec", {{"encfourcc", "XVID"}}},
      {"coded input", {{"infourcc", "H264"}}},
      {"odd size", {{"encwidth", 321}}},
      {"H.264 profile", {{"profile", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectStartRefused(PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BAD_FORMAT), [&] {
      pvx_plugin* e = Add("pvxvideoenc", "videoencoder");
      SetProps(e, "encfmt", Base("H264", 320, 240));
      // The second structure holds just the bad property, so the test relies on the plug-in
      // keeping the values of the first call.
      SetProps(e, "encfmt", c.props);
    });
  }
}

TEST_F(EncoderTest, AFrameOfAnotherSizeIsDroppedWithOneError) {
  pvx_plugin* e = ToLog("pvxvideoenc", "encfmt", {});
  SetProps(e, "encfmt", Base("H264", 320, 240));
  Play();
  std::vector<uint8_t> good = CameraFrame(320, 240, 0);
  // A 320x240 NV21 frame has 115200 bytes; this one has 115100.
  std::vector<uint8_t> cut(good.begin(), good.end() - 100);
  Feed(e, cut, kNv21, 1);
  Feed(e, cut, kNv21, 2);
  // The good frame needs a larger pool than the cut ones, so Feed replaces it here.
  Feed(e, good, kNv21, 3);
  StopAndDrain();
  std::vector<Out> outs = out_.Outs();
  ASSERT_EQ(outs.size(), 1u);
  EXPECT_EQ(outs[0].sequence, 3u);
  // The dropped frames do not count towards the group: the first frame that is encoded is a key.
  EXPECT_NE(outs[0].flags & PVX_BUFFER_KEY, 0u);
  // Two bad frames in a row make a single message. The count is final because the bus was drained
  // above.
  EXPECT_EQ(Count(PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BAD_FRAME)), 1);
}

// The lens tool rounds 1080 up to 1088: what arrives is encoded.
TEST_F(EncoderTest, EncodesAHeightRoundedUpTo1088) {
  // 1088 is 68 times 16, a whole number of H.264 macroblock rows, so the full height can be coded
  // without cropping.
  std::vector<Prop> enc = Base("H264", 1920, 1088);
  EncodeToFile(enc, {{"filepath", "/mnt/mmc/tall.264"}, {"count", 0}}, 1920, 1088, 3);
  StreamFacts f = ReadStream(Host("/mnt/mmc/tall.264"));
  EXPECT_EQ(f.codec, "h264");
  EXPECT_EQ(f.width, 1920);
  EXPECT_EQ(f.height, 1088);
  EXPECT_EQ(f.packets, 3);
}

}  // namespace
}  // namespace mediat
