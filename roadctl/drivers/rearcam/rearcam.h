// CRearCam: the rear cameras (id 15, "RearCam Driver").
// Powers the cameras and watches the camera bridge's status register: after
// the boot wait and the power-on settle time it posts every connection (257),
// disconnection (258) and resolution change (259), disabling itself after
// each until it is enabled again. State is kept for inputs 0-2; only input 0
// is watched.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/base/driver.h"

struct BB_GPIO;

class CRearCam : public CDriver {
 public:
  static constexpr int kInputs = 3;

  CRearCam(int id, const char* name);
  ~CRearCam() override;
  int Init() override;
  // Powers the cameras off, then stops the detection thread.
  int Exit() override;
  // The detection's enable flag (the base's).
  int Enable() override;
  int Disable() override;
  // One period of input 0's detection thread (the first pass starts it).
  void Pass();
  int Power(bool on);
  int IsPower();
  // Per input (0-2); another index: getters 0, setters change nothing.
  // 1 when a camera is connected at input.
  int IsConnect(int input);
  void SetConnect(int input, int value);
  int GetReady(int input);
  void SetReady(int input, int value);
  // Input 0's readiness.
  int GetAllReady();
  int GetRearStatusRaw(int input);
  void SetRearStatusRaw(int input, int value);
  // The width decoded from the last status read, -1 for none.
  int GetRearResolution(int input);
  // The width confirmed at the input's last check or event (1920, 2560), or
  // -1 without a camera; 0 for an input outside 0-2.
  int GetDetectRearResolution(int input);
  // Reads the status register into *out (255: no usable information, 0: no
  // camera, else the camera's code): 1 when it shows a camera width, else 0.
  int GetHWStatus(int input, int* out);
  int IsFrontConnect() { return 1; }
  int GetFrontReady() { return 1; }
  // Period of the detection thread (ms).
  int GetPeriod() const { return period; }

 private:
  void SwitchPower(bool on);
  // The resolution a status code stands for (unchanged for an unknown code).
  void SetRearResolution(int input, int code);
  void StartInput(int input);

  std::atomic<int32_t> connect_[kInputs] = {};
  std::atomic<int32_t> rawConnect_[kInputs] = {};
  std::atomic<int32_t> ready_[kInputs] = {};
  std::atomic<int32_t> bootWait_[kInputs] = {};
  std::atomic<int32_t> powerWait_[kInputs] = {};
  std::atomic<int32_t> resolution_[kInputs] = {{-1}, {-1}, {-1}};
  std::atomic<int32_t> detectedResolution_[kInputs] = {{-1}, {-1}, {-1}};
  std::atomic<uint8_t> power_{0};
  BB_GPIO* line239_ = nullptr;
  bool started_ = false;
  int32_t decision_ = 0;
  std::atomic<bool> badStatusLogged_{false};
  int threadCount_ = 0;
};
