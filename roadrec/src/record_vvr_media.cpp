// The media configuration of a start: the video entries of recordVRParam,
// the sound, and the record handed to PVXBB_SetMedia; the bit rates (run
// state) and the bit-rate switch.
#include <cstdio>
#include <cstring>

#include "record_vvr_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_run.h"

namespace {

VvrMediaConfig g_media;

// The font overlay is used until a start with the GPS test overlay on.
int g_fontOverlay = 1;

constexpr int kOverlayLine = 128;
constexpr int kFontSize = 20;
constexpr int kFontAdvance = 7;  // half the advance of one character at the font size
constexpr int kTextY = 4;

// The fixed values of a channel's entry and record.
struct VvrChannelValues {
  int32_t rawFramerate, rawWidth, rawHeight;  // the analysis picture
  int32_t f52, f56;
  int32_t encodeBuffers;  // one more for a rear picture-in-picture without its own display
  int32_t f624, f668;
};

// Every fixed value of the media configuration, in one place.
struct VvrMediaValues {
  VvrChannelValues front, rear;
  int32_t lowBitrate;  // a front drive bit rate under this takes the low-rate values
  int32_t lowRateF52, lowRateF56;
  int32_t previewWidth, previewHeight;
  int32_t f60, f64;
  char captureFormat[5], encodeFormat[5];
  const char* frontCaptureDevice;
  const char* frontDisplayDevice;
  const char* rearCaptureDevice;  // rear slot 0 only
  const char* rearDisplayDevice;  // when it is the only rear camera
  int32_t mediaF4, mediaF8;
  int32_t userDataRate;  // records a second
  int32_t audioStereo, audioBits, audioSampleRate;
  const char* audioDevice;
  int32_t audioF4, audioF40, audioF44;
};

constexpr VvrMediaValues kVvrMediaValues = {
    /*front*/ {15, 800, 480, 20, 52, 6, 0, 70},
    /*rear*/ {15, 176, 144, 30, 45, 6, 2, 80},
    /*lowBitrate*/ 14,
    /*lowRateF52, F56*/ 30, 45,
    /*preview*/ 800, 480,
    /*f60, f64*/ 3, 50,
    "NV21", "H264",
    "/dev/video0", "/dev/video1", "/dev/video2", "/dev/video3",
    /*mediaF4, F8*/ 1, 1,
    /*userDataRate*/ 20,
    /*audio*/ 0, 16, 16000, "default", 2400, 20, 54080,
};

bool IsDrive(int type) { return type == kVvrStartDrive; }

// Frame rates of a channel from index j of the arrays: the time-lapse rates
// of the start request where time-lapse is on, else those of roadrecInfo.
void SetRates(VVR_VIDEO_PARAM* v, const ROADREC_TIMELAPSE& t, const ROADREC_FPS& fps, int j) {
  v->driveFramerate = t.timelapseDrive ? t.timelapseDriveCapFPS[j] : fps.driveCapFPS[j];
  v->parkFramerate = t.timelapsePark ? t.timelapseParkCapFPS[j] : fps.parkCapFPS[j];
  v->driveEncFramerate = t.timelapseDrive ? t.timelapseDriveEncFPS[j] : fps.driveEncFPS[j];
  v->parkEncFramerate = t.timelapsePark ? t.timelapseParkEncFPS[j] : fps.parkEncFPS[j];
}

// GOP of a channel: the time-lapse GOP of the start type when it is set (an
// override when it has a P count and differs from the frame rate), else one
// key frame per second of capture.
void SetGop(VVR_VIDEO_PARAM* v, const ROADREC_TIMELAPSE& t, int type, int j) {
  bool drive = IsDrive(type);
  int gop = drive ? t.timelapseDriveGOP[j] : t.timelapseParkGOP[j];
  int pcnt = drive ? t.timelapseDrivePCnt[j] : t.timelapseParkPCnt[j];
  int rate = drive ? v->driveFramerate : v->parkFramerate;
  v->gopOverride = 0;
  if (gop != 0) {
    v->gop = gop;
    v->pcnt = pcnt;
    if (pcnt != 0 && gop != rate) v->gopOverride = gop;
  } else {
    v->gop = rate;
    v->pcnt = 0;
  }
}

void SetSizes(VVR_VIDEO_PARAM* v, const ROADREC_RESOLUTION& r, int type, int j) {
  v->width = r.captureWidth[j];
  v->height = r.captureHeight[j];
  v->encWidth = IsDrive(type) ? r.driveEncWidth[j] : r.parkEncWidth[j];
  v->encHeight = IsDrive(type) ? r.driveEncHeight[j] : r.parkEncHeight[j];
}

void LogChannel(const char* name, const VVR_VIDEO_PARAM& v) {
  RECORD_VVR_Log(0, "<< %s(%dX%d)(%dX%d) FPS:%d(%d) ENC:%d(%d) GOP:%d P:%d >>\n", name, v.width, v.height,
                 v.encWidth, v.encHeight, v.driveFramerate, v.parkFramerate, v.driveEncFramerate,
                 v.parkEncFramerate, v.gop, v.pcnt);
}

// The rear slot of each rear channel: the connected slots in slot order; a
// rear channel the connected slots do not cover takes the next slot not yet
// used (logged), so that no two channels share a camera.
void ListRearSlots(const VvrRearStatus& rear, int rears, int slots[kRearSlots]) {
  int n = 0;
  for (int s = 0; s < kRearSlots; ++s)
    if (rear.rearConnect[s] == 1) slots[n++] = s;
  for (int s = 0; s < kRearSlots && n < kRearSlots; ++s) {
    if (rear.rearConnect[s] == 1) continue;
    if (n < rears) RECORD_VVR_Log(-1, "Media Init - REAR%d: no connected rear camera left, slot %d used\n", n + 1, s);
    slots[n++] = s;
  }
}

bool HasArea(const PIP_RECT& r) { return r.width != 0 && r.height != 0; }

// x of the font overlay line: centred by half the advance of each character
// (7 at size 20), from 0 when the line is wider than the picture.
uint32_t TextX(int width, int length) {
  int64_t x = int64_t(width) / 2 - int64_t(kFontAdvance) * length - 1;
  return x < 0 ? 0 : uint32_t(x);
}

void DumpMedia(const VvrMediaConfig& m) {
  if (RECORD_VVR_DebugLevel() < 3) return;
  RECORD_VVR_Log(3, "VvrMediaConfig totalvideo:%d, f4:%d, f8:%d\n", m.totalvideo, m.f4, m.f8);
  for (int k = 0; k < m.totalvideo && k < PVXBB_MAX_CHANNELS; ++k) {
    const VvrChannelConfig& c = m.channels[k];
    RECORD_VVR_Log(3,
                   "VvrMediaConfig.channels[%d] dev:%s, dispdev:%s, capture:%dx%d, encode:%dx%d, preview:%dx%d, "
                   "channel:%d, bitrate:%d, f52:%d, f56:%d, f60:%d, f64:%d, buffers:%d/%d, fps:%d, encfps:%d, "
                   "gop:%d, gopOverride:%d, format:%.4s/%.4s\n",
                   k, c.captureDevice ? c.captureDevice : "-", c.displayDevice ? c.displayDevice : "-",
                   c.captureWidth, c.captureHeight, c.encodeWidth, c.encodeHeight, c.previewWidth, c.previewHeight,
                   c.channel, c.bitrate, c.f52, c.f56, c.f60, c.f64, c.captureEncodeBuffers,
                   c.captureDisplayBuffers, c.captureFramerate, c.encodeFramerate, c.gop, c.gopOverride,
                   c.captureFormat, c.encodeFormat);
    RECORD_VVR_Log(3,
                   "VvrMediaConfig.channels[%d] f624:%d, codecClock:%d, codecTrick:%d, f640:%d, jpeg:%d/%d/%d, "
                   "f668:%d, textoverlay:%d, text:%s, font:%s, opd:%s, f692:%d, lane:%s, f704:%d, stopngo:%s, "
                   "ispDebugMode:%d, opdPath:%s, f1124:%d, frontWDR:%d\n",
                   k, c.f624, c.codecClock, c.codecTrick, c.f640, c.eventjpeg, c.userjpeg, c.jpeg, c.f668,
                   c.textoverlay, c.textCallback ? "on" : "-", c.fontCallback ? "on" : "-",
                   c.opdCallback ? "on" : "-", c.f692, c.laneCallback ? "on" : "-", c.f704,
                   c.stopngoCallback ? "on" : "-", c.ispDebugMode, c.opdPath ? c.opdPath : "-", c.f1124,
                   c.frontWDR);
  }
  const VvrAudioConfig& a = m.audio;
  RECORD_VVR_Log(3,
                 "VvrMediaConfig.audio device:%s, f4:%d, rate:%d, bits:%d, channels:%d, bitrate:%d, f24:%d, "
                 "f28:%d, dump:%s, f36:%d, f40:%d, f44:%d\n",
                 a.device ? a.device : "-", a.f4, a.sampleRate, a.bits, a.channels, a.bitrate, a.f24, a.f28,
                 a.dumpCallback ? "on" : "-", a.f36, a.f40, a.f44);
}

}  // namespace

