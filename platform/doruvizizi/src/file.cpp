/*
 * Implements the file calls on stdio: JNX_FileOpen casts the FILE* from BoardFopen to the opaque
 * JNX_FILE*, and the other calls cast it back through Stream, so a handle must come from
 * JNX_FileOpen and is dead after JNX_FileClose.
 */
#include <errno.h>
#include <stdio.h>


#include "board/board_file.h"
#include "doruvizizi/doruvizizi.h"

// A JNX_FILE is the stdio stream of the board file.
namespace {

FILE* Stream(JNX_FILE* file) { return reinterpret_cast<FILE*>(file); }

}  // namespace

JNX_FILE* JNX_FileOpen(const char* path, const char* mode) {
  if (!path || !*path || !mode || !*mode) {
    errno = EINVAL;
    return nullptr;
  }
  return reinterpret_cast<JNX_FILE*>(BoardFopen(path, mode));
}

int JNX_FileSeek(JNX_FILE* file, long long offset, int whence) {
  if (!file) return -1;
  return fseeko(Stream(file), static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

long long JNX_FileTell(JNX_FILE* file) {
  if (!file) return -1;
  return static_cast<long long>(ftello(Stream(file)));
}

int JNX_FileRead(JNX_FILE* file, void* data, int size) {
  if (!file || !data || size < 0) return -1;
  size_t n = fread(data, 1, static_cast<size_t>(size), Stream(file));
  // An error after some bytes were read still returns those bytes; -1 is kept for a read that got
  // none.
  if (n == 0 && ferror(Stream(file))) return -1;
  return static_cast<int>(n);
}

int JNX_FileWrite(JNX_FILE* file, const void* data, int size) {
  if (!file || !data || size < 0) return -1;
  size_t n = fwrite(data, 1, static_cast<size_t>(size), Stream(file));
  // Unlike a short read, a partial write counts as a failure.
  return n == static_cast<size_t>(size) ? static_cast<int>(n) : -1;
}

int JNX_FileClose(JNX_FILE* file) {
  if (!file) return -1;
  return fclose(Stream(file)) == 0 ? 0 : -1;
}
