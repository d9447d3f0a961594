// Stand-ins of the driver operations that callers use before their driver is
// built. No driver object exists yet (every reference is null), so none of
// these runs; they keep the program linked.
#include <cstring>

#include "drivers/audio.h"
#include "drivers/gps.h"
#include "drivers/lcd.h"
#include "drivers/led.h"
#include "drivers/log.h"
#include "drivers/mic.h"
#include "drivers/rearcam.h"
#include "drivers/rtc.h"
#include "drivers/sdcard.h"
#include "drivers/userdata.h"
#include "libqjutil/libqjutil.h"

int CLed::SetStatusMode(int) { return 0; }

int CGps::CyclopsDBVersion(char* out) {
  if (out) memset(out, 0, kCyclopsVersionSize);
  return 1;
}

int CRtc::CheckRTCReset() { return 0; }
int CRtc::ClearRTCReset() { return 1; }
int CRtc::SetSystemRtcTime(struct tm*, int) { return 1; }
int CRtc::GetTime(struct tm* time) {
  Clock_GetSystemTimeTM(time);
  return 1;
}

int CRearCam::GetDetectRearResolution(int) { return -1; }

int CSDcard::GetDiskSize(int, SD_INFO* info) {
  if (info) *info = SD_INFO{};
  return 1;
}
int CSDcard::SDReady(int) { return 0; }
int CSDcard::Format(int) { return 0; }
void CSDcard::SetStrength() {}

int CMic::GetVolume() { return 100; }
int CMic::GetMute() { return 0; }

int CAudio::GetPlayID() { return -1; }

int CLcd::TurnOn() { return 1; }
int CLcd::TurnOff() { return 1; }
int CLcd::IsTurnOff() { return 0; }

int CLog::BootLogPush(int, int, int) { return 0; }
int CLog::BootLogReady() { return 0; }

int CUserData::SetInfo(const OV_USERINFO*) { return 1; }
int CUserData::SetCallBack(UserDataCallback) { return 1; }
int CUserData::Enable() { return 1; }
int CUserData::Disable() { return 1; }
