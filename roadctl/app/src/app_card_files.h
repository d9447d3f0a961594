// Small fixed-size records on the memory card (the park-event and set-up
// helper files): created at their length, written whole at offset 0 with
// synchronous writes, mode 0666.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Creates path (when missing) and sets its length to size; logs "<tag> %s
// create", or the truncate or create error with errno. 1, or 0 when it cannot
// be opened.
int AppCardFileCreate(const char* path, off_t size, const char* tag);
// Writes size bytes of data (zeros when data is null) at offset 0: 0, or the
// errno of the open or the write.
int AppCardFileWrite(const char* path, const void* data, size_t size);
// Reads up to size bytes from offset 0: the count, or -1 with *error set.
ssize_t AppCardFileRead(const char* path, void* out, size_t size, int* error);
