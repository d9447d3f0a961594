// The phone's HTTP request handler: dispatch by path, the session rule, the
// password check and the information, status, settings, network and lane
// line endpoints.
#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/field_text.h"
#include "common/ipc_ids.h"
#include "common/netdevice_config_keys.h"
#include "libqjsysenv/libqjsysenv.h"
#include "libqjthumb/libqjthumb.h"
#include "libqjutil/libqjutil.h"
#include "record_net_internal.h"
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"

using namespace recnet;

namespace {

// Size of a password buffer with its terminator, so at most 31 characters take part in a
// comparison.
constexpr int kPasswordField = 32;
// Session length granted by a matching password; "/keepalive" later sets the phone's own number of
// seconds.
constexpr int kSessionSeconds = 120;
constexpr int kPassphraseMin = 8;

// Owns a json-c object; answers it as plain JSON.
class Json {
 public:
  Json() : obj_(json_object_new_object()) {}
  ~Json() { json_object_put(obj_); }
  // Copying is deleted because two owners would each release the same json-c object.
  Json(const Json&) = delete;
  Json& operator=(const Json&) = delete;
  // json_object_object_add takes over the new value, so releasing obj_ in the destructor frees the
  // members too.
  void Int(const char* key, int32_t v) { json_object_object_add(obj_, key, json_object_new_int(v)); }
  // Taking the array by reference keeps its size in the type, so FieldText gets the field itself
  // and not a bare pointer.
  template <size_t N>
  void Text(const char* key, const char (&field)[N]) {
    Text(key, FieldText(field));
  }
  void Text(const char* key, const std::string& v) {
    // The length is passed explicitly, so json-c does not search for a terminator.
    json_object_object_add(obj_, key, json_object_new_string_len(v.data(), static_cast<int>(v.size())));
  }
  int Respond(void* context) {
    // The text belongs to obj_ and dies with it, so the response has to be made while this object
    // is alive. The library's true or false becomes the handlers' 0 or -1.
    return JNX_HttpCtxRespondJson(context, json_object_to_json_string_ext(obj_, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE)) ? 0 : -1;
  }

 private:
  json_object* obj_;
};

// Logs and yields -1, so a handler can refuse in one return statement. The line goes through "%s",
// so a percent sign in it is not read as a format.
int Refuse(const char* line) {
  RecordLog(-1, "%s", line);
  return -1;
}

// Equal over the whole fixed field, in time that does not depend on where the
// texts differ.
bool SamePassword(const char* given, const char* stored) {
  // Both buffers start zeroed and take at most 31 bytes, so the tail is zero padding. Texts of
  // different length therefore differ too: "abc" against "abcd" compares 0 with 'd' at index 3.
  char a[kPasswordField] = {}, b[kPasswordField] = {};
  memcpy(a, given, strnlen(given, kPasswordField - 1));
  memcpy(b, stored, strnlen(stored, kPasswordField - 1));
  unsigned char diff = 0;
  // Differences are only ever added to diff: 'a' ^ 'b' is 3, and no later equal byte can clear it.
  for (int i = 0; i < kPasswordField; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Opens the session that the dispatcher demands for every other endpoint. An empty password is
// refused before the stored one is read, so it can never match an empty setting. A failed settings
// read gives the same answer as a mismatch.
int VerifyPassword(void* context, const char* path) {
  char given[kPasswordField] = {};
  JNX_HttpCtxKeyValueStr(context, "password", given, sizeof given);
  if (!given[0]) return Refuse("Password is empty! (Unauthorized)\n");
  char stored[kPasswordField] = {};
  if (SettingReadHttpPassword(stored, sizeof stored) < 0 || !SamePassword(given, stored)) {
    memset(given, 0, sizeof given);
    memset(stored, 0, sizeof stored);
    return Refuse("Password mismatch! (Unauthorized)\n");
  }
  memset(given, 0, sizeof given);
  memset(stored, 0, sizeof stored);
  RecordLog(0, "[HTTP] %s: password verified\n", path);
  // The dispatcher wants both the session peer and g_verified, so the session is set up before the
  // flag is raised. The controller is told last, without waiting for an answer.
  JNX_HttpCtxKeepSession(context, kSessionSeconds);
  g_verified.store(1);
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_SESSION_START, 0, nullptr);
  return 0;
}

int KeepAlive(void* context, const char* path) {
  int timeout = 0;
  // A missing key is refused here, so it is not passed on as a session of 0 seconds.
  if (!JNX_HttpCtxKeyValueInt(context, "timeout", &timeout)) return Refuse("No 'timeout' value given!\n");
  RecordLog(0, "[HTTP] %s (%d sec)\n", path, timeout);
  JNX_HttpCtxKeepSession(context, timeout);
  return 0;
}

int GetInformation(void* context, const char*) {
  // The pattern of the get handlers: ask the controller, wait, then read the copy. The mailbox
  // stores the record before it wakes the waiter, so the copy read next already holds that answer.
  // Without an answer in time the request fails and the older copy is not sent.
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_GET_INFORMATION, 0, nullptr, nullptr)) return -1;
  const DeviceInfoRecord r = DeviceInfoCopy();
  Json j;
  j.Text("name", r.name);
  j.Text("company", r.company);
  j.Text("model", r.model);
  j.Text("version", r.version);
  j.Text("osversion", r.osversion);
  j.Text("vchannels", r.vchannels);
  j.Text("protocol", r.protocol);
  j.Text("macaddress", r.macaddress);
  j.Text("speedcamver", r.speedcamver);
  j.Text("ssid", r.ssid);
  j.Text("netpasswd", r.netpasswd);
  return j.Respond(context);
}

