/*
 * Registers a handler through sigaction and logs refusals. As SA_RESTART is not set, a blocking
 * system call interrupted by the handler can fail with EINTR, and the program's callers must be
 * ready for that.
 */
#include <signal.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "libjnxutil/libjnxutil.h"

namespace {

constexpr bb::LogModule kSigLog{"[JNXUTIL] ", "BB_DEBUG_JNXUTIL"};

}  // namespace

extern "C" int JNXUtil_RegSigHandler(int signal, JNXUTIL_SIG_HANDLER handler) {
  if (!handler) {
    kSigLog.Print(-1, "JNXUtil_RegSigHandler: no handler for signal %d\n", signal);
    return 0;
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, nullptr) != 0) {
    kSigLog.Print(-1, "JNXUtil_RegSigHandler: signal %d: %s\n", signal, strerror(errno));
    return 0;
  }
  return 1;
}
