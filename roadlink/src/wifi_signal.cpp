#include "roadlink/wifi_signal.h"

#include <signal.h>

#include "common/signal_line.h"
#include "roadlink/wifi_link.h"

namespace {
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGSEGV};
}  // namespace

// Async-signal-safe calls only.
void on_signal(int sig) {
  const char* name = bb::SignalName(sig);
  bb::SignalLine line;
  line.Add("Roadlink Aborted by signal ").Add(name ? name : "unknown").Add(" (").Add(sig).Add(")..\n");
  if (name) line.Add("RoadCtl ").Add(name).Add("..\n");
  else line.Add("RoadCtl unknown signal(").Add(sig).Add(")..\n");
  line.Write();
  WifiLink& link = WifiLinkNow();
  link.signalled = 1;
  link.run = 0;
  for (int s : kStopSignals) signal(s, SIG_IGN);
  if (sig == SIGABRT || sig == SIGSEGV) {
    // Returning would fault again.
    signal(sig, SIG_DFL);
    raise(sig);
  }
}

void WifiInstallSignals() {
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the monitor's sleep ends early
  for (int s : kStopSignals) sigaction(s, &sa, nullptr);
  sigaction(SIGKILL, &sa, nullptr);  // refused by the kernel, as expected
}
