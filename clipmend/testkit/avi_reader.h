// A strict reading of recordings for tests, over the media core's AVI reader
// (bbmedia/avi_reader.h): headers, movie chunks, index and tail where the
// layout places them, else an error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avi_builder.h"

namespace avikit {

struct StreamHeader {
  int64_t pos = 0;  // of the strh data
  std::string type;
  std::string handler;
  uint32_t scale = 0, rate = 0, start = 0, length = 0, buffer = 0, sampleSize = 0;
};

struct IndexEntry {
  std::string id;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ParsedAvi {
  bool ok = false;
  std::string error;
  uint32_t riffSize = 0;
  int64_t fileSize = 0;
  int64_t avihPos = 0;
  uint32_t avih[14] = {};
  std::vector<StreamHeader> streams;
  int64_t moviListPos = 0;
  uint32_t moviSize = 0;
  std::vector<ChunkInfo> chunks;  // inside the movie list's size
  int64_t idx1Pos = 0;
  std::vector<IndexEntry> index;
  int64_t tailPos = 0;  // RIFF size - 320
  std::string tailCode;
  uint32_t tailSize = 0;
  std::string tailPath;  // payload up to its first NUL
  Bytes tailPayload;     // 320 bytes
  // The 8-byte "JUNK" header behind the RIFF, when present.
  bool coverJunk = false;
  uint32_t coverSize = 0;

  int StreamsOfType(const std::string& type) const;
  const StreamHeader* Stream(const std::string& type, int n) const;
};

ParsedAvi ParseAvi(const Bytes& file);

uint32_t Le32(const Bytes& b, int64_t pos);

}  // namespace avikit
