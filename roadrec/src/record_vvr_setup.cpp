// The pipeline set-up layer: log, resolution table, one-time start-up,
// channel and storage configuration, the end and the trivial operations.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

#include "board/board_file.h"
#include "common/log.h"
#include "doruvizizi/doruvizizi.h"
#include "libpvxcore/libpvxcore.h"
#include "libqjsysenv/libqjsysenv.h"
#include "record_vvr_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_run.h"

// Fills the global recordVRParam with its storage defaults and opens the recorder handle that the
// start and stop calls borrow. RECORD_VVR_Init clears the old state, derives the first card's file
// settings from the current ROADREC_INFO and then opens the recorder; RECORD_VVR_DeInit takes it
// down again. What differs between the file kinds sits in one constant table that StorageInit
// walks. Start types, bitrates, motion and audio level are read through the accessors of the run
// state, so the parameter dump combines both sources.
RECORD_VR_PARAM recordVRParam;

namespace {

// Replaced as a whole by RECORD_VVR_SetCallbacks and handed out by reference. RECORD_VVR_Start
// calls errorReport without testing it, so the callbacks have to be set before the first start.
RecordVvrCallbacks g_callbacks;

}  // namespace

void RECORD_VVR_SetCallbacks(const RecordVvrCallbacks& callbacks) { g_callbacks = callbacks; }

const RecordVvrCallbacks& RECORD_VVR_Callbacks(void) { return g_callbacks; }

// The order is fixed by the index column of kResolutions: a name moved here needs its index
// changed there.
const char cameraResolution[kVvrResolutions][32] = {"UHD", "QHD", "SFHD", "FHD", "HD", "D1"};

