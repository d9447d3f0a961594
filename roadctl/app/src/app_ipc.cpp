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
#include "roadctl/app_send.h"
#include "roadctl/app_state.h"
#include "roadctl/app_timers.h"
#include "roadctl/app_wifi.h"
#include "drivers/manager/device_drv.h"

namespace {

// ---- The table of the simple rows ----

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
  kSpecial,       // a handler of its own (Special below)
};

struct Row {
  int32_t id;
  Act act;
  int32_t post;  // the app message id (ADAS thread id for kAdas)
};

// Ids and app message ids as the state machine's and the ADAS thread's
// tables number them.
constexpr Row kRows[] = {
    {1001, Act::kLog, 0},        {1002, Act::kPostZero, 101}, {1003, Act::kLog, 0},
    {1004, Act::kFirst, 208},    {1005, Act::kFirst, 209},    {1006, Act::kPost, 210},
    {1007, Act::kFirst, 211},    {1008, Act::kPostZero, 203}, {1009, Act::kPost, 252},
    {1010, Act::kPost, 253},     {1011, Act::kPost, 226},     {1012, Act::kFirst, 227},
    {1013, Act::kPost, 254},     {1014, Act::kPost, 255},     {1015, Act::kTwo, 256},
    {1016, Act::kPost, 260},     {1017, Act::kPost, 261},     {1018, Act::kPost, 264},
    {1019, Act::kPost, 266},     {1020, Act::kPost, 267},     {1021, Act::kPost, 268},
    {1022, Act::kPost, 270},     {1023, Act::kPost, 272},     {1024, Act::kFirst, 273},
    {1025, Act::kPost, 274},     {1026, Act::kPost, 275},     {1027, Act::kPost, 276},
    {1028, Act::kPost, 284},     {1029, Act::kPost, 290},     {1030, Act::kPost, 278},
    {1031, Act::kPost, 281},     {1032, Act::kFirst, 304},    {1033, Act::kFirst, 305},
    {1034, Act::kFirst, 306},    {1035, Act::kFirst, 307},    {1036, Act::kFirst, 309},
    {1037, Act::kFirst, 310},    {1038, Act::kFirst, 311},    {1039, Act::kFirst, 312},
    {1040, Act::kPost, 313},     {1041, Act::kFirst, 314},    {1042, Act::kFirst, 315},
    {1043, Act::kPost, 330},     {1044, Act::kFirst, 331},    {1045, Act::kPost, 332},
    {1046, Act::kPost, 333},     {1047, Act::kFirst, 334},    {1048, Act::kFirst, 335},
    {1049, Act::kPost, 336},     {1050, Act::kPost, 337},     {1051, Act::kPost, 338},
    {1052, Act::kPost, 339},     {1053, Act::kPost, 340},     {1054, Act::kFirst, 316},
    {1057, Act::kPost, 341},     {1058, Act::kFirst, 342},    {1059, Act::kFirst, 343},
    {1060, Act::kFirst, 344},    {1061, Act::kPost, 345},     {1062, Act::kPost, 346},
    {1063, Act::kFirst, 347},    {1064, Act::kFirst, 348},    {1065, Act::kFirst, 349},
    {1066, Act::kFirst, 350},    {1067, Act::kPost, 351},     {1070, Act::kPost, 354},
    {1071, Act::kPost, 355},     {1075, Act::kPost, 324},     {1076, Act::kPost, 325},
    {1077, Act::kPost, 326},     {1078, Act::kPost, 356},     {1079, Act::kPost, 357},
    {1080, Act::kFirst, 450},    {1081, Act::kPost, 451},     {1082, Act::kFirst, 452},
    {1083, Act::kPost, 453},     {1084, Act::kTakeOver, 361}, {1085, Act::kTakeOver, 362},
    {1086, Act::kTakeOver, 363}, {1087, Act::kTakeOver, 364}, {1088, Act::kTakeOver, 365},
    {1089, Act::kTakeOver, 366}, {1090, Act::kTakeOver, 367}, {1091, Act::kTakeOver, 368},
    {1092, Act::kTakeOver, 369}, {1093, Act::kTakeOver, 370}, {1094, Act::kTakeOver, 371},
    {1095, Act::kTakeOver, 372}, {1096, Act::kFileName, 373}, {1097, Act::kTakeOver, 374},
    {1098, Act::kFileName, 375}, {1099, Act::kTakeOver, 376}, {1100, Act::kTakeOver, 377},
    {1101, Act::kFileName, 378}, {1102, Act::kTakeOver, 379}, {1103, Act::kFileName, 380},
    {1104, Act::kFileName, 381}, {1105, Act::kSpecial, 0},    {1106, Act::kFirst, 383},
    {1107, Act::kFirst, 384},    {1108, Act::kTakeOver, 385}, {1109, Act::kTakeOver, 386},
    {1110, Act::kTakeOver, 387}, {1111, Act::kPost, 388},     {1112, Act::kSpecial, 0},
    {1113, Act::kTakeOver, 390}, {1114, Act::kSilent, 0},     {1115, Act::kFileName, 392},
    {1116, Act::kFirst, 393},    {1117, Act::kPost, 394},     {1118, Act::kTakeOverOnly, 0},
    {1119, Act::kFileName, 396}, {1120, Act::kPost, 397},     {1123, Act::kPost, 1005},
    {1124, Act::kSilent, 0},     {1125, Act::kFirst, 319},    {1126, Act::kPost, 320},
    {1127, Act::kSilent, 0},     {1128, Act::kFirst, 401},    {1129, Act::kPost, 402},
    {1130, Act::kPost, 403},     {1131, Act::kPost, 404},     {1132, Act::kPost, 405},
    {1133, Act::kSpecial, 0},    {1134, Act::kSpecial, 0},    {1135, Act::kAdas, 1003},
    {1136, Act::kAdas, 1004},    {1143, Act::kFirst, 408},    {1144, Act::kPost, 409},
    {1145, Act::kFirst, 410},    {1146, Act::kPost, 411},     {1147, Act::kPost, 412},
    {1148, Act::kPost, 413},     {1149, Act::kPost, 414},     {1150, Act::kPost, 415},
    {1151, Act::kPost, 416},     {1152, Act::kPost, 417},     {1153, Act::kPost, 418},
    {1154, Act::kPost, 419},     {1155, Act::kPost, 420},     {1156, Act::kPost, 421},
    {1157, Act::kPost, 422},     {1158, Act::kPost, 423},     {1159, Act::kPost, 424},
    {1160, Act::kPost, 425},     {1161, Act::kPost, 426},     {1162, Act::kSpecial, 0},
    {1163, Act::kSpecial, 0},    {1164, Act::kSpecial, 0},    {1165, Act::kSpecial, 0},
    {1166, Act::kPost, 435},     {1167, Act::kNetConfig, 436}, {1168, Act::kSpecial, 0},
    {1169, Act::kSpecial, 0},    {1170, Act::kSpecial, 0},    {1171, Act::kPost, 429},
    {1172, Act::kFirst, 430},    {1173, Act::kFirst, 431},    {1174, Act::kFirst, 432},
    {1175, Act::kSpecial, 0},    {1176, Act::kPost, 434},     {1177, Act::kSpecial, 0},
    {1180, Act::kFirmUp, 437},   {1181, Act::kFirmUp, 438},   {1182, Act::kPost, 439},
    {1183, Act::kPost, 440},     {1184, Act::kPost, 441},     {1185, Act::kSpecial, 0},
    {1186, Act::kPost, 442},     {1187, Act::kPost, 443},     {1188, Act::kFirst, 344},
    {1189, Act::kSpecial, 0},    {1190, Act::kSpecial, 0},    {1191, Act::kSpecial, 0},
    {1192, Act::kPost, 444},     {1193, Act::kPost, 445},     {1194, Act::kPost, 446},
    {1195, Act::kSpecial, 0},    {1199, Act::kPost, 328},     {1200, Act::kPost, 329},
    {1203, Act::kPost, 448},     {1206, Act::kSpecial, 0},    {1207, Act::kSpecial, 0},
    {4051, Act::kFirst, 395},
};

