// The shape every driver class shares on CDriverBase: identity (id, name,
// debug level from the class's variable), the enable flag, and for the
// threaded classes the worker thread, whose loop calls the class's
// non-virtual Pass() once per period while enabled.
//
//   class CLed : public CDriver {
//    public:
//     CLed(int id, const char* name) : CDriver(id, name, "BB_DEBUG_LED") {
//       PrintIdentity();
//       Init();
//     }
//     ~CLed() override { Destroy(); }
//     int Init() override { return StartThread<CLed>(100); }
//     void Pass();  // one pass of the work
//   };
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "libcomponent/driver_base.h"

class CDriver : public CDriverBase {
 public:
  int GetId() override { return id; }
  const char* GetName() override { return name; }
  // A driver without a thread has nothing to prepare.
  int Init() override { return 1; }
  // Stops the worker thread (when alive): alive and enable cleared, 1 ms, join.
  int Exit() override;
  // Set / clear the enable flag; logged and refused once alive is 0.
  int Enable() override;
  int Disable() override;
  int IsEnable() override { return enable; }

  // Waits ms in 1 ms steps: 0 as soon as alive is found cleared, 1 after the
  // full time.
  int Sleep(int ms);
  // Thread entry: runs the loop, then ends the thread with a null value.
  static void* ThreadMain(void* driver);

  int threadErrorCode() const { return threadError; }
  int isAlive() const { return *aliveFlag; }

 protected:
  // useBaseAlive: the loop, Sleep and Exit use the base's alive flag, and
  // Exit holds the base's mutex and signals its condition (temperature,
  // watchdog). The name is cut at 127 characters.
  CDriver(int id, const char* name, const char* debugVariable, bool useBaseAlive = false);
  ~CDriver() override;

  // The "%s, ID:%d, Dbg:%d\n" line.
  void PrintIdentity();
  // What every derived destructor does first: "~name" and Exit when alive.
  void Destroy(int level = 2);

  // Init of a threaded driver: period, alive 1, the thread; threadError keeps
  // the creation's result. passAlways: Pass runs while disabled too.
  template <class D>
  int StartThread(int periodMs, bool passAlways = false) {
    return StartWorker(periodMs, passAlways, [](CDriver* d) { static_cast<D*>(d)->Pass(); });
  }
  // The same for a class with its own timing: the loop waits through the
  // class's non-virtual Wait() (0 ends the loop) in place of Sleep(period).
  template <class D>
  int StartTimedThread(int periodMs, bool passAlways = false) {
    return StartWorker(periodMs, passAlways, [](CDriver* d) { static_cast<D*>(d)->Pass(); },
                       [](CDriver* d) { return static_cast<D*>(d)->Wait(); });
  }

  int32_t id = 0;
  uint8_t enable = 0;
  int32_t ownAlive = 0;
  pthread_t thread{};
  int32_t threadError = 0;
  int32_t period = 0;
  // A driver without a thread sets and clears its flag alone, whatever alive says.
  bool flagOnly = false;

 private:
  using PassFn = void (*)(CDriver*);
  using WaitFn = int (*)(CDriver*);
  int StartWorker(int periodMs, bool passAlways, PassFn pass, WaitFn wait = nullptr);
  void Thread();

  int32_t* aliveFlag;
  bool useBaseAlive_;
  bool passAlways_ = false;
  bool threadStarted_ = false;
  PassFn pass_ = nullptr;
  WaitFn wait_ = nullptr;
};

// Thread creation, replaceable by tests (returns pthread_create's result and
// sets errno like it). Null restores pthread_create.
using DriverThreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
void DriverSetThreadCreateForTest(DriverThreadCreateFn fn);
