/*
 * Takes an AVI file apart into a description of its headers, chunks, index and tail, without
 * failing on files that are cut short or still being written. ReadAvi walks the top-level chunks
 * and hands the header list to ReadHdrl; it reads through Source, so files and memory share one
 * parser. Damage ends the walk at that point, and the flags and lists in AviFileInfo show how far
 * it came. The media data itself is not loaded: ReadAviChunk fetches it later by the recorded
 * offset.
 */
#include "bbmedia/avi_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bbmedia {
namespace {

// Where the bytes come from: a file or memory.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() = 0;
  // True when all n bytes were read; a short read counts as failure, which is how the parser
  // notices the end of the data.
  virtual bool Read(uint64_t at, void* out, size_t n) = 0;
};

class File : public Source {
 public:
  explicit File(const std::string& path) : f_(fopen(path.c_str(), "rb")) {}
  ~File() override {
    if (f_) fclose(f_);
  }
  bool ok() const { return f_ != nullptr; }
  uint64_t Size() override {
    fseeko(f_, 0, SEEK_END);
    return uint64_t(ftello(f_));
  }
  bool Read(uint64_t at, void* out, size_t n) override {
    if (fseeko(f_, off_t(at), SEEK_SET) != 0) return false;
    return fread(out, 1, n, f_) == n;
  }

 private:
  FILE* f_;
};

