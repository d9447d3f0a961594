// The recorder's HTTP and streaming layer: the phone's HTTP server and the
// stream over the recorder, started by the pipeline's start, and the session
// reset of the record thread. The program links the stand-in
// (standin/net_standin.cpp) until the layer is built; the tests link a
// recording fake.
#pragma once

#include <cstdint>

#include "libjnxhttp/libjnxhttp.h"

// The controller reset the phone's network session.
int RECORD_NET_StreamReset(void);
// The phone's HTTP server: its settings as the server library takes them
// (copied by RECORD_NET_HttpStart), the request handler (0, -1, or 400 for
// an unknown path) and the session time-out handler.
typedef JNX_HTTP_SETTINGS RECORD_NET_HTTP_SETTINGS;
int RECORD_NET_HttpContextProc(void* context, const char* path);
void RECORD_NET_HttpSessionTimeoutCB(void);
// Start the mailbox thread with the HTTP server and the streaming thread
// over the recorder (0, or -1 when no thread could start; a running thread
// is left as it is).
int RECORD_NET_HttpStart(const RECORD_NET_HTTP_SETTINGS* settings);
struct PVXBB_Context;
int RECORD_NET_StreamStart(PVXBB_Context* recorder);
