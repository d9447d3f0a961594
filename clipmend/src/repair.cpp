/*
 * Repairs an AVI recording in place when its closing data is missing or does not match.
 * ClipmendMain checks the RIFF header, lets TestGoodFile look for the closing JUNK chunk, and
 * leaves a good file as it is. Otherwise parse_riff walks the top level, parse_hdrl notes where
 * the headers lie, and parse_movi counts media chunks and collects index entries, with RepairState
 * carrying the results. RewriteRecording works from those positions and counts, so nothing is
 * written to the recording before the walk has succeeded. SyncAndClose ends both the good and the
 * repaired path.
 */
#include "clipmend/repair.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "clipmend/avi_file.h"
#include "clipmend/block_reader.h"

namespace clipmend {

namespace {

// A diagnostic of the "[step:location] ... pos(%x)" family.
#define STEP_MSG(step, fmt, ...) printf("[%s:%d] " fmt, step, __LINE__, __VA_ARGS__)

unsigned Pos(FILE* fp) { return static_cast<unsigned>(ftello(fp)); }

bool SeekTo(FILE* fp, int64_t pos) { return fseeko(fp, static_cast<off_t>(pos), SEEK_SET) == 0; }

bool Is(const char* code, const char* want) { return strcasecmp(code, want) == 0; }

uint32_t GetLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Chunk data is padded to an even length, though the stored size leaves the pad out: 5 bytes at
// 100 put the next chunk at 106.
int64_t Padded(int64_t start, int32_t size) { return start + size + (size & 1); }

// Carried from a strh chunk to the strf behind it, since a format chunk does not say what kind of
// stream it describes. With kNone the strf is skipped.
enum class StreamKind { kNone, kVideo, kAudio, kData };

struct StreamHeaderFields {
  uint32_t scale = 0;
  uint32_t rate = 0;
};

// Fields of a stream header; of them only the data stream's time base is
// used.
int read_stream_header(FILE* fp, StreamHeaderFields* out) {
  unsigned char fourcc[8];
  int err = 0;
  if (read_chars_bin(fp, fourcc, 8)) return 0;  // type, handler
  read_long(fp, &err);                          // flags
  read_word(fp, &err);                          // priority
  read_word(fp, &err);                          // language
  read_long(fp, &err);                          // initial frames
  out->scale = read_long(fp, &err);
  out->rate = read_long(fp, &err);
  for (int i = 0; i < 5; ++i) read_long(fp, &err);  // start ... sample size
  for (int i = 0; i < 4; ++i) read_word(fp, &err);  // frame rectangle
  return err ? 0 : 1;
}

// A video format (not used). 1, or 0 at the end of the file.
int read_stream_format(FILE* fp, int32_t size) {
  // A shorter format is passed over unread; the caller moves on by the chunk size, not by where
  // this function stopped reading.
  if (size < 40) return 1;
  int err = 0;
  for (int i = 0; i < 3; ++i) read_long(fp, &err);  // size, width, height
  read_word(fp, &err);                              // planes
  read_word(fp, &err);                              // bit count
  for (int i = 0; i < 6; ++i) read_long(fp, &err);  // compression ... colours important
  if (err) {
    STEP_MSG("read_stream_format", "read_long failed pos(%x)\n", Pos(fp));
    return 0;
  }
  return 1;
}

// The six fields of a sound format (not used). 1, or 0 at the end of the file.
int read_stream_format_auds(FILE* fp) {
  int err = 0;
  read_word(fp, &err);  // format tag
  read_word(fp, &err);  // channels
  if (!err) read_long(fp, &err);  // samples per second
  if (!err) read_long(fp, &err);  // bytes per second
  if (!err) read_word(fp, &err);  // block alignment
  if (!err) read_word(fp, &err);  // bits per sample
  if (err) {
    STEP_MSG("read_stream_format_auds", "read_word failed pos(%x)\n", Pos(fp));
    return 0;
  }
  return 1;
}

// One stream list between start and end. 0 when the file ended (that ends
// the header list), else 1.
int parse_hdrl_list(FILE* fp, RepairState* st, int64_t start, int64_t end, int* videoFormats,
                    int* audioFormats) {
  // A header is stored under the number of formats of its kind seen so far, and only the strf
  // raises that number. Header and format thus share a slot, and a strh without a strf has its
  // slot reused by the next one of that kind.
  StreamKind kind = StreamKind::kNone;
  int64_t pos = start;
  while (pos < end) {
    if (!SeekTo(fp, pos)) return 0;
    char id[5];
    read_chars(fp, id, 4);
    int err = 0;
    int32_t size = static_cast<int32_t>(read_long(fp, &err));
    if (err) {
      STEP_MSG("parse_hdrl_list", "read_long failed pos(%x)\n", Pos(fp));
      return 0;
    }
    if (size < 0) {
      STEP_MSG("parse_hdrl_list", "invalid chunk size (%d)\n", size);
      // A damaged size ends this list only: returning 1 lets parse_hdrl go on with the next stream
      // list.
      return 1;
    }
    int64_t data = ftello(fp);
    if (Is(id, "strh")) {
      char type[5];
      read_chars(fp, type, 4);
      // The type was read only to choose the kind; read_stream_header starts with the same four
      // bytes, so the stream goes back to the start of the data.
      if (!SeekTo(fp, data)) return 0;
      kind = strcmp(type, "vids") == 0   ? StreamKind::kVideo
             : strcmp(type, "auds") == 0 ? StreamKind::kAudio
             : strcmp(type, "txts") == 0 ? StreamKind::kData
                                         : StreamKind::kNone;  // not a stream of a recording
      StreamHeaderFields fields;
      if (kind != StreamKind::kNone && !read_stream_header(fp, &fields)) {
        const char* what = kind == StreamKind::kVideo ? "video" : kind == StreamKind::kAudio ? "audio" : "txts";
        STEP_MSG("parse_hdrl_list", "%s read_stream_header failed pos(%x)\n", what, Pos(fp));
        return 1;
      }
      if (kind == StreamKind::kVideo && *videoFormats < kMaxStreams) st->videoHeaderPos[*videoFormats] = data;
      if (kind == StreamKind::kAudio && *audioFormats < kMaxStreams) st->audioHeaderPos[*audioFormats] = data;
      if (kind == StreamKind::kData) {  // the last one counts
        st->dataHeaderPos = data;
        st->dataScale = fields.scale;
        st->dataRate = fields.rate;
      }
    } else if (Is(id, "strf")) {
      if (kind == StreamKind::kVideo) {
        if (!read_stream_format(fp, size)) return 0;
        ++*videoFormats;
      } else if (kind == StreamKind::kAudio) {
        if (!read_stream_format_auds(fp)) return 0;
        ++*audioFormats;
      }
      kind = StreamKind::kNone;
    }
    pos = Padded(data, size);
  }
  return 1;
}

// Accepts ids such as 00dc, 01wb or 02tx with a size from 1 to kMaxChunkSize. The length test
// comes first because the later ones look at fixed positions. A size of at least 1 also means that
// the scan moves forward with each accepted chunk.
bool ValidMediaHeader(const char* id, int32_t size) {
  if (strlen(id) != 4) return false;
  const char* kind = id + 2;
  if (strcmp(kind, "dc") != 0 && strcmp(kind, "wb") != 0 && strcmp(kind, "tx") != 0) return false;
  if (size < 1 || size > kMaxChunkSize) return false;
  return id[0] == '0' && id[1] >= '0' && id[1] <= '9';
}

struct MediaChunk {
  char id[5];
  uint32_t flags;
  int64_t pos;
  int32_t size;
};

// Counts one complete chunk. 0 when the index cannot grow.
int CountChunk(RepairState* st, const MediaChunk& c) {
  // The entry goes in before any counter changes, so a failed growth leaves the totals in step
  // with the index. The offset stored is the absolute file position of the chunk header.
  if (!st->index.Append(c.id, c.flags, static_cast<uint32_t>(c.pos), static_cast<uint32_t>(c.size)))
    return 0;
  StreamRecord* rec;
  if (c.id[2] == 'd') {
    // ValidMediaHeader has limited this character to a digit, so the slot is 0 to 9.
    rec = &st->video[c.id[1] - '0'];
    ++st->videoFrames;
  } else if (c.id[2] == 'w') {
    // Audio and data use slot 0 whatever their stream number, as header slots count within one
    // kind: the sound of a two-camera file may be 02wb, yet its header is audio header 0.
    rec = &st->audio[0];
    ++st->audioFrames;
  } else {
    rec = &st->data[0];
    ++st->dataFrames;
  }
  rec->present = true;
  ++rec->chunks;
  rec->bytes += c.size;
  // Counts the space taken in the file, with header and pad: a 5-byte chunk adds 14.
  // RewriteRecording places the new index by this sum.
  st->moviData += 8 + c.size + (c.size & 1);
  return 1;
}

// Pass nullptr once SyncAndClose has run, because that closes the stream even when it reports a
// failure.
int Fail(FILE* fp) {
  if (fp) {
    fflush(fp);
    fclose(fp);
  }
  printf("\33[33mRECOVERY FAILED\33[0m\n");
  return 1;
}

void PrintUsage() {
  printf("clipmend (AVI FileFormat Recovery). build (%s)\n", __DATE__);
  printf("  Support backup and test mode\n");
  printf("Usage: \n");
  printf("  Normal : clipmend <filename>\n");
  printf("  Test : clipmend <filename> 1\n");
  printf("  Backup : clipmend -b <backup> <filename>\n");
}

}  // namespace

IndexBuffer::~IndexBuffer() { Free(); }

void IndexBuffer::Free() {
  free(data_);
  data_ = nullptr;
  used_ = capacity_ = 0;
}

int IndexBuffer::Append(const char id[4], uint32_t flags, uint32_t offset, uint32_t size) {
  if (capacity_ == 0 || used_ + kIndexEntrySize > capacity_) {
    // One growth step must hold at least one entry. When it fails, data_ still owns the old block
    // with its entries, and the destructor frees it.
    void* grown = Realloc(data_, capacity_ + kIndexGrowBytes);
    if (!grown) return 0;
    data_ = static_cast<unsigned char*>(grown);
    capacity_ += kIndexGrowBytes;
  }
  unsigned char* e = data_ + used_;
  memcpy(e, id, 4);
  PutLe32(e + 4, flags);
  PutLe32(e + 8, offset);
  PutLe32(e + 12, size);
  used_ += kIndexEntrySize;
  return 1;
}

// Judges a file by its tail: a JUNK chunk must start where the RIFF size says, and the path stored
// in it must match the file's own. Returns 1 only when both hold. It uses a stream of its own, so
// the caller's position is untouched.
int TestGoodFile(RepairState* st) {
  const char* path = st->path.c_str();
  FILE* fp = fopen(BoardPath(st->path).c_str(), "rb");
  if (!fp) {
    int e = errno;
    printf("Could not open %s for input (errno %d: %s)\n", path, e, strerror(e));
    return 0;
  }
  int good = 0;
  // The RIFF size leaves out 8 bytes and the tail's chunk header takes 8, so the two cancel. With
  // a 320-byte payload, a tail ending at 1000 gives a RIFF size of 992 and starts at 672 = 992 -
  // 320. A size of 0, as in a recording that was not closed, turns negative and fails below.
  int64_t offset = static_cast<int64_t>(static_cast<int32_t>(st->riffSize)) - kTailPayload;
  char code[5];
  char stored[kTailPathMax + 1];
  // Declared before the first goto, since a jump may not skip an initialised variable that is
  // still in scope at the label.
  int err = 0;
  if (offset < 0 || !SeekTo(fp, offset)) {
    printf("Could not seek to offset(%lld)\n", static_cast<long long>(offset));
    goto done;
  }
  read_chars(fp, code, 4);
  read_long(fp, &err);
  if (err) {
    printf("read_long failed. is a broken file.\n");
    goto done;
  }
  if (!Is(code, "JUNK")) {
    printf("invalid chunk offset or invalid file. is a broken file.\n");
    goto done;
  }
  read_chars(fp, stored, kTailPathMax);
  if (!st->foreign) {
    // "tmp" while recording against "avi" now: the extension is not compared.
    size_t n = st->path.size() - 4;
    if (strncmp(stored, path, n) != 0) {
      printf("file path is not same. is a broken file. in(%s) f(%s)\n", stored, path);
      goto done;
    }
  } else {
    // Away from the card the directories differ, so only the names behind the last slash are
    // compared, again without the last four characters: clip.avi is compared as clip.
    const char* slash = strrchr(stored, '/');
    if (!slash) {
      printf("file path is not same. is a broken file.\n");
      goto done;
    }
    const char* storedName = slash + 1;
    const char* name = strrchr(path, '/');
    if (!name) name = strrchr(path, '\\');
    name = name ? name + 1 : path;
    size_t len = strlen(name);
    size_t n = len >= 4 ? len - 4 : len;
    if (strncmp(storedName, name, n) != 0) {
      printf("file name is not same. is a broken file. in(%s) f(%s)\n", storedName, name);
      goto done;
    }
  }
  good = 1;
done:
  fclose(fp);
  return good;
}

// Notes the main header's position and hands each list behind it to parse_hdrl_list. typePos
// points at the list type, which the list size includes. Broken headers just end the search;
// positions found before that stay in use.
void parse_hdrl(FILE* fp, RepairState* st, int64_t typePos, int32_t size) {
  int64_t end = typePos + size;
  if (!SeekTo(fp, typePos + 4)) return;
  // The first sub-chunk is the main header, whatever its id.
  char id[5];
  read_chars(fp, id, 4);
  int err = 0;
  read_long(fp, &err);
  int64_t header = ftello(fp);
  for (int i = 0; i < 14 && !err; ++i) read_long(fp, &err);
  if (err) {
    STEP_MSG("read_avi_header", "read_long failed pos(%x)\n", Pos(fp));
    return;
  }
  // Set only after all 14 fields were read, so RewriteRecording patches a header that is really
  // there in full.
  st->mainHeaderPos = header;

  int videoFormats = 0;
  int audioFormats = 0;
  // The main header is taken as 56 bytes whatever its size field says.
  int64_t pos = header + 56;
  while (pos < end) {
    if (!SeekTo(fp, pos)) return;
    char sub[5], type[5];
    read_chars(fp, sub, 4);
    int32_t subSize = static_cast<int32_t>(read_long(fp, &err));
    read_chars(fp, type, 4);
    if (err) {
      STEP_MSG("parse_hdrl", "read_long failed pos(%x)\n", Pos(fp));
      return;
    }
    if (subSize < 0) {
      STEP_MSG("parse_hdrl", "invalid chunk size (%d)\n", subSize);
      return;
    }
    // In a file whose first stream list is at 88 with size 116, the list ends at 88 + 8 + 116 =
    // 212, and its chunks start at 100, behind id, size and type.
    int64_t subEnd = pos + 8 + subSize;
    subEnd += subEnd & 1;
    if (strcmp(sub, "JUNK") != 0 &&
        !parse_hdrl_list(fp, st, pos + 12, subEnd, &videoFormats, &audioFormats))
      return;
    pos = subEnd;
  }
}

// Walks the media chunks from dataPos until a header is not valid. A chunk is held as pending and
// counted only when what follows proves it complete, because a recording that broke off can end in
// a half-written chunk with old data behind it. The list's stored size plays no part.
void parse_movi(FILE* fp, RepairState* st, int64_t dataPos) {
  st->moviDataPos = dataPos;
  BlockReader in(st->scan ? st->scan : fp);
  MediaChunk pending{};
  bool havePending = false;
  bool pendingWhole = false;  // what stopped the scan shows the pending chunk whole
  int64_t pos = dataPos;
  for (;;) {
    MediaChunk c{};
    c.pos = pos;
    unsigned char head[8];
    size_t got = in.Read(pos, head, sizeof head);
    // As read_chars gives it: up to four characters, ending after a NUL.
    size_t idLength = 0;
    while (idLength < 4 && idLength < got && head[idLength] != 0) ++idLength;
    memcpy(c.id, head, idLength);
    c.id[idLength] = '\0';
    // A NUL inside the id moves the size field forward: with two characters and then a NUL, the
    // size starts at byte 3 instead of 4.
    size_t sizeAt = idLength < 4 && idLength < got ? idLength + 1 : idLength;
    if (got < sizeAt + 4) {
      STEP_MSG("parse_movi", "read_long failed pos(%x)\n", static_cast<unsigned>(pos + static_cast<int64_t>(got)));
      // The file ends here: a chunk whose data lies before its end is whole.
      pendingWhole = havePending && !in.error() && pos + static_cast<int64_t>(got) >= st->fileLength &&
                     pending.pos + 8 + pending.size <= st->fileLength;
      break;
    }
    c.size = static_cast<int32_t>(GetLe32(head + sizeAt));
    if (!ValidMediaHeader(c.id, c.size)) {
      // The recording's own index right behind it: the chunk was written whole.
      pendingWhole = havePending && strcmp(c.id, "idx1") == 0 && sizeAt == 4 &&
                     static_cast<int64_t>(static_cast<uint32_t>(c.size)) ==
                         int64_t(kIndexEntrySize) * (st->index.entries() + 1);
      break;
    }
    // A valid header behind a chunk shows that chunk complete.
    if (havePending && !CountChunk(st, pending)) {
      STEP_MSG("parse_movi", "index buffer cannot grow (%zu bytes) pos(%x)\n",
               st->index.capacity() + kIndexGrowBytes, static_cast<unsigned>(pending.pos));
      // Makes parse_riff return 0, so the file is not rewritten with an index that lacks chunks.
      st->indexFailed = true;
      havePending = false;
      break;
    }
    havePending = false;
    // Sound and data chunks are always marked as key frames; only video is looked at more closely.
    c.flags = kIndexKeyFrame;
    if (c.id[2] == 'd') {
      unsigned char key[5];
      size_t k = in.Read(pos + 8, key, sizeof key);
      if (k < sizeof key) {
        STEP_MSG("parse_movi", "read_chars_bin failed pos(%x)\n", static_cast<unsigned>(pos + 8 + static_cast<int64_t>(k)));
        // The chunk before this one is already counted; this one is dropped, because its first
        // bytes cannot be read.
        break;
      }
      // A key frame opens with a four-byte start code and then 0x67, an H.264 parameter set, or
      // 0x40, its H.265 counterpart.
      bool isKey = key[0] == 0 && key[1] == 0 && key[2] == 0 && key[3] == 1 && (key[4] == 0x67 || key[4] == 0x40);
      c.flags = isKey ? kIndexKeyFrame : 0;
    }
    pending = c;
    havePending = true;
    pos = Padded(pos + 8, c.size);
  }
  // The loop counts a chunk only on meeting the next valid header, so the last one is still open
  // here and is added if the end of the file or the old index vouched for it.
  if (pendingWhole && !CountChunk(st, pending)) {
    STEP_MSG("parse_movi", "index buffer cannot grow (%zu bytes) pos(%x)\n",
             st->index.capacity() + kIndexGrowBytes, static_cast<unsigned>(pending.pos));
    st->indexFailed = true;
  }
  printf("\n");
  printf("recovery frame information\n");
  printf("video frame : %d\n", st->videoFrames);
  printf("audio frame : %d\n", st->audioFrames);
  printf("data frame : %d\n", st->dataFrames);
  printf("\n");
}

// Walks the top-level chunks from behind the 12-byte RIFF header up to the movi list, which ends
// the walk. Returns 0 only when the index could not grow; a file without a usable movi list still
// gives 1 and is stopped by HasVideo.
int parse_riff(FILE* fp, RepairState* st) {
  int64_t pos = 12;
  while (pos < st->fileLength - 8) {
    if (!SeekTo(fp, pos)) break;
    char id[5];
    read_chars(fp, id, 4);
    int err = 0;
    int32_t size = static_cast<int32_t>(read_long(fp, &err));
    if (err) {
      STEP_MSG("parse_riff", "read_long failed pos(%x)\n", Pos(fp));
      break;
    }
    if (size < 0) {
      STEP_MSG("parse_riff", "invalid chunk size (%d)\n", size);
      break;
    }
    int64_t data = ftello(fp);
    int64_t next = Padded(data, size);
    if (Is(id, "JUNK") || Is(id, "PAD ") || Is(id, "idx1")) {
      pos = next;
      continue;
    }
    if (Is(id, "LIST")) {
      char type[5];
      read_chars(fp, type, 4);
      // Tested before any check for size 0, because a recording that was not closed can still have
      // 0 as the size of its movi list.
      if (Is(type, "movi")) {
        st->moviListPos = pos;
        parse_movi(fp, st, ftello(fp));
        break;
      }
      if (Is(type, "hdrl")) {
        parse_hdrl(fp, st, data, size);
      } else if (!Is(type, "INFO") && size == 0) {
        break;
      }
      pos = next;
      continue;
    }
    // An empty unknown chunk is taken as the end of the structure, for instance where the rest of
    // the file is zeros.
    if (size == 0) break;
    pos = next;
  }
  return st->indexFailed ? 0 : 1;
}

// Guards the rewrite: without a counted chunk of video stream 0 the file is left as it is.
bool HasVideo(const RepairState& st) {
  return st.video[0].present && st.video[0].chunks > 0 && st.video[0].bytes > 0;
}

// Builds the closing JUNK chunk that TestGoodFile looks for on the next run. Clearing the buffer
// first leaves zeros behind a path shorter than its field, and those end the string when it is
// read back.
void BuildTail(const RepairState& st, unsigned char out[kTailSize]) {
  memset(out, 0, kTailSize);
  memcpy(out, "JUNK", 4);
  PutLe32(out + 4, kTailPayload);
  std::string text;
  if (st.foreign) {
    // Swaps the first three characters, such as a drive prefix, for the card root: E:/a.avi is
    // stored as the root, a slash and a.avi.
    text = std::string(kCardRoot) + "/" + (st.path.size() > 3 ? st.path.substr(3) : std::string());
  } else {
    text = st.path;
  }
  memcpy(out + 8, text.data(), text.size() < kTailPathMax ? text.size() : kTailPathMax);
  memcpy(out + 8 + 256, kTailMarker, 20);
  memcpy(out + 8 + 314, kTailRepair, 6);
}

// Patches the headers, then writes the index and the tail straight behind the last counted chunk,
// over whatever was there. The RIFF size comes after them, as it depends on where the tail ends.
// Returns 1 on success, and the caller must still flush and close.
int RewriteRecording(FILE* fp, RepairState* st) {
  printf("Start\n");
  printf("Start 1\n");
  bool ok = true;
  // Once a step fails, ok turns the later ones into no-ops, so no value lands at a wrong position.
  // The seek also serves as the repositioning that C requires between reading and writing on one
  // stream.
  auto at = [&](int64_t pos) { ok = ok && SeekTo(fp, pos); };
  auto put = [&](uint32_t v) { ok = ok && write_long(fp, v) == 0; };
  auto chars = [&](const char* t) { ok = ok && write_chars(fp, t) == 0; };

  if (st->mainHeaderPos) {
    int streams = 0;
    for (int i = 0; i < kMaxStreams; ++i)
      streams += st->video[i].present + st->audio[i].present + st->data[i].present;
    at(st->mainHeaderPos + 12);
    put(kAviFlagsRepaired);
    put(static_cast<uint32_t>(st->video[0].chunks));
    at(st->mainHeaderPos + 24);
    put(static_cast<uint32_t>(streams));
  }
  for (int v = 0; v < kMaxStreams; ++v) {
    // 0 stands for no header found; the RIFF header occupies that position, so no stream header
    // can be there.
    if (!st->videoHeaderPos[v]) continue;
    at(st->videoHeaderPos[v] + 32);
    put(static_cast<uint32_t>(st->video[v].chunks));
  }
  for (int a = 0; a < kMaxStreams; ++a) {
    if (!st->audioHeaderPos[a]) continue;
    at(st->audioHeaderPos[a] + 32);
    // The length is in samples of two bytes: 3200 bytes give 1600.
    put(static_cast<uint32_t>(st->audio[a].bytes / 2));
  }
  if (st->dataHeaderPos) {
    // The time base the recorder gave its samples; 50 a second without one.
    bool known = st->dataRate != 0;
    // Scale, rate, start and length follow each other from offset 20, so one seek serves all four;
    // the length lands at 32, as for video and audio.
    at(st->dataHeaderPos + 20);
    put(known && st->dataScale ? st->dataScale : 1);
    put(known ? st->dataRate : kDefaultDataRate);
    put(0);  // start
    put(static_cast<uint32_t>(st->data[0].chunks));
  }
  at(st->moviListPos);
  chars("LIST");
  // The list size includes the four bytes of its type but not the id and the size field.
  put(static_cast<uint32_t>(st->moviData + 4));
  chars("movi");
  at(st->moviDataPos + st->moviData);
  chars("idx1");
  put(static_cast<uint32_t>(st->index.used()));
  ok = ok && write_chars_bin(fp, st->index.data(), static_cast<int>(st->index.used())) == 0;
  st->index.Free();

  unsigned char tail[kTailSize];
  BuildTail(*st, tail);
  ok = ok && write_chars_bin(fp, tail, kTailSize) == 0;
  int64_t tailEnd = ok ? static_cast<int64_t>(ftello(fp)) : 0;
  at(4);
  put(static_cast<uint32_t>(tailEnd - 8));
  // Covers what is left of a longer file with one JUNK chunk, so old data is not read as chunks. A
  // file of 5000 bytes with the tail ending at 4000 gets the size 992. It lies outside the RIFF
  // size, which TestGoodFile needs to find the tail.
  if (ok && st->fileLength > tailEnd + kJunkCoverMin) {
    at(tailEnd);
    chars("JUNK");
    put(static_cast<uint32_t>(st->fileLength - tailEnd - 8));
  }
  if (!ok) {
    int e = errno;
    printf("[%s:%d] write failed (errno %d: %s)\n", "RewriteRecording", __LINE__, e, strerror(e));
  }
  return ok ? 1 : 0;
}

// fflush must come first, since fsync only reaches data that has left the stdio buffer. The first
// failure is the one reported, with errno saved before fclose can change it. The stream is closed
// in either case.
int SyncAndClose(FILE* fp) {
  int ok = 1;
  const char* step = nullptr;
  if (fflush(fp) != 0) {
    step = "fflush";
  } else if (Fsync(fileno(fp)) != 0) {
    step = "fsync";
  }
  int e = errno;
  if (fclose(fp) != 0 && !step) {
    step = "fclose";
    e = errno;
  }
  if (step) {
    printf("[%s:%d] %s failed (errno %d: %s)\n", "SyncAndClose", __LINE__, step, e, strerror(e));
    ok = 0;
  }
  return ok;
}

// Runs the whole repair and gives the exit status: 0 for a good or repaired file and for the usage
// text, 1 for a failure or a bad file in test mode.
int ClipmendMain(int argc, char** argv) {
  RepairState st;
  if (argc == 2) {
    st.path = argv[1];
  } else if (argc == 3) {
    st.path = argv[1];
    st.test = atoi(argv[2]) != 0;
  } else if (argc == 4 && strcmp(argv[1], "-b") == 0) {
    st.backup = argv[2];
    st.path = argv[3];
  } else {
    PrintUsage();
    return 0;
  }
  const char* path = st.path.c_str();
  printf("input : %s\n", path);
  FILE* fp = fopen(BoardPath(st.path).c_str(), "r+b");
  if (!fp) {
    int e = errno;
    printf("Could not open %s for input/output (errno %d: %s)\n", path, e, strerror(e));
    return 1;
  }
  // The backup is made before the recording is changed, and a failed copy ends the run with the
  // recording untouched.
  if (!st.backup.empty() && fileCopy(path, st.backup.c_str()) != kCopyOk) {
    printf("Could not copy from %s to %s\n", path, st.backup.c_str());
    fclose(fp);
    return 1;
  }
  st.foreign = strncmp(path, kCardRoot, 8) != 0;

  char riff[5], form[5];
  int err = 0;
  read_chars(fp, riff, 4);
  st.riffSize = read_long(fp, &err);
  if (err) {
    STEP_MSG("parse_riff", "read_long failed pos(%x)\n", Pos(fp));
    return Fail(fp);
  }
  read_chars(fp, form, 4);
  if (!Is(riff, "RIFF")) {
    printf("Not a RIFF file.\n");
    return Fail(fp);
  }
  if (!Is(form, "AVI ")) {
    printf("Not an AVI file.\n");
    return Fail(fp);
  }
  printf("This is a AVI file.\n");

  // The length from the file itself: the header in the stream's buffer stays
  // there for the header list.
  struct stat info;
  if (fstat(fileno(fp), &info) != 0) {
    int e = errno;
    printf("Could not seek to the end of %s (errno %d: %s)\n", path, e, strerror(e));
    return Fail(fp);
  }
  st.fileLength = info.st_size;
  // Positions and index offsets are 32-bit: such a file cannot be repaired.
  if (st.fileLength >= kMaxFileLength) {
    printf("File too large (%lld bytes): recordings are below 2 GiB.\n",
           static_cast<long long>(st.fileLength));
    return Fail(fp);
  }

  if (TestGoodFile(&st)) {
    printf("This is a good file\n");
    if (!SyncAndClose(fp)) return Fail(nullptr);
    printf("fsync done. recovery finished.\n");
    return 0;
  }
  if (st.test) {
    printf("Test mode. This is a bad file\n");
    return Fail(fp);
  }

  // The scan reads through its own stream, block by block.
  st.scan = fopen(BoardPath(st.path).c_str(), "rb");
  if (st.scan) {
    // Unbuffered, because BlockReader brings its own block and a stdio buffer would add a second
    // copy. If this stream cannot be opened, parse_movi reads through fp instead.
    setvbuf(st.scan, nullptr, _IONBF, 0);
    posix_fadvise(fileno(st.scan), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  int walked = parse_riff(fp, &st);
  if (st.scan) fclose(st.scan);
  st.scan = nullptr;
  printf("parse done\n");
  if (!walked) return Fail(fp);
  if (!HasVideo(st)) {
    printf("invalid movi parsing data\n");
    return Fail(fp);
  }
  if (!RewriteRecording(fp, &st)) return Fail(fp);
  printf("recovery done\n");
  if (!SyncAndClose(fp)) return Fail(nullptr);
  printf("fsync done. recovery finished.\n");
  return 0;
}

}  // namespace clipmend
