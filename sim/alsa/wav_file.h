// PCM WAV files of the simulated sound card: the prompt files the simulator
// writes (`wav PATH MS HZ`), what its aplay stand-in reads, and the files
// that alsa-lib's file plugin writes for each play.
#pragma once

#include <cstdint>
#include <string>

namespace simsound {

struct Wav {
  int rate = 0;
  int channels = 0;
  int bits = 0;      // 8 (unsigned) or 16 (signed, little-endian)
  std::string data;  // the samples, interleaved

  int FrameBytes() const { return channels * bits / 8; }
  long Frames() const { return FrameBytes() > 0 ? static_cast<long>(data.size()) / FrameBytes() : 0; }
  long Ms() const { return rate > 0 ? Frames() * 1000 / rate : 0; }
  // The largest sample's distance from silence (0..32768 for 16 bits, 0..128 for 8).
  int Peak() const;
};

// Reads a PCM WAV (8 or 16 bits, 1-8 channels, 1000-192000 Hz). A data
// chunk whose size runs past the end (a file cut short) is taken to the end.
// False with *error saying why the file is no such WAV.
bool ReadWav(const std::string& host_path, Wav* out, std::string* error);

// The file's bytes: RIFF header, "fmt " and "data".
std::string WavBytes(const Wav& wav);

// An 8 kHz 16-bit mono tone of ms at hz (0: silence), at half of full scale
// with 5 ms ramps at its ends.
Wav ToneWav(int ms, int hz);

}  // namespace simsound