namespace {

constexpr bb::LogModule kVvrLog{"[RECORD-VVR] ", "BB_DEBUG_RECORD_VVR"};
// Gate in front of the level test: RECORD_VVR_Log prints nothing before RECORD_VVR_DebugInit or
// after RECORD_VVR_DebugDeinit.
std::atomic<bool> g_logOpen{false};

// Made by RECORD_VVR_Init and released by RECORD_VVR_DeInit; users of RECORD_VVR_GetHandle only
// borrow it. It is null before the first Init and after an Init whose PVXBB_Init failed.
PVXBB_HANDLE g_handle = nullptr;

// Ties a capture code to its size and to its name. Code and index are separate numberings and must
// not be swapped.
struct Resolution {
  int code;
  int width;
  int height;
  int index;  // in cameraResolution
};
// Searched by code, so the row order is free. Code 4, for example, is 3840x2160 with index 0,
// "UHD", while code 0 is 1920x1080 with index 3, "FHD".
constexpr Resolution kResolutions[] = {
    {0, 1920, 1080, 3}, {1, 1280, 720, 4}, {2, 720, 480, 5}, {3, 2560, 1440, 1}, {4, 3840, 2160, 0}, {5, 2304, 1296, 2},
};
// The capture resolution code of each channel; -1: the channel has none.
constexpr int kChannelResolutionCode[kRecordChannels] = {0, 0, -1, -1};

// The array reference admits only 32-byte fields. strncpy adds no terminator when the text has 31
// characters or more, so the last byte is set by hand and longer text is cut to 31. The text must
// not be null.
void CopyText(char (&out)[32], const char* text) {
  strncpy(out, text, sizeof out - 1);
  out[sizeof out - 1] = 0;
}

// One file kind of the first card: its names, what enables it in the first
// sdRatio entry, and where its sizes and times come from.
struct FileKind {
  const char* folder;
  const char* prefix;
  const char* extension;
  // A pointer to member, applied to the sdRatio entry that StorageInit reads. When it is null,
  // StorageInit stops after the names and does not touch the members below, which is why such a
  // row may leave them null.
  uint8_t SD_RATIO::*enable;  // null: never enabled
  // Must be set in a row that has enable set, because StorageInit applies it without a null test.
  int32_t (ROADREC_FIXEDSIZE::*size)[kRecordChannels];
  int32_t ROADREC_INFO::*duration;  // null: none
  int32_t ROADREC_INFO::*preDuration;
  int32_t SD_RATIO::*ratio;
  int32_t SD_RATIO::*fileNum;  // null: 9999
  VvrKindFileName name;
  VvrKindFileDone done;
};

// The row number is the index into VVR_STORAGE_PARAM::file, so the order has to agree with
// kVvrFileKindNormal and kVvrFileKindMotion, which the start code uses. Folder names and settings
// do not match by word: the "Motion" row takes the park settings, the "Parking" row the parkEvent
// ones. A row left out would hand null names to CopyText.
const FileKind kFileKinds[kVvrFileKinds] = {
    {"Normal", "N", "avi", &SD_RATIO::infEnable, &ROADREC_FIXEDSIZE::fixedDrv, &ROADREC_INFO::driveDuration, nullptr,
     &SD_RATIO::ratioDrive, nullptr, RECORD_VVR_FileMan_InfGetFileName, RECORD_VVR_FileMan_InfRecDone},
    {"Event", "E", "avi", &SD_RATIO::evtEnable, &ROADREC_FIXEDSIZE::fixedEvt, &ROADREC_INFO::eventDuration,
     &ROADREC_INFO::eventPreDuration, &SD_RATIO::ratioEvent, nullptr, RECORD_VVR_FileMan_EvtGetFileName,
     RECORD_VVR_FileMan_EvtRecDone},
    {"Motion", "M", "avi", &SD_RATIO::parkEnable, &ROADREC_FIXEDSIZE::fixedPark, &ROADREC_INFO::parkDuration,
     &ROADREC_INFO::parkPreDuration, &SD_RATIO::ratioPark, nullptr, RECORD_VVR_FileMan_ParkGetFileName,
     RECORD_VVR_FileMan_ParkRecDone},
    {"Parking", "P", "avi", &SD_RATIO::parkEvtEnable, &ROADREC_FIXEDSIZE::fixedParkEvt,
     &ROADREC_INFO::parkEventDuration, &ROADREC_INFO::parkEventPreDuration, &SD_RATIO::ratioParkEvent, nullptr,
     RECORD_VVR_FileMan_ParkEvtGetFileName, RECORD_VVR_FileMan_ParkEvtRecDone},
    {"Camcorder", "C", "avi", &SD_RATIO::userEnable, &ROADREC_FIXEDSIZE::fixedUser, &ROADREC_INFO::userDuration,
     &ROADREC_INFO::userPreDuration, nullptr, &SD_RATIO::numManual, RECORD_VVR_FileMan_UserGetFileName,
     RECORD_VVR_FileMan_UserRecDone},
    {"Jpg", "J", "jpg", &SD_RATIO::ujpegEnable, &ROADREC_FIXEDSIZE::fixedJpeg, nullptr, nullptr, nullptr,
     &SD_RATIO::numUserJpeg, RECORD_VVR_FileMan_UserJpgGetFileName, RECORD_VVR_FileMan_UserJpgRecDone},
    {"Ejpg", "J", "jpg", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Keeps an unset name visible in the dump, where an empty one would leave a gap.
const char* Name(const char* text) { return text && *text ? text : "-"; }

}  // namespace

// ---- Log ----

int RECORD_VVR_DebugInit(void) {
  // The level is reloaded before the gate opens, so the first message is already judged by the new
  // level.
  kVvrLog.Reload();
  kVvrLog.Level();
  g_logOpen.store(true);
  return 0;
}

int RECORD_VVR_DebugDeinit(void) {
  g_logOpen.store(false);
  return 0;
}

int RECORD_VVR_DebugLevel(void) { return kVvrLog.Level(); }

int RECORD_VVR_Log(int level, const char* format, ...) {
  // Relaxed order is enough because the flag protects no other data; a message racing with open or
  // close may go either way. The result is 0 for a suppressed message and 1 for one passed on to
  // VPrint.
  if (!g_logOpen.load(std::memory_order_relaxed) || !kVvrLog.Enabled(level)) return 0;
  va_list ap;
  va_start(ap, format);
  kVvrLog.VPrint(level, format, ap);
  va_end(ap);
  return 1;
}

// ---- Resolution table ----

int RECORD_VVR_ResolutionOfCode(int code, int* width, int* height) {
  // Either output pointer may be null. An unknown code gives -1 and leaves both outputs as they
  // were.
  for (const Resolution& r : kResolutions) {
    if (r.code != code) continue;
    if (width) *width = r.width;
    if (height) *height = r.height;
    return r.index;
  }
  return -1;
}

int RECORD_VVR_GetResolution(int channel, int* width, int* height) {
  // The range test has to come before the table read. Channel 2 has code -1 and gives 3 with width
  // and height untouched; channel 0 also gives 3, the index of "FHD", but with 1920 and 1080
  // written.
  if (channel < 0 || channel >= kRecordChannels || kChannelResolutionCode[channel] < 0) return 3;
  return RECORD_VVR_ResolutionOfCode(kChannelResolutionCode[channel], width, height);
}

// ---- Start-up and configuration ----

PVXBB_HANDLE RECORD_VVR_GetHandle(void) { return g_handle; }

// Returns 1 whether or not the recorder opened; a failure shows in the log and as a null
// RECORD_VVR_GetHandle.
int RECORD_VVR_Init(VvrRearStatus rear) {
  RECORD_VVR_Log(0, "RECORD_VVR_Init - Start\n");
  // Both clears must precede StorageInit and ChReconfig, which write storage, start types and
  // totalvideo; done later, they would wipe those values.
  memset(&recordVRParam, 0, sizeof recordVRParam);
  RECORD_VVR_RunClear();
  RECORD_VVR_StorageInit();
  pvx_init(JNX_GetEnv("PVX_PLGCACHE_PATH"));
  RECORD_VVR_ConfigInit();
  RECORD_VVR_ChReconfig(rear);
  g_handle = PVXBB_Init(0);
  if (!g_handle) {
    RECORD_VVR_Log(-1, "PVXBB_Init failed\n");
    RECORD_VVR_Log(-1, "RECORD_VVR_Init Error - End\n");
  } else {
    RECORD_VVR_Log(0, "RECORD_VVR_Init - End\n");
  }
  return 1;
}

int RECORD_VVR_ChReconfig(VvrRearStatus rear) {
  // A local copy, so the count can be cut to the available slots while the request stays as it
  // came.
  int rears = rear.rearNum;
  if (rears > kRearSlots) {
    RECORD_VVR_Log(-1, "ChReconfig: %d rear cameras, only %d can be recorded\n", rears, kRearSlots);
    rears = kRearSlots;
  }
  // The one added is the camera that is not a rear one: a rearNum of 1 gives a totalvideo of 2.
  recordVRParam.totalvideo = rears + 1;
  RECORD_VVR_Log(0, "ChReconfig. totalvideo:%d\n", recordVRParam.totalvideo);
  for (int k = 0; k < kRearSlots; ++k)
    RECORD_VVR_Log(0, "ChReconfig. rearIndex[%d]:%d, rearResolution[%d]:%d\n", k, rear.rearIndex[k], k,
                   rear.rearResolution[k]);
  return 0;
}

// Rebuilds the whole storage part, so it can run again after a settings change without keeping old
// values. Only card 0 is filled; other cards stay zeroed and therefore disabled. The result is
// that of the last log call, 1 if the line was printed and 0 if not, and tells nothing about the
// set-up.
int RECORD_VVR_StorageInit(void) {
  // A local snapshot: ratio refers into it, and every kind is filled from the same settings.
  ROADREC_INFO info = RecordInfoNow();
  const SD_RATIO& ratio = info.sdRatio[0];
  memset(recordVRParam.storage, 0, sizeof recordVRParam.storage);
  for (int c = 0; c < kVvrCards; ++c) RECORD_VVR_SetCardStartType(c, 0);
  VVR_STORAGE_PARAM& card = recordVRParam.storage[0];
  card.enable = 1;
  card.margin = kVvrStorageMargin;
  // Only the first two channels get a rate here. SetStorageStart writes the rates of all channels
  // again at each start.
  card.drive_timelapse_fps[0] = card.drive_timelapse_fps[1] = 30;
  card.park_timelapse_fps[0] = card.park_timelapse_fps[1] = 15;
  card.syncflush = 1;
  card.fileLimit = kVvrStorageFileLimit;
  for (int k = 0; k < kVvrFileKinds; ++k) {
    const FileKind& kind = kFileKinds[k];
    VVR_FILE_PARAM& file = card.file[k];
    CopyText(file.mountPath, "/mnt/mmc");
    CopyText(file.folderName, kind.folder);
    CopyText(file.extension, kind.extension);
    CopyText(file.prefix, kind.prefix);
    // The names are already copied, so a disabled kind still has its path, folder and prefix. This
    // test also keeps the "Ejpg" row, whose size pointer is null, from reaching the size line
    // below.
    if (!kind.enable || !(ratio.*kind.enable)) continue;
    file.enable = 1;
    // Only the first size is set; the rest keep the zero from the memset.
    file.fileSize[0] = (info.fixedSize.*kind.size)[0];
    if (kind.duration) file.duration = info.*kind.duration;
    if (kind.preDuration) file.preDuration = info.*kind.preDuration;
    if (kind.ratio) file.ratio = ratio.*kind.ratio;
    // A kind is limited by count or by ratio. "Camcorder" takes numManual and keeps ratio 0, while
    // "Normal" takes ratioDrive and the general maximum kVvrFileNumMax.
    file.fileNum = kind.fileNum ? ratio.*kind.fileNum : kVvrFileNumMax;
    file.getFileName = kind.name;
    file.recDone = kind.done;
  }
  RECORD_VVR_ParamDump();
  return RECORD_VVR_Log(3, "StorageInit - End\n");
}

void RECORD_VVR_ParamDump(void) {
  // Checked once up front, so a lower level skips the whole run of calls and the locks behind the
  // accessors.
  if (RECORD_VVR_DebugLevel() < 3) return;
  const RECORD_VR_PARAM& p = recordVRParam;
  for (int c = 0; c < kVvrCards; ++c) {
    const VVR_STORAGE_PARAM& s = p.storage[c];
    RECORD_VVR_Log(3,
                   "recordVRParam.storage[%d] enable:%d, margin:%d, startrtype:%d, drive_timelapse:%d(%d/%d/%d/%d), "
                   "park_timelapse:%d(%d/%d/%d/%d), syncflush:%d, size:%d\n",
                   c, s.enable, s.margin, RECORD_VVR_CardStartType(c), s.drive_timelapse, s.drive_timelapse_fps[0],
                   s.drive_timelapse_fps[1], s.drive_timelapse_fps[2], s.drive_timelapse_fps[3], s.park_timelapse,
                   s.park_timelapse_fps[0], s.park_timelapse_fps[1], s.park_timelapse_fps[2],
                   s.park_timelapse_fps[3], s.syncflush, s.fileLimit);
    for (int k = 0; k < kVvrFileKinds; ++k) {
      const VVR_FILE_PARAM& f = s.file[k];
      RECORD_VVR_Log(3,
                     "recordVRParam.storage[%d].file[%d] enable:%d, duration:%d, preDuration:%d, "
                     "timelapseDuration:%d, ratio:%d, fileSize:%d/%d/%d/%d, fileNum:%d, mountPath:%s, "
                     "folderName:%s, extension:%s, prefix:%s\n",
                     c, k, f.enable, f.duration, f.preDuration, f.timelapseDuration, f.ratio, f.fileSize[0],
                     f.fileSize[1], f.fileSize[2], f.fileSize[3], f.fileNum, Name(f.mountPath), Name(f.folderName),
                     Name(f.extension), Name(f.prefix));
    }
  }
  for (int k = 0; k < kRecordChannels; ++k) {
    const VVR_VIDEO_PARAM& v = p.video[k];
    // Each accessor locks for itself. The two bitrates of a line therefore belong together, but
    // the dump as a whole is no snapshot if a setter runs meanwhile.
    const VvrBitrate rate = RECORD_VVR_ChannelBitrate(k);
    const VvrMotionParam motion = RECORD_VVR_MotionParam(k);
    RECORD_VVR_Log(3,
                   "recordVRParam.video[%d] channel:%d, devIndex:%d, size:%dx%d, enc:%dx%d, driveBitrate:%d, "
                   "parkBitrate:%d, driveFramerate:%d, parkFramerate:%d, driveEncFramerate:%d, "
                   "parkEncFramerate:%d, gop:%d, pcnt:%d, gopOverride:%d\n",
                   k, v.channel, v.devIndex, v.width, v.height, v.encWidth, v.encHeight, rate.driveBitrate,
                   rate.parkBitrate, v.driveFramerate, v.parkFramerate, v.driveEncFramerate, v.parkEncFramerate, v.gop,
                   v.pcnt, v.gopOverride);
    RECORD_VVR_Log(3,
                   "recordVRParam.video[%d] userdata:%d, md:%d(%d/%d), raw:%d(%d fps %dx%d, debug %d), "
                   "textoverlay:%d(%s), jpeg:%d, eventjpeg:%d, userjpeg:%d, jpegText:%d, wifi:%d\n",
                   k, v.userdata, v.md, motion.mdParam1, motion.mdParam2, v.raw, v.rawFramerate, v.rawWidth,
                   v.rawHeight, v.rawDebug, v.textoverlay,
                   v.fontOverlayCallback ? "font" : v.textOverlayCallback ? "text" : "-", v.jpeg, v.eventjpeg,
                   v.userjpeg, v.jpegText, v.wifi);
    const VVR_ADAS_PARAM& a = v.adas;
    RECORD_VVR_Log(3,
                   "recordVRParam.video[%d].adas ldwsLeftAngle:%d, ldwsRightAngle:%d, heightOffset_init:%d, "
                   "vertex_box_vgap:%d, vertex_box_hgap:%d, ldwsDebug:%d, bonnetY:%d, centerX:%d, "
                   "stopngoDebug:%d\n",
                   k, a.ldwsLeftAngle, a.ldwsRightAngle, a.heightOffset_init, a.vertex_box_vgap, a.vertex_box_hgap,
                   a.ldwsDebug, a.bonnetY, a.centerX, a.stopngoDebug);
  }
  RECORD_VVR_DisplayInit();
  const VvrAudioLevel level = RECORD_VVR_AudioLevel();
  RECORD_VVR_Log(3, "recordVRParam.audio stereo:%d, bits:%d, samplerate:%d, volume:%d, mute:%d\n", p.audio.stereo,
                 p.audio.bits, p.audio.samplerate, level.volume, level.mute);
  RECORD_VVR_Log(3, "recordVRParam.totalvideo:%d\n", p.totalvideo);
}

// Despite its name it only logs the display entries and changes none of them; the parameter dump
// calls it for that.
int RECORD_VVR_DisplayInit(void) {
  for (int k = 0; k < kRecordChannels; ++k) {
    const VVR_DISPLAY_PARAM& d = recordVRParam.display[k];
    RECORD_VVR_Log(3,
                   "recordVRParam.display[%d] enable:%d, startx:%d, starty:%d, width:%d, height:%d, toporder:%d, "
                   "flip:%d, channel:%d, lr:%d, zoom:%d\n",
                   k, d.enable, d.startx, d.starty, d.width, d.height, d.toporder, d.flip, d.channel, d.lr, d.zoom);
  }
  return 0;
}

// ---- The end ----

int RECORD_VVR_DeInit(void) {
  RECORD_VVR_Log(0, "DeInit - Start\n");
  // The teardown runs in reverse of Init: the recorder was opened after pvx_init, so it is closed
  // before pvx_deinit.
  int result = PVXBB_Deinit(g_handle);
  // A failure does not end the teardown. The remaining steps still run, and the recorder's result
  // is returned at the end.
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_Deinit failed ret(%d)\n", result);
  pvx_deinit();
  sysenv_unload();
  RECORD_VVR_FileMan_DeInit();
  // Comes after the file manager has ended, so that what it wrote last is also pushed out of the
  // system's cache.
  sync();
  RECORD_VVR_Log(0, "DeInit - End\n");
  return result;
}

// ---- Trivial operations ----

int RECORD_VVR_ClockChange(int) { return 1; }

// Volume sits in the low byte and mute in the next one: 0x0132 logs volume 50 and mute 1. The
// values are logged, not stored.
int RECORD_VVR_SetAudioEncoder(int volumeMute) {
  RECORD_VVR_Log(0, "SetAudioEncoder - volume:%d, mute:%d\n", volumeMute & 0xff, (volumeMute >> 8) & 0xff);
  return 1;
}

int RECORD_VVR_ConfigInit(void) {
  RECORD_VVR_Log(3, "ConfigInit - Start\n");
  RECORD_VVR_Log(3, "ConfigInit - End\n");
  return 0;
}

int RECORD_VVR_MediaCtlInit(void) {
  RECORD_VVR_Log(3, "MediaCtlInit - Start\n");
  RECORD_VVR_Log(3, "MediaCtlInit - End\n");
  return 0;
}

int RECORD_VVR_DirtyRatio_tune(void) { return 0; }

int RECORD_VVR_Write_Cmd(const char* path, const char* text) {
  // Tested first because both strings are also printed with %s in the messages below.
  if (!path || !text) {
    RECORD_VVR_Log(-1, "RECORD_VVR_Write_Cmd: no path or text\n");
    return 1;
  }
  // Only a positive result counts as written; 0 is logged as a failure. O_SYNC makes the write
  // wait for the device. The caller gets 1 in every case, so the outcome is in the log alone.
  if (BoardWriteText(path, text, O_WRONLY | O_SYNC, 0644) > 0)
    RECORD_VVR_Log(0, "Write OK:%s > %s\n", text, path);
  else
    RECORD_VVR_Log(-1, "Write Fail:%s > %s\n", text, path);
  return 1;
}
