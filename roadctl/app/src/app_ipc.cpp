// The inter-process dispatcher: the one reader of queue 1000. Every message
// becomes a post to the state machine (type 100) or the ADAS thread (type
// 1000), a forward to the recorder or the Wi-Fi process, or an answer to the
// recorder's HTTP mailbox (7000). It keeps the recorder's view of the record
// information block (taken over into the controller's ROADREC_INFO) and the
// last stream parameters.
#include "roadctl/app_ipc.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "board/board_file.h"
#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/process.h"
#include "common/records.h"
#include "drivers/gps/gps.h"
#include "drivers/rtc/rtc.h"
#include "libcomponent/libcomponent.h"
#include "libqjsysenv/libqjsysenv.h"
#include "roadctl/app.h"
#include "roadctl/app_adas.h"
#include "roadctl/posts/app_msg_ids.h"
#include "roadctl/app_parts.h"
#include "roadctl/app_prompts.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_send.h"
#include "roadctl/app_state.h"
#include "roadctl/app_timers.h"
#include "roadctl/app_wifi.h"
#include "drivers/manager/device_drv.h"

namespace {

// ---- What a row does ----

enum class Act {
  kLog,           // the log line only
  kPost,          // AppUiCommand(post)
  kPostZero,      // AppUiParamCommand(post, 0)
  kFirst,         // AppUiParamCommand(post, first integer)
  kTwo,           // AppUi2ParamCommand(post, first, second integer)
  kTakeOver,      // the recorder's record over the controller's, then AppUiCommand(post)
  kTakeOverOnly,  // the take-over without a post
  kFileName,      // AppUiRecDoneCommand(post, carried name)
  kFirmUp,        // AppUiFirmUpCommand(post, carried name)
  kNetConfig,     // AppUiNetConfigCommand(post, carried NETDEVICE_CONFIG)
  kAdas,          // AppAdasCommand(post)
  kSilent,        // dropped without a log line
  kHandler,       // the row's handler of its own
};

using Handler = void (*)(const IPC_MESSAGE&);

// One line of the dispatch table. It is plain constant data, so the whole table can be built and
// checked at compile time. Rows that post nothing themselves, such as the handler rows, carry 0 in
// post.
struct Row {
  int32_t id;
  Act act;
  int32_t post;               // the app message id (ADAS thread id for kAdas)
  Handler handler = nullptr;  // kHandler only
};

// Level of the routine line that most messages get. Errors and some summaries use -1 or 0 instead,
// and the recorder's ADAS result uses 4.
constexpr int kLogLevel = 2;
// Sent by FileCount in place of a count when the message has no payload, so that the state machine
// can tell a missing count from a count of 0.
constexpr int32_t kFileCountWithoutData = 7777;
// Both ends of the year range are allowed. RtcUpdate leaves the clock alone when the newest
// recording lies outside it.
constexpr int kRtcYearMin = 2020;
constexpr int kRtcYearMax = 2034;
// Added to the newest recording's time before the clock is set, so the new time lies after that
// recording: 12:00:30 becomes 12:01:30.
constexpr int kRtcAdjustSeconds = 60;
// The fixed speed that DecodingAdasUpdate hands to ADAS, whether or not the GPS bit is set in the
// record.
constexpr int32_t kDecoderGpsSpeed = 70;
constexpr const char kAtLine[] = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@";  // 76
// sizeof counts the closing NUL, so 77 stands for 76 visible characters.
static_assert(sizeof(kAtLine) == 77, "76 at-signs");
// Read by KernelRelease when uname fails or gives an empty release.
constexpr const char kOsReleaseFile[] = "/proc/sys/kernel/osrelease";

const char* Name(int32_t id) { return IpcMsgIdName(id); }

void LogName(const IPC_MESSAGE& m) { AppDebug(kLogLevel, "app ipc msg : %s\n", Name(m.id)); }

// The carried file name: at most 799 characters.
std::string CarriedName(const IPC_MESSAGE& m) {
  // The buffer is as large as a message's data area, and its size goes to IpcGetText as the limit.
  // The return makes a std::string from it, so the result outlives this array.
  char name[IPC_MESSAGE_DATA_SIZE];
  IpcGetText(m, name, sizeof(name));
  return name;
}

// The lines of the first-integer rows that carry their value in a text of
// their own; the others print "NAME(value)".
void LogFirst(const IPC_MESSAGE& m, int32_t value) {
  // Only the log text depends on the id here. The value has already been read by RunRow and is
  // posted the same way for every case.
  switch (m.id) {
    case IPC_MSG_ID_ROADCTL_SD_FORMAT:
      AppDebug(kLogLevel, "app ipc msg : IPC_MSG_ID_ROADCTL_SD%d_FORMAT\n", value);
      return;
    case IPC_MSG_ID_ROADCTL_EXIT_PLAY:
      AppDebug(kLogLevel, "app ipc msg : IPC_MSG_ID_ROADCTL_EXIT_PLAY(menuOn:%d)\n", value);
      return;
    case IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR:
      AppDebug(kLogLevel, "app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR. error_type:%d\n", value);
      return;
    default:
      AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), value);
  }
}

// The recorder's copy of the record over the controller's: only a whole one.
void TakeOverRecord(const IPC_MESSAGE& m) {
  // The test uses the helper's size, while the error line prints the raw size field of the
  // message.
  int size = IpcDataSize(m);
  // Sizes must match exactly, because sender and receiver have to agree on the layout of
  // ROADREC_INFO. On a mismatch the old record stays, but the caller is not told: a kTakeOver row
  // still posts its command afterwards.
  if (size != static_cast<int>(sizeof(ROADREC_INFO))) {
    AppDebug(-1, "[ERROR] app ipc msg : %s carries %d bytes, not a %d-byte record; the record is kept\n",
             Name(m.id), m.size, static_cast<int>(sizeof(ROADREC_INFO)));
    return;
  }
  // The same mutex guards the record information and the stream parameters. It is taken after the
  // size test, so it is held for the copy alone.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  IpcGetRecord(m, AppGetRecordInfo());
}

