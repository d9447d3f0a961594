// Faults and awkward callers: failing and slow cards, existing recordings at
// the named path, done callbacks that move the file, card checks, stops.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "bbmedia/avi_reader.h"
#include "board/board.h"
#include "board/board_file.h"
#include "pvxbb_test_base.h"

using pvxbbt::FastRuns;
using pvxbbt::FileNote;
using pvxbbt::PacedRuns;

// An injected write error: one stop callback with the errno and "write
// error", the files closed, and the next start records again.
TEST_F(PvxbbTest, WriteErrorsStopTheFilesOnce) {
  struct Case {
    const char* fault;
    int code;
  } cases[] = {{"EIO\n", 5}, {"ENOSPC\n", 28}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    size_t stops = card_.Stops().size(), done = card_.Done().size();
    FastRuns(4000, [c](PVXBB_HANDLE h, int64_t ms) {
      static std::string step;
      if (step.empty() && ms >= 500) {
        step = "event";
        EXPECT_EQ(PVXBB_SetStatus(h, 2), 0);
      } else if (step == "event" && ms >= 1500) {
        step = c.fault;
        EXPECT_EQ(BoardWriteText("/sim/card1.writefault", c.fault, O_WRONLY | O_CREAT | O_TRUNC), 1);
      } else if (ms < 500) {
        step.clear();
      }
    });
    RunToEnd(card_.Media(2), card_.Param(1, 60000));
    std::vector<pvxbbt::StopNote> st = card_.Stops();
    ASSERT_EQ(st.size(), stops + 1);
    EXPECT_EQ(st.back().code, c.code);
    EXPECT_EQ(st.back().text, "write error");
    EXPECT_EQ(st.back().context, reinterpret_cast<void*>(0xc0));
    std::vector<FileNote> files = card_.Done();
    ASSERT_EQ(files.size(), done + 2);  // the Normal and the event file
    for (size_t i = done; i < files.size(); ++i) EXPECT_TRUE(files[i].complete) << files[i].path;

    // The fault was one write: the next run records.
    FastRuns(1500);
    RunToEnd(card_.Media(2), card_.Param(1, 60000));
    EXPECT_EQ(card_.Stops().size(), stops + 1);
    ASSERT_EQ(card_.Done().size(), done + 3);
    EXPECT_EQ(card_.Done().back().bad, 0);
  }
}

// A writer that cannot keep up with the cameras: its queue overflows, the
// stop callback gets 105 once, and the files are closed.
TEST_F(PvxbbTest, SlowCardOverflowsTheWriterQueue) {
  ASSERT_EQ(BoardWriteText("/sim/card1.writefault", "slow 200\n", O_WRONLY | O_CREAT | O_TRUNC), 1);
  PacedRuns();
  ASSERT_EQ(Start(card_.Media(2), card_.Param(1, 60000)), 0);
  ASSERT_TRUE(pvxbb_test::WaitFor([&] { return !card_.Stops().empty(); }, 60000));
  ASSERT_TRUE(pvxbb_test::WaitFor([&] { return !card_.Done().empty(); }, 60000));
  BoardUnlink("/sim/card1.writefault");
  ASSERT_EQ(PVXBB_Stop(h_, 0), 0);
  std::vector<pvxbbt::StopNote> st = card_.Stops();
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].code, 105);
  ASSERT_EQ(card_.Done().size(), 1u);
  EXPECT_TRUE(card_.Done()[0].complete);
  EXPECT_EQ(pvxbb_test::Stats(h_).overflows, 1u);
}

// The done callback may rename or delete the file at once.
TEST_F(PvxbbTest, DoneCallbackMayMoveTheFile) {
  struct Case {
    bool rename;
    bool remove;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    card_.rename_on_done = c.rename;
    card_.delete_on_done = c.remove;
    size_t before = card_.Done(1).size();
    FastRuns(3500);
    RunToEnd(card_.Media(1), card_.Param(1, 1000));
    std::vector<FileNote> files = card_.Done(1);
    ASSERT_EQ(files.size() - before, 4u);
    for (size_t i = before; i < files.size(); ++i) {
      struct stat st;
      EXPECT_EQ(BoardStat(files[i].path, &st) == 1, c.rename) << files[i].path;
      if (c.rename) {
        EXPECT_EQ(files[i].path.substr(files[i].path.size() - 4), ".avi");
      }
    }
  }
}

