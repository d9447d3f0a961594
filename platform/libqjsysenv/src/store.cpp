// The working set of one process and its persistence.
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "libqjsysenv/libqjsysenv.h"
#include "setting_table.h"
#include "settings_file.h"
#include "sysenv_hooks.h"
#include "sysenv_log.h"

namespace {

// WPA passphrases have 8 to 63 printable ASCII characters, so the upper limit can follow from the
// buffer: 64 - 1 = 63.
constexpr int kPassMin = 8;
constexpr int kPassMax = kSysenvPassphraseSize - 1;

// Read without a lock on every hot path; written under g_lock.
std::atomic<int> g_values[SYSENV_ID_COUNT] = {
#define SYSENV_SETTING(id, name, min, max, def) def,
#define SYSENV_SPARE(id) 0,
#include "libqjsysenv/sysenv_id_list.h"
#undef SYSENV_SETTING
#undef SYSENV_SPARE
};

// The rest of the state, under g_lock.
std::mutex g_lock;
// One bit for each setting changed in this process and not yet written. A load or save overwrites
// unmarked values, so a setter that skipped its mark would lose its change.
std::bitset<SYSENV_ID_COUNT> g_dirty;
int g_counter = 0;
bool g_counter_dirty = false;
char g_pass[kSysenvPassphraseSize] = {};
bool g_pass_dirty = false;
// Must stay equal to kSysenvHttpPasswordDefault. The literal is repeated because a char array
// cannot be initialised from another array.
char g_http[kSysenvHttpPasswordSize] = "40917263";
bool g_http_dirty = false;
// Not owned and never null. Loads and saves copy the pointer under g_lock and use it after
// unlocking, so the models have to live as long as the process.
const SettingModel* g_model = &DefaultSettingModel();
// Becomes 1 after a load even when no file was found and the defaults were taken; sysenv_unload
// puts it back to 0.
std::atomic<int> g_loaded{0};

// One load or save of this process at a time (taken before g_lock).
std::mutex g_io_lock;

// Not guarded by a lock, so set it before other threads can save.
SysenvBeforeRenameHook g_before_rename = nullptr;

// A value as it may be logged.
std::string ValueText(int id, int value) {
  // Messages that show a setting's value have to pass it through here, or a secret one would end
  // up in the log.
  if (SettingIsSecret(id)) return "****";
  return std::to_string(value);
}

std::string IdText(int id) {
  const char* name = SettingIdName(id);
  return name ? std::to_string(id) + " " + name : std::to_string(id);
}

// Checks the id before it is used as an index and logs a refusal under the name of the public
// function that was called.
bool ValidId(const char* caller, int id) {
  if (id >= 0 && id < SYSENV_ID_COUNT) return true;
  kSysenvLog.Print(-1, "%s: no setting %d (ids 0-%d)\n", caller, id, SYSENV_ID_COUNT - 1);
  return false;
}

// Both limits belong to the range. The id must have been checked before, as the table is looked up
// without a test here.
bool InRange(int id, int value) {
  const SettingInfo& s = SettingInfoOf(id);
  return value >= s.min && value <= s.max;
}

// The empty string is valid and means no passphrase. Without a NUL in the first 64 bytes the
// length comes out as 64 and is refused, so nothing past the buffer is read.
bool ValidPassphrase(const char* pass) {
  size_t len = strnlen(pass, kSysenvPassphraseSize);
  if (len != 0 && (len < static_cast<size_t>(kPassMin) || len > static_cast<size_t>(kPassMax))) return false;
  // Bytes above 0x7E fail on either kind of char: where char is signed, 0x80 and up are negative
  // and fail the first test.
  for (size_t i = 0; i < len; ++i)
    if (pass[i] < 0x20 || pass[i] > 0x7E) return false;
  return true;
}

// 1 to 31 printable characters.
bool ValidHttpPassword(const char* pass) {
  // Unlike the passphrase, an empty password is refused. A buffer of 32 bytes without a NUL gives
  // 32 and is refused too.
  size_t len = strnlen(pass, kSysenvHttpPasswordSize);
  if (len == 0 || len >= static_cast<size_t>(kSysenvHttpPasswordSize)) return false;
  for (size_t i = 0; i < len; ++i)
    if (pass[i] < 0x20 || pass[i] > 0x7E) return false;
  return true;
}

void SetDefaultHttpPassword(char* out) {
  // Clears what a longer earlier password left behind, since SettingSave compares the whole buffer
  // and not just the text.
  memset(out, 0, kSysenvHttpPasswordSize);
  memcpy(out, kSysenvHttpPasswordDefault, sizeof(kSysenvHttpPasswordDefault));
}

SettingsImage DefaultImage(const SettingModel& model) {
  // The braces zero the counter and the passphrase, which have no default in the model.
  SettingsImage image{};
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) image.values[i] = model.defaults[i];
  SetDefaultHttpPassword(image.http_password);
  return image;
}

