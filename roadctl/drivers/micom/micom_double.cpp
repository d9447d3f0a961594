// The recording double of CMicom for the state-machine tests: its shape
// without a thread, and what a caller could use recorded in the call log.
#include "drivers/micom/micom.h"

#include <string.h>

#include "call_log.h"

using ctltest::RecordCall;

// The queue mutex stays uninitialised: nothing defined here touches the queue, and QueuePush or
// QueuePop have no definition in this double.
CMicom::CMicom(int id, const char* name) : CDriver(id, name, "BB_DEBUG_MICOM") {}
CMicom::~CMicom() { Destroy(); }
int CMicom::Init() { return RecordCall(1, "CMicom::Init()"); }
int CMicom::Exit() { return RecordCall(1, "CMicom::Exit()"); }
int CMicom::Enable() { return RecordCall(1, "CMicom::Enable()"); }
int CMicom::Disable() { return RecordCall(1, "CMicom::Disable()"); }
int CMicom::SendCommand(unsigned char cmd) { return RecordCall(1, "CMicom::SendCommand(%d)", cmd); }
int CMicom::SendCommand(unsigned char cmd, unsigned char reg, unsigned char data) {
  return RecordCall(1, "CMicom::SendCommand(%d, %d, %d)", cmd, reg, data);
}
// MicomCommandSendDone is inline in the header and calls this, so it appears in the log under this
// name.
int CMicom::QueueEmpty() { return RecordCall(0, "CMicom::QueueEmpty()"); }
// The values passed here and in the next four getters match what the real driver reports after
// construction.
int CMicom::GetMicomReady() { return RecordCall(1, "CMicom::GetMicomReady()"); }
int CMicom::GetMicomKey() { return RecordCall(0, "CMicom::GetMicomKey()"); }
int CMicom::GetMicomACC() { return RecordCall(1, "CMicom::GetMicomACC()"); }
int CMicom::GetMicomDC() { return RecordCall(1, "CMicom::GetMicomDC()"); }
int CMicom::GetMicomTemperature() { return RecordCall(0, "CMicom::GetMicomTemperature()"); }
void CMicom::GetVersion(char* out) {
  RecordCall(0, "CMicom::GetVersion()");
  // Only the text and its terminator are written, five bytes, where the real driver fills twelve.
  if (out) strcpy(out, "0.00");
}
// A null path is logged as "-", since a null pointer must not be formatted with %s.
int CMicom::MicomUpgrade(const char* path) { return RecordCall(1, "CMicom::MicomUpgrade(%s)", path ? path : "-"); }
