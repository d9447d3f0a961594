// drvprobe --root DIR --manager [--getters] [--for S]
// drvprobe --root DIR NAME... [--enable] [--hold] [--getters] [--for S]
//          [--record-mode drive|park] [--low-voltage 0|1] [--power on|off] [--times]
// drvprobe --root DIR sdcard --format
// drvprobe --root DIR gsensor [--enable] --mode drive|park [--getters] [--for S]
// drvprobe --root DIR temp [--enable] [--events N] [--thresholds P,O,LON,LOFF,CD,CU,TW,LW,CW] ...
// drvprobe --root DIR watchdog [--stop] [--interval N] ...
// drvprobe --root DIR audio [--play IDS --volume V] [--speaker V] [--mic V] [--for S]
// drvprobe --root DIR gps-parse < FILE.nmea
// drvprobe --root DIR gps [--enable] [--power ON,MODE] [--always-on] [--cold-start] [--replay] [--getters] [--for S]
//          [--cyclops RUN,DISTANCE,VOLUME[,SPEED]]
// drvprobe --root DIR led [--led-mode N] [--mic S] [--wifi S] [--gps S] [--security M] [--for S]
// drvprobe --root DIR [battery temp gps ...] userdata --rate N [--for S]
// drvprobe --root DIR [sdcard battery temp gps gsensor ...] log [--boot] [--voltage] [--temperature]
//          [--gps-log] [--gsensor-log] [--protect N] [--boot-push TYPE[,A]] [--for S]
// drvprobe --root DIR micom [--upgrade FILE] [--hold] [--getters] [--for S]
// drvprobe --root DIR obd [--enable] [--replay] [--getters] [--for S]
// drvprobe --root DIR scheduler [--enable] --item INTERVAL,REPEAT,ALWAYS,EVENT [--disabled] [--for S]
// drvprobe --root DIR gear [--raw N] [--getters] [--for S]
//
// Runs DeviceDrvInit, or creates the named drivers alone, on the board root
// DIR (with the manager also the start-up's temperature wait); prints every post of type 100 ("post 237 APP_MSG_ID_UI_BATTERY_ACC_OUT
// p1=0 p2=0"; key posts "post 222 p1=0x01000002 p2=0 APP_MSG_ID_UI_KEY_UP") and
// with --getters the drivers' getters once a second. The key driver alone is
// enabled as the manager leaves it. Runs for
// S seconds (default: until SIGINT or SIGTERM), then deletes the drivers.
// --format waits for the card driver's start-up, formats the card and prints
// "format result N"; the exit status is 0 when it gave 1.
// --mode sets the G-sensor's recording mode (its thresholds) as a recording
// start does.
// temp: --events sets the event generation, --thresholds the nine limits and
// waits (SetOperationTemp). watchdog: --stop suspends the refreshing,
// --interval N writes the time-out (SetWatchdogRefreshTime).
// audio creates the speaker too; --play queues the prompts IDS (comma
// separated, the files of the prompt table) at
// volume V (50), after --speaker and --mic have set those drivers' volumes
// (creating them when not named).
// gps-parse hands each line of standard input ("#" lines are comments) to
// the GPS driver as one read, as a receiving unit (state 2), and prints what
// it made of it: "RMC 09:05:06 A 37.56650 126.97459 0 km/h", "GSA 3 1.2",
// "GSV total=8 mean=40 best=45" or "rejected: bad checksum"; last
// "N reads, M RMC, R rejected".
// gps: --always-on sets the always-powered option, --power ON,MODE calls
// Power(ON, MODE, 0) (1,2 drive, 0,3 park), --replay starts the replay of
// /mnt/mmc/.CONFIG/gps.log, --cold-start asks for a cold start 5 s later;
// the getters show state, fix (WGS84 degrees), speed and satellites.
// --cyclops switches the speed-camera warnings on (SetCyclopsEnable(1)) with
// those settings; their prompts play on a prompt player made for them, and
// the camera posts show their SPEEDCAM_INFO ("{type, limit, speed, over,
// distance}").
// --hold raises the power-hold line first (DeviceDrvPowerOn), so that the board
// outlives the ignition; --record-mode and --low-voltage go to the battery
// driver (which is waited for as the manager does), --power to the Wi-Fi
// driver. --times ends each post line with " at=S.mmm", the host's wall
// clock when it was read.
// led: the status mode, the microphone, Wi-Fi and GPS states and the security
// setting, each set once at the start when given (--mic is the LED's state
// when the microphone driver is not named).
// userdata: SetInfo(N, 0), enabled, one line per record ("udata 124 045 st=3
// X:0.000 Y:0.000 Z:0.000 lat=37.56650 lon=126.97459 speed=0": supply x 10,
// temperature, status bits, G values, WGS84 position, speed).
// log: with sdcard named, waits for the card first (and for the temperature
// and supply readings of the drivers named); --protect sets LogProtect, then
// each text log opens when its file exists in /mnt/mmc/.CONFIG, as the
// start-up does ("log voltage open 1", "log gps no marker"); --boot calls
// BootEnable ("boot enable 1 boots=B offs=O"), --boot-push one BootLogPush
// ("boot push 1"). The GPS and G-sensor drivers named push into the log.
// The logs are closed before the drivers are deleted.
// micom: the microcontroller link's command thread is started (nothing in the
// controller starts it) and enabled; --upgrade FILE (a board path) sends the
// upgrade command once the version has been read, and the download follows.
// obd, scheduler, gear: drivers the manager never creates (no entry in its
// table). obd: the adapter on /dev/ttyAMA1, --replay replays
// /mnt/mmc/.CONFIG/obd.log; scheduler: --item sets item 0 (ms, 0/1, 0/1,
// app message id), --disabled leaves it inactive; gear: --raw sets the raw
// status.
#include <signal.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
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
#include "drivers/micom/micom.h"
#include "drivers/gear/gear.h"
#include "drivers/obd/obd.h"
#include "drivers/scheduler/scheduler.h"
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
#include "roadctl/posts/wav_table.h"
#include "drivers/manager/device_drv.h"
#include "drivers/manager/device_drv_seam.h"