int SetInformation(void* context, const char*) {
  DeviceInfoRecord r;
  // Keys the phone leaves out stay empty text in the posted record.
  memset(&r, 0, sizeof r);
  JNX_HttpCtxKeyValueStr(context, "name", r.name, sizeof r.name);
  JNX_HttpCtxKeyValueStr(context, "company", r.company, sizeof r.company);
  JNX_HttpCtxKeyValueStr(context, "model", r.model, sizeof r.model);
  JNX_HttpCtxKeyValueStr(context, "version", r.version, sizeof r.version);
  JNX_HttpCtxKeyValueStr(context, "osversion", r.osversion, sizeof r.osversion);
  JNX_HttpCtxKeyValueStr(context, "protocol", r.protocol, sizeof r.protocol);
  // Posted without a wait, so 0 tells the phone that the request was handed on, not that it was
  // applied.
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_SET_INFORMATION, sizeof r, &r);
  return 0;
}

int GetStatus(void* context, const char*) {
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, 0, nullptr, nullptr)) return -1;
  const DeviceStatusRecord r = StatusCopy();
  Json j;
  j.Int("recmode", r.recmode);
  j.Int("gpsstatus", r.gpsstatus);
  j.Int("voltage", r.voltage);
  j.Int("temperature", r.temperature);
  j.Int("g_sensor_x", r.g_sensor_x);
  j.Int("g_sensor_y", r.g_sensor_y);
  j.Int("g_sensor_z", r.g_sensor_z);
  j.Int("rearcam", r.rearcam);
  j.Int("degree", r.degree);
  j.Text("speedcamver", r.speedcamver);
  j.Text("ssid", r.ssid);
  j.Int("drivemode", r.drivemode);
  return j.Respond(context);
}

// The same status record as GetStatus, written as an HTML page for reading by eye.
int GetStatusFactory(void* context, const char*) {
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_GET_STATUS, 0, nullptr, nullptr)) return -1;
  const DeviceStatusRecord r = StatusCopy();
  char* page = static_cast<char*>(malloc(1024));
  if (!page) return Refuse("malloc(1024) failed!\n");
  struct tm now = {};
  time_t t = Clock_GetSystemTime();
  // gmtime_r applies no time zone, so the page shows the system clock's value as UTC.
  gmtime_r(&t, &now);
  char when[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 2024-01.
  snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
           now.tm_hour, now.tm_min, now.tm_sec);
  // snprintf cuts the page at 1024 bytes with its terminator. Voltage is held in hundredths: 1234
  // divided by 100.0 prints as 12.3.
  snprintf(page, 1024,
           "<html>\n<head>\n<style> .largefont { font-size: xx-large; } </style>\n</head>\n<body>\n"
           "<p class=\"largefont\"> TIME       : %s </p>\n"
           "<p class=\"largefont\"> GPS        : %s </p>\n"
           "<p class=\"largefont\"> G-SENSOR   : %d, %d, %d </p>\n"
           "<p class=\"largefont\"> REAR CAM   : %s </p>\n"
           "<p class=\"largefont\"> VOLTAGE    : %.1f </p>\n"
           "<p class=\"largefont\"> TEMPERATURE: %d </p>\n"
           "</body>\n</html>\n",
           when, r.gpsstatus >= 1 ? "ON" : "OFF", r.g_sensor_x, r.g_sensor_y, r.g_sensor_z,
           r.rearcam >= 1 ? "ON" : "OFF", r.voltage / 100.0, r.temperature);
  // The result is kept in a variable so that the page can be freed after the response on both
  // outcomes.
  int result = JNX_HttpCtxRespondHtml(context, page) ? 0 : -1;
  free(page);
  return result;
}

