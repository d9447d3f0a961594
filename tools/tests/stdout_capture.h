// What a call writes to standard output (printed and traced lines), for the
// tests that call the tools' functions in their own process.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "board/host_file.h"

inline std::string CaptureStdout(const std::function<void()>& run) {
  fflush(stdout);
  char name[] = "/tmp/tool_out_XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  run();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(fd);
  std::string text;
  HostReadWhole(name, &text);
  unlink(name);
  return text;
}
