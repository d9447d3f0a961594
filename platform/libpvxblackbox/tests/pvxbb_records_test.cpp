// The calls' contract: null handles, wrong states, bad records, and the
// journal with its copies of the records.
#include "board/board.h"
#include "board/board_file.h"

#include <unistd.h>
#include "pvxbb_test_base.h"

using pvxbbt::FastRuns;

namespace {

// Every call with a null handle (or null record) fails with -2 and does not crash.
TEST(PvxbbNullTest, NullHandleAndRecordsFail) {
  pvxbbt::FakeCard card;
  VvrMediaConfig m = card.Media(1);
  Recordparam p = card.Param(1);
  // Four entries although the count passed with them is 1; a display layout has four places.
  VvrDisplayEntry d[4] = {};
  VvrIspConfig isp = {"", 0};
  VvrJpegRequest jr = {};
  VvrAdasControl ac = {};
  StreamingRequest sr = {};
  int32_t size[2];
  char sample[72] = {};
  PVXBB_HANDLE n = nullptr;
  // The calls run in written order while the array is filled, and the results are checked
  // afterwards, so one wrong answer does not hide the ones after it. The last entry casts the
  // address of a media record: a non-null pointer that never was a handle gets the same -2 as
  // null.
  int results[] = {
      PVXBB_Deinit(n), PVXBB_SetMedia(n, &m), PVXBB_SetDisplay(n, d, 1), PVXBB_SetDisplayReverse(n, 1),
      PVXBB_SetISP(n, &isp), PVXBB_SetVBitRate(n, 0, 1000), PVXBB_Start(n, &p), PVXBB_Stop(n, 0),
      PVXBB_SetStatus(n, 1), PVXBB_SetSeamless(n, 1), PVXBB_CaptureJpeg(n, 2, 0), PVXBB_CaptureJpegCustom(n, 0, &jr),
      PVXBB_AdasControl(n, &ac), PVXBB_PutData(n, 0, sample, 72), PVXBB_PeekAudio(n, 1),
      PVXBB_StreamingControl(n, &sr), PVXBB_StreamingGetInfo(n, size),
      // An address that is no handle.
      PVXBB_SetStatus(reinterpret_cast<PVXBB_HANDLE>(&m), 1)};
  for (int r : results) EXPECT_EQ(r, PVXBB_ERR_INVALID);

  // With a real handle only the null record can be the cause of the failure. No media is set and
  // nothing runs here, yet PVXBB_ERR_INVALID is expected, not PVXBB_ERR_STATE: the record has to
  // be checked before the state.
  PVXBB_HANDLE h = PVXBB_Init(0);
  ASSERT_NE(h, nullptr);
  int nulls[] = {PVXBB_SetMedia(h, nullptr), PVXBB_SetDisplay(h, nullptr, 1), PVXBB_SetISP(h, nullptr),
                 PVXBB_Start(h, nullptr), PVXBB_CaptureJpegCustom(h, 0, nullptr), PVXBB_AdasControl(h, nullptr),
                 PVXBB_PutData(h, 0, nullptr, 72), PVXBB_StreamingControl(h, nullptr),
                 PVXBB_StreamingGetInfo(h, nullptr)};
  for (int r : nulls) EXPECT_EQ(r, PVXBB_ERR_INVALID);
  EXPECT_EQ(PVXBB_Deinit(h), 0);
  // An ended handle stays ended.
  EXPECT_EQ(PVXBB_Deinit(h), PVXBB_ERR_STATE);
  // The old handle value gives PVXBB_ERR_STATE, while an address that never was a handle gives
  // PVXBB_ERR_INVALID, so the library has to tell the two apart after PVXBB_Deinit.
  EXPECT_EQ(PVXBB_SetMedia(h, &m), PVXBB_ERR_STATE);
  EXPECT_EQ(PVXBB_Start(h, &p), PVXBB_ERR_STATE);
}

}  // namespace

