// Recording fake of the HTTP and streaming layer.
#include "fake_seams.h"
#include "roadrec/record_net.h"

int RECORD_NET_StreamReset(void) {
  FakeRecord("RECORD_NET_StreamReset");
  return 1;
}

int RECORD_NET_StreamStop(void) {
  FakeRecord("RECORD_NET_StreamStop");
  return 0;
}

int RECORD_NET_HttpStop(void) {
  FakeRecord("RECORD_NET_HttpStop");
  return 0;
}