const Row* FindRow(int32_t id) {
  for (const Row& row : kRows)
    if (row.id == id) return &row;
  return nullptr;
}

constexpr int kLogLevel = 2;
constexpr int32_t kFileCountWithoutData = 7777;
constexpr int kPromptRtcCheck = 62;
constexpr int kRtcYearMin = 2020;
constexpr int kRtcYearMax = 2034;
constexpr int kRtcAdjustSeconds = 60;
constexpr int32_t kDecoderGpsSpeed = 70;
constexpr const char kAtLine[] = "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@";  // 76
static_assert(sizeof(kAtLine) == 77, "76 at-signs");
constexpr const char kOsReleaseFile[] = "/proc/sys/kernel/osrelease";

const char* Name(int32_t id) { return IpcMsgIdName(id); }

void LogName(const IPC_MESSAGE& m) { AppDebug(kLogLevel, "app ipc msg : %s\n", Name(m.id)); }

// The carried file name: at most 799 characters.
std::string CarriedName(const IPC_MESSAGE& m) {
  char name[IPC_MESSAGE_DATA_SIZE];
  IpcGetText(m, name, sizeof(name));
  return name;
}

// The lines of the first-integer rows that carry their value in a text of
// their own; the others print "NAME(value)".
void LogFirst(const IPC_MESSAGE& m, int32_t value) {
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
  int size = IpcDataSize(m);
  if (size != static_cast<int>(sizeof(ROADREC_INFO))) {
    AppDebug(-1, "[ERROR] app ipc msg : %s carries %d bytes, not a %d-byte record; the record is kept\n",
             Name(m.id), m.size, static_cast<int>(sizeof(ROADREC_INFO)));
    return;
  }
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  IpcGetRecord(m, AppGetRecordInfo());
}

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
      AppUiParamCommand(row.post, 0);
      return;
    case Act::kFirst: {
      int32_t value = IpcGetInt(m, 0);
      LogFirst(m, value);
      AppUiParamCommand(row.post, value);
      return;
    }
    case Act::kTwo: {
      int32_t g = IpcGetInt(m, 0);
      int32_t motion = IpcGetInt(m, 1);
      AppDebug(kLogLevel, "app Ui msg : %s. g:%d, m:%d\n", Name(m.id), g, motion);
      AppUi2ParamCommand(row.post, g, motion);
      return;
    }
    case Act::kTakeOver:
      LogName(m);
      TakeOverRecord(m);
      AppUiCommand(row.post);
      return;
    case Act::kTakeOverOnly:
      LogName(m);
      TakeOverRecord(m);
      return;
    case Act::kFileName:
    case Act::kFirmUp: {
      std::string name = CarriedName(m);
      AppDebug(kLogLevel, "app ipc msg : %s(%s)\n", Name(m.id), name.c_str());
      if (row.act == Act::kFileName)
        AppUiRecDoneCommand(row.post, name.c_str());
      else
        AppUiFirmUpCommand(row.post, name.c_str());
      return;
    }
    case Act::kNetConfig: {
      LogName(m);
      if (IpcDataSize(m) == 0) {
        AppUiNetConfigCommand(row.post, nullptr);
        return;
      }
      NETDEVICE_CONFIG config;
      IpcGetRecord(m, &config);
      AppUiNetConfigCommand(row.post, &config);
      return;
    }
    case Act::kAdas:
      LogName(m);
      AppAdasCommand(row.post);
      return;
    case Act::kSilent:
    case Act::kSpecial:
      return;
  }
}

