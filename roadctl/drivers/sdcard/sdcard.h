// CSDcard: the memory cards (id 7, "SDcard Driver").
// Declared as the controller calls it; the state-machine tests link doubles
// of these operations (sdcard_double.cpp).
#pragma once

#include "drivers/base/driver.h"

#include <atomic>
#include <cstdint>

#include "common/records_roadrec.h"
#include "roadctl/posts/post_records.h"

// The memory card of slot 0 (per-slot calls take index 0 only; any other
// index is logged "<operation> sd index error : %d" and refused). The worker
// finds, mounts and classifies the card at start and posts 205, then follows
// the kernel's hot-plug events (215 inserted, 201 removed).
class CSDcard : public CDriver {
 public:
  // model: the volume label for formatting.
  CSDcard(int id, const char* name, const char* model);
  ~CSDcard() override;
  int Init() override;
  // Stops the worker (within one select period) and closes the socket.
  int Exit() override;
  // One pass of the worker: the start-up detection on the first pass, then
  // one wait of up to period ms for a hot-plug event and its handling.
  void Pass();

  int SDReady(int index);
  void SetSDStatus(int index, int value);
  int GetSDStatus(int index);
  // Copies totalMB, clusterKB, freeMB into *info. 1 (0 for a bad index).
  int GetDiskSize(int index, SD_INFO* info);
  // Free space in percent (0 when totalMB is 0 or below freeMB).
  int DiskUsedSize(int index);
  // Formats (label, 32 KB clusters) and remounts: 1 mounted as FAT
  // afterwards, 0 when not, when there was nothing to format or mkfs.fat failed.
  int Format(int index);
  // 1 when the card register says write-protected, else 0.
  int WriteProtectCheck(int index);
  // The status banner and 205 with {status, totalMB, 0, 0}.
  void Notification();
  // Card bus drive level 2.
  void SetStrength();
  const char* GetSDDevName(int index);
  const char* GetSDMountPathName(int index);
  int ClusterSize(int index);
  // 1 mounted as vfat or FUSE, -1 another type, 0 not mounted.
  int IsMount(int index);
  // 1 when the slot reports a card.
  int SDInsertCheck(int index);
  int Reinsert() { return 1; }
  int RePower(int) { return 1; }
  // Unmounts slot 0: 1, or 0 when it stayed busy.
  int Umount();

  // Test hook: the uevent socket's creation (null: the board layer's).
  static void SetSocketOpenForTest(int (*open_fn)());
  // Test hook: the driver's waits (null: real waits).
  static void SetPauseForTest(void (*pause_fn)(int ms));

 private:
  void Pause(int ms);
  int StartUp();
  void WaitEvent();
  void OnMessage(const char* buf, int len);
  int FindDevice(int index);
  int Mount(int index);
  int UmountSlot(int index);
  int DiskSize(int index);
  int ReadOnlyCheck(int index);
  void SDMountCheck(int index);
  void SetBootRecordType(int index);
  void Event(int index, const char* word);
  void StatusBanner(int sd1, int sd2, int sd2Size);
  bool BadIndex(const char* op, int index);
  void CloseSocket();

  std::atomic<int32_t> status{SD_STATUS_UNKNOWN};
  std::atomic<int32_t> totalMB{0};
  std::atomic<int32_t> clusterKB{0};
  std::atomic<int32_t> freeMB{0};
  char blockName[64] = {};
  char devicePath[64] = {};
  char mountPath[64] = {};
  std::atomic<uint8_t> mountKind{0};
  char label[128] = {};
  std::atomic<int32_t> socketFd{-1};
  bool started_ = false;
  std::atomic<bool> ended_{false};
  bool joined_ = false;
};
