// A simulated device: one file under sim/src/devices/ holds all of it, the
// files the board sees of it, its control commands, its events and its part
// of the status answer, and registers it at the end:
//
//   class Horn : public Device {
//    public:
//     using Device::Device;
//     void Start() override { board_.AddWatch(kHornDir); }
//     bool OnWrite(const std::string& path, const std::string& text) override { ... }
//     Reply Command(const Words& w) override { ... SIM_COMMAND_LOCK(board_); ... }
//     void Status(Json* status) const override { ... status->Set("horn", ...); }
//   };
//   std::vector<DeviceFile> HornFiles() { return {{kHornDir + "/level", "0\n", true}}; }
//   const RegisterDevice kHorn({"horn", 95, &HornFiles, {"horn"}, &MakeDevice<Horn>});
//
// The engine (Board::Impl) keeps what every device shares: the power model,
// the GPIO lines, the clock, the event log, timed actions, the hot-plug
// messages and the control socket.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board_impl.h"

namespace sim {

using Words = std::vector<std::string>;

class Device {
 public:
  explicit Device(Board::Impl& board) : board_(board) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // All of these run with the engine's lock (Board::Impl::mu) held.
  // The root is laid out and the lines exist: watches, first values.
  virtual void Start() {}
  // A board program wrote the file at board path (in a watched folder):
  // true when it is this device's.
  virtual bool OnWrite(const std::string& path, const std::string& text) {
    (void)path;
    (void)text;
    return false;
  }
  // The value of a line changed (by the board, the simulator or a reset).
  virtual void OnLine(int number, int value) {
    (void)number;
    (void)value;
  }
  // The supply voltage or its presence changed.
  virtual void OnSupply() {}
  // A fact of another device changed (Board::Impl::SetFact).
  virtual void OnFact(const std::string& name) { (void)name; }
  // Every 10 ms, after the timed actions.
  virtual void Tick(double now) { (void)now; }
  // Power-on and power-off: the outputs go to their idle state. The default
  // writes the device's output files with their power-on content.
  virtual void ResetOutputs();
  // The board is losing power, before the outputs are reset.
  virtual void PowerOff() {}
  // Its members of the status answer.
  virtual void Status(Json* status) const { (void)status; }
  // Variables it adds to the environment of the board's first program.
  virtual void Environment(std::vector<std::pair<std::string, std::string>>* env) const { (void)env; }

  // Runs without the lock: a command checks its words, then takes the lock
  // with SIM_COMMAND_LOCK and logs itself with LogCommand.
  virtual Reply Command(const Words& w) {
    return Reply::Fail("unknown command \"" + w[0] + "\"");
  }
  // A wait kind of its own (`wait KIND PATTERN SECONDS`): true when the kind
  // is this device's, with *check set (it runs without the lock and takes it
  // itself; true when the pattern holds, *match what it saw) or *error for a
  // bad pattern.
  virtual bool WaitKind(const std::string& kind, const std::string& pattern,
                        std::function<bool(std::string* match)>* check, std::string* error) {
    (void)kind;
    (void)pattern;
    (void)check;
    (void)error;
    return false;
  }
  // For a first word shared with another device: whether these words are
  // this device's.
  virtual bool Takes(const Words& w) const {
    (void)w;
    return true;
  }

  const struct DeviceKind* kind = nullptr;

 protected:
  Board::Impl& board_;
};

// A stand-in command that acts on a device (run in the stand-in's own
// process, without the engine): its exit status.
struct DeviceTool {
  const char* name;
  int (*run)(const std::string& root, int argc, char** argv);
  // Hides secrets in the argument vector before it is recorded; may be null.
  void (*mask)(std::vector<std::string>* argv) = nullptr;
};

struct DeviceKind {
  const char* name;
  // Place among the devices: of its status members, its turn at writes,
  // ticks and resets.
  int rank;
  // The board files laid out with the root, with their power-on content
  // (output: written by the board programs). May be null.
  std::vector<DeviceFile> (*files)();
  // First words of its control commands.
  std::vector<std::string> commands;
  std::unique_ptr<Device> (*make)(Board::Impl& board);
  std::vector<DeviceTool> tools;
  // Lays out what its files cannot say alone (files that name the root or
  // the simulator's program), after the files; may be null. 1, or -1 (logged).
  int (*lay_out)(const std::string& root, const std::string& standin_exe) = nullptr;
};

// For a lay_out: links the files that the build wrote into the folder
// tree_name beside standin_exe, below board (tree_name + board), into the
// root at their board paths. Without that tree it logs "no <what> in ...:
// <without>" and the board goes without them. 1, or -1 (logged).
int LinkBuildTree(const std::string& root, const std::string& standin_exe, const char* tree_name,
                  const std::string& board, const char* what, const char* without);

// Facts that one device states and others read (Board::Impl::Fact).
constexpr char kFactRearConnected[] = "rear camera connected";  // 1 while the status file shows the camera

template <class D>
std::unique_ptr<Device> MakeDevice(Board::Impl& board) {
  return std::make_unique<D>(board);
}

// Adds a kind of device (a static object at the end of its file).
class RegisterDevice {
 public:
  explicit RegisterDevice(const DeviceKind& kind);
};

// Every registered kind, by rank.
const std::vector<const DeviceKind*>& DeviceKinds();
// The stand-in tool of that name, or null.
const DeviceTool* FindDeviceTool(const std::string& name);

// Takes the engine's lock for the rest of a command; fails when the
// simulator is not running (a board that failed to start or has stopped
// must not write into its root).
#define SIM_COMMAND_LOCK(board)                          \
  std::lock_guard<std::mutex> sim_command_lock_((board).mu); \
  if (!(board).Running()) return Reply::Fail("the simulator is not running")

// A board write of a value file that a device keeps as text: a good value
// is taken into *value (event {"src":"attr","path":..,"value":..}); a bad one
// is logged and the file gets *value back. True when taken.
bool TakeAttrWrite(Board::Impl& board, const std::string& path, const std::string& text, bool good,
                   std::string* value);

// A decimal number, the whole text: false otherwise.
bool ParseNumber(const std::string& text, long* out);
// Number parsing of the command words: false unless the whole text is a
// number within [lo, hi].
bool ToInt(const std::string& text, long lo, long hi, int* out);
bool ToDouble(const std::string& text, double lo, double hi, double* out);
// A number as the answers and events write it (%g).
std::string Num(double v);
// Text without surrounding white space.
std::string Trim(const std::string& text);
// A byte as "0x32", and bytes as "01 02" (I2C registers and messages).
std::string HexByte(int value);
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace sim