// Replaces stored values that are out of range by their defaults (logged).
void FixRanges(const char* caller, const char* file, SettingsImage* image, const SettingModel& model) {
  // Decoding does not check ranges and GetSettingValue returns what it finds, so bad values have
  // to be stopped here. Only the image is corrected; the file gets the corrected values with the
  // next save that has something to write.
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) {
    if (InRange(i, image->values[i])) continue;
    const SettingInfo& s = SettingInfoOf(i);
    kSysenvLog.Print(-1, "%s: %s: setting %s stored as %s is out of %d..%d; using its default %s\n", caller,
                     file, IdText(i).c_str(), ValueText(i, image->values[i]).c_str(), s.min, s.max,
                     ValueText(i, model.defaults[i]).c_str());
    image->values[i] = model.defaults[i];
  }
  if (image->setup_counter < 0) {
    kSysenvLog.Print(-1, "%s: %s: set-up-helper counter %d is negative; using 0\n", caller, file,
                     image->setup_counter);
    image->setup_counter = 0;
  }
  // This also catches a passphrase without a NUL. SettingGetWifipassword calls strlen on the
  // adopted copy and depends on that.
  if (!ValidPassphrase(image->passphrase)) {
    kSysenvLog.Print(-1, "%s: %s: the stored Wi-Fi passphrase is not valid; using none\n", caller, file);
    memset(image->passphrase, 0, sizeof(image->passphrase));
  }
  if (!ValidHttpPassword(image->http_password)) {
    kSysenvLog.Print(-1, "%s: %s: the stored HTTP password is not valid; using the default\n", caller, file);
    SetDefaultHttpPassword(image->http_password);
  }
}

// Reads the file, else its backup. 1 with the set in *image, or 0 when
// neither holds one (logged at missing_level).
int ReadStored(const char* caller, const SettingModel& model, SettingsImage* image, int missing_level = -1) {
  // When this returns 0, *image must not be used as it is; the callers then fill what they need
  // from defaults or from the working set.
  std::string why;
  if (ReadSettingsFile(kSysenvFile, image, &why) > 0) {
    FixRanges(caller, kSysenvFile, image, model);
    return 1;
  }
  // The backup is tried after any failure of the main file, be it missing, unreadable or damaged.
  // Both reasons are kept so that the last message can show them together.
  std::string backup_why;
  if (ReadSettingsFile(kSysenvBackupFile, image, &backup_why) > 0) {
    kSysenvLog.Print(-1, "%s: %s: %s; using the backup %s\n", caller, kSysenvFile, why.c_str(), kSysenvBackupFile);
    FixRanges(caller, kSysenvBackupFile, image, model);
    return 1;
  }
  kSysenvLog.Print(missing_level, "%s: no stored settings (%s: %s; %s: %s)\n", caller, kSysenvFile, why.c_str(),
                   kSysenvBackupFile, backup_why.c_str());
  return 0;
}

// Takes the values of image into the working set, except this process's
// unsaved changes. Under g_lock.
void AdoptUnlessDirty(const SettingsImage& image) {
  // Example: the file holds 3 and this process has set 5 without saving, so 5 stays. Relaxed
  // stores are enough because each value stands alone, but a reader without the lock may see old
  // and new values mixed during a load.
  for (int i = 0; i < SYSENV_ID_COUNT; ++i)
    if (!g_dirty[i]) g_values[i].store(image.values[i], std::memory_order_relaxed);
  if (!g_counter_dirty) g_counter = image.setup_counter;
  if (!g_pass_dirty) memcpy(g_pass, image.passphrase, sizeof(g_pass));
  if (!g_http_dirty) memcpy(g_http, image.http_password, sizeof(g_http));
}

int LoadWorkingSet(const char* caller) {
  // Held from the read to the adoption. Otherwise a save could finish in between and clear its
  // marks, and the older values read before it would then replace the saved ones.
  std::lock_guard<std::mutex> io(g_io_lock);
  const SettingModel* model;
  {
    // g_lock is held just for the copy, so setters do not wait for the disk.
    std::lock_guard<std::mutex> lock(g_lock);
    model = g_model;
  }
  SettingsImage image;
  int stored = ReadStored(caller, *model, &image);
  if (!stored) {
    image = DefaultImage(*model);
    kSysenvLog.Print(-1, "%s: loading the defaults of %s\n", caller, model->name);
  }
  {
    std::lock_guard<std::mutex> lock(g_lock);
    AdoptUnlessDirty(image);
  }
  // Set after the values are in place, so a thread that sees 1 also sees what was loaded.
  g_loaded.store(1);
  kSysenvLog.Print(1, "%s: %s\n", caller, stored ? "stored settings loaded" : "defaults loaded");
  return stored;
}

// Holds the store's file lock while it lives.
class FileLock {
 public:
  // Locks a file of its own because saving renames a new file over the settings file; a lock on
  // that one would stay with the replaced file. Threads of this process are already kept apart by
  // g_io_lock.
  FileLock() {
    // The result is not needed: if the folder cannot be made, the open below fails and ok()
    // reports it.
    BoardMkdirs("/mnt/userdata", 0755);
    fd_ = BoardOpen(kSysenvLockFile, O_RDWR | O_CREAT, 0600);
    if (fd_ < 0) return;
    // Waits until the other process lets go. A signal can interrupt the wait, which is no failure,
    // so the call is repeated.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

void SysenvSetBeforeRenameHook(SysenvBeforeRenameHook hook) { g_before_rename = hook; }

// Sets no mark, so the value is not saved on its own account and the next load replaces it.
void SysenvTestSetRawValue(int id, int value) {
  if (id >= 0 && id < SYSENV_ID_COUNT) g_values[id].store(value);
}

void SysenvRunBeforeRenameHook(const char* board_path) {
  if (g_before_rename) g_before_rename(board_path);
}

// Selects the model whose defaults apply from now on. An unknown model returns 0 but still selects
// the default one, so the store stays usable.
int SettingSetDebeg(int mode, const char* model, const char* tag) {
  const SettingModel* found = FindSettingModel(model);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    const SettingModel* use = found ? found : &DefaultSettingModel();
    // Values follow the model only until the first load; after that they may come from the file
    // and must not be reset. Unsaved changes are kept in both cases.
    if (use != g_model && !g_loaded.load()) {
      for (int i = 0; i < SYSENV_ID_COUNT; ++i)
        if (!g_dirty[i]) g_values[i].store(use->defaults[i], std::memory_order_relaxed);
    }
    g_model = use;
  }
  if (!found) {
    kSysenvLog.Print(-1, "SettingSetDebeg: unknown model \"%s\"; using the defaults of %s\n",
                     model ? model : "(none)", DefaultSettingModel().name);
    return 0;
  }
  kSysenvLog.Print(0, "SettingSetDebeg: mode %d, model %s, %s\n", mode, model, tag ? tag : "");
  return 1;
}

// Reads the main file first, like SettingLoad, and differs in its result: 1 when a stored set was
// found, 0 when the defaults were taken.
int SettingBackupLoad() { return LoadWorkingSet("SettingBackupLoad"); }

// The flag is only logged, and the result is 0 whether or not a stored set was found.
int SettingLoad(int flag) {
  kSysenvLog.Print(1, "SettingLoad(%d)\n", flag);
  LoadWorkingSet("SettingLoad");
  return 0;
}

int IsSystemSettingLoad() { return g_loaded.load(); }

// Works in three steps: copy the working set and its marks, merge the marked entries into the
// stored set under the file lock, then clear the marks of what was written. Returns 1 when saved
// or when there was nothing to save. On -1 the marks remain, so a later call tries again. The mode
// is only logged.
int SettingSave(int mode) {
  std::lock_guard<std::mutex> io(g_io_lock);
  SettingsImage mine;
  std::bitset<SYSENV_ID_COUNT> dirty;
  bool counter_dirty, pass_dirty, http_dirty;
  const SettingModel* model;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Marks and values are copied under one lock, so that each mark belongs to the value saved for
    // it.
    dirty = g_dirty;
    counter_dirty = g_counter_dirty;
    pass_dirty = g_pass_dirty;
    http_dirty = g_http_dirty;
    model = g_model;
    for (int i = 0; i < SYSENV_ID_COUNT; ++i) mine.values[i] = g_values[i].load(std::memory_order_relaxed);
    mine.setup_counter = g_counter;
    memcpy(mine.passphrase, g_pass, sizeof(mine.passphrase));
    memcpy(mine.http_password, g_http, sizeof(mine.http_password));
  }
  int changed = static_cast<int>(dirty.count()) + (counter_dirty ? 1 : 0) + (pass_dirty ? 1 : 0) +
                (http_dirty ? 1 : 0);
  // Returns before any file is touched, so no file is created when nothing was changed, even if
  // none exists yet.
  if (changed == 0) {
    kSysenvLog.Print(1, "SettingSave(%d): nothing changed\n", mode);
    return 1;
  }

