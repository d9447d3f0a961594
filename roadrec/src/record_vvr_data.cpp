// The per-tick data sample: one 72-byte sample for each user-data record,
// handed to the recorder for the open recordings' data stream. Runs on the
// inter-process bridge thread, 20 times a second: no allocation.
#include <cstring>

#include "roadrec/record_seams.h"
#include "roadrec/record_vvr.h"
#include "roadrec/record_vvr_callback.h"

namespace {

template <typename T>
T At(const UserDataRecord* record, size_t offset) {
  T value;
  memcpy(&value, reinterpret_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

// The low two bits of a hemisphere letter; 0 for none.
uint8_t LetterBits(char letter) { return letter ? uint8_t(uint8_t(letter) & 3) : 0; }

}  // namespace

void RECORD_VVR_User_To_FSH(const UserDataRecord* record, UserDataSample* sample) {
  memset(sample, 0, sizeof *sample);
  const uint32_t sec = At<uint32_t>(record, offsetof(UserDataRecord, sec));
  const uint32_t usec = At<uint32_t>(record, offsetof(UserDataRecord, usec));
  sample->gX = At<float>(record, offsetof(UserDataRecord, gX));
  sample->gY = At<float>(record, offsetof(UserDataRecord, gY));
  sample->gZ = At<float>(record, offsetof(UserDataRecord, gZ));
  const char north = At<char>(record, offsetof(UserDataRecord, northSouth));
  const char east = At<char>(record, offsetof(UserDataRecord, eastWest));
  sample->hemisphere = uint8_t(LetterBits(north) | LetterBits(east) << 2);
  const uint8_t speed = At<uint8_t>(record, offsetof(UserDataRecord, speed));
  sample->speed = float(speed);
  sample->latitude = At<float>(record, offsetof(UserDataRecord, latitude));
  sample->longitude = At<float>(record, offsetof(UserDataRecord, longitude));
  sample->time = sec;
  RECORD_VVR_Log(4, "[PUT UDATA] %d.%03dsec, X:%1.2f, Y:%1.2f, Z:%1.2f, LAT:%f, LONG:%f, Speed:%d, Time:%lld\n",
                 int(sec), int(usec / 1000), double(sample->gX), double(sample->gY), double(sample->gZ),
                 double(sample->latitude), double(sample->longitude), int(speed), static_cast<long long>(sec));
}

int RECORD_VVR_PutUserData(const UserDataRecord* record) {
  if (!record) return -2;
  UserDataSample sample;
  RECORD_VVR_User_To_FSH(record, &sample);
  return PVXBB_PutData(RECORD_VVR_GetHandle(), 0, &sample, int(sizeof sample));
}
