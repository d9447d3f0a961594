// The display layout, the live display switch, the streaming channel and
// the image tuning of the pipeline set-up layer.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/board_file.h"
#include "libjnxutil/libjnxutil.h"
#include "record_vvr_internal.h"
#include "roadrec/record_info.h"
#include "roadrec/record_vvr.h"

namespace {

constexpr int kRotation = 270;

// The layout built from roadrecInfo, and the one last handed to the recorder.
VvrDisplayEntry g_configured[kRecordChannels];
// Live_Display_Stop compares against this copy to see whether a switch is needed. It starts
// zeroed, so a stop before the first layout finds every channel off and does nothing.
VvrDisplayEntry g_applied[kRecordChannels];

constexpr int kIspTypes = 4;
constexpr int kIspPath = 128;
// The position is the tuning type: kIspKeys[i] fills g_ispPath[i], so both must keep the same
// order.
const char* const kIspKeys[kIspTypes] = {"NORMAL", "TIMELAPSE", "NORMAL_NV", "TIMELAPSE_NV"};
char g_ispPath[kIspTypes][kIspPath];

// Rounds up to a multiple of 16 for values from 0 up: 130 becomes 144 and 128 stays 128.
int64_t Ceil16(int64_t v) { return (v + 15) / 16 * 16; }

int ApplyDisplay(const VvrDisplayEntry layout[kRecordChannels]) {
  int result = PVXBB_SetDisplay(RECORD_VVR_GetHandle(), layout, recordVRParam.totalvideo);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetDisplay failed ret(%d)\n", result);
  return result;
}

// The number at the start of a tuning version text ("5", "v5_20230101"
// gives 5); 0 without one.
int32_t TuningVersionNumber(const char* text) {
  if (!text) return 0;
  while (*text && !isdigit(static_cast<unsigned char>(*text))) ++text;
  long v = strtol(text, nullptr, 10);
  // A number too large for strtol comes back as LONG_MAX, which the strict < turns into 0 even
  // where long has 32 bits.
  return v > 0 && v < INT32_MAX ? int32_t(v) : 0;
}

}  // namespace

// ---- Display ----

int RECORD_VVR_SetDisplay(int set) {
  // The argument is only logged; the layout comes from the current record information. DisplayInit
  // runs even when the layout was refused, and the refusal is what gets returned.
  RECORD_VVR_Log(3, "SetDisplay(%d)\n", set);
  int result = RECORD_VVR_DisplayReconfig();
  RECORD_VVR_DisplayInit();
  return result;
}

int RECORD_VVR_DisplayReconfig(void) {
  // One copy serves the whole loop, so all channels are laid out from the same settings.
  ROADREC_INFO info = RecordInfoNow();
  const VvrMediaConfig& media = VvrMedia();
  for (int k = 0; k < kRecordChannels; ++k) {
    const PIP_RECT& r = k == 0 ? info.pip.front : info.pip.rear[k - 1];
    recordVRParam.display[k] = VVR_DISPLAY_PARAM{r.enable, r.startx, r.starty, r.width, r.height,
                                                 r.top,    r.flip,   k,        r.lr,    r.zoom};
    VvrDisplayEntry& e = g_configured[k];
    memset(&e, 0, sizeof e);
    e.startx = r.startx;
    e.starty = r.starty;
    e.width = r.width;
    e.height = r.height;
    e.toporder = r.top;
    e.enable = r.enable;
    e.rotation = kRotation;
    e.flip = r.flip;
    e.channel = k;
    // The crop trims 15% left and right, 25% at the top and 5% at the bottom, each rounded up to
    // 16. For 1280x720 that is x = 192, y = 192 (from 180) and 48 at the bottom (from 36), leaving
    // 896x480. Without zoom the four fields stay 0 from the memset.
    if (r.zoom) {
      int64_t x = Ceil16(int64_t(r.width) * 15 / 100);
      int64_t y = Ceil16(int64_t(r.height) * 25 / 100);
      e.zoomX = int32_t(x);
      e.zoomY = int32_t(y);
      e.zoomWidth = int32_t(r.width - 2 * x);
      e.zoomHeight = int32_t(r.height - y - Ceil16(int64_t(r.height) * 5 / 100));
    }
    e.framerate = media.channels[k].captureFramerate;
  }
  int result = ApplyDisplay(g_configured);
  memcpy(g_applied, g_configured, sizeof g_applied);
  return result;
}

