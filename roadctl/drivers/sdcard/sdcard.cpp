// The memory-card driver: finds the card's block device, mounts it at
// "/mnt/mmc", classifies it once at start, follows the kernel's hot-plug
// events and formats on request.
#include "drivers/sdcard/sdcard.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/board_command.h"
#include "board/board_file.h"
#include "board/board_mount.h"
#include "drivers/base/driver_trace.h"
#include "drivers/base/event_banner.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/posts/app_posts.h"

namespace {

// Keeps one card's state on a worker thread: the first pass opens the event socket, searches for
// the device, mounts and classifies it and tells the app, and later passes each wait briefly for
// one kernel message. FindDevice fills the device and mount paths that Mount, UmountSlot and
// Format depend on; empty paths mean no card was found. Format, Umount and the getters run on the
// caller's thread and share status, mount kind and sizes with the worker through atomics.
constexpr int kPeriodMs = 100;
constexpr int kFindTries = 5;
constexpr int kFindPauseMs = 500;
// Includes the extra round in which Mount confirms a vfat mount.
constexpr int kMountAttempts = 20;
constexpr int kUmountAttempts = 11;
constexpr int kUmountPauseMs = 100;
constexpr int kSocketRetryMs = 100;
// 7 * 1024 MB; a smaller total is classified as not supported.
constexpr int kSmallestMB = 7168;
constexpr int kMessageSize = 4096;
constexpr size_t kTextMax = 255;
constexpr int kBootRecordSize = 512;
// The partition table starts at byte 446 of the boot record and the type is byte 4 of an entry, so
// entry 1 has it at 450.
constexpr int kPartitionTypeAt = 450;
constexpr uint8_t kFat32Lba = 0x0C;

constexpr const char* kDiskName = "mmcblk0";
constexpr const char* kMountDir = "/mnt/mmc";
constexpr const char* kSlotFile = "/sys/devices/platform/soc/sdc0/sunxi_insert";
constexpr const char* kDriveLevelFile = "/sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel";
constexpr const char* kExtCsdPattern = "/sys/kernel/debug/mmc0/mmc*/ext_csd";
constexpr const char* kCsdFile = "/sys/block/mmcblk0/device/csd";
constexpr const char* kMountsFile = "/proc/mounts";


// Null means BoardUeventOpen. The worker reads this plain pointer, so set it before a driver is
// constructed.
int (*g_socket_open)() = nullptr;
// Atomic because Pause runs on the worker as well as on threads that call Format or Umount.
std::atomic<void (*)(int)> g_pause{nullptr};

// A device file read as "cat FILE" would give it: a missing file reads as
// no text. 1 text (maybe empty), 0 no text, -1 the file is there but
// cannot be read.
int ReadText(const std::string& path, std::string* text) {
  int r = BoardReadLine(path, text, kTextMax);
  if (r > 0) return 1;
  // errno counts only when the read failed, so r == 0 is tested first.
  if (r == 0 || errno == ENOENT || errno == ENOTDIR) return 0;
  return -1;
}

}  // namespace

void CSDcard::SetSocketOpenForTest(int (*open_fn)()) { g_socket_open = open_fn; }
void CSDcard::SetPauseForTest(void (*pause_fn)(int ms)) { g_pause.store(pause_fn); }

// The driver's waits: in 1 ms steps that end early when the worker stops.
void CSDcard::Pause(int ms) {
  void (*fn)(int) = g_pause.load();
  if (fn) {
    fn(ms);
  } else {
    Sleep(ms);
  }
}

CSDcard::CSDcard(int id, const char* name, const char* model) : CDriver(id, name, "BB_DEBUG_SDCARD") {
  DrvTrace("CSDcard(%d, %s, %s)", id, name, model ? model : "-");
  // At most sizeof(label) - 1 bytes are copied, so the last byte must already be zero to end a
  // long name.
  if (model) strncpy(label, model, sizeof(label) - 1);
  DrvDebug(0, "%s, ID:%d, Dbg:%d, label:%s\n", this->name, this->id, debugLevel, label);
  Init();
}

CSDcard::~CSDcard() {
  Destroy();
  Exit();
}

int CSDcard::Init() {
  // The worker waits in select for up to the period; Pass runs while
  // disabled too, so that events are drained.
  int r = StartThread<CSDcard>(0, true);
  // WaitEvent uses this as its select timeout.
  period = kPeriodMs;
  return r;
}

