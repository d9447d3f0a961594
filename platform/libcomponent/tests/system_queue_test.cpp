// The private queue between the threads of one process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "libcomponent/libcomponent.h"
#include "test_support.h"

namespace {

class SystemQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SystemMessageInit(43214321, "RoadCtl"), 1); }
  // Some tests have removed the queue already; a second removal just returns 0.
  void TearDown() override { SystemMessageRemove(); }
};

// Copies the text without its ending zero and relies on bbMemAlloc to have zeroed the extra byte.
// The block belongs to the queue once it is passed to SystemMessageSend, even if that fails.
void* Payload(const char* text) {
  char* p = static_cast<char*>(bbMemAlloc(strlen(text) + 1));
  memcpy(p, text, strlen(text));
  return p;
}

TEST(SystemMessage, RecordIsAPlainStruct) {
  static_assert(std::is_trivially_copyable<SYSTEM_MESSAGE>::value, "plain struct");
  // The fields besides the payload pointer take 16 bytes: 16 + 8 gives 24 with 64-bit pointers, 16
  // + 4 gives 20 with 32-bit ones.
  EXPECT_EQ(sizeof(SYSTEM_MESSAGE), sizeof(void*) == 8 ? 24u : 20u);
}

constexpr int kSenders = 4;
constexpr int kEach = 2000;
constexpr int kTypes[] = {100, 200};

TEST_F(SystemQueueTest, DeliversPerTypeInOrderAcrossThreads) {
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([s] {
      // Each sender alternates between the two types, with its own number in param1 and a running
      // count in param2. Per type that makes 4 * 2000 = 8000 messages.
      for (int i = 0; i < kEach; ++i)
        for (int type : kTypes) EXPECT_EQ(SystemMessageSend(type, type + 1, s, i, nullptr), 1);
    });
  }
  // One reader per type, as in the programs.
  std::vector<std::thread> readers;
  for (int type : kTypes) {
    readers.emplace_back([type] {
      // Holds the next count expected from each sender. Only the order within one sender is
      // checked, as the threads may interleave in any way.
      int next[kSenders] = {};
      int received = 0;
      while (received < kSenders * kEach) {
        SYSTEM_MESSAGE m;
        int r = SystemMessageReceive(&m, type, 1);
        // A failed ASSERT leaves just this lambda, so the reader ends instead of polling forever.
        // 0 means that nothing is waiting yet.
        ASSERT_GE(r, 0);
        if (r == 0) {
          std::this_thread::yield();
          continue;
        }
        ASSERT_EQ(m.type, type);
        ASSERT_EQ(m.id, type + 1);
        // The sender number is checked before it is used as an index into next.
        ASSERT_GE(m.param1, 0);
        ASSERT_LT(m.param1, kSenders);
        ASSERT_EQ(m.param2, next[m.param1]) << "sender " << m.param1 << " out of order";
        ++next[m.param1];
        ++received;
      }
    });
  }
  for (auto& t : senders) t.join();
  for (auto& t : readers) t.join();
  SYSTEM_MESSAGE m;
  for (int type : kTypes) EXPECT_EQ(SystemMessageReceive(&m, type, 1), 0);
}

TEST_F(SystemQueueTest, PayloadPassesUnchanged) {
  void* payload = Payload("/mnt/mmc/DRIVE/x.avi");
  ASSERT_EQ(SystemMessageSend(100, 301, 7, 21, payload), 1);
  SYSTEM_MESSAGE m;
  ASSERT_EQ(SystemMessageReceive(&m, 100, 1), 1);
  // The pointer itself travels, not a copy of the text, so the receiver now owns the block and
  // frees it.
  EXPECT_EQ(m.payload, payload);
  EXPECT_EQ(m.param1, 7);
  EXPECT_EQ(m.param2, 21);
  EXPECT_STREQ(static_cast<char*>(m.payload), "/mnt/mmc/DRIVE/x.avi");
  bbMemFree(m.payload);
}

TEST_F(SystemQueueTest, RemoveFreesWhatIsLeft) {
  long before = bbMemLiveBlocks();
  // i = 0, 2, 4 go to type 100 and i = 1, 3 to type 200, so the removal has to free payloads of
  // both types. The sixth message carries none, hence five more live blocks.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SystemMessageSend(100 + 100 * (i % 2), 1, i, 4, Payload("left")), 1);
  ASSERT_EQ(SystemMessageSend(100, 2, 0, 0, nullptr), 1);
  EXPECT_EQ(bbMemLiveBlocks(), before + 5);
  EXPECT_EQ(SystemMessageRemove(), 1);
  EXPECT_EQ(bbMemLiveBlocks(), before);
  // Started anew, the queue is empty.
  ASSERT_EQ(SystemMessageInit(43214321, "RoadCtl"), 1);
  SYSTEM_MESSAGE m;
  EXPECT_EQ(SystemMessageReceive(&m, 100, 1), 0);
}

