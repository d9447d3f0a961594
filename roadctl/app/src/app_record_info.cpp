// The controller's record-information block, filled before each start.
#include "roadctl/app_record_info.h"

#include <cstring>
#include <mutex>

#include "common/wire_tm.h"
#include "drivers/mic/mic.h"
#include "drivers/rearcam/rearcam.h"
#include "drivers/rtc/rtc.h"
#include "drivers/sdcard/sdcard.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjutil/libqjutil.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
#include "roadctl/app_state.h"
#include "drivers/manager/device_drv.h"

namespace {

constexpr char kPlusLine[] = "++++++++++++++++++++++++++++++++++++++++";
constexpr char kGreen[] = "\033[1;32m";
constexpr char kNormal[] = "\033[0m";
constexpr int kMicVolumeWithoutDriver = 100;

// Clamps before narrowing, so an out-of-range setting saturates instead of wrapping in a byte
// field: -1 becomes 0 and 300 becomes 255.
uint8_t Byte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ---- Rear cameras ----

void InitRear(ROADREC_INFO& r) {
  // The reset covers two places: the record r passed in and the controller's own rearResolution
  // list, which ScanRear keeps in step with the record.
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  r.rearNum = 0;
  for (int s = 0; s < kRearSlots; ++s) {
    info->rearResolution[s] = 0;
    r.rearConnect[s] = 0;
    r.rearIndex[s] = 0;
    // An empty slot holds -1 in the record but 0 in the controller's list, so the two must not be
    // compared for empty slots.
    r.rearResolution[s] = -1;
  }
}

// Rebuilds the rear-camera part of r from the drivers. The result is not a count: it is the last
// answer obtained for the final slot, which is its resolution when a camera is connected there and
// its connection answer otherwise. The number of cameras is in r.rearNum.
int ScanRear(ROADREC_INFO& r) {
  InitRear(r);
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  int last = 0;
  for (int s = 0; s < kRearSlots; ++s) {
    last = DeviceDrvRearConnect(s);
    r.rearConnect[s] = static_cast<uint8_t>(last);
    if (!r.rearConnect[s]) continue;
    // A connected slot still counts when the rear-camera driver is absent; its resolution is then
    // -1 in both places.
    last = rearCamDrv ? rearCamDrv->GetDetectRearResolution(s) : -1;
    r.rearResolution[s] = last;
    info->rearResolution[s] = last;
    ++r.rearNum;
    // Taken after the increment, so channels start at 1 and 0 stays the mark of an empty slot.
    // With a camera in the second slot but none in the first, rearNum is 1 and the indexes are 0
    // and 1.
    r.rearIndex[s] = r.rearNum;  // the channel number in input order
  }
  return last;
}

void PrintRear(const ROADREC_INFO& r, int level) {
  // Empty slots are printed too, with index 0 and resolution -1, so the log shows which inputs
  // were found without a camera.
  for (int s = 0; s < kRearSlots; ++s)
    AppDebug(level, "Total:%d,rearConnect[%d]:%d,rearIndex[%d]:%d,rearResolution[%d]:%d\n", r.rearNum, s,
             r.rearConnect[s], s, r.rearIndex[s], s, r.rearResolution[s]);
}

// ---- Motion ----

void InitMotion(ROADREC_INFO& r) {
  // Cleared first because the thresholds are read only when the park mode value is 0. For other
  // values the block stays all zero and the log below reports each motion event as disabled.
  r.motion = ROADREC_MOTION{};
  if (GetParkModeValue() == 0) GetMotionThresoldValue(&r.motion);
  const ROADREC_MOTION& m = r.motion;
  AppDebug(0, "%s\n", kPlusLine);
  AppDebug(0, "Front(%d/%d) Motion Event %s\n", m.frontMotionParam[0], m.frontMotionParam[1],
           m.frontMotionSense ? "Enable" : "Disable");
  for (int s = 0; s < kRearSlots; ++s)
    AppDebug(0, "Rear[%d](%d/%d) Motion Event %s\n", s, m.rearMotionParam[s][0], m.rearMotionParam[s][1],
             m.rearMotionSense[s] ? "Enable" : "Disable");
  AppDebug(0, "%s\n", kPlusLine);
}

// ---- The steps of the fill ----

void FillChannels(ROADREC_INFO& r) {
  // Channels are filled whether or not a camera is connected, so this step does not depend on
  // ScanRear. In both rate calls a and b are the normal capture and encode rates, and c and d the
  // time-lapse ones.
  ROADREC_TIMELAPSE& t = r.timelapse;
  ROADREC_RESOLUTION& res = r.resolution;
  for (int ch = 0; ch < kRecordChannels; ++ch) {
    GetCameraResolution(ch, &res.captureWidth[ch], &res.captureHeight[ch], &res.driveEncWidth[ch],
                        &res.driveEncHeight[ch], &res.parkEncWidth[ch], &res.parkEncHeight[ch]);
    // The getters write ints while the record holds bytes, so the values pass through these
    // variables and Byte. Starting from 0 gives a defined rate even if a getter leaves one
    // untouched.
    int a = 0, b = 0, c = 0, d = 0;
    GetDriveFPSValue(ch, &a, &b, &c, &d);
    r.fps.driveCapFPS[ch] = Byte(a);
    r.fps.driveEncFPS[ch] = Byte(b);
    t.timelapseDriveCapFPS[ch] = Byte(c);
    t.timelapseDriveEncFPS[ch] = Byte(d);
    // Reset so that a drive rate cannot be carried into the park fields if the park getter leaves
    // a value unset.
    a = b = c = d = 0;
    GetParkFPSValue(ch, &a, &b, &c, &d);
    r.fps.parkCapFPS[ch] = Byte(a);
    r.fps.parkEncFPS[ch] = Byte(b);
    t.timelapseParkCapFPS[ch] = Byte(c);
    t.timelapseParkEncFPS[ch] = Byte(d);
    t.timelapseDrivePlayFPS[ch] = Byte(GetDriveTimelapsePlayFPSValue(ch));
    t.timelapseParkPlayFPS[ch] = Byte(GetParkTimelapsePlayFPSValue(ch));
    int gop = 0, pCount = 0;
    GetDriveTimelapseGOP_P_Value(ch, &gop, &pCount);
    t.timelapseDriveGOP[ch] = Byte(gop);
    t.timelapseDrivePCnt[ch] = Byte(pCount);
    // The same reset as for the rates: the drive GOP and P count must not leak into the park
    // fields.
    gop = pCount = 0;
    GetParkTimelapseGOP_P_Value(ch, &gop, &pCount);
    t.timelapseParkGOP[ch] = Byte(gop);
    t.timelapseParkPCnt[ch] = Byte(pCount);
  }
}

void FillFiles(ROADREC_INFO& r) {
  // Needs the final r.rearNum, so it has to run after the rear scan and after the parking rule in
  // Fill that may clear it.
  GetRecordVideoBitrateValue(&r.bitrate);
  r.fixedSizeType = 0;
  SYSENV_RECORD_DURATION d{};
  // The count passed is the rear cameras plus one for the front: one rear camera gives 2, and none
  // gives 1. The call yields both the file size and the durations in d.
  GetRecordFixedSize(r.fixedSizeType, r.rearNum + 1, &r.fixedSize, &d);
  // These durations are in milliseconds, as LogValues shows by dividing them by 1000 to print
  // seconds.
  r.driveDuration = d.driveDuration;
  r.reserved380 = d.reserved1;
  r.eventPreDuration = d.eventPreDuration;
  r.eventDuration = d.eventDuration;
  r.reserved392 = d.reserved2;
  r.parkPreDuration = d.parkPreDuration;
  r.parkDuration = d.parkDuration;
  r.userPreDuration = d.userPreDuration;
  r.userDuration = d.userDuration;
  r.parkEventPreDuration = d.parkEventPreDuration;
  r.parkEventDuration = d.parkEventDuration;
  // The card status is read from the controller's live state here, and the shares of both cards
  // are filled from it.
  GetMemorySpaceAssignRatio(GetBlackBoxAppInfo()->sdStatusBits, r.sdRatio);
  // Both calls receive the d filled by GetRecordFixedSize, so they must stay after it. The fields
  // copied above are already taken, so nothing done to d here reaches them.
  r.timelapse.timelapseDriveDuration = GetDriveTimelapseDurationValue(&d);
  r.timelapse.timelapseParkDuration = GetParkTimelapseDurationValue(&d);
}

// Only reads the record, so it must run after FillChannels and FillFiles to show the new values.
void LogValues(const ROADREC_INFO& r) {
  const ROADREC_RESOLUTION& s = r.resolution;
  AppDebug(0,
           "resolution Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) Cap(%dX%d)Drv(%dX%d)Prk(%dX%d) Cap(%dX%d)Drv(%dX%d)Prk(%dX%d)\n",
           s.captureWidth[0], s.captureHeight[0], s.driveEncWidth[0], s.driveEncHeight[0], s.parkEncWidth[0],
           s.parkEncHeight[0], s.captureWidth[1], s.captureHeight[1], s.driveEncWidth[1], s.driveEncHeight[1],
           s.parkEncWidth[1], s.parkEncHeight[1], s.captureWidth[2], s.captureHeight[2], s.driveEncWidth[2],
           s.driveEncHeight[2], s.parkEncWidth[2], s.parkEncHeight[2]);
  const ROADREC_FPS& f = r.fps;
  AppDebug(0, "fps DRIVE capfps:%d/%d/%d,encfps:%d/%d/%d PARK capfps:%d/%d/%d,encfps:%d/%d/%d\n",
           f.driveCapFPS[0], f.driveCapFPS[1], f.driveCapFPS[2], f.driveEncFPS[0], f.driveEncFPS[1],
           f.driveEncFPS[2], f.parkCapFPS[0], f.parkCapFPS[1], f.parkCapFPS[2], f.parkEncFPS[0], f.parkEncFPS[1],
           f.parkEncFPS[2]);
  // The integer division drops fractions: 1500 ms is printed as 1 sec. The time-lapse durations
  // further down are printed undivided.
  AppDebug(0, "duration DRIVE(%dsec),EVENT(%dsec,%dsec),PARK(%dsec,%dsec),USER(%dsec,%dsec),PARKEVENT(%dsec,%dsec)\n",
           r.driveDuration / 1000, r.eventPreDuration / 1000, r.eventDuration / 1000, r.parkPreDuration / 1000,
           r.parkDuration / 1000, r.userPreDuration / 1000, r.userDuration / 1000, r.parkEventPreDuration / 1000,
           r.parkEventDuration / 1000);
  const ROADREC_TIMELAPSE& t = r.timelapse;
  AppDebug(0,
           "timelapse DRIVE(%d,%dsec) capfps:%d/%d/%d,encfps:%d/%d/%d,playfps:%d/%d/%d,gop:%d/%d/%d,pcnt:%d/%d/%d\n",
           t.timelapseDrive, t.timelapseDriveDuration, t.timelapseDriveCapFPS[0], t.timelapseDriveCapFPS[1],
           t.timelapseDriveCapFPS[2], t.timelapseDriveEncFPS[0], t.timelapseDriveEncFPS[1], t.timelapseDriveEncFPS[2],
           t.timelapseDrivePlayFPS[0], t.timelapseDrivePlayFPS[1], t.timelapseDrivePlayFPS[2],
           t.timelapseDriveGOP[0], t.timelapseDriveGOP[1], t.timelapseDriveGOP[2], t.timelapseDrivePCnt[0],
           t.timelapseDrivePCnt[1], t.timelapseDrivePCnt[2]);
  AppDebug(0,
           "timelapse PARK(%d,%dsec) capfps:%d/%d/%d,encfps:%d/%d/%d,playfps:%d/%d/%d,gop:%d/%d/%d,pcnt:%d/%d/%d\n",
           t.timelapsePark, t.timelapseParkDuration, t.timelapseParkCapFPS[0], t.timelapseParkCapFPS[1],
           t.timelapseParkCapFPS[2], t.timelapseParkEncFPS[0], t.timelapseParkEncFPS[1], t.timelapseParkEncFPS[2],
           t.timelapseParkPlayFPS[0], t.timelapseParkPlayFPS[1], t.timelapseParkPlayFPS[2], t.timelapseParkGOP[0],
           t.timelapseParkGOP[1], t.timelapseParkGOP[2], t.timelapseParkPCnt[0], t.timelapseParkPCnt[1],
           t.timelapseParkPCnt[2]);
}

void LogShares(const ROADREC_INFO& r) {
  // One pass for each of the two cards. The enable flags of card 0 are the ones that
  // AppIsEventEnable, AppIsMotionEnable and similar queries answer from.
  for (int j = 0; j < 2; ++j) {
    const SD_RATIO& s = r.sdRatio[j];
    AppDebug(0, "SD%d ratio - Drive:%d, Event:%d, Park:%d, Manual:%d/%d, EJpeg:%d, UJpeg:%d\n", j, s.ratioDrive,
             s.ratioEvent, s.ratioPark, s.ratioManual, s.numManual, s.numEventJpeg, s.numUserJpeg);
    AppDebug(0, "SD%d enable - Drive:%d, Event:%d, Park:%d, Manual:%d, EJpeg:%d, UJpeg:%d\n", j, s.infEnable,
             s.evtEnable, s.parkEnable, s.userEnable, s.ejpegEnable, s.ujpegEnable);
    AppDebug(0, "SD%d ratioParkEvent:%d, parkEvtEnable:%d\n", j, s.ratioParkEvent, s.parkEvtEnable);
  }
}

void FillLayout(ROADREC_INFO& r, int liveOnly) {
  // The layout depends on the final rear-camera count, so in parking with the rear cameras
  // disabled it is chosen as if none were connected.
  r.pip.pipType = Byte(GetPIPTypeValue(r.rearNum));
  r.pip.pipPosition = Byte(GetPIPPosValue());
  memset(r.pip.reserved, 0, sizeof(r.pip.reserved));
  // A live-only request takes precedence over the camera count. Otherwise one or more rear cameras
  // select the configured positions, and none selects the defaults.
  if (liveOnly)
    GetPipLiveOnlyPositionValue(0, &r.pip.front, r.pip.rear);
  else if (r.rearNum > 0)
    GetPipPositionValue(r.rearNum, &r.pip.front, r.pip.rear);
  else
    GetPipDefaultPositionValue(r.rearNum, &r.pip.front, r.pip.rear);
}

void FillLane(ROADREC_INFO& r) {
  ROADREC_ADAS_PARAM& p = r.adasParam;
  // Zeroed first, so that without lane information the record carries zeros instead of the values
  // of the previous start.
  p = ROADREC_ADAS_PARAM{};
  if (const ADAS_INFO* a = AppGetAdasInfo()) {
    p.ldwsLeftAngle = a->ldwsLeftAngle;
    p.ldwsRightAngle = a->ldwsRightAngle;
    p.heightOffset_init = a->heightOffset;
    p.vertex_box_vgap = a->vertexBoxVgap;
    p.vertex_box_hgap = a->vertexBoxHgap;
    p.ldwsDebug = Byte(a->ldwsDebug);
    p.bonnetY = a->bonnetY;
    p.centerX = a->centerX;
    p.stopngoDebug = Byte(a->stopngoDebug);
  }
  AppDebug(0, "record adas Langle:%d, Rangle:%d, Bonnet:%d, Center:%d\n", p.ldwsLeftAngle, p.ldwsRightAngle,
           p.bonnetY, p.centerX);
}

// Without the microphone driver: full volume, muted when voice recording is off.
void FillMicrophone(ROADREC_INFO& r) {
  // With a driver, its volume and mute state are used and the voice-recording setting is not
  // consulted here.
  if (micDrv) {
    r.micVolume = Byte(micDrv->GetVolume());
    r.micMute = Byte(micDrv->GetMute());
  } else {
    r.micVolume = kMicVolumeWithoutDriver;
    // The sense is inverted: a non-zero voice-recording setting gives mute 0, and a zero setting
    // gives mute 1.
    r.micMute = GetSettingValue(SYSENV_ID_VOICE_RECORD) ? 0 : 1;
  }
}

void FillNightVision(ROADREC_INFO& r) {
  // Reads recordMode and the two time-lapse types from r, so Fill must have set those first.
  r.parkIR = 0;
  // The forced option is tested before the mode, so it turns night vision on in driving as well as
  // in parking, and skips the sensor setting.
  if (AppGetPrivateState().options.forcedNightVision) {
    r.nightVision = 1;
  } else if (r.recordMode == 0) {
    r.nightVision = 0;
    AppDebug(0, "%s%s%s\n", kGreen,
             r.timelapse.timelapseDrive ? "[timelapse night vision off in driving!!]"
                                        : "[normal night vision off in driving!!]",
             kNormal);
  } else {
    // Night vision is the fourth byte of the front sensor setting. The zeroed array makes it off
    // if the call writes nothing.
    uint8_t sensor[4] = {};
    GetSensorSettingValue(0, sensor);
    r.nightVision = sensor[3];
    const char* kind = r.timelapse.timelapsePark ? "timelapse" : "normal";
    AppDebug(0, "[%s night vision %s in parking!!]\n", kind, r.nightVision ? "on" : "off");
  }
}

void ReadClock(WIRE_TM* out) {
  // Zeroed so every field is defined before the clock fills it. The driver's clock is preferred,
  // and the system time serves when there is no clock driver.
  struct tm t {};
  if (rtcDrv)
    rtcDrv->GetTime(&t);
  else
    Clock_GetSystemTimeTM(&t);
  *out = WireTmFromTm(t);
}

void Fill(ROADREC_INFO& r, int init, int liveOnly) {
  // Works on the caller's private copy. The order matters: the mode decides whether rear cameras
  // are kept, their count then feeds the file sizes and the layout, and the recording types must
  // be known before the night-vision step.
  ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // 1. The first card's sizes; the mode.
  SD_INFO sd{};
  // Without a card driver the sizes stay zero instead of keeping old ones.
  if (sdcardDrv) sdcardDrv->GetDiskSize(0, &sd);
  r.sdInfo = sd;
  // The mode is copied once, and the rear-camera and night-vision steps test this copy, so a
  // change of mode during the fill cannot make them disagree.
  r.recordMode = info->recordMode;
  // 2. Rear cameras; none in parking without the rear-camera setting.
  memset(r.reserved33, 0, sizeof(r.reserved33));
  r.reserved43 = 0;
  ScanRear(r);
  // The scan result is printed before it is wiped, so the log still shows what was connected.
  // After the wipe rearNum is 0, and the later steps plan for the front camera alone.
  if (r.recordMode != 0 && GetParkRearCameraUseValue() == 0) {
    AppDebug(0, "Park Rear Cam Disable.\n");
    PrintRear(r, 0);
    InitRear(r);
  }
  // 3. Drive and park recording types.
  r.timelapse.timelapseDrive = Byte(GetDriveTypeValue());
  r.timelapse.timelapsePark = Byte(GetParkTypeValue());
  memset(r.timelapse.reserved, 0, sizeof(r.timelapse.reserved));
  // 4. Sizes and rates of every channel.
  FillChannels(r);
  // 5. Motion.
  InitMotion(r);
  r.memoryManage = 0;
  memset(r.reserved149, 0, sizeof(r.reserved149));
  // 6. Bit rates, file sizes and lengths, card shares, time-lapse lengths.
  FillFiles(r);
  // 7.
  LogValues(r);
  // 8.
  r.fixedEnable = 1;
  r.reserved427 = 0;
  memset(r.reserved508, 0, sizeof(r.reserved508));
  LogShares(r);
  // 9. Live layout.
  FillLayout(r, liveOnly);
  // 10.
  r.tempOn = info->tempOn;
  int ldws = GetAdasTypeValue(SYSENV_ID_ADAS_LDWS);
  int stopGo = GetAdasTypeValue(SYSENV_ID_ADAS_STOP_GO);
  // Either function is enough. Lane warning at 0 with stop-and-go at 1 gives 1; zero or negative
  // values for both give 0.
  r.adas = ldws > 0 || stopGo > 0 ? 1 : 0;
  r.reserved519 = 0;
  // 11.
  FillLane(r);
  r.offReason = 0;
  FillMicrophone(r);
  memset(r.reserved706, 0, sizeof(r.reserved706));
  r.speedUnit = Byte(GetGpsSpeedTypeValue());
  r.gpsTest = info->gpsSenseLog;
  r.frontWDR = Byte(GetFrontWDRValue());
  // 12.
  FillNightVision(r);
  memset(r.reserved725, 0, sizeof(r.reserved725));
  // 13.
  AppDebug(0, "init:%d,liveOnly:%d,pipType:%d,pipPosition:%d,tempOn:%d,adas:%d,offReason:%d,wdr:%d\n", init,
           liveOnly, r.pip.pipType, r.pip.pipPosition, r.tempOn, r.adas, r.offReason, r.frontWDR);
  PrintRear(r, 0);
  // Without init the record keeps the clock value it was copied with.
  if (init) ReadClock(&r.rtcTm);
}

// The fields only the recorder writes, and returnMute (the start sets it).
void KeepRecorderFields(const ROADREC_INFO& from, ROADREC_INFO* to) {
  // The recorder may report while Fill runs without the lock. Taking these fields from the shared
  // block at the last moment keeps such a report from being overwritten by the older copy.
  memcpy(to->version, from.version, sizeof(to->version));
  to->realParkMode = from.realParkMode;
  to->recordStatus = from.recordStatus;
  to->eventStatus = from.eventStatus;
  to->snapshotStatus = from.snapshotStatus;
  to->userDataRate = from.userDataRate;
  to->userDataEnable = from.userDataEnable;
  to->returnMute = from.returnMute;
}

}  // namespace