int CSDcard::Exit() {
  int r = 1;
  // A worker that ended itself after a failed start is joined here. joined_ keeps a second Exit
  // from joining the same thread again, which is undefined.
  if (ended_.load() && threadError == 0 && !joined_) {
    pthread_join(thread, nullptr);
    joined_ = true;
  } else {
    r = CDriver::Exit();
  }
  // Comes after the thread step because the worker selects on this descriptor.
  CloseSocket();
  return r;
}

void CSDcard::CloseSocket() {
  // The exchange takes the descriptor and leaves -1 in one step, so repeated or concurrent calls
  // close it once.
  int fd = socketFd.exchange(-1);
  if (fd >= 0) BoardUeventClose(fd);
}

// True means refused. Each caller then returns its own failure value: 0, -1 or null.
bool CSDcard::BadIndex(const char* op, int index) {
  if (index == 0) return false;
  DrvDebug(-1, "%s sd index error : %d\n", op, index);
  return true;
}

void CSDcard::Event(int index, const char* word) {
  DrvEventBanner(this, "[EVENT] SD%d %s", index, word);
}

void CSDcard::StatusBanner(int sd1, int sd2, int sd2Size) {
  DrvEventBanner(this, "[EVENT] SD STATUS(SD0:%d,%dM,SD1:%d,%dM)", sd1, totalMB.load(), sd2, sd2Size);
}

// ---------------------------------------------------------------- worker

void CSDcard::Pass() {
  // The start work is done on the worker, not in the constructor, because the socket retries and
  // the device search can take seconds.
  if (!started_) {
    started_ = true;
    if (!StartUp()) {
      // The thread ends here: nothing was detected, status stays -1.
      ended_.store(true);
      // ended_ is stored before this, so a thread that sees ownAlive at 0 through an acquiring
      // load also sees that the worker ended by itself.
      __atomic_store_n(&ownAlive, 0, __ATOMIC_RELEASE);
      __atomic_store_n(&enable, 0, __ATOMIC_RELEASE);
    }
    return;
  }
  WaitEvent();
}

int CSDcard::StartUp() {
  int retry = 0;
  // There is no retry limit: the loop ends with an open socket or when the driver is stopped.
  while (true) {
    int fd = g_socket_open ? g_socket_open() : BoardUeventOpen();
    if (fd > 0) {
      socketFd.store(fd);
      break;
    }
    int err = errno;
    DrvDebug(-1, "socket(%d). socket error(%d, %s). RETRY(%d)\n", fd, err, strerror(err), retry++);
    // Descriptor 0 is treated as a failure here but is a real open descriptor, so it is closed
    // before the next try.
    if (fd == 0) close(fd);
    Pause(kSocketRetryMs);
    if (!isAlive()) return 0;
  }
  // Bound before the device search, so an event for a card inserted meanwhile waits in the socket
  // for a later pass.
  if (BoardUeventBind(socketFd.load()) <= 0) {
    int err = errno;
    DrvDebug(-1, "bind error(%d, %s).\n", err, strerror(err));
    CloseSocket();
    return 0;
  }
  DrvDebug(0, "m_socketFd : %d\n", socketFd.load());
  // SDMountCheck measures the disk only as its last step, so a card refused earlier, or an exFAT
  // one, reports sizes of 0.
  totalMB = 0;
  clusterKB = 0;
  freeMB = 0;
  int found = FindDevice(0);
  mountKind = 0;
  if (found) {
    // Provisional: SDMountCheck replaces it for a card that it refuses or finds to be exFAT, and
    // leaves it alone for an accepted one. The order of these two lines therefore matters.
    status = SD_STATUS_READY;
    SDMountCheck(0);
  } else if (!SDInsertCheck(0)) {
    status = SD_STATUS_EMPTY;
    Event(0, "EMPTY");
  } else {
    DrvDebug(-1, "SD%d device is not found. but sd is insterted. What???\n", 0);
    // Also reached when the slot file exists but cannot be read, since SDInsertCheck then answers
    // 1.
    status = SD_STATUS_ERROR;
    Event(0, "ERROR");
  }
  // Sent after classification, so both the banner and the app message carry the final status.
  StatusBanner(status.load(), -1, 0);
  SDCARD_MASSAGE m{status.load(), totalMB.load(), -1, 0};
  AppUiSDStatusCommand(APP_MSG_ID_UI_SD_STATUS, m);
  return 1;
}

