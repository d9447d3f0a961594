// A scripted libpvxplayer for the playback process's tests: it records every
// call with the bytes of its record, returns scripted results and media
// information, and sends events from a thread of its own.
//
// Link it in place of the real library (target pvxplayer_fake). One player at
// a time; Reset between tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libpvxplayer/libpvxplayer.h"

namespace pvxfake {

struct Call {
  std::string name;           // "PVXPLAYER_SetDisplay", or a test's own note
  std::vector<int64_t> args;  // the integer arguments, in order
  std::string bytes;          // the record handed over (the path for Capture)
};

// Forgets the journal, the script and the player.
void Reset();
// Forgets the journal only.
void ClearCalls();

// The journal, oldest first, and its calls of one name.
std::vector<Call> Calls();
std::vector<Call> CallsNamed(const std::string& name);
std::vector<std::string> Names();
// Adds an entry of the test's own (for the order of calls into other libraries).
void Note(const std::string& name);

// The result of every later call of that name ("PVXPLAYER_Play", ...); 0
// when not scripted. A call with a null handle gives -2 whatever is scripted.
void SetResult(const std::string& name, int result);
// PVXPLAYER_Init gives no player.
void FailInit(bool fail);
// What GetMediaInfo writes for file index (its result still from SetResult);
// a file without information is all zeros.
void SetMediaInfo(int index, const PVXPLAYER_MEDIA_INFO& info);
// What GetDuration and GetPlayPos give on success.
void SetDuration(uint64_t ms);
void SetPosition(uint64_t ms);
// Events sent after every later call of that name (PVX_EVT_START on Play).
void FireOn(const std::string& name, std::vector<int> events);

// Sends an event to the player's callback from the fake's thread (no lock of
// the fake held); false without a player.
bool Fire(int event, int64_t value = 0);
// Waits until every event sent so far has reached the callback.
bool WaitIdle(int timeout_ms = 10000);

// A media-information record of file index with streams of the sizes given
// and durations (ms) of each stream; audio when audio_ms > 0.
PVXPLAYER_MEDIA_INFO MakeInfo(int index, uint32_t duration, const std::vector<std::pair<int, int>>& sizes,
                              const std::vector<uint32_t>& stream_ms, uint32_t audio_ms = 0);

// The record bytes of a call as a record.
template <class T>
T As(const Call& call) {
  T out{};
  if (call.bytes.size() == sizeof out) memcpy(&out, call.bytes.data(), sizeof out);
  return out;
}

}  // namespace pvxfake
