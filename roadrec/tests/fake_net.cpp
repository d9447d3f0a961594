// Recording fake of the HTTP and streaming layer.
#include "fake_seams.h"
#include "roadrec/record_net.h"

int RECORD_NET_StreamReset(void) {
  FakeRecord("RECORD_NET_StreamReset");
  return 1;
}
