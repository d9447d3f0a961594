/*
 * Handles one message in the test's own process and gathers its effects. SetUp puts the fakes, the
 * log level, the records and the stream info back to a known state. Run clears the fakes,
 * dispatches under a log capture and then has Collect empty the queues, so a result holds what
 * that message caused.
 */
#include "bridge_fixture.h"

#include <cstring>

#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"

void BridgeTest::SetUp() {
  ASSERT_TRUE(board_.ok());
  FakeReset();
  SetRecordLevel(4);
  RecordResetRecords();
  StreamInfo zero{};
  RecordSetStreamInfo(zero);
}

void BridgeTest::TearDown() {
  // Empties what a test left in the queues, so that the next test doesn't collect it as its own.
  FreePosts(DrainPosts(200));
  FreePosts(DrainPosts(100));
}

void BridgeTest::Collect(BridgeResult* r) {
  r->posts = DrainPosts(200);
  r->system = DrainPosts(100);
  r->toCtl = DrainQueue(1000);
  r->toHttp = DrainQueue(7000);
  r->toStreamer = DrainQueue(8000);
  r->toSelf = DrainQueue(4000);
  r->calls = FakeCalls();
}

void BridgeTest::Run(const IPC_MESSAGE& m, BridgeResult* r, int level) {
  FakeReset();
  SetRecordLevel(level);
  {
    // The capture ends with this block, before the queues are drained, so the log holds only the
    // dispatch's own lines.
    Capture out;
    RecordIpcDispatch(m);
    r->log = out.Take();
  }
  Collect(r);
}

ROADREC_INFO SampleInfo(int seed) {
  ROADREC_INFO info;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&info);
  // Gives neighbouring bytes different values and shifts them by 13 per seed: with seed 1 the
  // first bytes are 14, 21, 28.
  for (size_t i = 0; i < sizeof info; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + seed * 13 + 1);
  // Twelve bytes are the ten characters, the written NUL and the literal's own NUL.
  memcpy(info.version, "9.99-build\0", 12);
  info.pip.pipType = static_cast<uint8_t>(3 + seed);
  info.pip.pipPosition = static_cast<uint8_t>(2 + seed);
  info.micVolume = static_cast<uint8_t>(55 + seed);
  info.micMute = 1;
  info.offReason = static_cast<uint8_t>(9 + seed);
  return info;
}

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }
