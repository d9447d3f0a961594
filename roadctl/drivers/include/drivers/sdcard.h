// CSDcard: the memory cards (id 7, "SDcard Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them (a placeholder until the driver is built), the
// state-machine tests link doubles of them.
#pragma once

#include "drivers/driver.h"

#include <cstdint>

#include "common/record_layout.h"
#include "common/records_roadrec.h"

// Payload of APP_MSG_ID_UI_SD_STATUS (205): status and size of both cards.
struct SDCARD_MASSAGE {
  int32_t sd1Status;  // -1 not detected, 0 none, 1 ready, 2 faulty, 4 not supported, ...
  int32_t sd1Size;    // MB
  int32_t sd2Status;
  int32_t sd2Size;    // MB
};
BB_SIZE(SDCARD_MASSAGE, 16);
BB_AT(SDCARD_MASSAGE, sd1Status, 0);
BB_AT(SDCARD_MASSAGE, sd1Size, 4);
BB_AT(SDCARD_MASSAGE, sd2Status, 8);
BB_AT(SDCARD_MASSAGE, sd2Size, 12);

class CSDcard : public CDriver {
 public:
  CSDcard(int id, const char* name, const char* model);
  ~CSDcard() override { Destroy(); }
  int Init() override;
  // One pass of the worker loop.
  void Pass();
  // Copies the card's total size, cluster size and free space (card index
  // 0 or 1) into *info. 1.
  int GetDiskSize(int index, SD_INFO* info);
  // 1 when the card (index 0) is ready, else 0.
  int SDReady(int index);
  // Formats and remounts the card (index 0): 1 mounted afterwards, 0 not.
  int Format(int index);
  // Sets the card bus drive level.
  void SetStrength();
};
