#include "avi_reader.h"

#include <cstring>

namespace avikit {

uint32_t Le32(const Bytes& b, int64_t pos) {
  if (pos < 0 || static_cast<size_t>(pos) + 4 > b.size()) return 0;
  const uint8_t* p = b.data() + pos;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

namespace {

std::string Code(const Bytes& b, int64_t pos) {
  if (pos < 0 || static_cast<size_t>(pos) + 4 > b.size()) return "";
  return std::string(reinterpret_cast<const char*>(b.data() + pos), 4);
}

bool Fits(const Bytes& b, int64_t pos, int64_t n) {
  return pos >= 0 && n >= 0 && static_cast<size_t>(pos + n) <= b.size();
}

void ParseHdrl(const Bytes& b, int64_t start, int64_t end, ParsedAvi* out) {
  int64_t pos = start;
  while (pos + 8 <= end && Fits(b, pos, 8)) {
    std::string id = Code(b, pos);
    uint32_t size = Le32(b, pos + 4);
    int64_t data = pos + 8;
    if (id == "avih" && Fits(b, data, 56)) {
      out->avihPos = data;
      for (int i = 0; i < 14; ++i) out->avih[i] = Le32(b, data + 4 * i);
    } else if (id == "LIST") {
      ParseHdrl(b, data + 4, data + size, out);
    } else if (id == "strh" && Fits(b, data, 56)) {
      StreamHeader h;
      h.pos = data;
      h.type = Code(b, data);
      h.handler = Code(b, data + 4);
      h.scale = Le32(b, data + 20);
      h.rate = Le32(b, data + 24);
      h.start = Le32(b, data + 28);
      h.length = Le32(b, data + 32);
      h.buffer = Le32(b, data + 36);
      h.sampleSize = Le32(b, data + 44);
      out->streams.push_back(h);
    }
    pos = data + size + (size & 1);
  }
}

}  // namespace

int ParsedAvi::StreamsOfType(const std::string& type) const {
  int n = 0;
  for (const auto& s : streams) n += s.type == type;
  return n;
}

const StreamHeader* ParsedAvi::Stream(const std::string& type, int n) const {
  for (const auto& s : streams)
    if (s.type == type && n-- == 0) return &s;
  return nullptr;
}

ParsedAvi ParseAvi(const Bytes& b) {
  ParsedAvi out;
  out.fileSize = static_cast<int64_t>(b.size());
  if (!Fits(b, 0, 12) || Code(b, 0) != "RIFF" || Code(b, 8) != "AVI ") {
    out.error = "not a RIFF AVI file";
    return out;
  }
  out.riffSize = Le32(b, 4);
  int64_t riffEnd = static_cast<int64_t>(out.riffSize) + 8;
  if (static_cast<size_t>(riffEnd) > b.size()) {
    out.error = "RIFF size beyond the file";
    return out;
  }
  int64_t pos = 12;
  out.tailPos = riffEnd - 328;
  while (pos + 8 <= riffEnd) {
    std::string id = Code(b, pos);
    uint32_t size = Le32(b, pos + 4);
    int64_t data = pos + 8;
    if (id == "LIST" && Code(b, data) == "hdrl") {
      ParseHdrl(b, data + 4, data + size, &out);
    } else if (id == "LIST" && Code(b, data) == "movi") {
      out.moviListPos = pos;
      out.moviSize = size;
      int64_t c = data + 4;
      int64_t end = data + size;
      while (c + 8 <= end) {
        ChunkInfo ci;
        ci.id = Code(b, c);
        ci.pos = c;
        ci.size = Le32(b, c + 4);
        out.chunks.push_back(ci);
        c += 8 + ci.size + (ci.size & 1);
      }
      if (c != end) {
        out.error = "movie list size does not end on a chunk";
        return out;
      }
    } else if (id == "idx1") {
      out.idx1Pos = pos;
      for (uint32_t i = 0; i + 16 <= size; i += 16) {
        IndexEntry e;
        e.id = Code(b, data + i);
        e.flags = Le32(b, data + i + 4);
        e.offset = Le32(b, data + i + 8);
        e.size = Le32(b, data + i + 12);
        out.index.push_back(e);
      }
    } else if (id == "JUNK" && pos == out.tailPos) {
      out.tailCode = id;
      out.tailSize = size;
      out.tailPayload.assign(b.begin() + data, b.begin() + data + 320);
      out.tailPath = std::string(reinterpret_cast<const char*>(b.data() + data),
                                 strnlen(reinterpret_cast<const char*>(b.data() + data), 256));
    }
    pos = data + size + (size & 1);
  }
  if (pos != riffEnd) {
    out.error = "chunks do not end at the RIFF size";
    return out;
  }
  if (Fits(b, riffEnd, 8) && Code(b, riffEnd) == "JUNK") {
    out.coverJunk = true;
    out.coverSize = Le32(b, riffEnd + 4);
  }
  if (out.tailCode.empty()) {
    out.error = "no tail chunk at RIFF size - 320";
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace avikit
