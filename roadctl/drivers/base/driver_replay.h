// The replay of a recorded card file in place of a driver's port: a thread
// the driver starts when the file exists, which reads the file line by line
// (again from its start at its end) and hands the lines to the driver's
// parser; stopped and joined by the driver's Exit (the GPS and OBD drivers).
#pragma once

#include <pthread.h>
#include <stdio.h>

#include <atomic>
#include <mutex>
#include <string>

class CDriver;

class DriverReplay {
 public:
  using Body = void (*)(void* driver);
  // Messages and alive flag of driver.
  explicit DriverReplay(CDriver* driver) : driver_(driver) {}
  // The driver's Exit has closed it.
  ~DriverReplay() = default;
  DriverReplay(const DriverReplay&) = delete;
  DriverReplay& operator=(const DriverReplay&) = delete;

  // Starts body(driver) on a thread when path (a board path) exists. 1
  // either way. A replay that runs is kept; one that ended is joined first.
  int Open(const std::string& path, Body body);
  // Stops and joins the thread. 1.
  int Close();
  // 1 from Open until Close (or a file that could not be opened).
  int Active() const { return active_.load(); }

  // --- The thread's side ---
  // 1 while the replay runs and the driver is alive.
  int Running() const;
  // ms in 1 ms steps: 0 as soon as the replay stops.
  int Sleep(int ms) const;
  // Opens the file (false: logged, the replay is over).
  bool OpenFile();
  // The next line into buf (a NUL-terminated text, "" past an empty file);
  // false when the file cannot be opened again (logged).
  bool NextLine(char* buf, int size);
  // The thread's end: the file closed, the replay no longer running.
  void End();

 private:
  static void* Main(void* self);

  CDriver* driver_;
  std::string path_;
  Body body_ = nullptr;
  FILE* file_ = nullptr;
  std::mutex lock_;  // Open and Close
  pthread_t tid_{};
  bool started_ = false;
  std::atomic<int> running_{0};
  std::atomic<int> active_{0};
};
