// The thumbnail cache over the store's reader, with thumbnails stored by the
// store's own writer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_thumb.h"
#include "sim/temp_root.h"
#include "test_support.h"
#include "thumb_fixture.h"

namespace {

using guitest::CountFetches;
using guitest::SolidJpeg;
using guitest::StoreThumb;

// SetUp stores a thumbnail for kRed and kBlue but none for kNone, so fetching kNone is the failing
// case.
const std::string kRed = "/mnt/mmc/Normal/20261227-07h00m00s_FO_N.avi";
const std::string kBlue = "/mnt/mmc/Normal/20261227-07h01m00s_FO_N.avi";
const std::string kNone = "/mnt/mmc/Normal/20261227-07h02m00s_FO_N.avi";

// The tests run on a temporary board root with two stored thumbnails. TearDown ends the cache and
// then checks that the count of live memory blocks is back to what it was before the test body
// ran.
class GuiThumbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
    ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
    ASSERT_EQ(StoreThumb(kRed, SolidJpeg(255, 0, 0)), 0);
    ASSERT_EQ(StoreThumb(kBlue, SolidJpeg(0, 0, 255)), 0);
    // A value inherited from the environment could add trace lines to the output that the tests
    // compare exactly.
    unsetenv("BB_DEBUG_THUMB");
    // Taken after the thumbnails are stored, so that memory the store already holds is not counted
    // against the cache.
    blocks_ = bbMemLiveBlocks();
  }
  void TearDown() override {
    // Some tests have already ended the cache, and ThumbDeInit then prints a line; the capture
    // swallows it.
    CaptureStdout quiet;
    ThumbDeInit();
    quiet.Take();
    // Compared before thumb_db_close_all, because the starting count was also taken before any
    // close.
    EXPECT_EQ(bbMemLiveBlocks(), blocks_) << "every buffer freed";
    thumb_db_close_all();
    BoardSetRootForTest("");
  }

  // Six slots of 120 x 64. A test that needs another size calls ThumbInit itself, since a second
  // init changes nothing.
  void Init() {
    CaptureStdout out;
    ThumbInit(6, 120, 64);
    out.Take();
  }

  // The result of GetThumbList, and the fetches it made.
  int Get(int index, const char* path, int* fetches) {
    // Fetches are counted from the text the call prints, so that text is used up here. A test that
    // checks the log itself has to call GetThumbList directly.
    CaptureStdout out;
    int r = GetThumbList(index, path);
    *fetches = CountFetches(out.Take());
    return r;
  }

  // The first pixel of a slot as B, G, R.
  std::vector<int> Pixel(int index) {
    // An index outside the slots gives an empty vector, which IsRed and IsBlue reject by its size.
    const GUI_THUMB_SLOT* s = ThumbSlotForTest(index);
    if (!s) return {};
    return {s->picture.data[0], s->picture.data[1], s->picture.data[2]};
  }

  // As a member it outlives TearDown, which still has to close the store inside this folder.
  sim::TempRoot root_;
  long blocks_ = 0;
};

// JPEG is lossy, so the colours are tested by limits rather than exact values. Element 2 is red
// and element 0 is blue.
bool IsRed(const std::vector<int>& bgr) { return bgr.size() == 3 && bgr[2] > 200 && bgr[0] < 60 && bgr[1] < 60; }
bool IsBlue(const std::vector<int>& bgr) { return bgr.size() == 3 && bgr[0] > 200 && bgr[2] < 60 && bgr[1] < 60; }

