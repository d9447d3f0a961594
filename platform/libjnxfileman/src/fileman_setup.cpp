// Checking the folder records and laying a card out: folders, scan, repair of
// leftover recordings, reserved files.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board_card.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "fileman_impl.h"

namespace jnxfm {

// Turns the caller's folder records into a Manager and then brings the card in line with it.
// BuildManager checks the root and the records and builds one JNX_FILEMAN_FOLDER per record; one
// refused record means no Manager. SetUpCard then works through the card in stages: folders, then
// Scan and slot counts, then Repair and LayOutReserved, stopping between stages once need_format
// is set. The stages share each folder's entries, used_bytes and reserved numbers: entries stay
// sorted oldest first, used_bytes follows their sizes, and recordings plus reserved files are
// measured against slots.
Pattern::~Pattern() {
  // regfree may only be given an expression that regcomp accepted; after a failed Compile the
  // content of re_ is undefined.
  if (compiled_) regfree(&re_);
}

// Returns 1 when the expression is ready, or 0 with the C library's message in *error. REG_NOSUB
// drops match positions, so Matches can pass no array for them.
int Pattern::Compile(const char* text, std::string* error) {
  text_ = text;
  int r = regcomp(&re_, text, REG_EXTENDED | REG_ICASE | REG_NOSUB);
  if (r != 0) {
    char msg[256];
    regerror(r, &re_, msg, sizeof(msg));
    *error = msg;
    return 0;
  }
  compiled_ = true;
  return 1;
}

// A pattern that was not compiled matches nothing. Without anchors in its text, an expression may
// match anywhere in the name.
bool Pattern::Matches(const char* name) const { return compiled_ && regexec(&re_, name, 0, nullptr, 0) == 0; }

// Reads the time from the first 18 characters of a name, as in "20240301-09h05m00s". On a mismatch
// it returns 0 and leaves *seconds as it was.
int NameTime(const std::string& name, int64_t* seconds) {
  int y, mo, d, h, mi, s;
  char c1, c2, c3;
  int n = 0;
  // %n does not count as a conversion, hence 9. The check for n == 18 refuses names with shorter
  // fields, which %2d alone would accept; text after the 18th character, such as "_FO_N.avi", is
  // ignored.
  if (name.size() < 18 ||
      sscanf(name.c_str(), "%4d%2d%2d-%2d%c%2d%c%2d%c%n", &y, &mo, &d, &h, &c1, &mi, &c2, &s, &c3, &n) != 9 ||
      n != 18 || (c1 != 'h' && c1 != 'H') || (c2 != 'm' && c2 != 'M') || (c3 != 's' && c3 != 'S')) {
    return 0;
  }
  // struct tm counts years from 1900 and months from 0, so 2024 and 03 become 124 and 2. timegm
  // takes the fields as UTC, which keeps the order of recordings independent of the local time
  // zone.
  struct tm tm {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  *seconds = int64_t(timegm(&tm));
  return 1;
}

size_t BoundedLength(const char* text, size_t max) { return strnlen(text, max); }

// Ignores case, and needs at least one character before the suffix.
bool EndsWithTmp(const std::string& path) {
  return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".tmp") == 0;
}

}  // namespace jnxfm

using jnxfm::Entry;

// Pads the number with zeros: prefix ".TFF_RECORDRESERVED", 4 digits, extension "SYS" and number 1
// give ".TFF_RECORDRESERVED0001.SYS". BuildFolder limits reserved_digits to 9, so the buffer is
// large enough.
std::string JNX_FILEMAN_FOLDER::ReservedName(int number) const {
  char digits[16];
  snprintf(digits, sizeof(digits), "%0*d", reserved_digits, number);
  return reserved_prefix + digits + "." + reserved_ext;
}

// The inverse of ReservedName, but blind to case in prefix and extension; -1 means the name is not
// of that form. The exact length is tested first, so the indexing below stays inside the string.
int JNX_FILEMAN_FOLDER::ReservedNumber(const std::string& file) const {
  size_t p = reserved_prefix.size(), d = size_t(reserved_digits);
  if (file.size() != p + d + 1 + reserved_ext.size()) return -1;
  if (strncasecmp(file.c_str(), reserved_prefix.c_str(), p) != 0) return -1;
  int n = 0;
  for (size_t i = p; i < p + d; ++i) {
    if (file[i] < '0' || file[i] > '9') return -1;
    n = n * 10 + (file[i] - '0');
  }
  if (file[p + d] != '.' || strcasecmp(file.c_str() + p + d + 1, reserved_ext.c_str()) != 0) return -1;
  return n;
}