void CSDcard::WaitEvent() {
  int fd = socketFd.load();
  if (fd < 0) {
    // Without a socket nothing would block, so the pause keeps the loop from spinning.
    Pause(period);
    return;
  }
  fd_set set;
  // select changes the set, and may change the timeout, so both are built anew on each pass.
  FD_ZERO(&set);
  FD_SET(fd, &set);
  // 100 ms becomes 100000 microseconds. tv_usec must stay below one million, so period has to stay
  // below 1000.
  timeval tv{0, period * 1000};
  int r = select(fd + 1, &set, nullptr, nullptr, &tv);
  if (r < 0) {
    int err = errno;
    if (err != EINTR) DrvDebug(-1, "Select Error(%d, %s)!!!\n", err, strerror(err));
    return;
  }
  if (r == 0 || !FD_ISSET(fd, &set)) return;
  char buf[kMessageSize];
  memset(buf, 0, sizeof(buf));
  bool fromKernel = false;
  // One byte is held back, so the zeroed buffer always ends in a terminator and the string
  // searches in OnMessage stay inside it.
  ssize_t len = BoardUeventReceive(fd, buf, sizeof(buf) - 1, &fromKernel);
  if (len < 0) {
    int err = errno;
    DrvDebug(-1, "recvmsg error(%d, %s).\n", err, strerror(err));
    return;
  }
  // Drained without effect while disabled.
  if (!IsEnable()) return;
  // The status and mount follow kernel messages alone.
  if (!fromKernel) {
    DrvDebug(-1, "uevent from a sender other than the kernel ignored(%d) : %.64s\n", static_cast<int>(len), buf);
    return;
  }
  DrvDebug(4, "len - %d, buf - %s\n", static_cast<int>(len), buf);
  OnMessage(buf, static_cast<int>(len));
}

// A kernel event is a header such as "add@" plus the device path, followed by zero-separated
// fields. The string searches stop at the first zero, so they look at the header only.
void CSDcard::OnMessage(const char* buf, int len) {
  bool card = strstr(buf, "mmcblk0") || strstr(buf, "mmcblk1");
  if (strstr(buf, "add@")) {
    if (!card) return;
    DrvDebug(0, "Mount MSG(%d, index:%d) : %s\n", len, 0, buf);
    if (!FindDevice(0)) {
      DrvDebug(-1, "SD%d is inserted. but device is not found.\n", 0);
      return;
    }
    Mount(0);
    int s = status.load();
    // A partitioned card can raise one event for the disk and one for its partition, and both
    // names contain "mmcblk0". The first makes the card READY and the second stops here, so the
    // app is told once.
    if (s == SD_STATUS_READY || s == SD_STATUS_EXFAT) {
      DrvDebug(0, "SD[%d] is already ready(READY)\n", 0);
      return;
    }
    status = SD_STATUS_READY;
    Event(0, "READY");
    AppUiParamCommand(APP_MSG_ID_UI_SD_RE_INSERT, 0);
  } else if (strstr(buf, "remove@") && card) {
    // Cleared even for a repeated removal, so a later UmountSlot skips the card.
    mountKind = 0;
    DrvDebug(0, "Umount SD%d MSG(%d) : %s\n", 0, len, buf);
    // The status also filters duplicates: after the first removal event it is EMPTY and the next
    // one is only logged.
    if (status.load() != SD_STATUS_EMPTY) {
      status = SD_STATUS_EMPTY;
      Event(0, "REMOVE");
      AppUiParamCommand(APP_MSG_ID_SYSTEM_SD_REMOVE, 0);
    } else {
      DrvDebug(0, "SD[%d] is already removed(NO DISK)\n", 0);
    }
  }
}

// ---------------------------------------------------------------- device and mount

int CSDcard::FindDevice(int index) {
  int retry = 0;
  for (; retry < kFindTries; ++retry) {
    snprintf(blockName, sizeof(blockName), "%sp1", kDiskName);
    snprintf(devicePath, sizeof(devicePath), "/dev/%sp1", kDiskName);
    if (BoardAccess(devicePath, F_OK) > 0) break;
    snprintf(blockName, sizeof(blockName), "%s", kDiskName);
    snprintf(devicePath, sizeof(devicePath), "/dev/%s", kDiskName);
    if (BoardAccess(devicePath, F_OK) > 0) break;
    // Clears the names just tried, so a failed search leaves empty paths, which Mount, UmountSlot
    // and Format check for.
    blockName[0] = devicePath[0] = mountPath[0] = '\0';
    if (retry + 1 < kFindTries) {
      Pause(kFindPauseMs);
      if (!isAlive()) {
        // Makes the test after the loop read as not found when the driver is stopped during the
        // pause.
        retry = kFindTries;
        break;
      }
      DrvDebug(0, "SDcard[%d] %d(retry:%d). SD found retry.\n", index, 0, retry);
    }
  }
  int found = retry < kFindTries ? 1 : 0;
  if (found) snprintf(mountPath, sizeof(mountPath), "%s", kMountDir);
  DrvDebug(0, "SDcard[%d] %d(retry:%d) - mmc:%s, dev:%s, mount:%s\n", index, found, retry, blockName, devicePath,
           mountPath);
  return found;
}

