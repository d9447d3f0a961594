// The recording double of CTemp for the state-machine tests: its shape
// without a thread, and each declared operation recorded in the call log.
#include "drivers/temp/temp.h"

#include "call_log.h"

using ctltest::RecordCall;

CTemp::CTemp(int id, const char* name, CMicom* micom, CRtc*, CGsensor*)
    : CDriver(id, name, "BB_DEBUG_TEMP", true), micom_(micom) {}
int CTemp::Init() { return 1; }
void CTemp::Pass() {}
int CTemp::SetEventGenerate(int value) { return RecordCall(1, "CTemp::SetEventGenerate(%d)", value); }
int CTemp::SetOperationTemp(TEMP_INFO t) {
  return RecordCall(1, "CTemp::SetOperationTemp(%d, %d, %d, %d, %d, %d, %d, %d, %d)", t.powerOn, t.powerOff, t.lcdOn,
                    t.lcdOff, t.clockDown, t.clockUp, t.tempWait, t.lcdWait, t.clkWait);
}
TEMP_INFO CTemp::GetOperationTemp() { return kTempInfoDefaults; }
int CTemp::SetRecordMode(int mode) { return RecordCall(1, "CTemp::SetRecordMode(%d)", mode); }
int CTemp::IsTempValid() { return RecordCall(1, "CTemp::IsTempValid()"); }
int CTemp::GetTemp() { return RecordCall(45, "CTemp::GetTemp()"); }
int CTemp::GetStep() { return RecordCall(0, "CTemp::GetStep()"); }
int CTemp::Get_V5_Internal_Thermal_Read(int zone) {
  return RecordCall(45, "CTemp::Get_V5_Internal_Thermal_Read(%d)", zone);
}
