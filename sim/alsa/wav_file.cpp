/*
 * Reads, builds and measures PCM WAV data held in memory as a byte string. ReadWav loads a file,
 * walks its chunks and fills a Wav once the format has been checked; WavBytes goes the other way
 * with a fixed 44-byte header. ToneWav makes a Wav that can be passed straight to WavBytes. The
 * numbers are put together byte by byte, so the result does not depend on the machine's byte
 * order.
 */
#include "wav_file.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace simsound {

namespace {

// The casts through unsigned char stop a byte such as 0x80 from spreading its sign over the higher
// bits. The bytes 40 1F 00 00 give 8000. The caller must make sure that four bytes are there.
uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void Put16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xff));
  s->push_back(static_cast<char>(v >> 8));
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

int Wav::Peak() const {
  int peak = 0;
  if (bits == 16) {
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      // Widened to int before abs, so -32768 gives 32768, which would not fit in 16 bits.
      int v = std::abs(static_cast<int16_t>(Le16(data, i)));
      if (v > peak) peak = v;
    }
  } else if (bits == 8) {
    for (unsigned char c : data) {
      // 8-bit samples are unsigned with silence at 128: byte 0 gives 128 and byte 255 gives 127.
      int v = std::abs(static_cast<int>(c) - 128);
      if (v > peak) peak = v;
    }
  }
  return peak;
}

bool ReadWav(const std::string& host_path, Wav* out, std::string* error) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    *error = "cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff length = in.tellg();
  in.seekg(0, std::ios::beg);
  std::string s(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // A short read cuts the buffer to what arrived, so the checks below work on real bytes.
  if (!in.read(&s[0], static_cast<std::streamsize>(s.size()))) s.resize(static_cast<size_t>(in.gcount()));
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
    *error = "not a WAV file (no RIFF/WAVE header)";
    return false;
  }
  Wav w;
  bool fmt = false;
  size_t at = 12;
  while (at + 8 <= s.size()) {
    std::string id = s.substr(at, 4);
    uint32_t size = Le32(s, at + 4);
    size_t body = at + 8;
    size_t left = s.size() - body;
    if (id == "fmt ") {
      if (size < 16 || size > left) {
        *error = "bad \"fmt \" chunk";
        return false;
      }
      uint16_t format = Le16(s, body);
      // The extensible format keeps the actual format code in the first two bytes of its
      // sub-format, 24 bytes into the chunk, and needs 40 bytes to hold it.
      if (format == kFormatExtensible && size >= 40) format = Le16(s, body + 24);
      w.channels = Le16(s, body + 2);
      w.rate = static_cast<int>(Le32(s, body + 4));
      w.bits = Le16(s, body + 14);
      // These limits also guarantee that FrameBytes is at least 1, which the modulo below relies
      // on.
      if (format != kFormatPcm || (w.bits != 8 && w.bits != 16) || w.channels < 1 || w.channels > 8 ||
          w.rate < 1000 || w.rate > 192000) {
        *error = "not 8- or 16-bit PCM of 1-8 channels at 1000-192000 Hz";
        return false;
      }
      fmt = true;
    } else if (id == "data") {
      if (!fmt) {
        *error = "\"data\" before \"fmt \"";
        return false;
      }
      size_t n = size > left ? left : size;
      // Drops a partial last frame: with 4-byte frames, 10 bytes become 8.
      n -= n % static_cast<size_t>(w.FrameBytes());
      w.data = s.substr(body, n);
      *out = w;
      return true;
    }
    if (size > left) break;
    // Chunks are padded to an even length and the pad byte is not in size. A 5-byte chunk with its
    // body at 20 is followed by one at 26.
    at = body + size + (size & 1);
  }
  *error = fmt ? "no \"data\" chunk" : "no \"fmt \" chunk";
  return false;
}

std::string WavBytes(const Wav& wav) {
  std::string s = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the "fmt " chunk and 8
  // for the "data" header make 36.
  Put32(&s, static_cast<uint32_t>(36 + wav.data.size()));
  s += "WAVEfmt ";
  Put32(&s, 16);
  Put16(&s, kFormatPcm);
  Put16(&s, static_cast<uint16_t>(wav.channels));
  Put32(&s, static_cast<uint32_t>(wav.rate));
  Put32(&s, static_cast<uint32_t>(wav.rate * wav.FrameBytes()));
  Put16(&s, static_cast<uint16_t>(wav.FrameBytes()));
  Put16(&s, static_cast<uint16_t>(wav.bits));
  s += "data";
  Put32(&s, static_cast<uint32_t>(wav.data.size()));
  return s + wav.data;
}

Wav ToneWav(int ms, int hz) {
  Wav w;
  w.rate = 8000;
  w.channels = 1;
  w.bits = 16;
  // At 8000 Hz, 100 ms is 800 frames and the ramp is 40 frames, so frame 20 has a gain of 0.5. The
  // first and last frames have gain 0, which avoids clicks.
  long frames = static_cast<long>(ms) * w.rate / 1000;
  long ramp = w.rate * 5 / 1000;
  w.data.reserve(static_cast<size_t>(frames) * 2);
  for (long i = 0; i < frames; ++i) {
    double gain = 1;
    if (i < ramp) gain = static_cast<double>(i) / ramp;
    if (frames - 1 - i < ramp) gain = static_cast<double>(frames - 1 - i) / ramp;
    double v = hz > 0 ? 16384.0 * gain * std::sin(2 * M_PI * hz * static_cast<double>(i) / w.rate) : 0;
    Put16(&w.data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v))));
  }
  return w;
}

}  // namespace simsound
