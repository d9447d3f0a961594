// A simulated card with the recorder's seven folder records.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/board_card.h"
#include "board/board_file.h"
#include "libjnxfileman/libjnxfileman.h"
#include "sim/temp_root.h"

namespace fmtest {

inline constexpr const char kFolderPattern[] = "^[0-9]{8}+_[0-9]{6}$";
inline constexpr const char kFilePattern[] =
    "^[0-9]{8}+-[0-9]{2}[h]{1}+[0-9]{2}[m]{1}+[0-9]{2}[s]{1}+_[A-Z]{2}+_[A-Z]{1}\\.[A-Z]{2}[A-Z0-9]{1}$";
inline constexpr const char kReservedPattern[] =
    "^.[T]{1}[F]{1}[F]{1}+_[R]{1}[E]{1}[C]{1}[O]{1}[R]{1}[D]{1}[R]{1}[E]{1}[S]{1}[E]{1}[R]{1}[V]{1}[E]{1}[D]{1}[0-9]"
    "{4}\\.[S]{1}[Y]{1}[S]{1}$";
inline constexpr uint64_t kMiB = 1ull << 20;

enum Mode { kNormal = 1, kEvent = 2, kMotion = 4, kCamcorder = 8, kEjpg = 16, kJpg = 32, kParking = 64 };

// A record as the recorder builds it.
JNX_FILEMAN_INFO Record(const char* folder, int mode, int type, int ratio, uint64_t size, int num,
                        uint64_t min_free, int rename, JNX_FileMan_RecoveryFunc repair);

// The seven folders with fixed size `size`, the default shares (drive 60,
// event 20, park 10, park event 10), 10 manual files and 50 of each snapshot.
std::vector<JNX_FILEMAN_INFO> CardRecords(uint64_t size = 4 * kMiB, JNX_FileMan_RecoveryFunc repair = nullptr,
                                          int rename = 1);

// The recorder's name builder: "%s/%04d%02d%02d-%02dh%02dm%02ds_%s_%s.%s"
// (snapshots "%s/%s_%s.%s").
int MakeName(char* output, const char* folder, const struct tm* time, const char* letter, int channel,
             const char* ext);

// 1 March 2024, 09:00 plus minutes.
struct tm At(int minutes);

// Removal reports of the current test.
std::vector<std::pair<std::string, int>>& RemovedCalls();
int RecordRemoved(const char* path, int value);

class FileManTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Card size text of the simulated first card ("256M").
  void SetCardSize(const std::string& text);
  JNX_FILEMAN* Init(const std::vector<JNX_FILEMAN_INFO>& records, const char* root = "/mnt/mmc");
  void DeInit(JNX_FILEMAN* h);

  // Names of the folder's files (sorted), reserved files among them.
  std::vector<std::string> Files(const std::string& folder);
  int ReservedCount(const std::string& folder);
  // New file of mode at At(minutes), front channel, "tmp".
  std::string NewFile(JNX_FILEMAN* h, int mode, int minutes, int* result = nullptr);
  // Writes text at the start of an existing file.
  void Scribble(const std::string& board_path, const std::string& text);
  // True when the whole file reads as zeros.
  bool AllZero(const std::string& board_path);
  ino_t Inode(const std::string& board_path);
  bool Exists(const std::string& board_path);
  void Put(const std::string& board_path, const std::string& text);

  sim::TempRoot root_;
  std::vector<JNX_FILEMAN*> handles_;
};

}  // namespace fmtest
