// Queries of the file manager and deletion on request.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board_file.h"
#include "board/board_path.h"
#include "fileman_impl.h"

using jnxfm::Entry;
using jnxfm::Manager;

// Answers queries about managers and their folders and deletes single files on request. Handles
// and folder pointers are first looked up in the registry, and lists that can change are then read
// under the manager's lock. Returned texts belong to the manager or folder, so they end with it at
// the latest. The format flag is read without the lock because it is settled before a manager is
// registered.
int JNX_FileMan_IsNeedFormat(JNX_FILEMAN* h) {
  auto m = jnxfm::Find(h);
  if (!m) {
    kFileManLog.Print(-1, "JNX_FileMan_IsNeedFormat: unknown handle\n");
    return JNX_FILEMAN_ERR_ARG;
  }
  return m->need_format ? 1 : 0;
}

const char* JNX_FileMan_GetLatestFilePath(JNX_FILEMAN* h) {
  auto m = jnxfm::Find(h);
  if (!m) {
    kFileManLog.Print(-1, "JNX_FileMan_GetLatestFilePath: unknown handle\n");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m->lock);
  const JNX_FILEMAN_FOLDER* best_folder = nullptr;
  const Entry* best = nullptr;
  for (const auto& f : m->folders) {
    if (f->entries.empty()) continue;
    // Entries are sorted oldest first, so the last one is the folder's newest and one comparison
    // per folder is enough. A file still being written can win.
    const Entry& e = f->entries.back();
    // Equal times are decided by the greater name, so the result does not depend on the order of
    // the folders.
    if (!best || e.time > best->time || (e.time == best->time && e.name > best->name)) {
      best = &e;
      best_folder = f.get();
    }
  }
  if (!best) return nullptr;
  m->latest = best_folder->path + "/" + best->name;
  return m->latest.c_str();
}

// Kind 0 is taken for the total before any folder is looked up. A kind without a folder gives 0,
// not an error.
int JNX_FileMan_GetTotalFileNum(JNX_FILEMAN* h, int kind) {
  auto m = jnxfm::Find(h);
  if (!m) {
    kFileManLog.Print(-1, "JNX_FileMan_GetTotalFileNum(%d): unknown handle\n", kind);
    return JNX_FILEMAN_ERR_ARG;
  }
  std::lock_guard<std::mutex> lock(m->lock);
  if (kind == 0) return m->FileCount();
  JNX_FILEMAN_FOLDER* f = m->FolderOf(kind);
  return f ? int(f->entries.size()) : 0;
}

JNX_FILEMAN_FOLDER* JNX_FileMan_GetHandleMain(int card, int kind) {
  for (const auto& m : jnxfm::All()) {
    if (m->card != card) continue;
    std::lock_guard<std::mutex> lock(m->lock);
    return m->FolderOf(kind);
  }
  return nullptr;
}

// The pointer is matched against the registry before it is read. The path is fixed at setup, so no
// manager lock is needed.
const char* JNX_FileMan_GetPath(JNX_FILEMAN_FOLDER* folder) {
  if (!jnxfm::FindFolder(folder)) {
    kFileManLog.Print(-1, "JNX_FileMan_GetPath: unknown folder\n");
    return nullptr;
  }
  return folder->path.c_str();
}

// The position is kept in the folder, so two callers walking the same folder share one walk and
// each sees only part of the names.
const char* JNX_FileMan_GetRecFileNameAll(JNX_FILEMAN_FOLDER* folder, int flags, int* more) {
  int dummy;
  if (!more) more = &dummy;
  *more = 0;
  auto m = jnxfm::FindFolder(folder);
  if (!m) {
    kFileManLog.Print(-1, "JNX_FileMan_GetRecFileNameAll: unknown folder\n");
    return nullptr;
  }
  if (flags != 0) kFileManLog.Print(2, "JNX_FileMan_GetRecFileNameAll: flags %d ignored\n", flags);
  std::lock_guard<std::mutex> lock(m->lock);
  JNX_FILEMAN_FOLDER* f = folder;
  // Each walk runs over a copy of the names, so files added or deleted meanwhile do not shift the
  // position. A returned name may therefore belong to a file that is already gone.
  if (!f->iter_active) {
    f->iter_names.clear();
    for (auto it = f->entries.rbegin(); it != f->entries.rend(); ++it) f->iter_names.push_back(it->name);
    f->iter_pos = 0;
    f->iter_active = true;
  }
  // Reached only when the folder had no recordings at the start, because handing out the last name
  // already ends the walk.
  if (f->iter_pos >= f->iter_names.size()) {
    f->iter_active = false;
    return nullptr;
  }
  const std::string& name = f->iter_names[f->iter_pos++];
  *more = f->iter_pos < f->iter_names.size() ? 1 : 0;
  // The names are kept until the next walk begins, so the returned text stays valid. With two
  // names the calls give the newer (more 1), the older (more 0), then start over with a fresh
  // copy.
  if (!*more) f->iter_active = false;
  return name.c_str();
}

