// Memory-card space and pre-allocated files, by board path.
//
// On the board a card's size and free space are its file system's (statvfs)
// and a pre-allocated file takes its clusters at once (fallocate). Under a
// board root the card is simulated: its size is the simulator's, never the
// host disk's, and a pre-allocated file is sparse unless the simulator asks
// for real allocation (a board root on tmpfs would otherwise take RAM).
#pragma once

#include <stdint.h>

#include <string>

struct BoardSpace {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
};

// Board file of the simulated size of the card mounted at mount: "/sim/" +
// the mount folder's name + ".size" ("/sim/mmc.size" for "/mnt/mmc"). One
// line: a byte count, or a count with the suffix K, M or G (binary units).
std::string BoardCardSizeFile(const std::string& mount);
// Board file that switches real allocation on under a board root: "1".
extern const char kBoardCardFallocateFile[];  // "/sim/card.fallocate"
// Size of a simulated card whose size file is missing: 8 GiB.
constexpr uint64_t kBoardDefaultCardBytes = 8ull << 30;

// Size and free space of the card mounted at mount (a folder). Under a board
// root: the size file's size (else the default), and that less the sizes of
// the regular files below the folder (links are not followed, other file
// systems not entered). 1, or -1 (errno; logged at debug level; a size file
// that holds no size is logged as an error and gives EINVAL).
int BoardCardSpace(const std::string& mount, BoardSpace* space);

// The size alone (cheaper under a board root): 1 with *total_bytes, or -1.
int BoardCardSize(const std::string& mount, uint64_t* total_bytes);

// Makes a new file of size bytes that reads as zeros everywhere, mode 0644.
// It is always a new file: an existing path fails with EEXIST, so a slot
// handed out again never carries the data of an earlier file. On the board
// fallocate (where the file system cannot, the size is set instead); under a
// board root a sparse file, or fallocate when kBoardCardFallocateFile holds
// "1". 1, or -1 (errno; a half-made file is removed again).
int BoardPreallocFile(const std::string& path, uint64_t size);

// Parses a size text as the size file holds it. 1 with *bytes, or 0.
int BoardParseSize(const std::string& text, uint64_t* bytes);
