// The recorder's entry: banner, command line, signals, platform services,
// main loop and clean-up.
#include "roadrec/record_main.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/process.h"
#include "common/signal_line.h"
#include "doruvizizi/doruvizizi.h"
#include "libcomponent/libcomponent.h"
#include "roadrec/record_info.h"
#include "roadrec/record_ipc.h"
#include "roadrec/record_log.h"
#include "roadrec/record_msg.h"
#include "roadrec/record_seams.h"

// The main loop runs while this is 1. The signal handler clears it, which is why it is a volatile
// sig_atomic_t.
volatile sig_atomic_t mainRun = 1;

namespace {

constexpr char kDashes[] = "----------------------------------------";
constexpr int kMainPollUs = 1000;
constexpr unsigned kIdleStepS = 5;

// The handled signals with their texts, written by the handler with write(2):
// the "Aborted by signal" line is formatted before the handler is installed.
struct SignalText {
  int signal;
  const char* line;  // with its newline
  bool stack;        // a crash: the call stack follows
  char aborted[96];
  size_t abortedLength;
};

SignalText g_signals[] = {
    {SIGINT, "RoadRec SIGINT..\n", false, "", 0},   {SIGTERM, "RoadRec SIGTERM..\n", false, "", 0},
    {SIGABRT, "RoadRec SIGABRT..\n", true, "", 0},  {SIGSEGV, "RoadRec SIGSEGV..\n", true, "", 0},
    {SIGBUS, "RoadRec SIGBUS..\n", true, "", 0},    {SIGFPE, "RoadRec SIGFPE..\n", true, "", 0},
    {SIGILL, "RoadRec SIGILL..\n", true, "", 0},
};

const char* const kUsage[] = {
    kDashes,
    "Usage: ./roadrec [OPTION]",
    kDashes,
    "-h       : help",
    "-r [0~2] : 0-drive,1-park,2-live",
    "-c [0,1] : 0-front,1-front+rear,2-front+rear+rear",
    "-t [0,1] : 0-motion,1-timelapse",
    "-f [0,1] : 0-factory off,1-factory on",
};

// ---- async-signal-safe output (bb::SignalWrite) ----
// Appends the decimal form of value to out (at least 12 bytes free).
size_t SafeDecimal(int value, char* out) {
  // Digits are produced from the lowest up and then copied in reverse: -15 is stored as "51" and
  // leaves as "-15". Ten digits and a sign are the longest result, and no NUL is added.
  char digits[12];
  size_t n = 0;
  // Negated as unsigned, because the magnitude of the smallest int does not fit in an int.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

void WriteUnknownSignal(int signal) {
  // The fixed parts take 44, 27 and 4 bytes, so a two-digit signal number, written twice, makes 79
  // of the 96.
  char text[96];
  size_t n = 0;
  static const char kHead[] = "\n\nRoadRec Aborted by signal Unknown signal (";
  static const char kMiddle[] = ")..\nRoadRec unknown signal(";
  static const char kTail[] = ")..\n";
  memcpy(text + n, kHead, sizeof kHead - 1);
  n += sizeof kHead - 1;
  n += SafeDecimal(signal, text + n);
  memcpy(text + n, kMiddle, sizeof kMiddle - 1);
  n += sizeof kMiddle - 1;
  n += SafeDecimal(signal, text + n);
  memcpy(text + n, kTail, sizeof kTail - 1);
  n += sizeof kTail - 1;
  bb::SignalWrite(text, n);
}

void PrepareSignalTexts() {
  for (SignalText& t : g_signals) {
    const char* description = strsignal(t.signal);
    int n = snprintf(t.aborted, sizeof t.aborted, "\n\nRoadRec Aborted by signal %s (%d)..\n",
                     description ? description : "?", t.signal);
    // snprintf returns the length the full text would have had, not what was stored. A text of 120
    // bytes is therefore cut to 95, and an error gives 0, so the handler writes nothing for it.
    t.abortedLength = n < 0 ? 0 : static_cast<size_t>(n) < sizeof t.aborted ? static_cast<size_t>(n)
                                                                              : sizeof t.aborted - 1;
  }
}

// SIGINT and SIGTERM are taken by the main thread only: the threads made
// while they are blocked inherit the block, so the main loop wakes at once.
void BlockStopSignals(int how) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(how, &set, nullptr);
}

void MainLoop() {
  while (mainRun == 1) {
    SYSTEM_MESSAGE m;
    if (SystemMessageReceive(&m, RECORD_MSG_TYPE_SYSTEM, 1) <= 0) {
      // A handled signal on this thread interrupts the pause, and the loop then tests mainRun
      // again without waiting out the interval.
      usleep(kMainPollUs);
      continue;
    }
    if (m.id != RECORD_MSG_ID_SYSTEM_EXIT) {
      // A received payload belongs to this loop, so it is freed even when the message is of no
      // interest.
      bbMemFree(m.payload);
      continue;
    }
    printf("record control msg : RECORD_MSG_ID_SYSTEM_EXIT(%d)\n", m.param1);
    // A positive param1 is passed on as a command and the loop then idles until a signal clears
    // mainRun; the handler also cuts the sleep short. With 0 or less the loop ends by itself and
    // RecordMain cleans up.
    if (m.param1 > 0) {
      RecordAppIPCParamCommand(m.param1, 0);
      // The controller ends the process; until then it only waits.
      while (mainRun == 1) sleep(kIdleStepS);
    } else {
      mainRun = 0;
    }
  }
}

}  // namespace