  SettingsImage merged;
  {
    // Covers reading, merging and writing as one step. Without it two processes could read the
    // same old file, and the second to write would drop the changes of the first.
    FileLock file_lock;
    if (!file_lock.ok()) {
      kSysenvLog.Print(-1, "SettingSave(%d): cannot lock %s: %s\n", mode, kSysenvLockFile, strerror(errno));
      return -1;
    }
    // Another process may have saved since this one loaded: start from the
    // file and put only this process's changes on it.
    if (!ReadStored("SettingSave", *model, &merged, 1)) merged = mine;
    // Example: the file held A=1 and B=1, another process has since saved B=2, and this one set
    // A=5. The merged set has A=5 and B=2, although B is still 1 in this process.
    for (int i = 0; i < SYSENV_ID_COUNT; ++i)
      if (dirty[i]) merged.values[i] = mine.values[i];
    if (counter_dirty) merged.setup_counter = mine.setup_counter;
    if (pass_dirty) memcpy(merged.passphrase, mine.passphrase, sizeof(merged.passphrase));
    if (http_dirty) memcpy(merged.http_password, mine.http_password, sizeof(merged.http_password));
    if (WriteSettingsFile(kSysenvFile, merged) < 0) {
      kSysenvLog.Print(-1, "SettingSave(%d): %s not written; the changes stay unsaved\n", mode, kSysenvFile);
      return -1;
    }
    // Written only after the main file succeeded, so the two are never replaced at the same time.
    // A failure here is logged but the save still counts, as the main file holds the changes.
    if (WriteSettingsFile(kSysenvBackupFile, merged) < 0)
      kSysenvLog.Print(-1, "SettingSave(%d): the backup %s was not written\n", mode, kSysenvBackupFile);
  }

  {
    std::lock_guard<std::mutex> lock(g_lock);
    // A change made while the file was written stays marked.
    for (int i = 0; i < SYSENV_ID_COUNT; ++i)
      if (dirty[i] && g_values[i].load(std::memory_order_relaxed) == mine.values[i]) g_dirty[i] = false;
    // Example: the counter was saved as 5 and set to 6 during the write. The two differ, so the
    // mark stays and 6 goes out with the next save.
    if (counter_dirty && g_counter == mine.setup_counter) g_counter_dirty = false;
    if (pass_dirty && memcmp(g_pass, mine.passphrase, sizeof(g_pass)) == 0) g_pass_dirty = false;
    if (http_dirty && memcmp(g_http, mine.http_password, sizeof(g_http)) == 0) g_http_dirty = false;
    // Also brings in what other processes had saved, so a save that writes refreshes the unmarked
    // values as well.
    AdoptUnlessDirty(merged);
  }
  kSysenvLog.Print(0, "SettingSave(%d): %d changed entries saved to %s\n", mode, changed, kSysenvFile);
  return 1;
}

// Saves for exactly 1; any other value returns 1 without a save. The working set stays loaded
// either way.
int CloseSetting(int save) {
  kSysenvLog.Print(1, "CloseSetting(%d)\n", save);
  return save == 1 ? SettingSave(1) : 1;
}

