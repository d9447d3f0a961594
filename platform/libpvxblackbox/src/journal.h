// The library's journal of calls and callbacks (read through pvxbb_test.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libpvxblackbox/libpvxblackbox.h"
#include "libpvxblackbox/pvxbb_test.h"

namespace pvxbb_internal {

void JournalCall(const char* name, std::vector<int64_t> args, int result, const void* record, size_t size,
                 std::map<std::string, std::string> texts = {});
void JournalCallback(const char* name, std::vector<int64_t> args, std::string text, int64_t result);
void JournalDisplay(const VvrDisplayEntry layout[4], int totalvideo);
// A failure asked for by a test: true with *result set.
bool TakeFailure(const char* call, int* result);
pvxbb_test::RunOptions CurrentRunOptions();

}  // namespace pvxbb_internal
