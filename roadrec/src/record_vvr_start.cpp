// The pipeline start and stop: the start fields of recordVRParam and the
// cards' start types, the start
// record handed to the recorder (per card: kinds, durations, time-lapse,
// callbacks), the phone's HTTP server and streaming after a start; stop,
// fast stop and the fast-stop flag.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

#include "libqjthumb/libqjthumb.h"
#include "roadrec/record_info.h"
#include "roadrec/record_net.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_run.h"

namespace {

// Written by the record thread, read by the file callbacks.
std::atomic<int> g_fastStop{0};

// The number of entries that DumpParam prints. FillCard is applied to the first two; the third
// shows zeros and the brand.
constexpr int kCardEntries = 3;
// The startrtype each filled card entry begins with; BuildParam replaces it on the card chosen for
// a drive or a time-lapse park start.
constexpr int kReady = PVXBB_STATUS_READY;
constexpr int32_t kF1768 = 1000;

// The kind bits of one sdRatio entry: normal, event, park, manual.
int KindBits(const SD_RATIO& r) {
  // Four switches take part. Those for parking events and user JPEGs have no bit here and do not
  // influence which card is chosen.
  return (r.infEnable ? PVXBB_KIND_NORMAL : 0) | (r.evtEnable ? PVXBB_KIND_EVENT : 0) |
         (r.parkEnable ? PVXBB_KIND_PARK : 0) | (r.userEnable ? PVXBB_KIND_MANUAL : 0);
}

// The first of the two cards whose rtype has the bit; -1 for none.
int FirstCardWith(const Recordparam& p, int bit) {
  // The lower card wins. Because BuildParam removes card 0's bits from card 1, at most one of the
  // two can match.
  for (int c = 0; c < kVvrCards; ++c)
    if (p.storage[c].rtype & bit) return c;
  return -1;
}

// Seconds of a time-lapse file in ms; a value beyond the range is cut and
// logged.
int32_t DurationMs(int32_t seconds, const char* what) {
  // Multiplied in 64 bits, since the product can leave the 32-bit range: 3000000 s would be
  // 3000000000 ms, above 2147483647, and becomes 0. The largest accepted value is 2147483 s. A
  // negative duration is refused as well.
  int64_t ms = int64_t(seconds) * 1000;
  if (ms > INT32_MAX || ms < 0) {
    RECORD_VVR_Log(-1, "RECORD_VVR_Start: %s time-lapse duration %d s refused, 0 used\n", what, seconds);
    return 0;
  }
  return int32_t(ms);
}

// The bitrate tables of a request may be null; a missing one is logged as 0.
int At(const int32_t* table, int k) { return table ? table[k] : 0; }

// Takes the fast-stop flag as a parameter, since RECORD_VVR_Start clears the flag right after this
// call.
void LogRequest(int type, const VvrStartParam& p, int fastStop) {
  const ROADREC_TIMELAPSE& t = p.timelapse;
  int fDrive = At(p.driveBitrate, 0), fPark = At(p.parkBitrate, 0);
  RECORD_VVR_Log(0,
                 "Start(%d) - type:%d,timelapseDrive:%d,timelapsePark:%d,fmd:%d,adas:%d,fBit:%d(%d M)/%d(%d M),"
                 "memory:%d,volume:%d,mute:%d\n",
                 fastStop, type, t.timelapseDrive, t.timelapsePark, p.frontMotionSense, p.adas, fDrive,
                 fDrive / 1000000, fPark, fPark / 1000000, p.memoryManage, p.volume, p.mute);
  for (int k = 0; k < kRecordChannels; ++k) {
    // The rear table has no entry for the front camera, so channel 1 reads entry 0. Channel 0
    // takes the front value, and a null table gives 0.
    int md = k == 0 ? p.frontMotionSense : p.rearMotionSense ? p.rearMotionSense[k - 1] : 0;
    int d = At(p.driveBitrate, k), pk = At(p.parkBitrate, k);
    RECORD_VVR_Log(0, "Start - rmd%d:%d,r%dBit:%d(%d M)/%d(%d M)\n", k, md, k, d, d / 1000000, pk, pk / 1000000);
  }
}

// One time-lapse of the first card in recordVRParam: the file duration
// and the play rates of the request.
void SetTimelapse(VVR_FILE_PARAM* file, int32_t* on, int32_t fps[kRecordChannels],
                  const uint8_t playFps[kRecordChannels], int32_t seconds, const char* what) {
  // Stored in milliseconds. BuildParam later copies this converted value into the start record
  // instead of converting again.
  file->timelapseDuration = DurationMs(seconds, what);
  // Replaces the default rates that SetStorageStart has just written.
  for (int k = 0; k < kRecordChannels; ++k) fps[k] = playFps[k];
  *on = 1;
  RECORD_VVR_Log(0, "VVR SD0 Set %s Timelapse(fps:%d, dur:%d)\n", what, fps[0], file->timelapseDuration);
}

// Step 2: the start fields of the first card of recordVRParam.
void SetStorageStart(int type, const ROADREC_TIMELAPSE& t) {
  // Must run before BuildParam, which reads the time-lapse durations back from this card. Only
  // fields of card 0 are changed, though a live start also sets the start type of card 1.
  VVR_STORAGE_PARAM& sd = recordVRParam.storage[0];
  VVR_FILE_PARAM& normal = sd.file[kVvrFileKindNormal];
  VVR_FILE_PARAM& motion = sd.file[kVvrFileKindMotion];
  RECORD_VVR_SetCardStartType(0, type);
  for (int k = 0; k < kRecordChannels; ++k) {
    // Defaults go in first for every channel, so that rates from an earlier time-lapse start do
    // not remain when this one has none.
    sd.drive_timelapse_fps[k] = 30;
    sd.park_timelapse_fps[k] = 15;
  }
  // Cleared for the same reason; SetTimelapse sets the flag again where it applies.
  sd.drive_timelapse = 0;
  sd.park_timelapse = 0;
  // A requested time-lapse counts only if its file kind is enabled: Normal for drive, Motion for
  // park. Both can be set in one start, whatever its type.
  if (t.timelapseDrive && normal.enable)
    SetTimelapse(&normal, &sd.drive_timelapse, sd.drive_timelapse_fps, t.timelapseDrivePlayFPS,
                 t.timelapseDriveDuration, "Drive");
  if (t.timelapsePark && motion.enable)
    SetTimelapse(&motion, &sd.park_timelapse, sd.park_timelapse_fps, t.timelapseParkPlayFPS, t.timelapseParkDuration,
                 "Park");
  // For drive and park this branch only logs. A disabled kind gives an error line, and the start
  // goes on.
  if (type == kVvrStartDrive) {
    if (normal.enable)
      RECORD_VVR_Log(0, "VVR SD0 Start Drive\n");
    else
      RECORD_VVR_Log(-1, "[ERROR] VVR Start Drive Error\n");
  } else if (type == kVvrStartPark) {
    if (motion.enable)
      RECORD_VVR_Log(0, "VVR SD0 Start Park\n");
    else
      RECORD_VVR_Log(-1, "[ERROR] VVR Start Park Error\n");
  } else if (type == kVvrStartLive) {
    RECORD_VVR_SetCardStartType(0, kVvrStartLive);
    // Only a live start writes card 1; a drive or park start leaves the start type of that card as
    // it was.
    RECORD_VVR_SetCardStartType(1, kVvrStartLive);
    RECORD_VVR_Log(0, "VVR Start Live\n");
  }
}

// Step 4: one card entry of the start record.
void FillCard(RecordStorageParam* s, const char* name, int enable, JNX_FILEMAN* fileman, int rtype, bool park,
              const ROADREC_INFO& info) {
  // Cuts a long name to the field and always terminates it.
  snprintf(s->name, sizeof s->name, "%s", name);
  s->enable = enable;
  s->infdur = info.driveDuration;
  // The event pair carries the parking-event times in a park start and the normal event times
  // otherwise. The park and user pairs do not depend on the start type.
  s->prvevt = park ? info.parkEventPreDuration : info.eventPreDuration;
  s->evtdur = park ? info.parkEventDuration : info.eventDuration;
  s->prvprk = info.parkPreDuration;
  s->prkdur = info.parkDuration;
  s->prvusr = info.userPreDuration;
  s->usrdur = info.userDuration;
  s->margin = kVvrStorageMargin;
  s->fileformat = 0;
  // Every slot gets the same function, here and in the three loops below.
  for (PvxFileNameCallback& f : s->getFileName) f = RECORD_VVR_GetFileName;
  for (PvxFileNameCallback& f : s->jpgGetFileName) f = RECORD_VVR_JPGGetFileName;
  s->fileOpened = RECORD_VVR_NewFileOpened;
  for (PvxFileDoneCallback& f : s->recDone) f = RECORD_VVR_RecDone;
  for (PvxFileDoneCallback& f : s->jpegDone) f = RECORD_VVR_JPEGEncDone;
  s->fileman = fileman;
  s->rtype = rtype;
  // A starting value; BuildParam may raise it once the kinds of both cards are known.
  s->startrtype = kReady;
  s->f132 = 1;
  s->f168 = kVvrStorageFileLimit;
  s->nooverfile = 1;
  s->delshortinf = 0;
  // A disabled card gets no status check at its start.
  s->startCallback = enable ? RECORD_VVR_SDStatusCheck : nullptr;
}

// Steps 4-7: the start record.
void BuildParam(int type, const ROADREC_TIMELAPSE& t, const ROADREC_INFO& info, Recordparam* p) {
  // Clears the whole record first, as the time-lapse fields are written only on a chosen card and
  // some fields, such as f1764 and f1772, are not written at all.
  memset(p, 0, sizeof *p);
  const bool park = type == kVvrStartPark;
  JNX_FILEMAN* sd1 = RECORD_VVR_FileMan_GetHandle(0);
  JNX_FILEMAN* sd2 = RECORD_VVR_FileMan_GetHandle(1);
  const int bits1 = KindBits(info.sdRatio[0]);
  FillCard(&p->storage[0], "SD-1", 1, sd1, bits1, park, info);
  // A kind belongs to one card. With normal and event on card 0 and normal, event and park in the
  // second entry, card 1 keeps park alone. The card is enabled only if the file manager has a
  // handle for it.
  FillCard(&p->storage[1], "SD-2", sd2 ? 1 : 0, sd2, KindBits(info.sdRatio[1]) & ~bits1, park, info);
  // Goes over every entry, also the one FillCard does not touch. The terminator is left out of the
  // copy.
  for (RecordStorageParam& s : p->storage) memcpy(s.brand, kVvrBrand, sizeof kVvrBrand - 1);
  // Both switches follow the requested park time-lapse and not the start type, so a drive start
  // that carries one turns them off too.
  p->parkcontrol = t.timelapsePark ? 0 : 1;
  p->usemd = t.timelapsePark ? 0 : 1;
  p->stopCallback = RECORD_VVR_StopCallback;
  p->handle = RECORD_VVR_GetHandle();
  p->network = recordVRParam.video[0].wifi;
  p->integrity = 0;
  p->f1768 = kF1768;

  // The durations come from card 0 of recordVRParam even when the card chosen below is card 1,
  // because SetStorageStart converts them only there.
  const VVR_STORAGE_PARAM& sd = recordVRParam.storage[0];
  if (t.timelapseDrive) {
    // Without a card for normal recording the time-lapse is left out without a message; the error
    // line follows further down if this is a drive start.
    int c = FirstCardWith(*p, PVXBB_KIND_NORMAL);
    if (c >= 0) {
      RecordStorageParam& s = p->storage[c];
      s.inf_timelapse = 1;
      s.inf_timelapse_fps = t.timelapseDrivePlayFPS[0];
      s.inf_timelapse_pcnt = t.timelapseDrivePCnt[0];
      s.timeinfdur = sd.file[kVvrFileKindNormal].timelapseDuration;
      RECORD_VVR_Log(0, "VVR SD%d Set Timelapse(%d)\n", c, s.timeinfdur);
    }
  }
  if (t.timelapsePark) {
    int c = FirstCardWith(*p, PVXBB_KIND_PARK);
    if (c >= 0) {
      RecordStorageParam& s = p->storage[c];
      // Overrides the parkPreDuration from FillCard: a time-lapse park recording gets no time
      // before its start.
      s.prvprk = 0;
      s.timelapse = 1;
      s.timelapse_fps = t.timelapseParkPlayFPS[0];
      s.timelapse_pcnt = t.timelapseParkPCnt[0];
      s.timelapse_dur = sd.file[kVvrFileKindMotion].timelapseDuration;
      RECORD_VVR_Log(0, "VVR SD%d Set Timelapse(%d)\n", c, s.timelapse_dur);
    }
  }

  // Picks the card that starts at once. A live start takes neither branch, so its cards stay at
  // kReady.
  if (type == kVvrStartDrive) {
    int c = FirstCardWith(*p, PVXBB_KIND_NORMAL);
    if (c >= 0) {
      p->storage[c].startrtype = kVvrStartDrive;
      RECORD_VVR_Log(0, "VVR SD%d Start Drive\n", c);
    } else {
      RECORD_VVR_Log(-1, "[ERROR] VVR Start Drive Error\n");
    }
  } else if (park) {
    int c = FirstCardWith(*p, PVXBB_KIND_PARK);
    // With time-lapse the park kind starts immediately. Without it the card stays ready, which is
    // the motion case. With no park card at all, only the error line differs between the two.
    if (c >= 0 && t.timelapsePark) {
      p->storage[c].startrtype = PVXBB_KIND_PARK;
      RECORD_VVR_Log(0, "VVR SD%d Set Timelapse(%d)\n", c, p->storage[c].timelapse_dur);
    } else if (c >= 0) {
      p->storage[c].startrtype = kReady;
      RECORD_VVR_Log(0, "VVR SD%d Start Motion\n", c);
    } else {
      RECORD_VVR_Log(-1, t.timelapsePark ? "[ERROR] VVR Start Timelapse Error\n" : "[ERROR] VVR Start Motion Error\n");
    }
  }
}

// The log shows whether a pointer is set and not its address.
template <class T>
const char* On(T p) {
  return p ? "on" : "-";
}

// Step 8: the start record at level 3, one line per field.
void DumpParam(const Recordparam& p) {
  // Skips the many lines below when they would be dropped anyway.
  if (RECORD_VVR_DebugLevel() < 3) return;
  for (int c = 0; c < kCardEntries; ++c) {
    const RecordStorageParam& s = p.storage[c];
    // Widening to long long lets one format string serve integer fields of different sizes.
    auto line = [c](const char* field, long long v) {
      RECORD_VVR_Log(3, "Recordparam.storage[%d].%s:%lld\n", c, field, v);
    };
    // The precision limits the read to the field even if no terminator follows; the brand line
    // below does the same.
    RECORD_VVR_Log(3, "Recordparam.storage[%d].name:%.12s\n", c, s.name);
    line("enable", s.enable);
    line("infdur", s.infdur);
    line("prvevt", s.prvevt);
    line("evtdur", s.evtdur);
    line("prvprk", s.prvprk);
    line("prkdur", s.prkdur);
    line("prvusr", s.prvusr);
    line("usrdur", s.usrdur);
    line("margin", s.margin);
    line("fileformat", s.fileformat);
    RECORD_VVR_Log(3,
                   "Recordparam.storage[%d].callbacks name:%s/%s/%s/%s, jpgname:%s/%s, opened:%s, "
                   "done:%s/%s/%s/%s/%s/%s, jpegdone:%s/%s, start:%s\n",
                   c, On(s.getFileName[0]), On(s.getFileName[1]), On(s.getFileName[2]), On(s.getFileName[3]),
                   On(s.jpgGetFileName[0]), On(s.jpgGetFileName[1]), On(s.fileOpened), On(s.recDone[0]),
                   On(s.recDone[1]), On(s.recDone[2]), On(s.recDone[3]), On(s.recDone[4]), On(s.recDone[5]),
                   On(s.jpegDone[0]), On(s.jpegDone[1]), On(s.startCallback));
    RECORD_VVR_Log(3, "Recordparam.storage[%d].fileman:%s\n", c, On(s.fileman));
    line("rtype", s.rtype);
    line("startrtype", s.startrtype);
    line("f132", s.f132);
    line("timelapse", s.timelapse);
    line("timelapse_fps", s.timelapse_fps);
    line("timelapse_pcnt", s.timelapse_pcnt);
    line("timelapse_dur", s.timelapse_dur);
    line("inf_timelapse", s.inf_timelapse);
    line("inf_timelapse_fps", s.inf_timelapse_fps);
    line("inf_timelapse_pcnt", s.inf_timelapse_pcnt);
    line("timeinfdur", s.timeinfdur);
    line("f168", s.f168);
    line("nooverfile", s.nooverfile);
    line("delshortinf", s.delshortinf);
    RECORD_VVR_Log(3, "Recordparam.storage[%d].brand:%.8s\n", c, s.brand);
  }
  RECORD_VVR_Log(3, "Recordparam.parkcontrol:%d\n", p.parkcontrol);
  RECORD_VVR_Log(3, "Recordparam.usemd:%d\n", p.usemd);
  RECORD_VVR_Log(3, "Recordparam.stopCallback:%s\n", On(p.stopCallback));
  RECORD_VVR_Log(3, "Recordparam.handle:%s\n", On(p.handle));
  RECORD_VVR_Log(3, "Recordparam.network:%d\n", p.network);
  RECORD_VVR_Log(3, "Recordparam.integrity:%d\n", p.integrity);
  RECORD_VVR_Log(3, "Recordparam.f1764:%d\n", p.f1764);
  RECORD_VVR_Log(3, "Recordparam.f1768:%d\n", p.f1768);
  RECORD_VVR_Log(3, "Recordparam.f1772:%d\n", p.f1772);
}

// Step 9: the image tuning of the start (the time-lapse types for a drive
// start with drive time-lapse and a park start with park time-lapse).
int StartTuning(int type, const ROADREC_TIMELAPSE& t, const ROADREC_INFO& info) {
  // The time-lapse must match the start type: a drive start with only a park time-lapse gets the
  // normal tuning. Night vision then picks the Nv variant of whichever was chosen.
  const bool timelapse = (type == kVvrStartDrive && t.timelapseDrive) || (type == kVvrStartPark && t.timelapsePark);
  if (info.nightVision) return timelapse ? kVvrIspTimelapseNv : kVvrIspNormalNv;
  return timelapse ? kVvrIspTimelapse : kVvrIspNormal;
}

}  // namespace