// Works in memory only: the file changes with the next SettingSave. The set-up-helper counter, the
// passphrase and the HTTP password are left alone.
int MakeDefaultSetting() {
  int changed = 0;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < SYSENV_ID_COUNT; ++i) {
      if (i == SYSENV_ID_TIME_ZONE) continue;
      int def = g_model->defaults[i];
      // A value already at its default gets no mark, so the next save does not write it over
      // another process's change.
      if (g_values[i].load(std::memory_order_relaxed) == def) continue;
      g_values[i].store(def, std::memory_order_relaxed);
      g_dirty[i] = true;
      ++changed;
    }
  }
  kSysenvLog.Print(0, "MakeDefaultSetting: %d settings back to their defaults (time zone kept)\n", changed);
  return 1;
}

// Drops unsaved changes without writing them and leaves the files alone; the chosen model is kept.
// Taking g_io_lock first waits for a running load or save, which would otherwise put its values
// back after the reset.
int sysenv_unload() {
  std::lock_guard<std::mutex> io(g_io_lock);
  std::lock_guard<std::mutex> lock(g_lock);
  for (int i = 0; i < SYSENV_ID_COUNT; ++i) g_values[i].store(g_model->defaults[i], std::memory_order_relaxed);
  g_dirty.reset();
  g_counter = 0;
  g_counter_dirty = false;
  memset(g_pass, 0, sizeof(g_pass));
  g_pass_dirty = false;
  SetDefaultHttpPassword(g_http);
  g_http_dirty = false;
  g_loaded.store(0);
  kSysenvLog.Print(1, "sysenv_unload\n");
  return 1;
}

// ---- The settings-changed flag: a file that every process of the board sees ----

// Asked often by the state machine: a missing flag is the usual answer, not a
// failure worth BoardAccess's debug line.
int IsSettingUpdate() { return access(BoardPath(kSysenvUpdateFlagFile).c_str(), F_OK) == 0 ? 1 : 0; }

int SetSettingUpdate() {
  // Only the file's existence counts. O_CREAT without O_EXCL makes setting a flag that is already
  // set succeed.
  int fd = BoardOpen(kSysenvUpdateFlagFile, O_WRONLY | O_CREAT, 0644);
  // The folder may not exist yet, so it is made and the open tried once more. Mode 01777 lets
  // every user create files there but delete only their own.
  if (fd < 0 && errno == ENOENT && BoardMkdirs("/tmp", 01777) > 0)
    fd = BoardOpen(kSysenvUpdateFlagFile, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) {
    kSysenvLog.Print(-1, "SetSettingUpdate: cannot create %s: %s\n", kSysenvUpdateFlagFile, strerror(errno));
    return -1;
  }
  close(fd);
  kSysenvLog.Print(2, "SetSettingUpdate\n");
  return 1;
}

int ClearSettingUpdate() {
  // A flag that is already gone is the wanted state, so ENOENT counts as success.
  if (BoardUnlink(kSysenvUpdateFlagFile) < 0 && errno != ENOENT) {
    kSysenvLog.Print(-1, "ClearSettingUpdate: cannot remove %s: %s\n", kSysenvUpdateFlagFile, strerror(errno));
    return -1;
  }
  kSysenvLog.Print(2, "ClearSettingUpdate\n");
  return 1;
}

// ---- Numbered settings ----

int GetSettingValue(int id) {
  // One comparison covers both ends, as -1 turns into 4294967295. ValidId is then called just for
  // its message. The 0 returned can also be a real value, so callers cannot tell an error from it.
  if (static_cast<unsigned>(id) >= static_cast<unsigned>(SYSENV_ID_COUNT)) {
    ValidId("GetSettingValue", id);
    return 0;
  }
  return g_values[id].load(std::memory_order_relaxed);
}

int GetSettingDefaultValue(int id) {
  if (!ValidId("GetSettingDefaultValue", id)) return 0;
  std::lock_guard<std::mutex> lock(g_lock);
  return g_model->defaults[id];
}

// Changes the working set and marks the entry; SettingSave writes it. The id is checked first
// because the range lookup needs a valid one.
int SaveSettingValue(int id, int value) {
  if (!ValidId("SaveSettingValue", id)) return -1;
  if (!InRange(id, value)) {
    const SettingInfo& s = SettingInfoOf(id);
    kSysenvLog.Print(-1, "SaveSettingValue: setting %s refuses %s (range %d..%d)\n", IdText(id).c_str(),
                     ValueText(id, value).c_str(), s.min, s.max);
    return -1;
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // Storing the same value again returns 1 but sets no mark, so it causes no file write.
    changed = g_values[id].load(std::memory_order_relaxed) != value;
    if (changed) {
      g_values[id].store(value, std::memory_order_relaxed);
      g_dirty[id] = true;
    }
  }
  kSysenvLog.Print(2, "SaveSettingValue(%s, %s)%s\n", IdText(id).c_str(), ValueText(id, value).c_str(),
                   changed ? "" : " unchanged");
  return 1;
}