// ---- Stream parameters ----

// Stores the carried record (at most 480 bytes, the rest zero) and gives a copy.
StreamInfo StoreStream(const IPC_MESSAGE& m) {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  StreamInfo* stored = AppGetStreamInfo();
  IpcGetRecord(m, stored);
  return *stored;
}

StreamInfo CopyStream() {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  return *AppGetStreamInfo();
}

void NetworkInfo(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(-1, "NETWORK INFO ip:%s, port:%d, mount:%s, ssid:%s\n", FieldText(s.ip).c_str(), s.port,
           FieldText(s.mount).c_str(), FieldText(s.ssid).c_str());
  AppRecordIPCStreamInfoCommand();
}

void NetworkStreamInfo(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(-1, "ip:%s, port:%d, mount:%s, video:%d, width:%d, height:%d\n", FieldText(s.ip).c_str(), s.port,
           FieldText(s.mount).c_str(), s.video, s.width, s.height);
}

void LiveViewStart(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = StoreStream(m);
  AppDebug(0, "LIVEVIEW ip:%s, port:%d, audio:%d\n", FieldText(s.ip).c_str(), s.port, s.audio);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_START);
}

void LiveViewChange(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo carried;
  IpcGetRecord(m, &carried);
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    StreamInfo* stored = AppGetStreamInfo();
    stored->video = carried.video;
    stored->bitrate = carried.bitrate;
    stored->fps = carried.fps;
  }
  AppDebug(0, "LIVEVIEW change channel:%d, bitrate:%d, fps:%d\n", carried.video, carried.bitrate, carried.fps);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_LIVE_CHANGE);
}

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
  static_assert(N > kCyclopsVersionSize, "the version text keeps a NUL");
  memset(field, 0, N);
  if (gpsDrv) gpsDrv->CyclopsDBVersion(field);
}

