// Stand-in of the HTTP and streaming layer until it exists.
#include "roadrec/record_log.h"
#include "roadrec/record_net.h"

int RECORD_NET_StreamReset(void) {
  RecordLog(1, "RECORD_NET_StreamReset: no network session (stand-in)\n");
  return 1;
}

// Every request is answered 400, the HTTP status for a bad request, whatever its path. A null path
// is logged as empty text.
int RECORD_NET_HttpContextProc(void*, const char* path) {
  RecordLog(-1, "[HTTP] %s error! (stand-in)\n", path ? path : "");
  return 400;
}

void RECORD_NET_HttpSessionTimeoutCB(void) { RecordLog(1, "RECORD_NET_HttpSessionTimeoutCB (stand-in)\n"); }

// Returns 0 because nothing was started. Settings may be null, in which case the port is logged as
// 0.
int RECORD_NET_HttpStart(const RECORD_NET_HTTP_SETTINGS* settings) {
  RecordLog(1, "RECORD_NET_HttpStart(port %d): no HTTP server (stand-in)\n", settings ? settings->port : 0);
  return 0;
}

int RECORD_NET_StreamStart(PVXBB_Context*) {
  RecordLog(1, "RECORD_NET_StreamStart: no streaming (stand-in)\n");
  return 0;
}
