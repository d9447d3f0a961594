// The driving-history library, as the controller calls it. This one is a
// stand-in: it keeps no history and records each call (history_stub.h).
#pragma once

#include <stdint.h>

extern "C" {

// The library's five settings; what they mean is the library's own.
struct HISTORY_CONFIG {
  int32_t value[5];
};

// Every call returns 1.
int history_init(const HISTORY_CONFIG* config);
int history_restart(void);
int history_suspend(void);
int history_terminate(void);
int history_backup(void);
int history_restore(void);
// Why the unit stopped recording (the off reason of the record).
int history_set_off(int reason);
// The recording's state each second: drive mode, impact and motion events.
int history_set_drive(int drive, int impact, int motion, int driveAgain);
// The GPS each second: fix 1, speed in whole km/h, hemisphere flags and the
// raw position (ddmm.mmmm).
int history_set_gps(int drive, int fix, int speed, int north, int east, float latitude, float longitude);

}  // extern "C"
