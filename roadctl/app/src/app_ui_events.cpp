// Event recordings on request: manual, snapshot, impact and motion events,
// which of them may start while another runs, the park-event counting, and
// the ends of the events, which also lead a heat power-off to its last
// recording.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "common/ipc_ids.h"
#include "drivers/audio/audio.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_record.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_ui.h"
#include "drivers/manager/device_drv.h"
#include "app_heat_power_off.h"

namespace {

constexpr int32_t kSnapshotRunning = 4;

// Event-start codes of AppRecordEventStart.
constexpr int kCodeGsensor = 1;
constexpr int kCodeMotion = 2;
constexpr int kCodeManual = 3;
constexpr int kCodeGsensorOverMotion = 5;
constexpr int kCodeManualOverEvent = 6;

// Kinds of the event sound setting.
constexpr int kSoundGsensor = 1;
constexpr int kSoundMotion = 2;
constexpr int kSoundManual = 3;
constexpr int kSoundSnapshot = 4;

// Prompts.

constexpr size_t kRefusalSize = 128;

ROADCTL_INFO& Info() { return *GetBlackBoxAppInfo(); }
AppPrivateState& State() { return AppGetPrivateState(); }

void LogName(const SYSTEM_MESSAGE& m) { AppDebug(0, "app Ui msg : %s\n", AppMsgIdName(m.id)); }

void Play(int prompt) { Seam().AppPlayWav(prompt, 0); }

// The event sound setting of this mode allows the prompt of that kind.
bool SoundAllows(int kind) { return GetEventSoundValue(Info().recordMode == 0 ? 1 : 0, kind) > 0; }

// 277, 278
AppUiAction AppUiManual(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  if (!AppIsRecord()) {
    Play(APP_WAV_ERROR);
    AppDebug(-1, "[ERROR] Already record is stopped. manual event record reqeust is cancel.\n");
    return APP_UI_CONTINUE;
  }
  if (info.eventStatus == EVENT_STATUS_MANUAL) {
    if (!audioDrv || audioDrv->GetPlayID() != APP_WAV_DURING_MANUAL) {
      Seam().AppDeleteAllWav(APP_WAV_DURING_MANUAL);
      Play(APP_WAV_DURING_MANUAL);
    }
    AppDebug(-1, "[ERROR] Already manual event(%d) record is started. manual event record reqeust is cancel.\n",
             static_cast<int>(info.eventStatus));
    return APP_UI_CONTINUE;
  }
  if (!AppIsManualEnable()) {
    AppDebug(-1, "[ERROR] Manual is disable. manual event is cancel.\n");
    return APP_UI_CONTINUE;
  }
  if (SoundAllows(kSoundManual)) Play(APP_WAV_START_MANUAL);
  const int32_t running = info.eventStatus;
  info.eventStatus = EVENT_STATUS_MANUAL;
  AppRecordEventStart(running == EVENT_STATUS_GSENSOR || running == EVENT_STATUS_MOTION ? kCodeManualOverEvent : kCodeManual);
  return APP_UI_CONTINUE;
}

// 279
AppUiAction AppUiManualEnd(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  if (info.eventStatus != EVENT_STATUS_NONE) {
    Play(APP_WAV_END_MANUAL);
    info.eventStatus = EVENT_STATUS_NONE;
    AppRecordEventLEDClear();
  } else {
    AppDebug(-1, "[ERROR] Already event record is stopped. manual event record stop is cancel.\n");
  }
  // A heat power-off that began during the manual event goes on as after an
  // impact event, unless recording has already stopped.
  if (info.hotPowerOff && AppIsRecord() && AppRecordIsStopDone()) AppHeatPowerOffLastRecording("manual");
  return APP_UI_CONTINUE;
}

// 280, 281: the recorder takes the picture on its own; nothing is sent from here.
AppUiAction AppUiSnapshot(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  if (!AppIsRecord()) {
    AppDebug(-1, "[ERROR] Already record is stopped. snapshot event record reqeust is cancel.\n");
  } else if (info.snapshotStatus == kSnapshotRunning) {
    AppDebug(-1, "[ERROR] Already snapshot event record is started. snapshot event record reqeust is cancel.\n");
  } else if (!AppIsSnapshotEnable()) {
    AppDebug(-1, "[ERROR] Snapshot is disable. snapshot is cancel.\n");
  } else {
    info.snapshotStatus = kSnapshotRunning;
    if (SoundAllows(kSoundSnapshot)) Play(APP_WAV_SHUTTER);
    AppRecordSnapshot();
  }
  return APP_UI_CONTINUE;
}

// 282
AppUiAction AppUiSnapshotEnd(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  if (info.snapshotStatus == 0)
    AppDebug(-1, "[ERROR] Already snapshot event record is stopped. snapshot event record stop is cancel.\n");
  info.snapshotStatus = 0;
  return APP_UI_CONTINUE;
}

// Why an impact event may not start now: the refusal's text into why (true),
// or false. The checks go in this order.
bool GsensorRefused(char (&why)[kRefusalSize]) {
  const ROADCTL_INFO& info = Info();
  const char* text = nullptr;
  if (!AppIsRecord()) {
    text = "Already record is stopped. gsensor event record reqeust is cancel.";
  } else if (info.eventStatus == EVENT_STATUS_GSENSOR || info.eventStatus == EVENT_STATUS_MANUAL) {
    snprintf(why, sizeof(why), "Already event(%d) record is started. gsensor event record reqeust is cancel.",
             static_cast<int>(info.eventStatus));
    return true;
  } else if (AppIsGSensorEventProtect()) {
    text = "Gsensor event is protected. gsensor event record reqeust is cancel.";
  } else if (State().options.eventsDisabled > 0) {
    text = "Gsensor & Motion event is protected. gsensor event record reqeust is cancel.";
  } else if (!AppIsEventEnable()) {
    text = "Event is disable. gsensor event is cancel.";
  } else if (info.hotPowerOff) {
    text = "High temp power off. gsensor event record reqeust is cancel.";
  }
  if (!text) return false;
  snprintf(why, sizeof(why), "%s", text);
  return true;
}

// 283, 284
AppUiAction AppUiGsensor(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  char why[kRefusalSize];
  if (GsensorRefused(why)) {
    AppDebug(-1, "[ERROR] %s\n", why);
    return APP_UI_CONTINUE;
  }
  if (info.recordMode == 1) {
    if (state.parkEventPause) {
      AppDebug(0, "[Park Event] count skip. GSENSOR:%d, motion:%d\n", static_cast<int>(state.parkEventGsensor),
               static_cast<int>(state.parkEventMotion));
    } else {
      ++state.parkEventGsensor;
      AppDebug(0, "[Park Event] GSENSOR:%d, motion:%d\n", static_cast<int>(state.parkEventGsensor),
               static_cast<int>(state.parkEventMotion));
    }
  }
  if (SoundAllows(kSoundGsensor)) Play(APP_WAV_RING);
  if (info.eventStatus == EVENT_STATUS_MOTION) {
    AppDebug(-1, "[WARNING] Gsensor event is occurred During Motion event. Motion event will be stop.\n");
    info.eventStatus = EVENT_STATUS_GSENSOR;
    AppRecordEventStart(kCodeGsensorOverMotion);
  } else {
    info.eventStatus = EVENT_STATUS_GSENSOR;
    AppRecordEventStart(kCodeGsensor);
  }
  return APP_UI_CONTINUE;
}

// The end of an impact or motion event: false when none was running and no
// heat power-off waits for it (the handler then ends).
bool EventEnd(const char* kind) {
  ROADCTL_INFO& info = Info();
  if (info.eventStatus == EVENT_STATUS_NONE) {
    AppDebug(-1, "[ERROR] Already event record is stopped. %s event record stop is cancel.\n", kind);
    if (!info.hotPowerOff) return false;
  }
  info.eventStatus = EVENT_STATUS_NONE;
  AppRecordEventLEDClear();
  return true;
}

// 285 (after the recorder's impact file)
AppUiAction AppUiGsensorEnd(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  if (EventEnd("gsensor") && Info().hotPowerOff) AppHeatPowerOffLastRecording("gsensor");
  return APP_UI_CONTINUE;
}

// Why a motion event may not start now: the refusal's text into why (true),
// or false. The checks go in this order.
bool MotionRefused(char (&why)[kRefusalSize]) {
  const ROADCTL_INFO& info = Info();
  int timelapse = 0;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    timelapse = AppGetRecordInfo()->timelapse.timelapsePark;
  }
  const char* text = nullptr;
  if (!AppIsRecord()) {
    text = "Already record is stopped. motion event record reqeust is cancel.(2)";
  } else if (info.eventStatus >= EVENT_STATUS_GSENSOR && info.eventStatus <= EVENT_STATUS_MANUAL) {
    snprintf(why, sizeof(why), "Already event(%d) record is started. motion event record reqeust is cancel.(2)",
             static_cast<int>(info.eventStatus));
    return true;
  } else if (info.recordMode == 0) {
    text = "Record mode is Drive. drive record did not support motion event.(2)";
  } else if (timelapse != 0) {
    snprintf(why, sizeof(why), "Motion event start error. Timelapse don't support motion(%d).", timelapse);
    return true;
  } else if (AppIsMotionEventProtect()) {
    text = "Motion event is protected. motion event record reqeust is cancel.(2)";
  } else if (!AppIsMotionEnable()) {
    text = "Park is disable. motion event is cancel.";
  } else if (info.hotPowerOff) {
    text = "High temp power off. motion event record reqeust is cancel.(2)";
  }
  if (!text) return false;
  snprintf(why, sizeof(why), "%s", text);
  return true;
}