namespace {

constexpr int kPrivateKey = 43214321;
constexpr int kPostType = 100;
// The model the controller runs as: the settings' defaults and the card label.
constexpr char kModel[] = "TZ84";

std::atomic<bool> g_stop{false};

// The drivers outside the manager's table, with ids past it.
CObd* g_obd = nullptr;
CScheduler* g_scheduler = nullptr;
CGear* g_gear = nullptr;
constexpr int kObdId = kDriverCount, kSchedulerId = kDriverCount + 1, kGearId = kDriverCount + 2;

// Creates one of them: 1, or 0 for another name.
int CreateOutsideDriver(const std::string& name) {
  if (name == "obd" && !g_obd) {
    g_obd = new CObd(kObdId, "OBD Driver");
  } else if (name == "scheduler" && !g_scheduler) {
    g_scheduler = schedulerDrv = new CScheduler(kSchedulerId, "Scheduler Driver");
  } else if (name == "gear" && !g_gear) {
    g_gear = new CGear(kGearId, "Gear Driver");
    g_gear->Init();
  } else {
    return name == "obd" || name == "scheduler" || name == "gear";
  }
  return 1;
}

void EnableOutsideDrivers() {
  CDriverBase* all[] = {g_obd, g_scheduler, g_gear};
  for (CDriverBase* d : all)
    if (d) d->Enable();
}

void DeleteOutsideDrivers() {
  delete g_obd;
  delete g_scheduler;
  delete g_gear;
  g_obd = nullptr;
  g_scheduler = nullptr;
  schedulerDrv = nullptr;
  g_gear = nullptr;
}

void OnSignal(int) { g_stop.store(true); }

// text is first (0) or second (1).
bool Choice(const char* text, const char* first, const char* second, int* out) {
  if (strcmp(text, first) == 0) {
    *out = 0;
  } else if (strcmp(text, second) == 0) {
    *out = 1;
  } else {
    return false;
  }
  return true;
}

int Usage() {
  fprintf(stderr,
          "usage: drvprobe --root DIR --manager [--getters] [--for S]\n"
          "       drvprobe --root DIR NAME... [--enable] [--hold] [--getters] [--for S]\n"
          "                [--record-mode drive|park] [--low-voltage 0|1] [--power on|off] [--times]\n"
          "       drvprobe --root DIR sdcard --format\n"
          "       drvprobe --root DIR gsensor [--enable] --mode drive|park [--getters] [--for S]\n"
          "       drvprobe --root DIR temp [--events N] [--thresholds P,O,LON,LOFF,CD,CU,TW,LW,CW] ...\n"
          "       drvprobe --root DIR watchdog [--stop] [--interval N] ...\n"
          "       drvprobe --root DIR audio [--play IDS --volume V] [--speaker V] [--mic V] [--for S]\n"
          "       drvprobe --root DIR gps-parse < FILE.nmea\n"
          "       drvprobe --root DIR gps [--enable] [--power ON,MODE] [--always-on] [--cold-start] [--replay] ...\n"
          "                [--cyclops RUN,DISTANCE,VOLUME[,SPEED]]\n"
          "       drvprobe --root DIR led [--led-mode N] [--mic S] [--wifi S] [--gps S] [--security M] [--for S]\n"
          "       drvprobe --root DIR [battery temp gps ...] userdata --rate N [--for S]\n"
          "       drvprobe --root DIR [sdcard battery temp ...] log [--boot] [--voltage] [--temperature] [--gps-log]\n"
          "                [--gsensor-log] [--protect N] [--boot-push TYPE[,A]] [--for S]\n"
          "       drvprobe --root DIR micom [--upgrade FILE] [--hold] [--getters] [--for S]\n"
          "       drvprobe --root DIR obd [--enable] [--replay] [--getters] [--for S]\n"
          "       drvprobe --root DIR scheduler [--enable] --item INTERVAL,REPEAT,ALWAYS,EVENT [--disabled] [--for S]\n"
          "       drvprobe --root DIR gear [--raw N] [--getters] [--for S]\n"
          "names: audio battery gsensor gps key led sdcard temp rtc watchdog lcd speaker mic rearcam wifi "
          "userdata log micom obd scheduler gear\n");
  return 2;
}

// One driver alone, with no other driver handed to it (the prompt player
// gets the speaker, made first when missing); stored in its entry and its
// named reference. 1, or 0 for an unknown name.
int CreateDriver(const std::string& name) {
  CDriverBase* d = nullptr;
  if ((name == "speaker" || name == "mic") && (name == "speaker" ? speakerDrv != nullptr : micDrv != nullptr)) {
    return 1;
  } else if (name == "audio") {
    if (!speakerDrv) CreateDriver("speaker");
    d = audioDrv = new CAudio(DRIVER_ID_AUDIO, speakerDrv, "Audio Driver");
    audioDrv->SetPromptPaths(GetWavPathText);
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
  } else if (name == "micom") {
    d = micomDrv = new CMicom(DRIVER_ID_MICOM, "Micom Driver");
    micomDrv->StartCommandThread();
    micomDrv->Enable();
  }
  if (!d) return 0;
  delete driverDrvList[d->GetId()];
  driverDrvList[d->GetId()] = d;
  return 1;
}

void PrintGetters() {
  if (batteryDrv) {
    printf("getters battery ready=%d voltage=%.2f type=%d low=%.1f acc=%d accraw=%d dc=%d dcraw=%d\n",
           batteryDrv->GetReady(), batteryDrv->GetVoltage(), batteryDrv->GetVoltageType(),
           batteryDrv->GetLowLimitVoltage(), batteryDrv->GetACC(), batteryDrv->GetAccStatusRaw(), batteryDrv->GetDC(),
           batteryDrv->GetDcStatusRaw());
  }
  if (wifiDrv) printf("getters wifi power=%d\n", wifiDrv->IsPower());
  if (gpsDrv) {
    float lat = 0, lon = 0;
    gpsDrv->GetGPSInfoFloatWGS84(&lat, &lon);
    GPS_SENSITIVITY s{};
    gpsDrv->GetGPSSensitivity(&s);
    int parkOn = 0;
    int mode = gpsDrv->GetGPSPowerMode(&parkOn);
    printf("getters gps state=%d fix=%.5f,%.5f speed=%d satellites=%d power=%d mode=%d park_on=%d replay=%d\n",
           gpsDrv->GpsStatus(), lat, lon, gpsDrv->GetCurrentSpeed(), s.satCount, gpsDrv->GetGPSPowerOn(), mode,
           parkOn, gpsDrv->IsGpsSimulation());
  }
  if (tempDrv) {
    printf("getters temp valid=%d temp=%d step=%d\n", tempDrv->IsTempValid(), tempDrv->GetTemp(), tempDrv->GetStep());
  }
  if (watchdogDrv) printf("getters watchdog stop=%d\n", watchdogDrv->IsStopped());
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
  if (gsensorDrv) {
    float x, y, z;
    int ix, iy, iz;
    gsensorDrv->GetGValueFloat(&x, &y, &z);
    gsensorDrv->GetGValueInt(&ix, &iy, &iz);
    printf("getters gsensor chip=%d g=%.2f,%.2f,%.2f int=%d,%d,%d angle=%d\n", gsensorDrv->GetChipType(), x, y, z, ix,
           iy, iz, gsensorDrv->GetSetupHelpAngleDegree());
  }
  if (audioDrv)
    printf("getters audio play=%d status=%d queued=%d\n", audioDrv->GetPlayID(), audioDrv->PlayStatus(),
           audioDrv->Empty());
  if (speakerDrv) printf("getters speaker volume=%d mute=%d\n", speakerDrv->GetVolume(), speakerDrv->GetMute());
  if (micDrv) printf("getters mic volume=%d mute=%d\n", micDrv->GetVolume(), micDrv->GetMute());
  if (lcdDrv) printf("getters lcd off=%d\n", lcdDrv->IsTurnOff());
  if (micomDrv) {
    char version[12];
    micomDrv->GetVersion(version);
    printf("getters micom ready=%d dc=%d acc=%d key=%d temp=%d version=%s queued=%d\n", micomDrv->GetMicomReady(),
           micomDrv->GetMicomDC(), micomDrv->GetMicomACC(), micomDrv->GetMicomKey(), micomDrv->GetMicomTemperature(),
           version, micomDrv->QueueEmpty());
  }
  if (ledDrv) {
    printf("getters led mode=%d security=%d dimming=%d mic=%d wifi=%d gps=%d\n", ledDrv->GetStatusMode(),
           ledDrv->GetSecurityMode(), ledDrv->GetSecurityDimming(), ledDrv->GetMicStatus(), ledDrv->GetWifiStatus(),
           ledDrv->GetGpsStatus());
  }
  if (sdcardDrv) {
    SD_INFO info{};
    sdcardDrv->GetDiskSize(0, &info);
    printf("getters sdcard status=%d ready=%d total=%d cluster=%d free=%d used=%d mount=%d\n",
           sdcardDrv->GetSDStatus(0), sdcardDrv->SDReady(0), info.totalMB, info.clusterKB, info.freeMB,
           sdcardDrv->DiskUsedSize(0), sdcardDrv->IsMount(0));
  }
  if (g_obd) {
    OBD_DIS_INFO i{};
    g_obd->GetOBDDisplayInfo(&i);
    printf("getters obd connect=%d ready=%d step=%d type=%d battery=%d acc=%d speed=%d rpm=%d gear=%c eco=%d\n",
           g_obd->IsConnect(), g_obd->IsReady(), g_obd->GetStep(), g_obd->GetVoltageType(), g_obd->GetBattery(),
           g_obd->GetACC(), i.speed, i.rpm, i.gear ? i.gear : '-', i.eco);
  }
  if (g_scheduler) {
    SCHEDULER_ITEM it{};
    g_scheduler->GetScheduler(0, &it);
    printf("getters scheduler active=%d expired=%d remain=%lld\n", it.active, it.expired,
           static_cast<long long>(g_scheduler->GetSchedulerRemainTime(0)));
  }
  if (g_gear) printf("getters gear status=%d raw=%d\n", g_gear->GetGearStatus(), g_gear->GetGearStatusRaw());
  for (int id = 0; id < kDriverCount; ++id) {
    if (driverDrvList[id]) printf("getters %s enable=%d\n", driverDrvList[id]->GetName(), driverDrvList[id]->IsEnable());
  }
  fflush(stdout);
}

void PrintPosts(bool times) {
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
    if (m.payload && m.param2 == static_cast<int>(sizeof(SPEEDCAM_INFO)) &&
        (m.id == APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_SHOW || m.id == APP_MSG_ID_UI_GPS_SPEEDCAM_DISPLAY_UPDATE)) {
      const auto* c = static_cast<const SPEEDCAM_INFO*>(m.payload);
      printf(" {%d, %d, %d, %d, %d}", c->type, c->limit, c->speed, c->overLimit, c->distance);
    }
    if (times) {
      struct timespec now {};
      clock_gettime(CLOCK_REALTIME, &now);
      printf(" at=%lld.%03ld", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000000);
    }
    printf("\n");
    fflush(stdout);
    bbMemFree(m.payload);
  }
}

