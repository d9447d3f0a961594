// The three SetAppID forms: leave the active application, make the new one
// active (the GPS-reception screen in place of the live screen while the
// application block's GPS-reception flag is set) and enter it.
#include "app_list_state.h"
#include "roadui/gui_app.h"
#include "roadui/gui_log.h"
#include "roadui/gui_status_block.h"
#include "roadui/screens/ks_integrity.h"
#include "roadui/screens/notification.h"
#include "roadui/screens/recording.h"

namespace {

// Refuses (logged) an id that names no created application.
bool Refused(const char* form, int id) {
  if (GuiAppCreated(id)) return false;
  GuiDebugPrint(-1, "%s - no application of id %d; the active one stays %d\n", form, id, GetAppID());
  return true;
}

// Exit of the active application, then id (or its GPS redirect) active: 1
// when the redirect was taken.
bool Switch(int id) {
  int active = GetAppID();
  if (GuiAppCreated(active)) appList[active]->Exit();
  bool redirect = id == GUI_APP_ID_RECORDING && GetBlackBoxAppInfo()->gpsSenseLog != 0 &&
                  GuiAppCreated(GUI_APP_ID_GPSSENSE);
  GuiAppSetActive(redirect ? GUI_APP_ID_GPSSENSE : id);
  return redirect;
}

}  // namespace

void SetAppID(int id) {
  if (Refused("SetAppID", id)) return;
  GuiDebugPrint(0, "Active App ID Changed. %d -> %d\n", GetAppID(), id);
  Switch(id);
  appList[GetAppID()]->Reload();
}

void SetAppID(int id, int loadType) {
  if (Refused("SetAppID", id)) return;
  GuiDebugPrint(0, "Active App ID Changed. %d -> %d. loadType:%d\n", GetAppID(), id, loadType);
  if (Switch(id)) {
    appList[GetAppID()]->Reload();
    return;
  }
  if (id == GUI_APP_ID_NOTIFICATION && notificationApp)
    notificationApp->Reload(loadType, 0);
  else if (id == GUI_APP_ID_RECORDING && recordingApp)
    recordingApp->Reload(loadType);
  else if (id == GUI_APP_ID_KSINTEGRITY && ksIntegrityApp)
    ksIntegrityApp->Reload(loadType);
  else
    appList[id]->Reload();
}

void SetAppIDParam(int id, int loadType, int param) {
  if (Refused("SetAppIDParam", id)) return;
  GuiDebugPrint(0, "Active App ID Changed. %d -> %d. loadType:%d, param:%d\n", GetAppID(), id, loadType, param);
  if (Switch(id)) {
    appList[GetAppID()]->Reload();
    return;
  }
  if (id == GUI_APP_ID_NOTIFICATION && notificationApp)
    notificationApp->Reload(loadType, param);
  else
    appList[id]->Reload();
}