// Each round first asks statfs what is mounted and returns 1 if it is FAT or FUSE; otherwise it
// unmounts and tries vfat, then exFAT. For an unmounted FAT card, round 0 mounts it and round 1
// confirms it. mountKind ends as 1 for FAT or 2 for exFAT.
int CSDcard::Mount(int index) {
  for (int attempt = 0; attempt < kMountAttempts; ++attempt) {
    mountKind = 0;
    // Paths are empty until FindDevice succeeds.
    if (!devicePath[0] || !mountPath[0]) {
      DrvDebug(-1, "SD[%d] is NULL. mount skip. retry:%d\n", index, attempt);
      continue;
    }
    struct statfs st;
    memset(&st, 0, sizeof(st));
    // statfs also succeeds on a bare directory and then describes the file system beneath it, so
    // the type has to be checked too.
    int ret = BoardStatfs(mountPath, &st);
    int err = errno;
    uint32_t type = ret > 0 ? static_cast<uint32_t>(st.f_type) : 0;
    if (ret > 0 && type == kBoardFatMagic) {
      mountKind = 1;
      DrvDebug(0, "SD[%d] is FAT(%s:0x%x). already sd is mount(%d).\n", index, mountPath, type, attempt);
      return 1;
    }
    if (ret > 0 && type == kBoardFuseMagic) {
      mountKind = 2;
      DrvDebug(0, "SD[%d] is exFAT(%s:0x%x). already sd is mount(%d).\n", index, mountPath, type, attempt);
      return 1;
    }
    DrvDebug(0, "SD[%d] mount try(%d).(ret:%d, f_type:%x). error:%d(%s)\n", index, attempt, ret, type, err,
             strerror(err));
    // Clears whatever else is mounted there before the new mount; a failure is normal when nothing
    // is.
    BoardUmount(mountPath);
    sync();
    if (BoardMount(devicePath, mountPath, "vfat", 0, "") > 0) {
      sync();
      mountKind = 1;
      DrvDebug(0, "SD[%d] vfat mount ok(%d). (mount:%s -> %s)\n", index, attempt, devicePath, mountPath);
      // Goes round again instead of returning, so that statfs confirms the mount.
      continue;
    }
    BoardCommand exfat("mount.exfat");
    // "nonempty" lets FUSE mount over a directory that already holds files.
    exfat.Arg("-o").Arg("nonempty").Path(devicePath).Path(mountPath);
    exfat.Run();
    sync();
    memset(&st, 0, sizeof(st));
    // The command's own result is not used; the file system type found at the mount point decides.
    if (BoardStatfs(mountPath, &st) > 0 && static_cast<uint32_t>(st.f_type) == kBoardFuseMagic) {
      mountKind = 2;
      DrvDebug(0, "SD[%d] exfat mount ok(%d). (mount:%s -> %s)\n", index, attempt, devicePath, mountPath);
      return 1;
    }
    err = errno;
    DrvDebug(-1, "SD[%d] mount failed. retry:%d, error:%d(%s)\n", index, attempt, err, strerror(err));
  }
  return 0;
}

// Returns 1 when the card was unmounted or there was nothing to unmount, and 0 only after every
// attempt failed.
int CSDcard::UmountSlot(int index) {
  BoardCommand("ps").Run();
  DrvDebug(0, "Umount. status:%d, index:%d, path:%s, %d\n", status.load(), index, mountPath, mountKind.load());
  if (mountKind.load() == 0 || !mountPath[0]) {
    DrvDebug(0, "SD[%d] is NULL. umount skip.\n", index);
    return 1;
  }
  struct statfs st;
  memset(&st, 0, sizeof(st));
  int ret = BoardStatfs(mountPath, &st);
  uint32_t type = ret > 0 ? static_cast<uint32_t>(st.f_type) : 0;
  if (ret <= 0 || (type != kBoardFatMagic && type != kBoardFuseMagic)) {
    DrvDebug(0, "SD[%d] is Not FAT(%s - %d, %x). umount skip.\n", index, mountPath, ret, type);
    return 1;
  }
  DrvDebug(0, "SD[%d] is FAT(%s). umount try.\n", index, mountPath);
  // Each attempt flushes and waits 100 ms first, so a mount that stays busy takes at least 1.1
  // seconds.
  for (int n = 1; n <= kUmountAttempts; ++n) {
    sync();
    Pause(kUmountPauseMs);
    if (BoardUmount(mountPath) > 0) {
      mountKind = 0;
      DrvDebug(0, "SD[%d] is FAT(%s). umount ok(%d).\n", index, mountPath, n);
      return 1;
    }
    int err = errno;
    if (n < kUmountAttempts) {
      DrvDebug(-1, "umount retry[%d]. error:%d(%s)\n", n, err, strerror(err));
      DrvDebug(-1, "==================================================\n");
      // Lists the processes that hold the mount, to show in the log why it is busy. Skipped after
      // the last attempt.
      BoardCommand fuser("fuser");
      fuser.Arg("-m").Path(mountPath);
      fuser.Run();
      DrvDebug(-1, "==================================================\n");
    }
  }
  mountKind = 0;
  DrvDebug(-1, "Fail, umount(%d).\n", kUmountAttempts);
  return 0;
}

