// Recording file manager: the folders of one memory card, their shares of the
// card, the deletion of the oldest recordings and the pre-allocated reserved
// files.
//
// One manager (handle) per card root ("/mnt/mmc", "/mnt/mmc1"). Each folder
// record names a folder directly under the root and its kind:
// - a share kind (m_sizeAllocType 1) owns m_ratio percent of the card's size,
//   cut into slots of its fixed file size; when no slot is free the oldest
//   recording of the folder is deleted. With m_useRename every free slot is a
//   reserved file (prefix, digits, ".", extension: ".TFF_RECORDRESERVED0001.SYS")
//   of the fixed size, which the next new file is renamed from, so the writer
//   finds it pre-allocated. A slot handed out again is always a new file that
//   reads as zeros, never the remains of an earlier recording.
// - a count kind (m_sizeAllocType 2) keeps at most m_fileNum files (0: no
//   bound) and needs m_minFreeSize bytes free on the card; it never deletes.
//
// Every path handed in or out (records, callbacks, logs) is a board path
// ("/mnt/mmc/Normal/..."); the board layer resolves it at each system call.
// Results: 0 success; -1 failure, -2 invalid argument or unknown handle, -3 no
// file may be made (count kind full), -4 I/O error. A null handle never
// crashes. All functions are thread-safe; callbacks never run while the
// manager holds a lock.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

inline constexpr int JNX_FILEMAN_MAX_RECORDS = 10;
// Size of the path buffers handed to the callbacks, with the NUL.
inline constexpr int JNX_FILEMAN_PATH_MAX = 128;

enum {
  JNX_FILEMAN_OK = 0,
  JNX_FILEMAN_ERR = -1,
  JNX_FILEMAN_ERR_ARG = -2,
  JNX_FILEMAN_ERR_FULL = -3,
  JNX_FILEMAN_ERR_IO = -4,
};

enum {
  JNX_FILEMAN_ALLOC_SHARE = 1,  // m_sizeAllocType: share of the card by m_ratio
  JNX_FILEMAN_ALLOC_COUNT = 2,  // m_sizeAllocType: at most m_fileNum files
};

// Repair callback of a folder: called at init for each recording left with
// the extension "tmp", with its path in a writable buffer of
// JNX_FILEMAN_PATH_MAX bytes; it may rename the file and write the new path
// into the buffer. Its result is only logged.
typedef int (*JNX_FileMan_RecoveryFunc)(char* path);

// Name builder handed to the new-file operation: writes the new file's path
// (folder, "/", name) into output, which holds JNX_FILEMAN_PATH_MAX bytes. 0 on
// success.
typedef int (*JNX_FileMan_MakeNameFunc)(char* output, const char* folder, const struct tm* time,
                                        const char* letter, int channel, const char* ext);

// Called for every file the manager deletes, with its path and the card's
// index (0 for "/mnt/mmc", 1 for "/mnt/mmc1": the number that ends the root's
// last name). It runs on the thread of the call that deleted the file, after
// the manager let go of its lock, so two calls may report at the same time.
// The result is ignored.
typedef int (*JNX_FileMan_RemovedFunc)(const char* path, int value);

// One folder record (184 bytes on the 32-bit board). Fields not listed as
// used are passed through and logged only.
struct JNX_FILEMAN_INFO {
  const char* m_mainPath;        // folder name under the root (no "/")
  int32_t m_useNewfolder;        // sub-folders: not supported, must be 0
  int32_t m_ratio;               // share kinds: percent of the card
  int32_t m_sizeAllocType;       // JNX_FILEMAN_ALLOC_SHARE or _COUNT
  int32_t f16;
  int32_t f20;
  int64_t m_fileSize;            // fixed (pre-allocated) file size, 0: none
  int64_t m_fileNum;             // count kinds: most files, 0: no bound
  int64_t m_minFreeSize;         // count kinds: bytes that must be free
  int32_t m_fileNumPerFolder;    // sub-folder size (no sub-folders: logged)
  int32_t m_useRename;           // 1: free slots are reserved files
  int32_t m_recMode;             // mode bit that names the folder in the calls
  const char* m_folderPattern;   // sub-folder names (compiled, not used)
  const char* m_filePattern;     // recording names
  const char* m_reservedPattern; // reserved-file names
  const char* m_reservedExt;     // "SYS"
  int32_t m_reservedPrefixLen;   // 19
  int32_t m_reservedDigits;      // 4
  const char* m_reservedPrefix;  // ".TFF_RECORDRESERVED"
  int32_t f88;
  int32_t f92;
  int32_t f96;
  int32_t f100;
  int64_t f104;                  // the kind's fixed file size (slot size when m_fileSize is 0)
  int32_t f112[11];
  int32_t m_enableFileLoggin;
  JNX_FileMan_RecoveryFunc m_recoveryCB;
  uint8_t f164;
  uint8_t f165[11];
  uint8_t m_NoNameFeatureCheck;
  uint8_t f177;
  uint8_t f178[6];
};

