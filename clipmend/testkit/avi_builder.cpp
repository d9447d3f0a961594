/*
 * Builds AVI recordings for tests, closed or broken off, from a layout and a plan. AviWriter
 * writes through a Sink, in memory or to a file, and must be called in the order Open, then
 * chunks, then Close; sizes and counts known only later are written as 0 and patched.
 * WriteRecording feeds it video, audio and data in time order from seeded random numbers, so the
 * same input gives the same bytes. Build ties these together and returns the image with the
 * positions of its parts.
 */
#include "avi_builder.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/records_userdata.h"

namespace avikit {

void MemorySink::Append(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), p, p + n);
}

// Overwrites in place and grows the image when the range passes its end, filling any gap with
// zeros.
void MemorySink::WriteAt(int64_t pos, const void* data, size_t n) {
  if (static_cast<size_t>(pos) + n > bytes.size()) bytes.resize(static_cast<size_t>(pos) + n);
  memcpy(bytes.data() + pos, data, n);
}

FileSink::FileSink(FILE* fp) : fp_(fp) {}

void FileSink::Append(const void* data, size_t n) {
  if (fwrite(data, 1, n, fp_) != n) failed_ = true;
  size_ += static_cast<int64_t>(n);
}

// Returns to the end afterwards, because Append writes at the stream's current position.
void FileSink::WriteAt(int64_t pos, const void* data, size_t n) {
  if (fseeko(fp_, pos, SEEK_SET) != 0 || fwrite(data, 1, n, fp_) != n ||
      fseeko(fp_, 0, SEEK_END) != 0)
    failed_ = true;
  size_ = std::max(size_, pos + static_cast<int64_t>(n));
}

AviWriter::AviWriter(const Layout& layout, Sink* sink)
    : layout_(layout), sink_(sink), videoFrames_(static_cast<size_t>(layout.channels), 0) {}

void AviWriter::Put32(uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  sink_->Append(b, 4);
}

void AviWriter::Put16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  sink_->Append(b, 2);
}

void AviWriter::Code(const char* c) { sink_->Append(c, 4); }

void AviWriter::Patch32(int64_t pos, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  sink_->WriteAt(pos, b, 4);
}

// Writes everything up to the first media chunk. RIFF size, movi size and stream lengths stay 0
// until Close, so an image without Close looks like a recording that was cut off.
void AviWriter::Open() {
  const int n = layout_.channels;
  const int streams = n + (layout_.audio ? 1 : 0) + (layout_.data ? 1 : 0);
  Code("RIFF");
  Put32(0);
  Code("AVI ");
  Code("LIST");
  int64_t hdrlSizePos = sink_->Size();
  Put32(0);
  Code("hdrl");
  Code("avih");
  Put32(56);
  avihPos_ = sink_->Size();
  // Microseconds per frame: 30 frames a second give 33333. fps must not be 0.
  Put32(static_cast<uint32_t>(1000000 / layout_.fps));
  Put32(10000000);  // max bytes per second
  Put32(0);
  Put32(layout_.avihFlags);
  Put32(0);  // total frames, at close
  Put32(0);
  Put32(static_cast<uint32_t>(streams));
  Put32(1 << 20);
  Put32(static_cast<uint32_t>(layout_.width));
  Put32(static_cast<uint32_t>(layout_.height));
  for (int i = 0; i < 4; ++i) Put32(0);

  auto strh = [&](const char* type, const char* handler, uint32_t rate, uint32_t buffer,
                  uint32_t sampleSize, int w, int h) {
    Code("strh");
    Put32(56);
    // Saved in the order video channels, audio, data; Close walks the list in the same order.
    strhPos_.push_back(sink_->Size());
    Code(type);
    // Four raw bytes, as a handler may consist of NULs.
    sink_->Append(handler, 4);
    Put32(0);  // flags
    Put16(0);  // priority
    Put16(0);  // language
    Put32(0);  // initial frames
    Put32(1);  // scale
    Put32(rate);
    Put32(0);  // start
    Put32(0);  // length, at close
    Put32(buffer);
    Put32(0xffffffffu);  // quality
    Put32(sampleSize);
    Put16(0);
    Put16(0);
    Put16(static_cast<uint16_t>(w));
    Put16(static_cast<uint16_t>(h));
  };
  for (int k = 0; k < n; ++k) {
    Code("LIST");
    // Type, strh header and data, strf header and data: 116 bytes.
    Put32(4 + 8 + 56 + 8 + 40);
    Code("strl");
    strh("vids", "H264", static_cast<uint32_t>(layout_.fps), 1 << 20, 0, layout_.width,
         layout_.height);
    Code("strf");
    Put32(40);
    Put32(40);
    Put32(static_cast<uint32_t>(layout_.width));
    Put32(static_cast<uint32_t>(layout_.height));
    Put16(1);
    Put16(24);
    Code("H264");
    Put32(static_cast<uint32_t>(layout_.width * layout_.height * 3));
    for (int i = 0; i < 4; ++i) Put32(0);
  }
  if (layout_.audio) {
    Code("LIST");
    Put32(4 + 8 + 56 + 8 + 16);
    Code("strl");
    strh("auds", "\0\0\0\0", 16000, 3200, 2, 0, 0);
    Code("strf");
    Put32(16);
    Put16(1);
    Put16(1);
    Put32(16000);
    Put32(32000);
    Put16(2);
    Put16(16);
  }
  if (layout_.data) {
    Code("LIST");
    Put32(4 + 8 + 56 + 8);
    Code("strl");
    strh("txts", "\0\0\0\0", 20, 72, 0, 0, 0);
    Code("strf");
    Put32(0);
  }
  // Counts from behind the size field. With a single video stream the field is at 16 and the
  // headers end at 212, which gives 192.
  Patch32(hdrlSizePos, static_cast<uint32_t>(sink_->Size() - hdrlSizePos - 4));
  moviListPos_ = sink_->Size();
  Code("LIST");
  Put32(0);
  Code("movi");
}