TEST_F(GuiThumbTest, InitSetsUpEmptySlotsOnceAndDeInitEndsIt) {
  CaptureStdout out;
  ThumbInit(6, 120, 64);
  // Other numbers than the first call on purpose: if this init took effect, the slot sizes checked
  // below would be 10 x 10.
  ThumbInit(3, 10, 10);
  std::vector<std::string> lines = Lines(out.Take());
  // The size is bytes per picture at three bytes a pixel: 120 * 64 * 3 = 23040.
  EXPECT_EQ(lines, (std::vector<std::string>{"[THUMB] ThumbInit. total:6, width:120, height:64, size:23040",
                                             "[THUMB] ThumbInit. Already thumlibst is initialized."}));
  for (int i = 0; i < 6; ++i) {
    const GUI_THUMB_SLOT* s = ThumbSlotForTest(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->picture.width, 120) << "the second init changed nothing";
    EXPECT_EQ(s->picture.height, 64);
    EXPECT_EQ(s->picture.f8, 0);
    EXPECT_EQ(s->picture.f16, 0);
    EXPECT_EQ(s->picture.f20, 1);
    EXPECT_NE(s->picture.data, nullptr);
    EXPECT_STREQ(s->path, "");
    // -1 marks a slot that holds nothing yet; after a fetch the result is 1 for a picture and 0
    // for a failure.
    EXPECT_EQ(s->status, -1);
  }
  EXPECT_EQ(ThumbSlotForTest(6), nullptr);

  CaptureStdout end;
  ThumbDeInit();
  ThumbDeInit();
  // Two calls but one line: the first ends the cache silently, the second finds nothing to end.
  EXPECT_EQ(Lines(end.Take()), std::vector<std::string>{"[THUMB] ThumbDeInit. thumlibst is not initialized."});
}

