// The controller's process frame: start-up, main loop, shut-down and the
// power-off loop, the program starters, the log and a few process-wide values.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

#include "roadctl/app_state.h"

// ---- The program's life ----

// The whole life of the program: start-up, the state machine, shut-down and
// the final loop. Returns only for "-h" (with 0).
int AppMain(int argc, char** argv);

// Start-up: log set-up, banner, stty, command line, program directory, power
// hold and firmware set-up, the fatal-signal handler, the settings store, the
// queues and timers, ADAS preparation, the threads, the drivers and their
// settings. 0 when the program is to end at once with status 0 ("-h"), else 1.
int AppStartUp(int argc, char** argv);

// Runs the state machine and the power-off step: the power mode, 1 switch off
// or 2 reboot.
int AppMainLoop();

// Shut-down after the main loop, each step announced on standard output.
void AppShutDown(int powerMode);

// The final loop: switches off (mode 1, rebooting from the sixth pass on) or
// reboots (mode 2), one pass every 100 ms. passLimit < 0 loops for ever.
void AppFinalLoop(int powerMode, long passLimit);

// ---- Command line ----

struct AppCommandLine {
  bool help = false;          // "-h": usage printed, the program ends
  int playerMode = 0;         // 0 normal, 1 "PLAY", 2 "IMAGE"
  bool upgrade = false;       // "-s UPGRADE"
  bool startRecorder = false; // "PLAY" or "IMAGE": roadrec is to be started
};
// Parses "hs:" and prints the mode lines (and the usage block for "-h").
AppCommandLine AppParseCommandLine(int argc, char** argv);
int AppGetPlayerStartMode();
int AppIsUpgradeMode();
// Tests: the two modes as a command line would set them.
void AppSetStartModes(int playerMode, int upgrade);

// ---- Threads and shut-down steps ----

// Starts the IPC thread, the ADAS thread and the CPU-usage thread.
void AppStart();
// Stops threads and child programs before power-off; full 0 or 1.
void AppDestroy(int full);
// Ends roadplay and roadlink, releases the drivers, the timers and both queues.
void DeInit();
// The IPC thread's run flag: the thread ends its loop when it turns false.
bool AppIpcThreadShouldRun();
// Joins a thread of the process; never the calling thread itself or one that
// is stuck in the fatal-signal handler (those are skipped, logged). 1 joined.
int AppJoinThread(pthread_t thread, const char* name);

// ---- Power off ----

// Boot log, prompts and status LED for the power-off cause: 1 switch off, 2 reboot.
int AppSystemPowerOff(POWER_OFF powerOff);
// Boot-log event 23 with the signal number, when the log driver exists.
void AppSignalPowerOff(int signal);

// ---- Program directory and starters ----

// The directory the other programs are started from, taken from argv[0]:
// "/mnt/blackbox/bin/" without a "/", the working directory for "./name",
// the part before the last "/" otherwise (relative ones below the working
// directory). Under a board root a directory inside the root is kept as a
// board path. 1, or -1 when it would be longer than PATH_MAX (refused, logged;
// the starters then refuse too).
int SetCurrPath(const char* argv0);
// The program directory ("" while none is set).
const std::string& GetCurrPath();

// The five starters: each starts its program in the background from the
// program directory. 1 started (or, for roadlink, already running), 0 not.
int AppCallRecord();         // roadrec
int AppCallFactoryRecord();  // roadrec -r2 -c2 -f1
int AppCallConnect();        // roadlink, only when none runs
int AppCallPlayer();         // roadplay
int AppCallGui();            // roadui -n<model> -sPOWERON

// Ends this board's program of that name (KillApp) when one runs. 1 when one
// was ended, 0 when none ran or it did not end.
int AppKillProgram(const char* name);

// ---- Values and small services ----

// The model name "TZ84".
void SetModelName();
const char* GetModelName();

// A log line "[APP] ..." when level <= BB_DEBUG_APP (0 when unset); -1 and 0
// print by default. Safe from any thread.
void AppDebug(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reads BB_DEBUG_APP again.
void AppDebugReload();
// The level in use, and another one for a while (until the next reload).
int AppDebugLevel();
void AppDebugSetLevel(int level);

// The timer callback of the "App" timers: posts (100, 223, id). 1.
int AppTimerCallback(int timerId);

// cpuInfo from the hexadecimal number in "/tmp/cpu_info.txt" (0 without it).
int AppReadCPUInfo();
// Prints temperature, voltage, GPS and memory use, and keeps the usage values.
void AppDisplayUsage(int unused);
// The next GPS-fix prompt is skipped.
void AppGpsAnnounceSkip();

// Usage values: CPU shares from the CPU-usage thread, memory from the last
// AppDisplayUsage with its copy of the CPU shares.
struct AppUsage {
  int32_t memUsed;   // MB
  int32_t memTotal;  // MB
  int32_t cpuUser;   // %
  int32_t cpuSys;    // %
};
AppUsage AppGetUsage();
// The CPU-usage thread's pause between samples (5000 ms); tests shorten it.
void AppSetCpuUsagePeriod(int ms);

// Kept for the interface; none does anything.
void AppSetCPUNormalSpeed();
void AppSetCPULowSpeed();
int AppKmsg();