void AviWriter::Chunk(const std::string& id, const uint8_t* data, size_t n, bool key,
                      int64_t timeMs) {
  ChunkInfo c;
  c.id = id;
  // The header's position, which Close writes to the index as the chunk's offset.
  c.pos = sink_->Size();
  c.size = static_cast<uint32_t>(n);
  c.key = key;
  c.timeMs = timeMs;
  Code(id.c_str());
  Put32(c.size);
  sink_->Append(data, n);
  // The pad byte keeps the next chunk on an even position; neither c.size nor the index includes
  // it.
  if (n & 1) {
    uint8_t pad = 0;
    sink_->Append(&pad, 1);
  }
  chunks_.push_back(c);
}

static std::string StreamId(int stream, const char* kind) {
  char id[8];
  // Stream 2 with wb gives 02wb. The remainder keeps the number at two digits, so the id stays
  // four characters long.
  snprintf(id, sizeof id, "%02u%s", static_cast<unsigned>(stream) % 100u, kind);
  return id;
}

void AviWriter::Video(int channel, const uint8_t* data, size_t n, bool key, int64_t timeMs) {
  ++videoFrames_[static_cast<size_t>(channel)];
  Chunk(StreamId(channel, "dc"), data, n, key, timeMs);
}

void AviWriter::Audio(const uint8_t* data, size_t n, int64_t timeMs) {
  audioBytes_ += n;
  // Audio takes the stream number behind the last video channel, and data the one after that.
  Chunk(StreamId(layout_.channels, "wb"), data, n, true, timeMs);
}

void AviWriter::Data(const uint8_t* data, size_t n, int64_t timeMs) {
  ++dataSamples_;
  Chunk(StreamId(layout_.channels + (layout_.audio ? 1 : 0), "tx"), data, n, true, timeMs);
}

// Turns the open image into a finished recording. Counts and the movi size are patched first, then
// index and tail are appended, and the RIFF size comes last because it covers both.
void AviWriter::Close() {
  Patch32(avihPos_ + 16, static_cast<uint32_t>(videoFrames_.empty() ? 0 : videoFrames_[0]));
  size_t s = 0;
  for (int k = 0; k < layout_.channels; ++k, ++s)
    Patch32(strhPos_[s] + 32, static_cast<uint32_t>(videoFrames_[static_cast<size_t>(k)]));
  if (layout_.audio) Patch32(strhPos_[s++] + 32, static_cast<uint32_t>(audioBytes_ / 2));
  if (layout_.data) Patch32(strhPos_[s++] + 32, dataSamples_);
  // Has to be computed before idx1 is appended. With the list at 212 and one 14-byte chunk the
  // image ends at 238, and the size is 238 - 212 - 8 = 18.
  Patch32(moviListPos_ + 4, static_cast<uint32_t>(sink_->Size() - moviListPos_ - 8));

  idx1Pos_ = sink_->Size();
  Code("idx1");
  Put32(static_cast<uint32_t>(chunks_.size() * 16));
  for (const ChunkInfo& c : chunks_) {
    Code(c.id.c_str());
    Put32(c.key ? 0x10 : 0);
    Put32(static_cast<uint32_t>(c.pos));
    Put32(c.size);
  }
  tailPos_ = sink_->Size();
  uint8_t tail[328] = {};
  memcpy(tail, "JUNK", 4);
  tail[4] = 320 & 0xff;
  tail[5] = 320 >> 8;
  // At most 255 bytes, so a NUL always ends the path.
  memcpy(tail + 8, layout_.logicalPath.data(), std::min<size_t>(layout_.logicalPath.size(), 255));
  sink_->Append(tail, sizeof tail);
  tailEnd_ = sink_->Size();
  Patch32(4, static_cast<uint32_t>(tailEnd_ - 8));
}

