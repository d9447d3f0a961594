/*
 * Passes libav's messages on to the player's log, dropping those more detailed than verbose before
 * any formatting is done.
 */
#include "player_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <mutex>

namespace pvxplayer {
namespace {

void AvLogLine(void* avcl, int level, const char* fmt, va_list ap) {
  if (level > AV_LOG_VERBOSE) return;
  int ours = level <= AV_LOG_ERROR ? 2 : 4;
  if (!kPlayerLog.Enabled(ours)) return;
  // A longer message is cut to fit, terminator included.
  char line[512];
  int prefix = 1;
  av_log_format_line2(avcl, level, fmt, ap, line, sizeof line, &prefix);
  kPlayerLog.Print(ours, "av: %s", line);
}

}  // namespace

void RouteAvLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(AvLogLine); });
}

}  // namespace pvxplayer
