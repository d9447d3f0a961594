// The pipeline's run state under one lock.
#include "roadrec/record_vvr_run.h"

#include <cstddef>
#include <mutex>

#include "roadrec/record_vvr.h"

namespace {

// Holds the pipeline settings that change while it runs: motion and bitrate per channel, start
// type per card, and the audio level. Each setter and getter copies a whole value under the one
// mutex, so a reader gets both halves of a pair from the same update. The per-index tables go
// through Put and Get, the audio level takes the lock itself. The mutex is not recursive, so none
// of these calls may be made with it held.
struct RunState {
  VvrMotionParam motion[kRecordChannels];
  VvrBitrate bitrate[kRecordChannels];
  int32_t startType[kVvrCards];
  VvrAudioLevel audio;
};

std::mutex g_lock;
RunState g_run;

// One entry of a table: a set outside it is ignored, a read gives zero.
template <class T, size_t N>
void Put(T (&table)[N], int index, T value) {
  // N comes from the table's own type, so the bound follows the array size.
  if (index < 0 || static_cast<size_t>(index) >= N) return;
  std::lock_guard<std::mutex> lock(g_lock);
  table[index] = value;
}

template <class T, size_t N>
T Get(const T (&table)[N], int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return T{};
  std::lock_guard<std::mutex> lock(g_lock);
  return table[index];
}

}  // namespace

void RECORD_VVR_RunClear(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Replaced under the lock, so no reader sees a half-cleared state.
  g_run = RunState{};
}

void RECORD_VVR_SetMotionParam(int channel, VvrMotionParam param) { Put(g_run.motion, channel, param); }
VvrMotionParam RECORD_VVR_MotionParam(int channel) { return Get(g_run.motion, channel); }

void RECORD_VVR_SetChannelBitrate(int channel, VvrBitrate bitrate) { Put(g_run.bitrate, channel, bitrate); }
VvrBitrate RECORD_VVR_ChannelBitrate(int channel) { return Get(g_run.bitrate, channel); }

void RECORD_VVR_SetCardStartType(int card, int32_t type) { Put(g_run.startType, card, type); }
int32_t RECORD_VVR_CardStartType(int card) { return Get(g_run.startType, card); }

void RECORD_VVR_SetAudioLevel(VvrAudioLevel level) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_run.audio = level;
}

VvrAudioLevel RECORD_VVR_AudioLevel(void) {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_run.audio;
}