int GetConfiguration(void* context, const char*) {
  // Reading the settings first brings a running recording to a stop. The state becomes 0 only once
  // the stop is answered, and SetConfiguration later accepts nothing but state 0.
  if (g_recording.load() == 2) {
    if (!WaitedPostInt(IPC_MSG_ID_ROADCTL_NETWORK_RECORD_STOP_REQUEST, 0, nullptr)) return -1;
    RECORD_NET_SetRecording(0);
  }
  thumb_db_close_all();
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_GET_CONFIGURATION, 0, nullptr, nullptr)) return -1;
  const NETDEVICE_CONFIG r = ConfigCopy();
  // The key table gives each setting's name, byte offset, size and kind, so one loop serves the
  // whole record. A new setting needs a table row, not code here.
  const char* base = reinterpret_cast<const char*>(&r);
  Json j;
  for (const NetDeviceConfigKey& k : kNetDeviceConfigKeys) {
    if (k.text) {
      // strnlen stops at the field size, so text that fills its field without a terminator does
      // not run into the next one.
      j.Text(k.name, std::string(base + k.offset, strnlen(base + k.offset, k.size)));
    } else {
      int32_t v;
      // memcpy reads the number without relying on the alignment or type of the byte pointer.
      memcpy(&v, base + k.offset, sizeof v);
      j.Int(k.name, v);
    }
  }
  return j.Respond(context);
}

int SetConfiguration(void* context, const char*) {
  // Needs state 0; a recording that is still starting (1) is refused just like a running one (2).
  if (g_recording.load() != 0) return Refuse("Recording Now! Stop recording first!\n");
  NETDEVICE_CONFIG r;
  memset(&r, 0, sizeof r);
  char* base = reinterpret_cast<char*>(&r);
  for (const NetDeviceConfigKey& k : kNetDeviceConfigKeys) {
    if (k.text) {
      JNX_HttpCtxKeyValueStr(context, k.name, base + k.offset, static_cast<int>(k.size));
    } else {
      // A number the phone leaves out is sent as -1, so it can be told from a given 0. A missing
      // text stays empty.
      int32_t v = -1;
      JNX_HttpCtxKeyValueInt(context, k.name, &v);
      memcpy(base + k.offset, &v, sizeof v);
    }
  }
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_SET_CONFIGURATION, sizeof r, &r);
  return 0;
}

int SetNetwork(void* context, const char*) {
  if (g_recording.load() != 0) return Refuse("Recording Now! Stop recording first!\n");
  NETDEVICE_NETCONFIG r;
  memset(&r, 0, sizeof r);
  JNX_HttpCtxKeyValueStr(context, "id", r.ssid, sizeof r.ssid);
  JNX_HttpCtxKeyValueStr(context, "password", r.password, sizeof r.password);
  // Both limits must hold: a name of at least one character and a password of at least 8. Seven
  // characters are refused, eight pass.
  const bool ok = r.ssid[0] && strnlen(r.password, sizeof r.password) >= static_cast<size_t>(kPassphraseMin);
  if (!ok) {
    // Only the name is logged, here and below; the password stays out of the log.
    RecordLog(-1, "Invalid access point name or password (name: %s)\n", FieldText(r.ssid).c_str());
    memset(&r, 0, sizeof r);
    return -1;
  }
  RecordLog(0, "New access point name: %s\n", FieldText(r.ssid).c_str());
  RECORD_NET_AppPost(IPC_MSG_ID_ROADCTL_NETWORK_SET_NETCONFIGURATION, sizeof r, &r);
  // The local record holds the new password, so it is cleared once posted, as on the refusal path.
  memset(&r, 0, sizeof r);
  return 0;
}

