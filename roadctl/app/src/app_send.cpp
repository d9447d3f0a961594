// Every message the controller sends: the shared-queue senders and the posts
// to its own threads.
#include "roadctl/app_send.h"

#include <cstring>
#include <mutex>

#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "common/process.h"
#include "common/records.h"
#include "drivers/led/led.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_seam.h"
#include "roadctl/app_state.h"
#include "drivers/manager/device_drv.h"

namespace {

// The longest file name a file-transfer request carries: a NUL follows it.
constexpr int kWifiFileNameMax = static_cast<int>(sizeof(WIFI_FILE_REQUEST::name)) - 1;

// Reduces the send result to 1 for a positive value and 0 for zero or a negative one, the
// convention of the shared-queue senders below.
int Queue(const IPC_MESSAGE& m) { return IPCMessageSend(m) > 0 ? 1 : 0; }

// length bytes of data (none without data or with length 0) to (type, id).
int SendBytes(const char* fn, int32_t type, int32_t id, const void* data, int length) {
  // Checked before the message is built. A length of exactly IPC_MESSAGE_DATA_SIZE is accepted,
  // one byte more is refused.
  if (length < 0 || length > IPC_MESSAGE_DATA_SIZE) {
    AppDebug(-1, "%s: %d bytes refused for id %d (at most %d)\n", fn, length, id, IPC_MESSAGE_DATA_SIZE);
    return 0;
  }
  IPC_MESSAGE m = IpcMake(type, id);
  // With a null pointer or length 0 the message goes out with its id alone. Data that cannot be
  // stored stops the send.
  if (data && length > 0 && IpcPutRecord(&m, data, static_cast<size_t>(length)) <= 0) return 0;
  return Queue(m);
}

}  // namespace

// ---- Shared queue ----

int AppRecordIPCCommand(int32_t id) {
  AppDebug(3, "IPC_MSG_TYPE_ROADREC - command:%d, type:%d, id:%d, size:%d\n", id, IPC_MSG_TYPE_ROADREC, id,
           static_cast<int>(sizeof(ROADREC_INFO)));
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, id);
  // Held until the message is queued, so the recorder gets one consistent record. The caller must
  // not hold this lock already.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  IpcPutRecord(&m, *AppGetRecordInfo());
  return Queue(m);
}

int AppRecordIPCUserDataCommand(int32_t id, const void* data, int length) {
  AppDebug(3, "IPC_MSG_TYPE_ROADREC - user data command:%d, type:%d, id:%d, size:%d\n", id, IPC_MSG_TYPE_ROADREC,
           id, length);
  // SendBytes would send an empty message for a null pointer with a positive length, so that
  // mismatch is refused here. A null pointer with length 0 is allowed.
  if (!data && length > 0) {
    AppDebug(-1, "AppRecordIPCUserDataCommand: %d bytes refused for id %d: no data\n", length, id);
    return 0;
  }
  return SendBytes("AppRecordIPCUserDataCommand", IPC_MSG_TYPE_ROADREC, id, data, length);
}

int AppRecordIPCStreamInfoCommand() {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, IPC_MSG_ID_ROADREC_NETWORK_STREAM_INFO);
  // The stream information is guarded by the same lock as the record.
  std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
  IpcPutRecord(&m, *AppGetStreamInfo());
  return Queue(m);
}

int AppRecordIPCStreamingInfoCommand(int32_t type, int32_t id, int length, const void* data) {
  // Length and data change places on the way: this function takes the length first, SendBytes the
  // data first.
  return SendBytes("AppRecordIPCStreamingInfoCommand", type, id, data, length);
}

int AppPlayerIPCCommand(int32_t id) {
  AppDebug(3, "IPC_MSG_TYPE_ROADPLAY - %d\n", id);
  return Queue(IpcMake(IPC_MSG_TYPE_ROADPLAY, id));
}

int AppConnectIPCDataCommand(int32_t id, int size, const void* data) {
  AppDebug(3, "IPC_MSG_TYPE_CONNECT - command:%d, size:%d\n", id, size);
  return SendBytes("AppConnectIPCDataCommand", IPC_MSG_TYPE_CONNECT, id, data, size);
}

