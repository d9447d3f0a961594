// The library's events: lines and the requests posted to queue 3000, from the
// library's own thread.
#include "vp_fixture.h"

namespace {

using EventTest = VpTest;

// Fires one event at a time and compares the whole log, so an extra line fails as well. Codes 4
// and 99 post the same id, 3019, and an unknown code is printed in hexadecimal and posts nothing.
TEST_F(EventTest, EveryCodeItsLineAndPost) {
  struct Case {
    int code;
    const char* line;
    int post;  // 0: none
  };
  const Case cases[] = {
      {0, "CB - PVX_EVT_NONE\n", 0},    {1, "CB - PVX_EVT_START\n", 3027},
      {2, "CB - PVX_EVT_STOP\n", 0},    {3, "CB - PVX_EVT_EOS\n", 3029},
      {4, "CB - PVX_EVT_POS\n", 3019},  {64, "CB - PVX_EVT_DFLOW\n", 0},
      {99, "CB - PVX_EVT_ERR\n", 3019}, {5, "CB - Unknown event : 5\n", 0},
      {0x1234, "CB - Unknown event : 1234\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(pvxfake::Fire(c.code, 77));
    // The callback runs on the library's thread. Without this wait the log and the queue could be
    // read before the event was handled.
    ASSERT_TRUE(pvxfake::WaitIdle());
    std::string log = Take();
    EXPECT_EQ(log, std::string("[PLAYER VP] ") + c.line);
    std::vector<IPC_MESSAGE> posts = Posts();
    if (c.post == 0) {
      EXPECT_TRUE(posts.empty());
    } else {
      ASSERT_EQ(posts.size(), 1u);
      EXPECT_EQ(posts[0].type, 3000);
      EXPECT_EQ(posts[0].id, c.post);
      EXPECT_EQ(posts[0].size, 0);
    }
  }
}

// The level silences the lines of the known codes but not their posts: four of the eight codes
// still reach the queue, in the order they were fired.
TEST_F(EventTest, AtLevelZeroOnlyTheUnknownCodeIsLogged) {
  setenv("BB_DEBUG_PLAYER_VP", "0", 1);
  PLAYER_VP_DeInit();
  ASSERT_EQ(PLAYER_VP_Init(), 1);
  Take();
  for (int code : {0, 1, 2, 3, 4, 64, 99, 5}) ASSERT_TRUE(pvxfake::Fire(code));
  ASSERT_TRUE(pvxfake::WaitIdle());
  EXPECT_EQ(Take(), "[PLAYER VP] CB - Unknown event : 5\n");
  std::vector<int> ids;
  for (const IPC_MESSAGE& m : Posts()) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<int>{3027, 3029, 3019, 3019}));
}

TEST_F(EventTest, EventsOnTheLibrarysThreadBesideTheCallsOfTheProcess) {
  // The library's thread logs while the process's thread does.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(pvxfake::Fire(PVX_EVT_POS));
  // Reads the position while the fired events may still be in work. Counting complete lines shows
  // whether the two threads ever mixed their text in one line.
  for (int i = 0; i < 20; ++i) {
    int pos = 0;
    PLAYER_VP_GetPos(&pos);
  }
  ASSERT_TRUE(pvxfake::WaitIdle());
  std::string log = Take();
  EXPECT_EQ(Count(log, "[PLAYER VP] CB - PVX_EVT_POS\n"), 20);
  EXPECT_EQ(Count(log, "[PLAYER VP] GetPos : 0 End\n"), 20);
  EXPECT_EQ(Posts().size(), 20u);
}

// Passes when the call returns with a null first argument.
TEST(EventRaw, TheRawCallbackDoesNothing) { PLAYER_VP_RawCallback(nullptr, "x", 1); }

}  // namespace
