/*
 * Runs a driver-supplied body on a thread of its own over a recorded file, and stops it again.
 * Open checks the path, sets the flags and creates the thread; Main then calls the body, for which
 * OpenFile, NextLine and Sleep do the reading and pacing and End the finish. The thread's side
 * reports through the atomics running_ and active_ and takes no lock, so Close can hold lock_
 * while it joins.
 */
#include "drivers/base/driver_replay.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/board_file.h"
#include "drivers/base/driver.h"

namespace {
constexpr char kDashes[] = "----------------------------------------\n";
constexpr int kEmptyFileWaitMs = 1000;
}  // namespace

int DriverReplay::Open(const std::string& path, Body body) {
  std::lock_guard<std::mutex> lock(lock_);
  // A second replay thread would feed the parser beside the first.
  if (started_ && running_.load()) {
    driver_->DrvDebug(0, "simulation thread - already running\n");
    return 1;
  }
  if (started_) {
    // The last replay ended by itself (its file went away): its thread is joined.
    pthread_join(tid_, nullptr);
    started_ = false;
  }
  // Cleared before the check, so a missing file leaves Active at 0 even after an earlier replay.
  active_.store(0);
  struct stat st;
  if (BoardStat(path, &st) != 1) return 1;
  driver_->DrvDebug(0, kDashes);
  driver_->DrvDebug(0, "Run Simulation Mode\n");
  driver_->DrvDebug(0, kDashes);
  path_ = path;
  body_ = body;
  active_.store(1);
  // Set before the thread exists: a body that calls Running at once would otherwise see 0.
  running_.store(1);
  int rc = pthread_create(&tid_, nullptr, &DriverReplay::Main, this);
  if (rc != 0) {
    driver_->DrvDebug(-1, "simulation thread - create error:%d(%s)\n", rc, strerror(rc));
    active_.store(0);
    running_.store(0);
    return 1;
  }
  started_ = true;
  driver_->DrvDebug(0, "simulation thread - create ok : pid - %d, tid - %ld\n", rc, static_cast<long>(tid_));
  return 1;
}

int DriverReplay::Close() {
  std::lock_guard<std::mutex> lock(lock_);
  running_.store(0);
  if (!started_) return 1;
  pthread_join(tid_, nullptr);
  started_ = false;
  active_.store(0);
  driver_->DrvDebug(0, "simulation thread - destroy\n");
  return 1;
}

void* DriverReplay::Main(void* self) {
  auto* r = static_cast<DriverReplay*>(self);
  r->body_(r->driver_);
  return nullptr;
}

int DriverReplay::Running() const { return running_.load() && driver_->isAlive() ? 1 : 0; }

int DriverReplay::Sleep(int ms) const {
  for (int i = 0; i < ms; ++i) {
    if (!Running()) return 0;
    usleep(1000);
  }
  return Running();
}

bool DriverReplay::OpenFile() {
  file_ = BoardFopen(path_, "r");
  if (!file_) {
    int err = errno;
    driver_->DrvDebug(-1, "Simulation File(%s) Open Error:%d(%s)\n", path_.c_str(), err, strerror(err));
    active_.store(0);
    running_.store(0);
    return false;
  }
  driver_->DrvDebug(0, "Simulation File(%s) Open. Simulation Start.\n", path_.c_str());
  return true;
}

bool DriverReplay::NextLine(char* buf, int size) {
  buf[0] = '\0';
  // fgets takes at most size - 1 characters, so a longer line comes out in pieces over several
  // calls.
  if (file_ && fgets(buf, size, file_)) return true;
  if (file_) fclose(file_);
  file_ = BoardFopen(path_, "r");
  if (!file_) {
    int err = errno;
    driver_->DrvDebug(-1, "Simulation File(%s) Re-Open Error:%d(%s)\n", path_.c_str(), err, strerror(err));
    return false;
  }
  driver_->DrvDebug(0, "Simulation File(%s) Re-Open. Simulation Start.\n", path_.c_str());
  if (fgets(buf, size, file_)) return true;
  // An empty file is not read again in a spin.
  buf[0] = '\0';
  Sleep(kEmptyFileWaitMs);
  return true;
}

void DriverReplay::End() {
  if (file_) fclose(file_);
  file_ = nullptr;
  // active_ is left at 1: a replay that ended by itself still counts as active until Close or the
  // next Open.
  running_.store(0);
}
