// Recording fake of the HTTP and streaming layer.
#include "fake_seams.h"
#include "roadrec/record_seams.h"

int RECORD_NET_StreamReset(void) {
  FakeRecord("RECORD_NET_StreamReset");
  return 1;
}