// Carries out one table row on the IPC thread. The switch has no default, so a compiler with
// switch warnings on can point out an Act that was added without a case here.
void RunRow(const Row& row, const IPC_MESSAGE& m) {
  switch (row.act) {
    case Act::kLog:
      LogName(m);
      return;
    case Act::kPost:
      LogName(m);
      AppUiCommand(row.post);
      return;
    case Act::kPostZero:
      LogName(m);
      // The payload is not looked at. The state machine gets a parameter of 0 whatever the message
      // carries.
      AppUiParamCommand(row.post, 0);
      return;
    case Act::kFirst: {
      // Read once, then used for both the log and the post. For example,
      // IPC_MSG_ID_ROADCTL_SD_FORMAT with a first integer of 2 logs "SD2_FORMAT" and posts
      // APP_MSG_ID_UI_SD_FORMAT_BY_GUI with parameter 2.
      int32_t value = IpcGetInt(m, 0);
      LogFirst(m, value);
      AppUiParamCommand(row.post, value);
      return;
    }
    case Act::kTwo: {
      // The order of the two integers is part of the message format: index 0 is logged as g and
      // index 1 as m, and they are posted in that same order.
      int32_t g = IpcGetInt(m, 0);
      int32_t motion = IpcGetInt(m, 1);
      AppDebug(kLogLevel, "app Ui msg : %s. g:%d, m:%d\n", Name(m.id), g, motion);
      AppUi2ParamCommand(row.post, g, motion);
      return;
    }
    case Act::kTakeOver:
      LogName(m);
      // The record has to be in place before the post. The post carries just an id, so a reader
      // woken by it would otherwise still find the record from before this report.
      TakeOverRecord(m);
      AppUiCommand(row.post);
      return;
    case Act::kTakeOverOnly:
      LogName(m);
      // The new record is left for whoever reads it next; nobody is notified.
      TakeOverRecord(m);
      return;
    case Act::kFileName:
    case Act::kFirmUp: {
      // The string is local to this block, so the pointer passed on below is valid only until the
      // block ends.
      std::string name = CarriedName(m);
      AppDebug(kLogLevel, "app ipc msg : %s(%s)\n", Name(m.id), name.c_str());
      // Both acts read and log the name alike and differ in the function that posts it, which is
      // why they share a case.
      if (row.act == Act::kFileName)
        AppUiRecDoneCommand(row.post, name.c_str());
      else
        AppUiFirmUpCommand(row.post, name.c_str());
      return;
    }
    case Act::kNetConfig: {
      LogName(m);
      // An empty message is passed on as a null pointer, so that the receiver can tell "no
      // configuration came" from a configuration whose fields happen to be zero.
      if (IpcDataSize(m) == 0) {
        AppUiNetConfigCommand(row.post, nullptr);
        return;
      }
      // Lives on the stack of this block, so the address handed over is good only until the block
      // ends.
      NETDEVICE_CONFIG config;
      IpcGetRecord(m, &config);
      AppUiNetConfigCommand(row.post, &config);
      return;
    }
    case Act::kAdas:
      LogName(m);
      // Here post holds an id of the ADAS thread, not of the state machine. The two sets of ids
      // must not be mixed in the table.
      AppAdasCommand(row.post);
      return;
    case Act::kHandler:
      // Needs no null check: RowsWellFormed proves at compile time that each kHandler row has a
      // handler.
      row.handler(m);
      return;
    // AppIpcDispatch returns before RunRow for these rows; the case keeps the switch complete.
    case Act::kSilent:
      return;
  }
}

// ---- Stream parameters ----

// Stores the carried record (at most 480 bytes, the rest zero) and gives a copy.
StreamInfo StoreStream(const IPC_MESSAGE& m) {
  // Held for both the store and the copy, so the caller gets exactly the parameters it stored.
  // Callers log from the copy and need no lock of their own.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  StreamInfo* stored = AppGetStreamInfo();
  IpcGetRecord(m, stored);
  // The return value is built before the lock guard is destroyed, so this copy is still made under
  // the mutex.
  return *stored;
}

// A snapshot for the answers to the phone. Fields taken from one copy belong together, which
// separate reads under separate locks would not ensure.
StreamInfo CopyStream() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  return *AppGetStreamInfo();
}

// Stores first and sends second: the command to the recorder takes no arguments, so the new
// parameters are not handed to it here but left in the shared record.
void NetworkInfo(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(-1, "NETWORK INFO ip:%s, port:%d, mount:%s, ssid:%s\n", FieldText(s.ip).c_str(), s.port,
           FieldText(s.mount).c_str(), FieldText(s.ssid).c_str());
  AppRecordIPCStreamInfoCommand();
}

// Updates the shared stream parameters and logs them. Unlike its neighbours it posts and forwards
// nothing, so the new values count from the next read of the shared record.
void NetworkStreamInfo(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(-1, "ip:%s, port:%d, mount:%s, video:%d, width:%d, height:%d\n", FieldText(s.ip).c_str(), s.port,
           FieldText(s.mount).c_str(), s.video, s.width, s.height);
}

// The post at the end carries only an id. The address, port and audio values travel through the
// stored record, so the store must come before the post.
void LiveViewStart(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(0, "LIVEVIEW ip:%s, port:%d, audio:%d\n", FieldText(s.ip).c_str(), s.port, s.audio);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_START);
}

// Changes a running live view. It merges three fields instead of calling StoreStream, because a
// full store would also replace the stored address, port, mount and network names with whatever
// this message holds in those places.
void LiveViewChange(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo carried;
  IpcGetRecord(m, &carried);
  {
    // The inner block frees the mutex before the log line and the post, neither of which needs it.
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    StreamInfo* stored = AppGetStreamInfo();
    // These are the three values that a change request may alter. A field added to the request has
    // to be added here too, or it is read into carried and then lost.
    stored->video = carried.video;
    stored->bitrate = carried.bitrate;
    stored->fps = carried.fps;
  }
  AppDebug(0, "LIVEVIEW change channel:%d, bitrate:%d, fps:%d\n", carried.video, carried.bitrate, carried.fps);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_CHANGE);
}

// Works like LiveViewStart: the parameters are stored for later readers, then an id alone is
// posted.
void VodStart(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(0, "VOD ip:%s, port:%d, encfourcc:%s, width:%d, height:%d, bitrate:%d, fps:%d\n", FieldText(s.ip).c_str(),
           s.port, FieldText(s.encoder).c_str(), s.width, s.height, s.bitrate, s.fps);
  AppDebug(0, "VOD path:%s, file:%s\n", FieldText(s.path).c_str(), FieldText(s.name).c_str());
  AppUiCommand(APP_MSG_ID_UI_NETWORK_VOD_START);
}

// ---- Phone requests answered at once ----

// The camera database's version into a field of at least 13 bytes (zeros
// without the GPS driver).
template <size_t N>
void CameraDbVersion(char (&field)[N]) {
  // The field must be longer than the version text by at least one byte. N is deduced from the
  // array, so a field that is too short stops the build and a bare pointer does not match at all.
  static_assert(N > kCyclopsVersionSize, "the version text keeps a NUL");
  // Clearing comes first for two reasons: the byte behind the version text stays NUL, and without
  // a driver the field reads as an empty string.
  memset(field, 0, N);
  if (gpsDrv) gpsDrv->CyclopsDBVersion(field);
}

// The kernel release as "uname -r" prints it.
std::string KernelRelease() {
  struct utsname u;
  // strnlen keeps the read inside the array even if the release fills it without a NUL. An empty
  // release counts as a failure and leads to the file below.
  if (uname(&u) == 0 && u.release[0]) return std::string(u.release, strnlen(u.release, sizeof(u.release)));
  std::string line;
  // The result of the read is not checked; line starts out empty, and its content is returned as
  // it is after the call.
  BoardReadLine(kOsReleaseFile, &line, 32);
  return line;
}