// The extra block of the first card (136 bytes): 128 bytes, then the size
// limit of a file that is not pre-allocated (logged only).
struct JNX_FILEMAN_EXTRA {
  uint8_t f0[128];
  uint64_t f128;
};

#if UINTPTR_MAX == 0xffffffffu
static_assert(sizeof(JNX_FILEMAN_INFO) == 184, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, m_fileSize) == 24, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, m_useRename) == 52, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, m_reservedPrefix) == 84, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, f104) == 104, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, m_recoveryCB) == 160, "folder record");
static_assert(offsetof(JNX_FILEMAN_INFO, m_NoNameFeatureCheck) == 176, "folder record");
#endif
static_assert(sizeof(JNX_FILEMAN_EXTRA) == 136, "extra block");

// A folder of a manager (JNX_FileMan_GetHandleMain).
struct JNX_FILEMAN_FOLDER;

// The handle of one card's manager.
struct JNX_FILEMAN {
  // New file of the folder of mode: frees a slot (deleting the oldest
  // recording of that folder when none is free), calls make_name(output,
  // folder path, time, letter, channel, ext) and, with the rename flag, puts a
  // pre-allocated file of the fixed size at the new path. 0 with the path in
  // output; otherwise output is empty (-3: a count kind is full or the card
  // lacks its free size).
  int (*NewFile)(JNX_FILEMAN* h, int mode, const struct tm* time, const char* letter, int channel,
                 const char* ext, char* output, JNX_FileMan_MakeNameFunc make_name);
  // A file of the folder of mode is finished. bad 0 (good) or < 0 (kept): a
  // path ending in ".tmp" is renamed to the extension ext. bad > 0: the file
  // is deleted (removal callback) and its slot becomes a fresh reserved file.
  int (*FileDone)(JNX_FILEMAN* h, int mode, const char* path, const char* ext, int channel, int bad);
  // Number of recordings in all folders.
  int (*GetFileNum)(JNX_FILEMAN* h);
};

// Sets up the folders of root from count records (1..10): makes missing
// folders, counts recordings and reserved files, repairs leftover ".tmp"
// recordings through the records' repair callbacks and lays out the reserved
// files. flags: 0. extra: the first card's extra block, or null. The handle,
// also when the card needs formatting (JNX_FileMan_IsNeedFormat); null for
// invalid records (logged).
JNX_FILEMAN* JNX_FileMan_Init(const char* root, const JNX_FILEMAN_INFO* records, int count, int flags,
                              const JNX_FILEMAN_EXTRA* extra);
// 0, or -2 for an unknown handle.
int JNX_FileMan_DeInit(JNX_FILEMAN* h);
// 1 when the card must be formatted: the root is missing or not writable, a
// folder name is taken by something that is not a folder, or a share kind's
// part of the card cannot hold one file of its fixed size. 0 otherwise, -2.
int JNX_FileMan_IsNeedFormat(JNX_FILEMAN* h);
// Path of the newest recording by the time in its name, or null. The text
// stays valid until the next call with this handle.
const char* JNX_FileMan_GetLatestFilePath(JNX_FILEMAN* h);
// Recordings of the folder of mode kind (0: all folders); -2.
int JNX_FileMan_GetTotalFileNum(JNX_FILEMAN* h, int kind);
// The callback for every deleted file (null: none). 0.
int JNX_FileMan_SetRecFileRemovedCB(JNX_FileMan_RemovedFunc cb);
// Number of managers set up.
int JNX_FileMan_GetHandleNum();
// The folder of mode kind of the manager of card index card, or null.
JNX_FILEMAN_FOLDER* JNX_FileMan_GetHandleMain(int card, int kind);
// The folder's path, or null.
const char* JNX_FileMan_GetPath(JNX_FILEMAN_FOLDER* folder);
// Next recording name of the folder, newest first; *more is 1 while names
// remain after this one. After the last name (or with none) the next call
// starts again from the newest. flags: 0. The text stays valid until the call
// that starts again.
const char* JNX_FileMan_GetRecFileNameAll(JNX_FILEMAN_FOLDER* folder, int flags, int* more);
// Deletes the file name in the folder path when that lies in a folder of a
// manager after "..", "." and links are resolved (the file itself must not be
// a link or a reserved file). 0; -1 refused, -2 invalid, -4 not deleted.
int JNX_FileMan_DeleteFile(const char* path, const char* name, int flags);