// Sizes come from whole multiples of 1024 blocks: with 32768-byte blocks the cluster is 32 KB, and
// 500000 blocks give 500000 / 1024 = 488, times 32 = 15616 MB. Dividing first keeps the product
// small, at the cost of rounding down. If statfs fails, all three figures stay 0.
int CSDcard::DiskSize(int index) {
  totalMB = 0;
  clusterKB = 0;
  freeMB = 0;
  struct statfs st;
  memset(&st, 0, sizeof(st));
  if (BoardStatfs(mountPath, &st) <= 0) {
    int err = errno;
    DrvDebug(-1, "SD[%d] DiskSize. %s statfs error:%d(%s)\n", index, mountPath, err, strerror(err));
    return 0;
  }
  DrvDebug(3, "f_type    - %x\n", static_cast<uint32_t>(st.f_type));
  DrvDebug(3, "f_bsize   - %ld\n", static_cast<long>(st.f_bsize));
  DrvDebug(3, "f_blocks  - %llu\n", static_cast<unsigned long long>(st.f_blocks));
  DrvDebug(3, "f_bfree   - %llu\n", static_cast<unsigned long long>(st.f_bfree));
  DrvDebug(3, "f_bavail  - %llu\n", static_cast<unsigned long long>(st.f_bavail));
  DrvDebug(3, "f_files   - %llu\n", static_cast<unsigned long long>(st.f_files));
  DrvDebug(3, "f_ffree   - %llu\n", static_cast<unsigned long long>(st.f_ffree));
  DrvDebug(3, "f_namelen - %d\n", static_cast<int>(st.f_namelen));
  int32_t cluster = static_cast<int32_t>(st.f_bsize / 1024);
  clusterKB = cluster;
  if (st.f_blocks > 0) {
    totalMB = static_cast<int32_t>(static_cast<uint32_t>(st.f_blocks / 1024) * static_cast<uint32_t>(cluster));
    freeMB = static_cast<int32_t>(static_cast<uint32_t>(st.f_bavail / 1024) * static_cast<uint32_t>(cluster));
  }
  DrvDebug(0, "SD[%d] DiskSize:%d MBytes, FreeSize:%d MBytes, Cluster:%d KBytes\n", index, totalMB.load(),
           freeMB.load(), clusterKB.load());
  return totalMB.load();
}

// The options of the device's own line of the mount table ("ro,..." when
// read-only), as "mount | grep DEV | awk" gave them.
int CSDcard::ReadOnlyCheck(int index) {
  // Returns 0 for read-only, 1 when the options do not start with "ro" or the device has no line,
  // and -1 when the table cannot be opened. SDMountCheck refuses the card on 0 alone.
  FILE* f = BoardFopen(kMountsFile, "r");
  if (!f) {
    DrvDebug(-1, "SD%d Read-Only Check. Result:%d(%s)\n", index, -1, "");
    return -1;
  }
  std::string text;
  char line[512];
  while (fgets(line, sizeof(line), f)) {
    char dev[256], dir[256], type[64], opts[256];
    // Each width is one less than its buffer, which leaves room for the terminator.
    if (sscanf(line, "%255s %255s %63s %255s", dev, dir, type, opts) == 4 && strcmp(dev, devicePath) == 0) {
      text.assign(opts, strnlen(opts, kTextMax));
      break;
    }
  }
  fclose(f);
  int result = 1;
  // Only the start is compared: "ro,relatime" matches, while "rw,errors=remount-ro" does not.
  if (text.compare(0, 2, "ro") == 0) {
    DrvDebug(-1, "SD%d Read-Only detected(%s)\n", index, text.c_str());
    result = 0;
  }
  DrvDebug(0, "SD%d Read-Only Check. Result:%d(%s)\n", index, result, text.c_str());
  return result;
}

