// File access by board path.
//
// Each wrapper takes a board path ("/mnt/mmc/x", "/sys/class/gpio/export"),
// puts the board root in front of an absolute one exactly once, right at the
// call to the system, and otherwise behaves like the call it wraps, with errno
// set on failure. Writes (an open for writing, creating or truncating, fopen
// with "w", "a" or "+", unlink, rename, mkdir) pass BoardGuardWrite first.
// Descriptors and streams are opened close-on-exec.
//
// Results follow the project's rule: 1 for success and -1 for failure where
// the system call gives 0 and -1; a descriptor, stream or folder where it gives
// one. A refusal is logged; other failures are logged at debug level 1, the
// caller logs what it makes of them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// open(2): the descriptor, or -1.
int BoardOpen(const std::string& path, int flags, mode_t mode = 0);
// fopen(3): the stream, or null.
FILE* BoardFopen(const std::string& path, const char* mode);
// opendir(3): the folder stream, or null.
DIR* BoardOpendir(const std::string& path);
// stat(2): 1 with *st filled, or -1.
int BoardStat(const std::string& path, struct stat* st);
// lstat(2): 1 with *st filled (a link is not followed), or -1.
int BoardLstat(const std::string& path, struct stat* st);
// realpath(3): 1 with *resolved set to the board path of the file that path
// names after following every link and removing "." and "..", or -1 (errno:
// ENOENT when it does not exist, EXDEV when it resolves outside the board
// root).
int BoardRealPath(const std::string& path, std::string* resolved);
// access(2): 1 when allowed, or -1.
int BoardAccess(const std::string& path, int mode);
// unlink(2): 1 or -1.
int BoardUnlink(const std::string& path);
// rename(2) between two board paths: 1 or -1.
int BoardRename(const std::string& from, const std::string& to);
// mkdir -p: 1 when the folder exists afterwards (made now or before), or -1.
int BoardMkdirs(const std::string& path, mode_t mode = 0755);

// Device files (the values under /sys and /proc) are read and written whole:
// open, one read or write, close.

// Reads the first line of a file, without its line end, at most max_len bytes.
// 1: a line was read (it may be empty, "\n"); 0: the file is empty; -1: the
// file could not be opened or read (errno set). *line is cleared on 0 and -1.
int BoardReadLine(const std::string& path, std::string* line, size_t max_len = 4096);

// Writes text to a file opened with flags and mode (O_WRONLY: the file must
// exist, as a sysfs value does). Under a board root a file under /sys or /proc
// is replaced atomically instead (a temporary file in the same folder, then
// rename), so that a reader never sees half a value; it must exist unless
// flags hold O_CREAT. 1 when all of text was written, or -1.
int BoardWriteText(const std::string& path, const std::string& text, int flags = O_WRONLY,
                   mode_t mode = 0644);

// A value file kept open (the LED driver's dimming file): opened once, then
// written and read many times. On the board (and for ordinary files) it holds
// the descriptor and writes in place at offset 0. Under a board root a device
// file under /sys or /proc is written like BoardWriteText (an atomic replace
// per write) and read like BoardReadLine, because a replace gives the file a
// new inode that a kept descriptor would miss.
class BoardValueFile {
 public:
  BoardValueFile() = default;
  ~BoardValueFile();
  BoardValueFile(const BoardValueFile&) = delete;
  BoardValueFile& operator=(const BoardValueFile&) = delete;

  // Opens path with flags (O_RDWR, O_WRONLY, ...) and mode; an open handle is
  // closed first. 1, or -1 (errno set; logged as BoardOpen does).
  int Open(const std::string& path, int flags, mode_t mode = 0644);
  bool IsOpen() const { return open_; }
  // Writes text from offset 0: the number of bytes written (text.size() when
  // whole), or -1.
  int Write(const std::string& text);
  // The first line, as BoardReadLine gives it: 1, 0 (empty) or -1.
  int ReadLine(std::string* line, size_t max_len = 4096);
  // 1, or -1 when it was not open.
  int Close();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int flags_ = 0;
  mode_t mode_ = 0;
  int fd_ = -1;          // the kept descriptor (not under a root's device files)
  bool replace_ = false; // under a root: write by atomic replace
  bool open_ = false;
};

// glob(3) of a board path pattern ("/sys/kernel/debug/mmc0/mmc*/ext_csd"):
// the board paths that match, sorted; none when nothing matches.
std::vector<std::string> BoardGlob(const std::string& pattern);