TEST_F(SystemQueueTest, InitStartsEmpty) {
  long before = bbMemLiveBlocks();
  ASSERT_EQ(SystemMessageSend(100, 1, 0, 4, Payload("old")), 1);
  // A second init without a removal drops the waiting message and frees its payload.
  ASSERT_EQ(SystemMessageInit(43214321, "RoadCtl"), 1);
  SYSTEM_MESSAGE m;
  EXPECT_EQ(SystemMessageReceive(&m, 100, 1), 0);
  EXPECT_EQ(bbMemLiveBlocks(), before);
}

// A post that fails frees its payload and leaks nothing.
TEST_F(SystemQueueTest, FailedPostLeaksNothing) {
  // Fills type 100 exactly to its limit, so the next post of that type is the first to fail.
  for (int i = 0; i < kSystemMessageLimit; ++i) ASSERT_EQ(SystemMessageSend(100, 1, i, 0, nullptr), 1);
  long before = bbMemLiveBlocks();
  CaptureStdout out;
  for (int i = 0; i < 20; ++i) EXPECT_LE(SystemMessageSend(100, 2, 0, 4, Payload("full")), 0);
  EXPECT_LE(SystemMessageSend(0, 2, 0, 4, Payload("type 0")), 0);
  std::string log = out.Take();
  EXPECT_EQ(bbMemLiveBlocks(), before);
  // The 21 failed posts leave one or two lines, which name the program and the key given to init.
  EXPECT_GE(CountLines(log, "SystemMessageSend(RoadCtl, key 43214321)"), 1) << log;
  EXPECT_LE(CountLines(log, "SystemMessageSend"), 2) << log;
  // Another type still takes posts, and the full one delivers in order.
  EXPECT_EQ(SystemMessageSend(200, 3, 0, 0, nullptr), 1);
  SYSTEM_MESSAGE m;
  ASSERT_EQ(SystemMessageReceive(&m, 100, 1), 1);
  EXPECT_EQ(m.param1, 0);
  // Taking one message out made room for this one.
  EXPECT_EQ(SystemMessageSend(100, 2, 0, 0, nullptr), 1);
}

TEST_F(SystemQueueTest, BlockedReceiveWakesOnAPost) {
  std::thread poster([] {
    usleep(50 * 1000);
    SystemMessageSend(200, 9, 1, 0, nullptr);  // another type first
    SystemMessageSend(100, 5, 2, 0, nullptr);
  });
  SYSTEM_MESSAGE m;
  EXPECT_EQ(SystemMessageReceiveBlocked(&m, 100), 1);
  // Id 5 shows that the post of type 200, which came first with id 9, did not satisfy the wait for
  // type 100.
  EXPECT_EQ(m.id, 5);
  poster.join();
}

TEST_F(SystemQueueTest, BlockedReceiveEndsOnRemove) {
  // Starts at 1, the value for success, so the check below passes only if the reader has stored a
  // failure.
  std::atomic<int> result{1};
  std::thread reader([&] {
    SYSTEM_MESSAGE m;
    result = SystemMessageReceiveBlocked(&m, 100);
  });
  usleep(50 * 1000);
  EXPECT_EQ(SystemMessageRemove(), 1);
  reader.join();
  EXPECT_LE(result.load(), 0);
}

// Every call before init and after removal fails harmlessly; a payload
// handed over is freed all the same.
TEST(SystemMessage, CallsWithoutAQueueFail) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "after removal" : "before init");
    if (removed) {
      ASSERT_EQ(SystemMessageInit(1, "T"), 1);
      ASSERT_EQ(SystemMessageRemove(), 1);
    }
    long before = bbMemLiveBlocks();
    SYSTEM_MESSAGE m;
    // The count returns to its old value although the post failed: the caller must not free the
    // payload itself.
    EXPECT_LE(SystemMessageSend(100, 1, 0, 4, Payload("x")), 0);
    EXPECT_EQ(bbMemLiveBlocks(), before);
    EXPECT_LE(SystemMessageReceive(&m, 100, 1), 0);
    EXPECT_LE(SystemMessageReceiveBlocked(&m, 100), 0);
    EXPECT_EQ(SystemMessageRemove(), 0);
  }
}

}  // namespace