// The kernel release as "uname -r" prints it.
std::string KernelRelease() {
  struct utsname u;
  if (uname(&u) == 0 && u.release[0]) return std::string(u.release, strnlen(u.release, sizeof(u.release)));
  std::string line;
  BoardReadLine(kOsReleaseFile, &line, 32);
  return line;
}

void GetInformation(const IPC_MESSAGE& m) {
  LogName(m);
  StreamInfo s = CopyStream();
  DeviceInfoRecord r;
  memset(&r, 0, sizeof(r));
  SetFieldText(r.name, kProgRoadCtl);
  SetFieldText(r.company, "ROVA");
  snprintf(r.model, sizeof(r.model), "%s_(EN)", GetModelName());
  snprintf(r.version, sizeof(r.version), "%d.%d%d.%d%d%d", 1, 0, 0, 0, 0, 3);
  SetFieldText(r.osversion, ("Linux " + KernelRelease()).c_str());
  SetFieldText(r.protocol, "RTP/RTSP");
  SetFieldText(r.vchannels, std::to_string(1 + DeviceDrvRearsConnect()).c_str());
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
  double v = static_cast<double>(value) * 100.0;
  if (!std::isfinite(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void GetStatus(const IPC_MESSAGE& m) {
  LogName(m);
  const ROADCTL_INFO* info = GetBlackBoxAppInfo();
  StreamInfo s = CopyStream();
  DeviceStatusRecord r;
  memset(&r, 0, sizeof(r));
  r.bootCounter = info->bootCounter[0];
  r.recmode = info->recordStatus;
  r.gpsstatus = info->gpsState;
  r.voltage = Hundredths(info->voltage);
  r.temperature = info->temperature;
  r.g_sensor_x = Hundredths(info->gX);
  r.g_sensor_y = Hundredths(info->gY);
  r.g_sensor_z = Hundredths(info->gZ);
  r.rearcam = DeviceDrvRearsConnect();
  r.degree = info->setupHelperAngle;
  CameraDbVersion(r.speedcamver);
  SetFieldText(r.ssid, FieldText(s.ssid).c_str());
  r.drivemode = info->recordMode == 1 ? 1 : 0;
  AppDebug(-1, "Get Status gps(%d) volt(%d) temp(%d) rear(%d) ongps(%s) degree(%d) ssid(%s) drivemode(%d)\n",
           r.gpsstatus, r.voltage, r.temperature, r.rearcam, FieldText(r.speedcamver).c_str(), r.degree,
           FieldText(r.ssid).c_str(), r.drivemode);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_DEVICE_STATUS, sizeof(r), &r);
}

// The front camera's picture size in the controller's record.
void FrontPicture(int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  const ROADREC_INFO* record = AppGetRecordInfo();
  *width = record->resolution.captureWidth[0];
  *height = record->resolution.captureHeight[0];
}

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
  if (value >= 0 && value <= limit) {
    set(value);
    return;
  }
  AppDebug(-1, "Set LDWS: %s %d skipped (0..%d)\n", what, value, limit);
}

void LdwsLineSet(const IPC_MESSAGE& m) {
  LogName(m);
  LdwsCalibration c;
  IpcGetRecord(m, &c);
  int32_t width, height;
  FrontPicture(&width, &height);
  StoreLine("horizon", c.horizon, height, SetAdasHorizonValue);
  StoreLine("bonnet", c.bonnet, height, SetAdasBonnetValue);
  StoreLine("center", c.center, width, SetAdasCenterValue);
  AppDebug(-1, "Set LDWS %d x %d:  %d, %d, %d\n", c.width, c.height, c.horizon, c.bonnet, c.center);
  AppUiCommand(APP_MSG_ID_UI_NETWORK_ADAS_SET_UPDATE);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_HTTP, IPC_MSG_ID_HTTP_DONE, 0, nullptr);
}

