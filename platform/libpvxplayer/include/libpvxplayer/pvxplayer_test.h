// For tests and benchmarks of the player: an unpaced mode, a hook on every
// presented frame, the decoder's thread count and the play figures.
#pragma once

#include <cstdint>
#include <functional>

#include "libpvxplayer/libpvxplayer.h"

namespace pvxplayer_test {

// A decoded picture, planar 4:2:0, valid during the hook only.
struct Picture {
  int width = 0;
  int height = 0;
  const uint8_t* plane[3] = {};
  int stride[3] = {};
};

// Runs on the play thread after the display stage took the frame, with no
// lock of the library held. index: the frame's index in its stream.
using FrameHook = std::function<void(int track, int64_t index, const Picture& picture)>;
void SetFrameHook(PVXPLAYER_HANDLE handle, FrameHook hook);

// Unpaced: frames are presented as fast as they are decoded (plays that
// start from now on and the one running).
void SetUnpaced(PVXPLAYER_HANDLE handle, bool unpaced);

// Decoder threads per track for the plays that start from now on; 0: by
// the machine's cores and the track count.
void SetDecoderThreads(PVXPLAYER_HANDLE handle, int threads);

struct Stats {
  uint64_t presented[PVXPLAYER_MAX_TRACK] = {};
  uint64_t late = 0;      // paced: presented more than a frame time after its time
  uint64_t errors = 0;    // read and decode failures, ERR sent or not
  int64_t cpu_ns = 0;     // CPU time of the process while the last play ran
  int64_t wall_ns = 0;    // from START to the end of the last play
  bool thread_running = false;
};
// Figures of the running or last play.
Stats GetStats(PVXPLAYER_HANDLE handle);

}  // namespace pvxplayer_test
