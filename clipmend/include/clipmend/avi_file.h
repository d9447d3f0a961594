// Little-endian access to a recording on a buffered file stream, and the
// backup copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace clipmend {

// Reads a u32 / u16. At the end of the file (or on a read error) *error is
// set to 1 and the result is all ones (-1).
uint32_t read_long(FILE* fp, int* error);
uint16_t read_word(FILE* fp, int* error);

// Reads up to n characters into buf (n + 1 bytes), stopping after a NUL
// byte or at the end of the file; buf is always NUL-terminated. Returns 0.
int read_chars(FILE* fp, char* buf, int n);

// Reads n raw bytes. 0 when all were read, 1 otherwise.
int read_chars_bin(FILE* fp, void* buf, int n);

// Each returns 0 on success and 1 when a byte cannot be written.
int write_long(FILE* fp, uint32_t value);
int write_word(FILE* fp, uint16_t value);
// The characters of text up to its NUL, at most 255.
int write_chars(FILE* fp, const char* text);
int write_chars_bin(FILE* fp, const void* data, int n);

// Results of fileCopy.
enum FileCopyResult {
  kCopyOk = 0,
  kCopyNoSource = 1,     // the source cannot be opened (or read)
  kCopyNoDestination = 2,
  kCopyWriteFailed = 3,  // a write, the flush, fsync or close of the copy failed
  kCopySameFile = 4,     // both names are equal, or name the same file
  kCopyNoMemory = 10,    // the work buffer cannot be allocated
};

constexpr size_t kCopyBufferSize = 16 * 1024 * 1024;

// Copies source to destination (board paths; the board root is put in front
// here). The copy is flushed to the medium before it counts as made.
int fileCopy(const char* source, const char* destination);

// The tool's heap blocks (the copy buffer, the index) come from this
// realloc-like function; tests swap it to make allocations fail.
using ReallocFn = void* (*)(void* block, size_t size);
void SetReallocForTest(ReallocFn fn);  // nullptr restores realloc
void* Realloc(void* block, size_t size);

// fsync of the tool; tests swap it to watch or fail it.
using FsyncFn = int (*)(int fd);
void SetFsyncForTest(FsyncFn fn);  // nullptr restores fsync
int Fsync(int fd);

}  // namespace clipmend