void Bookmark(const IPC_MESSAGE& m) {
  LogName(m);
  BookmarkRecord b;
  IpcGetRecord(m, &b);
  AppDebug(0, "Bookmark channel:%d, index:%d, offset:%d\n", b.channel, b.index, b.offset);
  AppRecordIPCStreamingInfoCommand(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_NETWORK_BOOKMARK, sizeof(b), &b);
}

void SetNetConfiguration(const IPC_MESSAGE& m) {
  NETDEVICE_NETCONFIG config;
  size_t size = IpcGetRecord(m, &config);
  // The name only: never the passphrase.
  AppDebug(kLogLevel, "app ipc msg : %s(ssid:%s)\n", Name(m.id), FieldText(config.ssid).c_str());
  if (size == 0) {
    AppDebug(-1, "[ERROR] app ipc msg : %s without credentials; nothing is forwarded\n", Name(m.id));
    return;
  }
  AppConnectIPCDataCommand(IPC_MSG_ID_ROADLINK_CONNECT_RECONFIG, static_cast<int>(size), &config);
}

void VodChangeTrack(const IPC_MESSAGE& m) {
  int32_t track = IpcGetInt(m, 0);
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), track);
  AppRecordIPCUserDataCommand(IPC_MSG_ID_ROADREC_NETWORK_VOD_CHANGEVTRACK, &track, sizeof(track));
}

// ---- Recorder reports with handlers of their own ----

void PrintTime(int level, const char* label, const struct tm& t) {
  AppDebug(level, "%s : %04d/%02d/%02d - %02d:%02d:%02d\n", label, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec);
}

// The time of the newest recording: sets the clock when the clock chip was
// reset and the time is plausible.
void RtcUpdate(const IPC_MESSAGE& m) {
  WIRE_TM wire;
  IpcGetRecord(m, &wire);
  int reset = rtcDrv ? rtcDrv->CheckRTCReset() : 0;
  AppDebug(kLogLevel, "app ipc msg : IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE(RTC reset:%d)\n", reset);
  struct tm last = WireTmToTm(wire);
  if (wire.tm_year == 0)
    AppDebug(0, "Last File Time : NONE. Empty SD\n");
  else
    PrintTime(0, "Last File Time", last);
  if (!rtcDrv || !reset) return;
  int year = wire.tm_year + 1900;
  if (year < kRtcYearMin || year > kRtcYearMax) {
    AppDebug(-1, "%s\n", kAtLine);
    AppDebug(-1, "Encoder detect latest time. but roadctl skip it.\n");
    AppDebug(-1, "Year(%d) is out of range(%d~%d)\n", year, kRtcYearMin, kRtcYearMax);
    AppDebug(-1, "%s\n", kAtLine);
    return;
  }
  time_t seconds = mktime(&last);
  if (seconds == static_cast<time_t>(-1)) {
    AppDebug(-1, "RtcUpdate: the time of the newest recording is no calendar time\n");
    return;
  }
  seconds += kRtcAdjustSeconds;
  struct tm adjusted;
  localtime_r(&seconds, &adjusted);
  PrintTime(-1, "New Adjust Time", adjusted);
  AppPlayWav(kPromptRtcCheck, 0);
  rtcDrv->SetSystemRtcTime(&adjusted, 1);
  rtcDrv->ClearRTCReset();
  StartTimer(APP_TIMER_ID_TIME_ADJUST, kAppTimerTimeAdjustMs);
}

void FileCount(const IPC_MESSAGE& m) {
  int32_t count = IpcDataSize(m) > 0 ? IpcGetInt(m, 0) : kFileCountWithoutData;
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), count);
  AppUiParamCommand(APP_MSG_ID_UI_ENCODING_FILECOUNT, count);
}

