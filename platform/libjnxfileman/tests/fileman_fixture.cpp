/*
 * Builds the folder records of a simulated card and drives file managers on it. SetUp points the
 * board layer at a temporary root, makes the mount directories and gives the card a size; Init
 * starts a manager and remembers its handle, and TearDown closes the handles left before it resets
 * the root. Tests create files through NewFile, which calls the handle with MakeName as name
 * builder, and inspect the outcome with small helpers that take board paths. Removal reports
 * gather in one process-wide list that SetUp empties.
 */
#include "fileman_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

namespace fmtest {

JNX_FILEMAN_INFO Record(const char* folder, int mode, int type, int ratio, uint64_t size, int num,
                        uint64_t min_free, int rename, JNX_FileMan_RecoveryFunc repair) {
  JNX_FILEMAN_INFO r{};
  r.m_mainPath = folder;
  r.m_ratio = ratio;
  r.m_sizeAllocType = type;
  r.m_fileSize = int64_t(size);
  r.m_fileNum = num;
  r.m_minFreeSize = int64_t(min_free);
  // The two snapshot folders, counted and not camcorder, are the ones in CardRecords() that get
  // 50.
  r.m_fileNumPerFolder = type == JNX_FILEMAN_ALLOC_SHARE || mode == kCamcorder ? 10 : 50;
  r.m_useRename = rename;
  r.m_recMode = mode;
  r.m_folderPattern = kFolderPattern;
  r.m_filePattern = kFilePattern;
  r.m_reservedPattern = kReservedPattern;
  r.m_reservedExt = "SYS";
  // Must equal the length of m_reservedPrefix below, 19 characters; a record with 18 is refused.
  r.m_reservedPrefixLen = 19;
  r.m_reservedDigits = 4;
  r.m_reservedPrefix = ".TFF_RECORDRESERVED";
  // Holds the slot size apart from m_fileSize, so a test can zero m_fileSize and still have the
  // share counted in slots.
  r.f104 = int64_t(size);
  r.m_recoveryCB = repair;
  return r;
}

std::vector<JNX_FILEMAN_INFO> CardRecords(uint64_t size, JNX_FileMan_RecoveryFunc repair, int rename) {
  const int share = JNX_FILEMAN_ALLOC_SHARE, count = JNX_FILEMAN_ALLOC_COUNT;
  // The four shares add up to exactly 100, so raising one by 1 makes the set invalid.
  return {
      Record("Normal", kNormal, share, 60, size, 0, size, rename, repair),
      Record("Event", kEvent, share, 20, size, 0, size, rename, repair),
      Record("Motion", kMotion, share, 10, size, 0, size, rename, repair),
      Record("Camcorder", kCamcorder, count, 0, size, 10, size, rename, repair),
      Record("Ejpg", kEjpg, count, 0, 512 * 1024, 50, 5 * kMiB, rename, nullptr),
      Record("Jpg", kJpg, count, 0, 512 * 1024, 50, 5 * kMiB, rename, nullptr),
      Record("Parking", kParking, share, 10, size, 0, size, rename, repair),
  };
}

int MakeName(char* output, const char* folder, const struct tm* time, const char* letter, int channel,
             const char* ext) {
  struct tm t = *time;
  char part[80];
  snprintf(part, sizeof(part), "%04d%02d%02d-%02dh%02dm%02ds", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
  // Snapshot names carry no channel part. Otherwise channel 1 gives "FO" and every other number
  // "FR", as in "20240301-09h01m00s_FO_N.tmp".
  if (strcmp(ext, "jpg") == 0) {
    snprintf(output, JNX_FILEMAN_PATH_MAX, "%s/%s_%s.%s", folder, part, letter, ext);
  } else {
    snprintf(output, JNX_FILEMAN_PATH_MAX, "%s/%s_%s_%s.%s", folder, part, channel == 1 ? "FO" : "FR", letter, ext);
  }
  return 0;
}

struct tm At(int minutes) {
  struct tm t {};
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = minutes;
  // timegm carries minutes above 59 into hours, days and months, and works in UTC, so the host's
  // time zone cannot shift a name.
  time_t s = timegm(&t);
  gmtime_r(&s, &t);
  return t;
}

std::vector<std::pair<std::string, int>>& RemovedCalls() {
  static std::vector<std::pair<std::string, int>> calls;
  return calls;
}

int RecordRemoved(const char* path, int value) {
  static std::mutex lock;  // reports come from the callers' threads, side by side
  std::lock_guard<std::mutex> hold(lock);
  RemovedCalls().emplace_back(path, value);
  return 0;
}

void FileManTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  ASSERT_EQ(BoardMkdirs("/mnt/mmc"), 1);
  ASSERT_EQ(BoardMkdirs("/mnt/mmc1"), 1);
  ASSERT_EQ(BoardMkdirs("/sim"), 1);
  SetCardSize("256M");
  RemovedCalls().clear();
  JNX_FileMan_SetRecFileRemovedCB(RecordRemoved);
}

void FileManTest::TearDown() {
  // Runs while the temporary root is still set, so closing a manager cannot touch paths of the
  // host.
  for (JNX_FILEMAN* h : handles_) JNX_FileMan_DeInit(h);
  JNX_FileMan_SetRecFileRemovedCB(nullptr);
  BoardSetRootForTest("");
}

void FileManTest::SetCardSize(const std::string& text) { Put("/sim/mmc.size", text + "\n"); }

JNX_FILEMAN* FileManTest::Init(const std::vector<JNX_FILEMAN_INFO>& records, const char* root) {
  JNX_FILEMAN* h = JNX_FileMan_Init(root, records.data(), int(records.size()), 0, nullptr);
  if (h) handles_.push_back(h);
  return h;
}

void FileManTest::DeInit(JNX_FILEMAN* h) {
  EXPECT_EQ(JNX_FileMan_DeInit(h), 0);
  // Dropped from the list so that TearDown does not close it a second time.
  handles_.erase(std::remove(handles_.begin(), handles_.end(), h), handles_.end());
}

std::vector<std::string> FileManTest::Files(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = BoardOpendir(folder);
  // A folder that cannot be opened looks the same as an empty one.
  if (!d) return names;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int FileManTest::ReservedCount(const std::string& folder) {
  int n = 0;
  for (const std::string& f : Files(folder)) n += f.rfind(".TFF_RECORDRESERVED", 0) == 0 ? 1 : 0;
  return n;
}

std::string FileManTest::NewFile(JNX_FILEMAN* h, int mode, int minutes, int* result) {
  static const char* const kLetters[] = {"N", "E", "M", "C", "E", "C", "P"};
  int bit = 0;
  while ((1 << bit) != mode && bit < 6) ++bit;
  struct tm t = At(minutes);
  // Preset so that an empty result proves the manager cleared the buffer.
  char out[JNX_FILEMAN_PATH_MAX] = "stale";
  int r = h->NewFile(h, mode, &t, kLetters[bit], 1, mode == kEjpg || mode == kJpg ? "jpg" : "tmp", out, MakeName);
  if (result) *result = r;
  return out;
}

void FileManTest::Scribble(const std::string& board_path, const std::string& text) {
  int fd = BoardOpen(board_path, O_WRONLY);
  ASSERT_GE(fd, 0) << board_path;
  ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size()));
  close(fd);
}

bool FileManTest::AllZero(const std::string& board_path) {
  std::ifstream in(root_.Host(board_path), std::ios::binary);
  if (!in) return false;
  char buf[65536];
  // The last, short read fails but still leaves its bytes in gcount. An empty file counts as all
  // zero, a missing one does not.
  while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
    if (std::any_of(buf, buf + in.gcount(), [](char c) { return c != 0; })) return false;
  }
  return true;
}

ino_t FileManTest::Inode(const std::string& board_path) {
  struct stat st;
  return BoardLstat(board_path, &st) == 1 ? st.st_ino : 0;
}

bool FileManTest::Exists(const std::string& board_path) {
  struct stat st;
  return BoardLstat(board_path, &st) == 1;
}

void FileManTest::Put(const std::string& board_path, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the text can be read back at once.
  std::ofstream(root_.Host(board_path)) << text;
}

}  // namespace fmtest
