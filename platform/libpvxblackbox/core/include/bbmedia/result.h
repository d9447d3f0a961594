// Results of the media core: 0 success, negative failure.
#pragma once

#include "common/log.h"

namespace bbmedia {

constexpr int kOk = 0;
constexpr int kErrGeneral = -1;  // also: a chunk that would pass the file's size limit
constexpr int kErrInvalid = -2;  // invalid argument, unknown stream
constexpr int kErrState = -3;    // wrong state (not open, already running)
constexpr int kErrIo = -4;       // a system call failed; errno is kept for the caller

inline constexpr bb::LogModule kMediaLog{"[PVXBB] ", "BB_DEBUG_PVXBB"};

}  // namespace bbmedia