// The largest number that fits the digits: 4 digits give 10000 - 1 = 9999. At the limit of 9
// digits, 10^9 still fits an int.
int JNX_FILEMAN_FOLDER::MaxReservedNumber() const {
  int max = 1;
  for (int i = 0; i < reserved_digits; ++i) max *= 10;
  return max - 1;
}

// Finds the lowest unused number from 1 up, relying on reserved being iterated in ascending order.
// With {1, 2, 4}, n moves to 2 and 3, then 4 > 3 ends the loop and 3 is returned. Gives -1 when
// the digits allow no further number.
int JNX_FILEMAN_FOLDER::FreeReservedNumber() const {
  int n = 1;
  for (int taken : reserved) {
    if (taken < n) continue;
    if (taken > n) break;
    ++n;
  }
  return n <= MaxReservedNumber() ? n : -1;
}

namespace {

// The name breaks ties between equal times, so the order does not depend on how the directory was
// read.
bool Older(const Entry& a, const Entry& b) { return a.time != b.time ? a.time < b.time : a.name < b.name; }

}  // namespace

// Inserts at the sorted place, so entries needs no new sort. The size is added first because e is
// moved from below.
void JNX_FILEMAN_FOLDER::AddEntry(Entry e) {
  used_bytes += e.size;
  auto at = std::upper_bound(entries.begin(), entries.end(), e, Older);
  entries.insert(at, std::move(e));
}

// Searches from the newest end and compares the exact name, case included.
int JNX_FILEMAN_FOLDER::FindEntry(const std::string& file) const {
  for (size_t i = entries.size(); i-- > 0;) {
    if (entries[i].name == file) return int(i);
  }
  return -1;
}

void JNX_FILEMAN_FOLDER::RemoveEntry(size_t index) {
  uint64_t size = entries[index].size;
  // Stops at 0, since an unsigned subtraction below it would wrap to a huge total.
  used_bytes = used_bytes > size ? used_bytes - size : 0;
  entries.erase(entries.begin() + long(index));
}

namespace jnxfm {

namespace {

// A text field of a record: present and NUL-terminated within max bytes.
bool TextField(const char* what, int index, const char* text, size_t max, bool may_be_empty = false) {
  if (!text) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d: no %s\n", index, what);
    return false;
  }
  // max includes the terminator: a text may have at most max - 1 characters, and no byte beyond
  // max is read.
  size_t n = BoundedLength(text, max);
  if (n >= max) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d: %s is not terminated within %zu bytes\n", index, what, max);
    return false;
  }
  if (n == 0 && !may_be_empty) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d: %s is empty\n", index, what);
    return false;
  }
  return true;
}

// Keeps a record's text from leading out of its folder once it is joined to a path.
bool PlainName(const char* text) {
  return strchr(text, '/') == nullptr && strcmp(text, ".") != 0 && strcmp(text, "..") != 0;
}

bool CompileField(const char* what, int index, const char* text, Pattern* p) {
  if (!TextField(what, index, text, kPatternMax)) return false;
  std::string error;
  if (!p->Compile(text, &error)) {
    kFileManLog.Print(-1,
                      "JNX_FileMan_Init: record %d: the C library refuses the %s \"%s\": %s; "
                      "no file can be recognised, the card is not set up\n",
                      index, what, text, error.c_str());
    return false;
  }
  return true;
}

// Takes the digits at the end of the root's last component: "mmc2" gives 2. No digits, or more
// than three, give 0.
int CardIndex(const std::string& root) {
  std::string base = PathBase(root);
  size_t i = base.size();
  while (i > 0 && base[i - 1] >= '0' && base[i - 1] <= '9') --i;
  if (i == base.size() || base.size() - i > 3) return 0;
  return atoi(base.c_str() + i);
}

