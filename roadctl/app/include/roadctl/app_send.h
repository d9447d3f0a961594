// Everything the controller sends: the senders on the shared queue (the
// recorder's command queue 4000 and its mailboxes, the player 3000, the Wi-Fi
// process 9000, the file-transfer queue 5000) and the posts on its own
// private queue (type 100 to the state machine, type 1000 to the ADAS thread).
//
// Results: 1 when the message was queued, 0 when it was refused (logged) or
// could not be queued. No caller has to check them.
#pragma once

#include <cstddef>
#include <cstdint>

// The posts of type 100 (AppUiCommand, ...) belong to the message layer.
#include "roadctl/posts/app_posts.h"

struct GPS_SENSITIVITY;
struct SPEEDCAM_INFO;

// ---- Shared queue ----

// (4000, id) with the controller's whole ROADREC_INFO (772 bytes), copied
// and sent under AppRecordInfoMutex. Log at level 3.
int AppRecordIPCCommand(int32_t id);
// (4000, id) with length bytes of data (338 user data, 128 script, 4 one
// value). More than 800 bytes is refused. Log at level 3.
int AppRecordIPCUserDataCommand(int32_t id, const void* data, int length);
// (4000, 4055) with the stored StreamInfo (480 bytes), copied under
// AppRecordInfoMutex. No log.
int AppRecordIPCStreamInfoCommand();
// (type, id): with length bytes of data when length != 0 and data is given,
// else size 0. More than 800 bytes, or a negative length, is refused. No log.
int AppRecordIPCStreamingInfoCommand(int32_t type, int32_t id, int length, const void* data);
// (3000, id), size 0. Log at level 3.
int AppPlayerIPCCommand(int32_t id);
// (9000, id) with size bytes of data when data is given and size > 0. More
// than 800 bytes is refused. Log at level 3.
int AppConnectIPCDataCommand(int32_t id, int size, const void* data);
// (5000, id): the file type, then the name without its NUL; size 4 + the
// name's length. A name longer than 795 characters is refused. Log at level 0.
int AppWifiIPCFileCommand(int32_t id, int32_t fileType, const char* name);
// (5000, id) with size bytes of data as AppConnectIPCDataCommand. Log at level 3.
int AppWifiIPCDataCommand(int32_t id, int size, const void* data);

// ---- Private queue, type 1000: the ADAS thread ----

int AppAdasCommand(int32_t id);
int AppAdasParamCommand(int32_t id, int32_t p);
int AppAdas2ParamCommand(int32_t id, int32_t p1, int32_t p2);

// ---- Callbacks and wrappers ----

// The user-data driver's callback: sends the record as 4042 once the
// recorder has reported (ROADREC_INFO.recordStatus != -1), else drops it. 0.
int AppRecordUserDataCallBack(const void* data, int length);
// Status LED mode 8, then 4025 with the record. AppRecordIPCCommand's result.
int AppRecordGsensorEventStart();

// ---- GUI notifications ----
// This configuration has no display: they send nothing.
void AppGuiIPCNotificationCommand(int32_t id);
void AppGuiIPCNotificationParamCommand(int32_t id, int32_t p);
void AppGuiIPCCommand(int32_t id);
void AppGuiIPCParamCommand(int32_t id, int32_t p);
void AppGuiIPC2ParamsCommand(int32_t id, int32_t p1, int32_t p2);
void AppGuiIPCGPSSenseParamCommand(int32_t id, const GPS_SENSITIVITY* sense);
void AppGuiSpeedCamIPCCommand(int32_t id, const SPEEDCAM_INFO& camera);