// Answers a request at once from the IPC thread, without the state machine. It collects the
// device's texts in one fixed-size record and sends that to the HTTP mailbox.
void GetInformation(const IPC_MESSAGE& m) {
  LogName(m);
  // Taken once at the start, so that the interface, network name and passphrase used below come
  // from the same state of the stream parameters.
  StreamInfo s = CopyStream();
  DeviceInfoRecord r;
  // The record is sent as raw bytes, so unused tails of the text fields and any padding must be
  // zero and not old stack content.
  memset(&r, 0, sizeof(r));
  SetFieldText(r.name, kProgRoadCtl);
  SetFieldText(r.company, "ROVA");
  snprintf(r.model, sizeof(r.model), "%s_(EN)", GetModelName());
  // The digits are printed one by one after the first number, so these arguments give "1.00.003".
  // A component above 9 would widen the text.
  snprintf(r.version, sizeof(r.version), "%d.%d%d.%d%d%d", 1, 0, 0, 0, 0, 3);
  SetFieldText(r.osversion, ("Linux " + KernelRelease()).c_str());
  SetFieldText(r.protocol, "RTP/RTSP");
  // The front camera counts as one channel and each connected rear camera adds one: with one rear
  // camera the text is "2".
  SetFieldText(r.vchannels, std::to_string(1 + DeviceDrvRearsConnect()).c_str());
  // The address is looked up for the network interface named in the stream parameters, so it
  // depends on what was last stored there.
  AppWifiGetMacAddress(r.macaddress, sizeof(r.macaddress), FieldText(s.interface).c_str());
  CameraDbVersion(r.speedcamver);
  SetFieldText(r.ssid, FieldText(s.ssid).c_str());
  SetFieldText(r.netpasswd, FieldText(s.passphrase).c_str());
  // Ten texts: never the passphrase.
  AppDebug(-1, "Get Information %s, %s, %s, %s, %s, %s, %s, %s, %s, %s\n", FieldText(r.name).c_str(),
           FieldText(r.company).c_str(), FieldText(r.model).c_str(), FieldText(r.version).c_str(),
           FieldText(r.osversion).c_str(), FieldText(r.protocol).c_str(), FieldText(r.vchannels).c_str(),
           FieldText(r.macaddress).c_str(), FieldText(r.speedcamver).c_str(), FieldText(r.ssid).c_str());
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_DEVICE_INFO, sizeof(r), &r);
}

void SetInformation(const IPC_MESSAGE& m) {
  LogName(m);
  DeviceInfoRecord r;
  IpcGetRecord(m, &r);
  AppDebug(0, "Set Information : %s\n", FieldText(r.name).c_str());
}

// A value x 100 as an integer, cut toward zero; 0 for what is no number.
int32_t Hundredths(float value) {
  // The product is formed in double, so a large float cannot overflow before the range tests. For
  // example, 12.5 gives 1250 and -0.987 gives -98.
  double v = static_cast<double>(value) * 100.0;
  // Must come before the range tests: NaN fails every comparison and would reach the cast, where
  // the conversion is undefined. Infinity also gives 0, not one of the limits.
  if (!std::isfinite(v)) return 0;
  // Casting a double outside the int32_t range is undefined, so such values are held at the
  // nearest limit. Both limits are exact in double.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Builds the status answer from the controller's live values and sends it straight to the HTTP
// mailbox. Voltage and the three g values go out as hundredths, while the temperature is passed on
// unscaled.
void GetStatus(const IPC_MESSAGE& m) {
  LogName(m);
  const ROADCTL_INFO* info = GetBlackBoxAppInfo();
  StreamInfo s = CopyStream();
  DeviceStatusRecord r;
  // As in GetInformation, the whole record goes out byte for byte, so it has to start from zeros.
  memset(&r, 0, sizeof(r));
  // The first boot counter of the array is the one reported.
  r.bootCounter = info->bootCounter[0];
  r.recmode = info->recordStatus;
  r.gpsstatus = info->gpsState;
  // A voltage of 12.6 is sent as 1260, so the receiver has to divide by 100.
  r.voltage = Hundredths(info->voltage);
  r.temperature = info->temperature;
  r.g_sensor_x = Hundredths(info->gX);
  r.g_sensor_y = Hundredths(info->gY);
  r.g_sensor_z = Hundredths(info->gZ);
  r.rearcam = DeviceDrvRearsConnect();
  r.degree = info->setupHelperAngle;
  CameraDbVersion(r.speedcamver);
  SetFieldText(r.ssid, FieldText(s.ssid).c_str());
  // Reduces the mode to two values: recordMode 1 is reported as 1 and every other mode as 0.
  r.drivemode = info->recordMode == 1 ? 1 : 0;
  AppDebug(-1, "Get Status gps(%d) volt(%d) temp(%d) rear(%d) ongps(%s) degree(%d) ssid(%s) drivemode(%d)\n",
           r.gpsstatus, r.voltage, r.temperature, r.rearcam, FieldText(r.speedcamver).c_str(), r.degree,
           FieldText(r.ssid).c_str(), r.drivemode);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_DEVICE_STATUS, sizeof(r), &r);
}

// The front camera's picture size in the controller's record.
void FrontPicture(int32_t* width, int32_t* height) {
  // Width and height are read under one lock, so a record taken over in between cannot pair the
  // width of one setting with the height of another.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  const ROADREC_INFO* record = AppGetRecordInfo();
  *width = record->resolution.captureWidth[0];
  *height = record->resolution.captureHeight[0];
}

// The picture size is sent along with the three line positions, since the positions have a meaning
// only relative to it. LdwsLineSet measures new positions against the same size.
void LdwsLineGet(const IPC_MESSAGE& m) {
  LogName(m);
  LdwsCalibration c;
  FrontPicture(&c.width, &c.height);
  c.horizon = GetAdasHorizonValue();
  c.bonnet = GetAdasBonnetValue();
  c.center = GetAdasCenterValue();
  AppDebug(-1, "Get LDWS %d x %d:  %d, %d, %d\n", c.width, c.height, c.horizon, c.bonnet, c.center);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_LDWS_CALIBRATION, sizeof(c), &c);
}

// Stores a line when it lies in 0..limit, else logs that it is skipped.
void StoreLine(const char* what, int32_t value, int32_t limit, int (*set)(int)) {
  // Both ends are allowed: with a limit of 1080, the values 0 and 1080 are stored, while -1 and
  // 1081 are skipped. With a limit of 0 only the value 0 passes.
  if (value >= 0 && value <= limit) {
    set(value);
    // Leaving here keeps the skip line below for refused values.
    return;
  }
  AppDebug(-1, "Set LDWS: %s %d skipped (0..%d)\n", what, value, limit);
}

// Takes new line positions from the phone. Each one is judged by itself, so one value out of range
// does not hold back the other two.
void LdwsLineSet(const IPC_MESSAGE& m) {
  LogName(m);
  LdwsCalibration c;
  IpcGetRecord(m, &c);
  int32_t width, height;
  // The limits come from the controller's own record. The width and height in the message are used
  // for the log line alone.
  FrontPicture(&width, &height);
  // The horizon and the bonnet line are heights in the picture and are checked against its height;
  // the center is a sideways position and is checked against the width.
  StoreLine("horizon", c.horizon, height, SetAdasHorizonValue);
  StoreLine("bonnet", c.bonnet, height, SetAdasBonnetValue);
  StoreLine("center", c.center, width, SetAdasCenterValue);
  // Prints the values as they were carried, including those that StoreLine skipped.
  AppDebug(-1, "Set LDWS %d x %d:  %d, %d, %d\n", c.width, c.height, c.horizon, c.bonnet, c.center);
  // Sent after the three stores, so that the state machine finds the new values when it handles
  // the update.
  AppUiCommand(APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE);
  // An answer without payload. It tells that the request was processed, and it is sent even when a
  // value was skipped.
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_DONE, 0, nullptr);
}