// Checks one record completely before copying it into f. The folder name is checked first because
// the later messages print it, which needs a terminated string.
bool BuildFolder(const std::string& root, const JNX_FILEMAN_INFO& r, int i, JNX_FILEMAN_FOLDER* f) {
  if (!TextField("folder name", i, r.m_mainPath, kNameMax)) return false;
  if (!PlainName(r.m_mainPath)) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d: folder name \"%s\" is no plain name\n", i, r.m_mainPath);
    return false;
  }
  if (r.m_sizeAllocType != JNX_FILEMAN_ALLOC_SHARE && r.m_sizeAllocType != JNX_FILEMAN_ALLOC_COUNT) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): allocation type %d\n", i, r.m_mainPath,
                      r.m_sizeAllocType);
    return false;
  }
  if (r.m_sizeAllocType == JNX_FILEMAN_ALLOC_SHARE && (r.m_ratio < 1 || r.m_ratio > 100)) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): share of %d%%\n", i, r.m_mainPath, r.m_ratio);
    return false;
  }
  if (r.m_fileSize < 0 || r.m_fileNum < 0 || r.m_minFreeSize < 0 || r.f104 < 0) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): negative size or count\n", i, r.m_mainPath);
    return false;
  }
  if (r.m_recMode == 0) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): no mode bit\n", i, r.m_mainPath);
    return false;
  }
  if (!CompileField("folder-name pattern", i, r.m_folderPattern, &f->folder_pattern) ||
      !CompileField("file-name pattern", i, r.m_filePattern, &f->file_pattern) ||
      !CompileField("reserved-file pattern", i, r.m_reservedPattern, &f->reserved_pattern)) {
    return false;
  }
  if (!TextField("reserved prefix", i, r.m_reservedPrefix, kAffixMax) ||
      !TextField("reserved extension", i, r.m_reservedExt, kAffixMax)) {
    return false;
  }
  if (!PlainName(r.m_reservedPrefix) || strchr(r.m_reservedExt, '/') || strchr(r.m_reservedExt, '.')) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): reserved prefix or extension with a separator\n", i,
                      r.m_mainPath);
    return false;
  }
  // The record carries the prefix length separately, and it must agree with the text. The range of
  // 1 to 9 digits is what ReservedName, ReservedNumber and MaxReservedNumber depend on.
  if (size_t(r.m_reservedPrefixLen) != strlen(r.m_reservedPrefix) || r.m_reservedDigits < 1 ||
      r.m_reservedDigits > 9) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): reserved prefix length %d for \"%s\", %d digits\n", i,
                      r.m_mainPath, r.m_reservedPrefixLen, r.m_reservedPrefix, r.m_reservedDigits);
    return false;
  }
  f->name = r.m_mainPath;
  f->path = root + "/" + f->name;
  f->mode = r.m_recMode;
  f->alloc = r.m_sizeAllocType;
  f->ratio = r.m_ratio;
  f->file_size = uint64_t(r.m_fileSize);
  // The space planned for one recording: the fixed size if given, else f104, else the minimum free
  // size. It stays 0 when all three are 0, and SetUpCard then counts no slots.
  f->slot_size = r.m_fileSize > 0 ? uint64_t(r.m_fileSize) : r.f104 > 0 ? uint64_t(r.f104) : uint64_t(r.m_minFreeSize);
  f->file_num = uint64_t(r.m_fileNum);
  f->min_free = uint64_t(r.m_minFreeSize);
  f->rename = r.m_useRename != 0;
  f->recovery = r.m_recoveryCB;
  f->reserved_prefix = r.m_reservedPrefix;
  f->reserved_ext = r.m_reservedExt;
  f->reserved_digits = r.m_reservedDigits;
  // Scan accepts a reserved file only if this pattern matches too. A pattern that refuses the
  // folder's own names would leave its reserved files unrecognised at the next start.
  std::string own = f->ReservedName(1);
  if (!f->reserved_pattern.Matches(own.c_str())) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: record %d (%s): the reserved-file pattern refuses \"%s\"\n", i,
                      r.m_mainPath, own.c_str());
    return false;
  }
  if (r.m_useNewfolder != 0) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: %s: sub-folders are not kept; files go directly into %s\n",
                      r.m_mainPath, f->path.c_str());
  }
  kFileManLog.Print(2,
                    "JNX_FileMan_Init: %s mode:%d type:%d ratio:%d size:%" PRId64 " num:%" PRId64 " minfree:%" PRId64
                    " perfolder:%d rename:%d f104:%" PRId64 " repair:%d\n",
                    f->path.c_str(), f->mode, f->alloc, f->ratio, r.m_fileSize, r.m_fileNum, r.m_minFreeSize,
                    r.m_fileNumPerFolder, r.m_useRename, r.f104, f->recovery ? 1 : 0);
  return true;
}

}  // namespace