VvrMediaConfig& VvrMedia(void) { return g_media; }

int RECORD_VVR_MediaReconfig(const int32_t driveBitrate[kRecordChannels],
                             const int32_t parkBitrate[kRecordChannels]) {
  if (!driveBitrate || !parkBitrate) {
    RECORD_VVR_Log(-1, "RECORD_VVR_MediaReconfig: no bit-rate table\n");
    return PVXBB_ERR_INVALID;
  }
  for (int k = 0; k < kRecordChannels; ++k) {
    RECORD_VVR_SetChannelBitrate(k, VvrBitrate{driveBitrate[k], parkBitrate[k]});
    RECORD_VVR_Log(3, "MediaReconfig ch%d: driveBitrate:%d, parkBitrate:%d\n", k, driveBitrate[k], parkBitrate[k]);
  }
  return 0;
}

namespace {

// The video entries are built anew and the motion thresholds cleared; the
// bit rates of MediaReconfig stay.
void ClearVideoEntries() {
  memset(recordVRParam.video, 0, sizeof recordVRParam.video);
  for (int k = 0; k < kRecordChannels; ++k) RECORD_VVR_SetMotionParam(k, VvrMotionParam{});
}

struct Overlay {
  PvxTextOverlayCallback text;
  PvxFontOverlayCallback font;
};

// The text callback with the GPS test overlay (and from then on), else the
// font line.
Overlay ChooseOverlay(const ROADREC_INFO& info) {
  if (info.gpsTest) g_fontOverlay = 0;
  if (g_fontOverlay) return {nullptr, RECORD_VVR_FontOverlayCallBack};
  return {RECORD_VVR_TextOverlayCallBack, nullptr};
}

// What every channel's entry has: sizes, rates, GOP, motion, the analysis
// picture, the overlay, snapshots and the phone stream.
void FillEntry(VVR_VIDEO_PARAM* v, int type, const ROADREC_INFO& info, const ROADREC_TIMELAPSE& t, int j,
               const VvrChannelValues& values, const Overlay& overlay) {
  SetSizes(v, info.resolution, type, j);
  SetRates(v, t, info.fps, j);
  SetGop(v, t, type, j);
  v->md = 1;
  v->mdCallback = RECORD_VVR_Motion_Callback;
  v->rawFramerate = values.rawFramerate;
  v->rawWidth = values.rawWidth;
  v->rawHeight = values.rawHeight;
  v->textoverlay = 1;
  v->textOverlayCallback = overlay.text;
  v->fontOverlayCallback = overlay.font;
  v->jpeg = 1;
  v->wifi = 1;
}

void BuildFrontEntry(int type, const ROADREC_INFO& info, const ROADREC_TIMELAPSE& t, const Overlay& overlay) {
  VVR_VIDEO_PARAM& f = recordVRParam.video[0];
  f.channel = 0;
  f.devIndex = 0;
  FillEntry(&f, type, info, t, 0, kVvrMediaValues.front, overlay);
  f.userdata = 1;
  f.userdataCallback = RECORD_VVR_UserDataCallBack;
  f.raw = 1;
  const ROADREC_ADAS_PARAM& a = info.adasParam;
  f.adas = VVR_ADAS_PARAM{a.ldwsLeftAngle,   a.ldwsRightAngle, a.heightOffset_init,
                          a.vertex_box_vgap, a.vertex_box_hgap, a.ldwsDebug,
                          a.bonnetY,         a.centerX,         a.stopngoDebug};
  f.rawCallback = RECORD_VVR_RawCallback;
  LogChannel("FRONT", f);
}

void BuildRearEntries(int type, const ROADREC_INFO& info, const ROADREC_TIMELAPSE& t, const Overlay& overlay,
                      int rears, const int slots[kRearSlots]) {
  const VvrRearStatus rear = VvrRearStatusOf(info);
  for (int i = 1; i <= rears; ++i) {
    VVR_VIDEO_PARAM& v = recordVRParam.video[i];
    v.channel = i;
    v.devIndex = rear.rearIndex[i - 1] + 1;
    FillEntry(&v, type, info, t, slots[i - 1] + 1, kVvrMediaValues.rear, overlay);
    char name[16];
    snprintf(name, sizeof name, "REAR%d", i);
    LogChannel(name, v);
  }
}

// What the front and rear channels' records have alike.
void FillChannelCommon(VvrChannelConfig* c, const VVR_VIDEO_PARAM& v, int type, int k, const ROADREC_INFO& info) {
  const VvrMediaValues& m = kVvrMediaValues;
  c->captureWidth = v.width;
  c->captureHeight = v.height;
  c->encodeWidth = v.encWidth;
  c->encodeHeight = v.encHeight;
  c->previewWidth = m.previewWidth;
  c->previewHeight = m.previewHeight;
  c->channel = k;
  const VvrBitrate rate = RECORD_VVR_ChannelBitrate(k);
  c->bitrate = IsDrive(type) ? rate.driveBitrate : rate.parkBitrate;
  c->f60 = m.f60;
  c->f64 = m.f64;
  c->captureFramerate = IsDrive(type) ? v.driveFramerate : v.parkFramerate;
  c->encodeFramerate = IsDrive(type) ? v.driveEncFramerate : v.parkEncFramerate;
  c->gop = v.gop;
  c->gopOverride = v.gopOverride;
  memcpy(c->captureFormat, m.captureFormat, 4);
  memcpy(c->encodeFormat, m.encodeFormat, 4);
  if (RecordIsCustomClockSet()) c->codecClock = RecordGetCustomCodecCLK();
  c->codecTrick = RecordIsCodecTricky();
  c->f640 = 1;
  c->motionCallback = RECORD_VVR_Motion_Callback;
  c->eventjpeg = uint8_t(v.eventjpeg);
  c->userjpeg = uint8_t(v.userjpeg);
  c->jpeg = uint8_t(v.jpeg);
  c->textoverlay = uint8_t(v.textoverlay);
  c->textCallback = v.textOverlayCallback;
  c->fontCallback = v.fontOverlayCallback;
  c->fontSize = kFontSize;
  c->textY = kTextY;
  c->drawDirect = 1;
  if (g_fontOverlay) {
    char line[kOverlayLine] = {};
    int length = RECORD_OSD_MakeString(line, sizeof line, k, 0, info.tempOn, info.offReason);
    c->fontPath = kVvrFontPath;
    c->textX = TextX(v.width, length < 0 ? 0 : length);
  }
}

void FillFrontChannel(VvrChannelConfig* c, int type, const ROADREC_INFO& info) {
  const VvrMediaValues& m = kVvrMediaValues;
  const int ispDebug = Record_get_isp_debug_mode();
  c->captureDevice = m.frontCaptureDevice;
  c->displayDevice = m.frontDisplayDevice;
  // The bit rate is stored in bit/s, so a set-up value is never this low.
  const bool low = RECORD_VVR_ChannelBitrate(0).driveBitrate < m.lowBitrate;
  c->f52 = low ? m.lowRateF52 : m.front.f52;
  c->f56 = low ? m.lowRateF56 : m.front.f56;
  c->captureEncodeBuffers = m.front.encodeBuffers;
  c->captureDisplayBuffers = (HasArea(info.pip.front) ? 5 : 4) - (type == kVvrStartPark ? 1 : 0);
  c->f668 = m.front.f668;
  if (ispDebug) c->textCallback = RECORD_VVR_TextISPDebugCallBack;
  if (ispDebug & 2) c->opdCallback = RECORD_VVR_TextOPDDebugCallBack;
  c->f692 = 1;
  c->laneCallback = RECORD_VVR_RawCallback;
  c->f704 = 1;
  c->stopngoCallback = RECORD_VVR_StopNGoCallback;
  c->ispDebugMode = ispDebug;
  c->opdPath = Record_isp_opd_path_get();
  c->f1124 = 1;
  c->frontWDR = info.frontWDR;
}

// A rear channel on slot; only slot 0 has capture and display devices (the
// display one when it is the only rear camera).
void FillRearChannel(VvrChannelConfig* c, int k, int slot, int rears, const ROADREC_INFO& info) {
  const VvrMediaValues& m = kVvrMediaValues;
  const bool previewDevice = rears == 1 && slot == 0;
  const bool preview = HasArea(info.pip.front) && HasArea(info.pip.rear[k - 1]);
  c->captureDevice = slot == 0 ? m.rearCaptureDevice : nullptr;
  c->displayDevice = previewDevice ? m.rearDisplayDevice : nullptr;
  c->f52 = m.rear.f52;
  c->f56 = m.rear.f56;
  c->captureEncodeBuffers = preview && !previewDevice ? m.rear.encodeBuffers + 1 : m.rear.encodeBuffers;
  c->captureDisplayBuffers = previewDevice ? (preview ? 4 : 3) : 0;
  c->f624 = m.rear.f624;
  c->f668 = m.rear.f668;
}

void FillAudio(VvrAudioConfig* a) {
  const VvrMediaValues& m = kVvrMediaValues;
  a->device = m.audioDevice;
  a->f4 = m.audioF4;
  a->sampleRate = recordVRParam.audio.samplerate;
  a->bits = recordVRParam.audio.bits;
  a->channels = recordVRParam.audio.stereo ? 2 : 1;
  a->bitrate = a->bits / 8 * a->sampleRate * 8 * a->channels;
  a->f24 = 1;
  a->dumpCallback = RECORD_VVR_AudioDumpCallBack;
  a->f40 = m.audioF40;
  a->f44 = m.audioF44;
}

// The media record from recordVRParam.
void BuildMediaConfig(int type, const ROADREC_INFO& info, int total, int rears, const int slots[kRearSlots]) {
  const VvrMediaValues& m = kVvrMediaValues;
  memset(&g_media, 0, sizeof g_media);
  g_media.totalvideo = total;
  g_media.f4 = m.mediaF4;
  g_media.f8 = m.mediaF8;
  for (int k = 0; k < total; ++k) {
    const VVR_VIDEO_PARAM& v = recordVRParam.video[k];
    VvrChannelConfig& c = g_media.channels[k];
    FillChannelCommon(&c, v, type, k, info);
    if (k == 0)
      FillFrontChannel(&c, type, info);
    else
      FillRearChannel(&c, k, slots[k - 1], rears, info);
  }
  FillAudio(&g_media.audio);
}

}  // namespace