namespace {

// Made once and shared, so filling a frame costs a copy and not a run of the generator.
const Bytes& Pool() {
  static const Bytes pool = RandomBytes(1 << 20, 12345);
  return pool;
}

}  // namespace

Bytes RandomBytes(size_t n, uint32_t seed) {
  Bytes out(n);
  std::mt19937 rng(seed);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint32_t v = rng();
    memcpy(out.data() + i, &v, 4);
  }
  // Up to three bytes are left over, and each takes a generator call of its own.
  for (; i < n; ++i) out[i] = static_cast<uint8_t>(rng());
  return out;
}

// The same test as in parse_movi, so the flags written here agree with those of a repair.
bool IsKeyFrameStart(const uint8_t* d, size_t n) {
  return n >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1 && (d[4] == 0x67 || d[4] == 0x40);
}

// Merges the streams by time: each turn writes whatever is due first, and at equal times video
// goes before audio and audio before data. The order of the rng calls decides the content, so a
// new call changes what a given seed produces.
void WriteRecording(AviWriter* w, const Layout& layout, const Plan& plan) {
  std::mt19937 rng(plan.seed);
  const Bytes& pool = Pool();
  Bytes scratch;
  // With base 1000 and 10 percent, span is 100 and the result lies between 900 and 1100. Bases
  // below 10 come back unchanged.
  auto vary = [&](uint32_t base) {
    if (plan.jitterPercent <= 0 || base < 10) return base;
    int64_t span = static_cast<int64_t>(base) * plan.jitterPercent / 100;
    int64_t d = static_cast<int64_t>(rng() % static_cast<uint32_t>(2 * span + 1)) - span;
    return static_cast<uint32_t>(std::max<int64_t>(8, base + d));
  };
  auto fill = [&](uint32_t n) {
    scratch.resize(n);
    // Starts in the first half of the pool and wraps to its beginning when a frame needs more than
    // is left.
    size_t off = rng() % (pool.size() / 2);
    for (size_t done = 0; done < n;) {
      size_t take = std::min<size_t>(n - done, pool.size() - off);
      memcpy(scratch.data() + done, pool.data() + off, take);
      done += take;
      off = 0;
    }
  };
  const int64_t endMs = static_cast<int64_t>(plan.frames) * 1000 / layout.fps;
  int frame = 0;
  int64_t audioMs = 0, dataMs = 0;
  uint32_t sample = 0;
  while (frame < plan.frames || (layout.audio && audioMs < endMs) || (layout.data && dataMs < endMs)) {
    // INT64_MAX marks a finished stream, which then loses each comparison with one that is still
    // running.
    int64_t videoMs = frame < plan.frames ? static_cast<int64_t>(frame) * 1000 / layout.fps : INT64_MAX;
    int64_t nextAudio = layout.audio && audioMs < endMs ? audioMs : INT64_MAX;
    int64_t nextData = layout.data && dataMs < endMs ? dataMs : INT64_MAX;
    if (videoMs <= nextAudio && videoMs <= nextData) {
      for (int ch = 0; ch < layout.channels; ++ch) {
        if (plan.realFrames && !plan.realFrames->empty()) {
          // Channels and frames both wrap around, so a short set of real frames can fill a long
          // plan. No set may be empty, because its size is the divisor.
          const auto& frames = (*plan.realFrames)[static_cast<size_t>(ch) % plan.realFrames->size()];
          const Bytes& f = frames[static_cast<size_t>(frame) % frames.size()];
          bool key = IsKeyFrameStart(f.data(), f.size());
          uint32_t want = plan.padRealFrames ? vary(key ? plan.keyBytes : plan.frameBytes) : 0;
          // The padding needs at least six bytes: five for the filler's start and one for its end.
          // A want of 0 means no padding and also takes this path.
          if (want < f.size() + 6) {
            w->Video(ch, f.data(), f.size(), key, videoMs);
            continue;
          }
          scratch.assign(f.begin(), f.end());
          // Start code and type byte of an H.264 filler unit; 0xff bytes and a closing 0x80 bring
          // the frame to exactly want bytes.
          const uint8_t filler[5] = {0, 0, 0, 1, 0x0c};
          scratch.insert(scratch.end(), filler, filler + 5);
          scratch.resize(want - 1, 0xff);
          scratch.push_back(0x80);
          w->Video(ch, scratch.data(), scratch.size(), key, videoMs);
          continue;
        }
        bool key = frame % plan.gop == 0;
        // The planned sizes must be at least 5, as the lines below set the first five bytes.
        fill(vary(key ? plan.keyBytes : plan.frameBytes));
        scratch[0] = scratch[1] = scratch[2] = 0;
        scratch[3] = 1;
        scratch[4] = key ? (plan.h265 ? 0x40 : 0x67) : (plan.h265 ? 0x02 : 0x41);
        w->Video(ch, scratch.data(), scratch.size(), key, videoMs);
      }
      ++frame;
    } else if (nextAudio <= nextData) {
      fill(plan.audioBytes);
      w->Audio(scratch.data(), scratch.size(), audioMs);
      audioMs += 100;
    } else {
      scratch.assign(plan.dataBytes, 0);
      if (plan.dataBytes >= sizeof(UserDataSample)) {
        UserDataSample s{};
        s.gZ = 1.0f;
        s.speed = 50.0f;
        s.latitude = 3733.1234f;
        s.longitude = 12658.5678f;
        // A sample is written every 50 ms, so the clock moves on by one second after 20 of them.
        s.time = 1700000000u + sample / 20;
        memcpy(scratch.data(), &s, sizeof s);
      }
      ++sample;
      w->Data(scratch.data(), scratch.size(), dataMs);
      dataMs += 50;
    }
  }
}