int JNX_FileMan_DeleteFile(const char* path, const char* name, int flags) {
  if (!path || !name || strnlen(path, jnxfm::kInputPathMax) >= jnxfm::kInputPathMax ||
      strnlen(name, jnxfm::kInputPathMax) >= jnxfm::kInputPathMax) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile: missing or unterminated path or name\n");
    return JNX_FILEMAN_ERR_ARG;
  }
  // Only the folder path is resolved below, so a name containing "/" or being ".." could otherwise
  // lead out of the folder.
  if (!name[0] || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): no plain file name\n", path, name);
    return JNX_FILEMAN_ERR_ARG;
  }
  if (flags != 0) kFileManLog.Print(2, "JNX_FileMan_DeleteFile: flags %d ignored\n", flags);
  std::string dir;
  if (BoardRealPath(path, &dir) != 1) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): the folder does not resolve: %s\n", path, name,
                      strerror(errno));
    return JNX_FILEMAN_ERR;
  }
  std::shared_ptr<Manager> owner;
  JNX_FILEMAN_FOLDER* f = nullptr;
  for (const auto& m : jnxfm::All()) {
    for (const auto& folder : m->folders) {
      // A folder without a resolved path is skipped. Comparing resolved paths lets a caller reach
      // the folder through a link or "..".
      if (!folder->real_path.empty() && folder->real_path == dir) {
        owner = m;
        f = folder.get();
      }
    }
  }
  if (!f) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): %s is no recording folder\n", path, name, dir.c_str());
    return JNX_FILEMAN_ERR;
  }
  // Built from the folder's own path, not the caller's spelling, so the callback gets the same
  // form of path as for other deletions.
  std::string target = f->path + "/" + name;
  struct stat st;
  // Lstat does not follow links, so a link fails the regular-file test even if it points to a
  // recording.
  if (BoardLstat(target, &st) != 1 || !S_ISREG(st.st_mode)) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): %s is no file%s\n", path, name, target.c_str(),
                      errno == ENOENT ? " (missing)" : "");
    return JNX_FILEMAN_ERR;
  }
  // Deleting one here would leave its number in the reserved set with no file behind it.
  if (f->ReservedNumber(name) >= 0) {
    kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): reserved files stay\n", path, name);
    return JNX_FILEMAN_ERR;
  }
  std::vector<jnxfm::Removed> removed;
  int r = JNX_FILEMAN_OK;
  {
    std::lock_guard<std::mutex> lock(owner->lock);
    // Looked up only under the lock, since another thread may have changed the list during the
    // checks above.
    int index = f->FindEntry(name);
    if (index >= 0) {
      if (f->entries[size_t(index)].in_use) {
        kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): it is being written\n", path, name);
        r = JNX_FILEMAN_ERR;
      } else if (jnxfm::DeleteEntry(owner.get(), f, size_t(index), &removed) != 1) {
        r = JNX_FILEMAN_ERR_IO;
      } else {
        jnxfm::FillReserved(f);
      }
    } else if (BoardUnlink(target) != 1) {
      kFileManLog.Print(-1, "JNX_FileMan_DeleteFile(%s, %s): %s\n", path, name, strerror(errno));
      r = JNX_FILEMAN_ERR_IO;
    } else {
      removed.push_back({target, owner->card});
    }
  }
  jnxfm::ReportRemoved(removed);
  if (r == JNX_FILEMAN_OK) kFileManLog.Print(0, "JNX_FileMan_DeleteFile: %s deleted\n", target.c_str());
  return r;
}
