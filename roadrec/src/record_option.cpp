// The card's option files, read once at RecordInit, and the ISP tuning
// version text, reloaded on request. Folders are listed through the board
// layer; nothing is run.
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "common/decimal.h"
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

namespace {

// Loads override settings from the card into one global struct and serves them through small
// getters. RecordStartOptionCheck fills the struct without a lock, so it has to finish before
// other threads use the getters. The version reload depends on that pass, because it does nothing
// while the debug mode is 0. It looks in the card's ISP folder before the built-in one and
// publishes the text under its own mutex, where the get call picks it up.
constexpr char kCardDir[] = "/mnt/mmc";
constexpr char kConfigDir[] = ".CONFIG";
constexpr char kIspConfigDir[] = "/mnt/mmc/isp_config/";
constexpr char kWdrDir[] = "/mnt/blackbox/bin/isp-ini/wdr";
constexpr char kLinearDir[] = "/mnt/blackbox/bin/isp-ini/linear";
constexpr int kDefaultCodecClock = 312;
constexpr int kCodecClockStep = 24;
constexpr size_t kOptionLineMax = 128;
constexpr size_t kVersionMax = 31;

struct Options {
  int ispDebugMode = 0;
  std::string opdPath;  // empty: none
  int customClockSet = 0;
  int customCodecClock = kDefaultCodecClock;
  int codecTrick = 0;
};
Options g_options;

std::mutex g_versionLock;
std::string g_version;  // empty until a reload found one

std::string OptionPath(const char* name) {
  char path[256];
  snprintf(path, sizeof path, "%s/%s/%s", kCardDir, kConfigDir, name);
  return path;
}

// The first line of an option file as a decimal number: 1, 0 (unreadable or
// no number), -1 (no such file).
int ReadOptionNumber(const char* name, long long* value) {
  std::string line;
  int r = BoardReadLine(OptionPath(name), &line, kOptionLineMax);
  if (r < 0) return -1;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  // Both limits fit in an int, so callers can narrow the result without loss.
  return r > 0 && bb::ParseDecimalRange(line, -1000000000LL, 1000000000LL, value) ? 1 : 0;
}

bool OptionExists(const char* name) {
  struct stat st;
  return BoardStat(OptionPath(name), &st) == 1;
}

// The names in a folder matching the pattern, in name order; false when the
// folder cannot be read.
bool ListMatching(const std::string& dir, const char* pattern, std::vector<std::string>* names) {
  DIR* d = BoardOpendir(dir);
  if (!d) return false;
  while (struct dirent* e = readdir(d)) {
    // This skips "." and ".." as well as hidden files.
    if (e->d_name[0] == '.') continue;
    if (fnmatch(pattern, e->d_name, 0) == 0) names->push_back(e->d_name);
  }
  closedir(d);
  // readdir promises no order. Sorting makes names.front(), which the callers use, the same choice
  // on every run.
  std::sort(names->begin(), names->end());
  return true;
}

std::string Joined(const std::string& dir, const std::string& name) {
  // The folder must not be empty, because back() needs a character. The card's ISP folder ends in
  // a slash and the built-in ones do not, so both forms occur.
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

void CheckIspDebug() {
  g_options.ispDebugMode = 0;
  long long v = 0;
  int r = ReadOptionNumber("isp_debug.txt", &v);
  if (r < 0) return;
  // The file's presence alone switches the mode on. A file with "3" gives 3, while "0", "1" or
  // text that is no number gives 1.
  g_options.ispDebugMode = 1;
  if (r > 0 && v > 1) g_options.ispDebugMode = static_cast<int>(v);
  RecordLog(0, ">>>>>>>record_isp_debug_mode:%d<<<<<<<<\n", g_options.ispDebugMode);
}

void CheckOpdPath() {
  std::vector<std::string> names;
  // An unreadable folder leaves an earlier path in place, while a readable one without a match
  // clears it.
  if (!ListMatching(kIspConfigDir, "*_opd_*.ini", &names)) return;
  g_options.opdPath.clear();
  if (names.empty()) return;
  g_options.opdPath = Joined(kIspConfigDir, names.front());
  RecordLog(0, " record_isp_opd_test_mode: %s\n", g_options.opdPath.c_str());
}

void CheckCodecClock() {
  g_options.customClockSet = 0;
  long long v = 0;
  int r = ReadOptionNumber("codec-clk.txt", &v);
  if (r < 0) {
    g_options.customCodecClock = kDefaultCodecClock;
    g_options.customClockSet = 1;
  } else if (r > 0 && v >= 1) {
    // Rounds up to a multiple of 24, then applies 312 as the floor: 313 becomes 336, 312 stays
    // 312, and 100 becomes 120 and then 312.
    long long clock = (v + kCodecClockStep - 1) / kCodecClockStep * kCodecClockStep;
    g_options.customCodecClock = static_cast<int>(std::max<long long>(clock, kDefaultCodecClock));
    g_options.customClockSet = 1;
  } else {
    // A number below 1 is kept as read and an unusable line becomes 0. Both leave the set flag at
    // 0, so no clock is logged.
    g_options.customCodecClock = r > 0 ? static_cast<int>(v) : 0;
  }
  if (g_options.customClockSet) RecordLog(0, "\033[33mCodec Clock Set:%d\033[0m\n", g_options.customCodecClock);
}

void CheckCodecTrick() {
  g_options.codecTrick = 1;
  if (OptionExists("codec-trick.txt")) RecordLog(0, "\33[33mCodec Tricky Set!\33[0m\n");
  else RecordLog(0, "\33[33mCodec Tricky Enabled!\33[0m\n");
}

// The text for the caller: each thread reads its own copy, so a reload on
// another thread never shows half a text.
const char* CopyForCaller(const std::string& text) {
  // The pointer stays good until the same thread asks for a version again, which overwrites the
  // buffer. Stored texts are cut to 31 characters, so they fit with their terminator.
  thread_local char copy[kVersionMax + 1];
  snprintf(copy, sizeof copy, "%s", text.c_str());
  return copy;
}

}  // namespace

void RecordStartOptionCheck(void) {
  CheckIspDebug();
  CheckOpdPath();
  CheckCodecClock();
  CheckCodecTrick();
}

int Record_get_isp_debug_mode(void) { return g_options.ispDebugMode; }
// The pointer leads into the global string, so another option check can invalidate it.
const char* Record_isp_opd_path_get(void) { return g_options.opdPath.empty() ? nullptr : g_options.opdPath.c_str(); }
int RecordIsCustomClockSet(void) { return g_options.customClockSet; }
int RecordGetCustomCodecCLK(void) { return g_options.customCodecClock; }
int RecordIsCodecTricky(void) { return g_options.codecTrick; }

const char* Record_isp_tuning_ver_reload(int wdr) {
  if (g_options.ispDebugMode == 0) return nullptr;
  const std::string dirs[] = {kIspConfigDir, wdr ? kWdrDir : kLinearDir};
  for (const std::string& dir : dirs) {
    std::vector<std::string> names;
    // A folder that is unreadable or has no match passes the search on to the next one.
    if (!ListMatching(dir, "*ver*.txt", &names) || names.empty()) continue;
    std::string line;
    // A read error on the chosen file ends the search instead of trying the next folder, and the
    // stored version stays as it was.
    if (BoardReadLine(Joined(dir, names.front()), &line, kVersionMax) < 0) return nullptr;
    line = line.substr(0, kVersionMax);
    {
      std::lock_guard<std::mutex> guard(g_versionLock);
      g_version = line;
    }
    printf("\33[32mISP Tuning Version: %s\33[0m\n", line.c_str());
    fflush(stdout);
    return CopyForCaller(line);
  }
  return nullptr;
}

const char* Record_isp_tuning_ver_get(void) {
  std::lock_guard<std::mutex> guard(g_versionLock);
  // The copy is made while the lock is still held, so a reload cannot change the string halfway
  // through.
  return g_version.empty() ? nullptr : CopyForCaller(g_version);
}

// Test and service calls without a use in this configuration.
int Record_get_ahd_debug_mode(void) { return 0; }
int RecordKmsg(void) { return 0; }
int RecordTestROIGetNum(void) { return 0; }

int RecordTestROIGetNth(int index, int32_t* a, int32_t* b, int32_t* c) {
  static const int32_t kRoi[1][3] = {{0, 0, 0}};
  // The bound follows the table's row count, so added rows are accepted without a change here.
  if (index < 0 || index >= static_cast<int>(sizeof kRoi / sizeof kRoi[0])) {
    RecordLog(-1, "RecordTestROIGetNth: index %d outside the table\n", index);
    return 0;
  }
  if (a) *a = kRoi[index][0];
  if (b) *b = kRoi[index][1];
  if (c) *c = kRoi[index][2];
  return 1;
}
