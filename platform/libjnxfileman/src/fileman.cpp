// The file manager's calls: handles, new files, finished files, deletion and
// the queries.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "board/board_card.h"
#include "board/board_clock.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "fileman_impl.h"

using jnxfm::Entry;
using jnxfm::Manager;
using jnxfm::Removed;

namespace jnxfm {

namespace {

// Keeps the registry of managers and carries out the calls that make, finish and delete
// recordings. A call finds its manager in the registry, does the work under that manager's own
// lock, and gathers deleted files in a list that is reported after the lock is released. NewFile
// lists a file as in use, which shields it from being deleted as the oldest; FileDone replaces
// that entry with an idle one, or removes file and entry when the recording is bad. The registry
// lock guards only the list of managers and is let go before a manager's lock is taken.
std::mutex g_registry_lock;
// Shared ownership lets a call that has found its manager finish on it even when
// JNX_FileMan_DeInit drops it from this list meanwhile.
std::vector<std::shared_ptr<Manager>> g_managers;
std::atomic<JNX_FileMan_RemovedFunc> g_removed{nullptr};

}  // namespace

// The handle is only compared as an address, so a stale one is not read here.
std::shared_ptr<Manager> Find(JNX_FILEMAN* h) {
  if (!h) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry_lock);
  for (const auto& m : g_managers) {
    if (&m->api == h) return m;
  }
  return nullptr;
}

// Walks the folder lists without the managers' locks, so a manager's set of folders must not
// change once it is registered.
std::shared_ptr<Manager> FindFolder(JNX_FILEMAN_FOLDER* folder) {
  if (!folder) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry_lock);
  for (const auto& m : g_managers) {
    for (const auto& f : m->folders) {
      if (f.get() == folder) return m;
    }
  }
  return nullptr;
}

// Check and insertion share one lock, so two threads setting up the same root cannot both succeed.
int Register(const std::shared_ptr<Manager>& m) {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  for (const auto& other : g_managers) {
    if (other->root == m->root) return 0;
  }
  g_managers.push_back(m);
  return 1;
}

// Hands out a copy, so the caller can walk it and take manager locks without holding the registry
// lock.
std::vector<std::shared_ptr<Manager>> All() {
  std::lock_guard<std::mutex> lock(g_registry_lock);
  return g_managers;
}

// Must be called with no lock held, because the callback may call back into the manager. The
// callback is loaded once, so one batch goes to one callback even if another is set meanwhile.
void ReportRemoved(const std::vector<Removed>& removed) {
  JNX_FileMan_RemovedFunc cb = g_removed.load();
  for (const Removed& r : removed) {
    kFileManLog.Print(1, "removed %s (card %d)\n", r.path.c_str(), r.card);
    if (cb) cb(r.path.c_str(), r.card);
  }
}

JNX_FILEMAN_FOLDER* Manager::FolderOf(int mode) {
  for (auto& f : folders) {
    if (f->mode == mode) return f.get();
  }
  return nullptr;
}

int Manager::FileCount() const {
  size_t n = 0;
  for (const auto& f : folders) n += f->entries.size();
  return int(n);
}

