// Inside of sim::Board: the state of the models and the threads that keep it.
//
// Locks: mu guards the models; ev_mu the event list. mu is taken before
// ev_mu, never the other way round.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json_util.h"
#include "sim/board.h"
#include "sim/board_data.h"

namespace sim {

struct LineState {
  int number = 0;
  std::string name;
  LineDir role = LineDir::kIn;  // what the board uses it for
  bool declared = false;        // the board has it (listed, or declared by `gpio N V`)
  bool exported = false;        // its folder exists
  std::string direction = "in";
  int value = 0;
};

// The changes of an LED line, for the blink measurement.
struct LedTrack {
  std::deque<std::pair<double, int>> changes;  // (t, value), oldest first
  int value = 0;
};

struct Board::Impl {
  explicit Impl(BoardOptions o);
  ~Impl();

  // ---- set-up (board.cpp) ----
  bool Start();
  void Stop();

  // ---- time and events (board.cpp) ----
  double Now() const;
  // Appends {"t":..,"src":src, ...fields} to the log and wakes the waiters.
  void Emit(const char* src, Json fields);
  bool WaitEvent(const std::function<bool(const Event&)>& pred, double deadline, size_t* from, Event* found);

  // ---- files (devices.cpp) ----
  std::string HostOf(const std::string& board_path) const { return root + board_path; }
  // The simulator's own write: an atomic replace the watcher recognises.
  bool WriteSim(const std::string& board_path, const std::string& text);
  void RemoveSim(const std::string& board_path);
  // Whole content of a board file (at most 4 KB); false when unreadable.
  bool ReadBoardFile(const std::string& board_path, std::string* text) const;

  // ---- the models (devices.cpp); mu held ----
  void InitLines();
  // A line's value; by names the simulator's side (an event is logged),
  // write puts it into the value file (never for what the board wrote).
  void SetLineValue(int number, int value, const char* by, bool write = true);
  int LineValue(int number) const;
  void OnBoardWrite(const std::string& dir, const std::string& name);
  void OnExport(const std::string& text, bool unexport);
  void OnLineWrite(int number, const std::string& file, const std::string& text);
  void OnWatchdogWrite(const std::string& file, const std::string& text);
  void OnAttrWrite(const std::string& path, const std::string& text);
  void UpdateAcc(const char* by);
  void UpdateSupplyAdc();
  void UpdateRear();
  bool RearConnected() const;
  bool RearPowered() const;
  void UpdateTemp();
  void Tick();
  void ResetOutputs();
  Json StatusJson() const;
  Json LedsJson() const;
  Json WatchdogJson() const;
  Json LedJson(const LedTrack& led, int line) const;
  void Schedule(double at, std::function<void()> fn);

  // ---- power (board.cpp); mu held ----
  void CheckPower();
  void Boot(const char* why);
  void PowerOff(const std::string& why);
  // Power off, then boot after bootdelay (the supply stays).
  void ResetBoard(const std::string& why);
  void FireWatchdog(const char* why);
  void KillGroups();
  bool StartProgram();
  std::vector<std::string> BoardEnvironment() const;

  // ---- card slot (cards.cpp) ----
  void StartCards();
  void StopCards();
  // Every mount undone (the board lost power); mu held.
  void CardsPowerOff();
  // A hot-plug message of the disk or its partition to every uevent socket.
  void SendUevent(const std::string& action, bool partition);
  void SendUeventText(const std::string& msg);

  // ---- commands (commands.cpp) ----
  Reply Run(const std::string& line, size_t* cursor);
  Reply WaitFor(const std::string& kind, const std::string& pattern, double seconds, size_t* cursor);

  // ---- threads ----
  void WatchLoop();
  void TickLoop();
  void ReapLoop();
  void ServeLoop();
  void ServeConnection(int fd);
  // Watches a folder; its events are taken as those of folder as (default: itself).
  bool AddWatch(const std::string& board_dir, const std::string& as = "");
  void RemoveWatch(const std::string& board_dir);