int RECORD_VVR_Live_Display_Stop(int stop) {
  RECORD_VVR_Log(0, "Live_Display_Stop(%d)\n", stop);
  if (recordVRParam.totalvideo == 0) return 0;
  const int want = stop ? 0 : 1;
  bool already = true;
  for (const VvrDisplayEntry& e : g_applied)
    if (e.enable != want) already = false;
  // Skips the recorder when each channel is already in the wanted state. A layout with one channel
  // disabled never counts as fully on, so a resume then applies it again.
  if (already) return 0;
  if (stop) {
    // Only the applied copy is switched off; g_configured keeps the real enable flags, from which
    // a later resume restores the layout.
    for (VvrDisplayEntry& e : g_applied) e.enable = 0;
    return ApplyDisplay(g_applied);
  }
  int result = ApplyDisplay(g_configured);
  memcpy(g_applied, g_configured, sizeof g_applied);
  return result;
}

int RECORD_VVR_SetDisplayReverse(void) {
  int result = PVXBB_SetDisplayReverse(RECORD_VVR_GetHandle(), 1);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetDisplayReverse failed ret(%d)\n", result);
  return result;
}

// ---- Streaming channel ----

int RECORD_VVR_SetLiveChannel(int channel) {
  StreamingRequest request;
  memset(&request, 0, sizeof request);
  request.command = 3;
  // Callers count channels from 1 and the recorder from 0, so channel 1 is sent as 0.
  request.fileVideo = channel - 1;
  int result = PVXBB_StreamingControl(RECORD_VVR_GetHandle(), &request);
  if (result < 0) RECORD_VVR_Log(-1, "SetLiveChannel(%d) failed ret(%d)\n", channel, result);
  return result;
}

// ---- Image tuning ----

int RECORD_VVR_ISPConfigLoad(int wdr) {
  // A filled NORMAL path marks the list as read, so later calls return here whatever wdr says.
  if (g_ispPath[0][0]) return 0;
  const char* list = wdr ? kVvrIspWdrList : kVvrIspLinearList;
  JNXUTIL_INI* ini = JNXUtil_INIOpen(list);
  if (!ini) {
    RECORD_VVR_Log(-1, "ISPConfigLoad: no tuning list %s\n", list);
  } else {
    char key[JNXUTIL_INI_TEXT], value[JNXUTIL_INI_TEXT];
    int valid = 0;
    while (JNXUtil_INIParseLine(ini, key, value, &valid) > 0) {
      if (!valid) continue;
      for (int i = 0; i < kIspTypes; ++i) {
        if (strcmp(key, kIspKeys[i]) != 0) continue;
        // The >= leaves room for the terminator. A path that is too long leaves the slot as it
        // was; a valid repeated key replaces the earlier one.
        if (strlen(value) >= static_cast<size_t>(kIspPath)) {
          RECORD_VVR_Log(-1, "ISPConfigLoad: %s path too long, ignored\n", key);
          continue;
        }
        memcpy(g_ispPath[i], value, strlen(value) + 1);
      }
    }
    JNXUtil_INIClose(ini);
  }
  for (int i = 0; i < kIspTypes; ++i) RECORD_VVR_Log(0, "ISP Config: %s = %s\n", kIspKeys[i], g_ispPath[i]);
  return ini ? 0 : -1;
}

const char* RECORD_VVR_ISPPath(int type) { return type >= 0 && type < kIspTypes ? g_ispPath[type] : ""; }

int RECORD_VVR_ISPSetConfig(int type, int wdr) {
  RECORD_VVR_ISPConfigLoad(wdr);
  const char* path;
  // A tuning file on the card wins over every type, even one outside the table.
  if (BoardAccess(kVvrIspCardFile, F_OK) == 1) {
    path = kVvrIspCardFile;
  } else if (type >= 0 && type < kIspTypes) {
    path = g_ispPath[type];
  } else {
    RECORD_VVR_Log(-1, "ISPSetConfig type:%d: no such tuning type, nothing applied\n", type);
    return PVXBB_ERR_INVALID;
  }
  RECORD_VVR_Log(0, "ISPSetConfig type:%d, path:%s\n", type, path);
  VvrIspConfig config;
  memset(&config, 0, sizeof config);
  config.path = path;
  // Outside debug mode the version stays 0 from the memset.
  if (Record_get_isp_debug_mode()) config.version = TuningVersionNumber(Record_isp_tuning_ver_reload(wdr != 0));
  int result = PVXBB_SetISP(RECORD_VVR_GetHandle(), &config);
  if (result != 0) RECORD_VVR_Log(-1, "PVXBB_SetISP failed ret(%d)\n", result);
  return result;
}
