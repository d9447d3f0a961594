// The memory-card slot: the card store, insertion and removal with their
// device, register and slot files and the kernel's hot-plug messages, and
// the stand-ins of the card tools (mount.exfat, mkfs.fat, fuser, ps).
//   card new NAME [KEY=VALUE...] [files=PATH[,PATH...]] | card insert NAME | card remove
//   card info NAME | card hold | card release
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "board/board_mount.h"
#include "board/board_sim_card.h"
#include "board/host_file.h"
#include "device.h"
#include "sim/temp_root.h"
#include "sim_log.h"

namespace sim {

namespace {

// Keeps a store of memory cards as folders under the board root and plays a slot that holds one of
// them at a time. A card is made by New, put in by Insert and taken out by Remove; the last two
// change the device nodes and slot files first and then send the hot-plug messages. The Run
// functions stand in for command-line tools and share no variables with CardSlot: they meet it
// through files under the root and through SimCardLock, so both sides must agree on paths and
// formats.
constexpr const char* kBlockPath = "/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
// Seconds between the disk's and the partition's hot-plug message, 50 ms.
constexpr double kPartitionDelay = 0.05;

// 0 stands for a card without a partition table. With a table, any file system other than exfat
// gets the FAT32 (LBA) type.
uint8_t TypeFor(const SimCard& card) {
  if (!card.table) return 0;
  if (card.fs == "exfat") return 0x07;
  return 0x0C;
}

std::string BootRecordFile(const std::string& root, const std::string& name) {
  return SimCardDir(root, name) + "/mbr";
}

// The partition type of a card's boot record, or -1.
int PartitionType(const std::string& root, const std::string& name) {
  std::string mbr = HostFileText(BootRecordFile(root, name));
  // A missing or short record has no type byte to read. The byte is at 450, which is the first
  // partition entry at 446 plus 4; the unsigned cast keeps types from 0x80 up from turning
  // negative and being mixed up with -1.
  if (mbr.size() < 512) return -1;
  return static_cast<unsigned char>(mbr[450]);
}

// Board path of a stand-in's host path argument ("" when outside the root).
std::string BoardOf(const std::string& root, const std::string& host) {
  // The slash after the prefix matters: with the root /tmp/a, the path /tmp/ab/dev is outside. The
  // root itself also gives "".
  if (host.compare(0, root.size(), root) == 0 && host.size() > root.size() && host[root.size()] == '/')
    return host.substr(root.size());
  return "";
}

bool Exists(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0;
}

int RunMountExfat(const std::string& root, int argc, char** argv) {
  // mount.exfat [-o OPTIONS] DEVICE DIR
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    // The option's value is skipped too, or it would be counted as the device.
    if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      ++i;
      continue;
    }
    plain.push_back(argv[i]);
  }
  if (plain.size() != 2) {
    fprintf(stderr, "usage: mount.exfat [-o OPTIONS] DEVICE DIR\n");
    return 1;
  }
  std::string dev = BoardOf(root, plain[0]), dir = BoardOf(root, plain[1]);
  SimCardLock lock(root);
  // The empty checks come first, so no mount is tried with a path outside the root.
  if (dev.empty() || dir.empty() || SimMountCard(root, dev, dir, "exfat") <= 0) {
    fprintf(stderr, "mount.exfat: cannot mount %s on %s: %s\n", plain[0].c_str(), plain[1].c_str(), strerror(errno));
    return 1;
  }
  return 0;
}