// Tries the two sources in order, and the first one that yields text decides. A source that is
// missing, unreadable or without text passes the turn to the next; if none answers, the result is
// 0.
int CSDcard::WriteProtectCheck(int index) {
  if (BadIndex("WriteProtectCheck", index)) return 0;
  const char* sources[2] = {kExtCsdPattern, kCsdFile};
  int result = 0;
  const char* used = "";
  for (const char* source : sources) {
    std::string file = source;
    if (strchr(source, '*')) {
      // The card's directory name varies, so the pattern is expanded and the first match is used.
      std::vector<std::string> matches = BoardGlob(source);
      file = matches.empty() ? "" : matches.front();
    }
    std::string text;
    int r = file.empty() ? 0 : ReadText(file, &text);
    if (r < 0) {
      DrvDebug(-1, "SD%d Write Protect Path Open Error:%s\n", index, source);
      continue;
    }
    DrvDebug(0, "SD%d Write Protect Path:%s\n", index, source);
    if (r == 0) {
      DrvDebug(0, "SD%d Write Protect Data Empty\n", index);
      continue;
    }
    // The line end must go first, because the digit below is counted from the end of the text.
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    DrvDebug(0, "SD%d Write Protect Data(%d):%s\n", index, static_cast<int>(text.size()), text.c_str());
    used = source;
    if (text.size() >= 4) {
      // The fourth hex digit from the end covers bits 15 to 12. In the CSD register its two low
      // bits are permanent and temporary write protection. A digit of 1, 2 or 3 gives a nonzero
      // mask and reports protection, while 4 masks to 0.
      char digit[2] = {text[text.size() - 4], '\0'};
      unsigned value = static_cast<unsigned>(strtoul(digit, nullptr, 16));
      if (value & 0x3) {
        DrvDebug(-1, "\n\nSD%d Write Protect(%s, %x)\n\n", index, text.c_str(), value);
        result = 1;
      }
    }
    break;
  }
  DrvDebug(0, "SD%d Write Protect Check. Result:%d(%s)\n", index, result, used);
  return result;
}

// The first failing test decides the status, so the order is part of the result. An accepted card
// keeps the READY that StartUp set beforehand.
void CSDcard::SDMountCheck(int index) {
  if (!Mount(index)) {
    status = SD_STATUS_NEED_FORMAT;
    Event(index, "NEED FORMAT");
    return;
  }
  // Tested before read-only, because a protected card may also be mounted read-only and would then
  // be reported as needing a format.
  if (WriteProtectCheck(index) >= 1) {
    status = SD_STATUS_WRITE_PROTECT;
    Event(index, "Write Protect ERROR");
    return;
  }
  if (ReadOnlyCheck(index) == 0) {
    status = SD_STATUS_NEED_FORMAT;
    Event(index, "Read-Only ERROR");
    return;
  }
  // exFAT gets its own status before the size and cluster tests, which apply to FAT cards only.
  if (mountKind.load() == 2) {
    status = SD_STATUS_EXFAT;
    Event(index, "EXFAT");
    return;
  }
  DiskSize(index);
  DrvDebug(0, "SD[%d] Cluster size:%d KBytes\n", index, clusterKB.load());
  // A failed DiskSize leaves 0 MB and so ends here as well.
  if (totalMB.load() < kSmallestMB) {
    status = SD_STATUS_NOT_SUPPORT;
    Event(index, "NOT SUPPORT");
  } else if (clusterKB.load() > 31) {
    // Clusters of 32 KB or more are accepted, which is what Format produces. A 16 KB card falls
    // through to NEED FORMAT.
    Event(index, "INSERT");
  } else {
    status = SD_STATUS_NEED_FORMAT;
    Event(index, "NEED FORMAT");
  }
}

int CSDcard::SDInsertCheck(int index) {
  if (index > 0) return 0;
  std::string text;
  int r = ReadText(kSlotFile, &text);
  if (r < 0) {
    DrvDebug(-1, "popen(%s) failed\n", kSlotFile);
    // An unreadable slot file counts as inserted, so StartUp reports ERROR instead of EMPTY. A
    // missing file gives no text and counts as empty.
    return 1;
  }
  bool inserted = text.find("inserted") != std::string::npos;
  printf("%s\n", inserted ? "sdcard insert" : "sdcard detection failed, re insert!!");
  fflush(stdout);
  return inserted ? 1 : 0;
}

