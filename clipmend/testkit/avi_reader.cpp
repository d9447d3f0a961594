/*
 * Turns a recording's bytes into a ParsedAvi by running the media core's reader and then holding
 * the result against the recorder's layout. ParseAvi lets Copy translate what was read before it
 * checks anything, so the fields are filled even when a check fails. The checks stop at the first
 * failure and leave its text in error; ok is set after the last one has passed. The stream lookups
 * and Le32 serve callers that look at single headers or raw words.
 */
#include "avi_reader.h"

#include "bbmedia/avi_reader.h"

namespace avikit {

// A position outside the data gives 0, which a caller cannot tell from a stored zero.
uint32_t Le32(const Bytes& b, int64_t pos) {
  if (pos < 0 || static_cast<size_t>(pos) + 4 > b.size()) return 0;
  const uint8_t* p = b.data() + pos;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

namespace {

// Counts the 8-byte header and the pad byte behind an odd size: offset 100 with size 5 ends at
// 114.
int64_t End(const bbmedia::AviChunkInfo& c) { return static_cast<int64_t>(c.offset + 8 + c.size + (c.size & 1)); }

// The recording as the media core's reader gives it, in this kit's terms.
void Copy(const bbmedia::AviFileInfo& f, ParsedAvi* out) {
  out->fileSize = static_cast<int64_t>(f.file_size);
  out->riffSize = f.riff_size;
  out->avihPos = static_cast<int64_t>(f.avih_offset);
  for (int i = 0; i < 14; ++i) out->avih[i] = f.avih[i];
  for (const bbmedia::AviStreamInfo& s : f.streams) {
    StreamHeader h;
    h.pos = static_cast<int64_t>(s.strh_offset);
    h.type = s.type;
    h.handler = s.handler;
    h.scale = s.scale;
    h.rate = s.rate;
    h.start = s.start;
    h.length = s.length;
    h.buffer = s.buffer;
    h.sampleSize = s.sample_size;
    out->streams.push_back(h);
  }
  out->moviListPos = static_cast<int64_t>(f.movi_offset);
  out->moviSize = f.movi_size;
  for (const bbmedia::AviChunkInfo& c : f.chunks) {
    ChunkInfo ci;
    ci.id = c.id;
    ci.pos = static_cast<int64_t>(c.offset);
    ci.size = c.size;
    out->chunks.push_back(ci);
  }
  for (const bbmedia::AviIndexInfo& e : f.index) out->index.push_back({e.id, e.flags, e.offset, e.size});
  // The tail fills the last 328 bytes of the RIFF, 8 of header and 320 of payload: RIFF size 10000
  // ends at 10008 and puts it at 9680.
  out->tailPos = static_cast<int64_t>(f.riff_size) + 8 - 328;
}

}  // namespace

int ParsedAvi::StreamsOfType(const std::string& type) const {
  int n = 0;
  for (const auto& s : streams) n += s.type == type;
  return n;
}

// n counts from 0 within the type: it drops on a type match alone, because && skips the decrement
// otherwise. The result points into streams.
const StreamHeader* ParsedAvi::Stream(const std::string& type, int n) const {
  for (const auto& s : streams)
    if (s.type == type && n-- == 0) return &s;
  return nullptr;
}

// The strict view: every chunk where the layout places it, else an error.
ParsedAvi ParseAvi(const Bytes& b) {
  bbmedia::AviFileInfo f;
  bbmedia::ReadAviBytes(b, &f);
  ParsedAvi out;
  Copy(f, &out);
  if (!f.riff) {
    out.error = "not a RIFF AVI file";
    return out;
  }
  const int64_t riffEnd = static_cast<int64_t>(f.riff_size) + 8;
  if (static_cast<size_t>(riffEnd) > b.size()) {
    out.error = "RIFF size beyond the file";
    return out;
  }
  if (f.movi) {
    // An empty list still holds its "movi" code, so it ends 12 bytes in, with a size of 4.
    int64_t last = static_cast<int64_t>(f.movi_offset) + 12;
    if (!f.chunks.empty()) last = End(f.chunks.back());
    if (f.movi_cut || last != static_cast<int64_t>(f.movi_offset) + 8 + f.movi_size) {
      out.error = "movie list size does not end on a chunk";
      return out;
    }
  }
  // The top-level chunks must end at the RIFF size; the tail is one of them.
  bool endsAtRiff = false, tailChunk = false;
  for (const bbmedia::AviChunkInfo& c : f.top_chunks) {
    if (End(c) > riffEnd) break;
    if (c.id == "idx1") out.idx1Pos = static_cast<int64_t>(c.offset);
    if (static_cast<int64_t>(c.offset) == out.tailPos && c.id == "JUNK") tailChunk = true;
    if (End(c) == riffEnd) endsAtRiff = true;
  }
  if (!endsAtRiff) {
    out.error = "chunks do not end at the RIFF size";
    return out;
  }
  // The cover is optional, so its absence is no error.
  if (f.cover && f.cover_id == "JUNK") {
    out.coverJunk = true;
    out.coverSize = f.cover_size;
  }
  if (!tailChunk || f.tail_payload.size() != 320) {
    out.error = "no tail chunk at RIFF size - 320";
    return out;
  }
  out.tailCode = f.tail_id;
  out.tailSize = f.tail_size;
  out.tailPath = f.tail_path;
  out.tailPayload = f.tail_payload;
  out.ok = true;
  return out;
}

}  // namespace avikit