int AppWifiIPCFileCommand(int32_t id, int32_t fileType, const char* name) {
  // Tested before the log line below, which prints the name as text.
  if (!name) {
    AppDebug(-1, "AppWifiIPCFileCommand: no file name for id %d\n", id);
    return 0;
  }
  AppDebug(0, "IPC_MSG_TYPE_WIFI - command:%d, fileType:%d, filename:%s\n", id, fileType, name);
  // strnlen looks at no more than one character past the limit, so even a very long name is
  // measured in bounded time. A name of exactly kWifiFileNameMax characters passes; one more is
  // refused rather than cut short.
  if (strnlen(name, kWifiFileNameMax + 1) > static_cast<size_t>(kWifiFileNameMax)) {
    AppDebug(-1, "AppWifiIPCFileCommand: a file name of more than %d characters refused for id %d\n",
             kWifiFileNameMax, id);
    return 0;
  }
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_WIFI, id);
  // The file type goes first in the message, followed by the name.
  IpcPutIntText(&m, fileType, name);
  return Queue(m);
}

int AppWifiIPCDataCommand(int32_t id, int size, const void* data) {
  AppDebug(3, "IPC_MSG_TYPE_WIFI - command:%d, size:%d\n", id, size);
  return SendBytes("AppWifiIPCDataCommand", IPC_MSG_TYPE_WIFI, id, data, size);
}

// ---- Private queue, type 1000 ----

int AppAdasCommand(int32_t id) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d\n", id);
  // The driver-assistance commands use the private queue. They return the result of
  // SystemMessageSend unchanged, not the 1 or 0 of Queue, and unused parameters are sent as 0.
  return SystemMessageSend(APP_MSG_TYPE_ADAS, id, 0, 0, nullptr);
}

int AppAdasParamCommand(int32_t id, int32_t p) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter:%d\n", id, p);
  return SystemMessageSend(APP_MSG_TYPE_ADAS, id, p, 0, nullptr);
}

int AppAdas2ParamCommand(int32_t id, int32_t p1, int32_t p2) {
  AppDebug(3, "APP_MSG_TYPE_ADAS - %d, parameter1:%d, parameter2:%d\n", id, p1, p2);
  return SystemMessageSend(APP_MSG_TYPE_ADAS, id, p1, p2, nullptr);
}

// ---- Callbacks and wrappers ----

int AppRecordUserDataCallBack(const void* data, int length) {
  // Copied out under the lock so that the lock is free again before the data is sent.
  int32_t recordStatus;
  {
    std::lock_guard<std::mutex> lock(AppRecordInfoMutex());
    recordStatus = AppGetRecordInfo()->recordStatus;
  }
  // Until the recorder has reported once it has nowhere to put the data.
  if (recordStatus != -1) AppRecordIPCUserDataCommand(IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE, data, length);
  // The result is 0 whether the data was sent, refused or dropped, so the caller learns nothing
  // about delivery from it.
  return 0;
}

int AppRecordGsensorEventStart() {
  // The LED changes before the request is sent and stays changed if the send fails; the return
  // value reflects the send only.
  Seam().LedStatusMode(LED_STATUS_GSENSOR_EVENT);
  return AppRecordIPCCommand(IPC_MSG_ID_ROADREC_ENCODING_GSENSOR);
}

// ---- GUI notifications ----

void AppGuiIPCNotificationCommand(int32_t) {}
// The GUI notifications here have empty bodies, so calling them sends nothing.
void AppGuiIPCNotificationParamCommand(int32_t, int32_t) {}
void AppGuiIPCCommand(int32_t) {}
void AppGuiIPCParamCommand(int32_t, int32_t) {}
void AppGuiIPC2ParamsCommand(int32_t, int32_t, int32_t) {}
void AppGuiIPCGPSSenseParamCommand(int32_t, const GPS_SENSITIVITY*) {}
void AppGuiSpeedCamIPCCommand(int32_t, const SPEEDCAM_INFO&) {}