// The recorder's ADAS result goes to the ADAS thread only while recording in drive.
void EncodingAdasUpdate(const IPC_MESSAGE& m) {
  AppDebug(4, "app ipc msg : %s\n", Name(m.id));
  const ROADCTL_INFO* info = GetBlackBoxAppInfo();
  if (info->recordStatus != 1 || info->recordMode != 0) return;
  AppAdas2ParamCommand(APP_ADAS_MSG_ID_RESULT, IpcGetInt(m, 0), IpcGetInt(m, 1));
}

void DecodingAdasUpdate(const IPC_MESSAGE& m) {
  LogName(m);
  UserDataRecord record;
  IpcGetRecord(m, &record);
  uint8_t status = record.status;
  ADAS_SPEED_STATE state{1, (status & kUserDataGps) ? 1 : 0, kDecoderGpsSpeed, 0, 0, 0, 0};
  AppSetAdasSpeed(&state);
  AppAdasCommand(APP_ADAS_MSG_ID_DECODER_UPDATE);
}

void NetworkSignal(const IPC_MESSAGE& m) {
  int32_t value = IpcGetInt(m, 0);
  AppDebug(kLogLevel, "app ipc msg : %s(%d)\n", Name(m.id), value);
  if (value == 1) AppUiCommand(APP_MSG_ID_UI_NETWORK_SESSION_END);
}

void Backdoor(const IPC_MESSAGE& m) {
  LogName(m);
  GetBlackBoxAppInfo()->backdoor = m.id == IPC_MSG_ID_ROADCTL_BACKDOOR_ENTER ? 1 : 0;
}

void Special(const IPC_MESSAGE& m) {
  switch (m.id) {
    case IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE: return RtcUpdate(m);
    case IPC_MSG_ID_ROADCTL_ENCODING_FILECOUNT: return FileCount(m);
    case IPC_MSG_ID_ROADCTL_ENCODING_ADAS_UPDATE: return EncodingAdasUpdate(m);
    case IPC_MSG_ID_ROADCTL_DECODING_ADAS_UPDATE: return DecodingAdasUpdate(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_INFO: return NetworkInfo(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_STREAM_INFO: return NetworkStreamInfo(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION: return GetInformation(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_SET_INFORMATION: return SetInformation(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION: return SetNetConfiguration(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_START: return LiveViewStart(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_LIVEVIEW_CHANGE: return LiveViewChange(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_VOD_START: return VodStart(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_VOD_CHANGEVTRACK: return VodChangeTrack(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS: return GetStatus(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_BOOKMARK_START: return Bookmark(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET: return LdwsLineGet(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET: return LdwsLineSet(m);
    case IPC_MSG_ID_ROADCTL_NETWORK_SIGNAL: return NetworkSignal(m);
    case IPC_MSG_ID_ROADCTL_BACKDOOR_ENTER:
    case IPC_MSG_ID_ROADCTL_BACKDOOR_EXIT: return Backdoor(m);
    default: AppDebug(-1, "app ipc msg : %s has no handler\n", Name(m.id));
  }
}

}  // namespace

AppIpcResult AppIpcDispatch(const IPC_MESSAGE& message) {
  const Row* row = FindRow(message.id);
  if (!row) {
    AppDebug(-1, "app ipc msg : Unknown msg - %ld\n", static_cast<long>(message.id));
    return APP_IPC_UNKNOWN;
  }
  if (row->act == Act::kSilent) return APP_IPC_DROPPED;
  if (row->act == Act::kSpecial)
    Special(message);
  else
    RunRow(*row, message);
  return APP_IPC_HANDLED;
}

void* IPCAppInterfaceThread(void*) {
  AppDebug(0, "run IPC App Thread\n");
  while (AppIpcThreadShouldRun()) {
    IPC_MESSAGE message;
    if (IPCMessageReceive(&message, IPC_MSG_TYPE_ROADCTL, 1) > 0) {
      AppIpcDispatch(message);
      continue;
    }
    usleep(kIpcPollMs * 1000);
  }
  AppDebug(0, "stop IPC App Thread\n");
  return nullptr;
}
