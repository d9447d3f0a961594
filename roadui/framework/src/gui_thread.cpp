// GuiThread: each GUI request (private type 200) becomes one inter-process
// message to roadctl, roadplay or roadrec, or starts the player.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/ipc_ids.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjsysenv/record_config.h"
#include "libqjsysenv/sysenv_ids.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_player.h"
#include "roadui/gui_request.h"

namespace {

// Slept only when no request was received, so a request arriving during the pause waits about 10
// ms at most before the next look.
constexpr int kIdleSleepUs = 10 * 1000;

// Selects the branch in Handle, and with it which parts of the message are read: nothing, the
// parameters, or the payload with param2 as its length. A new value needs its own case there.
enum class Way {
  kApp,          // bare to roadctl
  kAppParam,     // one word (the first parameter) to roadctl
  kAppSetting,   // one word read from the settings store
  kApp2Param,    // both parameters to roadctl
  kPlayer,       // bare to roadplay
  kPlayerParam,  // one word to roadplay
  kZoom,         // ROADPLAY_ZOOM payload to roadplay
  kThumb,        // ROADPLAY_INFO payload to roadplay
  kCapture,      // ROADPLAY_CAPTURE payload to roadplay
  kPlay,         // 3005 to a running player, or the player's start
  kFileRemove,   // REMOVE_FILE_INFO payload to roadrec
  kDrop,         // taken without a word
};

// Kept apart from the levels in use: -1 marks errors, and 0 and above mark ordinary lines.
constexpr int kSilent = -2;  // a row without a log line

// One request and its translation. Name and suffix together may hold at most one conversion, and
// it must suit an int, because LogWord passes a single word to the format built from them.
struct Row {
  int32_t id;
  Way way;
  int32_t sends;       // the inter-process id
  int level;           // of the log line, or kSilent
  const char* suffix;  // after the name: a format of the one word, or ""
  const char* name;    // the log name when it is not the id's own, or nullptr
  int (*setting)();    // kAppSetting: the stored value sent
};

// Packs three settings into one word, eight bits apart. Stored values 1, 0 and 2 give 0x010002,
// which is 65538. Each value must lie in 0 to 255, or it would run into its neighbour's bits.
int WarningSetting() {
  return (GetAdasTypeValue(SYSENV_ID_ADAS_LDWS) << 16) | (GetAdasTypeValue(SYSENV_ID_ADAS_STOP_GO) << 8) |
         GetAdasTypeValue(SYSENV_ID_ADAS_FCWS);
}

// These small builders fill the fields a kind of row does not use, so that the table shows only
// what differs from row to row.
Row App(int32_t id, int32_t sends, int level = 1) { return {id, Way::kApp, sends, level, "", nullptr, nullptr}; }
// A name of its own is needed when the number belongs inside the name: request 205 with parameter
// 1 is logged as GUI_MSG_ID_UI_SD1_FORMAT_START, and the suffix stays empty.
Row Param(int32_t id, int32_t sends, const char* suffix, const char* name = nullptr) {
  return {id, Way::kAppParam, sends, 1, suffix, name, nullptr};
}
// Stores the getter, not its result, so the setting is read when the request is handled and not
// when the table is built.
Row Setting(int32_t id, int32_t sends, int (*getter)()) {
  return {id, Way::kAppSetting, sends, 1, " - %d", nullptr, getter};
}
Row Player(int32_t id, int32_t sends, const char* name = nullptr) {
  return {id, Way::kPlayer, sends, 1, "", name, nullptr};
}
Row PlayerParam(int32_t id, int32_t sends) { return {id, Way::kPlayerParam, sends, 1, "(%d)", nullptr, nullptr}; }
// For rows whose handlers read a payload and write their own log lines, and for requests that are
// dropped.
Row With(int32_t id, Way way, int32_t sends) { return {id, way, sends, 1, "", nullptr, nullptr}; }

// The translation table. An id may appear once only, since FindRow stops at the first match;
// otherwise the order is free. Dropped requests are listed too: without a row they would be logged
// as unknown.
const Row kRows[] = {
    App(201, IPC_MSG_ID_ROADCTL_RESET),
    App(202, IPC_MSG_ID_ROADCTL_POWER_OFF),
    Param(205, IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI, "", "GUI_MSG_ID_UI_SD%d_FORMAT_START"),
    Param(206, IPC_MSG_ID_ROADCTL_SD_FORMAT, "", "GUI_MSG_ID_UI_SD%d_FORMAT_START_REQUEST"),
    App(208, IPC_MSG_ID_ROADCTL_SD_FORMAT_CANCEL),
    Param(209, IPC_MSG_ID_ROADCTL_FOLDER_EMPTY, "(%d)"),
    App(225, IPC_MSG_ID_ROADCTL_KEY_ENABLE),
    App(242, IPC_MSG_ID_ROADCTL_WIFI_ON, 0),
    App(243, IPC_MSG_ID_ROADCTL_WIFI_OFF, 0),
    {250, Way::kApp2Param, IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION, 1, "", nullptr, nullptr},
    Param(251, IPC_MSG_ID_ROADCTL_PARK_START_NOTI, "(%d)"),
    App(252, IPC_MSG_ID_ROADCTL_PARK_SAVE_START),
    App(254, IPC_MSG_ID_ROADCTL_RECORD_START),
    App(255, IPC_MSG_ID_ROADCTL_RECORD_STOP),
    App(257, IPC_MSG_ID_ROADCTL_DRIVE_START),
    App(258, IPC_MSG_ID_ROADCTL_GOTO_DRIVE),
    App(260, IPC_MSG_ID_ROADCTL_DRIVE_STOP),
    App(261, IPC_MSG_ID_ROADCTL_DRIVE_STOP_FOR_SETTING),
    App(263, IPC_MSG_ID_ROADCTL_PARK_START),
    App(264, IPC_MSG_ID_ROADCTL_GOTO_PARK),
    App(266, IPC_MSG_ID_ROADCTL_PARK_STOP),
    App(267, IPC_MSG_ID_ROADCTL_PARK_STOP_FOR_SETTING),
    App(272, IPC_MSG_ID_ROADCTL_RECORD_PREVIEW_ON),
    App(273, IPC_MSG_ID_ROADCTL_RECORD_PREVIEW_OFF),
    App(289, IPC_MSG_ID_ROADCTL_GSENSOR),
    App(292, IPC_MSG_ID_ROADCTL_MOTION),
    App(295, IPC_MSG_ID_ROADCTL_MANUAL),
    App(298, IPC_MSG_ID_ROADCTL_SNAPSHOT),
    Setting(300, IPC_MSG_ID_ROADCTL_VOICE_SETTING_CHANGE, GetVoiceRecordValue),
    Setting(301, IPC_MSG_ID_ROADCTL_VOICE_MENT_CHANGE, GetVoiceMentValue),
    With(302, Way::kDrop, 0),
    Setting(303, IPC_MSG_ID_ROADCTL_EFFECT_SOUND_CHANGE, GetEffectSoundValue),
    Setting(304, IPC_MSG_ID_ROADCTL_WARNING_SETTING_CHANGE, WarningSetting),
    Param(305, IPC_MSG_ID_ROADCTL_PIP_TYPE_CHANGE, " - %d"),
    Setting(306, IPC_MSG_ID_ROADCTL_PIP_POSITION_CHANGE, GetPIPPosValue),
    Setting(307, IPC_MSG_ID_ROADCTL_PLAY_LIST_TYPE_CHANGE, GetPlayListTypeValue),
    App(308, IPC_MSG_ID_ROADCTL_TIME_CHANGE),
    Setting(309, IPC_MSG_ID_ROADCTL_PARKOFF_CHANGE, GetParkOffValue),
    Param(310, IPC_MSG_ID_ROADCTL_START_LIVE_CHANGE, " - %d"),
    App(311, IPC_MSG_ID_ROADCTL_ENTER_SETTING),
    App(313, IPC_MSG_ID_ROADCTL_SETTING_INIT),
    App(314, IPC_MSG_ID_ROADCTL_SETTING_RESET),
    Param(315, IPC_MSG_ID_ROADCTL_EXIT_SETTING, "(menuOn:%d)", "GUI_MSG_ID_UI_EXIT_SETTING"),
    Param(316, IPC_MSG_ID_ROADCTL_EXIT_SETTING_LIVE, "(menuOn:%d)"),
    Param(317, IPC_MSG_ID_ROADCTL_EXIT_PLAY, "(menuOn:%d)"),
    App(318, IPC_MSG_ID_ROADCTL_PLAY_DECODER_START, 3),
    App(319, IPC_MSG_ID_ROADCTL_PLAY_DECODER_STOP, 3),
    Param(320, IPC_MSG_ID_ROADCTL_VOLTAGE_DISPLAY_CHANGE, " - %d"),
    App(323, IPC_MSG_ID_ROADCTL_SPEAKER_TEST),
    Param(324, IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME_TEST, "(volume:%d)"),
    Param(325, IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME, "(volume:%d)"),
    Param(326, IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME_SET_TEST, "(volume:%d)"),
    App(327, IPC_MSG_ID_ROADCTL_LIVE_ON_TEST),
    App(328, IPC_MSG_ID_ROADCTL_LIVE_OFF_TEST),
    Param(329, IPC_MSG_ID_ROADCTL_LIVE_BRIGHTNESS_TEST, "(brightness:%d)"),
    Param(330, IPC_MSG_ID_ROADCTL_LIVE_BRIGHTNESS_STEP_TEST, "(brightness:%d)"),
    Param(331, IPC_MSG_ID_ROADCTL_LDWS_ANGLE_TEST, "(angle:%x)"),
    Param(332, IPC_MSG_ID_ROADCTL_LANGUAGE_SAVE, "(lang:%d)"),
    App(333, IPC_MSG_ID_ROADCTL_ACTION_SOUND),
    App(336, IPC_MSG_ID_ROADCTL_FRONT_LIVE_ON),
    App(337, IPC_MSG_ID_ROADCTL_FRONT_LIVE_OFF),
    Param(341, IPC_MSG_ID_ROADCTL_CLOCK_AUDIO_NOTI, "(clock:%x)"),
    App(342, IPC_MSG_ID_ROADCTL_AI_EVENT_TEST_NOTI),
    Param(343, IPC_MSG_ID_ROADCTL_DRIVE_TIME_AUDIO_NOTI, "(hour:%x)"),
    App(344, IPC_MSG_ID_ROADCTL_BAT_CUT_VOLT_UNLIMIT_NOTI),
    App(345, IPC_MSG_ID_ROADCTL_LCD_OFF),
    App(346, IPC_MSG_ID_ROADCTL_LCD_ON),
    App(347, IPC_MSG_ID_ROADCTL_TEMP_LCD_OFF_LCD_ON_SKIP),
    Param(348, IPC_MSG_ID_ROADCTL_TEMP_LCD_OFF_NOTI, "(noti-type:%d)"),
    App(349, IPC_MSG_ID_ROADCTL_SCREENSAVER_OFF),
    App(350, IPC_MSG_ID_ROADCTL_SCREENSAVER_ON),
    App(353, IPC_MSG_ID_ROADCTL_LOADSETTING),
    With(354, Way::kDrop, 0),
    Param(355, IPC_MSG_ID_ROADCTL_SETUPHELPER_REGISTER_REQUEST, " - %d"),
    App(356, IPC_MSG_ID_ROADCTL_SETUPHELPER_INIT),
    With(358, Way::kPlay, IPC_MSG_ID_ROADPLAY_PLAY),
    Player(359, IPC_MSG_ID_ROADPLAY_PAUSE),
    Player(360, IPC_MSG_ID_ROADPLAY_RESUME),
    Player(361, IPC_MSG_ID_ROADPLAY_STOP),
    PlayerParam(362, IPC_MSG_ID_ROADPLAY_FF),
    Player(363, IPC_MSG_ID_ROADPLAY_FF_START),
    Player(364, IPC_MSG_ID_ROADPLAY_FF_STOP),
    PlayerParam(365, IPC_MSG_ID_ROADPLAY_REW),
    Player(366, IPC_MSG_ID_ROADPLAY_REW_START),
    Player(367, IPC_MSG_ID_ROADPLAY_REW_STOP, "GUI_MSG_vvvID_UI_PLAYER_REW_STOP"),
    PlayerParam(368, IPC_MSG_ID_ROADPLAY_SEEK),
    With(369, Way::kZoom, IPC_MSG_ID_ROADPLAY_ZOOM),
    With(370, Way::kZoom, IPC_MSG_ID_ROADPLAY_ZOOM_EXIT),
    PlayerParam(371, IPC_MSG_ID_ROADPLAY_PIP_TYPE),
    With(373, Way::kThumb, IPC_MSG_ID_ROADPLAY_THUMBNAIL),
    With(374, Way::kCapture, IPC_MSG_ID_ROADPLAY_CAPTURE),
    App(375, IPC_MSG_ID_ROADCTL_ENTER_PLAY_IN_SETTING),
    App(377, IPC_MSG_ID_ROADCTL_ENTER_MENU, 3),
    App(378, IPC_MSG_ID_ROADCTL_EXIT_MENU, 3),
    Param(399, IPC_MSG_ID_ROADCTL_ID_UI_1CH_RECORD_CHECK_POPUP, "(%d)"),
    App(400, IPC_MSG_ID_ROADCTL_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, kSilent),
    Param(401, IPC_MSG_ID_ROADCTL_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, "(%d)"),
    App(402, IPC_MSG_ID_ROADCTL_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, kSilent),
    App(403, IPC_MSG_ID_ROADCTL_ID_UI_FORMAT_FAIL_CHECK_POPUP, kSilent),
    App(404, IPC_MSG_ID_ROADCTL_ID_UI_CALIBRATION_DONE, kSilent),
    App(405, IPC_MSG_ID_ROADCTL_ID_UI_CALIBRATION_DONE_RECORD_START, kSilent),
    App(406, IPC_MSG_ID_ROADCTL_POPUP_SOUND, kSilent),
    App(409, IPC_MSG_ID_ROADCTL_GPS_COLD_START, 0),
    With(411, Way::kFileRemove, IPC_MSG_ID_ROADREC_ENCODING_FILE_REMOVE),
    App(412, IPC_MSG_ID_ROADCTL_CHECK_ANGLE_SOUND, kSilent),
    App(413, IPC_MSG_ID_ROADCTL_SET_ADAS_SOUND, kSilent),
};

// A plain scan from the top. The result points into the constant table, so it stays valid for the
// rest of the process; null means the id has no row.
const Row* FindRow(int32_t id) {
  for (const Row& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

const char* NameOf(const Row& row) { return row.name ? row.name : GuiMsgIdName(row.id); }

// "gui Ui msg : " + the name + the suffix, the one word formatted in either.
void LogWord(const Row& row, int word) {
  // Has to come before the print, because kSilent is only a mark in the table and not a level to
  // log with.
  if (row.level == kSilent) return;
  char format[160];
  // The first pass joins name and suffix without reading their conversions; the second uses the
  // joined text as the format. Request 325 with word 7 becomes "(volume:%d)" here and "(volume:7)"
  // in the print. Where neither part has a conversion, the word is ignored.
  snprintf(format, sizeof(format), "gui Ui msg : %s%s\n", NameOf(row), row.suffix);
  GuiDebugPrint(row.level, format, word);
}

// The payload as a record of T: false (logged) when it is missing or its
// length is shorter than the record.
template <class T>
bool TakeRecord(const SYSTEM_MESSAGE& m, T* out) {
  // The one quiet failure. Callers that want a line for a missing payload write it themselves.
  if (!m.payload) return false;
  // The size is cast to int so that a negative length compares as smaller; as unsigned it would
  // look huge and pass. A payload longer than the record is accepted and its tail ignored.
  if (m.param2 < static_cast<int>(sizeof(T))) {
    GuiDebugPrint(-1, "gui Ui msg : %s: payload of %d bytes, %d needed; skipped\n", GuiMsgIdName(m.id), m.param2,
                  static_cast<int>(sizeof(T)));
    return false;
  }
  // Copying bytes puts no alignment demand on the payload and leaves the caller with a record of
  // its own. T must be trivially copyable.
  memcpy(out, m.payload, sizeof(T));
  return true;
}

// Serves both zoom and zoom exit, which carry the same record; only the id in row.sends tells the
// player which one is meant.
void Zoom(const Row& row, const SYSTEM_MESSAGE& m) {
  ROADPLAY_ZOOM z;
  if (!TakeRecord(m, &z)) return;
  GuiDebugPrint(row.level, "gui Ui msg : %s(step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d)\n", NameOf(row), z.step,
                z.pip, z.x, z.y, z.sw, z.sh, z.dw, z.dh);
  GuiPlayerIPCZoomCommand(row.sends, z);
}

// The line is written before the payload is looked at, so the request shows in the log even when
// nothing is sent for it.
void Thumb(const Row& row, const SYSTEM_MESSAGE& m) {
  GuiDebugPrint(row.level, "gui Ui msg : %s\n", NameOf(row));
  ROADPLAY_INFO info;
  if (TakeRecord(m, &info)) GuiPlayerIPCPlayCommand(row.sends, &info);
}

void Capture(const Row& row, const SYSTEM_MESSAGE& m) {
  ROADPLAY_CAPTURE c;
  if (!TakeRecord(m, &c)) return;
  // The precision bounds the print to the field, so a path that fills it without a terminator is
  // not read past its end.
  GuiDebugPrint(row.level, "gui Ui msg : %s(%.*s)\n", NameOf(row), static_cast<int>(sizeof(c.path)), c.path);
  GuiPlayerIPCCaptureCommand(row.sends, c);
}

// Hands the record either to a running player or to a new one. On the second path the record goes
// with the start itself and row.sends is not used.
void Play(const Row& row, const SYSTEM_MESSAGE& m) {
  GuiDebugPrint(row.level, "gui Ui msg : %s:%ld\n", NameOf(row), static_cast<long>(m.param2));
  ROADPLAY_INFO info;
  if (!TakeRecord(m, &info)) {
    // TakeRecord has already logged a payload that is too short, so only the missing one needs a
    // line here. Either failure thus leaves one error line.
    if (!m.payload) GuiDebugPrint(-1, "gui Ui msg : %s without its record; skipped\n", NameOf(row));
    return;
  }
  // Only a positive answer counts as running; zero or a negative result leads to a start.
  if (AppIsRunning(kProgRoadPlay) > 0)
    GuiPlayerIPCPlayCommand(row.sends, &info);
  else
    GuiStartPlayer(info);
}

void FileRemove(const Row& row, const SYSTEM_MESSAGE& m) {
  REMOVE_FILE_INFO info;
  // Both failures end in the same error line. A positive length that is too short gets two: the
  // sizes from TakeRecord first, then this one.
  if (m.param2 <= 0 || !TakeRecord(m, &info)) {
    GuiDebugPrint(-1, "gui Ui msg : %s err\n", NameOf(row));
    return;
  }
  // Logged at level 0, not at the level in the row, which With sets to 1.
  GuiDebugPrint(0, "gui Ui msg : %s:%.*s\n", NameOf(row), static_cast<int>(sizeof(info.path)), info.path);
  GuiRecordFileRemoveCommand(row.sends, &info);
}

// Finds the row for the request and acts on its way. Nothing is reported back: an unknown id or an
// unusable payload is logged or passed over, and the thread goes on to the next request.
void Handle(const SYSTEM_MESSAGE& m) {
  const Row* row = FindRow(m.id);
  if (!row) {
    GuiDebugPrint(-1, "gui Ui msg : Unknown msg - %ld\n", static_cast<long>(m.id));
    return;
  }
  switch (row->way) {
    // The 0 given to LogWord is a filler, as these rows have no conversion to print it with.
    case Way::kApp:
      LogWord(*row, 0);
      GuiAppIPCCommand(row->sends);
      break;
    case Way::kAppParam:
      LogWord(*row, m.param1);
      GuiAppIPCParamCommand(row->sends, m.param1);
      break;
    case Way::kAppSetting: {
      // Read once into a local, so the value logged is also the value sent, even if the setting
      // changes in between.
      int word = row->setting();
      LogWord(*row, word);
      GuiAppIPCParamCommand(row->sends, word);
      break;
    }
    // Here param2 is a plain second value, not a payload length. Both go out, but the log line
    // shows neither.
    case Way::kApp2Param:
      LogWord(*row, 0);
      GuiAppIPC2ParamCommand(row->sends, m.param1, m.param2);
      break;
    case Way::kPlayer:
      LogWord(*row, 0);
      GuiPlayerIPCCommand(row->sends);
      break;
    case Way::kPlayerParam:
      LogWord(*row, m.param1);
      GuiPlayerIPCParamCommand(row->sends, m.param1);
      break;
    case Way::kZoom: Zoom(*row, m); break;
    case Way::kThumb: Thumb(*row, m); break;
    case Way::kCapture: Capture(*row, m); break;
    case Way::kPlay: Play(*row, m); break;
    case Way::kFileRemove: FileRemove(*row, m); break;
    // Nothing is sent or logged, but a payload that came with the request is still freed by
    // GuiThread.
    case Way::kDrop: break;
  }
}

}  // namespace

// The thread's entry function. The player side is initialised before the first request can reach
// it. The run flag is checked once per turn, so a stop lets the request in hand finish; requests
// still queued are not drained.
void* GuiThread(void*) {
  GuiDebugPrint(0, "run Gui Ui Thread\n");
  GuiPlayerInit();
  while (GuiThreadRunFlag() == 1) {
    // A fresh zeroed message on each turn, so the payload pointer of an earlier request, already
    // freed, cannot be seen or freed again.
    SYSTEM_MESSAGE m{};
    // Zero and negative results are treated alike: sleep briefly, then check the run flag again.
    // After a successful receive there is no sleep, so waiting requests are handled back to back.
    if (SystemMessageReceive(&m, GUI_MSG_TYPE_UI, 1) <= 0) {
      usleep(kIdleSleepUs);
      continue;
    }
    // The payload still belongs to this loop during the call. Handlers work on copies of it and
    // must neither free it nor keep a pointer into it.
    Handle(m);
    // Every payload is the request's own, whatever path it took.
    if (m.payload) bbMemFree(m.payload);
  }
  GuiDebugPrint(0, "stop Gui Ui Thread\n");
  return nullptr;
}