// nooverfile: a path that holds a recording gets no file; a pre-allocated
// file is written in place and keeps its size.
TEST_F(PvxbbTest, ExistingRecordingIsNotOverwritten) {
  const std::string path = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp";
  card_.fixed_name = path;
  std::string old = "RIFF....AVI LIST";
  old.resize(4096, 'x');
  ASSERT_EQ(BoardWriteText(path, old, O_WRONLY | O_CREAT | O_TRUNC), 1);
  FastRuns(1500);
  RunToEnd(card_.Media(1), card_.Param(1, 60000));
  EXPECT_TRUE(card_.Opened().empty());
  EXPECT_TRUE(card_.Done().empty());
  std::string now;
  ASSERT_EQ(BoardReadLine(path, &now, 8192), 1);
  EXPECT_EQ(now, old);

  // Reserved (zeroed) space of 4 MiB.
  std::string zeros(4 * 1024 * 1024, '\0');
  ASSERT_EQ(BoardWriteText(path, zeros, O_WRONLY | O_CREAT | O_TRUNC), 1);
  RunToEnd(card_.Media(1), card_.Param(1, 60000));
  ASSERT_EQ(card_.Done(1).size(), 1u);
  EXPECT_EQ(card_.Done(1)[0].bad, 0);
  struct stat st;
  ASSERT_EQ(BoardStat(path, &st), 1);
  EXPECT_EQ(st.st_size, 4 * 1024 * 1024);
  bbmedia::AviFileInfo f;
  ASSERT_EQ(bbmedia::ReadAviFile(card_.Host(path), &f), 1);
  EXPECT_TRUE(f.tail);
  EXPECT_TRUE(f.cover);
  EXPECT_EQ(f.streams[0].length, 45u);
}

// A card whose check gives -1 is left out; with none left the start fails.
// Card 2 then records the kinds it carries.
TEST_F(PvxbbTest, CardCheckLeavesCardsOut) {
  card_.card_check_result = -1;
  VvrMediaConfig m = card_.Media(1);
  ASSERT_EQ(PVXBB_SetMedia(h_, &m), 0);
  Recordparam p = card_.Param(1, 60000);
  EXPECT_EQ(PVXBB_Start(h_, &p), PVXBB_ERR_STATE);
  EXPECT_EQ(pvxbb_test::Callbacks("card_check").size(), 1u);

  // Card 1 out, card 2 (no check of its own) carries the drive kind.
  p.storage[1] = p.storage[0];
  snprintf(p.storage[1].name, sizeof p.storage[1].name, "SD-2");
  p.storage[1].startCallback = nullptr;
  p.storage[1].fileman = reinterpret_cast<void*>(0x5d2);
  FastRuns(1500);
  RunToEnd(card_.Media(1), p);
  ASSERT_EQ(card_.Done(1).size(), 1u);
  auto names = pvxbb_test::Callbacks("file_name");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].args[0], 2);
}

// Stop closes every file at once (the event file ends early) and reports
// each; the fast stop too.
TEST_F(PvxbbTest, StopsCloseEveryFile) {
  for (int fast : {0, 1}) {
    SCOPED_TRACE(fast);
    size_t before = card_.Done().size();
    PacedRuns(1.0, [](PVXBB_HANDLE h, int64_t ms) {
      static int64_t sent_at = -1;
      if (ms < sent_at) sent_at = -1;  // a new run
      if (sent_at < 0 && ms >= 500) {
        sent_at = ms;
        EXPECT_EQ(PVXBB_SetStatus(h, 2), 0);
        EXPECT_EQ(PVXBB_CaptureJpeg(h, 2, 0), 0);
      }
    });
    Recordparam p = card_.Param(1, 60000);
    p.storage[0].evtdur = 60000;
    ASSERT_EQ(Start(card_.Media(2), p), 0);
    ASSERT_TRUE(pvxbb_test::WaitFor([&] { return card_.Opened().size() >= before + 2; }, 30000));
    ASSERT_EQ(PVXBB_Stop(h_, fast), 0);
    std::vector<FileNote> files = card_.Done();
    ASSERT_EQ(files.size(), before + 2);
    for (size_t i = before; i < files.size(); ++i) EXPECT_TRUE(files[i].complete);
    EXPECT_EQ(PVXBB_Stop(h_, fast), PVXBB_ERR_STATE);
  }
}