// ---------------------------------------------------------------- format

int CSDcard::Format(int index) {
  if (BadIndex("Format", index)) return 0;
  if (!mountPath[0]) {
    // Nothing to format: never reported as done.
    DrvDebug(-1, "SD[%d] Format Error. Invalid status:%d,%s. ret:%d\n", index, status.load(), mountPath, 0);
    return 0;
  }
  // The file system must be off the device before mkfs.fat rewrites it.
  UmountSlot(index);
  BoardCommand mkfs("mkfs.fat");
  // 64 sectors of 512 bytes make 32 KB clusters, which pass the cluster test in SDMountCheck. -I
  // permits a whole disk as target, needed when FindDevice found no partition.
  mkfs.Arg("-I").Arg("-v").Arg("-n").Arg(label).Arg("-s64").Arg("-F32").Path(devicePath);
  DrvDebug(0, "SD[%d] Format:%s\n", index, mkfs.Text().c_str());
  BoardResult res;
  int made = mkfs.Run(&res);
  DrvDebug(0, "SD[%d] Format Done\n", index);
  if (made <= 0) DrvDebug(-1, "SD[%d] Format failed: mkfs.fat status %d\n", index, res.status);
  sync();
  Pause(1000);
  // Tried even after a failed mkfs.fat, so a file system that survived is mounted again; the
  // function still returns 0 then.
  int r = Mount(index);
  // The old file system mounting again after a failed mkfs.fat is no ready card.
  if (made > 0 && r > 0 && mountKind.load() == 1) status = SD_STATUS_READY;
  DrvDebug(0, "SD[%d] Format Mount:%d, SDStatus:%d\n", index, r, status.load());
  if (made <= 0) return 0;
  // Its outcome is only logged and does not change the result of the format.
  SetBootRecordType(index);
  return r;
}

// Partition entry 1 becomes FAT32 with LBA (0x0C) in the boot record.
void CSDcard::SetBootRecordType(int index) {
  (void)index;
  DrvDebug(0, "FAT32 info update start\n");
  std::string disk = std::string("/dev/") + kDiskName;
  std::string part = disk + "p1";
  int fd = -1;
  // Without a partition the first sector belongs to the file system itself and holds no partition
  // entry, so it is left untouched.
  if (BoardAccess(part, F_OK) <= 0) {
    int err = errno;
    DrvDebug(-1, "MMCBLOCK(%s) file is not exist. No Partition Info.  Error:%d(%s)\n", part.c_str(), err,
             strerror(err));
  } else if ((fd = BoardOpen(disk, O_RDWR | O_SYNC)) < 0) {
    int err = errno;
    DrvDebug(-1, "MMCBLOCK(%s) Open Error:%d(%s)\n", disk.c_str(), err, strerror(err));
  } else {
    unsigned char mbr[kBootRecordSize];
    // The record is read from the disk, not the partition, since the table lies in the disk's
    // first sector. A short read counts as an error.
    if (pread(fd, mbr, sizeof(mbr), 0) != kBootRecordSize) {
      int err = errno;
      DrvDebug(-1, "MMCBLOCK(%s) Read Error:%d(%s)\n", disk.c_str(), err, strerror(err));
    } else if (mbr[kPartitionTypeAt] == kFat32Lba) {
      DrvDebug(0, "MMCBLOCK(%s) Already info OK. %02X\n", disk.c_str(), mbr[kPartitionTypeAt]);
    } else {
      mbr[kPartitionTypeAt] = kFat32Lba;
      // The whole sector goes back with one byte changed, so boot code and the other entries are
      // kept.
      if (pwrite(fd, mbr, sizeof(mbr), 0) != kBootRecordSize) {
        int err = errno;
        DrvDebug(-1, "MMCBLOCK(%s) Write Error:%d(%s)\n", disk.c_str(), err, strerror(err));
      } else if (pread(fd, mbr, sizeof(mbr), 0) != kBootRecordSize) {
        int err = errno;
        DrvDebug(-1, "MMCBLOCK(%s) Verify Read Error:%d(%s)\n", disk.c_str(), err, strerror(err));
      } else {
        bool ok = mbr[kPartitionTypeAt] == kFat32Lba;
        DrvDebug(0, "MMCBLOCK(%s) Verify %s. %02X\n", disk.c_str(), ok ? "OK" : "ERROR", mbr[kPartitionTypeAt]);
      }
    }
    close(fd);
  }
  DrvDebug(0, "FAT32 info update end\n");
}

// ---------------------------------------------------------------- getters

