// Test and repair of a recording cut short: the steps of one run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace clipmend {

constexpr int kMaxStreams = 10;          // video, audio and data records each
constexpr int32_t kMaxChunkSize = 0x500000;
constexpr int kIndexEntrySize = 16;
constexpr size_t kIndexGrowBytes = 10240;  // 640 entries per step
constexpr int kTailSize = 328;             // "JUNK", 320, payload
constexpr int kTailPayload = 320;
constexpr int kTailPathMax = 255;
constexpr int kJunkCoverMin = 128;         // old data behind the tail covered above this
// Positions and index offsets stay below 2 GiB.
constexpr int64_t kMaxFileLength = INT64_C(0x80000000);

constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr uint32_t kAviFlagsRepaired = 0x110;  // has index, interleaved
constexpr uint32_t kDefaultDataRate = 50;      // data samples a second, when the header has none
constexpr char kTailMarker[] = "HASHENC3ENC3ENC3ENC3";
constexpr char kTailRepair[] = "repair";
constexpr char kCardRoot[] = "/mnt/mmc";

struct StreamRecord {
  bool present = false;
  int chunks = 0;
  int64_t bytes = 0;
};

// The index of the counted chunks: a heap block of 16-byte entries.
class IndexBuffer {
 public:
  IndexBuffer() = default;
  IndexBuffer(const IndexBuffer&) = delete;
  IndexBuffer& operator=(const IndexBuffer&) = delete;
  ~IndexBuffer();

  // Appends one entry; 0 when the block cannot grow.
  int Append(const char id[4], uint32_t flags, uint32_t offset, uint32_t size);
  void Free();

  const unsigned char* data() const { return data_; }
  size_t used() const { return used_; }
  size_t capacity() const { return capacity_; }
  int entries() const { return static_cast<int>(used_ / kIndexEntrySize); }

 private:
  unsigned char* data_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};

// Working state of one run.
struct RepairState {
  std::string path;    // the board path as given (kept in texts and the tail)
  bool test = false;
  std::string backup;
  bool foreign = false;  // path not under "/mnt/mmc"

  int64_t fileLength = 0;
  uint32_t riffSize = 0;

  int64_t mainHeaderPos = 0;  // data of the main header, 0 when none
  int64_t videoHeaderPos[kMaxStreams] = {};
  int64_t audioHeaderPos[kMaxStreams] = {};
  int64_t dataHeaderPos = 0;
  uint32_t dataScale = 0;  // time base of that header
  uint32_t dataRate = 0;
  StreamRecord video[kMaxStreams];
  StreamRecord audio[kMaxStreams];
  StreamRecord data[kMaxStreams];
  int videoFrames = 0;
  int audioFrames = 0;
  int dataFrames = 0;

  int64_t moviListPos = 0;  // the "LIST" of the movie list, 0 when none
  int64_t moviDataPos = 0;  // its first chunk, behind the "movi" type
  int64_t moviData = 0;     // counted chunks: 8 + size + pad each
  IndexBuffer index;
  bool indexFailed = false;  // the index could not grow: no repair
  FILE* scan = nullptr;      // read stream of the movie scan (the main one when null)
};

// Good-file test on a second handle: 1 when the tail names this file, else 0.
int TestGoodFile(RepairState* st);

// Walk of the top-level chunks from offset 12 (header list, movie scan).
// Returns 1, or 0 when the index could not grow.
int parse_riff(FILE* fp, RepairState* st);
// The header list whose type lies at typePos, of the LIST's size.
void parse_hdrl(FILE* fp, RepairState* st, int64_t typePos, int32_t size);
// The movie scan from dataPos (directly behind the "movi" type). A chunk
// counts when a valid chunk header follows it, when the file ends behind its
// data, or when the recording's own index follows it.
void parse_movi(FILE* fp, RepairState* st, int64_t dataPos);

// Whether the counted data allows a repair (video stream 00 has frames).
bool HasVideo(const RepairState& st);

// Rewrites headers, index, tail and RIFF size. 1, or 0 when a write failed.
int RewriteRecording(FILE* fp, RepairState* st);

// Builds the 328-byte tail chunk for a repaired file.
void BuildTail(const RepairState& st, unsigned char out[kTailSize]);

// Flushes the file to the medium and closes it: 1, or 0 when the flush, the
// fsync or the close failed.
int SyncAndClose(FILE* fp);

// The whole program: arguments as main gets them, returns the exit status.
int ClipmendMain(int argc, char** argv);

}  // namespace clipmend
