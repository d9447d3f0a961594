/*
 * Simulates a memory card slot inside a board root. A card is a folder under /sim/cards with its
 * settings in card.ini and its content in fs; mounting renames that fs folder onto the mount
 * point, and unmounting renames it back. The mount list lives in two files, the mounts table and a
 * state file, which each operation reads whole, changes and writes whole. No function here takes
 * SimCardLock itself, so callers that may run at once hold it around the complete operation.
 */
#include "board/board_sim_card.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "board/host_file.h"
#include "common/decimal.h"
#include "board_log.h"

const char kSimDisk[] = "/dev/mmcblk0";
const char kSimPartition[] = "/dev/mmcblk0p1";
const char kSimCsd[] = "/sys/block/mmcblk0/device/csd";
const char kSimSlotText[] = "/sys/devices/platform/soc/sdc0/sunxi_insert";
const char kSimMounts[] = "/proc/mounts";
// While this file exists a live mount counts as busy in SimUnmountCard; its content is not read.
const char kSimCardHold[] = "/sim/card.hold";

namespace {

// Holds the name of the inserted card; absent or blank means an empty slot.
constexpr const char* kSlotFile = "/sim/slot0";
// One "dir, card, stale" line per mount, separated by tabs, for what the mounts table has no
// column for.
constexpr const char* kStateFile = "/sim/mounts.state";

// Text of blanks only gives "", and that early return also guarantees that the second search finds
// something.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Leaves *out alone when the word is not known.
bool ToBool(const std::string& text, bool* out) {
  if (text == "yes" || text == "1" || text == "true") {
    *out = true;
  } else if (text == "no" || text == "0" || text == "false") {
    *out = false;
  } else {
    return false;
  }
  return true;
}

// Host folder that keeps a mount point's own content while a card is mounted on it.
std::string AsideDir(const std::string& root, const std::string& dir) {
  std::string name = dir;
  // The whole path becomes one folder name, so "/mnt/mmc" is kept as "_mnt_mmc".
  for (char& c : name)
    if (c == '/') c = '_';
  return root + "/sim/aside/" + name;
}

// Both files get their lines in the same order, because SimReadMounts pairs them by position. A
// failed write is only logged: the folders have moved by then.
void WriteMounts(const std::string& root, const std::vector<SimMount>& mounts) {
  std::string table, state;
  for (const SimMount& m : mounts) {
    table += m.device + " " + m.dir + " " + m.type + " " + m.options + " 0 0\n";
    state += m.dir + "\t" + m.card + "\t" + (m.stale ? "1" : "0") + "\n";
  }
  if (HostReplaceFile(root + kSimMounts, table, true, 0644) <= 0 ||
      HostReplaceFile(root + kStateFile, state, true, 0644) <= 0)
    kBoardLog.Print(-1, "SimMountCard: cannot write the mount table of %s: %s\n", root.c_str(), strerror(errno));
}

}  // namespace

// Writes the keys that SimCardSet knows, for SimCardParse to read back. The name is left out, as
// the card's folder carries it.
std::string SimCardText(const SimCard& c) {
  std::ostringstream o;
  o << "size = " << c.size_mb << "\nfs = " << c.fs << "\ncluster = " << c.cluster_kb
    << "\ntable = " << (c.table ? "yes" : "no") << "\nwp = " << c.wp << "\nro = " << (c.read_only ? "yes" : "no")
    << "\nlabel = " << c.label << "\n";
  return o.str();
}