// Works from the records alone and returns null on the first refusal, so a Manager that comes back
// has folders with distinct modes and names and shares of at most 100 percent in total. extra may
// be null and is only logged.
std::shared_ptr<Manager> BuildManager(const char* root, const JNX_FILEMAN_INFO* records, int count,
                                      const JNX_FILEMAN_EXTRA* extra) {
  if (!root || BoundedLength(root, kNameMax) >= kNameMax || root[0] != '/') {
    kFileManLog.Print(-1, "JNX_FileMan_Init: the root must be an absolute path of less than %zu bytes\n", kNameMax);
    return nullptr;
  }
  if (!records || count < 1 || count > JNX_FILEMAN_MAX_RECORDS) {
    kFileManLog.Print(-1, "JNX_FileMan_Init(%s): %d records (1 to %d)\n", root, records ? count : 0,
                      JNX_FILEMAN_MAX_RECORDS);
    return nullptr;
  }
  auto m = std::make_shared<Manager>();
  m->root = NormalizePath(root);
  if (m->root == "/") {
    kFileManLog.Print(-1, "JNX_FileMan_Init: \"/\" is no card root\n");
    return nullptr;
  }
  m->card = CardIndex(m->root);
  int shares = 0;
  for (int i = 0; i < count; ++i) {
    auto f = std::make_unique<JNX_FILEMAN_FOLDER>();
    if (!BuildFolder(m->root, records[i], i, f.get())) return nullptr;
    for (const auto& other : m->folders) {
      // The mode selects the folder, so two records may not share one. Names are compared without
      // case because file systems such as FAT treat "Normal" and "NORMAL" as the same folder.
      if (other->mode == f->mode || strcasecmp(other->name.c_str(), f->name.c_str()) == 0) {
        kFileManLog.Print(-1, "JNX_FileMan_Init: records %s and %s share a name or mode %d\n", other->name.c_str(),
                          f->name.c_str(), f->mode);
        return nullptr;
      }
    }
    if (f->IsShare()) shares += f->ratio;
    m->folders.push_back(std::move(f));
  }
  if (shares > 100) {
    kFileManLog.Print(-1, "JNX_FileMan_Init(%s): the shares add up to %d%%\n", root, shares);
    return nullptr;
  }
  if (extra) kFileManLog.Print(2, "JNX_FileMan_Init(%s): extra size word %" PRIu64 "\n", root, extra->f128);
  return m;
}

namespace {

// Only records the state and logs the reason; the caller decides whether to go on.
void NeedFormat(Manager* m, const std::string& why) {
  m->need_format = true;
  kFileManLog.Print(-1, "JNX_FileMan_Init(%s): need format: %s\n", m->root.c_str(), why.c_str());
}

void Scan(JNX_FILEMAN_FOLDER* f) {
  DIR* d = BoardOpendir(f->path);
  if (!d) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: %s cannot be read: %s\n", f->path.c_str(), strerror(errno));
    return;
  }
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    // Some file systems report DT_UNKNOWN for everything, so such entries go on to the fstatat
    // check, which settles the type.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    bool recording = f->file_pattern.Matches(e->d_name);
    // The recording pattern takes precedence: a name that fits both is counted as a recording and
    // never as a reserved file.
    int number = recording ? -1 : f->ReservedNumber(e->d_name);
    if (!recording && (number < 0 || !f->reserved_pattern.Matches(e->d_name))) continue;
    struct stat st;  // relative to the open folder: no walk of the whole path per file
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (recording) {
      Entry entry;
      entry.name = e->d_name;
      NameTime(entry.name, &entry.time);
      entry.size = uint64_t(st.st_size);
      f->used_bytes += entry.size;
      f->entries.push_back(std::move(entry));
    } else {
      f->reserved.insert(number);
    }
  }
  closedir(d);
  // Entries were appended unsorted, and one sort here restores the order that AddEntry's binary
  // search requires.
  std::sort(f->entries.begin(), f->entries.end(), Older);
}

