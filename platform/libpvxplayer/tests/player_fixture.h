// Shared by the player's tests: a fresh board root per case, recordings made
// there with the media core, cut and repaired copies, and a log of what a
// player reported and presented.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libpvxplayer/libpvxplayer.h"
#include "libpvxplayer/pvxplayer_test.h"
#include "sim/temp_root.h"

namespace pvxtest {

constexpr int kFrameEvent = 0;  // a log entry that is a presented frame

// One event or presented frame, in the order they came.
struct Entry {
  int event = kFrameEvent;  // PVX_EVT_*, or kFrameEvent
  int64_t value = 0;        // the event's value
  int track = -1;           // frames: track, index and block code
  int64_t index = -1;
  int64_t code = -1;
  int width = 0;
  int height = 0;
};

class PlayLog {
 public:
  static void OnEvent(void* user, PVXPLAYER_HANDLE handle, int64_t value, int event);
  void OnFrame(int track, int64_t index, const pvxplayer_test::Picture& picture);

  std::vector<Entry> Entries() const;
  size_t Count(int event) const;
  // Waits (up to timeout_ms, 60 s by default) until pred holds for the
  // entries (pred runs under the log's lock: it must not call the log);
  // pred's last result.
  bool WaitFor(const std::function<bool(const std::vector<Entry>&)>& pred, int timeout_ms = 60000) const;
  bool WaitForEvent(int event, size_t count = 1, int timeout_ms = 60000) const;
  // Frames of one track, in order; from the entry at `from` on.
  std::vector<Entry> Frames(int track, size_t from = 0) const;
  // Frames of a track after the first POS; none without a POS.
  std::vector<Entry> FramesAfterPos(int track) const;
  static std::vector<Entry> FramesOf(const std::vector<Entry>& entries, int track, size_t from = 0);
  // Index of the first entry at or after from that is the event; -1.
  static long Find(const std::vector<Entry>& entries, int event, size_t from = 0);
  void Clear();
  // Wakes the waiters, for a condition of the test's own.
  void Poke();

  // Runs on each event before it is logged (on the player's thread).
  std::function<void(int event)> on_event;
  // Runs on each frame after it is logged (on the play thread).
  std::function<void(const Entry& frame)> on_frame;

 private:
  void Add(const Entry& e);
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Entry> entries_;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  // Records seconds of channels at width x height, 30 frames a second, into
  // "/mnt/mmc/Normal" with the media core: the board path of the file.
  std::string Record(int channels, int seconds, int width = 640, int height = 360);
  // recsynth under a board root (this test's when empty): the files it
  // printed, none when it failed.
  std::vector<std::string> Recsynth(const std::vector<std::string>& args, const std::string& root = "");
  // A copy of a recording cut after fraction of its bytes, as a power cut
  // leaves a file: no index, no tail, its header's lengths 0.
  std::string CutCopy(const std::string& board_path, double fraction);
  // A copy of a file.
  std::string Copy(const std::string& board_path);
  // Runs the repair tool on a board path: its exit status.
  int Repair(const std::string& board_path);

  // Whole chunks of a kind ("00dc") and the block code of a stream's first
  // frame, read without the player.
  size_t Chunks(const std::string& board_path, const std::string& id);
  int64_t FirstCode(const std::string& board_path, int stream);

  // A player whose events and frames go to log_; unpaced unless told.
  PVXPLAYER_HANDLE NewPlayer(bool unpaced = true);
  // The media record for files (one: the streams of that file).
  static PVXPLAYER_MEDIA Media(const std::vector<std::string>& paths);
  int SetMedia(const std::vector<std::string>& paths);
  uint64_t Position();

  sim::TempRoot root_;
  PVXPLAYER_HANDLE player_ = nullptr;
  PlayLog log_;
  int counter_ = 0;
};

// Threads of this process now.
int ThreadCount();

}  // namespace pvxtest