class Memory : public Source {
 public:
  explicit Memory(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint64_t Size() override { return bytes_.size(); }
  bool Read(uint64_t at, void* out, size_t n) override {
    // Compares n with what is left instead of adding it to at, so that a huge value cannot wrap
    // round and pass.
    if (at > bytes_.size() || n > bytes_.size() - at) return false;
    if (n) memcpy(out, bytes_.data() + at, n);
    return true;
  }

 private:
  // Refers to the caller's vector, which must outlive this object.
  const std::vector<uint8_t>& bytes_;
};

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
std::string Cc(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

bool MediaId(const std::string& id) {
  if (id.size() != 4 || id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return false;
  std::string k = id.substr(2);
  return k == "dc" || k == "wb" || k == "tx";
}

// Reads from just behind the "hdrl" type up to end. An early return keeps the streams found so far
// and leaves out->hdrl false.
void ReadHdrl(Source* f, uint64_t start, uint64_t end, AviFileInfo* out) {
  uint8_t h[12];
  uint64_t pos = start;
  // Main header first.
  if (!f->Read(pos, h, 8) || Cc(h) != "avih") return;
  uint8_t avih[56];
  if (!f->Read(pos + 8, avih, 56)) return;
  out->avih_offset = pos + 8;
  for (int i = 0; i < 14; ++i) out->avih[i] = Le32(avih + 4 * i);
  pos += 8 + Le32(h + 4);
  while (pos + 12 <= end) {
    if (!f->Read(pos, h, 12)) return;
    uint32_t size = Le32(h + 4);
    // Chunks start at even offsets, so an odd size is followed by a pad byte that the size does
    // not count.
    uint64_t list_end = pos + 8 + size + (size & 1);
    if (Cc(h) == "LIST" && Cc(h + 8) == "strl") {
      AviStreamInfo s;
      uint64_t p = pos + 12;
      while (p + 8 <= list_end) {
        uint8_t c[8];
        if (!f->Read(p, c, 8)) return;
        uint32_t n = Le32(c + 4);
        if (Cc(c) == "strh" && n >= 56) {
          uint8_t d[56];
          if (!f->Read(p + 8, d, 56)) return;
          s.strh_offset = p + 8;
          s.type = Cc(d);
          s.handler = Cc(d + 4);
          s.flags = Le32(d + 8);
          s.scale = Le32(d + 20);
          s.rate = Le32(d + 24);
          s.start = Le32(d + 28);
          s.length = Le32(d + 32);
          s.buffer = Le32(d + 36);
          s.quality = Le32(d + 40);
          s.sample_size = Le32(d + 44);
          for (int i = 0; i < 4; ++i) s.rect[i] = int16_t(d[48 + 2 * i] | d[49 + 2 * i] << 8);
        } else if (Cc(c) == "strf") {
          // A size is taken only as far as its list reaches: a damaged or
          // crafted size must not ask for gigabytes.
          if (p + 8 + n > std::min<uint64_t>(list_end, out->file_size)) return;
          s.format.resize(n);
          if (n && !f->Read(p + 8, s.format.data(), n)) return;
        }
        p += 8 + n + (n & 1);
      }
      out->streams.push_back(s);
    }
    pos = list_end;
  }
  // Set when the lists fill the header list to the byte; a wrong size in any of them lands
  // elsewhere.
  out->hdrl = pos == end;
}

void ReadAvi(Source& f, AviFileInfo* out) {
  *out = AviFileInfo();
  out->file_size = f.Size();
  uint8_t h[12];
  if (!f.Read(0, h, 12)) return;
  out->riff = Cc(h) == "RIFF" && Cc(h + 8) == "AVI ";
  out->riff_size = Le32(h + 4);
  if (!out->riff) return;
  uint64_t pos = 12;
  while (pos + 8 <= out->file_size) {
    if (!f.Read(pos, h, 8)) break;
    std::string id = Cc(h);
    uint32_t size = Le32(h + 4);
    out->top_chunks.push_back({id, pos, size});
    if (id == "LIST") {
      if (!f.Read(pos + 8, h + 8, 4)) break;
      std::string type = Cc(h + 8);
      out->top.push_back("LIST:" + type);
      if (type == "hdrl") {
        ReadHdrl(&f, pos + 12, pos + 8 + size, out);
      } else if (type == "movi") {
        out->movi = true;
        out->movi_offset = pos;
        out->movi_size = size;
        // A movie list of size 0 is still being written: its chunks run to
        // the end of the file.
        uint64_t end = size ? pos + 8 + size : out->file_size;
        uint64_t p = pos + 12;
        while (p < end) {
          uint8_t c[8];
          // The list promises more than the file holds: the chunks before this point stay valid
          // and movi_cut tells of the loss.
          if (p + 8 > out->file_size || !f.Read(p, c, 8)) {
            out->movi_cut = true;
            break;
          }
          std::string cid = Cc(c);
          uint32_t n = Le32(c + 4);
          if (!MediaId(cid)) break;  // the index of an unfinished list, or garbage
          if (p + 8 + n > out->file_size) {
            out->movi_cut = true;
            break;
          }
          // The offset is that of the chunk's 8-byte header, not of its data; ReadAviChunk adds
          // the 8.
          out->chunks.push_back({cid, p, n});
          p += 8 + n + (n & 1);
        }
        // Without a size there is no telling where the list ends, so nothing behind it can be
        // found.
        if (!size) break;
      }
    } else {
      out->top.push_back(id);
      if (id == "idx1") {
        out->idx1 = true;
        // The entry count is bounded by the bytes really in the file, so a damaged size cannot ask
        // for a huge buffer.
        uint64_t avail = out->file_size > pos + 8 ? out->file_size - pos - 8 : 0;
        uint32_t n = uint32_t(std::min<uint64_t>(size, avail) / 16);
        std::vector<uint8_t> d(size_t(n) * 16);
        if (n && f.Read(pos + 8, d.data(), d.size())) {
          for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* e = d.data() + 16 * i;
            out->index.push_back({Cc(e), Le32(e + 4), Le32(e + 8), Le32(e + 12)});
          }
        }
      }
    }
    // Zero bytes, such as space reserved but not yet written, read as chunks of size 0. Going on
    // would step through them 8 bytes at a time and add an entry for each.
    if (size == 0 && id != "LIST") break;
    pos += 8 + uint64_t(size) + (size & 1);
  }
  // The RIFF size leaves out its first 8 bytes, and the tail is the last 328 bytes it covers (8 of
  // header, 320 of payload), hence the 320 here. With a RIFF size of 100,000 the tail starts at
  // 99,680 and ends at 100,008, where a cover chunk may follow. The flags tail and cover say that
  // the bytes could be read; the ids tell what they are.
  if (out->riff_size >= 320) {
    uint64_t at = uint64_t(out->riff_size) - 320;
    uint8_t t[8];
    if (f.Read(at, t, 8)) {
      out->tail = true;
      out->tail_offset = at;
      out->tail_id = Cc(t);
      out->tail_size = Le32(t + 4);
      out->tail_payload.resize(320);
      if (f.Read(at + 8, out->tail_payload.data(), 320)) {
        const char* p = reinterpret_cast<const char*>(out->tail_payload.data());
        out->tail_path.assign(p, strnlen(p, 256));
        uint8_t c[8];
        if (f.Read(at + 328, c, 8)) {
          out->cover = true;
          out->cover_id = Cc(c);
          out->cover_size = Le32(c + 4);
        }
      } else {
        out->tail_payload.clear();
      }
    }
  }
}

}  // namespace

// 0 when the file cannot be opened, otherwise 1, even for a file that is no AVI: out->riff tells
// that.
int ReadAviFile(const std::string& host_path, AviFileInfo* out) {
  *out = AviFileInfo();
  File f(host_path);
  if (!f.ok()) return 0;
  ReadAvi(f, out);
  return 1;
}

void ReadAviBytes(const std::vector<uint8_t>& bytes, AviFileInfo* out) {
  Memory m(bytes);
  ReadAvi(m, out);
}

int ReadAviChunk(const std::string& host_path, const AviChunkInfo& chunk, std::vector<uint8_t>* data) {
  File f(host_path);
  if (!f.ok()) return 0;
  data->resize(chunk.size);
  return f.Read(chunk.offset + 8, data->data(), chunk.size) ? 1 : 0;
}

}  // namespace bbmedia
