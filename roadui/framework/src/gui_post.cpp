// Posters of the GUI requests (private type 200) and of the main loop's
// control messages (type 100).
#include <cstring>

#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"

namespace {

// A heap copy of the record, posted with its length.
template <class T>
void PostCopy(int id, const T& record) {
  void* copy = bbMemAlloc(sizeof(T));
  memcpy(copy, &record, sizeof(T));
  SystemMessageSend(GUI_MSG_TYPE_UI, id, 0, static_cast<int>(sizeof(T)), copy);
}

}  // namespace

void GuiCommand(int id) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI - %d\n", id);
  SystemMessageSend(GUI_MSG_TYPE_UI, id, 0, 0, nullptr);
}

void GuiParamCommand(int id, int p) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI param - %d, %d\n", id, p);
  SystemMessageSend(GUI_MSG_TYPE_UI, id, p, 0, nullptr);
}

void Gui2ParamCommand(int id, int p1, int p2) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI param - %d, %d, %d\n", id, p1, p2);
  SystemMessageSend(GUI_MSG_TYPE_UI, id, p1, p2, nullptr);
}

// Each play request has its own copy, so a second one posted before
// GuiThread took the first cannot overwrite it.
void GuiPlayCommand(int id, ROADPLAY_INFO info) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  PostCopy(id, info);
}

void GuiZoomCommand(int id, ROADPLAY_ZOOM zoom) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  PostCopy(id, zoom);
}

void GuiPlayCaptureCommand(int id, ROADPLAY_CAPTURE capture) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_UI play - %d\n", id);
  PostCopy(id, capture);
}

void GuiFileRemoveCommand(int id, const REMOVE_FILE_INFO* info) {
  if (!info) {
    GuiDebugPrint(-1, "GuiFileRemoveCommand: no record\n");
    SystemMessageSend(GUI_MSG_TYPE_UI, id, 0, 0, nullptr);
    return;
  }
  GuiDebugPrint(3, "GuiFileRemoveCommand : %.*s\n", static_cast<int>(sizeof(info->path)), info->path);
  PostCopy(id, *info);
}

void GuiSystemCommand(int id) {
  GuiDebugPrint(3, "GUI_MSG_TYPE_SYSTEM - %d\n", id);
  SystemMessageSend(GUI_MSG_TYPE_SYSTEM, id, 0, 0, nullptr);
}