// Calls that need a running pipeline, or a stopped one, say so.
TEST_F(PvxbbTest, CallsInTheWrongStateFail) {
  Recordparam p = card_.Param(1);
  char sample[72] = {};
  VvrJpegRequest jr = pvxbbt::FakeCard::ThumbRequest();
  int32_t size[2];
  EXPECT_EQ(PVXBB_Start(h_, &p), PVXBB_ERR_STATE);  // no media yet
  EXPECT_EQ(PVXBB_StreamingGetInfo(h_, size), PVXBB_ERR_STATE);
  VvrMediaConfig m = card_.Media(2, 640, 360);
  ASSERT_EQ(PVXBB_SetMedia(h_, &m), 0);
  // The arguments are good, so the state alone can refuse these calls; what names the call in a
  // failure message.
  struct {
    const char* what;
    int result;
  } before[] = {
      {"SetStatus", PVXBB_SetStatus(h_, 1)},
      {"SetSeamless", PVXBB_SetSeamless(h_, 1)},
      {"Stop", PVXBB_Stop(h_, 0)},
      {"SetVBitRate", PVXBB_SetVBitRate(h_, 0, 1000000)},
      {"CaptureJpeg", PVXBB_CaptureJpeg(h_, 2, 0)},
      {"CaptureJpegCustom", PVXBB_CaptureJpegCustom(h_, 0, &jr)},
      {"PutData", PVXBB_PutData(h_, 0, sample, 72)},
  };
  for (const auto& b : before) EXPECT_EQ(b.result, PVXBB_ERR_STATE) << b.what;
  // The size needs the media record but no run: the same call failed before PVXBB_SetMedia and now
  // answers 640x360.
  EXPECT_EQ(PVXBB_StreamingGetInfo(h_, size), 0);
  EXPECT_EQ(size[0], 640);
  EXPECT_EQ(size[1], 360);

  FastRuns(1000);
  ASSERT_EQ(PVXBB_Start(h_, &p), 0);
  EXPECT_EQ(PVXBB_Start(h_, &p), PVXBB_ERR_STATE);
  EXPECT_EQ(PVXBB_SetMedia(h_, &m), PVXBB_ERR_STATE);
  // Here the state is right and one argument is wrong. With two channels, channel 2 is one past
  // the end, as the numbers start at 0; channel 1 is accepted below.
  struct {
    const char* what;
    int result;
  } bad[] = {
      {"SetStatus 3", PVXBB_SetStatus(h_, 3)},
      {"SetStatus 64", PVXBB_SetStatus(h_, 64)},
      {"SetSeamless 2", PVXBB_SetSeamless(h_, 2)},
      {"SetVBitRate channel 2", PVXBB_SetVBitRate(h_, 2, 1000000)},
      {"SetVBitRate 0", PVXBB_SetVBitRate(h_, 0, 0)},
      {"CaptureJpeg 1", PVXBB_CaptureJpeg(h_, 1, 0)},
      {"Stop 2", PVXBB_Stop(h_, 2)},
  };
  for (const auto& b : bad) EXPECT_EQ(b.result, PVXBB_ERR_INVALID) << b.what;
  EXPECT_EQ(PVXBB_SetVBitRate(h_, 1, 800000), 0);
  // Reaching the end of the run does not stop the handle. The first PVXBB_Stop still succeeds
  // after it, and only the second finds nothing to stop.
  pvxbb_test::WaitRunEnd(h_);
  EXPECT_EQ(PVXBB_Stop(h_, 0), 0);
  EXPECT_EQ(PVXBB_Stop(h_, 0), PVXBB_ERR_STATE);

  // Bad media records: channel count, sizes, rates.
  struct {
    const char* what;
    std::function<void(VvrMediaConfig*)> spoil;
  } spoiled[] = {
      {"no channel", [](VvrMediaConfig* c) { c->totalvideo = 0; }},
      {"five channels", [](VvrMediaConfig* c) { c->totalvideo = 5; }},
      {"odd width", [](VvrMediaConfig* c) { c->channels[1].encodeWidth = 321; }},
      {"no rate", [](VvrMediaConfig* c) { c->channels[0].captureFramerate = 0; }},
      {"no bit rate", [](VvrMediaConfig* c) { c->channels[0].bitrate = 0; }},
  };
  for (const auto& s : spoiled) {
    // A fresh record each time, so that one entry's damage does not carry over into the next.
    VvrMediaConfig c = card_.Media(2);
    s.spoil(&c);
    EXPECT_EQ(PVXBB_SetMedia(h_, &c), PVXBB_ERR_INVALID) << s.what;
  }
  // A live run records no files.
  FastRuns(1000);
  Recordparam live = card_.Param(64);
  // No new PVXBB_SetMedia comes before this start: the media set at the top has to survive the
  // first run, its stop and all the refused records.
  ASSERT_EQ(PVXBB_Start(h_, &live), 0);
  // In a live run status 2 is a matter of state, not a bad number, hence PVXBB_ERR_STATE; status
  // 16 is accepted in the same run.
  EXPECT_EQ(PVXBB_SetStatus(h_, 2), PVXBB_ERR_STATE);
  EXPECT_EQ(PVXBB_SetStatus(h_, 16), 0);
  pvxbb_test::WaitRunEnd(h_);
  EXPECT_EQ(PVXBB_Stop(h_, 0), 0);
  EXPECT_EQ(card_.Done().size(), 1u);  // only the drive run's file
}

