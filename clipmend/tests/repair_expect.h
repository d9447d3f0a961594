// What a repaired recording must hold, checked with the test reader.
#pragma once

#include <string>
#include <vector>

#include "avi_builder.h"
#include "avi_reader.h"
#include "test_support.h"

namespace cmtest {

// The chunks a repair keeps when valid data stops at stop (a cut, or the
// header of something that is not a media chunk): all before the last one
// whose header lies wholly before stop.
std::vector<avikit::ChunkInfo> KeptChunks(const std::vector<avikit::ChunkInfo>& chunks, int64_t stop);

// Checks the repaired file after against the file before and the kept
// chunks; tailPath is the path text the tail must hold.
void ExpectRepaired(const Bytes& before, const Bytes& after,
                    const std::vector<avikit::ChunkInfo>& kept, const std::string& tailPath,
                    const std::string& output);

}  // namespace cmtest