// Hands the bookmark straight to the recorder's mailbox without a post to the state machine. The
// full record size is forwarded, whatever length the message had.
void Bookmark(const IPC_MESSAGE& m) {
  LogName(m);
  BookmarkRecord b;
  IpcGetRecord(m, &b);
  AppDebug(0, "Bookmark channel:%d, index:%d, offset:%d\n", b.channel, b.index, b.offset);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_NETWORK_BOOKMARK, sizeof(b), &b);
}

void SetNetConfiguration(const IPC_MESSAGE& m) {
  NETDEVICE_NETCONFIG config;
  // The returned size is kept because it decides both whether anything is forwarded and how many
  // bytes.
  size_t size = IpcGetRecord(m, &config);
  // The name only: never the passphrase.
  AppDebug(kLogLevel, "app ipc msg : %s(ssid:%s)\n", Name(m.id), FieldText(config.ssid).c_str());
  // Forwarding an empty message would ask the Wi-Fi process to reconnect with no network name, so
  // it stops here with an error line.
  if (size == 0) {
    AppDebug(-1, "[ERROR] app ipc msg : %s without credentials; nothing is forwarded\n", Name(m.id));
    return;
  }
  // Passes on the size that was read, not sizeof(config), so the Wi-Fi process sees the length
  // that was actually taken from the message.
  AppConnectIPCDataCommand(IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG, static_cast<int>(size), &config);
}

// The track number goes directly to the recorder; neither the state machine nor the stored stream
// parameters are touched.
void VodChangeTrack(const IPC_MESSAGE& m) {
  int32_t track = IpcGetInt(m, 0);
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), track);
  AppRecordIPCUserDataCommand(IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK, &track, sizeof(track));
}

// ---- Recorder reports with handlers of their own ----

void PrintTime(int level, const char* label, const struct tm& t) {
  // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints as
  // 2024/01.
  AppDebug(level, "%s : %04d/%02d/%02d - %02d:%02d:%02d\n", label, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

// The time of the newest recording: sets the clock when the clock chip was
// reset and the time is plausible.
void RtcUpdate(const IPC_MESSAGE& m) {
  WIRE_TM wire;
  IpcGetRecord(m, &wire);
  // Without a clock driver the reset state is taken as 0; the time is then logged and nothing more
  // happens.
  int reset = rtcDrv ? rtcDrv->CheckRTCReset() : 0;
  AppDebug(kLogLevel, "app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE(RTC reset:%d)\n", reset);
  struct tm last = WireTmToTm(wire);
  // A year field of 0 means that the recorder found no recording. It only changes the log text
  // here: if the clock was reset, the year works out as 1900 and the range check below rejects it.
  if (wire.tm_year == 0)
    AppDebug(0, "Last File Time : NONE. Empty SD\n");
  else
    PrintTime(0, "Last File Time", last);
  // The usual way out: a clock that was not reset keeps its time, and the newest recording's time
  // is just logged.
  if (!rtcDrv || !reset) return;
  // The wire format counts years from 1900 like struct tm: 124 is 2024 and passes, 119 is 2019 and
  // is skipped.
  int year = wire.tm_year + 1900;
  if (year < kRtcYearMin || year > kRtcYearMax) {
    AppDebug(-1, "%s\n", kAtLine);
    AppDebug(-1, "Encoder detect latest time. but roadctl skip it.\n");
    AppDebug(-1, "Year(%d) is out of range(%d~%d)\n", year, kRtcYearMin, kRtcYearMax);
    AppDebug(-1, "%s\n", kAtLine);
    return;
  }
  // mktime reads the fields as local time, which matches the localtime_r below. It gives -1 for a
  // time it cannot represent.
  time_t seconds = mktime(&last);
  if (seconds == static_cast<time_t>(-1)) {
    AppDebug(-1, "RtcUpdate: the time of the newest recording is no calendar time\n");
    return;
  }
  // Added in seconds and not in the tm fields, so that carries come out right: 2024/12/31 23:59:30
  // becomes 2025/01/01 00:00:30.
  seconds += kRtcAdjustSeconds;
  struct tm adjusted;
  localtime_r(&seconds, &adjusted);
  PrintTime(-1, "New Adjust Time", adjusted);
  Seam().AppPlayWav(APP_WAV_RTC_CHECK, 0);
  rtcDrv->SetSystemRtcTime(&adjusted, 1);
  // Cleared only after the time has been handed to the driver. The early returns above leave the
  // reset mark standing, so a later report with a plausible time can still set the clock.
  rtcDrv->ClearRTCReset();
  StartTimer(APP_TIMER_ID_TIME_ADJUST, kAppTimerTimeAdjustMs);
}

void FileCount(const IPC_MESSAGE& m) {
  // The size is tested before reading, so an empty message gives 7777 while a message carrying 0
  // gives 0.
  int32_t count = IpcDataSize(m) > 0 ? IpcGetInt(m, 0) : kFileCountWithoutData;
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), count);
  AppUiParamCommand(APP_MSG_ID_UI_ENCODING_FILECOUNT, count);
}

// The recorder's ADAS result goes to the ADAS thread only while recording in drive.
void EncodingAdasUpdate(const IPC_MESSAGE& m) {
  // Uses level 4, so these lines can be filtered apart from the routine ones at level 2.
  AppDebug(4, "app ipc msg : %s\n", Name(m.id));
  const ROADCTL_INFO* info = GetBlackBoxAppInfo();
  // Both conditions must hold: recordStatus 1 and recordMode 0. Otherwise the result is dropped
  // after the log line, and the ADAS thread hears nothing.
  if (info->recordStatus != 1 || info->recordMode != 0) return;
  AppAdas2ParamCommand(APP_ADAS_MSG_ID_RESULT, IpcGetInt(m, 0), IpcGetInt(m, 1));
}

// Gives the ADAS thread the state that goes with played-back data. It replaces the speed state
// first and then sends the update command.
void DecodingAdasUpdate(const IPC_MESSAGE& m) {
  LogName(m);
  UserDataRecord record;
  IpcGetRecord(m, &record);
  uint8_t status = record.status;
  // The values are matched to the fields by position, so reordering ADAS_SPEED_STATE would
  // silently shift them. The GPS bit is reduced to 0 or 1: with it set the state starts 1, 1, 70,
  // without it 1, 0, 70.
  ADAS_SPEED_STATE state{1, (status & kUserDataGps) ? 1 : 0, kDecoderGpsSpeed, 0, 0, 0, 0};
  // Must come before the command, so that the ADAS thread does not handle the update with the
  // previous speed state.
  AppSetAdasSpeed(&state);
  AppAdasCommand(APP_ADAS_MSG_ID_DECODER_UPDATE);
}

// The value 1 ends the session with the same post as IPC_MSG_ID_ROADCTL_NETWORK_SESSION_END. Other
// values are logged and otherwise ignored.
void NetworkSignal(const IPC_MESSAGE& m) {
  int32_t value = IpcGetInt(m, 0);
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), value);
  if (value == 1) AppUiCommand(APP_MSG_ID_UI_NETWORK_SESSION_END);
}

void Backdoor(const IPC_MESSAGE& m) {
  LogName(m);
  // Two rows share this handler, so the message id decides: the enter id sets the flag to 1 and
  // the exit id sets it to 0. Repeating either one changes nothing.
  GetBlackBoxAppInfo()->backdoor = m.id == IPC_MSG_ID_ROADCTL_BACKDOOR_ENTER ? 1 : 0;
}

