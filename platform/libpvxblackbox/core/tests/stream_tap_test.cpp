// The stream tap: the chosen channel only, bounded, and after an overflow or
// a channel change nothing until the next key frame.
#include <gtest/gtest.h>

#include <thread>

#include "bbmedia/stream_tap.h"

using bbmedia::StreamTap;
using bbmedia::TapUnit;

namespace {

const uint8_t kUnit[4] = {0, 0, 1, 0x65};

// Offers frames of channel 0 at times 0..n-1, key every `gop`.
void Offer(StreamTap* tap, int channel, int from, int n, int gop) {
  for (int i = from; i < from + n; ++i) tap->OfferVideo(channel, kUnit, sizeof kUnit, i % gop == 0, i);
}

std::vector<int64_t> Drain(StreamTap* tap) {
  std::vector<int64_t> ts;
  TapUnit u;
  while (tap->Take(&u, 0)) ts.push_back(u.audio ? -u.ts : u.ts);
  return ts;
}

}  // namespace

TEST(StreamTapTest, StartsAtAKeyFrameOfItsChannel) {
  StreamTap tap(1, 100);
  Offer(&tap, 1, 1, 4, 5);  // 1-4: no key yet
  Offer(&tap, 0, 0, 10, 5);  // another channel
  Offer(&tap, 1, 5, 3, 5);
  EXPECT_EQ(Drain(&tap), (std::vector<int64_t>{5, 6, 7}));
  EXPECT_EQ(tap.dropped(), 4u);
}

TEST(StreamTapTest, FullQueueDropsUntilTheNextKeyFrame) {
  StreamTap tap(0, 4);
  Offer(&tap, 0, 0, 12, 6);  // 0-3 taken; then full: the rest dropped, key frame 6 too
  std::vector<int64_t> got = Drain(&tap);
  EXPECT_EQ(got, (std::vector<int64_t>{0, 1, 2, 3}));
  Offer(&tap, 0, 13, 7, 6);  // room again, but nothing before the key frame at 18
  EXPECT_EQ(Drain(&tap), (std::vector<int64_t>{18, 19}));
  tap.OfferAudio(kUnit, sizeof kUnit, 30);
  EXPECT_EQ(Drain(&tap), (std::vector<int64_t>{-30}));
}

TEST(StreamTapTest, ChangeWaitsForTheOtherChannelsKeyFrame) {
  StreamTap tap(0, 100);
  Offer(&tap, 0, 0, 3, 10);
  tap.SetChannel(1);
  Offer(&tap, 1, 3, 10, 10);  // key at 10
  EXPECT_EQ(Drain(&tap), (std::vector<int64_t>{0, 1, 2, 10, 11, 12}));
  EXPECT_EQ(tap.channel(), 1);
}

TEST(StreamTapTest, CloseWakesTheReader) {
  StreamTap tap(0);
  std::thread t([&] {
    TapUnit u;
    EXPECT_FALSE(tap.Take(&u, 60000));
  });
  tap.Close();
  t.join();
  Offer(&tap, 0, 0, 2, 1);
  EXPECT_TRUE(Drain(&tap).empty());
}
