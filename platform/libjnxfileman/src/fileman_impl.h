// Inside of the file manager: one Manager per card, one folder per record.
#pragma once

#include <regex.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/log.h"
#include "libjnxfileman/libjnxfileman.h"

inline constexpr bb::LogModule kFileManLog{"[FILEMAN] ", "BB_DEBUG_FILEMAN"};

namespace jnxfm {

// Longest texts taken from a record (with their NUL they fit these sizes).
inline constexpr size_t kNameMax = 64;
inline constexpr size_t kPatternMax = 512;
inline constexpr size_t kAffixMax = 32;
inline constexpr size_t kInputPathMax = 256;

// A compiled pattern; frees itself.
class Pattern {
 public:
  Pattern() = default;
  ~Pattern();
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  // REG_EXTENDED | REG_ICASE. 1, or 0 with the C library's message in *error.
  int Compile(const char* text, std::string* error);
  bool Matches(const char* name) const;
  const std::string& text() const { return text_; }

 private:
  regex_t re_{};
  bool compiled_ = false;
  std::string text_;
};

// One file of a folder that counts as a recording.
struct Entry {
  std::string name;
  int64_t time = 0;    // from the name, seconds as if UTC
  uint64_t size = 0;   // bytes, as last seen
  bool in_use = false; // handed out by NewFile, not done yet: never deleted as oldest
};

// Seconds of the time part at the start of a recording name
// ("YYYYMMDD-HHhMMmSSs"), as if UTC. 1, or 0 when the name does not start so.
int NameTime(const std::string& name, int64_t* seconds);

}  // namespace jnxfm

struct JNX_FILEMAN_FOLDER {
  // From the record.
  std::string name;
  std::string path;       // root + "/" + name (board path)
  std::string real_path;  // the same with links resolved, for DeleteFile
  int mode = 0;
  int alloc = 0;
  int ratio = 0;
  uint64_t file_size = 0;  // pre-allocation size (0: none)
  uint64_t slot_size = 0;  // share kinds: m_fileSize, else f104, else m_minFreeSize
  uint64_t file_num = 0;
  uint64_t min_free = 0;
  bool rename = false;
  JNX_FileMan_RecoveryFunc recovery = nullptr;
  jnxfm::Pattern folder_pattern;
  jnxfm::Pattern file_pattern;
  jnxfm::Pattern reserved_pattern;
  std::string reserved_prefix;
  std::string reserved_ext;
  int reserved_digits = 4;

  // Share kinds: bytes of the card and slots.
  uint64_t budget = 0;
  uint64_t slots = 0;  // 0 with slot_size 0: bounded by bytes only

  // What the folder holds.
  std::vector<jnxfm::Entry> entries;  // oldest first (time, then name)
  std::set<int> reserved;             // numbers of the reserved files
  uint64_t used_bytes = 0;

  // Name iteration (GetRecFileNameAll).
  std::vector<std::string> iter_names;
  size_t iter_pos = 0;
  bool iter_active = false;

  bool IsShare() const { return alloc == JNX_FILEMAN_ALLOC_SHARE; }
  // Share kinds whose free slots are reserved files.
  bool Reserves() const { return IsShare() && rename && file_size > 0 && slots > 0; }
  std::string ReservedName(int number) const;
  std::string ReservedPath(int number) const { return path + "/" + ReservedName(number); }
  // Number of a reserved file's name, or -1.
  int ReservedNumber(const std::string& file) const;
  // Lowest number without a reserved file, or -1 when every number is taken.
  int FreeReservedNumber() const;
  int MaxReservedNumber() const;
  void AddEntry(jnxfm::Entry e);
  // Index of the entry of that name, or -1.
  int FindEntry(const std::string& file) const;
  void RemoveEntry(size_t index);
};

namespace jnxfm {

class Manager {
 public:
  JNX_FILEMAN api{};  // first: the handle the callers hold
  std::mutex lock;
  std::string root;
  int card = 0;
  bool need_format = false;
  uint64_t capacity = 0;
  std::vector<std::unique_ptr<JNX_FILEMAN_FOLDER>> folders;
  std::string latest;  // GetLatestFilePath's text

  JNX_FILEMAN_FOLDER* FolderOf(int mode);
  int FileCount() const;
};

// A deleted file whose removal is reported once no lock is held.
struct Removed {
  std::string path;
  int card;
};
void ReportRemoved(const std::vector<Removed>& removed);

// Builds a manager from checked records; null for invalid ones (logged).
std::shared_ptr<Manager> BuildManager(const char* root, const JNX_FILEMAN_INFO* records, int count,
                                      const JNX_FILEMAN_EXTRA* extra);
// Lays the card out: folders, scan, repair, reserved files (sets need_format).
void SetUpCard(Manager* m);

// Deletes the file of entry index of folder f (removal reported through out).
// 1, or -1 when it could not be deleted (it stays listed unless it is gone).
int DeleteEntry(Manager* m, JNX_FILEMAN_FOLDER* f, size_t index, std::vector<Removed>* out);
// Tops up the reserved files of a folder to its free slots. Number made.
int FillReserved(JNX_FILEMAN_FOLDER* f);

// The handle registry.
std::shared_ptr<Manager> Find(JNX_FILEMAN* h);
std::shared_ptr<Manager> FindFolder(JNX_FILEMAN_FOLDER* folder);
// 1, or 0 when the root has a manager already.
int Register(const std::shared_ptr<Manager>& m);
std::vector<std::shared_ptr<Manager>> All();

// Length of a text of at most max bytes with its NUL; max when unterminated.
size_t BoundedLength(const char* text, size_t max);
bool EndsWithTmp(const std::string& path);

}  // namespace jnxfm