// The rows in ascending id order: each queue-1000 id, what is done with it and
// the id posted (the ADAS thread's id for kAdas; 0 for no post).
constexpr Row kRows[] = {
    {IPC_MSG_ID_ROADCTL_END, Act::kLog, 0},
    {IPC_MSG_ID_ROADCTL_RESET, Act::kPostZero, APP_MSG_ID_SYSTEM_RESET},
    {IPC_MSG_ID_ROADCTL_POWER_OFF, Act::kLog, 0},
    {IPC_MSG_ID_ROADCTL_SD_FORMAT_NOTI, Act::kFirst, APP_MSG_ID_UI_SD_FORMAT_NOTI_BY_GUI},
    {IPC_MSG_ID_ROADCTL_SD_FORMAT, Act::kFirst, APP_MSG_ID_UI_SD_FORMAT_BY_GUI},
    {IPC_MSG_ID_ROADCTL_SD_FORMAT_CANCEL, Act::kPost, APP_MSG_ID_UI_SD_FORMAT_CANCEL},
    {IPC_MSG_ID_ROADCTL_FOLDER_EMPTY, Act::kFirst, APP_MSG_ID_UI_FOLDER_EMPTY_BY_GUI},
    {IPC_MSG_ID_ROADCTL_SD_FILE_INDEX_FULL, Act::kPostZero, APP_MSG_ID_UI_SD_ERROR},
    {IPC_MSG_ID_ROADCTL_LCD_OFF, Act::kPost, APP_MSG_ID_UI_LCD_OFF},
    {IPC_MSG_ID_ROADCTL_LCD_ON, Act::kPost, APP_MSG_ID_UI_LCD_ON},
    {IPC_MSG_ID_ROADCTL_TEMP_LCD_OFF_LCD_ON_SKIP, Act::kPost, APP_MSG_ID_UI_TEMP_LCD_OFF_LCD_ON_SKIP},
    {IPC_MSG_ID_ROADCTL_TEMP_LCD_OFF_NOTI, Act::kFirst, APP_MSG_ID_UI_TEMP_LCD_OFF_NOTI},
    {IPC_MSG_ID_ROADCTL_SCREENSAVER_OFF, Act::kPost, APP_MSG_ID_UI_SCREENSAVER_OFF},
    {IPC_MSG_ID_ROADCTL_SCREENSAVER_ON, Act::kPost, APP_MSG_ID_UI_SCREENSAVER_ON},
    {IPC_MSG_ID_ROADCTL_PARK_EVENT_NOTIFICATION, Act::kTwo, APP_MSG_ID_UI_PARK_EVENT_NOTIFICATION},
    {IPC_MSG_ID_ROADCTL_RECORD_START, Act::kPost, APP_MSG_ID_UI_RECORD_START_BY_GUI},
    {IPC_MSG_ID_ROADCTL_RECORD_STOP, Act::kPost, APP_MSG_ID_UI_RECORD_STOP_BY_GUI},
    {IPC_MSG_ID_ROADCTL_DRIVE_START, Act::kPost, APP_MSG_ID_UI_DRIVE_START_2},
    {IPC_MSG_ID_ROADCTL_GOTO_DRIVE, Act::kPost, APP_MSG_ID_UI_GOTO_DRIVE_BY_GUI},
    {IPC_MSG_ID_ROADCTL_DRIVE_STOP, Act::kPost, APP_MSG_ID_UI_DRIVE_STOP},
    {IPC_MSG_ID_ROADCTL_DRIVE_STOP_FOR_SETTING, Act::kPost, APP_MSG_ID_UI_DRIVE_STOP_2},
    {IPC_MSG_ID_ROADCTL_PARK_START, Act::kPost, APP_MSG_ID_UI_PARK_START_2},
    {IPC_MSG_ID_ROADCTL_GOTO_PARK, Act::kPost, APP_MSG_ID_UI_GOTO_PARK_BY_GUI},
    {IPC_MSG_ID_ROADCTL_PARK_START_NOTI, Act::kFirst, APP_MSG_ID_UI_PARK_START_NOTI},
    {IPC_MSG_ID_ROADCTL_PARK_SAVE_START, Act::kPost, APP_MSG_ID_UI_PARK_SAVE_START},
    {IPC_MSG_ID_ROADCTL_PARK_STOP, Act::kPost, APP_MSG_ID_UI_PARK_STOP},
    {IPC_MSG_ID_ROADCTL_PARK_STOP_FOR_SETTING, Act::kPost, APP_MSG_ID_UI_PARK_STOP_2},
    {IPC_MSG_ID_ROADCTL_GSENSOR, Act::kPost, APP_MSG_ID_UI_GSENSOR_2},
    {IPC_MSG_ID_ROADCTL_MOTION, Act::kPost, APP_MSG_ID_UI_MOTION_START_2},
    {IPC_MSG_ID_ROADCTL_MANUAL, Act::kPost, APP_MSG_ID_UI_MANUAL_2},
    {IPC_MSG_ID_ROADCTL_SNAPSHOT, Act::kPost, APP_MSG_ID_UI_SNAPSHOT_2},
    {IPC_MSG_ID_ROADCTL_VOICE_SETTING_CHANGE, Act::kFirst, APP_MSG_ID_UI_VOICE_SETTING_CHANGE},
    {IPC_MSG_ID_ROADCTL_VOICE_MENT_CHANGE, Act::kFirst, APP_MSG_ID_UI_VOICE_MENT_CHANGE},
    {IPC_MSG_ID_ROADCTL_EVENT_SOUND_CHANGE, Act::kFirst, APP_MSG_ID_UI_EVENT_SOUND_CHANGE},
    {IPC_MSG_ID_ROADCTL_EFFECT_SOUND_CHANGE, Act::kFirst, APP_MSG_ID_UI_EFFECT_SOUND_CHANGE},
    {IPC_MSG_ID_ROADCTL_WARNING_SETTING_CHANGE, Act::kFirst, APP_MSG_ID_UI_WARNING_SETTING_CHANGE},
    {IPC_MSG_ID_ROADCTL_PIP_TYPE_CHANGE, Act::kFirst, APP_MSG_ID_UI_PIP_TYPE_CHANGE},
    {IPC_MSG_ID_ROADCTL_PIP_POSITION_CHANGE, Act::kFirst, APP_MSG_ID_UI_PIP_POSITION_CHANGE},
    {IPC_MSG_ID_ROADCTL_PLAY_LIST_TYPE_CHANGE, Act::kFirst, APP_MSG_ID_UI_PLAY_LIST_TYPE_CHANGE},
    {IPC_MSG_ID_ROADCTL_TIME_CHANGE, Act::kPost, APP_MSG_ID_UI_TIME_CHANGE},
    {IPC_MSG_ID_ROADCTL_PARKOFF_CHANGE, Act::kFirst, APP_MSG_ID_UI_PARKOFF_CHANGE},
    {IPC_MSG_ID_ROADCTL_START_LIVE_CHANGE, Act::kFirst, APP_MSG_ID_UI_START_SCREEN_CHANGE},
    {IPC_MSG_ID_ROADCTL_ENTER_PLAY, Act::kPost, APP_MSG_ID_UI_ENTER_PLAY},
    {IPC_MSG_ID_ROADCTL_EXIT_PLAY, Act::kFirst, APP_MSG_ID_UI_EXIT_PLAY},
    {IPC_MSG_ID_ROADCTL_ENTER_PLAY_IN_SETTING, Act::kPost, APP_MSG_ID_UI_ENTER_PLAY_IN_SETTING},
    {IPC_MSG_ID_ROADCTL_ENTER_SETTING, Act::kPost, APP_MSG_ID_UI_ENTER_SETTING},
    {IPC_MSG_ID_ROADCTL_EXIT_SETTING, Act::kFirst, APP_MSG_ID_UI_EXIT_SETTING},
    {IPC_MSG_ID_ROADCTL_EXIT_SETTING_LIVE, Act::kFirst, APP_MSG_ID_UI_EXIT_SETTING_2},
    {IPC_MSG_ID_ROADCTL_ENTER_MENU, Act::kPost, APP_MSG_ID_UI_ENTER_MENU},
    {IPC_MSG_ID_ROADCTL_ENTER_MENU_UPDATE, Act::kPost, APP_MSG_ID_UI_ENTER_MENU_UPDATE},
    {IPC_MSG_ID_ROADCTL_EXIT_MENU, Act::kPost, APP_MSG_ID_UI_EXIT_MENU},
    {IPC_MSG_ID_ROADCTL_PLAY_DECODER_START, Act::kPost, APP_MSG_ID_UI_PLAY_DECODER_START},
    {IPC_MSG_ID_ROADCTL_PLAY_DECODER_STOP, Act::kPost, APP_MSG_ID_UI_PLAY_DECODER_STOP},
    {IPC_MSG_ID_ROADCTL_VOLTAGE_DISPLAY_CHANGE, Act::kFirst, APP_MSG_ID_UI_VOLTAGE_DISPLAY_CHANGE},
    {IPC_MSG_ID_ROADCTL_SPEAKER_TEST, Act::kPost, APP_MSG_ID_UI_SPEAKER_TEST},
    {IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME_TEST, Act::kFirst, APP_MSG_ID_UI_SPEAKER_VOLUME_TEST},
    {IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME, Act::kFirst, APP_MSG_ID_UI_SPEAKER_VOLUME},
    {IPC_MSG_ID_ROADCTL_SPEAKER_VOLUME_SET_TEST, Act::kFirst, APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST},
    {IPC_MSG_ID_ROADCTL_LIVE_ON_TEST, Act::kPost, APP_MSG_ID_UI_LIVE_ON_TEST},
    {IPC_MSG_ID_ROADCTL_LIVE_OFF_TEST, Act::kPost, APP_MSG_ID_UI_LIVE_OFF_TEST},
    {IPC_MSG_ID_ROADCTL_LIVE_BRIGHTNESS_TEST, Act::kFirst, APP_MSG_ID_UI_LIVE_BRIGHTNESS_TEST},
    {IPC_MSG_ID_ROADCTL_LIVE_BRIGHTNESS_STEP_TEST, Act::kFirst, APP_MSG_ID_UI_LIVE_BRIGHTNESS_STEP_TEST},
    {IPC_MSG_ID_ROADCTL_LDWS_ANGLE_TEST, Act::kFirst, APP_MSG_ID_UI_LDWS_ANGLE_TEST},
    {IPC_MSG_ID_ROADCTL_LANGUAGE_SAVE, Act::kFirst, APP_MSG_ID_UI_LANGUAGE_SAVE},
    {IPC_MSG_ID_ROADCTL_ACTION_SOUND, Act::kPost, APP_MSG_ID_UI_ACTION_SOUND},
    {IPC_MSG_ID_ROADCTL_FRONT_LIVE_ON, Act::kPost, APP_MSG_ID_UI_FRONT_LIVE_ON},
    {IPC_MSG_ID_ROADCTL_FRONT_LIVE_OFF, Act::kPost, APP_MSG_ID_UI_FRONT_LIVE_OFF},
    {IPC_MSG_ID_ROADCTL_LOADSETTING, Act::kPost, APP_MSG_ID_UI_LOADSETTING},
    {IPC_MSG_ID_ROADCTL_SETTING_INIT, Act::kPost, APP_MSG_ID_UI_SETTING_INIT},
    {IPC_MSG_ID_ROADCTL_SETTING_RESET, Act::kPost, APP_MSG_ID_UI_SETTING_RESET},
    {IPC_MSG_ID_ROADCTL_RECORD_PREVIEW_ON, Act::kPost, APP_MSG_ID_UI_PREVIEW_ON},
    {IPC_MSG_ID_ROADCTL_RECORD_PREVIEW_OFF, Act::kPost, APP_MSG_ID_UI_PREVIEW_OFF},
    {IPC_MSG_ID_ROADCTL_CLOCK_AUDIO_NOTI, Act::kFirst, APP_MSG_ID_UI_CLOCK_AUDIO_NOTI},
    {IPC_MSG_ID_ROADCTL_AI_EVENT_TEST_NOTI, Act::kPost, APP_MSG_ID_UI_AI_EVENT_TEST_NOTI},
    {IPC_MSG_ID_ROADCTL_DRIVE_TIME_AUDIO_NOTI, Act::kFirst, APP_MSG_ID_UI_DRIVE_TIME_AUDIO_NOTI},
    {IPC_MSG_ID_ROADCTL_BAT_CUT_VOLT_UNLIMIT_NOTI, Act::kPost, APP_MSG_ID_UI_BAT_CUT_VOLT_UNLIMIT_NOTI},
    {IPC_MSG_ID_ROADCTL_ENCODING_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_STOPPED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_STARTED_2},
    {IPC_MSG_ID_ROADCTL_ENCODING_PARK_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_STARTED_3},
    {IPC_MSG_ID_ROADCTL_ENCODING_RESTARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_RESTARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_PARK_TO_DRIVE_DONE, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_PARK_TO_DRIVE_DONE},
    {IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_TO_PARK_DONE, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_DRIVE_TO_PARK_DONE},
    {IPC_MSG_ID_ROADCTL_ENCODING_DRIVE_RESTARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_DRIVE_RESTARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_PARK_RESTARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_PARK_RESTARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_LIVE_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_LIVE_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_LIVE_STOPPED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_LIVE_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_GSENSOR_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_GSENSOR_STOPPED, Act::kFileName, APP_MSG_ID_UI_ENCODING_GSENSOR_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_MANUAL_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_MANUAL_STOPPED, Act::kFileName, APP_MSG_ID_UI_ENCODING_MANUAL_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_MOTION_REQUEST, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_MOTION_REQUEST},
    {IPC_MSG_ID_ROADCTL_ENCODING_MOTION_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_MOTION_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_MOTION_STOPPED, Act::kFileName, APP_MSG_ID_UI_ENCODING_MOTION_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STARTED},
    {IPC_MSG_ID_ROADCTL_ENCODING_SNAPSHOT_STOPPED, Act::kFileName, APP_MSG_ID_UI_ENCODING_SNAPSHOT_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_PARK_TIMELAPSE_STOPPED, Act::kFileName, APP_MSG_ID_UI_ENCODING_PARK_TIMELAPSE_STOPPED},
    {IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE, Act::kHandler, 0, RtcUpdate},
    {IPC_MSG_ID_ROADCTL_ENCODING_CALLBACK_ERROR, Act::kFirst, APP_MSG_ID_UI_ENCODING_ERROR},
    {IPC_MSG_ID_ROADCTL_ENCODING_SIGNAL_ERROR, Act::kFirst, APP_MSG_ID_UI_ENCODING_ERROR_2},
    {IPC_MSG_ID_ROADCTL_ENCODING_SD1_NEED_FORMAT, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_SD1_NEED_FORMAT},
    {IPC_MSG_ID_ROADCTL_ENCODING_SD2_NEED_FORMAT, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT},
    {IPC_MSG_ID_ROADCTL_ENCODING_SD_ALL_NEED_FORMAT, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_SD2_NEED_FORMAT_2},
    {IPC_MSG_ID_ROADCTL_ENCODING_ALIVE, Act::kPost, APP_MSG_ID_UI_ENCODING_ALIVE},
    {IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT, Act::kHandler, 0, FileCount},
    {IPC_MSG_ID_ROADCTL_ENCODING_ERROR_RESTARTED, Act::kTakeOver, APP_MSG_ID_UI_ENCODING_ERROR_RESTARTED},
    {1114, Act::kSilent, 0},  // no name: dropped
    {IPC_MSG_ID_ROADCTL_ENCODING_INF_REC_DONE, Act::kFileName, APP_MSG_ID_UI_ENCODING_INF_REC_DONE},
    {IPC_MSG_ID_ROADCTL_ENCODING_ERROR_REPORT, Act::kFirst, APP_MSG_ID_UI_ENCODING_ERROR_REPORT},
    {IPC_MSG_ID_ROADCTL_ENCODING_RUN_UPDATE, Act::kPost, APP_MSG_ID_UI_ENCODING_RUN_UPDATE},
    {IPC_MSG_ID_ROADCTL_ENCODING_UPDATE, Act::kTakeOverOnly, 0},
    {IPC_MSG_ID_ROADCTL_ENCODING_FILE_OPEN, Act::kFileName, APP_MSG_ID_UI_ENCODING_FILE_OPEN},
    {IPC_MSG_ID_ROADCTL_ENCODING_FILEMAN_REINIT_DONE, Act::kPost, APP_MSG_ID_UI_ENCODING_FILEMAN_REINIT_DONE},
    {IPC_MSG_ID_ROADCTL_KEY_ENABLE, Act::kPost, APP_MSG_ID_UI_KEY_ENABLE},
    {1124, Act::kSilent, 0},  // no name: dropped
    {IPC_MSG_ID_ROADCTL_SETUPHELPER_REGISTER_REQUEST, Act::kFirst, APP_MSG_ID_UI_SETUPHELPER_REGISTER_CHANGE},
    {IPC_MSG_ID_ROADCTL_SETUPHELPER_INIT, Act::kPost, APP_MSG_ID_UI_SETUPHELPER_INIT},
    {IPC_MSG_ID_ROADCTL_GUI_ALIVE, Act::kSilent, 0},
    {IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR, Act::kFirst, APP_MSG_ID_UI_GUI_SIG_ERROR},
    {IPC_MSG_ID_ROADCTL_TOUCH_SOUND, Act::kPost, APP_MSG_ID_UI_TOUCH_SOUND},
    {IPC_MSG_ID_ROADCTL_POPUP_SOUND, Act::kPost, APP_MSG_ID_UI_POPUP_SOUND},
    {IPC_MSG_ID_ROADCTL_CHECK_ANGLE_SOUND, Act::kPost, APP_MSG_ID_UI_CHECK_ANGLE_SOUND},
    {IPC_MSG_ID_ROADCTL_SET_ADAS_SOUND, Act::kPost, APP_MSG_ID_UI_SET_ADAS_SOUND},
    {IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE, Act::kHandler, 0, EncodingAdasUpdate},
    {IPC_MSG_ID_ROADCTL_DECODING_ADAS_UPDATE, Act::kHandler, 0, DecodingAdasUpdate},
    {IPC_MSG_ID_ROADCTL_DECODING_ADAS_START, Act::kAdas, APP_ADAS_MSG_ID_DECODER_START},
    {IPC_MSG_ID_ROADCTL_DECODING_ADAS_STOP, Act::kAdas, APP_ADAS_MSG_ID_DECODER_STOP},
    {IPC_MSG_ID_ROADCTL_ID_UI_1CH_RECORD_CHECK_POPUP, Act::kFirst, APP_MSG_ID_UI_1CH_RECORD_CHECK_POPUP},
    {IPC_MSG_ID_ROADCTL_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FIRMWAREUPGRADE_CHECK_POPUP},
    {IPC_MSG_ID_ROADCTL_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP, Act::kFirst,
     APP_MSG_ID_UI_NONFORMATFREE_FORMAT_CHECK_POPUP},
    {IPC_MSG_ID_ROADCTL_ID_UI_FORMAT_SUCCESS_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FORMAT_SUCCESS_CHECK_POPUP},
    {IPC_MSG_ID_ROADCTL_ID_UI_FORMAT_FAIL_CHECK_POPUP, Act::kPost, APP_MSG_ID_UI_FORMAT_FAIL_CHECK_POPUP},
    {IPC_MSG_ID_ROADCTL_ID_UI_CALIBRATION_DONE, Act::kPost, APP_MSG_ID_UI_CALIBRATION_DONE},
    {IPC_MSG_ID_ROADCTL_ID_UI_CALIBRATION_DONE_RECORD_START, Act::kPost, APP_MSG_ID_UI_CALIBRATION_DONE_RECORD_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_CONNECT_SUCCESS},
    {IPC_MSG_ID_ROADCTL_NETWORK_CONNECT_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_CONNECT_FAIL},
    {IPC_MSG_ID_ROADCTL_NETWORK_SERVER_CONNECT_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_SUCCESS},
    {IPC_MSG_ID_ROADCTL_NETWORK_SERVER_CONNECT_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_SERVER_CONNECT_FAIL},
    {IPC_MSG_ID_ROADCTL_NETWORK_WIFI_CONFIG_UPDATE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_CONFIG_UPDATE},
    {IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_INSERT, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_INSERT},
    {IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_REMOVE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_REMOVE},
    {IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_DETECT, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_DETECT},
    {IPC_MSG_ID_ROADCTL_NETWORK_WIFI_MODULE_NONE, Act::kPost, APP_MSG_ID_UI_NETWORK_WIFI_MODULE_NONE},
    {IPC_MSG_ID_ROADCTL_NETWORK_FILE_SEND_START, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_FILE_SEND_SUCCESS, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_SUCCESS},
    {IPC_MSG_ID_ROADCTL_NETWORK_FILE_SEND_FAIL, Act::kPost, APP_MSG_ID_UI_NETWORK_FILE_SEND_FAIL},
    {IPC_MSG_ID_ROADCTL_NETWORK_INFO, Act::kHandler, 0, NetworkInfo},
    {IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO, Act::kHandler, 0, NetworkStreamInfo},
    {IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, Act::kHandler, 0, GetInformation},
    {IPC_MSG_ID_ROADCTL_NETWORK_SET_INFORMATION, Act::kHandler, 0, SetInformation},
    {IPC_MSG_ID_ROADCTL_NETWORK_GET_CONFIGURATION, Act::kPost, APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_SET_CONFIGURATION, Act::kNetConfig, APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_STOP},
    {IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION, Act::kHandler, 0, SetNetConfiguration},
    {IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START, Act::kHandler, 0, LiveViewStart},
    {IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_CHANGE, Act::kHandler, 0, LiveViewChange},
    {IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_LIVE_STOP},
    {IPC_MSG_ID_ROADCTL_NETWORK_RECORD_START_REQUEST, Act::kFirst, APP_MSG_ID_UI_NETWORK_REMOTE_REC_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST, Act::kFirst, APP_MSG_ID_UI_NETWORK_REMOTE_REC_STOP},
    {IPC_MSG_ID_ROADCTL_NETWORK_SYSTEM_RESET_REQUEST, Act::kFirst, APP_MSG_ID_UI_NETWORK_REMOTE_SYSTEM_RESET},
    {IPC_MSG_ID_ROADCTL_NETWORK_VOD_START, Act::kHandler, 0, VodStart},
    {IPC_MSG_ID_ROADCTL_NETWORK_VOD_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_VOD_STOP},
    {IPC_MSG_ID_ROADCTL_NETWORK_VOD_CHANGEVTRACK, Act::kHandler, 0, VodChangeTrack},
    {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE, Act::kFirmUp,
     APP_MSG_ID_UI_NETWORK_REMOTE_NEW_FIRMWARE_DOWN_DONE},
    {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE, Act::kFirmUp,
     APP_MSG_ID_UI_NETWORK_REMOTE_NEW_BINARY_DOWN_DONE},
    {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SETTING_INNITIALIZATION, Act::kPost,
     APP_MSG_ID_UI_NETWORK_REMOTE_SETTING_INNITIALIZATION},
    {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_SD_FORMAT, Act::kPost, APP_MSG_ID_UI_NETWORK_REMOTE_SD_FORMAT},
    {IPC_MSG_ID_ROADCTL_NETWORK_REMOTE_NETWORK_CONFIG_DONE, Act::kPost,
     APP_MSG_ID_UI_NETWORK_REMOTE_NETWORK_CONFIG_DONE},
    {IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, Act::kHandler, 0, GetStatus},
    {IPC_MSG_ID_ROADCTL_NETWORK_FILEDOWNLOAD_START, Act::kPost, APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_FILEDOWNLOAD_STOP, Act::kPost, APP_MSG_ID_UI_NETWORK_FILEDOWNLOAD_STOP},
    {IPC_MSG_ID_ROADCTL_NETWORK_VOLUME_TEST, Act::kFirst, APP_MSG_ID_UI_SPEAKER_VOLUME_SET_TEST},
    {IPC_MSG_ID_ROADCTL_NETWORK_BOOKMARK_START, Act::kHandler, 0, Bookmark},
    {IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET, Act::kHandler, 0, LdwsLineGet},
    {IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET, Act::kHandler, 0, LdwsLineSet},
    {IPC_MSG_ID_ROADCTL_NETWORK_ALIVE_TIMEOUT, Act::kPost, APP_MSG_ID_UI_NETWORK_ALIVE_TIMEOUT},
    {IPC_MSG_ID_ROADCTL_NETWORK_SESSION_START, Act::kPost, APP_MSG_ID_UI_NETWORK_SESSION_START},
    {IPC_MSG_ID_ROADCTL_NETWORK_SESSION_END, Act::kPost, APP_MSG_ID_UI_NETWORK_SESSION_END},
    {IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL, Act::kHandler, 0, NetworkSignal},
    {IPC_MSG_ID_ROADCTL_WIFI_ON, Act::kPost, APP_MSG_ID_UI_WIFI_ON},
    {IPC_MSG_ID_ROADCTL_WIFI_OFF, Act::kPost, APP_MSG_ID_UI_WIFI_OFF},
    {IPC_MSG_ID_ROADCTL_GPS_COLD_START, Act::kPost, APP_MSG_ID_UI_GPS_COLD_START},
    {IPC_MSG_ID_ROADCTL_BACKDOOR_ENTER, Act::kHandler, 0, Backdoor},
    {IPC_MSG_ID_ROADCTL_BACKDOOR_EXIT, Act::kHandler, 0, Backdoor},
    {IPC_MSG_ID_ROADREC_ENCODING_ISP_SET, Act::kFirst, APP_MSG_ID_UI_ENCODING_ISP_SET},
};

