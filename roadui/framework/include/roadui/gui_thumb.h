// The thumbnail cache of the play list: a fixed number of slots, one per
// visible list row, each holding the decoded picture (3 bytes a pixel, blue,
// green, red) of one recording and the path it belongs to, over the
// thumbnail store's reader (libqjthumb). One cache per process, used on the
// GUI's message thread only (no lock). Lines begin with "[THUMB] " at the
// level of "BB_DEBUG_THUMB" (read by ThumbInit; errors only before).
#pragma once

#include <cstddef>
#include <cstdint>

#include "libqjthumb/libqjthumb.h"

// One slot: the picture record the reader fills (width, height, 0, pixels,
// 0, 1), the path (empty when none) and the status.
struct GUI_THUMB_SLOT {
  THUMB_PICTURE picture;
  char* path;       // the whole path; at least 128 bytes
  int32_t status;   // -1 empty, 1 a picture of path, 0 the fetch of path failed
  size_t pathSize;  // bytes of path
};

constexpr int kThumbPathSize = 128;

// Sets up count slots of width x height pixels, all empty; a second call
// while set up is logged and changes nothing.
void ThumbInit(int count, int width, int height);
// Frees every slot and closes the store's reader (logged when not set up).
void ThumbDeInit();
// Every slot empty; the pixel buffers are kept.
void ThumbListClear();
// The slot's status for path, fetching the picture when the slot holds
// another path or none: 1 a picture, 0 no picture could be had (a black one
// stands, and the same path is not fetched again until cleared), -1 for a
// call before ThumbInit, a null path or an index outside the slots (logged).
int GetThumbList(int index, const char* path);
// Puts the slot's picture at (x, y) of a frame of fbWidth x fbHeight pixels
// of fbBpp bytes (3 or more): the three bytes of each picture pixel into the
// first three of the frame pixel, the rest left. A slot index, frame or
// rectangle that does not fit is logged and nothing is copied.
void CopyThumb2FB(uint8_t* fb, int fbWidth, int fbHeight, int fbBpp, int x, int y, int index);
// The same for the width x height part of the picture from (sx, sy).
void CropThumb2FB(uint8_t* fb, int fbWidth, int fbHeight, int fbBpp, int x, int y, int sx, int sy, int width,
                  int height, int index);
// "[THUMB] " and the text when level is at most the cache's level.
void ThumbDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Tests: the slot (null outside the slots or before ThumbInit).
const GUI_THUMB_SLOT* ThumbSlotForTest(int index);
