// Reads a recording back into its parts: top-level chunks, stream headers,
// the chunks of the movie list, the index and the tail. Used by tests and
// tools (of the recorder and of the repair tool); it accepts files cut
// anywhere and says how far they go.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bbmedia {

struct AviChunkInfo {
  std::string id;
  uint64_t offset = 0;  // of the chunk's id, from the start of the file
  uint32_t size = 0;    // of the data, without header and pad
};

struct AviStreamInfo {
  uint64_t strh_offset = 0;  // of the stream header's data
  std::string type;
  std::string handler;
  uint32_t flags = 0, scale = 0, rate = 0, start = 0, length = 0, buffer = 0, quality = 0, sample_size = 0;
  int16_t rect[4] = {};
  std::vector<uint8_t> format;  // strf data
};

struct AviIndexInfo {
  std::string id;
  uint32_t flags = 0, offset = 0, size = 0;
};

struct AviFileInfo {
  uint64_t file_size = 0;
  bool riff = false;  // "RIFF" .... "AVI "
  uint32_t riff_size = 0;
  std::vector<std::string> top;  // top-level chunks in order: "LIST:hdrl", "LIST:movi", "idx1", "JUNK"
  std::vector<AviChunkInfo> top_chunks;  // the same with their places ("LIST" for a list)
  bool hdrl = false;                     // the header list is there whole
  uint64_t avih_offset = 0;              // of the main header's data
  uint32_t avih[14] = {};
  std::vector<AviStreamInfo> streams;
  bool movi = false;  // the movie list's header is there
  uint64_t movi_offset = 0;
  uint32_t movi_size = 0;
  std::vector<AviChunkInfo> chunks;  // complete chunks of the movie list, in file order
  bool movi_cut = false;             // the movie list ends in a cut chunk or header
  std::vector<AviIndexInfo> index;
  bool idx1 = false;
  // The chunk at riff_size - 320 when it is there.
  bool tail = false;
  uint64_t tail_offset = 0;
  std::string tail_id;
  uint32_t tail_size = 0;
  std::string tail_path;
  std::vector<uint8_t> tail_payload;
  // The 8 bytes right behind the tail (a cover of old data), when present.
  bool cover = false;
  std::string cover_id;
  uint32_t cover_size = 0;
};

// 1 when the file was read (however little of it is a recording), 0 when it
// cannot be opened. Host path.
int ReadAviFile(const std::string& host_path, AviFileInfo* out);

// The same for a recording in memory.
void ReadAviBytes(const std::vector<uint8_t>& bytes, AviFileInfo* out);

// The data of one chunk; 1 or 0.
int ReadAviChunk(const std::string& host_path, const AviChunkInfo& chunk, std::vector<uint8_t>* data);

}  // namespace bbmedia
