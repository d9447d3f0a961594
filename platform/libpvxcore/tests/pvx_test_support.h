// Helpers of the framework's tests: a board root with a plug-in cache, a
// recorder of bus messages and a recording fake-sink callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libpvxcore/libpvxcore.h"
#include "sim/temp_root.h"
#include "tee_pipe.h"

namespace pvxt {

// Waits until done() holds, up to 30 s; whether it did.
bool WaitUntil(const std::function<bool()>& done);

// Copies the file at host path from to board path to with the mode.
void PlaceFile(const sim::TempRoot& root, const std::string& from, const std::string& to, unsigned mode);

// A board root whose /mnt/userdata/pvx holds the test source; the framework
// is not started (each test starts it with the cache it wants).
class PvxRootTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static constexpr const char* kCache = "/mnt/userdata/pvx";
  sim::TempRoot root_;
};

struct BusMessage {
  uint32_t param;
  std::string text;
  int32_t code;
  std::string str;
  std::thread::id thread;
};

// Install with pvx_pipe_set_bus_handler(pipe, BusLog::Handler, &log).
class BusLog {
 public:
  static int Handler(pvx_pipe* pipe, void* user, uint32_t param, const char* text, int32_t code, const char* str);
  // Waits for n messages (30 s at most); all there are by then.
  std::vector<BusMessage> WaitFor(size_t n);
  // Waits for a message with the code; whether it came.
  bool WaitForCode(int32_t code);
  std::vector<BusMessage> Messages();
  // Runs on the bus thread for every message, after it was recorded.
  std::function<void(pvx_pipe*, const BusMessage&)> on_message;

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<BusMessage> messages_;
};

struct SinkRecord {
  uint32_t sequence;
  uint32_t timestamp;
  uint32_t first_word;  // of memory 0
  pvx_buffer* buffer;
};

// The fake sink's data callback: records every buffer; with hold set it keeps
// a reference to each (Release lets them go); with gate set it waits, while
// the sink runs, until Open.
class SinkLog {
 public:
  static int Callback(void* instance, void* user, pvx_buffer* buffer);
  // The structure that installs the callback.
  pvx_structure* Properties();
  std::vector<SinkRecord> Records();
  size_t Count();
  bool WaitForCount(size_t n);
  void ReleaseHeld();
  void Open();
  bool hold = false;
  bool gate = false;

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<SinkRecord> records_;
  std::vector<pvx_buffer*> held_;
  bool open_ = false;
};

// source -> queue -> tee -> sink1, sink2 in a new pipe "pipe" with log on its
// bus; the sinks record into sink1 and sink2.
struct TeePipe : TeePipeParts {
  TeePipe(BusLog* log, SinkLog* sink1, SinkLog* sink2);
};

pvx_buffer_stats Stats();

}  // namespace pvxt