  Board* owner = nullptr;
  BoardOptions opt;
  std::string root;
  bool made_root = false;
  bool started = false;
  std::string error;
  std::chrono::steady_clock::time_point start_time;

  mutable std::mutex mu;
  std::atomic<bool> stopping{false};

  // Events.
  mutable std::mutex ev_mu;
  std::condition_variable ev_cv;
  std::deque<Event> events;
  size_t ev_next = 0;  // index of the next event
  int ev_fd = -1;
  size_t exec_cursor = 0;  // Execute's own wait cursor

  // GPIO lines.
  std::map<int, LineState> lines;
  std::map<int, LedTrack> leds;

  // Power.
  bool power_on = false;
  double boot_at = 0;
  bool hold_seen = false;
  bool ign_switch = true;
  bool supply_present = true;
  double supply_v = 12.6;
  double cut_at = -1;
  double boot_pending_at = -1;
  int boots = 0;
  std::string off_why;
  int acc_generation = 0;

  // ADC channels 1..3.
  int adc_raw[4] = {0, 0, 0, 0};
  bool adc_override[4] = {false, false, false, false};
  bool adc_missing[4] = {false, false, false, false};
  std::string adc_text[4];

  // Temperature.
  std::string temp_text = "45000";
  bool temp_missing = false;
  bool ramp_on = false;
  double ramp_t0 = 0, ramp_from = 0, ramp_to = 0, ramp_s = 0;

  // Watchdog.
  bool wd_armed = false;
  int wd_interval = 0;
  bool wd_enabled = true;
  double wd_deadline = 0;
  double wd_force_at = -1;
  int wd_writes = 0;
  int wd_refreshes = 0;
  int wd_fired = 0;
  double wd_last_refresh = -1;

  // Rear camera.
  bool rear_plugged = false;
  int rear_width = 1920;
  std::string rear_code;  // hexadecimal text that replaces the camera's own, or ""
  int rear_boot_ms = 1000;
  bool rear_nostatus = false;
  bool rear_nopower = false;
  bool rear_powered = false;
  double rear_power_at = 0;
  std::string rear_status = "0";
  std::string rear_power_text = "0";

  // GPS supply rail and LED dimming.
  bool gps_nopower = false;
  std::string gps_mode = "0";
  std::string dim_mode = "0";
  std::string dim_speed = "0";

  // Key presses and other timed inputs.
  struct Timed {
    double at;
    std::function<void()> fn;
  };
  std::vector<Timed> timed;
  std::map<std::string, int> key_generation;

  // Environment added by `env` for the next boots.
  std::vector<std::pair<std::string, std::string>> extra_env;

  // Processes: every group started (until it is empty), and the current one.
  std::set<pid_t> groups;
  pid_t program_group = -1;
  std::set<pid_t> killed_groups;

  // Threads and descriptors.
  std::thread watcher, ticker, reaper, server;
  int inotify_fd = -1;
  int wake_pipe[2] = {-1, -1};
  std::map<int, std::string> watch_dirs;      // watch descriptor -> board folder
  std::set<uint32_t> own_cookies;              // renames of the simulator's own writes
  std::set<std::string> modified;              // host paths written in place, not yet closed
  std::condition_variable tick_cv;

  // Card slot: the hot-plug sender.
  int uevent_fd = -1;
  int uevent_seq = 0;

  // Control socket.
  int listen_fd = -1;
  std::string sock_path;
  struct Conn {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex conn_mu;
  std::vector<std::unique_ptr<Conn>> conns;
  std::atomic<bool> shutdown_req{false};
  std::mutex shut_mu;
  std::condition_variable shut_cv;
};

// Splits a control line into words; double quotes group, backslash escapes
// inside them. False for an open quote.
bool SplitCommand(const std::string& line, std::vector<std::string>* words);

}  // namespace sim
