// The network stream of a handle: the live pictures of one camera (and the
// sound) or a finished recording from the card, as an RTSP server on the
// port of the request. One GLib main loop thread per handle, started with the
// first streaming call; one stream at a time, at most two clients on it.
#pragma once

#include <cstdint>
#include <memory>

#include "libpvxblackbox/libpvxblackbox.h"

namespace bbmedia {
class Recorder;
}

namespace pvxbb_internal {

// Encode sizes of the channels the recorder runs now (count 0: not running).
struct ChannelSizes {
  int count = 0;
  int width[PVXBB_MAX_CHANNELS] = {};
  int height[PVXBB_MAX_CHANNELS] = {};
};

class Streamer {
 public:
  explicit Streamer(bbmedia::Recorder* rec);
  ~Streamer();  // ends the stream and the loop thread
  Streamer(const Streamer&) = delete;
  Streamer& operator=(const Streamer&) = delete;

  // One request: >= 0 done, -1 refused or failed (logged).
  int Control(const StreamingRequest& request, const ChannelSizes& sizes);
  // Size of the stream that runs: true, or false with none.
  bool Size(int* width, int* height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Checks of a request's parts (also used by the tests of the handle).
bool ValidMount(const char* mount);      // within 16 bytes, [A-Za-z0-9_.-]+ with one leading "/"
bool ValidInterface(const char* name);   // within 16 bytes, [A-Za-z0-9_.-]{1,15}
// A board path that resolves to a regular file under "/mnt/mmc" or
// "/mnt/mmc1" of the board root: the host path, or empty.
std::string CardFile(const char* path);

}  // namespace pvxbb_internal
