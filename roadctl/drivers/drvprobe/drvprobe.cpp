// drvprobe --root DIR --manager [--getters] [--for S]
// drvprobe --root DIR NAME... [--enable] [--getters] [--for S]
// drvprobe --root DIR sdcard --format
//
// Runs DeviceDrvInit, or creates the named drivers alone, on the board root
// DIR (with the manager also the start-up's temperature wait); prints every post of type 100 ("post 237 APP_MSG_ID_UI_BATTERY_ACC_OUT
// p1=0 p2=0"; key posts "post 222 p1=0x01000002 p2=0 APP_MSG_ID_UI_KEY_UP") and
// with --getters the drivers' getters once a second. The key driver alone is
// enabled as the manager leaves it. Runs for
// S seconds (default: until SIGINT or SIGTERM), then deletes the drivers.
// --format waits for the card driver's start-up, formats the card and prints
// "format result N"; the exit status is 0 when it gave 1.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "board/board.h"
#include "common/decimal.h"
#include "drivers/audio/audio.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/key/key.h"
#include "drivers/lcd/lcd.h"
#include "drivers/led/led.h"
#include "drivers/log/log.h"
#include "drivers/powerctrl/powerctrl.h"
#include "drivers/mic/mic.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/rtc/rtc.h"
#include "drivers/sdcard/sdcard.h"
#include "drivers/speaker/speaker.h"
#include "drivers/temp/temp.h"
#include "drivers/userdata/userdata.h"
#include "drivers/watchdog/watchdog.h"
#include "drivers/wifi/wifi.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/posts/app_msg_ids.h"
#include "drivers/manager/device_drv.h"
#include "drivers/manager/device_drv_seam.h"

