// Mounts, file-system statistics and the kernel's hot-plug events, by board
// path.
//
// On the board these are mount(2), umount(2), statfs(2) and a netlink
// uevent socket. A development-machine build without a board root refuses
// mount and umount (logged, errno EPERM), as they would change the host.
// Under a board root the simulated cards stand behind them
// (board/board_sim_card.h): statfs of a card's mount point reports the
// card's type, cluster size, size and free space, and the uevent socket is a
// Unix datagram socket in <root>/sim/uevent.d/ that the simulator sends to.
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <sys/vfs.h>

#include <string>

constexpr uint32_t kBoardFatMagic = 0x4D44;       // msdos / vfat
constexpr uint32_t kBoardFuseMagic = 0x65735546;  // FUSE (the exFAT driver)

// mount(2) of device on dir. 1, or -1 with errno.
int BoardMount(const std::string& device, const std::string& dir, const char* fstype, unsigned long flags,
               const char* options);
// umount(2) of dir. 1, or -1 with errno (EBUSY while it is in use).
int BoardUmount(const std::string& dir);
// statfs(2). 1 with *st, or -1 with errno.
int BoardStatfs(const std::string& path, struct statfs* st);

// Board folder of the simulator's uevent sockets, and the board path the
// simulator sends from.
extern const char kBoardUeventDir[];     // "/sim/uevent.d"
extern const char kBoardUeventSender[];  // "/sim/uevent.src"

// A socket for the kernel's uevents (netlink, kobject-uevent). The
// descriptor, or -1 with errno.
int BoardUeventOpen();
// Binds it to the block events (multicast groups 0x11; under a root a new
// socket file in kBoardUeventDir, mode 0600). 1, or -1 with errno.
int BoardUeventBind(int fd);
// Receives one message into buf (at most len bytes). The length, or -1 with
// errno. *from_kernel: the sender is the kernel (netlink port 0) or, under
// a board root, the simulator's socket.
ssize_t BoardUeventReceive(int fd, char* buf, size_t len, bool* from_kernel);
// Closes it (and removes its socket file under a root).
void BoardUeventClose(int fd);

// Test hook: the next BoardStatfs of a card recounts the files at once.
void BoardStatfsForget();
