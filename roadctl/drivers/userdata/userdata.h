// CUserData: the per-tick user-data record (id 19, "UserData Driver").
// Its thread samples the other drivers every 1000 / rate ms while enabled,
// packs what they report into one 338-byte UserDataRecord and hands it to
// the callback on the driver's thread.
#pragma once

#include "drivers/base/driver.h"

#include <atomic>
#include <cstdint>

#include "common/records_userdata.h"

// The driver's settings (SetInfo).
struct OV_USERINFO {
  int32_t rate;         // records per second; 0 or less is taken as 1
  int32_t nightVision;  // above 0 marks the records
};
static_assert(sizeof(OV_USERINFO) == 8, "OV_USERINFO is two words");

// The receiver of every record (338 bytes), called on the driver's thread;
// the record is reused as soon as it returns.
using UserDataCallback = int (*)(const void* data, int length);

// What one sample reads from the other drivers (zeros for a missing one).
struct UserDataInputs {
  uint32_t sec = 0, usec = 0;
  int temperature = 0;
  float voltage = 0, lowLimit = 0;
  int accRaw = 0, dcRaw = 0;
  int gpsState = 0;
  float gX = 0, gY = 0, gZ = 0;
  float latitude = 0, longitude = 0, speed = 0;
  int north = 0, east = 0;
  float latitudeWgs84 = 0, longitudeWgs84 = 0;
  int satCount = 0, snrMean = 0, snrMax = 0;
  GPS_SENSITIVITY sensitivity{};
  int micMute = 0;
};

// The record from one sample's readings (every byte written).
void UserDataFill(const UserDataInputs& in, int nightVision, UserDataRecord* record);
// One sample of the named drivers and the board clock.
void UserDataGather(UserDataInputs* in);

class CUserData : public CDriver {
 public:
  CUserData(int id, const char* name);
  ~CUserData() override { Destroy(); }
  int Init() override;
  // One record: the sample, the trace line and the callback.
  void Pass();
  // The loop's wait before each record: the period in 1 ms steps, at once
  // when alive clears (0 then).
  int Wait();
  int SetInfo(const OV_USERINFO* info);
  int SetCallBack(UserDataCallback callback);
  // Sampling on and off.
  int Enable() override;
  int Disable() override;

  int GetRate() const { return rate_.load(); }
  int GetNightVision() const { return nightVision_.load(); }
  int GetPeriodMs() const { return periodMs_.load(); }
  // Records built since creation (with or without a callback).
  int RecordsBuilt() const { return built_.load(); }

 private:
  UserDataRecord record_{};
  std::atomic<int32_t> rate_{1};
  std::atomic<int32_t> nightVision_{0};
  std::atomic<int32_t> periodMs_{1000};
  std::atomic<UserDataCallback> callback_{nullptr};
  std::atomic<int32_t> built_{0};
};