namespace {

constexpr int kPrivateKey = 43214321;
constexpr int kPostType = 100;
// The model the controller runs as: the settings' defaults and the card label.
constexpr char kModel[] = "TZ84";

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

int Usage() {
  fprintf(stderr,
          "usage: drvprobe --root DIR --manager [--getters] [--for S]\n"
          "       drvprobe --root DIR NAME... [--enable] [--getters] [--for S]\n"
          "       drvprobe --root DIR sdcard --format\n"
          "names: audio battery gsensor gps key led sdcard temp rtc watchdog lcd speaker mic rearcam wifi "
          "userdata log\n");
  return 2;
}

// One driver alone, with no other driver handed to it; stored in its entry
// and its named reference. 1, or 0 for an unknown name.
int CreateDriver(const std::string& name) {
  CDriverBase* d = nullptr;
  if (name == "audio") {
    d = audioDrv = new CAudio(DRIVER_ID_AUDIO, speakerDrv, "Audio Driver");
  } else if (name == "battery") {
    d = batteryDrv = new CBattery(DRIVER_ID_BATTERY, "Battery Driver", nullptr, nullptr);
  } else if (name == "gsensor") {
    d = gsensorDrv = new CGsensor(DRIVER_ID_GSENSOR, "Gsensor Driver");
  } else if (name == "gps") {
    d = gpsDrv = new CGps(DRIVER_ID_GPS, "GPS Driver");
  } else if (name == "key") {
    INPUT_KEY keys[kMaxKeys] = {};
    const int values[3] = {2, 8, 16}, lines[3] = {200, 201, 199};
    for (int i = 0; i < 3; ++i) {
      keys[i].keyValue = values[i];
      keys[i].keyGpio = lines[i];
      keys[i].keyGpio2 = -1;
    }
    d = keyDrv = new CKey(DRIVER_ID_KEY, "Key Driver", nullptr, 3, keys);
    // Enabled as the manager leaves it: a disabled key driver shows nothing.
    keyDrv->Enable();
  } else if (name == "led") {
    d = ledDrv = new CLed(DRIVER_ID_LED, "Led Driver");
  } else if (name == "sdcard") {
    d = sdcardDrv = new CSDcard(DRIVER_ID_SDCARD, "SDcard Driver", kModel);
    // Enabled at once, as the manager does: disabled, it drops the card events.
    d->Enable();
  } else if (name == "temp") {
    d = tempDrv = new CTemp(DRIVER_ID_TEMP, "Temp Driver", nullptr, rtcDrv, gsensorDrv);
  } else if (name == "rtc") {
    d = rtcDrv = new CRtc(DRIVER_ID_RTC, "RTC Driver");
  } else if (name == "watchdog") {
    d = watchdogDrv = new CWatchdog(DRIVER_ID_WATCHDOG, "Watchdog Driver");
  } else if (name == "lcd") {
    d = lcdDrv = new CLcd(DRIVER_ID_LCD, "Lcd Driver");
  } else if (name == "speaker") {
    d = speakerDrv = new CSpeaker(DRIVER_ID_SPEAKER, "Speaker Driver");
  } else if (name == "mic") {
    d = micDrv = new CMic(DRIVER_ID_MIC, "Mic Driver");
  } else if (name == "rearcam") {
    d = rearCamDrv = new CRearCam(DRIVER_ID_REARCAM, "RearCam Driver");
  } else if (name == "wifi") {
    d = wifiDrv = new CWifi(DRIVER_ID_WIFI, "Wifi Driver");
  } else if (name == "userdata") {
    d = userDataDrv = new CUserData(DRIVER_ID_USERDATA, "UserData Driver");
  } else if (name == "log") {
    d = logDrv = new CLog(DRIVER_ID_LOG, "Log Driver", batteryDrv, tempDrv);
  }
  if (!d) return 0;
  delete driverDrvList[d->GetId()];
  driverDrvList[d->GetId()] = d;
  return 1;
}

void PrintGetters() {
  if (batteryDrv) printf("getters battery ready=%d acc=%d\n", batteryDrv->GetReady(), batteryDrv->GetAccStatusRaw());
  if (tempDrv) printf("getters temp valid=%d temp=%d\n", tempDrv->IsTempValid(), tempDrv->GetTemp());
  if (rearCamDrv) {
    printf("getters rearcam ready=%d connect=%d,%d,%d\n", rearCamDrv->GetAllReady(), rearCamDrv->IsConnect(0),
           rearCamDrv->IsConnect(1), rearCamDrv->IsConnect(2));
    printf("getters rearcam power=%d resolution=%d detected=%d raw=%d\n", rearCamDrv->IsPower(),
           rearCamDrv->GetRearResolution(0), rearCamDrv->GetDetectRearResolution(0), rearCamDrv->GetRearStatusRaw(0));
  }
  if (keyDrv) {
    std::string levels;
    for (int i = 0; i < keyDrv->GetKeyCount(); ++i) levels += (i ? "," : "") + std::to_string(keyDrv->GetHWKeyStatus(i));
    printf("getters key count=%d levels=%s\n", keyDrv->GetKeyCount(), levels.c_str());
  }
  if (rtcDrv) {
    struct tm t {};
    rtcDrv->GetTime(&t);
    char when[32];
    strftime(when, sizeof(when), "%Y/%m/%d %H:%M:%S", &t);
    printf("getters rtc chip=%d reset=%d time=%s\n", rtcDrv->ExtRTCIsExist(), rtcDrv->CheckRTCReset(), when);
  }
  if (audioDrv) printf("getters audio play=%d\n", audioDrv->GetPlayID());
  if (micDrv) printf("getters mic volume=%d mute=%d\n", micDrv->GetVolume(), micDrv->GetMute());
  if (lcdDrv) printf("getters lcd off=%d\n", lcdDrv->IsTurnOff());
  if (sdcardDrv) {
    SD_INFO info{};
    sdcardDrv->GetDiskSize(0, &info);
    printf("getters sdcard status=%d ready=%d total=%d cluster=%d free=%d used=%d mount=%d\n",
           sdcardDrv->GetSDStatus(0), sdcardDrv->SDReady(0), info.totalMB, info.clusterKB, info.freeMB,
           sdcardDrv->DiskUsedSize(0), sdcardDrv->IsMount(0));
  }
  for (int id = 0; id < kDriverCount; ++id) {
    if (driverDrvList[id]) printf("getters %s enable=%d\n", driverDrvList[id]->GetName(), driverDrvList[id]->IsEnable());
  }
  fflush(stdout);
}

void PrintPosts() {
  SYSTEM_MESSAGE m;
  while (SystemMessageReceive(&m, kPostType, 1) > 0) {
    if (m.id == APP_MSG_ID_UI_KEY_DOWN || m.id == APP_MSG_ID_UI_KEY_UP) {
      // A key value with its press bit reads best in hexadecimal.
      printf("post %d p1=0x%08x p2=%d %s", m.id, static_cast<unsigned>(m.param1), m.param2, AppMsgIdName(m.id));
    } else {
      printf("post %d %s p1=%d p2=%d", m.id, AppMsgIdName(m.id), m.param1, m.param2);
    }
    if (m.id == APP_MSG_ID_UI_SD_STATUS && m.payload && m.param2 == static_cast<int>(sizeof(SDCARD_MASSAGE))) {
      const auto* sd = static_cast<const SDCARD_MASSAGE*>(m.payload);
      printf(" {%d, %d, %d, %d}", sd->sd1Status, sd->sd1Size, sd->sd2Status, sd->sd2Size);
    }
    printf("\n");
    fflush(stdout);
    bbMemFree(m.payload);
  }
}


}  // namespace

