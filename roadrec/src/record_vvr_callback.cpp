// The pipeline's media callbacks (motion, overlay, lane, stop-and-go, audio
// dump) and the control paths beside them: the temperature flag, the ADAS
// switch, the audio dump, the stream size and the hooks without callers
// here. The callbacks run on the recorder's threads and take no lock of the
// record thread.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <string>

#include "board/board_file.h"
#include "board/board_path.h"
#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_callback.h"
#include "roadrec/record_vvr_run.h"

namespace {

// Atomic because a control call stores it while the overlay callbacks load it on other threads.
// Relaxed order is enough, since no other data is published through the flag.
std::atomic<int> g_tempOn{0};

// The dump path: set and cleared on the record thread, read per sound block
// on the pipeline's thread.
std::mutex g_dumpLock;
// An empty first byte means no dump is running. The text is always ended: the setter zeroes the
// whole array first and copies only targets shorter than it.
char g_dumpPath[kVvrAudioDumpPath] = {};

bool ChannelOk(int channel) { return channel >= 0 && channel < kRecordChannels; }

// Lane and stop-and-go results count only while recording in drive mode.
bool AdasWanted() {
  // Both answers must be above 0, so a negative answer counts as no, just like 0.
  const RecordVvrCallbacks& up = RECORD_VVR_Callbacks();
  return up.isRecord() > 0 && up.isDrive() > 0;
}

// The board path the dump may append to: a file whose folder resolves inside
// a card root; "" otherwise.
std::string DumpTarget(const char* path) {
  const std::string asked(path);
  const std::string base = PathBase(asked);
  // The >= keeps one byte for the terminator in g_dumpPath. A last part of "." or ".." would name
  // a folder instead of a file.
  if (asked.empty() || asked.size() >= size_t(kVvrAudioDumpPath) || base.empty() || base == "." || base == "..")
    return std::string();
  std::string folder;
  // Only the folder is resolved, because the dump file itself may not exist yet; its plain name is
  // joined on again below.
  if (BoardRealPath(PathDir(asked), &folder) != 1) return std::string();
  const std::string target = folder == "/" ? "/" + base : folder + "/" + base;
  // Resolving links can make the path longer than the one asked for, so the length is checked a
  // second time.
  if (target.size() >= size_t(kVvrAudioDumpPath)) return std::string();
  // The test runs on the resolved path. For example, /mnt/mmc/../etc/x turns into /etc/x and is
  // refused, although the text asked for starts with the card root.
  if (!PathIsUnder(target, "/mnt/mmc") && !PathIsUnder(target, "/mnt/mmc1")) return std::string();
  // Appends go to a plain file (or a new one), never through a link.
  struct stat st;
  if (BoardLstat(target, &st) == 1 && !S_ISREG(st.st_mode)) return std::string();
  return target;
}

}  // namespace

int RECORD_VVR_TempOn(void) { return g_tempOn.load(std::memory_order_relaxed); }

int RECORD_VVR_TextOverlay_TempOn(int on) {
  g_tempOn.store(on, std::memory_order_relaxed);
  RECORD_VVR_Log(3, "RECORD_VVR_TextOverlay_TempOn(%d)\n", on);
  return 0;
}

int RECORD_VVR_UserDataCallBack(void) { return 0; }

// A level at or over the channel's threshold goes to the motion report; a
// threshold of 0 turns the channel off.
int RECORD_VVR_Motion_Callback(void*, int channel, unsigned int level) {
  if (!ChannelOk(channel)) return 0;
  // The comparison is unsigned. With a threshold of 40, level 40 is reported and level 39 is not.
  const unsigned threshold = static_cast<unsigned>(RECORD_VVR_MotionParam(channel).mdParam1);
  if (threshold != 0 && level >= threshold)
    RECORD_VVR_Callbacks().motionEventCheck(channel, static_cast<int>(level));
  return 0;
}