int RECORD_VVR_FastStopFlag(void) { return g_fastStop.load(); }

// Brings recordVRParam and the media up first, builds the start record from them, starts the
// recorder and last the network parts. Returns 0 on success, PVXBB_ERR_INVALID for an unknown
// type, or the recorder's own error; both failures are also given to errorReport.
int RECORD_VVR_Start(int type, VvrStartParam param) {
  LogRequest(type, param, g_fastStop.load());
  // Cleared after it was logged and before the type test, so a refused start resets it as well.
  g_fastStop.store(0);
  // Tested before anything is changed, so an unknown type leaves recordVRParam and the media as
  // they were.
  if (type != kVvrStartDrive && type != kVvrStartPark && type != kVvrStartLive) {
    RECORD_VVR_Log(-1, "RECORD_VVR_Start: unknown start type %d, nothing started\n", type);
    RECORD_VVR_Callbacks().errorReport(-1);
    return PVXBB_ERR_INVALID;
  }
  const ROADREC_TIMELAPSE& t = param.timelapse;
  SetStorageStart(type, t);

  // One snapshot serves both the start record and the tuning, so the two cannot follow different
  // settings.
  ROADREC_INFO info = RecordInfoNow();
  RECORD_VVR_MediaReconfig(param.driveBitrate, param.parkBitrate);
  RECORD_VVR_MediaInit(type, param);

  Recordparam record;
  BuildParam(type, t, info, &record);
  DumpParam(record);

  RECORD_VVR_SetDisplay(0);
  RECORD_VVR_ISPSetConfig(StartTuning(type, t, info), info.frontWDR != 0);

  // Takes the flag as it stands right before the start; the dump above shows the value BuildParam
  // read.
  record.network = recordVRParam.video[0].wifi;
  PVXBB_HANDLE handle = RECORD_VVR_GetHandle();
  int result = PVXBB_Start(handle, &record);
  // A failed start returns here, so neither the HTTP server nor the streaming is started.
  if (result != 0) {
    RECORD_VVR_Log(-1, "PVXBB_Start failed ret(%d)\n", result);
    RECORD_VVR_Callbacks().errorReport(-1);
    return result;
  }
  // The HTTP server depends on the wifi flag of channel 0; the streaming below is started in
  // either case.
  if (record.network) {
    RECORD_NET_HTTP_SETTINGS http;
    memset(&http, 0, sizeof http);
    http.port = kVvrHttpPort;
    http.sessionTimeoutMs = kVvrHttpSessionMs;
    http.root = kVvrHttpRoot;
    http.handler = RECORD_NET_HttpContextProc;
    http.timeout = RECORD_NET_HttpSessionTimeoutCB;
    int r = RECORD_NET_HttpStart(&http);
    if (r != 0) RECORD_VVR_Log(-1, "RECORD_NET_HttpStart failed ret(%d)\n", r);
  }
  int r = RECORD_NET_StreamStart(handle);
  // From here on a failure is only logged. Recording already runs, so the start still returns 0.
  if (r != 0) RECORD_VVR_Log(-1, "RECORD_NET_StreamStart failed ret(%d)\n", r);
  RECORD_VVR_Log(0, "Start - End\n");
  return 0;
}

int RECORD_VVR_Stop(void) {
  RECORD_VVR_Log(0, "Stop - Start(%d)\n", g_fastStop.load());
  // The second argument separates the two stops: 0 here, 1 in RECORD_VVR_FastStop.
  int result = PVXBB_Stop(RECORD_VVR_GetHandle(), 0);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_Stop failed ret(%d)\n", result);
  // Closed after the recorder's stop call, and also when that call failed. The fast stop leaves
  // this step out.
  thumb_db_close_all();
  RECORD_VVR_Log(0, "Stop - End(%d)\n", result);
  return result;
}

int RECORD_VVR_FastStop(void) {
  // Set before the recorder is stopped, so that file callbacks running during the stop already see
  // it. It stays set until the next RECORD_VVR_Start.
  g_fastStop.store(1);
  int result = PVXBB_Stop(RECORD_VVR_GetHandle(), 1);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_FastStop failed ret(%d)\n", result);
  RECORD_VVR_Log(-1, "RECORD_VVR_FastStop DONE\n");
  return result;
}
