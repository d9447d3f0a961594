// The recorder's HTTP and streaming layer (roadrec_net): the phone's HTTP
// request handler, the mailbox thread that owns the server and takes the
// controller's answers (queue 7000), the streaming thread (queue 8000), the
// session reset of the record thread and the flags of the phone side. The
// tests of other layers link a recording fake.
#pragma once

#include <cstdint>

#include "libjnxhttp/libjnxhttp.h"

// The controller reset the phone's network session: live and VOD stop and a
// recording start are posted, answered once, and the recording state is 2.
int RECORD_NET_StreamReset(void);
// The phone's HTTP server: its settings as the server library takes them
// (copied by RECORD_NET_HttpStart), the request handler (0, -1, or 400 for
// an unknown path) and the session time-out handler.
typedef JNX_HTTP_SETTINGS RECORD_NET_HTTP_SETTINGS;
int RECORD_NET_HttpContextProc(void* context, const char* path);
void RECORD_NET_HttpSessionTimeoutCB(void);
// Start the mailbox thread with the HTTP server and the streaming thread
// over the recorder (0, or -1 when no thread could start; a running thread
// is left as it is). The stops end their thread (the mailbox's destroys the
// server); 0.
int RECORD_NET_HttpStart(const RECORD_NET_HTTP_SETTINGS* settings);
int RECORD_NET_HttpStop(void);
struct PVXBB_Context;
int RECORD_NET_StreamStart(PVXBB_Context* recorder);
int RECORD_NET_StreamStop(void);
// Renews the server's session when a server runs.
void RECORD_NET_HttpSessionKeep(int seconds);

// A request to the controller: type 1000, id, size bytes of data (0 when
// data is null; at most 800). > 0 when queued.
int RECORD_NET_AppPost(int32_t id, int size, const void* data);

// The phone side's flags: recording state (0 stopped by the phone, 1 start
// requested, 2 recording; 2 at start) and VOD running, written under the
// network mutex; the file-list busy flag of the file endpoints.
void RECORD_NET_SetRecording(int value);
int RECORD_NET_GetRecording(void);
void RECORD_NET_SetVodRunning(int value);
int RECORD_NET_GetVodRunning(void);
void RECORD_NET_SetFileListBusy(int value);
int RECORD_NET_GetFileListBusy(void);
void RECORD_NET_SetVodListRenewFlag(void);

// The list callback of a file stream: the index-th file of the current
// play list.
const char* RECORD_NET_VodListGet(int index);

// Tests: the seconds a request waits for the controller's answer (20).
void RECORD_NET_SetAnswerWaitSeconds(int seconds);
