// Records between the GUI and the playback process.
#pragma once

#include <cstdint>

#include "common/record_layout.h"

constexpr int kPlayerTracks = 4;
constexpr int kPlayerPathSize = 64;

// Zoom of the played picture.
struct ROADPLAY_ZOOM {
  int32_t step;  // 0 none (1X), 1 2X, 2 4X
  int32_t pip;   // layout the zoomed view belongs to
  int32_t x;
  int32_t y;
  int32_t sw;  // source size
  int32_t sh;
  int32_t dw;  // destination size
  int32_t dh;
  int32_t lw;  // zoomed area
  int32_t lh;
};
BB_SIZE(ROADPLAY_ZOOM, 40);
BB_AT(ROADPLAY_ZOOM, step, 0);
BB_AT(ROADPLAY_ZOOM, pip, 4);
BB_AT(ROADPLAY_ZOOM, x, 8);
BB_AT(ROADPLAY_ZOOM, y, 12);
BB_AT(ROADPLAY_ZOOM, sw, 16);
BB_AT(ROADPLAY_ZOOM, sh, 20);
BB_AT(ROADPLAY_ZOOM, dw, 24);
BB_AT(ROADPLAY_ZOOM, dh, 28);
BB_AT(ROADPLAY_ZOOM, lw, 32);
BB_AT(ROADPLAY_ZOOM, lh, 36);

// Play request and player status.
struct ROADPLAY_INFO {
  char version[10];
  char filePath[kPlayerTracks][kPlayerPathSize];  // requests only; empty slot: no file
  uint8_t reserved266[2];
  int32_t playFileType;  // 0 video, otherwise one still image
  int32_t playStatus;    // 0 stopped, 1 playing, 2 paused
  int32_t playTime;      // ms
  int32_t totalTime;     // ms
  int32_t playSpeed;     // -4..4
  int32_t chNum;
  int32_t width[kPlayerTracks];
  int32_t height[kPlayerTracks];
  int32_t pipPos;       // 0..3
  int32_t pipType;      // layout 0..13
  int32_t errorStatus;  // 0 none, 1 missing file, 2 pipeline failure
  uint8_t reserved336;  // cleared by every play request
  uint8_t reserved337[3];
  ROADPLAY_ZOOM zoom;
};
BB_SIZE(ROADPLAY_INFO, 380);
BB_AT(ROADPLAY_INFO, version, 0);
BB_AT(ROADPLAY_INFO, filePath, 10);
BB_AT(ROADPLAY_INFO, reserved266, 266);
BB_AT(ROADPLAY_INFO, playFileType, 268);
BB_AT(ROADPLAY_INFO, playStatus, 272);
BB_AT(ROADPLAY_INFO, playTime, 276);
BB_AT(ROADPLAY_INFO, totalTime, 280);
BB_AT(ROADPLAY_INFO, playSpeed, 284);
BB_AT(ROADPLAY_INFO, chNum, 288);
BB_AT(ROADPLAY_INFO, width, 292);
BB_AT(ROADPLAY_INFO, height, 308);
BB_AT(ROADPLAY_INFO, pipPos, 324);
BB_AT(ROADPLAY_INFO, pipType, 328);
BB_AT(ROADPLAY_INFO, errorStatus, 332);
BB_AT(ROADPLAY_INFO, reserved336, 336);
BB_AT(ROADPLAY_INFO, reserved337, 337);
BB_AT(ROADPLAY_INFO, zoom, 340);

// Still-capture request: the picture's path.
struct ROADPLAY_CAPTURE {
  char path[256];
};
BB_SIZE(ROADPLAY_CAPTURE, 256);
BB_AT(ROADPLAY_CAPTURE, path, 0);