// Runs the folder's repair callback on each recording left with ".tmp".
void Repair(JNX_FILEMAN_FOLDER* f) {
  if (!f->recovery) return;
  // The names are copied first because the loop below adds and removes entries, which would
  // invalidate an iteration over them.
  std::vector<std::string> leftovers;
  for (const Entry& e : f->entries) {
    if (EndsWithTmp(e.name)) leftovers.push_back(e.name);
  }
  for (const std::string& name : leftovers) {
    std::string path = f->path + "/" + name;
    if (path.size() >= size_t(JNX_FILEMAN_PATH_MAX)) {
      kFileManLog.Print(-1, "JNX_FileMan_Init: %s is too long to repair\n", path.c_str());
      continue;
    }
    char buf[JNX_FILEMAN_PATH_MAX] = {};
    memcpy(buf, path.c_str(), path.size());
    kFileManLog.Print(0, "JNX_FileMan_Init: repair of %s\n", path.c_str());
    int status = f->recovery(buf);
    // The callback may write a new path into buf. If it left no terminator within the buffer, the
    // old path is used instead.
    std::string now = BoundedLength(buf, sizeof(buf)) < sizeof(buf) ? std::string(buf) : path;
    kFileManLog.Print(0, "JNX_FileMan_Init: repair of %s gave %d, path %s\n", path.c_str(), status, now.c_str());
    int index = f->FindEntry(name);
    if (index < 0) continue;
    struct stat st;
    if (now != path) {
      std::string base = PathBase(now);
      // A new path is believed only if it is in normal form, lies directly in this folder, is a
      // regular file there and is not counted already. Otherwise the entry could point outside the
      // folder or be counted twice.
      if (NormalizePath(now) == now && PathDir(now) == f->path && base != name && !base.empty() &&
          BoardLstat(now, &st) == 1 && S_ISREG(st.st_mode) && f->FindEntry(base) < 0) {
        f->RemoveEntry(size_t(index));
        Entry e;
        e.name = base;
        // When the new name carries no time, the old name's time keeps the recording's place in
        // the order.
        if (!NameTime(base, &e.time)) NameTime(name, &e.time);
        e.size = uint64_t(st.st_size);
        f->AddEntry(std::move(e));
        continue;
      }
      kFileManLog.Print(-1, "JNX_FileMan_Init: repair of %s named %s, which is no recording of %s\n", path.c_str(),
                        now.c_str(), f->path.c_str());
    }
    // Whatever status the callback returned, the file under the old name decides: its size may
    // have changed, or it may be gone.
    if (BoardLstat(path, &st) == 1 && S_ISREG(st.st_mode)) {
      uint64_t size = uint64_t(st.st_size);
      // Subtracts the old size before adding the new one; name and time stay, so the sort order
      // holds.
      f->used_bytes = f->used_bytes - f->entries[size_t(index)].size + size;
      f->entries[size_t(index)].size = size;
    } else {
      kFileManLog.Print(-1, "JNX_FileMan_Init: %s is gone after its repair\n", path.c_str());
      f->RemoveEntry(size_t(index));
    }
  }
}

// A reserved file may be handed out only when it is of the fixed size and
// holds nothing: a file left by someone else (an older recording renamed to a
// reserved name) would give the next recording its old chunks.
bool FreshReserved(const JNX_FILEMAN_FOLDER* f, int number) {
  int fd = BoardOpen(f->ReservedPath(number), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  char buf[4096];
  ssize_t n = -1;
  // Any other size is refused without reading, as n stays -1.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == f->file_size) {
    do {
      n = pread(fd, buf, sizeof(buf), 0);
    } while (n < 0 && errno == EINTR);
  }
  close(fd);
  if (n < 0) return false;
  // Looks at no more than the first 4096 bytes, so the cost per file does not grow with file_size.
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] != 0) return false;
  }
  return true;
}

void UnlinkReserved(JNX_FILEMAN_FOLDER* f, int number, const char* why) {
  std::string path = f->ReservedPath(number);
  // A file that is already absent counts as removed. After any other failure the number stays in
  // the set, so FreeReservedNumber does not offer that name.
  if (BoardUnlink(path) != 1 && errno != ENOENT) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: %s (%s) cannot be removed: %s\n", path.c_str(), why, strerror(errno));
    return;
  }
  kFileManLog.Print(1, "JNX_FileMan_Init: %s removed (%s)\n", path.c_str(), why);
  f->reserved.erase(number);
}

