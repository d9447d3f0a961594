// Helpers of the Wi-Fi process's tests: a fresh board root per case, files by
// board path, and the captured standard output.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "board/board.h"
#include "board/host_file.h"
#include "roadlink/wifi_debug.h"
#include "sim/temp_root.h"

namespace wifitest {

// A board root of its own with the folders the Wi-Fi process uses; removed at
// the end, when the root that was in use before is put back.
class TempBoard {
 public:
  explicit TempBoard(bool with_userdata = true) : previous_(BoardRoot()) {
    EXPECT_TRUE(root_.ok());
    for (const char* dir : {"/mnt/mmc", "/mnt/blackbox/bin"})
      std::filesystem::create_directories(root_.Host(dir));
    if (with_userdata) std::filesystem::create_directories(root_.Host("/mnt/userdata"));
    BoardSetRootForTest(root_.path());
  }
  ~TempBoard() { BoardSetRootForTest(previous_); }
  const std::string& root() const { return root_.path(); }

 private:
  std::string previous_;
  sim::TempRoot root_;
};

inline void WriteBoardFile(const std::string& board_path, const std::string& content) {
  std::ofstream out(BoardPath(board_path), std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << board_path;
  out << content;
}

inline std::string ReadBoardFile(const std::string& board_path) {
  return HostFileText(BoardPath(board_path));
}

inline bool BoardFileExists(const std::string& board_path) {
  struct stat st;
  return stat(BoardPath(board_path).c_str(), &st) == 0;
}

// The names in a board folder.
inline std::string FolderListing(const std::string& board_path) {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator(BoardPath(board_path)))
    names += entry.path().filename().string() + "\n";
  return names;
}

// Sets BB_DEBUG_WIFI and has the log read it again.
inline void SetWifiLevel(const char* level) {
  setenv("BB_DEBUG_WIFI", level, 1);
  WifiDebugInit();
}

// What the code under test wrote to standard output, through a file so that
// a long output never blocks.
class StdoutCapture {
 public:
  StdoutCapture() {
    fflush(stdout);
    file_ = tmpfile();
    EXPECT_NE(file_, nullptr);
    saved_ = dup(STDOUT_FILENO);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~StdoutCapture() { Take(); }
  std::string Take() {
    if (saved_ >= 0) {
      fflush(stdout);
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
      saved_ = -1;
      rewind(file_);
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
      fclose(file_);
      file_ = nullptr;
    }
    return text_;
  }

 private:
  FILE* file_ = nullptr;
  int saved_ = -1;
  std::string text_;
};

}  // namespace wifitest