int GetAdasTypeValue(int id) {
  // Works because the ADAS switches have consecutive ids from LDWS to FCWS; a new id placed
  // between them would be accepted here.
  if (id < SYSENV_ID_ADAS_LDWS || id > SYSENV_ID_ADAS_FCWS) {
    kSysenvLog.Print(-1, "GetAdasTypeValue: %d is not an ADAS switch (%d-%d)\n", id, SYSENV_ID_ADAS_LDWS,
                     SYSENV_ID_ADAS_FCWS);
    return 0;
  }
  return GetSettingValue(id);
}

int SetAdasTypeValue(int id, int value) {
  if (id < SYSENV_ID_ADAS_LDWS || id > SYSENV_ID_ADAS_FCWS) {
    kSysenvLog.Print(-1, "SetAdasTypeValue: %d is not an ADAS switch (%d-%d)\n", id, SYSENV_ID_ADAS_LDWS,
                     SYSENV_ID_ADAS_FCWS);
    return -1;
  }
  return SaveSettingValue(id, value);
}

// ---- Named accessors ----

int GetAdasHorizonValue() { return GetSettingValue(SYSENV_ID_ADAS_HORIZON); }
int SetAdasHorizonValue(int value) { return SaveSettingValue(SYSENV_ID_ADAS_HORIZON, value); }
int GetAdasBonnetValue() { return GetSettingValue(SYSENV_ID_ADAS_BONNET); }
int SetAdasBonnetValue(int value) { return SaveSettingValue(SYSENV_ID_ADAS_BONNET, value); }
int GetAdasCenterValue() { return GetSettingValue(SYSENV_ID_ADAS_CENTER); }
int SetAdasCenterValue(int value) { return SaveSettingValue(SYSENV_ID_ADAS_CENTER, value); }
int GetAutoParkValue() { return GetSettingValue(SYSENV_ID_AUTO_PARK); }
int GetEventSoundValue(int drive, int kind) {
  // Both arguments are checked and then not used further: each valid pair reads the same setting.
  if ((drive != 0 && drive != 1) || kind < 1 || kind > 4) {
    kSysenvLog.Print(-1, "GetEventSoundValue: no event sound for drive %d, kind %d\n", drive, kind);
    return 0;
  }
  return GetSettingValue(SYSENV_ID_EVENT_SOUND);
}
int GetSpeakerVolumeValueParam(int step) {
  // The speaker's 0-100 volume of each step; step 0 is off.
  static constexpr int kStepVolume[] = {0, 30, 50, 70, 90};
  // The bound comes from the array itself, five entries for steps 0 to 4, so adding a step needs
  // no change here. Step 3 gives 70.
  if (step < 0 || step >= static_cast<int>(sizeof(kStepVolume) / sizeof(kStepVolume[0]))) {
    kSysenvLog.Print(-1, "GetSpeakerVolumeValueParam: no volume step %d\n", step);
    return 0;
  }
  return kStepVolume[step];
}
int GetSpeakerVolumeValue() { return GetSpeakerVolumeValueParam(GetSpeakerVolumeSettingValue()); }
// Goes one step up and from the highest back to the lowest: with a range of 0 to 4, step 4 becomes
// 5 and wraps to 0. Returns the new step, or -1 when it was not stored.
int SetSpeakerVolumeStep() {
  int min = 0, max = 0;
  SettingRange(SYSENV_ID_SPEAKER_VOLUME, &min, &max);
  int step = GetSpeakerVolumeSettingValue() + 1;
  if (step > max) step = min;
  return SaveSettingValue(SYSENV_ID_SPEAKER_VOLUME, step) == 1 ? step : -1;
}
int GetSecretModeValue() { return GetSettingValue(SYSENV_ID_SECRET_MODE); }
int GetSecretPassword() { return GetSettingValue(SYSENV_ID_SECRET_PASSWORD); }
int SetClearSecretModeValue() {
  // Both are attempted before the results are looked at, so a failure of the first does not leave
  // the second uncleared.
  int a = SaveSettingValue(SYSENV_ID_SECRET_MODE, 0);
  int b = SaveSettingValue(SYSENV_ID_SECRET_PASSWORD, 0);
  return a == 1 && b == 1 ? 1 : -1;
}