TEST_F(GuiThumbTest, ASlotFetchesOncePerPathUntilCleared) {
  Init();
  int fetches = -1;
  EXPECT_EQ(Get(0, kRed.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1);
  EXPECT_TRUE(IsRed(Pixel(0)));
  EXPECT_EQ(ThumbSlotForTest(0)->path, kRed);
  EXPECT_EQ(Get(0, kRed.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 0) << "the same index and path come from the cache";

  EXPECT_EQ(Get(1, kRed.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1) << "another slot fetches for itself";
  // Slot 0 now holds the blue recording in place of the red one; a slot keeps one path at a time.
  EXPECT_EQ(Get(0, kBlue.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1) << "another path";
  EXPECT_TRUE(IsBlue(Pixel(0)));

  CaptureStdout quiet;
  // Clearing empties the slots but keeps the cache initialized, so the calls below work without
  // another ThumbInit.
  ThumbListClear();
  quiet.Take();
  EXPECT_EQ(ThumbSlotForTest(0)->status, -1);
  EXPECT_STREQ(ThumbSlotForTest(0)->path, "");
  EXPECT_EQ(Get(0, kBlue.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1) << "a cleared slot fetches again";
  // Slot 1 asks for the same path as before the clear and still fetches, which shows that the
  // clear reached more than slot 0.
  EXPECT_EQ(Get(1, kRed.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1);
}

// A recording without a thumbnail is cached as failed (0, black), so the
// play list marks the row failed, and it is not fetched again.
TEST_F(GuiThumbTest, AFailedFetchIsCachedAsFailed) {
  Init();
  int fetches = -1;
  // Fills the slot with red first, so the black picture below proves that the failed fetch
  // overwrote the old pixels.
  EXPECT_EQ(Get(2, kRed.c_str(), &fetches), 1);
  CaptureStdout out;
  EXPECT_EQ(GetThumbList(2, kNone.c_str()), 0);
  std::string log = out.Take();
  EXPECT_NE(log.find("[THUMB] GetThumbList Error. index:2, path:" + kNone + "\n"), std::string::npos) << log;
  EXPECT_EQ(Pixel(2), (std::vector<int>{0, 0, 0})) << "a black picture";
  const GUI_THUMB_SLOT* s = ThumbSlotForTest(2);
  for (int i = 0; i < 120 * 64 * 3; ++i) ASSERT_EQ(s->picture.data[i], 0) << i;
  EXPECT_EQ(Get(2, kNone.c_str(), &fetches), 0);
  EXPECT_EQ(fetches, 0) << "not retried";
}

TEST_F(GuiThumbTest, RefusedCallsReturnMinusOne) {
  int fetches = -1;
  CaptureStdout before;
  EXPECT_EQ(GetThumbList(0, kRed.c_str()), -1);
  // A null frame and zero sizes, yet the line is the one for a missing init: that check comes
  // before the arguments are looked at.
  CopyThumb2FB(nullptr, 0, 0, 4, 0, 0, 0);
  CropThumb2FB(nullptr, 0, 0, 4, 0, 0, 0, 0, 1, 1, 0);
  ThumbListClear();
  EXPECT_EQ(Lines(before.Take()), (std::vector<std::string>{"[THUMB] GetThumbList. thumlibst is not initialized.",
                                                            "[THUMB] CopyThumb2FB. thumlibst is not initialized.",
                                                            "[THUMB] CropThumb2FB. thumlibst is not initialized.",
                                                            "[THUMB] ThumbListClear. thumlibst is not initialized."}));
  Init();
  struct Case {
    int index;
    const char* path;
    const char* line;
  } cases[] = {
      {6, kRed.c_str(), "[THUMB] GetThumbList Error. index:6, path:(/mnt/mmc/Normal/20261227-07h00m00s_FO_N.avi)"},
      {-1, kRed.c_str(), "[THUMB] GetThumbList Error. index:-1, path:("},
      {0, nullptr, "[THUMB] GetThumbList Error. index:0, path:("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CaptureStdout out;
    EXPECT_EQ(GetThumbList(c.index, c.path), -1);
    std::string log = out.Take();
    // rfind from position 0 matches only at the start of the log, so a case may give just the
    // beginning of its line.
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    EXPECT_EQ(CountFetches(log), 0);
  }
  CaptureStdout quiet;
  ThumbDeInit();
  quiet.Take();
  CaptureStdout after;
  EXPECT_EQ(GetThumbList(0, kRed.c_str()), -1);
  EXPECT_EQ(Lines(after.Take()), std::vector<std::string>{"[THUMB] GetThumbList. thumlibst is not initialized."});
  EXPECT_EQ(Get(0, kRed.c_str(), &fetches), -1);
}

// Two long paths that share their first 127 characters are two recordings.
TEST_F(GuiThumbTest, LongPathsAreComparedWhole) {
  // 9 + 130 = 139 characters of folder, and the file names agree for 14 more, so the paths first
  // differ after 153 characters. A comparison cut at 127 would return the red picture for the blue
  // path.
  std::string folder = "/mnt/mmc/" + std::string(130, 'd');
  std::string red = folder + "/20261227-08h00m00s_FO_N.avi", blue = folder + "/20261227-08h01m00s_FO_N.avi";
  ASSERT_EQ(StoreThumb(red, SolidJpeg(255, 0, 0)), 0);
  ASSERT_EQ(StoreThumb(blue, SolidJpeg(0, 0, 255)), 0);
  Init();
  int fetches = -1;
  EXPECT_EQ(Get(0, red.c_str(), &fetches), 1);
  EXPECT_EQ(ThumbSlotForTest(0)->path, red);
  EXPECT_EQ(Get(0, blue.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 1);
  EXPECT_TRUE(IsBlue(Pixel(0)));
  EXPECT_EQ(Get(0, blue.c_str(), &fetches), 1);
  EXPECT_EQ(fetches, 0);
}

TEST_F(GuiThumbTest, CopyAndCropFillTheFirstThreeBytesOfEachFramePixel) {
  CaptureStdout quiet;
  ThumbInit(2, 3, 2);
  quiet.Take();
  GUI_THUMB_SLOT* s = const_cast<GUI_THUMB_SLOT*>(ThumbSlotForTest(1));
  // Bytes 1 to 18, so a value tells its origin: pixel (x, y) of the picture starts with (y * 3 +
  // x) * 3 + 1.
  for (int i = 0; i < 3 * 2 * 3; ++i) s->picture.data[i] = static_cast<unsigned char>(i + 1);
  const int fw = 5, fh = 4;
  std::vector<uint8_t> frame(fw * fh * 4, 0xEE);
  auto px = [&](int x, int y) {
    const uint8_t* p = &frame[(y * fw + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // The 3 x 2 picture of slot 1 goes to (2, 1) and covers x 2 to 4 and y 1 to 2. It ends exactly
  // on the right edge, 2 + 3 = 5, which is still accepted.
  CopyThumb2FB(frame.data(), fw, fh, 4, 2, 1, 1);
  EXPECT_EQ(px(2, 1), (std::vector<int>{1, 2, 3, 0xEE})) << "B, G, R and the fourth byte left";
  EXPECT_EQ(px(4, 1), (std::vector<int>{7, 8, 9, 0xEE}));
  EXPECT_EQ(px(2, 2), (std::vector<int>{10, 11, 12, 0xEE}));
  EXPECT_EQ(px(4, 2), (std::vector<int>{16, 17, 18, 0xEE}));
  EXPECT_EQ(px(1, 1), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(px(2, 3), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));

  std::fill(frame.begin(), frame.end(), 0xEE);
  // Takes 2 x 1 pixels from (1, 1) of the picture to (0, 0) of the frame. The first byte is (1 * 3
  // + 1) * 3 + 1 = 13.
  CropThumb2FB(frame.data(), fw, fh, 4, 0, 0, 1, 1, 2, 1, 1);
  EXPECT_EQ(px(0, 0), (std::vector<int>{13, 14, 15, 0xEE}));
  EXPECT_EQ(px(1, 0), (std::vector<int>{16, 17, 18, 0xEE}));
  EXPECT_EQ(px(2, 0), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(px(0, 1), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));

  // Outside the slots, the frame or the picture: logged, nothing copied.
  std::fill(frame.begin(), frame.end(), 0xEE);
  std::vector<uint8_t> untouched = frame;
  CaptureStdout out;
  CopyThumb2FB(frame.data(), fw, fh, 4, 0, 0, 2);   // slot 2 of 2
  CopyThumb2FB(frame.data(), fw, fh, 4, 3, 0, 0);   // 3 + 3 > 5
  CopyThumb2FB(frame.data(), fw, fh, 4, 0, -1, 0);  // above the frame
  CopyThumb2FB(frame.data(), fw, fh, 2, 0, 0, 0);   // 2-byte frame pixels
  CopyThumb2FB(nullptr, fw, fh, 4, 0, 0, 0);
  CropThumb2FB(frame.data(), fw, fh, 4, 0, 0, 2, 0, 2, 1, 0);  // past the picture's right edge
  CropThumb2FB(frame.data(), fw, fh, 4, 0, 0, 0, 0, 1, -1, 0);
  // Too far on both axes: 4 + 2 > 5 and 3 + 2 > 4.
  CropThumb2FB(frame.data(), fw, fh, 4, 4, 3, 0, 0, 2, 2, 0);
  std::vector<std::string> lines = Lines(out.Take());
  EXPECT_EQ(lines.size(), 8u);
  // The shared end of both function names, so one search covers the copy and the crop lines.
  for (const std::string& l : lines) EXPECT_NE(l.find("Thumb2FB Error."), std::string::npos) << l;
  EXPECT_EQ(frame, untouched);
}

TEST_F(GuiThumbTest, TheTraceFollowsTheVariable) {
  setenv("BB_DEBUG_THUMB", "3", 1);
  Init();
  CaptureStdout out;
  GetThumbList(0, kRed.c_str());
  GetThumbList(0, kRed.c_str());
  // With the variable at 3, a message of level 4 is dropped.
  ThumbDebug(4, "not shown\n");
  std::vector<std::string> lines = Lines(out.Take());
  // The second call has no OK line between Start and End, because the slot already holds that
  // path.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[THUMB] GetThumbList Start. index:0, path:" + kRed,
                       "[THUMB] GetThumbList OK. index:0, path:" + kRed,
                       "[THUMB] GetThumbList End. thumbStatus:1",
                       "[THUMB] GetThumbList Start. index:0, path:" + kRed,
                       "[THUMB] GetThumbList End. thumbStatus:1",
                   }));
  unsetenv("BB_DEBUG_THUMB");
}

}  // namespace
