// The GUI's stop and fatal signals.
//
// SIGINT and SIGTERM are blocked in every thread and taken by one thread of
// their own (sigwait), which runs the tear-down as an ordinary thread: it is
// never one that the tear-down joins. SIGABRT and SIGSEGV run a real handler
// on the thread that caused them: it writes its lines and the call stack
// with async-signal-safe calls only, hands over to the signal thread and waits
// there (it must not return to the faulting instruction) until that thread
// ends the process; the signal thread sends IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR
// and tears down. One of them sent by another process (kill) lands on any
// thread, which is not at fault: after the lines it goes on. Once a tear-down
// runs, the four signals are ignored (a fault that cannot go on ends the
// process at once). The end is always _exit(1).
#include "roadui/gui_signal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/ipc_ids.h"
#include "common/signal_line.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui.h"
#include "roadui/gui_log.h"
#include "roadui/gui_request.h"

namespace {

constexpr int kHandlerWaitSteps = 150;  // x 100 ms: the tear-down's time before the handler ends it

std::atomic<int> g_fatal{0};  // the signal whose tear-down runs (or is handed over), 0 for none
std::atomic<bool> g_crashed_set{false};
pthread_t g_crashed;  // the thread waiting in the handler
std::atomic<bool> g_thread_started{false};
pthread_t g_thread;
char g_alt_stack[64 * 1024];  // the main thread's handler stack (stack overflow)

bool IsFault(int sig) { return sig == SIGABRT || sig == SIGSEGV; }

// "RoadUi Aborted by signal SIGTERM (15)..", "RoadUi SIGTERM..".
void WriteAbortLines(int sig) {
  const char* name = bb::SignalName(sig);
  bb::SignalLine line;
  line.Add("RoadUi Aborted by signal ").Add(name ? name : "unknown").Add(" (").Add(sig).Add(")..\n");
  line.Add("RoadUi ").Add(name ? name : "unknown").Add("..\n");
  line.Write();
}

// The tear-down, on the signal thread; the lines of the signal are written.
[[noreturn]] void TearDown(int sig) {
  fflush(stdout);
  if (IsFault(sig)) {
    GuiPrint("gui process send IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR msg in handler\n");
    GuiAppIPCParamCommand(IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR, sig);
  }
  DeInit();
  GuiPrint("%s\n         gui stoppped in handler        \n%s\n", kGuiDashLine, kGuiDashLine);
  fflush(stdout);
  _exit(1);
}

bool Sent(const siginfo_t* info) { return info && (info->si_code == SI_USER || info->si_code == SI_QUEUE); }

void OnFaultSignal(int sig, siginfo_t* info, void*) {
  int expected = 0;
  if (!g_fatal.compare_exchange_strong(expected, sig)) {
    if (Sent(info)) return;  // ignored while a tear-down runs
    bb::SignalLine().Add("RoadUi signal ").Add(sig).Add(" during the tear-down: exit at once\n").Write();
    _exit(1);
  }
  WriteAbortLines(sig);
  API_PrintCallStack();
  if (!g_thread_started.load()) _exit(1);
  if (Sent(info)) {
    kill(getpid(), SIGTERM);  // wakes the signal thread, which takes it from here
    return;
  }
  g_crashed = pthread_self();
  g_crashed_set.store(true);
  kill(getpid(), SIGTERM);
  for (int i = 0; i < kHandlerWaitSteps; ++i) {
    struct timespec ts{0, 100 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  bb::SignalWrite("RoadUi tear-down did not end: exit\n");
  _exit(1);
}

// SIGINT and SIGTERM are blocked everywhere; should a thread ever unblock
// them, the signal still reaches the signal thread.
void ForwardStopSignal(int sig) {
  if (g_thread_started.load()) pthread_kill(g_thread, sig);
}

void* SignalThread(void*) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    int fatal = g_fatal.load();
    if (IsFault(fatal)) TearDown(fatal);  // handed over by the fault handler
    if (sig == SIGINT) {
      GuiSignalHandler(SIGINT);
      continue;
    }
    int expected = 0;
    if (g_fatal.compare_exchange_strong(expected, SIGTERM)) GuiSignalHandler(SIGTERM);
    TearDown(expected);  // a fault came in between
  }
}

int StartSignalThread() {
  // It starts with the fault signals blocked, so that none sent to the
  // process lands on it.
  sigset_t faults, old;
  sigemptyset(&faults);
  sigaddset(&faults, SIGABRT);
  sigaddset(&faults, SIGSEGV);
  pthread_sigmask(SIG_BLOCK, &faults, &old);
  int r = pthread_create(&g_thread, nullptr, SignalThread, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (r != 0) {
    GuiDebugPrint(-1, "signal thread - create error:%d(%s)\n", r, strerror(r));
    return 0;
  }
  g_thread_started.store(true);
  return 1;
}

void SetHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void GuiSignalHandler(int sig) {
  WriteAbortLines(sig);
  if (sig == SIGINT) return;
  if (IsFault(sig)) API_PrintCallStack();
  TearDown(sig);
}

bool GuiSignalIsCrashedThread(pthread_t thread) { return g_crashed_set.load() && pthread_equal(g_crashed, thread); }

int GuiSignalInstall() {
  if (g_thread_started.load()) return 1;
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // every thread started from here on inherits it
  SetHandler(SIGINT, ForwardStopSignal);       // not the default: SDL leaves them alone
  SetHandler(SIGTERM, ForwardStopSignal);

  stack_t ss;
  memset(&ss, 0, sizeof(ss));
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof(g_alt_stack);
  sigaltstack(&ss, nullptr);
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_sigaction = OnFaultSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGABRT, &sa, nullptr);
  sigaction(SIGSEGV, &sa, nullptr);
  return StartSignalThread();
}
