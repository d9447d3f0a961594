// The simulated memory cards of a board root, shared by the board layer
// (mount, unmount, statfs) and the simulator (insert, remove, stand-ins).
//
// A card is a folder <root>/sim/cards/NAME with "card.ini" and its files in
// "fs/". The slot holds at most one card: <root>/sim/slot0 names it. A mount
// moves the card's "fs/" to the mount point (what the mount point held is
// set aside until the unmount) and adds a line to <root>/proc/mounts in the
// kernel's form, with board paths. Every change holds <root>/sim/cards.lock.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct SimCard {
  std::string name;
  int size_mb = 8192;
  std::string fs = "vfat";  // vfat, exfat, raw (no file system) or corrupt
  int cluster_kb = 32;
  bool table = true;        // partition table: the file system is on mmcblk0p1
  std::string wp = "none";  // write protection: none, tmp, perm
  bool read_only = false;   // mounts read-only
  std::string label = "NO NAME";
};

// One line of the mount table.
struct SimMount {
  std::string device, dir, type, options;
  std::string card;    // the card mounted there
  bool stale = false;  // the card was pulled while mounted
};

// Board paths of the slot's files.
extern const char kSimDisk[];       // "/dev/mmcblk0"
extern const char kSimPartition[];  // "/dev/mmcblk0p1"
extern const char kSimCsd[];        // "/sys/block/mmcblk0/device/csd"
extern const char kSimSlotText[];   // "/sys/devices/platform/soc/sdc0/sunxi_insert"
extern const char kSimMounts[];     // "/proc/mounts"

// card.ini as text, and back: "key = value" lines of size, fs, cluster,
// table, wp, ro and label. Parse: 1, or -1 with *error (nothing changed).
std::string SimCardText(const SimCard& card);
int SimCardParse(const std::string& text, SimCard* card, std::string* error);
// One "key=value" setting of a card. 1, or -1 with *error.
int SimCardSet(SimCard* card, const std::string& key, const std::string& value, std::string* error);

// Host folder of a card; the name must be letters, digits, '-', '_' or '.'
// (not starting with '.'), else "".
std::string SimCardDir(const std::string& root, const std::string& name);
int SimCardLoad(const std::string& root, const std::string& name, SimCard* card);
int SimCardSave(const std::string& root, const SimCard& card);
// The card in the slot, or "".
std::string SimCardInSlot(const std::string& root);

// The mount table (read without the lock; its file is always replaced whole).
std::vector<SimMount> SimReadMounts(const std::string& root);

// Holds <root>/sim/cards.lock while it lives.
class SimCardLock {
 public:
  explicit SimCardLock(const std::string& root);
  ~SimCardLock();
  SimCardLock(const SimCardLock&) = delete;
  SimCardLock& operator=(const SimCardLock&) = delete;

 private:
  int fd_ = -1;
};

// Mounts the slot's card (board paths; kind "vfat" or "exfat"). It must be
// the device that holds the file system (the partition, or the disk without
// table) and the card's file system must be that kind. 1, or -1 with errno
// (ENODEV no such device or no card, EINVAL wrong file system, EBUSY mounted
// already). Caller holds the lock.
int SimMountCard(const std::string& root, const std::string& device, const std::string& dir,
                 const std::string& kind);
// Unmounts dir: the content goes back to its card (a stale mount has none).
// 1, or -1 with errno (EINVAL not mounted, EBUSY while the card is held).
// Caller holds the lock.
int SimUnmountCard(const std::string& root, const std::string& dir);
// Unmounts everything (power off), held or not. Caller holds the lock.
void SimUnmountAll(const std::string& root);
// The card is pulled: a mount of it keeps its table line but loses its
// content (the mount point is left empty and unwritable). Caller holds the lock.
void SimCardPulled(const std::string& root, const std::string& card);
// `card hold`: a board process keeps the card busy. Board path of its marker.
extern const char kSimCardHold[];  // "/sim/card.hold"

// The 512-byte boot record of a new card, with partition entry 1 of this
// type at byte 450 (0 for a card without table).
std::string SimBootRecord(const SimCard& card, uint8_t type);
// The csd register text of a card (32 hex digits).
std::string SimCsdText(const SimCard& card);

// Used bytes of the regular files below a host folder (links not followed).
uint64_t SimUsedBytes(const std::string& host_dir);
