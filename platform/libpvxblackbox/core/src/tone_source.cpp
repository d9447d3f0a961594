/*
 * Produces a 1000 Hz sine as blocks of 16-bit little-endian samples: Set turns volume and mute
 * into the amplitude, and Next fills one block, with sample_ carrying the phase on to the next.
 */
#include "bbmedia/tone_source.h"

#include <algorithm>
#include <cmath>

#include "bbmedia/avi_writer.h"

namespace bbmedia {
namespace {
constexpr int kToneHz = 1000;
constexpr int kFullAmplitude = 2000;  // about -24 dBFS
}  // namespace

void ToneSource::Set(int volume, bool mute) {
  int v = std::min(100, std::max(0, volume));
  amplitude_ = mute ? 0 : kFullAmplitude * v / 100;
}

void ToneSource::Next(std::vector<uint8_t>* block) {
  block->resize(kAudioBlockBytes);
  const double step = 2.0 * M_PI * kToneHz / kAudioRate;
  for (int i = 0; i < kAudioBlockBytes / 2; ++i, ++sample_) {
    // One second holds whole periods, so the remainder keeps the angle small without a phase jump.
    int16_t s = int16_t(std::lround(amplitude_ * std::sin(step * double(sample_ % kAudioRate))));
    (*block)[size_t(2 * i)] = uint8_t(s & 0xff);
    (*block)[size_t(2 * i + 1)] = uint8_t((uint16_t(s) >> 8) & 0xff);
  }
}

}  // namespace bbmedia
