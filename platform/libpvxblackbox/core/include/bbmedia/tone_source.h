// The microphone of the development machine: 16 kHz mono s16le, a quiet
// 1 kHz tone in blocks of 100 ms (3,200 bytes); silence when muted.
#pragma once

#include <cstdint>
#include <vector>

namespace bbmedia {

class ToneSource {
 public:
  // volume 0-100 (above counts as 100).
  explicit ToneSource(int volume = 100, bool mute = false) { Set(volume, mute); }
  void Set(int volume, bool mute);
  // The next block of 1,600 samples, phase continuing from the last.
  void Next(std::vector<uint8_t>* block);

 private:
  int amplitude_ = 0;
  uint64_t sample_ = 0;
};

}  // namespace bbmedia