void LayOutReserved(JNX_FILEMAN_FOLDER* f) {
  if (!f->Reserves()) {
    // Iterates over a copy because UnlinkReserved erases from the set.
    std::vector<int> numbers(f->reserved.begin(), f->reserved.end());
    for (int n : numbers) UnlinkReserved(f, n, "the folder keeps no reserved files");
    return;
  }
  std::vector<int> numbers(f->reserved.begin(), f->reserved.end());
  for (int n : numbers) {
    if (!FreshReserved(f, n)) UnlinkReserved(f, n, "not an empty file of the fixed size; made again");
  }
  while (!f->reserved.empty() && f->entries.size() + f->reserved.size() > f->slots) {
    UnlinkReserved(f, *f->reserved.rbegin(), "more than the share's slots");
  }
  FillReserved(f);
}

}  // namespace

// Makes reserved files until recordings and reserved files together fill the slots, and returns
// how many were made. It stops at the first failure and keeps those already made.
int FillReserved(JNX_FILEMAN_FOLDER* f) {
  if (!f->Reserves()) return 0;
  int made = 0;
  while (f->entries.size() + f->reserved.size() < f->slots) {
    int n = f->FreeReservedNumber();
    if (n < 0) break;
    std::string path = f->ReservedPath(n);
    if (BoardPreallocFile(path, f->file_size) != 1) {
      kFileManLog.Print(-1, "FillReserved: %s cannot be made: %s\n", path.c_str(), strerror(errno));
      break;
    }
    // The number is entered only after the file exists; the loop condition and FreeReservedNumber
    // both read this set.
    f->reserved.insert(n);
    ++made;
  }
  return made;
}

void SetUpCard(Manager* m) {
  struct stat st;
  if (BoardStat(m->root, &st) != 1 || !S_ISDIR(st.st_mode)) {
    NeedFormat(m, "the card root " + m->root + " is missing");
    return;
  }
  if (BoardAccess(m->root, W_OK) != 1) {
    NeedFormat(m, "the card root " + m->root + " is not writable");
    return;
  }
  if (BoardCardSize(m->root, &m->capacity) != 1) {
    NeedFormat(m, "the size of " + m->root + " is unknown");
    return;
  }
  for (auto& f : m->folders) {
    if (BoardLstat(f->path, &st) != 1) {
      // Only an absent folder is made; any other lstat error is reported. The loop continues after
      // a failure so that the log names each folder in trouble.
      if (errno != ENOENT || BoardMkdirs(f->path) != 1) {
        NeedFormat(m, "the folder " + f->path + " cannot be made");
        continue;
      }
    } else if (!S_ISDIR(st.st_mode)) {
      NeedFormat(m, f->path + " is not a folder");
      continue;
    }
    if (BoardRealPath(f->path, &f->real_path) != 1) NeedFormat(m, "the folder " + f->path + " cannot be resolved");
  }
  // Scanning needs all folders in place, so it waits for the whole loop above.
  if (m->need_format) return;
  for (auto& f : m->folders) {
    Scan(f.get());
    if (!f->IsShare()) continue;
    // Splits the percentage so that capacity times ratio cannot overflow. For 268435456 bytes and
    // 60 percent: 2684354 * 60 + 56 * 60 / 100 = 161061240 + 33 = 161061273, which holds 38 files
    // of 4 MiB.
    f->budget = m->capacity / 100 * uint64_t(f->ratio) + m->capacity % 100 * uint64_t(f->ratio) / 100;
    // Avoids a division by zero below.
    if (f->slot_size == 0) continue;
    f->slots = f->budget / f->slot_size;
    if (f->slots == 0) {
      char what[256];
      snprintf(what, sizeof(what), "the share of %s (%d%%: %" PRIu64 " bytes) cannot hold one file of %" PRIu64 " bytes",
               f->path.c_str(), f->ratio, f->budget, f->slot_size);
      NeedFormat(m, what);
    }
  }
  // Repairs and reserved files change the card's content, so they begin only after each share is
  // known to hold at least one file.
  if (m->need_format) return;
  for (auto& f : m->folders) {
    Repair(f.get());
    LayOutReserved(f.get());
    kFileManLog.Print(1, "JNX_FileMan_Init: %s: %zu recordings, %zu reserved, %" PRIu64 " slots, %" PRIu64 " bytes\n",
                      f->path.c_str(), f->entries.size(), f->reserved.size(), f->slots, f->used_bytes);
  }
}

}  // namespace jnxfm