// Ascending ids; a handler on exactly the kHandler rows.
constexpr bool RowsWellFormed() {
  // Evaluated by the compiler through the static_assert below, so a misplaced row breaks the build
  // and costs nothing at run time.
  for (size_t i = 0; i < sizeof(kRows) / sizeof(kRows[0]); ++i) {
    // Equal ids are refused as well as falling ones. That rules out duplicates, so the first match
    // in FindRow is the only one.
    if (i > 0 && kRows[i].id <= kRows[i - 1].id) return false;
    // Compares two yes-or-no answers, so it catches both mistakes: a kHandler row without a
    // function, which RunRow would call through null, and a function on another row, which would
    // never run.
    if ((kRows[i].act == Act::kHandler) != (kRows[i].handler != nullptr)) return false;
  }
  return true;
}
// A new row must go in at its place by numeric id and not by name; otherwise the build stops here.
static_assert(RowsWellFormed(), "queue-1000 rows");

// Walks the table from the start and returns the matching row, or null for an id without one. The
// rows are static constants, so the pointer stays valid for the life of the process.
const Row* FindRow(int32_t id) {
  for (const Row& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

}  // namespace

// Handles one message and tells what became of it. The handling runs in the caller's thread, but
// the work behind a post or a forward may still be pending when this returns.
AppIpcResult AppIpcDispatch(const IPC_MESSAGE& message) {
  const Row* row = FindRow(message.id);
  // An unknown id is logged and reported, never fatal. An id that is expected but unwanted should
  // get a kSilent row, which keeps it out of this error line.
  if (!row) {
    AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(message.id));
    return APP_IPC_UNKNOWN;
  }
  // Checked ahead of RunRow so that the result can differ: these messages count as dropped, not as
  // handled.
  if (row->act == Act::kSilent) return APP_IPC_DROPPED;
  RunRow(*row, message);
  return APP_IPC_HANDLED;
}

// Thread body that takes messages of type IPC_MSG_TYPE_ROADCTL one after another. Each is finished
// before the next is read, so messages are handled in the order received, and a slow handler holds
// up those behind it.
void* IPCAppInterfaceThread(void*) {
  AppDebug(0, "run IPC App Thread\n");
  // Asked again after each message and after each pause, so a stop request takes effect once the
  // current message or pause is over.
  while (AppIpcThreadShouldRun()) {
    IPC_MESSAGE message;
    if (IPCMessageReceive(&message, IPC_MSG_TYPE_ROADCTL, 1) > 0) {
      AppIpcDispatch(message);
      // Goes straight back for the next message without a pause, so a burst is worked off at full
      // speed. The dispatch result is not needed here, as unknown ids are already logged.
      continue;
    }
    // Reached when nothing was received, be it an empty queue or a failed receive; both are simply
    // tried again. The pause keeps the loop from using a whole core, and the factor 1000 turns
    // milliseconds into the microseconds of usleep.
    usleep(kIpcPollMs * 1000);
  }
  AppDebug(0, "stop IPC App Thread\n");
  return nullptr;
}
