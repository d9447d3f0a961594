// The file-list items: the type tables, the name forms, the item maker and
// the name and path makers.
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/recording_name.h"
#include "gui_file_list_log.h"
#include "roadui/gui_file_list.h"

namespace {

// One row per item type; the row number is the type, so the order of kItems must not change.
struct ItemRow {
  const char* folder;
  const char* letter;  // the kind letter of a video, or null
  int reported;        // the list type the accessors give
};

// By item type.
constexpr ItemRow kItems[FILELIST_TYPE_COUNT] = {
    {"Normal", "N", 1},  {"Event", "E", 2},     {"Motion", "M", 3},    {"Camcorder", "C", 4},
    {"Ejpg", nullptr, 5}, {"Jpg", nullptr, 5},   {"Event", "E", 6},     {"Parking", "P", 7},
    {"MyFolder", nullptr, 12}, {"MyFolder", nullptr, 13}, {"MyFolder", nullptr, 14},
};

// Which name pattern an item type uses; it selects both the scanner and the maker, so names read
// by one can be written by the other.
enum class Form { kVideo, kSnapshot, kMyVideo, kNone };

Form FormOf(int itemType) {
  switch (itemType) {
    case 0: case 1: case 2: case 3: case 6: case 7: return Form::kVideo;
    case 4: case 5: return Form::kSnapshot;
    case 8: case 9: return Form::kMyVideo;
    // Takes in type 10, which has a folder but no name pattern, and the -1 of an unknown list
    // type.
    default: return Form::kNone;
  }
}

// Works byte by byte, so the field needs no alignment and the stored order does not depend on the
// processor. Bytes 0x10, 0x20, 0, 0 give 0x2010.
uint32_t GetLe32(const uint8_t* b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
void PutLe32(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

// Reads "YYYYMMDD-HHhMMmSSs" (any case of h, m, s) into *tm (tm_year - 1900,
// tm_mon 0-11): the rest of the name, or null.
const char* ReadTimePart(const char* name, struct tm* tm) {
  // A 'd' stands for one digit, other characters for themselves in lower case. A name that ends
  // early fails at its NUL, so the loop never reads past it.
  static const char kShape[] = "dddddddd-ddhddmdds";
  int digits[14];
  int n = 0;
  for (int i = 0; kShape[i]; ++i) {
    char c = name[i];
    if (kShape[i] == 'd') {
      if (!isdigit(static_cast<unsigned char>(c))) return nullptr;
      digits[n++] = c - '0';
    } else if (tolower(static_cast<unsigned char>(c)) != kShape[i]) {
      return nullptr;
    }
  }
  // Joins count digits starting at from. For "20240315-..." num(0, 4) is 2024 and num(4, 2) is 3,
  // stored as tm_year 124 and tm_mon 2.
  auto num = [&](int from, int count) {
    int v = 0;
    for (int i = from; i < from + count; ++i) v = v * 10 + digits[i];
    return v;
  };
  // Field ranges are not checked here, so month 13 gets through; ItemTime rejects such values
  // later.
  memset(tm, 0, sizeof *tm);
  tm->tm_year = num(0, 4) - 1900;
  tm->tm_mon = num(4, 2) - 1;
  tm->tm_mday = num(6, 2);
  tm->tm_hour = num(8, 2);
  tm->tm_min = num(10, 2);
  tm->tm_sec = num(12, 2);
  // sizeof counts the closing NUL, hence the - 1: the result points 18 characters on, at the
  // underscore in a full name.
  return name + sizeof kShape - 1;
}

// The rest of a name in lower case, NUL-terminated in out (NAME_MAX + 1): 0
// when it does not fit.
bool Lower(const char* rest, char (&out)[NAME_MAX + 1]) {
  // strnlen stops at the buffer size, so a rest without room for its NUL is refused rather than
  // cut.
  size_t len = strnlen(rest, sizeof out);
  if (len >= sizeof out) return false;
  // Runs to i == len on purpose, to copy the NUL as well.
  for (size_t i = 0; i <= len; ++i) out[i] = static_cast<char>(tolower(static_cast<unsigned char>(rest[i])));
  return true;
}

void Upper(char* s) {
  for (; *s; ++s) *s = static_cast<char>(toupper(static_cast<unsigned char>(*s)));
}

// snprintf returns the length the full text would have, so a value equal to the size already means
// that the last character was cut off.
bool FitsName(int n) { return n >= 0 && n < FILELIST_NAME_SIZE; }

// The six fields as a UTC time: 1 when they round-trip and fit 32 bits.
enum class TimeCheck { kOk, kInvalid, kRange };
TimeCheck ItemTime(const struct tm& fields, int32_t* out) {
  // timegm normalises the struct it is given, so it works on a copy and the original fields remain
  // for the comparison.
  struct tm copy = fields;
  time_t t = timegm(&copy);
  struct tm back {};
  if (!gmtime_r(&t, &back)) return TimeCheck::kInvalid;
  // Impossible dates show up as a changed field: 30 February 2023 becomes 2 March and is refused.
  // Comparing fields also avoids testing for -1, which is a real time, one second before 1970.
  if (back.tm_year != fields.tm_year || back.tm_mon != fields.tm_mon || back.tm_mday != fields.tm_mday ||
      back.tm_hour != fields.tm_hour || back.tm_min != fields.tm_min || back.tm_sec != fields.tm_sec)
    return TimeCheck::kInvalid;
  // The item stores 32 bits, so the last time accepted is 2038-01-19 03:14:07 UTC.
  if (t < INT32_MIN || t > INT32_MAX) return TimeCheck::kRange;
  *out = static_cast<int32_t>(t);
  return TimeCheck::kOk;
}

// The reverse of ItemTime, also in UTC; local time on either side would shift the names made from
// stored items.
void BreakDown(int32_t time, struct tm* out) {
  time_t t = time;
  memset(out, 0, sizeof *out);
  gmtime_r(&t, out);
}

}  // namespace

int32_t FileListItemTime(const FILELIST_ITEM& item) { return static_cast<int32_t>(GetLe32(item.timeBytes)); }
void FileListItemSetTime(FILELIST_ITEM* item, int32_t time) { PutLe32(item->timeBytes, static_cast<uint32_t>(time)); }
uint32_t FileListItemSecondTime(const FILELIST_ITEM& item) { return GetLe32(item.secondTime); }
void FileListItemSetSecondTime(FILELIST_ITEM* item, uint32_t time) { PutLe32(item->secondTime, time); }

// Maps a list type to an item type, -1 for 0, 5, 8, 9 and anything outside 0 to 14. It does not
// undo FileListReportedType for snapshots: list types 10 and 11 give items 4 and 5, both reported
// as 5.
int FileListItemTypeOf(int listType) {
  static const int kOfList[15] = {-1, 0, 1, 2, 3, -1, 6, 7, -1, -1, 4, 5, 8, 9, 10};
  return listType >= 0 && listType < 15 ? kOfList[listType] : -1;
}

int FileListReportedType(int itemType) {
  return itemType >= 0 && itemType < FILELIST_TYPE_COUNT ? kItems[itemType].reported : -1;
}

const char* FileListFolderOf(int itemType) {
  return itemType >= 0 && itemType < FILELIST_TYPE_COUNT ? kItems[itemType].folder : nullptr;
}

// Any number other than 0 means the second card.
const char* FileListCardRoot(int sdNum) { return sdNum == 0 ? "/mnt/mmc" : "/mnt/mmc1"; }

// Types 1 and 6 share "E", which FileListScanMyAVIFilename reads back as 6. An unknown type is
// logged and named "N", so the result is never null.
const char* FileListMyTypeLetter(int myType) {
  switch (myType) {
    case 0: return "N";
    case 1: case 6: return "E";
    case 2: return "M";
    case 3: return "C";
    case 4: case 5: return "J";
    case 7: return "P";
    default:
      FileListDebug(-1, "FileListGetMyAVIFilename. myType error:%d\n", myType);
      return "N";
  }
}

// ---- The name forms ----

int FileListGetAVIFilename(char* out, const struct tm* tm, const char* kind, int channel, const char* ext) {
  int n = snprintf(out, FILELIST_NAME_SIZE, "%04d%02d%02d-%02dh%02dm%02ds_%s_%s.%s", tm->tm_year + 1900,
                   tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, bb::RecordingCamera(channel),
                   kind, ext);
  return FitsName(n) ? 1 : 0;
}

// The channel is a character code here, not a camera number: 'F' gives "20240315-08h05m09s_F.jpg".
// The unnamed parameter is ignored.
int FileListGetJPGFilename(char* out, const struct tm* tm, const char*, int channel, const char* ext) {
  int n = snprintf(out, FILELIST_NAME_SIZE, "%04d%02d%02d-%02dh%02dm%02ds_%c.%s", tm->tm_year + 1900,
                   tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, channel, ext);
  return FitsName(n) ? 1 : 0;
}

int FileListGetMyAVIFilename(char* out, const struct tm* tm, const char* prefix, int channel, const char* ext,
                             int myType) {
  int n = snprintf(out, FILELIST_NAME_SIZE, "%04d%02d%02d-%02dh%02dm%02ds_%s_%s%s.%s", tm->tm_year + 1900,
                   tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, bb::RecordingCamera(channel),
                   prefix, FileListMyTypeLetter(myType), ext);
  return FitsName(n) ? 1 : 0;
}

// Uses an underscore and no unit letters, as in "20240315_080509", so ReadTimePart does not accept
// it; FileListScanSubFoldername does.
int FileListGetSubFoldername(char* out, const struct tm* tm) {
  int n = snprintf(out, FILELIST_NAME_SIZE, "%04d%02d%02d_%02d%02d%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                   tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
  return FitsName(n) ? 1 : 0;
}

// camera needs room for 3 characters, kind for 2 and ext for 256, NULs included. Upper and lower
// case are both accepted. *tm may already be filled in when the call returns 0, so use it only on
// success.
int FileListScanAVIFilename(const char* name, struct tm* tm, char* camera, char* kind, char* ext, int* channel) {
  const char* rest = ReadTimePart(name, tm);
  char lower[NAME_MAX + 1];
  if (!rest || !Lower(rest, lower)) return 0;
  int end = -1;
  // The %n value is set once all three fields have matched, and the order of the || keeps
  // lower[-1] from being read. It must point at the NUL, so a name with a space after the
  // extension is refused.
  if (sscanf(lower, "_%2[a-z]_%1[a-z].%255s%n", camera, kind, ext, &end) != 3 || lower[end] != 0) return 0;
  // Undoes the lowering, so that the camera lookup gets capitals and kind can be compared with the
  // letters in kItems.
  Upper(camera);
  Upper(kind);
  *channel = bb::RecordingCameraChannel(camera);
  return 1;
}

// Returns the camera letter itself as the channel, so "_f.jpg" and "_F.jpg" both give 'F'. Any
// single character is taken; FileListMakeItem limits it to F and R.
int FileListScanJPGFilename(const char* name, struct tm* tm, int* channel, char* ext) {
  const char* rest = ReadTimePart(name, tm);
  char lower[NAME_MAX + 1];
  if (!rest || !Lower(rest, lower)) return 0;
  char letter = 0;
  int end = -1;
  if (sscanf(lower, "_%c.%255s%n", &letter, ext, &end) != 2 || lower[end] != 0) return 0;
  *channel = toupper(static_cast<unsigned char>(letter));
  return 1;
}

int FileListScanMyAVIFilename(const char* name, struct tm* tm, char* camera, char* prefix, char* ext, int* channel,
                              int* myType) {
  const char* rest = ReadTimePart(name, tm);
  char lower[NAME_MAX + 1];
  if (!rest || !Lower(rest, lower)) return 0;
  char letter[2] = {};
  int end = -1;
  // The prefix takes two letters and the next one is the kind, so "myn" splits into "my" and "n".
  // The prefix is left in lower case, the form FileListMakeItem compares with.
  if (sscanf(lower, "_%2[a-z]_%2[a-z]%1[a-z].%255s%n", camera, prefix, letter, ext, &end) != 4 || lower[end] != 0)
    return 0;
  Upper(camera);
  *channel = bb::RecordingCameraChannel(camera);
  switch (letter[0]) {
    case 'n': *myType = 0; break;
    case 'm': *myType = 2; break;
    case 'e': *myType = 6; break;
    case 'p': *myType = 7; break;
    case 'c': *myType = 3; break;
    // An unknown letter still counts as a readable name; the caller has to check for -1.
    default: *myType = -1; break;
  }
  return 1;
}

// Writes *tm only when the whole name matches, but does not check the ranges of the fields.
int FileListScanSubFoldername(const char* name, struct tm* tm) {
  int f[6];
  int end = -1;
  if (sscanf(name, "%4d%2d%2d_%2d%2d%2d%n", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &end) != 6 || name[end] != 0)
    return 0;
  memset(tm, 0, sizeof *tm);
  tm->tm_year = f[0] - 1900;
  tm->tm_mon = f[1] - 1;
  tm->tm_mday = f[2];
  tm->tm_hour = f[3];
  tm->tm_min = f[4];
  tm->tm_sec = f[5];
  return 1;
}

int FileListGetFileName2TM(const char* name, struct tm* tm) {
  int f[6];
  char rest[NAME_MAX + 1];
  if (sscanf(name, "%4d%2d%2d_%2d%2d%2d_%255s", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], rest) != 7) return 0;
  memset(tm, 0, sizeof *tm);
  // Year and month are kept as written: "20240315_080509_x" gives 2024 and 3, where
  // FileListScanSubFoldername would store 124 and 2.
  tm->tm_year = f[0];
  tm->tm_mon = f[1];
  tm->tm_mday = f[2];
  tm->tm_hour = f[3];
  tm->tm_min = f[4];
  tm->tm_sec = f[5];
  return 1;
}

// ---- Items ----

int FileListMakeItem(int listType, const char* name, FILELIST_ITEM* item) {
  // Turns a file name into an item. The name must fit the list it was found in, and each check
  // logs its own reason. The work happens in a local item, so *item is unchanged on failure.
  if (!name || !item) return 0;
  const int type = FileListItemTypeOf(listType);
  const Form form = FormOf(type);
  if (form == Form::kNone) {
    FileListDebug(-1, "FileListMakeItem. type error:%d\n", listType);
    return 0;
  }
  FILELIST_ITEM made{};
  made.type = static_cast<uint8_t>(type);
  struct tm fields {};
  char camera[FILELIST_PATH_SIZE] = {}, part[FILELIST_PATH_SIZE] = {}, ext[FILELIST_PATH_SIZE] = {};
  int channel = 0;
  const char* wanted = "avi";
  if (form == Form::kVideo) {
    if (!FileListScanAVIFilename(name, &fields, camera, part, ext, &channel)) {
      FileListDebug(-1, "FileListMakeItem. name error:%s\n", name);
      return 0;
    }
    // The name's letter must be the one of the requested type. Types 1 and 6 both use "E", so for
    // these the list type alone decides.
    if (strncmp(part, kItems[type].letter, 1) != 0) {
      FileListDebug(-1, "prefix error:%s, prefix:%s\n", name, part);
      return 0;
    }
  } else if (form == Form::kSnapshot) {
    if (!FileListScanJPGFilename(name, &fields, &channel, ext)) {
      FileListDebug(-1, "FileListMakeItem. name error:%s\n", name);
      return 0;
    }
    // Snapshots carry the letter as their channel, which is why the 1 or 2 check further down
    // leaves them out.
    if (channel != 'F' && channel != 'R') {
      FileListDebug(-1, "channel error:%s, channel:0x%x\n", name, static_cast<unsigned>(channel));
      return 0;
    }
    wanted = "jpg";
  } else {
    int myType = -1;
    if (!FileListScanMyAVIFilename(name, &fields, camera, part, ext, &channel, &myType)) {
      FileListDebug(-1, "FileListMakeItem. name error:%s\n", name);
      return 0;
    }
    if (myType < 0) {
      FileListDebug(-1, "myfolder error\n");
      return 0;
    }
    if (strncmp(part, "my", 2) != 0) {
      FileListDebug(-1, "prefix error:%s, prefix:%s\n", name, part);
      return 0;
    }
    // Keeps the original kind, since type 8 or 9 says only that the file is in MyFolder; ItemName
    // needs it to write the letter again.
    made.myType = static_cast<uint8_t>(myType);
  }
  if (form != Form::kSnapshot && channel != 1 && channel != 2) {
    FileListDebug(-1, "channel error:%s, channel:%d\n", name, channel);
    return 0;
  }
  // The scanners have lowered ext, so "AVI" passes. Only its first three characters are compared.
  if (strncmp(ext, wanted, 3) != 0) {
    FileListDebug(-1, "extension error:%s, extension:%s\n", name, ext);
    return 0;
  }
  int32_t time = 0;
  switch (ItemTime(fields, &time)) {
    case TimeCheck::kInvalid:
      FileListDebug(-1, "FileListMakeItem. time error:%s\n", name);
      return 0;
    case TimeCheck::kRange:
      FileListDebug(-1, "FileListMakeItem. time out of range:%s\n", name);
      return 0;
    case TimeCheck::kOk:
      break;
  }
  made.channel = static_cast<uint8_t>(channel);
  // The card number and the second time stay 0; a caller that needs them sets them afterwards.
  FileListItemSetTime(&made, time);
  *item = made;
  // Rebuilds the name from the finished item, so the log shows input and result side by side;
  // skipped below level 4.
  if (FileListLogModule().Enabled(4)) {
    char back[FILELIST_PATH_SIZE] = {};
    FileListMakeFileName(made, back);
    FileListDebug(4, "MakeItem. input name:%s\n", name);
    FileListDebug(4, "MakeItem. make name:%s\n", back);
    FileListDebug(4, "MakeItem. item.type:%d, item.myType:%d, item.time:%lld, item.channel:0x%x\n", made.type,
                  made.myType, static_cast<long long>(time), made.channel);
  }
  return 1;
}

namespace {

// The name of an item into out (FILELIST_NAME_SIZE); type 10 leaves it.
int ItemName(const FILELIST_ITEM& item, char* out) {
  struct tm tm;
  BreakDown(FileListItemTime(item), &tm);
  switch (FormOf(item.type)) {
    case Form::kSnapshot: return FileListGetJPGFilename(out, &tm, nullptr, item.channel, "jpg");
    case Form::kMyVideo: return FileListGetMyAVIFilename(out, &tm, "my", item.channel, "avi", item.myType);
    case Form::kVideo: return FileListGetAVIFilename(out, &tm, kItems[item.type].letter, item.channel, "avi");
    case Form::kNone: return 1;
  }
  return 1;
}

// The type check and the level-4 line of the two makers ("MakeFileName", ...).
bool MakerStart(const char* maker, const FILELIST_ITEM& item) {
  if (item.type >= FILELIST_TYPE_COUNT) {
    FileListDebug(-1, "%s. type error:%d\n", maker, item.type);
    return false;
  }
  FileListDebug(4, "%s. item.type:%d, item.myType:%d, item.time:%lld, channel:0x%x\n", maker, item.type, item.myType,
                static_cast<long long>(FileListItemTime(item)), item.channel);
  return true;
}

}  // namespace

int FileListMakeFileName(FILELIST_ITEM item, char* out) {
  if (!MakerStart("MakeFileName", item)) return 0;
  ItemName(item, out);
  FileListDebug(4, "MakeFileName. output name:%s\n", out);
  return 1;
}

int FileListMakeFileNamePath(FILELIST_ITEM item, char* out) {
  if (!MakerStart("MakeFileNamePath", item)) return 0;
  // Starts zeroed because ItemName writes nothing for type 10, whose path then ends after
  // "MyFolder/".
  char name[FILELIST_NAME_SIZE] = {};
  ItemName(item, name);
  // An item of type 0 on card 0 gives "/mnt/mmc/Normal/" followed by its name.
  snprintf(out, FILELIST_PATH_SIZE, "%s/%s/%s", FileListCardRoot(item.sdNum), kItems[item.type].folder, name);
  FileListDebug(4, "MakeFileNamePath. output name:%s\n", out);
  return 1;
}

// Does not check the type, since only the time is used; the fields are UTC, with tm_year counted
// from 1900 and tm_mon from 0.
int FileListMakeTM(FILELIST_ITEM item, struct tm* out) {
  BreakDown(FileListItemTime(item), out);
  FileListDebug(4, "MakeTM. item.type:%d, item.time:%lld\n", item.type, static_cast<long long>(FileListItemTime(item)));
  FileListDebug(4, "MakeTM. name:%04d%02d%02d_%02d%02d%02d\n", out->tm_year + 1900, out->tm_mon + 1, out->tm_mday,
                out->tm_hour, out->tm_min, out->tm_sec);
  return 1;
}

// Saves the old type in myType so the name keeps its letter: an item of type 7 becomes type 8 and
// is still named with "P". src and dst must be different items, as dst->type is overwritten before
// src->type is read.
int ChangeItem2MyItem(const FILELIST_ITEM* src, FILELIST_ITEM* dst) {
  *dst = *src;
  dst->type = 8;
  dst->myType = src->type;
  return 1;
}

int GetFileItemFileName(FILELIST_ITEM item, char* out) { return FileListMakeFileName(item, out); }
int GetFileItemFileNamePath(FILELIST_ITEM item, char* out) { return FileListMakeFileNamePath(item, out); }

// Positive means that a belongs behind b. sortType 0 puts the newest first: with times 200 and 100
// newer is 1, the result -1, and a stays in front. Other values put the oldest first.
int FileListItemCompare(int sortType, FILELIST_ITEM a, FILELIST_ITEM b) {
  const int32_t ta = FileListItemTime(a), tb = FileListItemTime(b);
  if (ta != tb) {
    const int newer = ta > tb ? 1 : -1;  // 1: a is newer
    return sortType == 0 ? -newer : newer;
  }
  // At equal times the lower channel comes first whatever the sortType. The result here is 1 or 0
  // and never -1, so callers should test for > 0, as the play-list sort does.
  return a.channel > b.channel ? 1 : 0;
}
