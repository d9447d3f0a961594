// Helpers of the media core's tests: temporary folders, running programs,
// ffprobe, and decoding the frames of a recording.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bbmedia/avi_reader.h"
#include "sim/temp_root.h"

namespace bbtest {

// A unique folder under $TMPDIR (or /tmp), removed with all it holds.
using TempDir = sim::TempRoot;

// Runs a program (no shell); its standard output, and the exit status (-1
// when it did not end normally).
int RunProgram(const std::vector<std::string>& argv, std::string* out);

// The ffprobe of the host, or "" when there is none.
std::string FindFfprobe();

// ffprobe -v error -count_packets over the file's streams: one map of
// key=value per stream. Returns ffprobe's exit status.
int ProbeStreams(const std::string& file, std::vector<std::map<std::string, std::string>>* streams);

// Decodes every frame of one video stream; the block code of each (-1 where
// none reads), in order. 1, or 0 when decoding failed.
int DecodeBlockCodes(const std::string& file, int stream, std::vector<int64_t>* codes);

// The decoded first frame of one video stream as planar Y, U, V.
int DecodeFirstFrame(const std::string& file, int stream, int* width, int* height, std::vector<uint8_t>* y,
                     std::vector<uint8_t>* u, std::vector<uint8_t>* v);

// Chunks of one kind ("00dc", "02wb") of a parsed file.
std::vector<bbmedia::AviChunkInfo> ChunksOf(const bbmedia::AviFileInfo& f, const std::string& id);

// Writes the first n bytes of a file to another.
bool CopyPrefix(const std::string& from, const std::string& to, uint64_t n);

}  // namespace bbtest
