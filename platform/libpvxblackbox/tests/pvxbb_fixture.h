// A fake card for tests of the pipeline handle: a fresh board root with the
// card's folders, and the callbacks of the records as the recorder would
// hand them over, naming files in those folders and noting what they get.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libpvxblackbox/libpvxblackbox.h"
#include "libpvxblackbox/pvxbb_test.h"
#include "sim/temp_root.h"

namespace pvxbbt {

struct FileNote {
  int kind = 0;
  std::string path;  // board path
  int channel = 0;
  int bad = 0;
  bool complete = false;  // closed whole (index and tail) when reported
};

struct StopNote {
  void* context = nullptr;
  int code = 0;
  std::string text;
};

struct ThumbNote {
  int value = 0;
  std::vector<uint8_t> jpeg;
  std::string path;
};

class FakeCard {
 public:
  FakeCard();
  ~FakeCard();
  FakeCard(const FakeCard&) = delete;
  FakeCard& operator=(const FakeCard&) = delete;

  static FakeCard* Current() { return current_; }

  // Channels of w x h at fps, 500 kbit/s, the callbacks of a recorder, the
  // jpeg flag on every channel.
  VvrMediaConfig Media(int channels, int w = 320, int h = 240, int fps = 30) const;
  // Card 1 records every kind; durations in ms.
  Recordparam Param(int startrtype, int infdur = 3000) const;

  // The thumbnail request of a new recording, answered to Thumb.
  static VvrJpegRequest ThumbRequest(const std::string& path = std::string());

  std::string Host(const std::string& board) const;
  const std::string& root() const { return root_.path(); }

  // What the callbacks saw.
  std::vector<FileNote> Done(int kind = 0);
  std::vector<FileNote> Opened();
  std::vector<FileNote> Snapshots();
  std::vector<StopNote> Stops();
  std::vector<ThumbNote> Thumbs();

  // Behaviour of the callbacks.
  int empty_name_kind = 0;        // this kind gets an empty name
  bool empty_snapshot_name = false;
  bool rename_on_done = false;    // ".tmp" -> ".avi" in the done callback
  bool delete_on_done = false;
  bool thumb_on_open = false;     // the file-opened callback asks for a thumbnail
  int card_check_result = 0;
  std::string fixed_name;         // every video file gets this name
  PVXBB_HANDLE handle = nullptr;  // for callbacks that call back

  // Callbacks (plain functions, as the records take them).
  static int FileName(void* fileman, int channel, int kind, struct tm* start, char* out);
  static int JpgFileName(void* fileman, int channel, int kind, struct tm* start, char* out);
  static int FileOpened(void* fileman, int kind, int channel, const char* path);
  static int RecDone(void* fileman, int kind, const char* path, int channel, int bad);
  static int JpegDone(void* fileman, int kind, const char* path, int channel, int bad);
  static int CardCheck();
  static int Stop(void* context, int code, const char* text);
  static int Thumb(int value, unsigned char* jpeg, int length, VvrJpegRequest* request);
  static int Motion(void* context, int channel, unsigned int level);
  static int Lane(void* context, int channel, int result);
  static int StopNGo(void* context, void* info, int result, int channel);
  static int AudioDump(void* data, int length);
  static int TextOverlay(void* context, unsigned char* frame, int channel, int width, int height);

 private:
  static FakeCard* current_;
  sim::TempRoot root_;
  std::mutex mu_;
  int counter_ = 0;
  std::vector<FileNote> done_, opened_, snaps_;
  std::vector<StopNote> stops_;
  std::vector<ThumbNote> thumbs_;
};

// Fast runs through the handle, ending by themselves after run_ms: paced at
// kFastSpeed times real time, which bounds what a test takes of the machine
// (the pictures and what the tick hook does stay on their media times).
constexpr double kFastSpeed = 8.0;
void FastRuns(int64_t run_ms, std::function<void(PVXBB_HANDLE, int64_t)> tick = nullptr);
// Paced runs (as a camera) without an end of their own.
void PacedRuns(double speed = 1.0, std::function<void(PVXBB_HANDLE, int64_t)> tick = nullptr);

// Frame numbers (block codes) of one video stream of a recording.
std::vector<int64_t> BlockCodes(const std::string& host_path, int stream);
// Number of "tx" chunks and the time words of the samples in them.
std::vector<uint32_t> SampleTimes(const std::string& host_path, int streams);

}  // namespace pvxbbt