int RECORD_VVR_MediaInit(int type, const VvrStartParam& param) {
  const VvrMediaValues& m = kVvrMediaValues;
  if (type != kVvrStartDrive && type != kVvrStartPark && type != kVvrStartLive) {
    RECORD_VVR_Log(-1, "RECORD_VVR_MediaInit: unknown start type %d\n", type);
    return PVXBB_ERR_INVALID;
  }
  ROADREC_INFO info = RecordInfoNow();
  RECORD_VVR_Log(0, "Media Init - Start. fmd:%d, adas:%d, wdr:%d\n", param.frontMotionSense, param.adas,
                 info.frontWDR);
  int total = recordVRParam.totalvideo;
  if (total < 0 || total > kRecordChannels) total = 0;
  const int rears = total > 0 ? total - 1 : 0;

  ClearVideoEntries();
  const Overlay overlay = ChooseOverlay(info);
  BuildFrontEntry(type, info, param.timelapse, overlay);
  int slots[kRearSlots] = {0, 1, 2};
  ListRearSlots(VvrRearStatusOf(info), rears, slots);
  BuildRearEntries(type, info, param.timelapse, overlay, rears, slots);
  recordVRParam.audio = VVR_AUDIO_PARAM{m.audioStereo, m.audioBits, m.audioSampleRate};
  RECORD_VVR_SetAudioLevel(VvrAudioLevel{param.volume, param.mute});
  RECORD_VVR_ParamDump();
  RECORD_VVR_Callbacks().userDataRateSet(m.userDataRate);

  BuildMediaConfig(type, info, total, rears, slots);
  DumpMedia(g_media);

  int result = PVXBB_SetMedia(RECORD_VVR_GetHandle(), &g_media);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetMedia failed ret(%d)\n", result);
  for (int k = 0; k < total; ++k) {
    const VvrChannelConfig& c = g_media.channels[k];
    RECORD_VVR_Log(0, "Media Init - ch%d font:%s, size:%d, x:%u, y:%d, direct:%d\n", k,
                   c.fontPath ? c.fontPath : "none", c.fontSize, c.textX, c.textY, c.drawDirect);
  }
  RECORD_VVR_Log(0, "Media Init - End\n");
  return result;
}

int RECORD_VVR_SetBitrate(int recordMode) {
  int result = 0;
  int total = recordVRParam.totalvideo;
  for (int k = 0; k < total && k < kRecordChannels; ++k) {
    const VvrBitrate rate = RECORD_VVR_ChannelBitrate(k);
    int bitrate = recordMode == 1 ? rate.parkBitrate : rate.driveBitrate;
    g_media.channels[k].bitrate = bitrate;
    result = PVXBB_SetVBitRate(RECORD_VVR_GetHandle(), k, bitrate);
    if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetVBRate (%d)ch failed ret(%d)\n", k, result);
  }
  return result;
}