int LdwsLineGet(void* context, const char*) {
  if (!WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_GET, 0, nullptr, nullptr)) return -1;
  const LdwsCalibration r = LdwsCopy();
  // The stored copy is all zeros until a first calibration arrives, so a zero size means there is
  // nothing usable to send.
  if (r.width == 0 || r.height == 0) return Refuse("width or height is zero!!\n");
  Json j;
  j.Int("width", r.width);
  j.Int("height", r.height);
  j.Int("horizon-y", r.horizon);
  j.Int("bonnet-y", r.bonnet);
  j.Int("center-x", r.center);
  return j.Respond(context);
}

int LdwsLineSet(void* context, const char*) {
  LdwsCalibration r;
  memset(&r, 0, sizeof r);
  JNX_HttpCtxKeyValueInt(context, "width", &r.width);
  JNX_HttpCtxKeyValueInt(context, "height", &r.height);
  JNX_HttpCtxKeyValueInt(context, "horizon-y", &r.horizon);
  JNX_HttpCtxKeyValueInt(context, "bonnet-y", &r.bonnet);
  JNX_HttpCtxKeyValueInt(context, "center-x", &r.center);
  // Missing numbers stay 0, so leaving out width or height ends here, while a missing line
  // position is sent on as 0.
  if (r.width == 0 || r.height == 0) return Refuse("width or height is zero!!\n");
  // Unlike the other setters of this handler group, this one waits, so 0 means that the controller
  // answered.
  return WaitedPost(IPC_MSG_ID_ROADCTL_NETWORK_LDWS_LINE_SET, sizeof r, &r, nullptr) ? 0 : -1;
}

const NetEndpoint kEndpoints[] = {
    {"/verifypassword", VerifyPassword},   {"/keepalive", KeepAlive},
    {"/getinformation", GetInformation},   {"/setinformation", SetInformation},
    {"/getstatus", GetStatus},             {"/getstatusfactory", GetStatusFactory},
    {"/getconfiguration", GetConfiguration}, {"/setconfiguration", SetConfiguration},
    {"/setnetwork", SetNetwork},           {"/ldwslineget", LdwsLineGet},
    {"/ldwslineset", LdwsLineSet},
};

// Exact, case-sensitive match, this file's table first and the command table second. The result
// points into a static table and is not to be freed.
const NetEndpoint* Find(const char* path) {
  for (const NetEndpoint& e : kEndpoints)
    if (strcmp(e.path, path) == 0) return &e;
  for (int i = 0; i < kCommandEndpointCount; ++i)
    if (strcmp(kCommandEndpoints[i].path, path) == 0) return &kCommandEndpoints[i];
  return nullptr;
}

}  // namespace

namespace recnet {

int WaitedPostInt(int id, int32_t param, int* value) { return WaitedPost(id, sizeof param, &param, value); }

}  // namespace recnet

// Runs every request in a fixed order: look up the path, check the session, call the handler. A
// null path becomes "", which matches no endpoint. Unknown paths give 400 before the session is
// looked at, while refusals and handler failures give -1.
int RECORD_NET_HttpContextProc(void* context, const char* path) {
  if (!path) path = "";
  RecordLog(0, "\033[33m[HTTP] %s\033[0m\n", path);
  // "/verifypassword" has to stay exempt from the session rule, because it is what raises
  // g_verified. For the rest the flag alone is not enough: the request must also come from the
  // session's own peer.
  const NetEndpoint* e = Find(path);
  int result;
  if (!e) {
    result = 400;
  } else if (strcmp(path, "/verifypassword") != 0 && !(g_verified.load() && JNX_HttpCtxIsSessionPeer(context))) {
    // One phone holds the session: nobody else on the access point gets in.
    result = -1;
  } else {
    result = e->handle(context, path);
  }
  if (result != 0) RecordLog(-1, "[HTTP] %s error!\n", path);
  return result;
}
