// The recording double of CAudio for the state-machine tests: its shape
// without a thread, and each operation the controller calls recorded in the
// call log (records as "(id, id2, id3, volume)"). Idle unless scripted.
#include "drivers/audio/audio.h"

#include "call_log.h"

using ctltest::RecordCall;

// Spreads the entry into the four values the "%d, %d, %d, %d" formats take, so it fits only inside
// an argument list. The argument is evaluated four times; pass a plain variable.
#define BB_WAV_ARGS(w) (w).id, (w).id2, (w).id3, (w).volume

// The speaker is dropped and Init is not called, so no thread starts and alive stays 0. Destroy
// then has nothing to join.
CAudio::CAudio(int id, CSpeaker*, const char* name) : CDriver(id, name, "BB_DEBUG_AUDIO") {}
CAudio::~CAudio() { Destroy(); }
int CAudio::Init() { return 1; }
int CAudio::GetPlayID() { return RecordCall(-1, "CAudio::GetPlayID()"); }
int CAudio::Play(WAV_FILE w) { return RecordCall(1, "CAudio::Play(%d, %d, %d, %d)", BB_WAV_ARGS(w)); }
int CAudio::HighPriorityPlay(WAV_FILE w) {
  return RecordCall(1, "CAudio::HighPriorityPlay(%d, %d, %d, %d)", BB_WAV_ARGS(w));
}
int CAudio::Delete(WAV_FILE w) { return RecordCall(1, "CAudio::Delete(%d, %d, %d, %d)", BB_WAV_ARGS(w)); }
int CAudio::DeleteAll(WAV_FILE w) { return RecordCall(1, "CAudio::DeleteAll(%d, %d, %d, %d)", BB_WAV_ARGS(w)); }
// Only the two ids are recorded, as they alone bound the range; the volumes are left out of the
// log.
int CAudio::DeleteRange(WAV_FILE first, WAV_FILE last) {
  return RecordCall(1, "CAudio::DeleteRange(%d, %d)", first.id, last.id);
}
int CAudio::Stop() { return RecordCall(1, "CAudio::Stop()"); }
int CAudio::Busy() { return RecordCall(0, "CAudio::Busy()"); }
int CAudio::PlayStatus() { return RecordCall(0, "CAudio::PlayStatus()"); }
int CAudio::WaitEnd() { return RecordCall(1, "CAudio::WaitEnd()"); }
int CAudio::WaitPowerOffEnd() { return RecordCall(1, "CAudio::WaitPowerOffEnd()"); }
// Answers 1 although PlayStatus answers 0, so an unscripted caller goes on as if its prompt had
// started.
int CAudio::WaitPlay() { return RecordCall(1, "CAudio::WaitPlay()"); }
void CAudio::AutoMute(int flag) { RecordCall(0, "CAudio::AutoMute(%d)", flag); }
void CAudio::SpeakerControl(int mode) { RecordCall(0, "CAudio::SpeakerControl(%d)", mode); }
void CAudio::DirectPlay(WAV_FILE w) { RecordCall(0, "CAudio::DirectPlay(%d, %d, %d, %d)", BB_WAV_ARGS(w)); }
void CAudio::DirectPlay2(int id) { RecordCall(0, "CAudio::DirectPlay2(%d)", id); }