// With close false there is no index, no tail and no final size, which is the state a repair
// starts from.
Image Build(const Layout& layout, const Plan& plan, bool close) {
  MemorySink sink;
  AviWriter w(layout, &sink);
  w.Open();
  WriteRecording(&w, layout, plan);
  if (close) w.Close();
  Image img;
  img.bytes = std::move(sink.bytes);
  img.chunks = w.chunks();
  img.moviListPos = w.moviListPos();
  img.idx1Pos = w.idx1Pos();
  img.tailPos = w.tailPos();
  img.tailEnd = w.tailEnd();
  img.avihPos = w.avihPos();
  img.strhPos = w.strhPos();
  return img;
}

// Imitates a file that was given its full length before recording: the space behind the image
// holds zeros or random old data. An image already at least that long comes back uncut.
Bytes Preallocated(const Bytes& image, size_t total, OldData old, uint32_t seed) {
  Bytes out = image;
  if (total <= out.size()) return out;
  size_t n = total - out.size();
  if (old == OldData::kZeros) {
    out.resize(total, 0);
  } else {
    Bytes r = RandomBytes(n, seed);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Cuts an H.264 byte stream into frames, each with the parameter sets in front of it. Bytes before
// the first start code are dropped, and so are trailing units without a slice.
std::vector<Bytes> SplitAccessUnits(const Bytes& s) {
  // NAL units: start of each start code (the 4-byte form where present).
  struct Nal {
    size_t start;
    size_t header;
  };
  std::vector<Nal> nals;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      nals.push_back({start, i + 3});
      i += 2;
    }
  }
  std::vector<Bytes> units;
  size_t auStart = 0;
  bool haveSlice = false;
  bool open = false;
  for (size_t k = 0; k < nals.size(); ++k) {
    int type = s[nals[k].header] & 0x1f;
    bool slice = type == 1 || type == 5;
    // A set top bit behind the header means the slice starts at the picture's first macroblock, so
    // it opens a new picture rather than continuing one.
    bool firstMb = slice && nals[k].header + 1 < s.size() && (s[nals[k].header + 1] & 0x80);
    // A boundary needs a slice already seen: parameter sets, a key slice and two later pictures of
    // one slice each give three units, the first holding the sets.
    bool begins = haveSlice && (type == 6 || type == 7 || type == 8 || type == 9 || (slice && firstMb));
    if (begins) {
      units.emplace_back(s.begin() + static_cast<long>(auStart), s.begin() + static_cast<long>(nals[k].start));
      auStart = nals[k].start;
      haveSlice = false;
    }
    if (!open) {
      auStart = nals[k].start;
      open = true;
    }
    if (slice) haveSlice = true;
  }
  if (open && haveSlice) units.emplace_back(s.begin() + static_cast<long>(auStart), s.end());
  return units;
}

}  // namespace avikit
