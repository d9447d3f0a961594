// Inside of sim::Board: the engine that every device shares (power model,
// GPIO lines, events, timed actions, hot-plug messages, control socket) and
// the threads that keep it. The devices are in sim/src/devices/ (device.h).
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

#include "i2c.h"
#include "json_util.h"
#include "sim/board.h"
#include "sim/board_data.h"

namespace sim {

class Device;

struct LineState {
  int number = 0;
  std::string name;
  LineDir role = LineDir::kIn;  // what the board uses it for
  bool declared = false;        // the board has it (listed, or declared by `gpio N V`)
  bool exported = false;        // its folder exists
  std::string direction = "in";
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

  // ---- files (board_files.cpp) ----
  std::string HostOf(const std::string& board_path) const { return root + board_path; }
  // The simulator's own write: an atomic replace the watcher recognises.
  bool WriteSim(const std::string& board_path, const std::string& text);
  void RemoveSim(const std::string& board_path);
  // Whole content of a board file (at most 4 KB); false when unreadable.
  bool ReadBoardFile(const std::string& board_path, std::string* text) const;
  // A board program wrote name in the watched folder dir: to the lines or
  // to the device that plays the file.
  void OnBoardWrite(const std::string& dir, const std::string& name);

  // ---- GPIO lines (lines.cpp); mu held ----
  void InitLines();
  // A line's value; by names the simulator's side (an event is logged),
  // write puts it into the value file (never for what the board wrote).
  void SetLineValue(int number, int value, const char* by, bool write = true);
  int LineValue(int number) const;
  void OnExport(const std::string& text, bool unexport);
  void OnLineWrite(int number, const std::string& file, const std::string& text);
  // Removes a line's folder (the board lacks it from now on).
  void RemoveLineFolder(int number);

  // ---- the devices (device.cpp) ----
  // One of each registered kind, by rank (at construction).
  void MakeDevices();
  // mu held from here on.
  // A fact a device states for the others (0 until set); a change is told
  // to every device.
  int Fact(const std::string& name) const;
  void SetFact(const std::string& name, int value);
  // The supply changed: every device is told.
  void SupplyChanged();
  // Logs a command's event {"src":"cmd","cmd":text}.
  void LogCommand(const std::string& text);
  bool Running() const { return started && !stopping.load(); }

  // ---- power (board.cpp); mu held ----
  // Ignition line 227 follows the switch and the supply.
  void UpdateAcc(const char* by);
  void Tick();
  void ResetOutputs();
  Json StatusJson() const;
  void Schedule(double at, std::function<void()> fn);
  void CheckPower();
  void Boot(const char* why);
  void PowerOff(const std::string& why);
  // Power off, then boot after bootdelay (the supply stays).
  void ResetBoard(const std::string& why);
  void KillGroups();
  // The first program, at every boot.
  bool StartProgram();
  // The board path of a program: an absolute board path that is executable
  // in the root, or a name found in /mnt/blackbox/bin, /bin, /sbin, /usr/bin,
  // /usr/sbin; "" when there is none.
  std::string FindProgram(const std::string& program) const;
  // Starts a board program as the first one is: its board path as argv[0],
  // the root as working folder, the board's environment, output appended to
  // sim/console.log, a process group of its own (killed at power-off, its end
  // reported as "program ended"). Event {"src":"power","what":what,...} with
  // the pid or the error. The pid, or -1 (*failure says why).
  pid_t LaunchProgram(const std::string& program, const std::vector<std::string>& args, const char* what,
                      std::string* failure);
  std::vector<std::string> BoardEnvironment() const;

  // ---- hot-plug messages (uevent.cpp) ----
  void StartUevents();
  void StopUevents();
  // One message, its strings separated by NULs, to every uevent socket.
  void SendUeventText(const std::string& msg);

  // ---- I2C buses (i2c.cpp) ----
  // Binds the bus nodes; the I2C thread serves them.
  bool StartI2c();
  void StopI2c();
  // mu held: chip answers at the 7-bit address addr of bus from now on (a
  // device's Start).
  void AttachI2c(int bus, int addr, I2cChip* chip);
  // i2c, i2c fail BUS ADDR [N|off].
  Reply I2cCommand(const std::vector<std::string>& w);
  Json I2cStatus() const;
  // One request of a board program on bus i2c_buses[bus_index]: the answer.
  std::string TransferI2c(size_t bus_index, const uint8_t* packet, size_t size);

  // ---- commands (commands.cpp) ----
  Reply Run(const std::string& line, size_t* cursor);
  Reply WaitFor(const std::string& kind, const std::string& pattern, double seconds, size_t* cursor);

  // ---- threads ----
  void WatchLoop();
  void TickLoop();
  void ReapLoop();
  void ServeLoop();
  void ServeConnection(int fd);
  void I2cLoop();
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

  // The devices, by rank, and the facts they state.
  std::vector<std::unique_ptr<Device>> devices;
  std::map<std::string, int> facts;

  // Timed actions (key releases, pulses, delayed messages).
  struct Timed {
    double at;
    std::function<void()> fn;
  };
  std::vector<Timed> timed;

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

  // The hot-plug sender.
  int uevent_fd = -1;

  // The I2C buses, their connections and the I2C thread's wake-up pipe.
  std::vector<I2cBus> i2c_buses;
  std::vector<I2cClient> i2c_clients;
  int i2c_wake[2] = {-1, -1};
  std::thread i2c_thread;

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