// ---- Further entries ----

int GetSetuphelperCounter() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_counter;
}

int SetSetuphelperCounter(int count) {
  if (count < 0) {
    kSysenvLog.Print(-1, "SetSetuphelperCounter: refused %d (negative)\n", count);
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_counter != count) {
    g_counter = count;
    g_counter_dirty = true;
  }
  return 1;
}

int SettingSetWifipassword(const char* passphrase) {
  if (!passphrase || strnlen(passphrase, kSysenvPassphraseSize) >= static_cast<size_t>(kSysenvPassphraseSize) ||
      !ValidPassphrase(passphrase)) {
    kSysenvLog.Print(-1, "SettingSetWifipassword: refused: a passphrase is empty or %d-%d printable characters\n",
                     kPassMin, kPassMax);
    return -1;
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    changed = strcmp(g_pass, passphrase) != 0;
    if (changed) {
      // The copy below takes no NUL along; the cleared buffer supplies it and keeps no rest of a
      // longer passphrase.
      memset(g_pass, 0, sizeof(g_pass));
      memcpy(g_pass, passphrase, strlen(passphrase));
      g_pass_dirty = true;
    }
  }
  kSysenvLog.Print(1, "SettingSetWifipassword: passphrase %s\n", changed ? "changed" : "unchanged");
  return 1;
}

int SettingGetWifipassword(char* out, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  int len = static_cast<int>(strlen(g_pass));
  // The NUL needs room too: 8 characters take a size of 9. With no passphrase set, out gets an
  // empty string and the result is 0.
  if (!out || size <= len) {
    kSysenvLog.Print(-1, "SettingGetWifipassword: no room for the passphrase (%d bytes given)\n", out ? size : 0);
    return -1;
  }
  memcpy(out, g_pass, static_cast<size_t>(len) + 1);
  return len;
}

int SettingSetHttpPassword(const char* password) {
  if (!password || !ValidHttpPassword(password)) {
    kSysenvLog.Print(-1, "SettingSetHttpPassword: refused: a password is 1-%d printable characters\n",
                     kSysenvHttpPasswordSize - 1);
    return -1;
  }
  bool changed;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    changed = strcmp(g_http, password) != 0;
    if (changed) {
      memset(g_http, 0, sizeof(g_http));
      memcpy(g_http, password, strlen(password));
      g_http_dirty = true;
    }
  }
  kSysenvLog.Print(1, "SettingSetHttpPassword: password %s\n", changed ? "changed" : "unchanged");
  return 1;
}

int SettingGetHttpPassword(char* out, int size) {
  std::lock_guard<std::mutex> lock(g_lock);
  int len = static_cast<int>(strlen(g_http));
  if (!out || size <= len) {
    kSysenvLog.Print(-1, "SettingGetHttpPassword: no room for the password (%d bytes given)\n", out ? size : 0);
    return -1;
  }
  memcpy(out, g_http, static_cast<size_t>(len) + 1);
  return len;
}

// Reads the stored password instead of the working set: it sees what another process has saved,
// but not this process's unsaved change. The working set and its marks stay as they are.
int SettingReadHttpPassword(char* out, int size) {
  // Asks for the full 32 bytes whatever the real length, so a call cannot start failing when the
  // password gets longer.
  if (!out || size < kSysenvHttpPasswordSize) {
    kSysenvLog.Print(-1, "SettingReadHttpPassword: no room for the password (%d bytes given)\n", out ? size : 0);
    return -1;
  }
  const SettingModel* model;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    model = g_model;
  }
  SettingsImage image;
  // Without a stored set only this field is filled, which is enough as no other part of the image
  // is read.
  if (!ReadStored("SettingReadHttpPassword", *model, &image, 1)) SetDefaultHttpPassword(image.http_password);
  memset(out, 0, static_cast<size_t>(size));
  // Copies at most 31 bytes, so the last byte cleared above remains as the NUL.
  memcpy(out, image.http_password, strnlen(image.http_password, kSysenvHttpPasswordSize - 1));
  return static_cast<int>(strlen(out));
}