// "P,O,LON,LOFF,CD,CU,TW,LW,CW": the nine values of TEMP_INFO in order.
bool ParseThresholds(const char* text, TEMP_INFO* out) {
  int32_t* fields[9] = {&out->powerOn,   &out->powerOff, &out->lcdOn,   &out->lcdOff, &out->clockDown,
                        &out->clockUp,   &out->tempWait, &out->lcdWait, &out->clkWait};
  std::string rest = text;
  for (int i = 0; i < 9; ++i) {
    size_t comma = rest.find(',');
    if ((comma == std::string::npos) != (i == 8)) return false;
    int v = 0;
    if (!bb::ParseDecimal(rest.substr(0, comma).c_str(), -1000, 86400000, &v)) return false;
    *fields[i] = v;
    rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
  }
  return true;
}

// The camera warnings' prompts on the probe's prompt player.
int PlayWavVolume(int id, int volume, int priority) {
  if (!audioDrv) return 0;
  WAV_FILE wav;
  wav.id = id;
  wav.id2 = -1;
  wav.id3 = -1;
  wav.volume = volume;
  printf("cyclops prompt %d volume %d\n", id, volume);
  return priority > 0 ? audioDrv->HighPriorityPlay(wav) : audioDrv->Play(wav);
}

// "RUN,DISTANCE,VOLUME[,SPEED]" into four settings (SPEED 0 when left out).
bool ParseCyclops(const std::string& text, int out[4]) {
  out[3] = 0;
  size_t i = 0;
  int n = 0;
  while (i <= text.size() && n < 4) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    if (!bb::ParseDecimal(text.substr(i, j - i), 0, 1000, &out[n])) return false;
    ++n;
    i = j + 1;
  }
  return (n == 3 || n == 4) && i > text.size();
}