RECORD_OPTIONS RecordParseCommandLine(int argc, char** argv) {
  RECORD_OPTIONS o;
  if (argc <= 1) {
    printf("record wait mode.\n");
    o.waitMode = 1;
    return o;
  }
  optind = 0;  // a fresh scan on every call
  opterr = 0;  // other options are ignored
  int c;
  while ((c = getopt(argc, argv, "hr:c:t:f:")) != -1) {
    switch (c) {
      case 'r':
        o.recordMode = atoi(optarg);
        printf("record mode - %d\n", o.recordMode);
        break;
      case 'c': {
        int ch = atoi(optarg);
        // Values outside 1 to 3 count as 0. So 2 gives the flags 1, 1, 0, while 5 gives 0, 0, 0;
        // all three are written each time, so a later -c replaces an earlier one.
        int count = ch >= 1 && ch <= 3 ? ch : 0;
        for (int i = 0; i < 3; ++i) o.rearFlags[i] = i < count ? 1 : 0;
        printf("record ch - %d\n", ch);
        break;
      }
      case 't':
        o.timelapse = atoi(optarg);
        printf("record timelapse - %d\n", o.timelapse);
        break;
      case 'f':
        o.factory = atoi(optarg);
        break;
      case 'h':
        for (const char* line : kUsage) printf("%s\n", line);
        // Returns at once, so options after -h are not read and waitMode is not set; the caller
        // has to test help first.
        o.help = true;
        return o;
      default:
        break;
    }
  }
  // One argument is enough to leave wait mode, even if it is an option that is ignored.
  o.waitMode = 0;
  return o;
}

void RecordPrintBanner(void) {
  printf("%s\n", kDashes);
  printf(" Rivozedi Recorder Info\n");
  printf("%s\n", kDashes);
  printf(" Build   - %s, %s\n", __DATE__, __TIME__);
  printf(" Version - %d.%d%d\n", kRecordVersionMajor, kRecordVersionMinor, kRecordVersionPatch);
  printf("%s\n", kDashes);
}

void RecordPrintEnd(void) {
  printf("%s\n", kDashes);
  printf("            record stoppped             \n");
  printf("%s\n", kDashes);
}