// Checks a value before storing it, so a refused one leaves the card unchanged. The comma in the
// returns stores the message first and then yields -1.
int SimCardSet(SimCard* c, const std::string& key, const std::string& value, std::string* error) {
  int n = 0;
  bool b = false;
  if (key == "size") {
    // The top size, 2097152 MB, is 2^32 sectors of 512 bytes; less the 8192 in front of the
    // partition, the count still fits the 32-bit field in SimBootRecord.
    if (!bb::ParseDecimal(value, 1, 2 * 1024 * 1024, &n)) return *error = "size: MB, 1 to 2097152", -1;
    c->size_mb = n;
  } else if (key == "fs") {
    if (value != "vfat" && value != "exfat" && value != "raw" && value != "corrupt")
      return *error = "fs: vfat, exfat, raw or corrupt", -1;
    c->fs = value;
  } else if (key == "cluster") {
    // n & (n - 1) clears the lowest set bit: 64 gives 0 and passes, 48 gives 32 and is refused.
    if (!bb::ParseDecimal(value, 1, 1024, &n) || (n & (n - 1)) != 0) return *error = "cluster: KB, a power of 2 up to 1024", -1;
    c->cluster_kb = n;
  } else if (key == "table") {
    if (!ToBool(value, &b)) return *error = "table: yes or no", -1;
    c->table = b;
  } else if (key == "wp") {
    if (value != "none" && value != "tmp" && value != "perm") return *error = "wp: none, tmp or perm", -1;
    c->wp = value;
  } else if (key == "ro") {
    if (!ToBool(value, &b)) return *error = "ro: yes or no", -1;
    c->read_only = b;
  } else if (key == "label") {
    // A FAT volume label holds 11 bytes; size() counts bytes too, not letters.
    if (value.empty() || value.size() > 11 || value.find_first_of("\t\n/") != std::string::npos)
      return *error = "label: 1 to 11 characters without '/'", -1;
    c->label = value;
  } else {
    return *error = "unknown card setting \"" + key + "\"", -1;
  }
  return 1;
}

int SimCardParse(const std::string& text, SimCard* card, std::string* error) {
  // Works on a copy, so one bad line leaves the caller's card as it was. Keys the text lacks keep
  // the values the card came with, and of a repeated key the last one counts.
  SimCard c = *card;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits: "label = a=b" sets the label to "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return *error = "card.ini: no \"key = value\": " + line, -1;
    if (SimCardSet(&c, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), error) <= 0) return -1;
  }
  *card = c;
  return 1;
}

