// What a repaired recording must hold, checked with the test reader.
#pragma once

#include <string>
#include <vector>

#include "avi_builder.h"
#include "avi_reader.h"
#include "test_support.h"

namespace cmtest {

// What lies at the position where the valid chunks stop.
enum class Behind {
  kFileEnd,  // nothing: the file ends there
  kIndex,    // the recording's own idx1
  kOther,    // zeros, old data, a header that is not a media chunk's
};

// The chunks a repair keeps when valid data stops at stop (a cut, or the
// header of something that is not a media chunk): all whose header lies
// wholly before stop, but the last of them only when what follows shows it
// whole (the file ends behind its data, or the index follows it).
std::vector<avikit::ChunkInfo> KeptChunks(const std::vector<avikit::ChunkInfo>& chunks, int64_t stop,
                                          Behind behind);

// Checks the repaired file after against the file before and the kept
// chunks; tailPath is the path text the tail must hold. The data stream
// keeps the time base of its header (50 a second when the rate was 0).
void ExpectRepaired(const Bytes& before, const Bytes& after,
                    const std::vector<avikit::ChunkInfo>& kept, const std::string& tailPath,
                    const std::string& output);

}  // namespace cmtest
