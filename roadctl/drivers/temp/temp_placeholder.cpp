// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/temp/temp.h"

#include <cstdlib>
#include <string>

#include "board/board_file.h"
#include "drivers/base/driver_trace.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/rtc/rtc.h"

namespace {
constexpr int kPeriodMs = 100;
}

CTemp::CTemp(int id, const char* name, CMicom* micom, CRtc* rtc, CGsensor* gsensor) : CDriver(id, name, "BB_DEBUG_TEMP", true) {
  DrvTrace("CTemp(%d, %s, %s, %s, %s)", id, name, micom ? "micom" : "-", DrvTraceName(rtc), DrvTraceName(gsensor));
  PrintIdentity();
  Init();
}

int CTemp::Init() { return StartThread<CTemp>(kPeriodMs); }

void CTemp::Pass() {}

int CTemp::IsTempValid() { return 1; }

int CTemp::GetTemp() {
  std::string line;
  if (BoardReadLine("/sys/devices/virtual/thermal/thermal_zone0/temp", &line, 32) <= 0) return 0;
  return atoi(line.c_str()) / 1000;
}