// The journal keeps each call with a copy of its record and the texts it
// points to; the display layout is kept; failures come on demand.
TEST_F(PvxbbTest, JournalKeepsRecordsByField) {
  VvrMediaConfig m = card_.Media(2);
  m.channels[0].fontPath = "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf";
  m.channels[0].f52 = 20;
  m.channels[0].frontWDR = 1;
  ASSERT_EQ(PVXBB_SetMedia(h_, &m), 0);
  auto media = pvxbb_test::Calls("PVXBB_SetMedia");
  ASSERT_EQ(media.size(), 1u);
  // As gives the record's fields by value; the strings behind its pointers are read with Text,
  // under the field's path in the record.
  VvrMediaConfig got = media[0].As<VvrMediaConfig>();
  EXPECT_EQ(got.totalvideo, 2);
  EXPECT_EQ(got.channels[0].f52, 20);
  EXPECT_EQ(got.channels[0].frontWDR, 1);
  EXPECT_EQ(got.channels[1].channel, 1);
  // The length 4 is given because the string is built from exactly four characters, without
  // looking for an end mark.
  EXPECT_EQ(std::string(got.channels[0].captureFormat, 4), "NV21");
  EXPECT_EQ(media[0].Text("channels[0].captureDevice"), "/dev/video0");
  EXPECT_EQ(media[0].Text("channels[0].displayDevice"), "/dev/video1");
  EXPECT_EQ(media[0].Text("channels[0].fontPath"), "/mnt/blackbox/res/rova_no_lcd_e/font/osd.ttf");
  EXPECT_EQ(media[0].Text("audio.device"), "default");

  // All four entries are filled though the count passed is 2. Entry 3 must come back with its
  // rotation of 270, so a caller has to supply four entries whatever the count.
  VvrDisplayEntry layout[4] = {};
  for (int k = 0; k < 4; ++k) {
    layout[k].channel = k;
    layout[k].rotation = 270;
    layout[k].enable = k < 2;
    layout[k].framerate = 30;
  }
  layout[1].zoomX = 48;
  ASSERT_EQ(PVXBB_SetDisplay(h_, layout, 2), 0);
  // Five is more than the layout holds. The refused call must not replace the kept layout, which
  // still reports a total of 2 below.
  EXPECT_EQ(PVXBB_SetDisplay(h_, layout, 5), PVXBB_ERR_INVALID);
  VvrDisplayEntry last[4];
  int total = 0;
  ASSERT_TRUE(pvxbb_test::LastDisplay(last, &total));
  EXPECT_EQ(total, 2);
  EXPECT_EQ(last[1].zoomX, 48);
  EXPECT_EQ(last[3].rotation, 270);
  EXPECT_EQ(last[3].enable, 0);
  EXPECT_EQ(PVXBB_SetDisplayReverse(h_, 1), 0);

  // A tuning file that is not there is only logged.
  VvrIspConfig isp = {"/mnt/blackbox/bin/isp-ini/linear/none.ini", 0};
  EXPECT_EQ(PVXBB_SetISP(h_, &isp), 0);
  VvrIspConfig empty = {"", 3};
  EXPECT_EQ(PVXBB_SetISP(h_, &empty), 0);
  auto ispc = pvxbb_test::Calls("PVXBB_SetISP");
  ASSERT_EQ(ispc.size(), 2u);
  EXPECT_EQ(ispc[0].Text("path"), "/mnt/blackbox/bin/isp-ini/linear/none.ini");
  EXPECT_EQ(ispc[1].args, (std::vector<int64_t>{3}));

  // Streaming is not served yet: -1, and the request is journaled.
  StreamingRequest sr;
  // Clears the pointers and numbers that are not set below, so the request carries no stray
  // values.
  memset(&sr, 0, sizeof sr);
  sr.command = 1;
  sr.mount = "live";
  sr.port = 554;
  snprintf(sr.interface, sizeof sr.interface, "wlan0");
  sr.video = 3;
  EXPECT_EQ(PVXBB_StreamingControl(h_, &sr), PVXBB_ERR_GENERAL);
  auto stream = pvxbb_test::Calls("PVXBB_StreamingControl");
  ASSERT_EQ(stream.size(), 1u);
  EXPECT_EQ(stream[0].args, (std::vector<int64_t>{1}));
  EXPECT_EQ(stream[0].Text("mount"), "live");
  EXPECT_EQ(stream[0].As<StreamingRequest>().port, 554);
  EXPECT_EQ(std::string(stream[0].As<StreamingRequest>().interface), "wlan0");

  // Failures on demand: the start fails once, journaled with its result.
  Recordparam p = card_.Param(1);
  pvxbb_test::FailNext("PVXBB_Start", -1);
  EXPECT_EQ(PVXBB_Start(h_, &p), -1);
  auto starts = pvxbb_test::Calls("PVXBB_Start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].result, -1);
  EXPECT_EQ(starts[0].As<Recordparam>().storage[0].infdur, 3000);
  EXPECT_EQ(std::string(starts[0].As<Recordparam>().storage[0].brand, 4), "ROVA");
  // For PVXBB_Init the result 0 comes out as a null handle. The fixture's own handle is untouched
  // and starts below.
  pvxbb_test::FailNext("PVXBB_Init", 0);
  EXPECT_EQ(PVXBB_Init(0), nullptr);
  FastRuns(500);
  // The same record now starts: the forced failure was used up and left the handle stopped with
  // its media still set.
  ASSERT_EQ(PVXBB_Start(h_, &p), 0);
  pvxbb_test::WaitRunEnd(h_);
  EXPECT_EQ(PVXBB_Stop(h_, 0), 0);
}

// The overlay: the text callback draws into every picture with its channel
// and size; the font line is asked for when there is no text callback;
// without the overlay flag neither is called.
TEST_F(PvxbbTest, OverlayCallbacks) {
  struct Case {
    bool text;
    bool flag;
  } cases[] = {{true, true}, {false, true}, {false, false}};
  // Declared outside the loop because the media records keep only the pointer from c_str().
  const std::string font = "/mnt/blackbox/res/font/osd.ttf";
  ASSERT_EQ(BoardMkdirs("/mnt/blackbox/res/font"), 1);
  // symlink works on host paths, so the board path goes through Host; the folder must exist first.
  ASSERT_EQ(symlink("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", card_.Host(font).c_str()), 0);
  for (const Case& c : cases) {
    // The handle serves all three cases, so the earlier callbacks are dropped to let the counts
    // start from zero.
    pvxbb_test::Clear();
    VvrMediaConfig m = card_.Media(2);
    for (int k = 0; k < 2; ++k) {
      m.channels[k].textoverlay = c.flag;
      if (c.text)
        m.channels[k].textCallback = &pvxbbt::FakeCard::TextOverlay;
      else
        m.channels[k].fontPath = font.c_str();
      if (!c.text)
        m.channels[k].fontCallback = [](char* buf, int size, int channel) {
          return snprintf(buf, size_t(size), "CH%d 2024/03/01 09:05:07", channel);
        };
    }
    FastRuns(500);
    RunToEnd(m, card_.Param(1, 60000));
    // A run of 500 ms gives 15 pictures on each of the two channels, so 30 calls. From here to the
    // end of the loop body font is this count and hides the path above.
    size_t text = pvxbb_test::CountCallbacks("text_overlay"), font = pvxbb_test::CountCallbacks("font_overlay");
    EXPECT_EQ(text, c.flag && c.text ? 30u : 0u);
    EXPECT_EQ(font, c.flag && !c.text ? 30u : 0u);
    // Runs over nothing in the cases without a text callback; the count above makes sure it is not
    // empty in the first.
    for (const auto& cb : pvxbb_test::Callbacks("text_overlay")) {
      EXPECT_EQ(cb.args[1], 320);
      EXPECT_EQ(cb.args[2], 240);
    }
    for (const auto& cb : pvxbb_test::Callbacks("font_overlay"))
      EXPECT_EQ(cb.text, "CH" + std::to_string(cb.args[0]) + " 2024/03/01 09:05:07");
  }
}
