// The fatal-signal handler.
//
// SIGINT and SIGTERM are blocked in every thread and taken by one thread of
// their own (sigwait), which runs the shut-down as a normal thread: it never
// is a thread that the shut-down joins. SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT run a real handler on the thread that caused them: it writes its
// lines and the call stack with async-signal-safe calls only, wakes the
// shut-down thread and waits there (it must not return to the faulting
// instruction) until that thread ends the process. One of them sent by
// another process (kill) lands on any thread, perhaps one that the shut-down
// joins: that thread is not at fault, so after the lines it goes on. A second
// fatal signal while a shut-down runs ends the process at once. The end is
// always _exit(1).
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "app_internal.h"
#include "common/signal_line.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_seam.h"

namespace {

constexpr int kTextSize = 64;
constexpr int kHandlerWaitSteps = 150;  // x 100 ms: the shut-down thread's time before the handler ends it

std::atomic<int> g_fatal{0};           // the signal whose shut-down runs, 0 for none
std::atomic<unsigned> g_ignored{0};    // bit per signal (SIGINT, SIGTERM) after unregister
std::atomic<bool> g_crashed_set{false};
pthread_t g_crashed;                   // the thread waiting in the handler
std::atomic<bool> g_worker_started{false};
pthread_t g_worker;
char g_text[NSIG][kTextSize];          // the signals' texts, made before any can arrive
char g_alt_stack[64 * 1024];           // the main thread's handler stack (stack overflow)

// "RoadCtl Aborted by signal <text> (<n>)..", then the signal's own line.
void WriteAbortLines(int sig) {
  bb::SignalLine line;
  line.Add("RoadCtl Aborted by signal ")
      .Add(sig > 0 && sig < NSIG && g_text[sig][0] ? g_text[sig] : "unknown")
      .Add(" (")
      .Add(sig)
      .Add(")..\n");
  if (const char* name = bb::SignalName(sig)) {
    line.Add("RoadCtl ").Add(name).Add("..\n");
  } else {
    line.Add("RoadCtl unknown signal(").Add(sig).Add(")..\n");
  }
  line.Write();
}

bool PrintsCallStack(int sig) { return sig != SIGINT && sig != SIGTERM && sig != SIGKILL; }

[[noreturn]] void ExitAtOnce(int sig) {
  bb::SignalLine().Add("RoadCtl signal ").Add(sig).Add(" during the shut-down: exit at once\n").Write();
  IPCMessageRemove();  // a lock-free store and msgctl: no queue is left behind
  _exit(1);
}

// ---- Handlers ----

void OnSecondSignal(int sig) { ExitAtOnce(sig); }

void OnFaultSignal(int sig, siginfo_t* info, void*) {
  int expected = 0;
  if (!g_fatal.compare_exchange_strong(expected, sig)) ExitAtOnce(sig);
  WriteAbortLines(sig);
  API_PrintCallStack();
  if (!g_worker_started.load()) {
    IPCMessageRemove();
    _exit(1);
  }
  bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE);
  if (sent) {
    kill(getpid(), SIGTERM);  // the shut-down thread takes it from here
    return;
  }
  g_crashed = pthread_self();
  g_crashed_set.store(true);
  kill(getpid(), SIGTERM);  // wakes the shut-down thread
  for (int i = 0; i < kHandlerWaitSteps; ++i) {
    struct timespec ts{0, 100 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  bb::SignalWrite("RoadCtl shut-down did not end: exit\n");
  IPCMessageRemove();
  _exit(1);
}

// A second SIGINT or SIGTERM reaches the shut-down thread, which then no
// longer blocks them, and ends the process at once.
void ArmSecondSignal() {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnSecondSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Steps 1-4 of the handler, on the shut-down thread.
[[noreturn]] void RunShutDown(int sig, bool lines_written) {
  ArmSecondSignal();
  fflush(stdout);
  if (!lines_written) {
    WriteAbortLines(sig);
    if (PrintsCallStack(sig)) API_PrintCallStack();
  }
  AppDestroy(1);
  AppSignalPowerOff(sig);
  DeInit();
  Seam().DeviceDrvMicomDestroy();
  AppPrint("%s\n          app stoppped in handler       \n%s\n", kAppDashLine, kAppDashLine);
  fflush(stdout);
  _exit(1);
}

void* SignalThread(void*) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    // Unregistered: the unit is switching off already.
    if (g_fatal.load() == 0 && (g_ignored.load() & (1u << sig))) continue;
    int expected = 0;
    if (g_fatal.compare_exchange_strong(expected, sig)) RunShutDown(sig, false);
    RunShutDown(expected, true);  // a fault handler has written its lines and woken us
  }
}

int StartSignalThread() {
  if (g_worker_started.load()) return 1;
  // The thread starts with every fatal signal blocked, so that none sent to
  // the process lands on it while it waits.
  sigset_t all, old;
  sigemptyset(&all);
  for (int sig : kAppFatalSignals)
    if (sig != SIGKILL) sigaddset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  int r = pthread_create(&g_worker, nullptr, SignalThread, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (r != 0) {
    AppDebug(-1, "signal thread - create error:%d(%s)\n", r, strerror(r));
    return 0;
  }
  g_worker_started.store(true);
  return 1;
}

void KeepText(int sig) {
  if (sig <= 0 || sig >= NSIG || g_text[sig][0]) return;
  const char* text = strsignal(sig);
  snprintf(g_text[sig], kTextSize, "%s", text ? text : "unknown");
}

}  // namespace

int AppSignalCatch(int sig) {
  KeepText(sig);
  if (sig == SIGINT || sig == SIGTERM) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
    g_ignored.fetch_and(~(1u << sig));
    return StartSignalThread();
  }
  static bool alt_stack_set = false;
  if (!alt_stack_set) {
    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof(g_alt_stack);
    alt_stack_set = sigaltstack(&ss, nullptr) == 0;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = OnFaultSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  if (sigaction(sig, &sa, nullptr) != 0) {
    // SIGKILL: asked for all the same, and refused by the system.
    AppDebug(1, "signal %d cannot be caught: %s\n", sig, strerror(errno));
    return 0;
  }
  return 1;
}

int AppSignalIgnore(int sig) {
  if (sig == SIGINT || sig == SIGTERM) {
    // Still blocked: the signal thread takes it and lets it go.
    g_ignored.fetch_or(1u << sig);
    return 1;
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  return sigaction(sig, &sa, nullptr) == 0 ? 1 : 0;
}

bool AppSignalIsCrashedThread(pthread_t thread) {
  return g_crashed_set.load() && pthread_equal(g_crashed, thread);
}
