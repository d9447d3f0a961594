// Senders to the shared queue and posts on the private queue.
#include <cstring>

#include "common/field_text.h"
#include "common/ipc_helpers.h"
#include "common/process.h"
#include "common/wire_tm.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"

// Packs values into messages for two destinations. The IPC functions make an IPC_MESSAGE, fill its
// data through a helper and pass it to IPCMessageSend, while the others go through
// SystemMessageSend with a record or system type. No function returns a result, so a caller cannot
// learn from here whether a message arrived. This one attaches a copy of the whole record info, so
// the report carries the state at that moment.
void RecordAppIPCCommand(int32_t id) {
  RecordLog(4, "IPC_MSG_TYPE_ROADCTL : %d\n", id);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  ROADREC_INFO info;
  RecordCopyInfo(&info);
  IpcPutRecord(&m, info);
  IPCMessageSend(m);
}

void RecordAppIPCParamCommand(int32_t id, int32_t param) {
  RecordLog(-1, "IPC_MSG_TYPE_ROADCTL : command:%d, param:%d\n", id, param);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutInt(&m, param);
  IPCMessageSend(m);
}

void RecordAppIPC2ParamCommand(int32_t id, int32_t param1, int32_t param2) {
  RecordLog(4, "IPC_MSG_TYPE_ROADCTL : command:%d, param1:%d, param2:%d\n", id, param1, param2);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPut2Int(&m, param1, param2);
  IPCMessageSend(m);
}

void RecordAppIPCRtcCommand(int32_t id, const struct tm& time) {
  RecordLog(0,
            "IPC_MSG_TYPE_ROADCTL : IPC_MSG_ID_ROADCTL_ENCODING_RTC_UPDATE(%04d/%02d/%02d-%02d:%02d:%02d)\n",
            time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  // struct tm differs between C libraries and may hold a pointer, so a separate wire form is sent.
  IpcPutRecord(&m, WireTmFromTm(time));
  IPCMessageSend(m);
}

void RecordAppIPCRecDoneCommand(int32_t id, const char* fileName) {
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutText(&m, fileName);
  // Logged after the message is filled, with m.size as the print limit, so the log shows the bytes
  // being sent and needs no terminator.
  RecordLog(-1, "IPC_MSG_TYPE_ROADCTL : RecDone:%d, filename:%.*s\n", id, m.size,
            reinterpret_cast<const char*>(m.data));
  IPCMessageSend(m);
}

void RecordAppIPCDataParamCommand(int32_t type, int32_t id, const void* data, int size) {
  // Without data nothing is sent at all, whereas RecordIPCStreamingCommand still sends the bare
  // message.
  if (!data || size <= 0) return;
  IPC_MESSAGE m = IpcMake(type, id);
  // A size that reaches the whole data field is cut to kIpcTextMax. The streaming sender may fill
  // the field completely.
  IpcPutRecord(&m, data, static_cast<size_t>(size >= IPC_MESSAGE_DATA_SIZE ? kIpcTextMax : size));
  IPCMessageSend(m);
}

void RecordIPCCommand(int32_t type, int32_t id) {
  RecordLog(4, "IPC_MSG_TYPE_ROADCTL : %d\n", id);
  IPC_MESSAGE m = IpcMake(type, id);
  static const ROADREC_INFO kZero{};
  // The zeroed record gives this message the same payload type as RecordAppIPCCommand, without any
  // live state.
  IpcPutRecord(&m, kZero);
  IPCMessageSend(m);
}

void RecordIPCStreamingCommand(int32_t type, int32_t id, int size, const void* data) {
  IPC_MESSAGE m = IpcMake(type, id);
  if (data && size > 0)
    IpcPutRecord(&m, data, static_cast<size_t>(size > IPC_MESSAGE_DATA_SIZE ? IPC_MESSAGE_DATA_SIZE : size));
  IPCMessageSend(m);
}

void RecordCommand(int32_t id) {
  RecordLog(3, "RECORD_MSG_TYPE_RECORD : %d\n", id);
  SystemMessageSend(RECORD_MSG_TYPE_RECORD, id, 0, 0, nullptr);
}

void RecordFileRemoveCommand(int32_t id, const REMOVE_FILE_INFO& record) {
  RecordLog(3, "RecordFileRemoveCommand : %s\n", FieldText(record.path).c_str());
  // The caller's record may be gone before the queue is read, so the message takes a heap copy.
  // The receiver owns it, and FileRemove in the record thread frees it.
  void* copy = bbMemAlloc(sizeof record);
  memcpy(copy, &record, sizeof record);
  SystemMessageSend(RECORD_MSG_TYPE_RECORD, id, 0, static_cast<int>(sizeof record), copy);
}

void RecordSystemParamCommand(int32_t id, int32_t param) {
  RecordLog(3, "RECORD_MSG_TYPE_SYSTEM : %d, %d\n", id, param);
  SystemMessageSend(RECORD_MSG_TYPE_SYSTEM, id, param, 0, nullptr);
}

void RecordSystemCommand(int32_t id) {
  RecordLog(3, "RECORD_MSG_TYPE_SYSTEM : %d\n", id);
  SystemMessageSend(RECORD_MSG_TYPE_SYSTEM, id, 0, 0, nullptr);
}