// Refreshes the shared record in three stages: copy it under the lock, fill the copy without the
// lock, then merge and store it under the lock. The result is 1 in every case.
int AppRecordInfoInit(int init, int liveOnly) {
  ROADREC_INFO r;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    // Starting from the current block preserves the fields that Fill does not set.
    r = *AppGetRecordInfo();
  }
  // Runs unlocked, so other threads can use the record while settings and drivers are queried.
  Fill(r, init, liveOnly);
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  ROADREC_INFO* shared = AppGetRecordInfo();
  // A field that another thread may change during Fill has to be listed in KeepRecorderFields, or
  // its update is replaced by the copy.
  KeepRecorderFields(*shared, &r);
  *shared = r;
  return 1;
}

int AppCheckRearCam() {
  // The lock is held through the driver queries because the scan writes straight into the shared
  // record. Callers must not hold it already. The parking rule of Fill is not applied here, so
  // connected cameras are listed in either mode.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  return ScanRear(*AppGetRecordInfo());
}

int AppInitRearCam() {
  // Forgets the rear cameras without asking the drivers; a later scan finds them again.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  InitRear(*AppGetRecordInfo());
  return 1;
}

void AppPrintRearCamInfo(int level) {
  ROADREC_INFO r;
  {
    // Copied out so that the lock is not held while the lines are printed.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    r = *AppGetRecordInfo();
  }
  PrintRear(r, level);
}

int AppInitMotion() {
  // Updates only the motion part of the shared record. The lock also covers the log lines that
  // InitMotion prints.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  InitMotion(*AppGetRecordInfo());
  return 1;
}

int AppFixedSizeCheck() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  // Compares nothing: it only sets the type back to 0, the same value FillFiles uses.
  AppGetRecordInfo()->fixedSizeType = 0;
  return 1;
}
