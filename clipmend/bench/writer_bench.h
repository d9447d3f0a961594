// The recorder's AVI writer against a plain write of the same bytes.
#pragma once

#include <string>

namespace cmbench {

struct WriterResult {
  bool ok = false;
  double writerSeconds = 0;  // medians
  double plainSeconds = 0;
  double speedRatio = 0;  // median over the runs of plain / writer time
  int64_t bytes = 0;
};

// Writes the chunks of the recording again through the AVI writer, and its
// file in 1 MiB blocks with write(2); both into dir, without fsync.
WriterResult BenchWriter(const std::string& recording, const std::string& dir, int runs);

}  // namespace cmbench