// "1500,0,0,237" into a scheduler item: interval ms, repeat, always, event id.
bool ParseItem(const std::string& text, SCHEDULER_ITEM* item) {
  const long long lo[4] = {0, 0, 0, 0}, hi[4] = {86400000LL, 1, 1, 100000};
  long long v[4] = {};
  size_t i = 0;
  for (int n = 0; n < 4; ++n) {
    size_t j = text.find(',', i);
    if ((n < 3) != (j != std::string::npos)) return false;
    if (j == std::string::npos) j = text.size();
    if (!bb::ParseDecimalRange(text.substr(i, j - i), lo[n], hi[n], &v[n])) return false;
    i = j + 1;
  }
  *item = SCHEDULER_ITEM{};
  item->interval = v[0];
  item->repeat = static_cast<uint8_t>(v[1]);
  item->always = static_cast<uint8_t>(v[2]);
  item->eventId = static_cast<int32_t>(v[3]);
  item->active = 1;
  return true;
}

// "0,4,12" into prompt numbers; false for anything else.
bool ParseIds(const std::string& text, std::vector<int>* ids) {
  size_t i = 0;
  while (i <= text.size()) {
    size_t j = text.find(',', i);
    if (j == std::string::npos) j = text.size();
    int id = 0;
    if (!bb::ParseDecimal(text.substr(i, j - i), 0, 270, &id)) return false;
    ids->push_back(id);
    i = j + 1;
  }
  return !ids->empty();
}