// Also called from the signal handler, so it keeps to calls that are allowed there, such as
// sigaction and sigemptyset.
void RecordIgnoreSignals(void) {
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const SignalText& t : g_signals) sigaction(t.signal, &ignore, nullptr);
}

void RecordSignalHandler(int signal) {
  // The handler may interrupt code between a failed call and its look at errno, so the value is
  // put back at the end.
  int saved = errno;
  // Done before any output, so that a second Ctrl-C cannot start the handler again while the first
  // is still writing.
  RecordIgnoreSignals();
  const SignalText* text = nullptr;
  for (const SignalText& t : g_signals)
    if (t.signal == signal) text = &t;
  if (text) {
    bb::SignalWrite(text->aborted, text->abortedLength);
    bb::SignalWrite(text->line);
  } else {
    WriteUnknownSignal(signal);
  }
  bb::SignalWrite("\n");
  if (text && text->stack) API_PrintCallStack();
  bb::SignalWrite("\n");
  mainRun = 0;
  errno = saved;
}

void RecordInstallSignals(void) {
  // Must come before the first sigaction: the handler writes these texts as they are and cannot
  // format them itself.
  PrepareSignalTexts();
  struct sigaction action;
  // The zeroed flags leave SA_RESTART off, so a blocking call hit by a signal can return early and
  // let its loop look at mainRun.
  memset(&action, 0, sizeof action);
  action.sa_handler = RecordSignalHandler;
  sigemptyset(&action.sa_mask);
  for (const SignalText& t : g_signals) sigaction(t.signal, &action, nullptr);
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // A write to a pipe or socket closed at the far end then fails with EPIPE instead of ending the
  // process.
  sigaction(SIGPIPE, &ignore, nullptr);
}

void RecordCreateAdasMem(void) {}

void DeInit(int command, int param) {
  RecordDestroy();
  TimerDestroy();
  // Sent after the recorder and its timers are torn down, so the receiver can take it as a sign
  // that both calls are over. A command below 1 sends nothing.
  if (command >= 1) RecordAppIPCParamCommand(command, param);
  SystemMessageRemove();
}

int RecordMain(int argc, char** argv) {
  // Lines in order with the log's own writes, also into a pipe or a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Set again here because an earlier run in the same process leaves it at 0.
  mainRun = 1;
  RecordDebugInit();
  JNX_TraceInit(0);
  JNX_TraceSet(JNX_GetEnv("JNX_TRACE"));
  JNX_TraceColor(1);
  RecordPrintBanner();

  RECORD_OPTIONS o = RecordParseCommandLine(argc, argv);
  // Leaves before signals, messages and timers are set up, so only the trace and the log need
  // closing.
  if (o.help) {
    JNX_TraceDeinit();
    RecordDebugDeinit();
    return 0;
  }

  RecordInstallSignals();
  BlockStopSignals(SIG_BLOCK);
  IPCMessageInit(0, kIpcNameRoadRec);
  SystemMessageInit(kPrivateKeyRoadRec, kIpcNameRoadRec);
  TimerInit("Record", kRecordTimerCount, RecordTimerCallback);
  KillAllTimer();
  RecordCreateAdasMem();
  int result = RecordInit(o.waitMode, o.recordMode, o.rearFlags, o.timelapse, o.factory);
  // A stop signal that came during start-up has stayed pending. It is delivered now, clears
  // mainRun, and MainLoop then returns without a pass.
  BlockStopSignals(SIG_UNBLOCK);
  // A failed RecordInit skips the loop but goes through the same clean-up, so RecordDestroy has to
  // cope with a partly started recorder. The exit value is 0 either way.
  if (result == 0) MainLoop();

  RecordDestroy();
  TimerDestroy();
  SystemMessageRemove();
  RecordPrintEnd();
  // From here on a late signal is dropped, so the handler cannot run while the trace and the log
  // are being closed.
  RecordIgnoreSignals();
  JNX_TraceDeinit();
  RecordDebugDeinit();
  return 0;
}
