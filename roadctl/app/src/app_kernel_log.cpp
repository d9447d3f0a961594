// The kernel's last messages for the log, from "dmesg" run through the
// board runner (no shell).
#include <deque>

#include "board/board_command.h"
#include "roadctl/app.h"
#include "app_recorder_reports.h"

namespace {

constexpr size_t kMaxOutput = 256 * 1024;  // dmesg's buffer is far smaller
constexpr int kDmesgTimeoutMs = 5000;

}  // namespace

int AppKernelLogTail(int lines, std::vector<std::string>* out) {
  out->clear();
  std::string text;
  BoardResult r;
  int ok = BoardCommand("dmesg").Timeout(kDmesgTimeoutMs).Capture(&text, kMaxOutput, &r);
  std::deque<std::string> tail;
  size_t start = 0;
  while (start < text.size() && lines > 0) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    tail.emplace_back(text, start, end - start);
    if (static_cast<int>(tail.size()) > lines) tail.pop_front();
    start = end + 1;
  }
  out->assign(tail.begin(), tail.end());
  if (!ok) {
    AppDebug(-1, "AppKernelLogTail: dmesg failed (status %d%s)\n", r.status, r.timed_out ? ", timed out" : "");
    return 0;
  }
  return 1;
}