int main(int argc, char** argv) {
  std::string root;
  bool manager = false, enable = false, getters = false, format = false;
  int seconds = -1;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "--manager") {
      manager = true;
    } else if (a == "--enable") {
      enable = true;
    } else if (a == "--format") {
      format = true;
    } else if (a == "--getters") {
      getters = true;
    } else if (a == "--for" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], 0, 86400, &seconds)) {
        fprintf(stderr, "drvprobe: --for takes seconds (0-86400), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (!a.empty() && a[0] != '-') {
      names.push_back(a);
    } else {
      fprintf(stderr, "drvprobe: unknown option \"%s\"\n", a.c_str());
      return Usage();
    }
  }
  if (root.empty() || manager == !names.empty() || (manager && enable)) return Usage();
  if (format && (names.size() != 1 || names[0] != "sdcard")) return Usage();
  if (setenv("BB_ROOT", root.c_str(), 1) != 0 || BoardInit() <= 0 || !BoardHasRoot()) {
    fprintf(stderr, "drvprobe: \"%s\" is no board root\n", root.c_str());
    return 1;
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  SettingSetDebeg(1, kModel, "APP-Config");
  SettingBackupLoad();
  SystemMessageInit(kPrivateKey, "drvprobe");

  if (manager) {
    DeviceDrvInit(DeviceDrvLinks{kModel, nullptr});
    // The controller's start-up waits for the temperature next.
    DeviceDrvTempWaitInit();
  } else {
    for (const std::string& n : names) {
      if (!CreateDriver(n)) {
        fprintf(stderr, "drvprobe: no driver \"%s\"\n", n.c_str());
        DeviceDrvDeleteAll();
        return Usage();
      }
    }
    if (enable) {
      for (auto* d : driverDrvList) {
        if (d) d->Enable();
      }
    }
  }
  fflush(stdout);
  if (format) {
    sdcardDrv->Enable();
    // The start-up detection first (at most 5 tries of the device and 20 mounts).
    for (int i = 0; i < 3000 && sdcardDrv->GetSDStatus(0) == SD_STATUS_UNKNOWN && !g_stop.load(); ++i) usleep(10000);
    PrintPosts();
    int r = sdcardDrv->Format(0);
    printf("format result %d\n", r);
    PrintPosts();
    DeviceDrvDeleteAll();
    SystemMessageRemove();
    return r == 1 ? 0 : 1;
  }
  int64_t ticks = 0;
  // 10 ms steps; the getters once a second.
  while (!g_stop.load() && (seconds < 0 || ticks < seconds * 100LL)) {
    PrintPosts();
    if (getters && ticks % 100 == 0) PrintGetters();
    usleep(10000);
    ++ticks;
  }
  PrintPosts();
  DeviceDrvDeleteAll();
  SystemMessageRemove();
  return 0;
}
