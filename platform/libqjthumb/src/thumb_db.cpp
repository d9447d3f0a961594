// The thumbnail stores on SQLite, one per card, each behind its own lock.
#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "thumb_impl.h"

// Keeps one SQLite connection per card, with three prepared statements that live and die with it.
// Public calls check the handle against the static stores, take that store's lock, let EnsureOpen
// open the file if it is closed, run one statement and pass the result code to Finish. Recordings
// are reduced to a key by Key, so a row outlives a change of extension. Closing only empties the
// fields here, so a handle given out earlier works again at the next call. Cleanup compares the
// stored rows with the card's folders and deletes the unmatched ones in one transaction.
struct THUMB_DB {
  // Set once by Stores and constant afterwards, so Root and File may be read without the lock; db
  // and the statements below may not.
  int card = 0;
  std::mutex lock;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* fetch = nullptr;

  std::string Root() const { return card == 0 ? "/mnt/mmc" : "/mnt/mmc" + std::to_string(card); }
  std::string File() const { return Root() + kThumbDbFile; }
};

namespace qjthumb {

namespace {

// The primary key is what makes a second insert for the same name and channel replace the first.
// The folder is not part of it, so equal base names in two folders share one row. IF NOT EXISTS
// lets new and existing files take the same way through OpenOnce.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS thumbnail ("
    " name TEXT NOT NULL,"
    " channel INTEGER NOT NULL,"
    " folder TEXT NOT NULL,"
    " jpeg BLOB NOT NULL,"
    " PRIMARY KEY (name, channel));";

// The stores are static, so their addresses stay the same for the whole run and can serve as
// handles. The card numbers are filled in under call_once because two threads may come here first
// at the same time.
THUMB_DB* Stores() {
  static THUMB_DB stores[THUMB_DB_CARDS];
  static std::once_flag numbered;
  std::call_once(numbered, [] {
    for (int i = 0; i < THUMB_DB_CARDS; ++i) stores[i].card = i;
  });
  return stores;
}

// Compares addresses only and does not read through h, so a pointer that is no store is refused
// without being touched. Callers do this before they take the lock.
THUMB_DB* StoreOf(THUMB_DB* h) {
  THUMB_DB* stores = Stores();
  for (int i = 0; i < THUMB_DB_CARDS; ++i) {
    if (h == &stores[i]) return h;
  }
  return nullptr;
}

// The caller holds the lock. Statements are finalized before the connection, since SQLite refuses
// to close one that still has statements. Finalizing null does nothing, so this also works on a
// closed or half opened store.
void CloseLocked(THUMB_DB* s) {
  sqlite3_finalize(s->insert);
  sqlite3_finalize(s->remove);
  sqlite3_finalize(s->fetch);
  s->insert = s->remove = s->fetch = nullptr;
  if (s->db) sqlite3_close(s->db);
  s->db = nullptr;
}

bool NotAStore(int rc) {
  // Extended result codes carry the primary code in the low byte: 779 (a corrupt index) & 0xff is
  // 11, SQLITE_CORRUPT.
  rc &= 0xff;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A store that SQLite does not read is no use to anyone: it is removed so
// that the next open makes a new one.
void DropBroken(THUMB_DB* s, const char* caller, int rc) {
  kThumbDbLog.Print(-1, "%s: %s is no thumbnail store (%s); it is made again\n", caller, s->File().c_str(),
                    sqlite3_errstr(rc));
  // The connection is closed before its file is removed. The journal goes too, as SQLite could
  // otherwise play an old journal back into the new file of the same name.
  CloseLocked(s);
  BoardUnlink(s->File());
  BoardUnlink(s->File() + "-journal");
}

// One attempt at opening, with the lock held and db null. The first failing step stops the rest
// and its code is returned; whatever was opened until then stays in s for the caller to close.
int OpenOnce(THUMB_DB* s) {
  std::string host = BoardPath(s->File());
  // NOMUTEX turns off SQLite's own locking of the connection, so every use of db and its
  // statements depends on the store's lock.
  int rc = sqlite3_open_v2(host.c_str(), &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Waits up to two seconds when another connection holds the file, instead of failing at once.
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(s->db, 2000);
  // Opening alone does not read the file. This is the first statement that does, so content that
  // is not SQLite shows up here.
  if (rc == SQLITE_OK) rc = sqlite3_exec(s->db, kSchema, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(s->db, "INSERT OR REPLACE INTO thumbnail (name, channel, folder, jpeg) VALUES (?, ?, ?, ?)",
                            -1, &s->insert, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(s->db, "DELETE FROM thumbnail WHERE name = ?", -1, &s->remove, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(s->db, "SELECT jpeg FROM thumbnail WHERE name = ? AND channel = ?", -1, &s->fetch,
                            nullptr);
  }
  return rc;
}

// Opens the store when it is not open. create: make the folder and the file
// when they are missing (never the card root). 1, 0 (no store and create not
// asked), -1 (logged).
int EnsureOpen(THUMB_DB* s, const char* caller, bool create) {
  // An open store is taken as it is, without another look at the card. A caller to whom a pulled
  // card matters has to check the root itself, as thumb_db_cleanup does.
  if (s->db) return 1;
  struct stat st;
  // Tested before any folder is made, so that a store is not created below a missing card's mount
  // point.
  if (BoardStat(s->Root(), &st) != 1 || !S_ISDIR(st.st_mode)) {
    kThumbDbLog.Print(create ? -1 : 1, "%s: no card at %s\n", caller, s->Root().c_str());
    return create ? -1 : 0;
  }
  if (BoardStat(s->File(), &st) != 1) {
    if (!create) return 0;
    if (BoardMkdirs(PathDir(s->File())) != 1) {
      kThumbDbLog.Print(-1, "%s: %s cannot be made: %s\n", caller, PathDir(s->File()).c_str(), strerror(errno));
      return -1;
    }
  }
  int rc = OpenOnce(s);
  // Tried a second time only after a broken file was removed; other failures, such as a locked
  // file, leave the file in place.
  if (rc != SQLITE_OK && NotAStore(rc)) {
    DropBroken(s, caller, rc);
    rc = OpenOnce(s);
  }
  if (rc != SQLITE_OK) {
    kThumbDbLog.Print(-1, "%s: %s cannot be opened: %s\n", caller, s->File().c_str(),
                      s->db ? sqlite3_errmsg(s->db) : sqlite3_errstr(rc));
    CloseLocked(s);
    return -1;
  }
  kThumbDbLog.Print(1, "%s: %s open\n", caller, s->File().c_str());
  return 1;
}

// Result of a finished statement; a store found broken is dropped.
int Finish(THUMB_DB* s, const char* caller, int rc) {
  if (rc == SQLITE_DONE || rc == SQLITE_ROW || rc == SQLITE_OK) return 0;
  // After this branch the store is closed and its statements are null, so callers reset their
  // statement before calling Finish and use db afterwards only when it returned 0.
  if (NotAStore(rc)) {
    DropBroken(s, caller, rc);
  } else {
    kThumbDbLog.Print(-1, "%s: %s: %s\n", caller, s->File().c_str(), sqlite3_errmsg(s->db));
  }
  return THUMB_DB_ERR_IO;
}

}  // namespace

// "/mnt/mmc/Normal/A_N.tmp" and "A_N.avi" both give "A_N", and "A.b.c" gives "A". A path ending in
// "/" or a name starting with "." gives an empty key, which callers treat as no recording. 127
// bytes pass, 128 give an empty key.
std::string Key(const std::string& path_or_name) {
  size_t slash = path_or_name.rfind('/');
  std::string base = slash == std::string::npos ? path_or_name : path_or_name.substr(slash + 1);
  size_t dot = base.find('.');
  if (dot != std::string::npos) base.resize(dot);
  if (base.size() > 127) return std::string();
  return base;
}

// Goes through the roots from the highest card down and returns the first that holds the
// normalized path: "/mnt/mmc1/Normal" gives 1, "/somewhere" gives -1. FetchJpeg refuses -1, so the
// result can be handed to it unchecked.
int CardOf(const std::string& path) {
  std::string p = NormalizePath(path);
  for (int card = THUMB_DB_CARDS - 1; card >= 0; --card) {
    if (PathIsUnder(p, Stores()[card].Root())) return card;
  }
  return -1;
}

int FetchJpeg(int card, const std::string& key, int channel, std::vector<unsigned char>* jpeg) {
  // Cleared before anything can fail, so callers may judge by an empty vector alone.
  jpeg->clear();
  if (card < 0 || card >= THUMB_DB_CARDS || key.empty()) return THUMB_DB_ERR_ARG;
  THUMB_DB* s = &Stores()[card];
  std::lock_guard<std::mutex> lock(s->lock);
  int r = EnsureOpen(s, "thumb fetch", false);
  // 0 means that the card or its store file is missing, which a reader treats like a missing
  // thumbnail.
  if (r <= 0) return r;
  sqlite3_reset(s->fetch);
  sqlite3_bind_text(s->fetch, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s->fetch, 2, channel);
  int rc = sqlite3_step(s->fetch);
  if (rc == SQLITE_ROW) {
    const unsigned char* data = static_cast<const unsigned char*>(sqlite3_column_blob(s->fetch, 0));
    int size = sqlite3_column_bytes(s->fetch, 0);
    // The blob belongs to the statement and is valid only until the reset below, so it is copied
    // first.
    if (data && size > 0) jpeg->assign(data, data + size);
    sqlite3_reset(s->fetch);
    return jpeg->empty() ? 0 : 1;
  }
  sqlite3_reset(s->fetch);
  return rc == SQLITE_DONE ? 0 : Finish(s, "thumb fetch", rc);
}

}  // namespace qjthumb

using qjthumb::EnsureOpen;
using qjthumb::Finish;
using qjthumb::StoreOf;

// Opening here makes the store file early and reports a missing card. The later calls go through
// EnsureOpen again, so the handle stays usable after thumb_db_close_all.
THUMB_DB* thumb_db_open(int value) {
  if (value < 0 || value >= THUMB_DB_CARDS) {
    kThumbDbLog.Print(-1, "thumb_db_open(%d): no such card\n", value);
    return nullptr;
  }
  THUMB_DB* s = &qjthumb::Stores()[value];
  std::lock_guard<std::mutex> lock(s->lock);
  return EnsureOpen(s, "thumb_db_open", true) > 0 ? s : nullptr;
}

int thumb_db_insert(THUMB_DB* h, const THUMB_DB_RECORD* record) {
  THUMB_DB* s = StoreOf(h);
  // strnlen reads at most 256 bytes, so a path without an end is refused rather than followed; the
  // longest accepted has 255.
  if (!s || !record || !record->path || strnlen(record->path, 256) >= 256 || !record->data ||
      record->length <= 0 || record->length > THUMB_DB_MAX_JPEG) {
    kThumbDbLog.Print(-1, "thumb_db_insert: unknown store or bad record\n");
    return THUMB_DB_ERR_ARG;
  }
  std::string key = qjthumb::Key(record->path);
  if (key.empty()) {
    kThumbDbLog.Print(-1, "thumb_db_insert: no recording name in \"%s\"\n", record->path);
    return THUMB_DB_ERR_ARG;
  }
  // Only logged: the handle decides where the thumbnail goes, not the record.
  if (record->value != s->card) {
    kThumbDbLog.Print(1, "thumb_db_insert: record of card %d in the store of card %d\n", record->value, s->card);
  }
  std::lock_guard<std::mutex> lock(s->lock);
  if (EnsureOpen(s, "thumb_db_insert", true) <= 0) return THUMB_DB_ERR_IO;
  // Stored for thumb_db_cleanup, which looks for the recording in this folder.
  std::string folder = PathDir(record->path);
  sqlite3_reset(s->insert);
  sqlite3_bind_text(s->insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(s->insert, 2, record->channel);
  sqlite3_bind_text(s->insert, 3, folder.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_blob(s->insert, 4, record->data, record->length, SQLITE_TRANSIENT);
  int rc = sqlite3_step(s->insert);
  sqlite3_reset(s->insert);
  int r = Finish(s, "thumb_db_insert", rc);
  if (r == 0) {
    kThumbDbLog.Print(2, "thumb_db_insert: %s channel %d, %d bytes\n", key.c_str(), record->channel, record->length);
  }
  return r;
}

int thumb_db_delete(THUMB_DB* h, const char* name) {
  THUMB_DB* s = StoreOf(h);
  if (!s || !name || strnlen(name, 256) >= 256) {
    kThumbDbLog.Print(-1, "thumb_db_delete: unknown store or bad name\n");
    return THUMB_DB_ERR_ARG;
  }
  std::string key = qjthumb::Key(name);
  if (key.empty()) {
    kThumbDbLog.Print(-1, "thumb_db_delete: no recording name in \"%s\"\n", name);
    return THUMB_DB_ERR_ARG;
  }
  std::lock_guard<std::mutex> lock(s->lock);
  if (EnsureOpen(s, "thumb_db_delete", true) <= 0) return THUMB_DB_ERR_IO;
  // Binds the name alone, so the rows of all channels go. Deleting a name that is not stored
  // succeeds with 0 rows.
  sqlite3_reset(s->remove);
  sqlite3_bind_text(s->remove, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(s->remove);
  sqlite3_reset(s->remove);
  int r = Finish(s, "thumb_db_delete", rc);
  if (r == 0) kThumbDbLog.Print(2, "thumb_db_delete: %s (%d rows)\n", key.c_str(), sqlite3_changes(s->db));
  return r;
}

namespace {

// Keys of the files in a board folder. 1, 0 when the folder is missing, -1
// when it cannot be read.
int FolderKeys(const std::string& folder, std::set<std::string>* keys) {
  DIR* d = BoardOpendir(folder);
  // The two errors for a folder that is not there are kept apart from the others: cleanup drops
  // the rows of a missing folder but keeps those of one it cannot read.
  if (!d) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
  while (struct dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    // Cutting the extension makes a ".tmp" and its finished ".avi" count as the same recording.
    std::string key = qjthumb::Key(e->d_name);
    if (!key.empty()) keys->insert(key);
  }
  closedir(d);
  return 1;
}

}  // namespace

// Works in three steps under one lock: read all rows, find those whose key is not in their folder,
// delete them. The lock is held throughout, so a thumbnail inserted meanwhile by another thread
// waits and cannot be judged by an old listing.
int thumb_db_cleanup(THUMB_DB* h) {
  THUMB_DB* s = StoreOf(h);
  if (!s) {
    kThumbDbLog.Print(-1, "thumb_db_cleanup: unknown store\n");
    return THUMB_DB_ERR_ARG;
  }
  std::lock_guard<std::mutex> lock(s->lock);
  if (EnsureOpen(s, "thumb_db_cleanup", true) <= 0) return THUMB_DB_ERR_IO;
  // Rows by folder; a folder is listed once.
  std::vector<std::pair<std::string, std::string>> rows;  // folder, name
  sqlite3_stmt* q = nullptr;
  int rc = sqlite3_prepare_v2(s->db, "SELECT folder, name FROM thumbnail ORDER BY folder", -1, &q, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      const char* folder = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
      rows.emplace_back(folder ? folder : "", name ? name : "");
    }
  }
  sqlite3_finalize(q);
  if (rc != SQLITE_DONE) return Finish(s, "thumb_db_cleanup", rc);

  struct stat st;
  // The store may have been open since before the card was pulled. Without this test every folder
  // would look missing and all rows would be dropped.
  if (BoardStat(s->Root(), &st) != 1 || !S_ISDIR(st.st_mode)) {
    kThumbDbLog.Print(-1, "thumb_db_cleanup: %s is gone; nothing removed\n", s->Root().c_str());
    return THUMB_DB_ERR_IO;
  }
  std::vector<std::pair<std::string, std::string>> gone;
  std::string folder;
  std::set<std::string> keys;
  int listed = 0;
  for (const auto& row : rows) {
    // Rows come sorted by folder, so a change of folder is the moment to list the next one; keys
    // then serves all its rows.
    if (row.first != folder) {
      folder = row.first;
      keys.clear();
      // A folder outside this card's root, or one not written in normalized form, is not listed.
      // Its key set stays empty, so its rows are removed.
      bool ours = PathIsUnder(NormalizePath(folder), s->Root()) && NormalizePath(folder) == folder;
      listed = ours ? FolderKeys(folder, &keys) : 0;
      if (listed < 0) kThumbDbLog.Print(-1, "thumb_db_cleanup: %s cannot be read; kept\n", folder.c_str());
    }
    if (listed >= 0 && keys.count(row.second) == 0) gone.push_back(row);
  }
  // One transaction for all deletions: either all are kept or none, and the card is not synced for
  // each row.
  rc = sqlite3_exec(s->db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* del = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(s->db, "DELETE FROM thumbnail WHERE folder = ? AND name = ?", -1, &del, nullptr);
  }
  for (size_t i = 0; rc == SQLITE_OK && i < gone.size(); ++i) {
    sqlite3_bind_text(del, 1, gone[i].first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(del, 2, gone[i].second.c_str(), -1, SQLITE_TRANSIENT);
    // A recording with two channels is in gone twice. The first pass deletes both rows, the second
    // finds none and still ends with SQLITE_DONE, so gone.size() equals the rows removed.
    rc = sqlite3_step(del);
    sqlite3_reset(del);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(del);
  int end = sqlite3_exec(s->db, rc == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  // An earlier error is kept; the result of COMMIT counts only when the deletions went well.
  if (rc == SQLITE_OK) rc = end;
  int r = Finish(s, "thumb_db_cleanup", rc);
  if (r == 0) {
    kThumbDbLog.Print(1, "thumb_db_cleanup: %zu of %zu thumbnails removed from %s\n", gone.size(), rows.size(),
                      s->File().c_str());
  }
  return r;
}

// Reserves nothing: it checks its arguments and logs the count. No lock is needed, as File depends
// only on the card number.
int thumb_db_inflate(THUMB_DB* h, int count) {
  THUMB_DB* s = StoreOf(h);
  if (!s || count < 0) {
    kThumbDbLog.Print(-1, "thumb_db_inflate(%d): unknown store or bad count\n", count);
    return THUMB_DB_ERR_ARG;
  }
  kThumbDbLog.Print(1, "thumb_db_inflate: %s for %d recordings\n", s->File().c_str(), count);
  return 0;
}

int thumb_db_close_all() {
  THUMB_DB* stores = qjthumb::Stores();
  for (int i = 0; i < THUMB_DB_CARDS; ++i) {
    // Waits for a call in progress on that store, and holds one store's lock at a time.
    std::lock_guard<std::mutex> lock(stores[i].lock);
    if (stores[i].db) kThumbDbLog.Print(1, "thumb_db_close_all: %s\n", stores[i].File().c_str());
    qjthumb::CloseLocked(&stores[i]);
  }
  return 0;
}

unsigned char* thumb_fetch_whatever(const char* folder, const char* name, int channel, int* size) {
  int dummy;
  if (!size) size = &dummy;
  *size = 0;
  if (!name || strnlen(name, 256) >= 256 || (folder && strnlen(folder, 256) >= 256)) {
    kThumbDbLog.Print(-1, "thumb_fetch_whatever: missing or unterminated name or folder\n");
    return nullptr;
  }
  std::string key = qjthumb::Key(name);
  // Without a folder the range covers all cards; with one, it shrinks to the single card that
  // holds it.
  int first = 0, last = THUMB_DB_CARDS - 1;
  if (folder) {
    first = last = qjthumb::CardOf(folder);
    if (first < 0) {
      kThumbDbLog.Print(-1, "thumb_fetch_whatever: %s is on no card\n", folder);
      return nullptr;
    }
  }
  std::vector<unsigned char> jpeg;
  for (int card = first; card <= last; ++card) {
    // A failure on one card does not end the search; the next card is still tried.
    if (qjthumb::FetchJpeg(card, key, channel, &jpeg) > 0) break;
  }
  if (jpeg.empty()) {
    kThumbDbLog.Print(2, "thumb_fetch_whatever: no thumbnail of %s channel %d\n", name, channel);
    return nullptr;
  }
  // Allocated with malloc because the caller releases it with free(). An empty thumbnail has
  // already returned above, so the size is at least 1.
  unsigned char* copy = static_cast<unsigned char*>(malloc(jpeg.size()));
  if (!copy) {
    kThumbDbLog.Print(-1, "thumb_fetch_whatever: no memory for %zu bytes\n", jpeg.size());
    return nullptr;
  }
  memcpy(copy, jpeg.data(), jpeg.size());
  *size = int(jpeg.size());
  return copy;
}
