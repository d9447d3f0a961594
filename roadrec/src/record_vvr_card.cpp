// The card check of every enabled card at a start, and the recorder's stop
// callback. The card driver keeps a status word per slot; 130 means the card
// failed to identify.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "board/board_file.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_callback.h"

namespace {

// The slot's little-endian status word; 0 when the file cannot be opened or
// holds fewer than four bytes.
uint32_t CardStatusWord(const char* path) {
  const int fd = BoardOpen(path, O_RDONLY);
  if (fd < 0) return 0;
  unsigned char bytes[4] = {0, 0, 0, 0};
  const ssize_t n = read(fd, bytes, sizeof bytes);
  close(fd);
  if (n != ssize_t(sizeof bytes)) return 0;
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

int RECORD_VVR_SDStatusCheck(void) {
  for (const char* path : {kVvrCardStatus0, kVvrCardStatus1}) {
    if (CardStatusWord(path) != kVvrCardStatusError) continue;
    RECORD_VVR_Log(-1, "RECORD_VVR_SDStatusCheck: card error in %s\n", path);
    RECORD_VVR_StopCallback(nullptr, 99, "SD-ERR");
    return -1;
  }
  return 0;
}

int RECORD_VVR_StopCallback(void*, int code, const char* text) {
  return RECORD_VVR_Callbacks().stopCallback(code, text);
}
