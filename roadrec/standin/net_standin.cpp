// Stand-in of the HTTP and streaming layer until it exists.
#include "roadrec/record_log.h"
#include "roadrec/record_seams.h"

int RECORD_NET_StreamReset(void) {
  RecordLog(1, "RECORD_NET_StreamReset: no network session (stand-in)\n");
  return 1;
}