// The caller holds the manager's lock. A file that is already missing (ENOENT) counts as deleted:
// its entry goes and it is reported, so a stale entry cannot block the freeing of slots. Later
// entries move down by one, so indexes found earlier no longer hold.
int DeleteEntry(Manager* m, JNX_FILEMAN_FOLDER* f, size_t index, std::vector<Removed>* out) {
  std::string path = f->path + "/" + f->entries[index].name;
  if (BoardUnlink(path) != 1 && errno != ENOENT) {
    kFileManLog.Print(-1, "DeleteEntry: %s cannot be deleted: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  f->RemoveEntry(index);
  out->push_back({path, m->card});
  return 1;
}

}  // namespace jnxfm

namespace {

// Texts handed in: present and terminated within max bytes.
bool InputText(const char* caller, const char* what, const char* text, size_t max) {
  if (!text) {
    kFileManLog.Print(-1, "%s: no %s\n", caller, what);
    return false;
  }
  // A length equal to max means no NUL was found, so with a max of 32 the longest accepted text
  // has 31 characters.
  if (jnxfm::BoundedLength(text, max) >= max) {
    kFileManLog.Print(-1, "%s: %s is not terminated within %zu bytes\n", caller, what, max);
    return false;
  }
  return true;
}

// The path of a file directly inside folder f, written plainly (no "." or
// ".." and no doubled slash).
bool InFolder(const JNX_FILEMAN_FOLDER* f, const std::string& path) {
  // This compares text only and resolves no links. "/mnt/mmc/Normal/x/a.mp4" fails for the folder
  // "/mnt/mmc/Normal" because its directory part differs; entries hold bare names, so a deeper
  // file could not be listed.
  std::string base = PathBase(path);
  return NormalizePath(path) == path && PathDir(path) == f->path && !base.empty();
}

// The oldest recording of f that is not being written, or -1.
int OldestIdle(const JNX_FILEMAN_FOLDER* f) {
  // Relies on entries being sorted oldest first. If entry 0 is in use and entry 1 is idle, the
  // result is 1.
  for (size_t i = 0; i < f->entries.size(); ++i) {
    if (!f->entries[i].in_use) return int(i);
  }
  return -1;
}

// Seconds of the board's local time now, counted as the names count theirs.
int64_t NowAsNamed() {
  struct timespec ts {};
  BoardClockNow(&ts);
  time_t t = ts.tv_sec;
  struct tm local {};
  localtime_r(&t, &local);
  // Reading local time as if it were UTC puts the value on the same scale as NameTime. At UTC+9,
  // 03:00 UTC is 12:00 local and yields the seconds of 12:00 UTC, 32400 more than the real time.
  return int64_t(timegm(&local));
}

// Whether a share kind must give up its oldest recording before a new file.
bool ShareFull(const JNX_FILEMAN_FOLDER* f) {
  // Without a slot size only the bytes count.
  if (f->slot_size == 0) return f->used_bytes >= f->budget;
  if (f->entries.size() >= f->slots) return true;
  // Without reserved files the sizes may vary, so a whole further slot must also fit in the
  // budget. With a budget of 1000, slots of 100 and 8 files using 920 bytes, 920 + 100 exceeds
  // 1000 and the share is full, although only 8 of 10 slots are taken.
  return !f->Reserves() && f->used_bytes + f->slot_size > f->budget;
}

// Runs under m->lock. The name is built and checked before anything is deleted, so a failing name
// builder or a name clash costs no recording. make_name also runs under that lock, which is not
// recursive, so it must not call functions that lock this manager.
int NewFileLocked(Manager* m, int mode, const struct tm* time, const char* letter, int channel, const char* ext,
                  char* output, JNX_FileMan_MakeNameFunc make_name, std::vector<Removed>* removed) {
  if (m->need_format) {
    kFileManLog.Print(-1, "NewFile(%d): %s needs formatting\n", mode, m->root.c_str());
    return JNX_FILEMAN_ERR;
  }
  JNX_FILEMAN_FOLDER* f = m->FolderOf(mode);
  if (!f) {
    kFileManLog.Print(-1, "NewFile(%d): no folder of that mode on %s\n", mode, m->root.c_str());
    return JNX_FILEMAN_ERR_ARG;
  }
  struct stat st;
  // Checked before any deletion: with the folder gone, each unlink would fail with ENOENT, and
  // DeleteEntry would take the recordings for deleted and drop them from the list.
  if (BoardStat(f->path, &st) != 1 || !S_ISDIR(st.st_mode)) {
    kFileManLog.Print(-1, "NewFile(%d): %s is gone: %s\n", mode, f->path.c_str(), strerror(errno));
    return JNX_FILEMAN_ERR_IO;
  }
  if (!f->IsShare()) {
    // Files still being written count towards the bound.
    if (f->file_num > 0 && f->entries.size() >= f->file_num) {
      kFileManLog.Print(-1, "NewFile(%d): %s holds %zu of %" PRIu64 " files and overwrites none\n", mode,
                        f->path.c_str(), f->entries.size(), f->file_num);
      return JNX_FILEMAN_ERR_FULL;
    }
    BoardSpace space;
    if (BoardCardSpace(m->root, &space) != 1) {
      kFileManLog.Print(-1, "NewFile(%d): free space of %s unknown: %s\n", mode, m->root.c_str(), strerror(errno));
      return JNX_FILEMAN_ERR_IO;
    }
    if (space.free_bytes < f->min_free) {
      kFileManLog.Print(-1, "NewFile(%d): %" PRIu64 " bytes free on %s, %s needs %" PRIu64 "\n", mode,
                        space.free_bytes, m->root.c_str(), f->path.c_str(), f->min_free);
      return JNX_FILEMAN_ERR_FULL;
    }
  }

  if (make_name(output, f->path.c_str(), time, letter, channel, ext) != 0) {
    output[0] = '\0';
    kFileManLog.Print(-1, "NewFile(%d): the name builder failed\n", mode);
    return JNX_FILEMAN_ERR;
  }
  // The name moves to a private copy and output is emptied again, so each later failure returns
  // with an empty output. A name without a NUL in the buffer becomes an empty path and is refused
  // below.
  size_t length = jnxfm::BoundedLength(output, JNX_FILEMAN_PATH_MAX);
  std::string path = length < size_t(JNX_FILEMAN_PATH_MAX) ? std::string(output, length) : std::string();
  output[0] = '\0';
  if (path.empty() || !InFolder(f, path)) {
    kFileManLog.Print(-1, "NewFile(%d): the name builder gave \"%s\", no file of %s\n", mode, path.c_str(),
                      f->path.c_str());
    return JNX_FILEMAN_ERR;
  }
  std::string name = PathBase(path);
  // A rename onto an existing file would replace it, so a taken name is refused. Lstat also finds
  // a link whose target is missing.
  if (BoardLstat(path, &st) == 1 || f->FindEntry(name) >= 0) {
    kFileManLog.Print(-1, "NewFile(%d): %s exists already\n", mode, path.c_str());
    return JNX_FILEMAN_ERR;
  }

  if (f->IsShare()) {
    // A reserved file already stands for a free slot, so nothing is deleted while one exists.
    // Otherwise each pass removes one entry, which ends the loop: with 3 slots and 3 idle
    // recordings, one deletion leaves 2 and the share is no longer full.
    while (f->reserved.empty() && ShareFull(f)) {
      int oldest = OldestIdle(f);
      if (oldest < 0) {
        if (f->entries.empty()) break;  // nothing to free: a byte share that no file fills
        kFileManLog.Print(-1, "NewFile(%d): every recording of %s is still being written\n", mode, f->path.c_str());
        return JNX_FILEMAN_ERR_FULL;
      }
      if (jnxfm::DeleteEntry(m, f, size_t(oldest), removed) != 1) return JNX_FILEMAN_ERR_IO;
    }
  }

  uint64_t size = 0;
  if (f->Reserves()) {
    if (!f->reserved.empty()) {
      // The set is ordered, so the lowest number goes first: 2 out of {2, 5}.
      int number = *f->reserved.begin();
      std::string from = f->ReservedPath(number);
      if (BoardRename(from, path) != 1) {
        kFileManLog.Print(-1, "NewFile(%d): %s cannot become %s: %s\n", mode, from.c_str(), path.c_str(),
                          strerror(errno));
        if (errno == ENOENT) f->reserved.erase(number);
        return JNX_FILEMAN_ERR_IO;
      }
      f->reserved.erase(number);
      size = f->file_size;
    } else if (BoardPreallocFile(path, f->file_size) == 1) {
      size = f->file_size;
    } else {
      kFileManLog.Print(-1, "NewFile(%d): %s cannot be pre-allocated (%s); the writer makes it\n", mode, path.c_str(),
                        strerror(errno));
    }
  }
  Entry e;
  e.name = name;
  // A name without a readable time gets the present time, so it sorts among the newest instead of
  // being deleted first.
  if (!jnxfm::NameTime(name, &e.time)) e.time = NowAsNamed();
  e.size = size;
  e.in_use = true;
  f->AddEntry(std::move(e));
  memcpy(output, path.c_str(), path.size() + 1);
  kFileManLog.Print(1, "NewFile(%d): %s\n", mode, path.c_str());
  return JNX_FILEMAN_OK;
}

int NewFileOp(JNX_FILEMAN* h, int mode, const struct tm* time, const char* letter, int channel, const char* ext,
              char* output, JNX_FileMan_MakeNameFunc make_name) {
  auto m = jnxfm::Find(h);
  if (!m || !output || !make_name) {
    kFileManLog.Print(-1, "NewFile(%d): unknown handle, no output or no name builder\n", mode);
    return JNX_FILEMAN_ERR_ARG;
  }
  output[0] = '\0';
  if (!InputText("NewFile", "letter", letter, jnxfm::kAffixMax) ||
      !InputText("NewFile", "extension", ext, jnxfm::kAffixMax)) {
    return JNX_FILEMAN_ERR_ARG;
  }
  std::vector<Removed> removed;
  int r;
  {
    std::lock_guard<std::mutex> lock(m->lock);
    r = NewFileLocked(m.get(), mode, time, letter, channel, ext, output, make_name, &removed);
  }
  // Reported even when r is a failure, since recordings deleted before a later step failed are
  // gone all the same.
  jnxfm::ReportRemoved(removed);
  return r;
}

// Runs under the manager's lock. A file that is not in the list (index -1) is accepted too: a bad
// one is deleted, a good one is added.
int FileDoneLocked(Manager* m, int mode, const std::string& path, const char* ext, int bad,
                   std::vector<Removed>* removed) {
  JNX_FILEMAN_FOLDER* f = m->FolderOf(mode);
  if (!f) {
    kFileManLog.Print(-1, "FileDone(%d): no folder of that mode on %s\n", mode, m->root.c_str());
    return JNX_FILEMAN_ERR_ARG;
  }
  if (!InFolder(f, path)) {
    kFileManLog.Print(-1, "FileDone(%d): %s is no file of %s\n", mode, path.c_str(), f->path.c_str());
    return JNX_FILEMAN_ERR_ARG;
  }
  std::string name = PathBase(path);
  if (f->ReservedNumber(name) >= 0) {
    kFileManLog.Print(-1, "FileDone(%d): %s is a reserved file\n", mode, path.c_str());
    return JNX_FILEMAN_ERR_ARG;
  }
  int index = f->FindEntry(name);
  if (bad > 0) {
    if (BoardUnlink(path) != 1 && errno != ENOENT) {
      kFileManLog.Print(-1, "FileDone(%d): %s cannot be deleted: %s\n", mode, path.c_str(), strerror(errno));
      return JNX_FILEMAN_ERR_IO;
    }
    if (index >= 0) f->RemoveEntry(size_t(index));
    removed->push_back({path, m->card});
    kFileManLog.Print(1, "FileDone(%d): %s deleted (bad %d)\n", mode, path.c_str(), bad);
    // Comes after RemoveEntry, because the number of reserved files to make follows from the free
    // slots.
    jnxfm::FillReserved(f);
    return JNX_FILEMAN_OK;
  }
  std::string final_path = path;
  // With ext "tmp" the new name would equal the old one, and the check for an existing file below
  // would refuse it.
  if (jnxfm::EndsWithTmp(path) && ext[0] && strcasecmp(ext, "tmp") != 0) {
    // Only the last three characters are cut, so the dot stays: "a.tmp" with "mp4" becomes
    // "a.mp4".
    final_path = path.substr(0, path.size() - 3) + ext;
    struct stat st;
    if (BoardLstat(final_path, &st) == 1) {
      kFileManLog.Print(-1, "FileDone(%d): %s exists; %s keeps its name\n", mode, final_path.c_str(), path.c_str());
      // The writer is finished even though the rename is not, so the file may from now on be
      // deleted as the oldest.
      if (index >= 0) f->entries[size_t(index)].in_use = false;
      return JNX_FILEMAN_ERR;
    }
    if (BoardRename(path, final_path) != 1) {
      int e = errno;
      kFileManLog.Print(-1, "FileDone(%d): %s cannot be renamed: %s\n", mode, path.c_str(), strerror(e));
      if (index >= 0) f->entries[size_t(index)].in_use = false;
      // The entry is dropped only if the file is missing while its folder is still there. If the
      // folder is missing too, as with a card pulled out, the recording stays listed.
      if (e == ENOENT && index >= 0 && BoardStat(f->path, &st) == 1) f->RemoveEntry(size_t(index));
      return JNX_FILEMAN_ERR_IO;
    }
  }
  struct stat st;
  uint64_t size = BoardStat(final_path, &st) == 1 ? uint64_t(st.st_size) : 0;
  // The entry is removed and added anew instead of edited, so the list stays sorted under the new
  // name and time. The new entry starts with in_use false.
  if (index >= 0) f->RemoveEntry(size_t(index));
  Entry e;
  e.name = PathBase(final_path);
  if (!jnxfm::NameTime(e.name, &e.time)) e.time = NowAsNamed();
  e.size = size;
  f->AddEntry(std::move(e));
  kFileManLog.Print(1, "FileDone(%d): %s (bad %d)\n", mode, final_path.c_str(), bad);
  return JNX_FILEMAN_OK;
}

// The channel is only logged and does not affect the result.
int FileDoneOp(JNX_FILEMAN* h, int mode, const char* path, const char* ext, int channel, int bad) {
  auto m = jnxfm::Find(h);
  if (!m) {
    kFileManLog.Print(-1, "FileDone(%d): unknown handle\n", mode);
    return JNX_FILEMAN_ERR_ARG;
  }
  if (!InputText("FileDone", "path", path, jnxfm::kInputPathMax) ||
      !InputText("FileDone", "extension", ext, jnxfm::kAffixMax)) {
    return JNX_FILEMAN_ERR_ARG;
  }
  kFileManLog.Print(2, "FileDone(%d): %s channel %d bad %d\n", mode, path, channel, bad);
  std::vector<Removed> removed;
  int r;
  {
    std::lock_guard<std::mutex> lock(m->lock);
    r = FileDoneLocked(m.get(), mode, path, ext, bad, &removed);
  }
  jnxfm::ReportRemoved(removed);
  return r;
}

int GetFileNumOp(JNX_FILEMAN* h) { return JNX_FileMan_GetTotalFileNum(h, 0); }

}  // namespace

JNX_FILEMAN* JNX_FileMan_Init(const char* root, const JNX_FILEMAN_INFO* records, int count, int flags,
                              const JNX_FILEMAN_EXTRA* extra) {
  auto m = jnxfm::BuildManager(root, records, count, extra);
  if (!m) return nullptr;
  if (flags != 0) kFileManLog.Print(1, "JNX_FileMan_Init(%s): flags %d ignored\n", root, flags);
  m->api.NewFile = NewFileOp;
  m->api.FileDone = FileDoneOp;
  m->api.GetFileNum = GetFileNumOp;
  // Stops before SetUpCard, which would otherwise repair and lay out files that a running manager
  // is using.
  for (const auto& other : jnxfm::All()) {
    if (other->root == m->root) {
      kFileManLog.Print(-1, "JNX_FileMan_Init: %s has a manager already\n", m->root.c_str());
      return nullptr;
    }
  }
  jnxfm::SetUpCard(m.get());
  // Settles the race the earlier check leaves open, when two threads set up one root at once.
  // Registering last also means no other thread can find a manager that is half set up.
  if (!jnxfm::Register(m)) {
    kFileManLog.Print(-1, "JNX_FileMan_Init: %s has a manager already\n", m->root.c_str());
    return nullptr;
  }
  kFileManLog.Print(0, "JNX_FileMan_Init(%s): %d folders, %d recordings, capacity %" PRIu64 "%s\n", m->root.c_str(),
                    count, m->FileCount(), m->capacity, m->need_format ? ", needs formatting" : "");
  return &m->api;
}

// Only the registry's reference is dropped, so a call still running keeps the manager until it
// returns. Folder pointers and texts obtained from the manager end with it.
int JNX_FileMan_DeInit(JNX_FILEMAN* h) {
  std::lock_guard<std::mutex> lock(jnxfm::g_registry_lock);
  for (auto it = jnxfm::g_managers.begin(); it != jnxfm::g_managers.end(); ++it) {
    if (&(*it)->api == h) {
      kFileManLog.Print(1, "JNX_FileMan_DeInit(%s)\n", (*it)->root.c_str());
      jnxfm::g_managers.erase(it);
      return JNX_FILEMAN_OK;
    }
  }
  kFileManLog.Print(-1, "JNX_FileMan_DeInit: unknown handle\n");
  return JNX_FILEMAN_ERR_ARG;
}

int JNX_FileMan_SetRecFileRemovedCB(JNX_FileMan_RemovedFunc cb) {
  jnxfm::g_removed.store(cb);
  return JNX_FILEMAN_OK;
}

int JNX_FileMan_GetHandleNum() {
  std::lock_guard<std::mutex> lock(jnxfm::g_registry_lock);
  return int(jnxfm::g_managers.size());
}
