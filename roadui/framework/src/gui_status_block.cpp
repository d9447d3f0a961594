// The shared status blocks, the park-event record and the play-list scan.
#include "roadui/gui_status_block.h"

#include <cstring>

#include "roadui/gui_log.h"
#include "roadui/gui_player.h"

namespace {

// These blocks are handed out by address through the getters below, so a change made through one
// pointer shows to all holders of that block.
ROADCTL_INFO g_app;
ROADPLAY_INFO g_player;
GPS_SENSITIVITY g_gps_sense;

// The last park event, separate from the three blocks. The counts and times mean something only
// while present is above 0; it starts at 0 and no function here sets it back once a record is
// stored.
struct ParkEventRecord {
  int32_t present = 0;
  int32_t gsensorEvents = 0;
  int32_t motionEvents = 0;
  BB_TM start{};
  BB_TM end{};
};
ParkEventRecord g_park_event;

}  // namespace

// Zeroes the blocks in place, so pointers taken earlier from the getters stay valid and simply
// read zeros. The park-event record is left alone and outlives this call.
void GuiStatusBlocksClear() {
  memset(&g_app, 0, sizeof(g_app));
  memset(&g_player, 0, sizeof(g_player));
  memset(&g_gps_sense, 0, sizeof(g_gps_sense));
}

// The three getters return static storage: the pointer is never null, must not be freed, and shows
// the current contents rather than a snapshot.
ROADCTL_INFO* GetBlackBoxAppInfo() { return &g_app; }
ROADPLAY_INFO* GetBlackBoxPlayerInfo() { return &g_player; }
GPS_SENSITIVITY* GetBlackBoxGPSSensitivityInfo() { return &g_gps_sense; }

void GuiAppInfoDebug(const ROADCTL_INFO* info) {
  if (!info) return;
  // The version text is bounded by its field, not by a NUL.
  char version[sizeof(info->version) + 1];
  // The buffer is one byte longer than the field, so a version that fills the field to its last
  // byte still gets its terminator and prints whole.
  memcpy(version, info->version, sizeof(info->version));
  version[sizeof(info->version)] = '\0';
  GuiDebugPrint(4, "app version      - %s\n", version);
  GuiDebugPrint(4, "app powerStatus  - %d\n", info->powerStatus);
  GuiDebugPrint(4, "app recordMode   - %d\n", info->recordMode);
  GuiDebugPrint(4, "app recordStatus - %d\n", info->recordStatus);
  GuiDebugPrint(4, "app eventStatus  - %d\n", info->eventStatus);
  GuiDebugPrint(4, "app playEnter    - %d\n", info->play);
  GuiDebugPrint(4, "app settingEnter - %d\n", info->setting);
  GuiDebugPrint(4, "app snapshotStatus-%d\n", info->snapshotStatus);
  GuiDebugPrint(4, "app parkGsensorEventNum- %d\n", info->parkEventGsensor);
  GuiDebugPrint(4, "app parkMotionEventNum - %d\n", info->parkEventMotion);
  GuiDebugPrint(4, "app rearConnect  - %d\n", info->rearConnected);
  GuiDebugPrint(4, "app rearNum      - %d\n", info->rearCount);
  GuiDebugPrint(4, "app gpsStatus    - %d\n", info->gpsState);
  // The 3 is a minimum width for the entire number, not for its integer part, so only the four
  // decimals matter here: 37.5 prints as 37.5000.
  GuiDebugPrint(4, "app gpsLatitude  - %3.4f\n", static_cast<double>(info->latitude));
  GuiDebugPrint(4, "app gpsLongitude - %3.4f\n", static_cast<double>(info->longitude));
  GuiDebugPrint(4, "app gpsSpeed     - %3.4f\n", static_cast<double>(info->speed));
  GuiDebugPrint(4, "app accStatus    - %d\n", info->accStatus);
  GuiDebugPrint(4, "app voltageType  - %d\n", info->voltageType);
  GuiDebugPrint(4, "app voltageLevel - %2.1f\n", static_cast<double>(info->voltage));
  GuiDebugPrint(4, "app sdStatus     - %d\n", info->sdStatus);
  GuiDebugPrint(4, "app gsensorX     - %3.4f\n", static_cast<double>(info->gX));
  GuiDebugPrint(4, "app gsensorY     - %3.4f\n", static_cast<double>(info->gY));
  GuiDebugPrint(4, "app gsensorZ     - %3.4f\n", static_cast<double>(info->gZ));
  for (int i = 0; i < 3; ++i) GuiDebugPrint(4, "app rawRearStatus[%d]- %d\n", i, info->rearStatusRaw[i]);
  GuiDebugPrint(4, "app rawAccStatus - %d\n", info->accRaw);
  GuiDebugPrint(4, "app rawDcStatus  - %d\n", info->dcRaw);
}

// Replaces the earlier record completely; counts are not added up. The presence mark is written
// after the fields.
void SetParkEventInfo(int gsensorEvents, int motionEvents, BB_TM start, BB_TM end) {
  g_park_event.gsensorEvents = gsensorEvents;
  g_park_event.motionEvents = motionEvents;
  g_park_event.start = start;
  g_park_event.end = end;
  g_park_event.present = 1;
}

// Each output may be null and is then skipped. Before the first SetParkEventInfo the outputs are
// zeros, which only CheckParkEventInfoSave can tell from a stored record of zeros.
void GetParkEventInfo(int* gsensorEvents, int* motionEvents, BB_TM* start, BB_TM* end) {
  if (gsensorEvents) *gsensorEvents = g_park_event.gsensorEvents;
  if (motionEvents) *motionEvents = g_park_event.motionEvents;
  if (start) *start = g_park_event.start;
  if (end) *end = g_park_event.end;
}

int CheckParkEventInfoSave() { return g_park_event.present > 0 ? 1 : 0; }

// The scan takes no argument, so the list type has to be set before it starts.
void PlayerFileScan(int listType) {
  GuiPlayerSetListType(listType);
  GuiPlayListFileScan();
}