int RECORD_VVR_FontOverlayCallBack(char* buffer, int size, int channel) {
  if (!ChannelOk(channel)) {
    // Ends the buffer as empty text, so the caller does not draw whatever the buffer held before.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return RECORD_OSD_MakeString(buffer, size, channel, 0, RECORD_VVR_TempOn(), RECORD_VVR_Callbacks().offReason());
}

int RECORD_VVR_TextOverlayCallBack(void*, unsigned char* frame, int channel, int width, int height) {
  if (!ChannelOk(channel) || !frame) return 0;
  return RECORD_OSD_DrawDateTime(frame, 0, channel, 18, width, height, RECORD_VVR_TempOn(),
                                 RECORD_VVR_Callbacks().offReason());
}

int RECORD_VVR_TextISPDebugCallBack(void* text, unsigned char* frame, int, int width, int height) {
  if (!frame) return 0;
  return RECORD_OSD_DrawISPDebug(frame, static_cast<const char*>(text), width, height, RECORD_VVR_TempOn());
}

int RECORD_VVR_TextOPDDebugCallBack(unsigned char* frame, char* text, int x, int y, int width, int height) {
  if (!frame) return 0;
  return RECORD_OSD_DrawCustom(frame, text, x, y, width, height);
}

int RECORD_VVR_StopNGoCallback(void*, void*, int result, int channel) {
  // Results outside drive recording are dropped before the log as well, so nothing is printed for
  // them.
  if (!ChannelOk(channel) || !AdasWanted()) return 0;
  // Only GO (1) is reported onward, as ADAS report 1. STOP and WAIT are logged, and other values
  // are ignored without a log line.
  switch (result) {
    case 0:
      RECORD_VVR_Log(0, "RECORD_VVR_StopNGoCallback. value:STOP(%d), channel:%d\n", result, channel);
      break;
    case 1:
      RECORD_VVR_Log(0, "RECORD_VVR_StopNGoCallback. value:GO(%d), channel:%d\n", result, channel);
      RECORD_VVR_Callbacks().adasReport(1, channel);
      break;
    case 2:
      RECORD_VVR_Log(0, "RECORD_VVR_StopNGoCallback. value:WAIT(%d), channel:%d\n", result, channel);
      break;
    default:
      break;
  }
  return 0;
}

int RECORD_VVR_RawCallback(void*, int channel, int result) {
  if (!ChannelOk(channel) || !AdasWanted()) return 0;
  // The report codes are shifted by one against the results: LEFT (1) is reported as 2 and RIGHT
  // (2) as 3, because report 1 already stands for GO in the stop-and-go callback.
  if (result == 1) {
    RECORD_VVR_Log(0, "RECORD_VVR_RawCallback. value:LEFT(%d), channel:%d\n", result, channel);
    RECORD_VVR_Callbacks().adasReport(2, channel);
  } else if (result == 2) {
    RECORD_VVR_Log(0, "RECORD_VVR_RawCallback. value:RIGHT(%d), channel:%d\n", result, channel);
    RECORD_VVR_Callbacks().adasReport(3, channel);
  } else {
    RECORD_VVR_Log(0, "RECORD_VVR_RawCallback. value:ETC(%d), channel:%d\n", result, channel);
  }
  return 0;
}

// ---- Audio dump ----

void RECORD_VVR_AudioDumpPath(char out[kVvrAudioDumpPath]) {
  // Callers get a copy, so the lock is held for the copy alone and never during file access or
  // logging.
  std::lock_guard<std::mutex> guard(g_dumpLock);
  memcpy(out, g_dumpPath, kVvrAudioDumpPath);
}

// The file is opened, appended to and closed for each block, so no handle outlives a call and a
// stop has nothing to close. A block that copied the path before the stop cleared it still
// finishes its append.
int RECORD_VVR_AudioDumpCallBack(void* data, int length) {
  char path[kVvrAudioDumpPath];
  RECORD_VVR_AudioDumpPath(path);
  if (!path[0] || !data || length <= 0) return 0;
  FILE* f = BoardFopen(path, "ab");
  if (!f) {
    // Saved first, because the log call may change errno before its text is built.
    const int e = errno;
    RECORD_VVR_Log(-1, "%s(): Failed to open '%s' (%d: %s)\n", "RECORD_VVR_AudioDumpCallBack", path, e, strerror(e));
    return 0;
  }
  if (fwrite(data, 1, size_t(length), f) != size_t(length))
    RECORD_VVR_Log(-1, "RECORD_VVR_AudioDumpCallBack(): short write to '%s'\n", path);
  fclose(f);
  return 0;
}

// A name starts a dump and null stops it. A refused name returns -1 before anything is changed, so
// a dump already running keeps its path.
int RECORD_VVR_AudioDump(const char* fileName, void (*done)(const char* fileName)) {
  if (fileName) {
    const std::string target = DumpTarget(fileName);
    if (target.empty()) {
      RECORD_VVR_Log(-1, "RECORD_VVR_AudioDump: '%s' is not a file on a memory card: no dump\n", fileName);
      return -1;
    }
    {
      // The path is set before the recorder is told to deliver sound, so the first block already
      // finds it. The inner scope releases the lock before the log and the recorder call.
      std::lock_guard<std::mutex> guard(g_dumpLock);
      memset(g_dumpPath, 0, sizeof g_dumpPath);
      memcpy(g_dumpPath, target.data(), target.size());
    }
    RECORD_VVR_Log(0, "RECORD_VVR_AudioDump start [%s]\n", target.c_str());
    return PVXBB_PeekAudio(RECORD_VVR_GetHandle(), 1);
  }
  char old[kVvrAudioDumpPath];
  RECORD_VVR_AudioDumpPath(old);
  // The hook gets a pointer to this function's local copy, valid only until the function returns.
  // The text is empty when no dump was running.
  if (done) done(old);
  {
    // Cleared before the recorder is switched off: blocks that still arrive in between find an
    // empty path and are dropped.
    std::lock_guard<std::mutex> guard(g_dumpLock);
    memset(g_dumpPath, 0, sizeof g_dumpPath);
  }
  RECORD_VVR_Log(0, "RECORD_VVR_AudioDump stop [%s]\n", old);
  return PVXBB_PeekAudio(RECORD_VVR_GetHandle(), 0);
}

// ---- ADAS switch ----

int RECORD_VVR_SetAdasScaleType(int type) { return type; }

int RECORD_VVR_SetAdasStartStop(int type) {
  static const char* const kNames[] = {"ENCODER_ADS_ALL_STOP", "ENCODER_ADS_LDWS_START", "ENCODER_ADS_LDWS_STOP",
                                       "ENCODER_ADS_STOPNGO_START", "ENCODER_ADS_STOPNGO_STOP"};
  // This range check also guards the index into kNames, which has exactly five entries.
  if (type < 0 || type > 4) {
    RECORD_VVR_Log(-1, "RECORD_VVR_SetAdasStartStop type error. type:%d\n", type);
    return -1;
  }
  RECORD_VVR_Log(0, "RECORD_VVR_SetAdasStartStop %s type:%d\n", kNames[type], type);
  VvrAdasControl control;
  // Everything starts at zero, and only the two start types fill in their part. Types 0, 2 and 4
  // therefore send a control with both enable fields 0, and starting one function sends the other
  // one's enable as 0.
  memset(&control, 0, sizeof control);
  const VVR_ADAS_PARAM& a = recordVRParam.video[0].adas;
  if (type == 1) {
    VvrLaneControl& l = control.lane;
    l.enable = 1;
    l.ldwsDebug = a.ldwsDebug;
    l.framerate = 15;
    l.width = 480;
    l.height = 320;
    l.ldwsLeftAngle = a.ldwsLeftAngle;
    l.ldwsRightAngle = a.ldwsRightAngle;
    // Scales the centre from the raw front picture to the 480 wide lane picture: a centre at half
    // the raw width becomes 240. It multiplies before dividing, as the integer division would
    // otherwise give 0 for any centre inside the picture.
    l.centerX = int32_t(uint32_t(a.centerX) * 480u / uint32_t(kVvrFrontRawWidth));
    l.f32 = 160;
    l.heightOffset_init = a.heightOffset_init;
    l.vertex_box_vgap = a.vertex_box_vgap;
    l.vertex_box_hgap = a.vertex_box_hgap;
    l.f48 = 10;
  } else if (type == 3) {
    VvrStopNGoControl& s = control.stopngo;
    s.enable = 1;
    s.weights = kVvrAdasWeights;
    s.stopngoDebug = a.stopngoDebug;
    s.f276 = 3;
    s.width = 480;
    s.height = 320;
    s.bonnetY = a.bonnetY;
    s.centerX = a.centerX;
    s.f296 = 6;
  }
  return PVXBB_AdasControl(RECORD_VVR_GetHandle(), &control);
}

// ---- Stream size and the hooks beside it ----

int RECORD_VVR_NetStreamGetInfo(StreamInfo* info) {
  if (!info) return -2;
  int32_t size[2] = {0, 0};
  const int result = PVXBB_StreamingGetInfo(RECORD_VVR_GetHandle(), size);
  // The caller's structure is written only on success; after a failure it keeps its former values.
  if (result == 0) {
    info->width = size[0];
    info->height = size[1];
  }
  return result;
}

int RECORD_VVR_NetPost(int status) {
  RECORD_VVR_Callbacks().netPost(status);
  return 0;
}

int RECORD_VVR_ExtAdasCallback(void) { return 0; }
int RECORD_VVR_ExtAdasSetConfig(void) { return 0; }
int RECORD_VVR_ExtDsmCallback(void) { return 0; }

int RECORD_VVR_StartDiskManager(void) {
  RECORD_VVR_Callbacks().startDiskManager();
  return 0;
}

int RECORD_VVR_StopDiskManager(void) {
  RECORD_VVR_Callbacks().stopDiskManager();
  return 0;
}

// Unlike the neighbouring hooks, which return a fixed 0, this one passes on the callback's own
// answer.
int RECORD_VVR_Error_report(int type) { return RECORD_VVR_Callbacks().errorReport(type); }

int RECORD_VVR_SetMDScaleType(int type) {
  RECORD_VVR_Log(0, "SetMDScaleType. recordMode:%d\n", type);
  return type;
}
