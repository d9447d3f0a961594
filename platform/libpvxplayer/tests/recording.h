// Recordings made with the media core for the player's tests and benchmark.
#pragma once

#include <string>

namespace pvxtest {

// Records seconds of channels at width x height, 30 frames a second, as fast
// as the machine goes, into the board file name + ".avi" (through the
// board root): 1, or 0 when the recording failed.
int RecordFile(const std::string& name, int channels, int seconds, int width, int height, int bitrate);

}  // namespace pvxtest
