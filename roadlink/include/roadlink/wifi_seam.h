// Every outside effect of the Wi-Fi process goes through one seam: programs
// run by argument vector, board files, the interface address, the dongle's
// power line, sleeping and the shared queue. The board's seam is the default;
// tests put a fake in its place.
#pragma once

#include <string>
#include <vector>

#include "common/ipc_message.h"

class WifiSeam {
 public:
  struct Arg {
    std::string text;
    bool board_path = false;  // a board path, resolved under the root when the program starts
  };

  virtual ~WifiSeam() = default;

  // Runs the program argv[0] with the rest as its arguments, no shell. Its
  // first output line (at most 255 characters, without the newline) goes to
  // *first_line. The exit status, or -1 when it could not be run.
  virtual int Run(const std::vector<Arg>& argv, std::string* first_line) = 0;
  // The whole board file: 1, or 0 when it cannot be read.
  virtual int ReadFile(const std::string& board_path, std::string* text) = 0;
  virtual bool Exists(const std::string& board_path) = 0;
  // The board path a path names with every link followed: 1, or -1.
  virtual int RealPath(const std::string& board_path, std::string* resolved) = 0;
  // The interface's IPv4 address as dotted text: 1, or -1.
  virtual int InterfaceAddress(const std::string& ifname, std::string* dotted) = 0;

  // The dongle's power line: opened once (false when it cannot be), then set
  // as an output with the level and to the level; released at the end.
  virtual bool PowerOpen() = 0;
  virtual void PowerSet(int level) = 0;
  virtual void PowerRelease() = 0;

  // Sleeps ms, ending early on a signal.
  virtual void Sleep(int ms) = 0;

  // The shared queue: send one message, or take one of type 9000 without waiting (> 0 when taken).
  virtual int Send(const IPC_MESSAGE& message) = 0;
  virtual int Receive(IPC_MESSAGE* message) = 0;
};

// The seam in use (the board's unless a test set another).
WifiSeam& WifiSeamInUse();
// Null puts the board's back.
void WifiSetSeamForTest(WifiSeam* seam);
