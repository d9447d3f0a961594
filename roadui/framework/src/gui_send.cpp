// Senders of single inter-process messages, each built on the caller's stack.
#include "common/ipc_helpers.h"
#include "common/ipc_ids.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"

// Builds one message per call, adds its number or record where it has one, and sends it. The
// message type picks the receiver's group: the GUI's own timer message, the player, the control
// program or the recorder. The public functions are thin wrappers that log at level 3 and differ
// in type and payload. None of them reports whether the send worked; the 1 returned here is
// constant.
int GuiTimerCallback(long timerId) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADUI - IPC_MSG_ID_ROADUI_TIMER : %d\n", static_cast<int>(timerId));
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADUI, IPC_MSG_ID_ROADUI_TIMER);
  IpcPutInt(&m, static_cast<int32_t>(timerId));
  IPCMessageSend(m);
  return 1;
}

void GuiIPCCommand(int id) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADUI - %d\n", id);
  IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADUI, id));
}

void GuiPlayerIPCCommand(int id) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADPLAY - %d\n", id);
  IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADPLAY, id));
}

void GuiPlayerIPCParamCommand(int id, int p) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADPLAY param - %d, %d\n", id, p);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADPLAY, id);
  // The payload has to be in the message before it is sent, as IPCMessageSend takes the message as
  // it stands.
  IpcPutInt(&m, p);
  IPCMessageSend(m);
}

namespace {

// One record to roadplay, logged as a play command.
template <class T>
void SendPlayerRecord(int id, const T& record) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADPLAY play - %d\n", id);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADPLAY, id);
  // A template, so play, zoom and capture records share one path and each is packed with its own
  // type.
  IpcPutRecord(&m, record);
  IPCMessageSend(m);
}

}  // namespace

void GuiPlayerIPCPlayCommand(int id, const ROADPLAY_INFO* info) {
  // A play command without its record is dropped, not sent empty.
  if (!info) {
    GuiDebugPrint(-1, "GuiPlayerIPCPlayCommand: no record; %d not sent\n", id);
    return;
  }
  SendPlayerRecord(id, *info);
}

void GuiPlayerIPCZoomCommand(int id, ROADPLAY_ZOOM zoom) { SendPlayerRecord(id, zoom); }

void GuiPlayerIPCCaptureCommand(int id, ROADPLAY_CAPTURE capture) { SendPlayerRecord(id, capture); }

void GuiAppIPCCommand(int id) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADCTL - %d\n", id);
  IPCMessageSend(IpcMake(IPC_MSG_TYPE_ROADCTL, id));
}

void GuiAppIPCParamCommand(int id, int p) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADCTL param - %d, %d\n", id, p);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPutInt(&m, p);
  IPCMessageSend(m);
}

void GuiAppIPC2ParamCommand(int id, int p1, int p2) {
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADCTL param - %d, %d, %d\n", id, p1, p2);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADCTL, id);
  IpcPut2Int(&m, p1, p2);
  IPCMessageSend(m);
}

void GuiRecordFileRemoveCommand(int id, const REMOVE_FILE_INFO* info) {
  if (!info) {
    GuiDebugPrint(-1, "GuiRecordFileRemoveCommand: no record; %d not sent\n", id);
    return;
  }
  // The precision limits the print to the size of the path field, so a path that fills it without
  // a terminator is not read past its end.
  GuiDebugPrint(3, "IPC_MSG_TYPE_ROADREC : %.*s\n", static_cast<int>(sizeof(info->path)), info->path);
  IPC_MESSAGE m = IpcMake(IPC_MSG_TYPE_ROADREC, id);
  IpcPutRecord(&m, *info);
  IPCMessageSend(m);
}

// An alive message has no payload; its id alone carries the meaning.
void GuiSendAliveMsg() { GuiAppIPCCommand(IPC_MSG_ID_ROADCTL_GUI_ALIVE); }
