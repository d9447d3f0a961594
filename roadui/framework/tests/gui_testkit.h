// Helpers of the GUI framework's tests: a laid-out board root with the
// shared queues (as roadctl makes them), and roadui run as a child in it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sim/temp_root.h"
#include "test_support.h"

namespace guitest {

class GuiTestBoard {
 public:
  // Lays out a root, uses it in this process and makes the shared queues.
  GuiTestBoard();
  // Kills the children still running; the root and its queues go.
  ~GuiTestBoard();
  GuiTestBoard(const GuiTestBoard&) = delete;
  GuiTestBoard& operator=(const GuiTestBoard&) = delete;

  const std::string& root() const { return root_.path(); }
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  // Links a built program (BB_BIN_DIR or the tests' folder) as
  // /mnt/blackbox/bin/roadui.
  void InstallGui(const std::string& host_program) const;
  // Starts /mnt/blackbox/bin/roadui with args: the board path as argv[0], the
  // root as working folder, BB_ROOT, the test's environment plus env
  // ("NAME=VALUE"), stdout and stderr into Output().
  pid_t StartGui(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  // What the children wrote so far.
  std::string Output() const;
  bool WaitOutput(const std::string& text, int timeout_ms = 20000) const;
  // Exit status, 128 + signal, or -1 when it has not ended in time.
  int WaitExit(pid_t pid, int timeout_ms = 20000);

 private:
  sim::TempRoot root_;
  std::string out_file_;
  std::vector<pid_t> children_;
};

using ::Lines;
// The index of the first line from `from` on that contains text, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);
// "" when each text of want is in a line after the one before; else which
// one is missing.
std::string MissingInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& want);

// argv of a command line; the texts live as long as it does.
struct Argv {
  explicit Argv(std::vector<std::string> words);
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return ptrs.data(); }
  std::vector<std::string> text;
  std::vector<char*> ptrs;
};

}  // namespace guitest
