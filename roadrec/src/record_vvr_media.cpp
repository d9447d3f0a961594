// The media configuration of a start: the video entries of recordVRParam,
// the sound, and the record handed to PVXBB_SetMedia; the bit-rate switch.
#include <cstdio>
#include <cstring>

#include "record_vvr_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"

namespace {

VvrMediaConfig g_media;

// The font overlay is used until a start with the GPS test overlay on.
int g_fontOverlay = 1;

constexpr int kOverlayLine = 128;
constexpr int kFontSize = 20;
constexpr int kFontAdvance = 7;  // half the advance of one character at the font size
constexpr int kTextY = 4;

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
    recordVRParam.video[k].driveBitrate = driveBitrate[k];
    recordVRParam.video[k].parkBitrate = parkBitrate[k];
    RECORD_VVR_Log(3, "MediaReconfig ch%d: driveBitrate:%d, parkBitrate:%d\n", k, driveBitrate[k], parkBitrate[k]);
  }
  return 0;
}

int RECORD_VVR_MediaInit(int type, const VvrRearStatus* rear, const ROADREC_FPS* fps,
                         const ROADREC_RESOLUTION* resolution, const VvrStartParam* param,
                         const ROADREC_ADAS_PARAM* adasParam, int frontMotion, const uint8_t* rearMotion,
                         int adas, int volumeMute) {
  (void)rearMotion;
  if (!rear || !fps || !resolution || !param || !adasParam) {
    RECORD_VVR_Log(-1, "RECORD_VVR_MediaInit: missing argument\n");
    return PVXBB_ERR_INVALID;
  }
  ROADREC_INFO info = RecordInfoNow();
  RECORD_VVR_Log(0, "Media Init - Start. fmd:%d, adas:%d, wdr:%d\n", frontMotion, adas, info.frontWDR);
  const ROADREC_TIMELAPSE& t = param->timelapse;
  int total = recordVRParam.totalvideo;
  if (total < 0 || total > kRecordChannels) total = 0;
  int rears = total > 0 ? total - 1 : 0;

  // The entries are built anew; the bit rates of MediaReconfig stay.
  for (VVR_VIDEO_PARAM& v : recordVRParam.video) {
    int32_t drive = v.driveBitrate, park = v.parkBitrate;
    memset(&v, 0, sizeof v);
    v.driveBitrate = drive;
    v.parkBitrate = park;
  }

  // The overlay: the text callback with the GPS test overlay (and from then
  // on), else the font line.
  if (info.gpsTest) g_fontOverlay = 0;
  PvxTextOverlayCallback textCallback = nullptr;
  PvxFontOverlayCallback fontCallback = nullptr;
  if (g_fontOverlay)
    fontCallback = RECORD_VVR_FontOverlayCallBack;
  else
    textCallback = RECORD_VVR_TextOverlayCallBack;

  VVR_VIDEO_PARAM& f = recordVRParam.video[0];
  f.channel = 0;
  f.devIndex = 0;
  SetSizes(&f, *resolution, type, 0);
  SetRates(&f, t, *fps, 0);
  SetGop(&f, t, type, 0);
  f.userdata = 1;
  f.userdataCallback = RECORD_VVR_UserDataCallBack;
  f.md = 1;
  f.mdCallback = RECORD_VVR_Motion_Callback;
  f.raw = 1;
  f.rawFramerate = 15;
  f.rawWidth = 800;
  f.rawHeight = 480;
  f.adas = VVR_ADAS_PARAM{adasParam->ldwsLeftAngle,   adasParam->ldwsRightAngle,  adasParam->heightOffset_init,
                          adasParam->vertex_box_vgap, adasParam->vertex_box_hgap, adasParam->ldwsDebug,
                          adasParam->bonnetY,         adasParam->centerX,         adasParam->stopngoDebug};
  f.rawCallback = RECORD_VVR_RawCallback;
  f.textoverlay = 1;
  f.textOverlayCallback = textCallback;
  f.fontOverlayCallback = fontCallback;
  f.jpeg = 1;
  f.wifi = 1;
  LogChannel("FRONT", f);

  int slots[kRearSlots] = {0, 1, 2};
  ListRearSlots(*rear, rears, slots);
  for (int i = 1; i <= rears; ++i) {
    VVR_VIDEO_PARAM& v = recordVRParam.video[i];
    int j = slots[i - 1] + 1;
    v.channel = i;
    v.devIndex = rear->rearIndex[i - 1] + 1;
    SetSizes(&v, *resolution, type, j);
    SetRates(&v, t, *fps, j);
    SetGop(&v, t, type, j);
    v.md = 1;
    v.mdCallback = RECORD_VVR_Motion_Callback;
    v.rawFramerate = 15;
    v.rawWidth = 176;
    v.rawHeight = 144;
    v.textoverlay = 1;
    v.textOverlayCallback = textCallback;
    v.fontOverlayCallback = fontCallback;
    v.jpeg = 1;
    v.wifi = 1;
    char name[16];
    snprintf(name, sizeof name, "REAR%d", i);
    LogChannel(name, v);
  }

  recordVRParam.audio = VVR_AUDIO_PARAM{0, 16, 16000, volumeMute & 0xff, (volumeMute >> 8) & 0xff};
  RECORD_VVR_ParamDump();
  RECORD_VVR_Callbacks().userDataRateSet(20);

  memset(&g_media, 0, sizeof g_media);
  g_media.totalvideo = total;
  g_media.f4 = 1;
  g_media.f8 = 1;
  const bool frontPreview = HasArea(info.pip.front);
  const int ispDebug = Record_get_isp_debug_mode();
  for (int k = 0; k < total; ++k) {
    const VVR_VIDEO_PARAM& v = recordVRParam.video[k];
    VvrChannelConfig& c = g_media.channels[k];
    c.captureWidth = v.width;
    c.captureHeight = v.height;
    c.encodeWidth = v.encWidth;
    c.encodeHeight = v.encHeight;
    c.previewWidth = 800;
    c.previewHeight = 480;
    c.channel = k;
    c.bitrate = IsDrive(type) ? v.driveBitrate : v.parkBitrate;
    c.f60 = 3;
    c.f64 = 50;
    c.captureFramerate = IsDrive(type) ? v.driveFramerate : v.parkFramerate;
    c.encodeFramerate = IsDrive(type) ? v.driveEncFramerate : v.parkEncFramerate;
    c.gop = v.gop;
    c.gopOverride = v.gopOverride;
    memcpy(c.captureFormat, "NV21", 4);
    memcpy(c.encodeFormat, "H264", 4);
    if (RecordIsCustomClockSet()) c.codecClock = RecordGetCustomCodecCLK();
    c.codecTrick = RecordIsCodecTricky();
    c.f640 = 1;
    c.motionCallback = RECORD_VVR_Motion_Callback;
    c.eventjpeg = uint8_t(v.eventjpeg);
    c.userjpeg = uint8_t(v.userjpeg);
    c.jpeg = uint8_t(v.jpeg);
    c.textoverlay = uint8_t(v.textoverlay);
    c.textCallback = v.textOverlayCallback;
    c.fontCallback = v.fontOverlayCallback;
    c.fontSize = kFontSize;
    c.textY = kTextY;
    c.drawDirect = 1;
    if (g_fontOverlay) {
      char line[kOverlayLine] = {};
      int length = RECORD_OSD_MakeString(line, sizeof line, k, 0, info.tempOn, info.offReason);
      c.fontPath = kVvrFontPath;
      c.textX = TextX(v.width, length < 0 ? 0 : length);
    }
    if (k == 0) {
      c.captureDevice = "/dev/video0";
      c.displayDevice = "/dev/video1";
      // The bit rate is stored in bit/s, so a set-up value is never this low.
      const bool low = v.driveBitrate < 14;
      c.f52 = low ? 30 : 20;
      c.f56 = low ? 45 : 52;
      c.captureEncodeBuffers = 6;
      c.captureDisplayBuffers = (frontPreview ? 5 : 4) - (type == kVvrStartPark ? 1 : 0);
      c.f668 = 70;
      if (ispDebug) c.textCallback = RECORD_VVR_TextISPDebugCallBack;
      if (ispDebug & 2) c.opdCallback = RECORD_VVR_TextOPDDebugCallBack;
      c.f692 = 1;
      c.laneCallback = RECORD_VVR_RawCallback;
      c.f704 = 1;
      c.stopngoCallback = RECORD_VVR_StopNGoCallback;
      c.ispDebugMode = ispDebug;
      c.opdPath = Record_isp_opd_path_get();
      c.f1124 = 1;
      c.frontWDR = info.frontWDR;
    } else {
      const int slot = slots[k - 1];
      const bool previewDevice = rears == 1 && slot == 0;
      const bool preview = frontPreview && HasArea(info.pip.rear[k - 1]);
      c.captureDevice = slot == 0 ? "/dev/video2" : nullptr;
      c.displayDevice = previewDevice ? "/dev/video3" : nullptr;
      c.f52 = 30;
      c.f56 = 45;
      c.captureEncodeBuffers = preview && !previewDevice ? 7 : 6;
      c.captureDisplayBuffers = previewDevice ? (preview ? 4 : 3) : 0;
      c.f624 = 2;
      c.f668 = 80;
    }
  }
  VvrAudioConfig& a = g_media.audio;
  a.device = "default";
  a.f4 = 2400;
  a.sampleRate = recordVRParam.audio.samplerate;
  a.bits = recordVRParam.audio.bits;
  a.channels = recordVRParam.audio.stereo ? 2 : 1;
  a.bitrate = a.bits / 8 * a.sampleRate * 8 * a.channels;
  a.f24 = 1;
  a.dumpCallback = RECORD_VVR_AudioDumpCallBack;
  a.f40 = 20;
  a.f44 = 54080;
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
    const VVR_VIDEO_PARAM& v = recordVRParam.video[k];
    int bitrate = recordMode == 1 ? v.parkBitrate : v.driveBitrate;
    g_media.channels[k].bitrate = bitrate;
    result = PVXBB_SetVBitRate(RECORD_VVR_GetHandle(), k, bitrate);
    if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetVBRate (%d)ch failed ret(%d)\n", k, result);
  }
  return result;
}
