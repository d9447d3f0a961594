// The camera tools as processes: a fresh board root with the cameras and the
// plug-in cache, a fresh working folder holding a copy of the tool, the
// tool's output, its pipe dump, and SIGINT once its pipe runs.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/temp_root.h"

namespace toolt {

using Env = std::vector<std::pair<std::string, std::string>>;

// The pipe as PVX_PIPE_DUMP writes it.
struct Dump {
  std::vector<std::pair<std::string, std::string>> plugins;  // kind, name
  std::vector<std::pair<std::string, std::string>> links;    // up, down
  // plug-in -> key -> "TYPE VALUE"
  std::map<std::string, std::map<std::string, std::string>> props;
  bool Has(const std::string& plugin, const std::string& key) const;
  // The value text of a key ("" when missing), and its type.
  std::string Value(const std::string& plugin, const std::string& key) const;
  int Type(const std::string& plugin, const std::string& key) const;
};
Dump ParseDump(const std::string& text);

// Each text is found in out after the one before it.
void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts);

class ToolTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts ./tool in the working folder (argv[0] as given, else "./tool")
  // with the board root, the cache and PVX_PIPE_DUMP=pipe.txt; output to
  // out.txt. The pid, or -1.
  pid_t Start(const std::string& tool, const std::vector<std::string>& args, const Env& env = {},
              const std::string& argv0 = "");
  // The exit status, -signal, or -1000 when it did not end in time.
  int Wait(pid_t pid);
  // Waits until the pipe dump exists and the SIGINT handler is installed.
  bool WaitRunning(pid_t pid);
  // Runs a tool that ends by itself: its status.
  int RunToEnd(const std::string& tool, const std::vector<std::string>& args, const Env& env = {});
  // Runs until its pipe runs, then SIGINT (twice with twice): its status;
  // the dump in *dump.
  int RunAndStop(const std::string& tool, const std::vector<std::string>& args, Dump* dump, const Env& env = {},
                 bool twice = false);
  std::string Output() const;  // out.txt of the last run
  std::string Work(const std::string& name) const { return work_.path() + "/" + name; }
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }
  // Waits until the working folder's file has at least size bytes.
  bool WaitForSize(const std::string& name, long long size);
  // Waits until done() holds, with the tools' generous limit.
  bool WaitFor(const std::function<bool()>& done);
  // Runs a host program (no shell) in the working folder to its end: its
  // exit status (-1 when it did not end normally), its output in *out.
  int RunHost(const std::vector<std::string>& argv, std::string* out);

  sim::TempRoot root_;
  sim::TempRoot work_;  // the working folder
  pid_t child_ = -1;
};

}  // namespace toolt
