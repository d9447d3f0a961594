// A copy of the encoded pictures of one channel, and of the sound, for a
// stream. The channel threads and the tick thread offer, one reader takes.
// Offering never waits: when the queue is full the pictures are dropped
// until the next key frame of the channel (the sound until there is room).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace bbmedia {

struct TapUnit {
  bool audio = false;
  int channel = 0;
  bool key = false;
  int64_t ts = 0;  // media time (ns)
  std::vector<uint8_t> data;
};

class StreamTap {
 public:
  explicit StreamTap(int channel, size_t max_units = 120, size_t max_bytes = 8u << 20);

  // Another channel, taken from its next key frame on.
  void SetChannel(int channel);
  int channel() const;

  void OfferVideo(int channel, const uint8_t* data, size_t size, bool key, int64_t ts);
  void OfferAudio(const uint8_t* data, size_t size, int64_t ts);

  // The oldest unit, waiting up to timeout_ms; false on time-out or once closed.
  bool Take(TapUnit* out, int timeout_ms);
  void Close();

  uint64_t dropped() const;
  uint64_t offered() const;

 private:
  bool Full(size_t more) const;  // under mu_

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<TapUnit> queue_;
  size_t bytes_ = 0;
  size_t max_units_, max_bytes_;
  int channel_;
  bool need_key_ = true;
  bool closed_ = false;
  uint64_t dropped_ = 0, offered_ = 0;
};

}  // namespace bbmedia
