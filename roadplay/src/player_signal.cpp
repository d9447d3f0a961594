// Stop and fault signals.
//
// SIGINT and SIGTERM are blocked before any thread starts (so in every
// thread) and taken by one thread with sigwait: it writes the lines, clears
// the main run flag and posts the exit message in normal context, as the
// queues lock. SIGSEGV, SIGBUS, SIGFPE and SIGILL write their lines and the
// call stack with async-signal-safe calls only, then raise the signal again
// with its default action (returning would fault again).
#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <cstdio>

#include "common/signal_line.h"
#include "libcomponent/libcomponent.h"
#include "roadplay/player.h"

namespace {

constexpr int kTextSize = 64;
constexpr int kCaught[] = {SIGKILL, SIGINT, SIGTERM, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

char g_text[NSIG][kTextSize];  // the signals' descriptions, made before any can arrive
char g_alt_stack[64 * 1024];   // the handler's stack (stack overflow)
std::atomic<bool> g_stop_taken{false};
std::atomic<bool> g_ignored{false};
bool g_thread_started = false;

void KeepText(int sig) {
  const char* text = strsignal(sig);
  snprintf(g_text[sig], kTextSize, "%s", text ? text : "unknown");
}

void WriteLines(int sig) {
  bb::SignalLine line;
  line.Add("RoadPlay Aborted by signal ")
      .Add(sig > 0 && sig < NSIG && g_text[sig][0] ? g_text[sig] : "unknown")
      .Add(" (")
      .Add(sig)
      .Add(")..\n");
  if (const char* name = bb::SignalName(sig)) {
    line.Add("RoadPlay ").Add(name).Add("..\n");
  } else {
    line.Add("RoadPlay unknown signal(").Add(sig).Add(")..\n");
  }
  line.Write();
}

void OnFault(int sig) {
  WriteLines(sig);
  API_PrintCallStack();
  signal(sig, SIG_DFL);
  raise(sig);
}

void StopSet(sigset_t* set) {
  sigemptyset(set);
  sigaddset(set, SIGINT);
  sigaddset(set, SIGTERM);
}

void* SignalThread(void*) {
  sigset_t set;
  StopSet(&set);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (g_ignored.load() || g_stop_taken.exchange(true)) continue;
    fflush(stdout);
    WriteLines(sig);
    PlayerSetMainRun(0);
    PlaySystemParamCommand(PLAYER_MSG_ID_SYSTEM_EXIT, 0);
  }
  return nullptr;
}

}  // namespace

void PlayerSignalInstall() {
  for (int sig : kCaught) KeepText(sig);
  sigset_t set;
  StopSet(&set);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (!g_thread_started) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, SignalThread, nullptr) == 0) {
      pthread_detach(thread);
      g_thread_started = true;
    } else {
      PlayerLog(-1, "signal thread - create error\n");
    }
  }
  stack_t ss;
  memset(&ss, 0, sizeof ss);
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnFault;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFaults) sigaction(sig, &sa, nullptr);
  // SIGKILL cannot be caught; the system refuses it and that is all.
  sigaction(SIGKILL, &sa, nullptr);
}

void PlayerSignalIgnore() {
  g_ignored = true;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = SIG_IGN;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // A fault ignored would come back at once: the default ends the process.
  sa.sa_handler = SIG_DFL;
  for (int sig : kFaults) sigaction(sig, &sa, nullptr);
}