int CSDcard::SDReady(int index) {
  if (BadIndex("SDReady", index)) return 0;
  return status.load() == SD_STATUS_READY ? 1 : 0;
}

void CSDcard::SetSDStatus(int index, int value) {
  if (BadIndex("SetSDStatus", index)) return;
  // Sets the value alone; no banner or app message goes out.
  status = value;
}

int CSDcard::GetSDStatus(int index) {
  // The same -1 is the status before anything was detected.
  if (BadIndex("GetSDStatus", index)) return -1;
  return status.load();
}

int CSDcard::GetDiskSize(int index, SD_INFO* info) {
  if (BadIndex("GetDiskSize", index) || !info) return 0;
  info->totalMB = totalMB.load();
  info->clusterKB = clusterKB.load();
  info->freeMB = freeMB.load();
  return 1;
}

int CSDcard::DiskUsedSize(int index) {
  if (BadIndex("DiskUsedSize", index)) return 0;
  int32_t total = totalMB.load(), free = freeMB.load();
  if (total == 0 || total < free) return 0;
  return static_cast<int>(static_cast<int64_t>(free) * 100 / total);
}

// Points into the driver's own buffer: it is empty when no card was found, and the next FindDevice
// rewrites it in place.
const char* CSDcard::GetSDDevName(int index) {
  if (BadIndex("GetSDDevName", index)) return nullptr;
  return devicePath;
}

const char* CSDcard::GetSDMountPathName(int index) {
  if (BadIndex("GetSDMountPathName", index)) return nullptr;
  return mountPath;
}

int CSDcard::ClusterSize(int index) {
  if (BadIndex("ClusterSize", index)) return -1;
  DrvDebug(0, "SD[%d] Cluster size:%d KBytes\n", index, clusterKB.load());
  return clusterKB.load();
}

// Returns 1 for a FAT or FUSE mount, -1 for another type, and 0 when there is no matching line or
// the table cannot be read. Callers should compare with 1, since -1 is also true.
int CSDcard::IsMount(int index) {
  if (BadIndex("IsMount", index)) return 0;
  FILE* f = BoardFopen(kMountsFile, "r");
  if (!f) {
    int err = errno;
    DrvDebug(-1, "SD[%d] IsMount - %s open error:%d(%s)\n", index, kMountsFile, err, strerror(err));
    return 0;
  }
  int result = 0;
  bool found = false;
  char line[512];
  while (!found && fgets(line, sizeof(line), f)) {
    char dev[256], dir[256], type[64];
    if (sscanf(line, "%255s %255s %63s", dev, dir, type) != 3) continue;
    // Both device and directory must match, so the card mounted elsewhere does not count.
    if (strcmp(dev, devicePath) != 0 || strcmp(dir, mountPath) != 0) continue;
    found = true;
    if (strncmp(type, "vfat", 4) == 0) {
      DrvDebug(0, "SD[%d] IsMount - FAT mount : %s, %s, %s\n", index, dev, dir, type);
      // Prefix tests, so "fuseblk" passes as well as "fuse".
      result = 1;
    } else if (strncmp(type, "fuse", 4) == 0) {
      DrvDebug(0, "SD[%d] IsMount - exFAT mount : %s, %s, %s\n", index, dev, dir, type);
      result = 1;
    } else {
      DrvDebug(0, "SD[%d] IsMount - Not FAT mount : %s, %s, %s\n", index, dev, dir, type);
      result = -1;
    }
  }
  fclose(f);
  if (!found) DrvDebug(0, "SD[%d] IsMount - no mount : %s, %s\n", index, devicePath, mountPath);
  return result;
}

int CSDcard::Umount() {
  DrvDebug(0, "All sd umount.\n");
  return UmountSlot(0);
}

// Repeats the current state on request without looking at the card again. The second slot is sent
// as 0 here, where StartUp sends -1.
void CSDcard::Notification() {
  StatusBanner(status.load(), 0, 0);
  SDCARD_MASSAGE m{status.load(), totalMB.load(), 0, 0};
  AppUiSDStatusCommand(APP_MSG_ID_UI_SD_STATUS, m);
}

void CSDcard::SetStrength() {
  // This text is for the log only; the value is written to the file directly, without a shell.
  std::string line = std::string("echo 2 > ") + kDriveLevelFile;
  DrvDebug(0, "Set SD Strength:%s\n", line.c_str());
  if (BoardWriteText(kDriveLevelFile, "2\n") <= 0) {
    int err = errno;
    DrvDebug(-1, "SetStrength: %s: %s\n", kDriveLevelFile, strerror(err));
  }
  Pause(1);
}