// Formats the card in the slot: it checks the arguments, the device node and the mounts, then
// rewrites the card's settings, empties its files and patches the boot record. The refusals come
// before the first change, so a refused format leaves the card as it was.
int RunMkfsFat(const std::string& root, int argc, char** argv) {
  // mkfs.fat [-I] [-v] [-n LABEL] [-s SECTORS] [-F 32] DEVICE
  std::string label = "NO NAME", device;
  int sectors = 64;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-n" && i + 1 < argc) {
      label = argv[++i];
    } else if (a.compare(0, 2, "-s") == 0) {
      // Takes both "-s64" and "-s 64". A missing or non-numeric value becomes 0 and fails the
      // range check below.
      std::string v = a.size() > 2 ? a.substr(2) : (i + 1 < argc ? argv[++i] : "");
      sectors = atoi(v.c_str());
    } else if (a.compare(0, 2, "-F") == 0) {
      if (a.size() == 2 && i + 1 < argc) ++i;
    } else if (a[0] != '-') {
      device = a;
    }
  }
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64 and
  // is refused.
  if (device.empty() || sectors < 2 || sectors > 2048 || (sectors & (sectors - 1)) != 0) {
    fprintf(stderr, "mkfs.fat: bad arguments\n");
    return 1;
  }
  std::string dev = BoardOf(root, device);
  SimCardLock lock(root);
  std::string name = SimCardInSlot(root);
  SimCard card;
  if (dev.empty() || name.empty() || !Exists(device) || SimCardLoad(root, name, &card) <= 0 ||
      (dev != kSimDisk && dev != kSimPartition)) {
    fprintf(stderr, "mkfs.fat: unable to open %s\n", device.c_str());
    return 1;
  }
  for (const SimMount& m : SimReadMounts(root)) {
    // Comparing the card as well as the device catches a format through the disk node while the
    // partition is mounted.
    if (m.device == dev || m.card == name) {
      fprintf(stderr, "mkfs.fat: %s contains a mounted filesystem.\n", device.c_str());
      return 1;
    }
  }
  card.fs = "vfat";
  // Sectors are 512 bytes, so the default of 64 gives 32 KB clusters.
  card.cluster_kb = sectors / 2;
  // A FAT volume label has room for 11 characters.
  card.label = label.substr(0, 11);
  card.read_only = false;
  ClearFolder(SimCardDir(root, name) + "/fs");
  if (SimCardSave(root, card) <= 0) return 1;
  // The tool leaves the partition type as FAT32 (CHS); the driver sets LBA.
  if (card.table) {
    // Written in place and without truncation: Insert makes the disk node a hard link to this
    // file, so the new byte shows through both names. Replacing the file would leave the node on
    // the old record.
    int fd = open(BootRecordFile(root, name).c_str(), O_WRONLY | O_CLOEXEC);
    char type = 0x0B;
    if (fd < 0 || pwrite(fd, &type, 1, 450) != 1) {
      if (fd >= 0) close(fd);
      return 1;
    }
    close(fd);
  }
  printf("mkfs.fat: %s: FAT32, %d KB clusters, label %s\n", device.c_str(), card.cluster_kb, card.label.c_str());
  return 0;
}

// Prints the line that Hold left in the marker file. Without a marker it returns 1, as fuser does
// when nobody uses the file.
int RunFuser(const std::string& root) {
  std::ifstream in(root + kSimCardHold);
  std::string holder;
  if (!std::getline(in, holder)) return 1;
  printf("%s\n", holder.c_str());
  return 0;
}

// The processes of this board root (BB_ROOT in their environment).
int RunPs(const std::string& root) {
  printf("  PID COMMAND\n");
  DIR* d = opendir("/proc");
  if (!d) return 1;
  std::string want = "BB_ROOT=" + root;
  while (struct dirent* e = readdir(d)) {
    // Process folders in /proc are named by number; the other entries are skipped.
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::string base = std::string("/proc/") + e->d_name;
    std::ifstream env(base + "/environ", std::ios::binary);
    std::string var;
    bool ours = false;
    // The environment is a run of NUL-ended strings, and each is compared whole, so a root that
    // merely begins with this one does not match. An unreadable file yields no strings and the
    // process is left out.
    while (std::getline(env, var, '\0'))
      if (var == want) ours = true;
    if (!ours) continue;
    std::ifstream comm(base + "/comm");
    std::string name;
    std::getline(comm, name);
    printf("%5s %s\n", e->d_name, name.c_str());
  }
  closedir(d);
  return 0;
}

// Reports a change to the board's event stream; the card name is empty when Hold is used with an
// empty slot.
void CardEvent(Board::Impl& board, const std::string& what, const std::string& card) {
  Json f;
  f.Set("what", what).Set("card", card);
  board.Emit("card", std::move(f));
}

class CardSlot : public Device {
 public:
  using Device::Device;

  void Start() override { HostMakeFolders(board_.HostOf("/sim/cards"), 0755); }

  // Every mount undone.
  void PowerOff() override {
    SimCardLock lock(board_.root);
    SimUnmountAll(board_.root);
  }

