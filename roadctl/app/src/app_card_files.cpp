// Fixed-size records on the memory card.
#include "app_card_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "board/board_file.h"
#include "roadctl/app.h"

int AppCardFileCreate(const char* path, off_t size, const char* tag) {
  int fd = BoardOpen(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (fd < 0) {
    AppDebug(-1, "%s %s create failed errno(%d)\n", tag, path, errno);
    return 0;
  }
  if (ftruncate(fd, size) != 0)
    AppDebug(-1, "%s %s truncate error (%d)\n", tag, path, errno);
  else
    AppDebug(0, "%s %s create\n", tag, path);
  close(fd);
  return 1;
}

int AppCardFileWrite(const char* path, const void* data, size_t size) {
  int fd = BoardOpen(path, O_RDWR | O_SYNC | O_CREAT, 0666);
  if (fd < 0) return errno;
  std::vector<char> zeros;
  // The zeros vector lives outside this block because data points into it until the write is done.
  if (!data) {
    zeros.assign(size, 0);
    data = zeros.data();
  }
  ssize_t n = pwrite(fd, data, size, 0);
  // A short write sets no errno, so it is reported as EIO: 12 of 16 bytes written counts as a
  // failure.
  int e = n < 0 ? errno : (static_cast<size_t>(n) != size ? EIO : 0);
  close(fd);
  return e;
}

ssize_t AppCardFileRead(const char* path, void* out, size_t size, int* error) {
  int fd = BoardOpen(path, O_RDONLY);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  size_t got = 0;
  // pread may return less than asked, so reading continues at offset got until size is reached or
  // the file ends. An interrupted call is simply repeated.
  while (got < size) {
    ssize_t n = pread(fd, static_cast<char*>(out) + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      close(fd);
      return -1;
    }
    // End of file is not an error: a 100-byte file read with size 128 gives 100, so callers must
    // compare the count.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return static_cast<ssize_t>(got);
}
