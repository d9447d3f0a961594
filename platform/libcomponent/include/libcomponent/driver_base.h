// The base class of every device driver: the name, the debug level, an alive
// flag with a mutex and condition variable for the drivers that use them, and
// the levelled debug line. The virtual operations are declared here, in slot
// order; a driver class overrides them and adds none.
#pragma once

#include <pthread.h>
#include <stdint.h>

class CDriverBase {
 public:
  CDriverBase();
  virtual ~CDriverBase();

  virtual int GetId() = 0;
  virtual const char* GetName() = 0;
  // Prepares the device and starts the worker thread, if the class has one.
  virtual int Init() = 0;
  // Stops the worker thread and releases the device.
  virtual int Exit() = 0;
  virtual int Enable() = 0;
  virtual int Disable() = 0;
  virtual int IsEnable() = 0;

  // A line without a level: always printed.
  virtual void DrvDebug(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // A line printed when level is not above the driver's debug level.
  virtual void DrvDebug(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

  CDriverBase(const CDriverBase&) = delete;
  CDriverBase& operator=(const CDriverBase&) = delete;

 protected:
  char* name = nullptr;     // set by the derived constructor
  int32_t debugLevel = 0;   // set by the derived constructor
  int32_t alive = 0;        // for the drivers whose loop tests the base's flag
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};
