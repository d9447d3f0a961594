// Shared by the repair tool's tests: a fresh board root per case, files in
// it, runs of the tool in this process and as a program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avi_builder.h"

namespace cmtest {

using avikit::Bytes;

struct RunResult {
  int status = -1;
  std::string out;
};

// A board root in a unique temporary folder, with "/mnt/mmc/Normal".
class BoardRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Real path of a board path.
  std::string Real(const std::string& boardPath) const;
  void Write(const std::string& boardPath, const Bytes& bytes) const;
  Bytes Read(const std::string& boardPath) const;
  bool Exists(const std::string& boardPath) const;

  // The tool in this process (stdout captured).
  RunResult RunInProcess(const std::vector<std::string>& args) const;
  // The built program with BB_ROOT set to this root.
  RunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd = "",
                       bool asNobody = false) const;

  std::string root_;
};

// Runs argv[0] (searched in PATH) with its arguments; stdout and stderr
// together. cwd and extra environment entries ("NAME=value") optional.
RunResult Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                const std::string& cwd = "", bool asNobody = false);

bool HaveProgram(const std::string& name);

// Lines of a text.
std::vector<std::string> Lines(const std::string& text);
bool HasLine(const std::string& text, const std::string& line);

// A case name for a parameter table whose rows have a `name`.
std::string SafeName(const std::string& name);
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return SafeName(info.param.name);
}

}  // namespace cmtest