// 289, 290, 291 (the recorder's motion report or a request)
AppUiAction AppUiMotionStart(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  ROADCTL_INFO& info = Info();
  AppPrivateState& state = State();
  char why[kRefusalSize];
  if (MotionRefused(why)) {
    AppDebug(-1, "[ERROR] %s\n", why);
    return APP_UI_CONTINUE;
  }
  ++state.parkEventMotion;  // counted during the park-event pause too
  AppDebug(0, "[Park Event] gsensor:%d, MOTION:%d\n", static_cast<int>(state.parkEventGsensor),
           static_cast<int>(state.parkEventMotion));
  info.eventStatus = EVENT_STATUS_MOTION;
  if (SoundAllows(kSoundMotion)) Play(APP_WAV_RING);
  AppRecordEventStart(kCodeMotion);
  return APP_UI_CONTINUE;
}

// 292 (after the recorder's motion file)
AppUiAction AppUiMotionEnd(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  LogName(m);
  // The last recording of a heat power-off is done.
  if (EventEnd("motion") && Info().hotPowerOff) AppRecordStop(0, 0, 0, APP_STOP_HIGH_TEMP);
  return APP_UI_CONTINUE;
}

}  // namespace

APP_UI_HANDLER(APP_MSG_ID_UI_MANUAL, AppUiManual);
APP_UI_HANDLER(APP_MSG_ID_UI_MANUAL_END, AppUiManualEnd);
APP_UI_HANDLER(APP_MSG_ID_UI_SNAPSHOT, AppUiSnapshot);
APP_UI_HANDLER(APP_MSG_ID_UI_SNAPSHOT_END, AppUiSnapshotEnd);
APP_UI_HANDLER(APP_MSG_ID_UI_GSENSOR, AppUiGsensor);
APP_UI_HANDLER(APP_MSG_ID_UI_GSENSOR_END, AppUiGsensorEnd);
APP_UI_HANDLER(APP_MSG_ID_UI_MOTION_START, AppUiMotionStart);
APP_UI_HANDLER(APP_MSG_ID_UI_MOTION_END, AppUiMotionEnd);