  // "card 1 ..." and "card 2 ..." are the write faults'.
  bool Takes(const Words& w) const override { return w.size() >= 2 && w[1] != "1" && w[1] != "2"; }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    if (n >= 3 && w[1] == "new") return New(w[2], std::vector<std::string>(w.begin() + 3, w.end()));
    if (n == 3 && w[1] == "insert") return Insert(w[2]);
    if (n == 2 && w[1] == "remove") return Remove();
    if (n == 3 && w[1] == "info") return Info(w[2]);
    if (n == 2 && (w[1] == "hold" || w[1] == "release")) return Hold(w[1] == "hold");
    return Reply::Fail("usage: card new NAME [KEY=VALUE...] | card insert NAME | card remove | card info NAME | "
                       "card hold | card release");
  }

 private:
  // A hot-plug message of the disk or its partition.
  void SendUevent(const std::string& action, bool partition) {
    std::string devpath = kBlockPath;
    std::string devname = "mmcblk0";
    if (partition) {
      devpath += "/mmcblk0p1";
      devname = "mmcblk0p1";
    }
    std::string msg = action + "@" + devpath;
    // The kernel's format ends the header and each KEY=VALUE with a NUL, so the text must be
    // handled by its length and not as a C string.
    msg += '\0';
    // The sequence number is taken when the message is sent, not when it is scheduled, so delayed
    // messages still count upwards in sending order.
    for (const std::string& kv :
         {"ACTION=" + action, "DEVPATH=" + devpath, std::string("SUBSYSTEM=block"), "DEVNAME=" + devname,
          std::string("DEVTYPE=") + (partition ? "partition" : "disk"), "SEQNUM=" + std::to_string(++seq_)}) {
      msg += kv;
      msg += '\0';
    }
    board_.SendUeventText(msg);
  }

  // "files=A,B": relative paths on the card, no "." or ".." part.
  static bool FileList(const std::string& value, std::vector<std::string>* files) {
    size_t i = 0;
    // The bound includes the end, so a trailing comma gives an empty path and is refused.
    while (i <= value.size()) {
      size_t j = value.find(',', i);
      if (j == std::string::npos) j = value.size();
      std::string path = value.substr(i, j - i);
      if (path.empty() || path[0] == '/' || path.back() == '/') return false;
      size_t k = 0;
      while (k <= path.size()) {
        size_t l = path.find('/', k);
        if (l == std::string::npos) l = path.size();
        std::string part = path.substr(k, l - k);
        // Checks each part, since ".." would place a file outside the card's folder. "a//b" fails
        // on its empty middle part.
        if (part.empty() || part == "." || part == "..") return false;
        k = l + 1;
      }
      files->push_back(path);
      i = j + 1;
    }
    return !files->empty();
  }

  // Reads all settings before taking the locks, so a wrong one creates nothing. Several files=
  // settings add up.
  Reply New(const std::string& name, const std::vector<std::string>& settings) {
    SimCard card;
    card.name = name;
    if (SimCardDir(board_.root, name).empty()) return Reply::Fail("card new: NAME of letters, digits, '-', '_', '.'");
    std::vector<std::string> files;
    for (const std::string& s : settings) {
      size_t eq = s.find('=');
      std::string error;
      if (eq == std::string::npos) return Reply::Fail("card new: settings KEY=VALUE, not \"" + s + "\"");
      if (s.compare(0, eq, "files") == 0) {
        if (!FileList(s.substr(eq + 1), &files))
          return Reply::Fail("card new: files=PATH[,PATH...] of relative paths on the card, not \"" + s + "\"");
        continue;
      }
      if (SimCardSet(&card, s.substr(0, eq), s.substr(eq + 1), &error) <= 0) return Reply::Fail("card new: " + error);
    }
    SIM_COMMAND_LOCK(board_);
    const std::string& r = board_.root;
    SimCardLock cards(r);
    // An existing card is refused, not overwritten.
    if (Exists(SimCardDir(r, name) + "/card.ini")) return Reply::Fail("card new: " + name + " exists");
    if (SimCardSave(r, card) <= 0 ||
        HostReplaceFile(BootRecordFile(r, name), SimBootRecord(card, TypeFor(card)), true, 0644) <= 0)
      return Reply::Fail(std::string("card new: ") + strerror(errno));
    // Empty files on the card (the service markers, say).
    std::string fs = SimCardDir(r, name) + "/fs/";
    for (const std::string& f : files) {
      // For "a/b/c" the folders a/b are made first; a name without a slash needs none.
      size_t slash = f.rfind('/');
      if ((slash != std::string::npos && HostMakeFolders(fs + f.substr(0, slash), 0755) <= 0) ||
          HostReplaceFile(fs + f, "", true, 0644) <= 0)
        return Reply::Fail("card new: cannot make " + f + ": " + strerror(errno));
    }
    CardEvent(board_, "new", name);
    return Reply();
  }

  Reply Insert(const std::string& name) {
    SIM_COMMAND_LOCK(board_);
    const std::string& r = board_.root;
    SimCardLock cards(r);
    SimCard card;
    if (!SimCardInSlot(r).empty()) return Reply::Fail("card insert: the slot holds " + SimCardInSlot(r));
    if (SimCardLoad(r, name, &card) <= 0) return Reply::Fail("card insert: no card " + name);
    std::string mbr = BootRecordFile(r, name);
    // Leftover nodes have to go first, because link fails when the target name exists.
    unlink((r + kSimDisk).c_str());
    unlink((r + kSimPartition).c_str());
    // A hard link, not a copy: what is written to the disk node lands in the card's own boot
    // record and is still there after the card is removed. It needs both paths on one file system.
    if (link(mbr.c_str(), (r + kSimDisk).c_str()) != 0)
      return Reply::Fail(std::string("card insert: ") + strerror(errno));
    if (card.table) HostReplaceFile(r + kSimPartition, "", true, 0644);
    HostMakeFolders(r + "/sys/block/mmcblk0/device", 0755);
    board_.WriteSim(kSimCsd, SimCsdText(card) + "\n");
    board_.WriteSim(kSimSlotText, "inserted\n");
    HostReplaceFile(r + "/sim/slot0", name + "\n", true, 0644);
    CardEvent(board_, "insert", name);
    // Sent after the nodes and slot files are in place, so a listener that acts at once finds
    // them. The partition follows 50 ms later if the card has a table.
    SendUevent("add", false);
    if (card.table) board_.Schedule(board_.Now() + kPartitionDelay, [this] { SendUevent("add", true); });
    return Reply();
  }

  Reply Remove() {
    SIM_COMMAND_LOCK(board_);
    const std::string& r = board_.root;
    SimCardLock cards(r);
    std::string name = SimCardInSlot(r);
    if (name.empty()) return Reply::Fail("card remove: the slot is empty");
    SimCard card;
    // If the card's settings cannot be loaded, a table is assumed, so the partition's removal is
    // still announced.
    bool table = SimCardLoad(r, name, &card) > 0 ? card.table : true;
    SimCardPulled(r, name);
    unlink((r + kSimPartition).c_str());
    // Removes just the node's name; the boot record lives on in the card's folder.
    unlink((r + kSimDisk).c_str());
    board_.RemoveSim(kSimCsd);
    board_.WriteSim(kSimSlotText, "removed\n");
    unlink((r + "/sim/slot0").c_str());
    CardEvent(board_, "remove", name);
    if (table) {
      // The reverse of Insert: the partition goes first and the disk follows 50 ms later.
      SendUevent("remove", true);
      board_.Schedule(board_.Now() + kPartitionDelay, [this] { SendUevent("remove", false); });
    } else {
      SendUevent("remove", false);
    }
    return Reply();
  }

  Reply Info(const std::string& name) {
    SIM_COMMAND_LOCK(board_);
    const std::string& r = board_.root;
    SimCard card;
    if (SimCardLoad(r, name, &card) <= 0) return Reply::Fail("card info: no card " + name);
    Json j;
    j.Set("name", name).Set("size", static_cast<long>(card.size_mb)).Set("fs", card.fs);
    j.Set("clusters", static_cast<long>(card.cluster_kb)).Set("table", card.table ? "yes" : "no");
    j.Set("wp", card.wp).Set("ro", card.read_only ? "yes" : "no").Set("label", card.label);
    char type[8];
    // The mask turns the -1 of a missing or short boot record into 0xFF.
    snprintf(type, sizeof(type), "0x%02X", PartitionType(r, name) & 0xff);
    j.Set("partition_type", type);
    j.Set("inserted", SimCardInSlot(r) == name ? "yes" : "no");
    std::string mounted;
    for (const SimMount& m : SimReadMounts(r))
      if (m.card == name) mounted = m.dir + (m.stale ? " (stale)" : "");
    j.Set("mounted", mounted);
    return Reply::Data("card", j.Text());
  }

  // Writes or removes the marker that RunFuser prints. The slot may be empty, and a release
  // without a hold is accepted.
  Reply Hold(bool hold) {
    SIM_COMMAND_LOCK(board_);
    std::string marker = board_.root + kSimCardHold;
    if (hold) {
      // What fuser would list for the process that keeps the card busy.
      if (HostReplaceFile(marker, "/mnt/mmc: 4242c(roadrec)\n", true, 0644) <= 0)
        return Reply::Fail(std::string("card hold: ") + strerror(errno));
    } else {
      unlink(marker.c_str());
    }
    CardEvent(board_, hold ? "hold" : "release", SimCardInSlot(board_.root));
    return Reply();
  }

  int seq_ = 0;  // SEQNUM of the hot-plug messages
};

// The slot starts out empty, with the same text that Remove writes.
std::vector<DeviceFile> SlotFiles() {
  return {{"/sys/devices/platform/soc/sdc0/sunxi_insert", "removed\n", false},
          {"/sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel", "0\n", false}};
}

const RegisterDevice kCardSlot({"card slot", 140, &SlotFiles, {"card"}, &MakeDevice<CardSlot>,
                                {{"mount.exfat", &RunMountExfat},
                                 {"mkfs.fat", &RunMkfsFat},
                                 {"fuser", [](const std::string& root, int, char**) { return RunFuser(root); }},
                                 {"ps", [](const std::string& root, int, char**) { return RunPs(root); }}}});

}  // namespace

}  // namespace sim