// Returns "" for a name it refuses. With no '/' and no leading '.', a name cannot lead out of
// /sim/cards.
std::string SimCardDir(const std::string& root, const std::string& name) {
  if (name.empty() || name[0] == '.' || name.size() > 64) return "";
  for (char ch : name)
    if (!isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_' && ch != '.') return "";
  return root + "/sim/cards/" + name;
}

int SimCardLoad(const std::string& root, const std::string& name, SimCard* card) {
  std::string dir = SimCardDir(root, name);
  std::string text, error;
  if (dir.empty() || HostReadWhole(dir + "/card.ini", &text) <= 0) {
    // A refused name and an unreadable card.ini look the same to the caller; a card.ini that does
    // not parse gives EINVAL instead.
    errno = ENOENT;
    return -1;
  }
  SimCard c;
  c.name = name;
  if (SimCardParse(text, &c, &error) <= 0) {
    kBoardLog.Print(-1, "SimCardLoad: %s: %s\n", name.c_str(), error.c_str());
    errno = EINVAL;
    return -1;
  }
  *card = c;
  return 1;
}

int SimCardSave(const std::string& root, const SimCard& card) {
  std::string dir = SimCardDir(root, card.name);
  if (dir.empty()) {
    errno = EINVAL;
    return -1;
  }
  // Also makes the card's own folder, which must exist before card.ini can be written into it. For
  // a mounted card this puts an empty fs folder back, which SimUnmountCard has to clear away.
  if (HostMakeFolders(dir + "/fs", 0755) <= 0) return -1;
  return HostReplaceFile(dir + "/card.ini", SimCardText(card), true, 0644) > 0 ? 1 : -1;
}

std::string SimCardInSlot(const std::string& root) {
  std::string text;
  if (HostReadWhole(root + kSlotFile, &text) <= 0) return "";
  return Trim(text);
}

std::vector<SimMount> SimReadMounts(const std::string& root) {
  std::vector<SimMount> out;
  std::string table, state;
  if (HostReadWhole(root + kSimMounts, &table) <= 0) return out;
  // A missing state file leaves the text empty, and the mounts then keep the card and stale values
  // that SimMount starts with.
  HostReadWhole(root + kStateFile, &state);
  std::istringstream t(table), s(state);
  std::string line, sline;
  while (std::getline(t, line)) {
    SimMount m;
    std::istringstream f(line);
    // A row with fewer than four fields is skipped without using up a state line.
    if (!(f >> m.device >> m.dir >> m.type >> m.options)) continue;
    if (std::getline(s, sline)) {
      // In "/mnt/mmc", tab, "cardA", tab, "1" the tabs are at 8 and 14, so the card is the 5
      // characters from 9 and the flag starts at 15. A line for another folder is ignored.
      size_t a = sline.find('\t'), b = sline.rfind('\t');
      if (a != std::string::npos && b > a && sline.substr(0, a) == m.dir) {
        m.card = sline.substr(a + 1, b - a - 1);
        m.stale = sline.substr(b + 1) == "1";
      }
    }
    out.push_back(m);
  }
  return out;
}

// Waits until the lock is free. Each object opens the file anew, so two of them exclude each other
// even within one process, and a thread that takes a second one blocks on itself.
SimCardLock::SimCardLock(const std::string& root) {
  fd_ = open((root + "/sim/cards.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

SimCardLock::~SimCardLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
}

// Checks everything before moving a folder: ENODEV without a loadable card or device node, EINVAL
// for the wrong device or file system, EBUSY for a folder or device already in use.
int SimMountCard(const std::string& root, const std::string& device, const std::string& dir,
                 const std::string& kind) {
  std::string name = SimCardInSlot(root);
  SimCard card;
  struct stat st;
  if (name.empty() || SimCardLoad(root, name, &card) <= 0 || stat((root + device).c_str(), &st) != 0) {
    errno = ENODEV;
    return -1;
  }
  // A card with a partition table mounts only through the partition, one without only through the
  // whole disk. A raw or corrupt card matches neither vfat nor exfat.
  if (device != (card.table ? kSimPartition : kSimDisk) || card.fs != kind) {
    errno = EINVAL;
    return -1;
  }
  std::vector<SimMount> mounts = SimReadMounts(root);
  for (const SimMount& m : mounts) {
    // Stale mounts count too, so what a pulled card left behind must be unmounted before the next
    // mount.
    if (m.dir == dir || m.device == device) {
      errno = EBUSY;
      return -1;
    }
  }
  std::string mp = root + dir, fs = SimCardDir(root, name) + "/fs", aside = AsideDir(root, dir);
  if (HostMakeFolders(fs, 0755) <= 0 || HostMakeFolders(root + "/sim/aside", 0755) <= 0) return -1;
  // Removes only an empty leftover; one with content stays, and the rename below then fails
  // instead of replacing it.
  rmdir(aside.c_str());
  bool moved = false;
  if (stat(mp.c_str(), &st) == 0) {
    if (rename(mp.c_str(), aside.c_str()) != 0) return -1;
    moved = true;
  }
  if (rename(fs.c_str(), mp.c_str()) != 0) {
    // The undo may change errno, and the caller needs the reason of the first failure.
    int saved = errno;
    if (moved) rename(aside.c_str(), mp.c_str());
    errno = saved;
    return -1;
  }
  SimMount m;
  m.device = device;
  m.dir = dir;
  // File systems served through FUSE from a block device appear as fuseblk in the mounts table.
  m.type = kind == "exfat" ? "fuseblk" : "vfat";
  m.options = std::string(card.read_only ? "ro" : "rw") + ",relatime";
  m.card = name;
  mounts.push_back(m);
  WriteMounts(root, mounts);
  return 1;
}

// Fails with EINVAL when nothing is mounted on dir, and with EBUSY while the hold file pins a live
// mount.
int SimUnmountCard(const std::string& root, const std::string& dir) {
  std::vector<SimMount> mounts = SimReadMounts(root);
  for (size_t i = 0; i < mounts.size(); ++i) {
    SimMount& m = mounts[i];
    if (m.dir != dir) continue;
    struct stat st;
    if (!m.stale && stat((root + kSimCardHold).c_str(), &st) == 0) {
      errno = EBUSY;
      return -1;
    }
    std::string mp = root + dir, aside = AsideDir(root, dir);
    // SimCardPulled has already handed the content back to the card, so only its read-only
    // placeholder has to go.
    if (m.stale) {
      chmod(mp.c_str(), 0755);
      rmdir(mp.c_str());
    } else {
      std::string fs = SimCardDir(root, m.card) + "/fs";
      // Clears an empty fs folder that SimCardSave may have made meanwhile. If the rename fails,
      // the mount is still listed and the call can be repeated.
      rmdir(fs.c_str());
      if (rename(mp.c_str(), fs.c_str()) != 0) return -1;
    }
    // Nothing was set aside if the mount point did not exist before; an empty folder then takes
    // its place.
    if (rename(aside.c_str(), mp.c_str()) != 0) mkdir(mp.c_str(), 0755);
    mounts.erase(mounts.begin() + static_cast<long>(i));
    WriteMounts(root, mounts);
    return 1;
  }
  errno = EINVAL;
  return -1;
}

void SimUnmountAll(const std::string& root) {
  // The hold file goes first, or live mounts would refuse with EBUSY. The loop runs over its own
  // copy of the list, since each unmount rewrites the files.
  unlink((root + kSimCardHold).c_str());
  std::vector<SimMount> mounts = SimReadMounts(root);
  for (const SimMount& m : mounts) SimUnmountCard(root, m.dir);
}

// Plays a card taken out while mounted: the content returns to the card, but the mount stays
// listed as stale until SimUnmountCard removes it.
void SimCardPulled(const std::string& root, const std::string& card) {
  std::vector<SimMount> mounts = SimReadMounts(root);
  bool changed = false;
  for (SimMount& m : mounts) {
    if (m.card != card || m.stale) continue;
    std::string mp = root + m.dir, fs = SimCardDir(root, card) + "/fs";
    rmdir(fs.c_str());
    // Mode 0555 lets ordinary users list the empty folder but not write to it.
    if (rename(mp.c_str(), fs.c_str()) == 0) mkdir(mp.c_str(), 0555);
    m.stale = true;
    changed = true;
  }
  if (changed) WriteMounts(root, mounts);
}

// Builds the first sector of the disk. Without a table only the closing 55 AA signature is set.
std::string SimBootRecord(const SimCard& card, uint8_t type) {
  std::string mbr(512, '\0');
  if (card.table) {
    mbr[446] = 0;
    mbr[450] = static_cast<char>(type);
    // For 1024 MB this is 2097152 - 8192 = 2088960 sectors. The product is taken in 64 bits, as it
    // can reach 2^32.
    uint32_t start = 8192, sectors = static_cast<uint32_t>(uint64_t(card.size_mb) * 2048 - start);
    for (int i = 0; i < 4; ++i) {
      // Lowest byte first, as the partition entry wants it: 8192 is stored as 00 20 00 00.
      mbr[454 + i] = static_cast<char>((start >> (8 * i)) & 0xff);
      mbr[458 + i] = static_cast<char>((sectors >> (8 * i)) & 0xff);
    }
  }
  mbr[510] = static_cast<char>(0x55);
  mbr[511] = static_cast<char>(0xAA);
  return mbr;
}

std::string SimCsdText(const SimCard& card) {
  // A plain SDHC register; bits 12 and 13 are the temporary and permanent
  // write protection, the fourth hex digit from the end.
  std::string csd = "400e00325b590000e8d37f800a400000";
  // That digit covers bits 12 to 15, so '1' sets bit 12 and '2' sets bit 13.
  char wp = card.wp == "tmp" ? '1' : card.wp == "perm" ? '2' : '0';
  csd[csd.size() - 4] = wp;
  return csd;
}