// --speaker, --mic, then the prompts, three to a record.
void StartSound(int speaker, int mic, const std::vector<int>& ids, int volume) {
  if (speaker >= 0) {
    CreateDriver("speaker");
    speakerDrv->SetVolume(speaker);
  }
  if (mic >= 0) {
    CreateDriver("mic");
    micDrv->SetVolume(mic);
  }
  for (size_t i = 0; i < ids.size() && audioDrv; i += 3) {
    WAV_FILE wav;
    wav.id = ids[i];
    wav.id2 = i + 1 < ids.size() ? ids[i + 1] : -1;
    wav.id3 = i + 2 < ids.size() ? ids[i + 2] : -1;
    wav.volume = volume;
    printf("play %d,%d,%d volume %d: queued %d\n", wav.id, wav.id2, wav.id3, volume, audioDrv->Play(wav));
  }
  fflush(stdout);
}

// gps-parse: standard input line by line through CGps::GpsReadProcess.
int GpsParse() {
  CGps* gps = new CGps(DRIVER_ID_GPS, "GPS Driver");
  gpsDrv = gps;
  driverDrvList[DRIVER_ID_GPS] = gps;
  // Standard input alone feeds it: the receiver thread only drains its port.
  gps->Disable();
  int reads = 0, rmc = 0;
  std::string line;
  int c;
  auto one = [&]() {
    if (line.empty() || line[0] == '#') return;
    ++reads;
    std::string read = line + "\n";
    rmc += gps->GpsReadProcess(read.data(), static_cast<int>(read.size()));
    GPS_SENSITIVITY s;
    gps->GetGPSSensitivity(&s);
    if (gps->LastHandled() == CGps::kRmc) {
      // The sentence's own time and status; position and speed as the driver keeps them.
      GPS_STR_INFO info;
      NmeaReject why;
      GPS_GPRMC r{};
      if (FindString(read.data(), static_cast<int>(read.size()), "RMC,", &info, &why)) {
        GPS_MESG m;
        ParseGPSMsg(std::string(info.text, static_cast<size_t>(info.length - 3)).c_str(), &m);
        NmeaDecodeRMC(m, &r);
      }
      printf("RMC %02d:%02d:%02d %c %.5f %.5f %d km/h\n", r.hour, r.minute, r.second, r.valid ? 'A' : 'V', s.latitude,
             s.longitude, s.speed);
    } else if (gps->LastHandled() == CGps::kGsa) {
      printf("GSA %d %.1f\n", s.fixType, s.hdop);
    } else if (gps->LastHandled() == CGps::kGsv) {
      int count, mean, best;
      gps->GpsSNRInfo(&count, &mean, &best);
      printf("GSV total=%d mean=%d best=%d\n", count, mean, best);
    } else if (gps->LastReject() != NmeaReject::kNone) {
      printf("rejected: %s\n", NmeaRejectName(gps->LastReject()));
    } else {
      printf("not handled\n");
    }
  };
  while ((c = getchar()) != EOF) {
    if (c == '\n') {
      one();
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  one();
  printf("%d reads, %d RMC, %d rejected\n", reads, rmc, gps->RejectTotal());
  DeviceDrvDeleteAll();
  return 0;
}

// The upgrade command once the start-up requests have given the version
// (at most 10 s), after the firmware file's path.
void StartMicomUpgrade(const std::string& path) {
  if (micomDrv->MicomUpgrade(path.c_str()) != 1) return;
  char version[12] = "0.00";
  for (int i = 0; i < 1000 && strcmp(version, "0.00") == 0 && !g_stop.load(); ++i) {
    usleep(10000);
    micomDrv->GetVersion(version);
  }
  micomDrv->SendCommand(MICOM_CMD_UPGRADE_RESET);
}

// The LED driver's setters, those given.
void StartLeds(int mode, int mic, int wifi, int gps, int security) {
  if (security >= 0) ledDrv->SetSecurityMode(security);
  if (mic >= 0) ledDrv->SetMicStatus(mic);
  if (wifi >= 0) ledDrv->SetWifiStatus(wifi);
  if (gps >= 0) ledDrv->SetGpsStatus(gps);
  if (mode >= 0) ledDrv->SetStatusMode(mode);
}

// One line per user-data record, on the driver's thread.
int PrintUserData(const void* data, int length) {
  if (length != static_cast<int>(sizeof(UserDataRecord))) return 0;
  UserDataRecord r;
  memcpy(&r, data, sizeof r);
  printf("udata %03d %03d st=%d X:%.3f Y:%.3f Z:%.3f lat=%.5f lon=%.5f speed=%d\n", r.voltage, r.temperature, r.status,
         static_cast<double>(r.gX), static_cast<double>(r.gY), static_cast<double>(r.gZ),
         static_cast<double>(r.latitudeWgs84), static_cast<double>(r.longitudeWgs84), r.speed);
  fflush(stdout);
  return 0;
}

// The log probe's choices.
struct LogProbe {
  bool boot = false, voltage = false, temperature = false, gps = false, gsensor = false;
  int protect = -1;
  int pushType = -1, pushValue = 0;
  bool Any() const { return boot || voltage || temperature || gps || gsensor || protect >= 0 || pushType >= 0; }
};

// Waits up to seconds for ready (10 ms steps).
template <typename F>
bool WaitUntil(int seconds, F ready) {
  for (int i = 0; i < seconds * 100 && !g_stop.load(); ++i) {
    if (ready()) return true;
    usleep(10000);
  }
  return ready();
}

void StartLog(const LogProbe& p) {
  // The driver says ready before its first mount check has mounted the card.
  if (sdcardDrv && !WaitUntil(30, [] { return sdcardDrv->SDReady(0) > 0 && sdcardDrv->IsMount(0) > 0; }))
    printf("log: the card is not ready\n");
  if (tempDrv) WaitUntil(10, [] { return tempDrv->IsTempValid() > 0; });
  if (batteryDrv) {
    // Enabled as the manager leaves it: the voltage comes from its decisions.
    batteryDrv->Enable();
    WaitUntil(10, [] { return batteryDrv->GetVoltage() > 0.0f; });
  }
  if (p.protect >= 0) logDrv->LogProtect(p.protect);
  struct Text {
    bool wanted;
    const char* name;
    const char* file;
    int (CLog::*open)();
  };
  const Text texts[] = {{p.gps, "gps", "gpslog.txt", &CLog::GpsEnable},
                        {p.voltage, "voltage", "voltagelog.txt", &CLog::VoltageEnable},
                        {p.temperature, "temperature", "templog.txt", &CLog::TemperatureEnable},
                        {p.gsensor, "gsensor", "gsensorlog.txt", &CLog::GSensorEnable}};
  for (const Text& t : texts) {
    if (!t.wanted) continue;
    struct stat st;
    if (BoardStat(std::string("/mnt/mmc/.CONFIG/") + t.file, &st) <= 0) {
      printf("log %s no marker\n", t.name);
      continue;
    }
    printf("log %s open %d\n", t.name, (logDrv->*t.open)());
  }
  if (p.gps && gpsDrv) {
    gpsDrv->SetLogDrv(logDrv);
    gpsDrv->SetLog(1);
  }
  if (p.gsensor && gsensorDrv) {
    gsensorDrv->SetLogDrv(logDrv);
    gsensorDrv->SetLog(1);
  }
  if (p.boot) {
    int boots = 0, offs = 0;
    int r = logDrv->BootEnable(1, 0, &boots, &offs);
    printf("boot enable %d boots=%d offs=%d\n", r, boots, offs);
  }
  if (p.pushType >= 0) printf("boot push %d\n", logDrv->BootLogPush(0, p.pushType, p.pushValue));
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  bool manager = false, enable = false, getters = false, format = false, hold = false, times = false;
  int seconds = -1;
  int mode = -1;  // --mode: 0 drive, 1 park
  int events = -1, interval = -1;
  bool stop = false, thresholdsSet = false;
  TEMP_INFO thresholds{};
  int volume = 50, speaker = -1, mic = -1;
  // led: --led-mode, --wifi, --gps, --security (-1: not given)
  int ledMode = -1, wifi = -1, gps = -1, security = -1;
  std::vector<int> ids;
  int recordMode = -1, lowVoltage = -1, power = -1;
  // gps: --power ON,MODE, --always-on, --cold-start, --replay
  int gpsOn = -1, gpsMode = -1;
  bool alwaysOn = false, coldStart = false, replay = false;
  int rate = -1000;  // userdata: --rate
  LogProbe logProbe;
  // gps: --cyclops RUN,DISTANCE,VOLUME[,SPEED]
  int cyclops[4] = {-1, 0, 0, 0};
  std::string upgrade;
  // scheduler: --item, --disabled; gear: --raw
  SCHEDULER_ITEM item{};
  bool itemSet = false, itemDisabled = false;
  int gearRaw = INT32_MIN;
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
    } else if (a == "--mode" && i + 1 < argc) {
      std::string m = argv[++i];
      if (m != "drive" && m != "park") {
        fprintf(stderr, "drvprobe: --mode takes drive or park, not \"%s\"\n", m.c_str());
        return 2;
      }
      mode = m == "park" ? 1 : 0;
    } else if (a == "--getters") {
      getters = true;
    } else if (a == "--hold") {
      hold = true;
    } else if (a == "--upgrade" && i + 1 < argc) {
      upgrade = argv[++i];
    } else if (a == "--times") {
      times = true;
    } else if (a == "--record-mode" && i + 1 < argc && Choice(argv[i + 1], "drive", "park", &recordMode)) {
      ++i;
    } else if (a == "--low-voltage" && i + 1 < argc && Choice(argv[i + 1], "0", "1", &lowVoltage)) {
      ++i;
    } else if (a == "--power" && i + 1 < argc && Choice(argv[i + 1], "off", "on", &power)) {
      ++i;
    } else if (a == "--power" && i + 1 < argc && strchr(argv[i + 1], ',')) {
      std::string v = argv[++i];
      size_t comma = v.find(',');
      if (!bb::ParseDecimal(v.substr(0, comma).c_str(), 0, 1, &gpsOn) ||
          !bb::ParseDecimal(v.substr(comma + 1).c_str(), 0, 3, &gpsMode)) {
        fprintf(stderr, "drvprobe: --power takes on, off or ON,MODE (0-1,0-3), not \"%s\"\n", v.c_str());
        return 2;
      }
    } else if (a == "--always-on") {
      alwaysOn = true;
    } else if (a == "--cold-start") {
      coldStart = true;
    } else if (a == "--replay") {
      replay = true;
    } else if (a == "--cyclops" && i + 1 < argc) {
      if (!ParseCyclops(argv[++i], cyclops)) {
        fprintf(stderr, "drvprobe: --cyclops takes RUN,DISTANCE,VOLUME[,SPEED] (0-1000 each), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--item" && i + 1 < argc) {
      itemSet = true;
      if (!ParseItem(argv[++i], &item)) {
        fprintf(stderr, "drvprobe: --item takes INTERVAL,REPEAT,ALWAYS,EVENT (ms, 0-1, 0-1, id), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--disabled") {
      itemDisabled = true;
    } else if (a == "--raw" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], -1000000, 1000000, &gearRaw)) {
        fprintf(stderr, "drvprobe: --raw takes a number, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--for" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], 0, 86400, &seconds)) {
        fprintf(stderr, "drvprobe: --for takes seconds (0-86400), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--events" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], 0, 1, &events)) {
        fprintf(stderr, "drvprobe: --events takes 0 or 1, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--thresholds" && i + 1 < argc) {
      thresholdsSet = true;
      if (!ParseThresholds(argv[++i], &thresholds)) {
        fprintf(stderr, "drvprobe: --thresholds takes nine numbers separated by commas, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--stop") {
      stop = true;
    } else if (a == "--interval" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], 1, 3600, &interval)) {
        fprintf(stderr, "drvprobe: --interval takes seconds (1-3600), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--play" && i + 1 < argc) {
      if (!ParseIds(argv[++i], &ids)) {
        fprintf(stderr, "drvprobe: --play takes prompt numbers 0-270, comma separated, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if ((a == "--volume" || a == "--speaker" || a == "--mic") && i + 1 < argc) {
      int* to = a == "--volume" ? &volume : a == "--speaker" ? &speaker : &mic;
      if (!bb::ParseDecimal(argv[++i], 0, 100, to)) {
        fprintf(stderr, "drvprobe: %s takes 0-100, not \"%s\"\n", a.c_str(), argv[i]);
        return 2;
      }
    } else if ((a == "--led-mode" || a == "--wifi" || a == "--gps" || a == "--security") && i + 1 < argc) {
      int* to = a == "--led-mode" ? &ledMode : a == "--wifi" ? &wifi : a == "--gps" ? &gps : &security;
      if (!bb::ParseDecimal(argv[++i], 0, 255, to)) {
        fprintf(stderr, "drvprobe: %s takes 0-255, not \"%s\"\n", a.c_str(), argv[i]);
        return 2;
      }
    } else if (a == "--rate" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], -1000, 1000, &rate)) {
        fprintf(stderr, "drvprobe: --rate takes records a second (-1000-1000), not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--boot" || a == "--voltage" || a == "--temperature" || a == "--gps-log" || a == "--gsensor-log") {
      bool* to = a == "--boot"          ? &logProbe.boot
                 : a == "--voltage"     ? &logProbe.voltage
                 : a == "--temperature" ? &logProbe.temperature
                 : a == "--gps-log"     ? &logProbe.gps
                                        : &logProbe.gsensor;
      *to = true;
    } else if (a == "--protect" && i + 1 < argc) {
      if (!bb::ParseDecimal(argv[++i], 0, 1000, &logProbe.protect)) {
        fprintf(stderr, "drvprobe: --protect takes 0-1000, not \"%s\"\n", argv[i]);
        return 2;
      }
    } else if (a == "--boot-push" && i + 1 < argc) {
      std::string v = argv[++i];
      size_t comma = v.find(',');
      if (!bb::ParseDecimal(v.substr(0, comma).c_str(), 0, 255, &logProbe.pushType) ||
          (comma != std::string::npos &&
           !bb::ParseDecimal(v.substr(comma + 1).c_str(), -1, 65535, &logProbe.pushValue))) {
        fprintf(stderr, "drvprobe: --boot-push takes TYPE[,A] (0-255, -1-65535), not \"%s\"\n", v.c_str());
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
  bool gpsParse = std::find(names.begin(), names.end(), "gps-parse") != names.end();
  if (gpsParse && names.size() != 1) return Usage();
  if (format && (names.size() != 1 || names[0] != "sdcard")) return Usage();
  if (mode >= 0 && (manager || std::find(names.begin(), names.end(), "gsensor") == names.end())) return Usage();
  auto named = [&](const char* n) { return manager || std::find(names.begin(), names.end(), n) != names.end(); };
  if ((events >= 0 || thresholdsSet) && !named("temp")) return Usage();
  if ((stop || interval > 0) && !named("watchdog")) return Usage();
  bool audio = false;
  for (const std::string& n : names) audio = audio || n == "audio";
  if (!ids.empty() && !audio) return Usage();
  if (manager && (hold || recordMode >= 0 || lowVoltage >= 0 || power >= 0)) return Usage();
  bool led = !manager && named("led");
  if ((ledMode >= 0 || wifi >= 0 || gps >= 0 || security >= 0) && !led) return Usage();
  if ((gpsOn >= 0 || alwaysOn || coldStart) && (manager || !named("gps"))) return Usage();
  if (replay && (manager || (!named("gps") && !named("obd")))) return Usage();
  if ((itemSet || itemDisabled) && (manager || !named("scheduler"))) return Usage();
  if (gearRaw != INT32_MIN && (manager || !named("gear"))) return Usage();
  if (rate != -1000 && (manager || !named("userdata"))) return Usage();
  if (logProbe.Any() && (manager || !named("log"))) return Usage();
  if ((gpsOn >= 0 || alwaysOn || coldStart || cyclops[0] >= 0) && (manager || !named("gps"))) return Usage();
  if (!upgrade.empty() && (manager || !named("micom"))) return Usage();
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
  if (gpsParse) {
    int r = GpsParse();
    SystemMessageRemove();
    return r;
  }

  if (manager) {
    DeviceDrvInit(DeviceDrvLinks{kModel, nullptr});
    // The controller's start-up waits for the temperature next.
    DeviceDrvTempWaitInit();
  } else {
    if (hold) DeviceDrvPowerOn();
    // The camera warnings' prompts need a prompt player.
    if (cyclops[0] >= 0 && !named("audio")) names.insert(names.begin(), "audio");
    for (const std::string& n : names) {
      if (!CreateOutsideDriver(n) && !CreateDriver(n)) {
        fprintf(stderr, "drvprobe: no driver \"%s\"\n", n.c_str());
        DeleteOutsideDrivers();
        DeviceDrvDeleteAll();
        return Usage();
      }
    }
    if (batteryDrv) {
      if (recordMode >= 0) batteryDrv->SetRecordMode(recordMode);
      if (lowVoltage >= 0) batteryDrv->SetLowVoltageEventGenerate(lowVoltage);
      // The manager waits for the first decisions too.
      DeviceDrvBatteryWaitInit();
    }
    if (wifiDrv && power >= 0) wifiDrv->Power(power == 1);
    if (gpsDrv) {
      if (alwaysOn) gpsDrv->SetGPSAlwaysPowerOn(1);
      if (gpsOn >= 0) gpsDrv->Power(gpsOn, gpsMode, 0);
      if (replay) gpsDrv->OpenGpsSimulationLog();
      if (cyclops[0] >= 0) {
        gpsDrv->SetCyclopsPlayer(PlayWavVolume);
        gpsDrv->SetCyclopsEnable(1);
        gpsDrv->SetCyclopsSetting(cyclops[0], cyclops[1], cyclops[2], cyclops[3]);
      }
    }
    if (enable) {
      for (auto* d : driverDrvList) {
        if (d) d->Enable();
      }
      EnableOutsideDrivers();
    }
    if (g_obd && replay) g_obd->OpenOBDSimulationLog();
    if (g_scheduler && itemSet) {
      if (itemDisabled) item.active = 0;
      g_scheduler->SetScheduler(0, item);
    }
    if (g_gear && gearRaw != INT32_MIN) g_gear->SetGearStatusRaw(gearRaw);
    if (mode >= 0) gsensorDrv->SetRecordMode(mode);
    // The prompt player plays only while enabled, as the manager leaves it.
    if (audioDrv) audioDrv->Enable();
    // The LEDs show nothing while disabled.
    if (ledDrv) ledDrv->Enable();
    // With the LEDs alone --mic is the microphone LED's state.
    bool micLed = led && !named("mic") && !named("audio");
    StartSound(speaker, micLed ? -1 : mic, ids, volume);
    if (led) StartLeds(ledMode, micLed ? mic : -1, wifi, gps, security);
    if (userDataDrv && rate != -1000) {
      OV_USERINFO info{rate, 0};
      userDataDrv->SetInfo(&info);
      userDataDrv->SetCallBack(PrintUserData);
      userDataDrv->Enable();
    }
    if (logDrv && logProbe.Any()) StartLog(logProbe);
    if (!upgrade.empty()) StartMicomUpgrade(upgrade);
  }
  if (thresholdsSet) tempDrv->SetOperationTemp(thresholds);
  if (events >= 0) tempDrv->SetEventGenerate(events);
  if (interval > 0) watchdogDrv->SetWatchdogRefreshTime(interval);
  if (stop) watchdogDrv->WatchdogStop();
  fflush(stdout);
  if (format) {
    sdcardDrv->Enable();
    // The start-up detection first (at most 5 tries of the device and 20 mounts).
    for (int i = 0; i < 3000 && sdcardDrv->GetSDStatus(0) == SD_STATUS_UNKNOWN && !g_stop.load(); ++i) usleep(10000);
    PrintPosts(times);
    int r = sdcardDrv->Format(0);
    printf("format result %d\n", r);
    PrintPosts(times);
    DeviceDrvDeleteAll();
    SystemMessageRemove();
    return r == 1 ? 0 : 1;
  }
  int64_t ticks = 0;
  // 10 ms steps; the getters once a second.
  while (!g_stop.load() && (seconds < 0 || ticks < seconds * 100LL)) {
    PrintPosts(times);
    if (getters && ticks % 100 == 0) PrintGetters();
    if (coldStart && ticks == 500) gpsDrv->SetColdStart();
    usleep(10000);
    ++ticks;
  }
  PrintPosts(times);
  if (logDrv) logDrv->LogClose();
  DeleteOutsideDrivers();
  DeviceDrvDeleteAll();
  SystemMessageRemove();
  return 0;
}
