// Start-up, main loop, shut-down and the final loop of the controller.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app_internal.h"
#include "board/board.h"
#include "board/board_command.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_seam.h"

namespace {

constexpr const char kGpsTty[] = "/dev/ttyS4";
constexpr const char kEqualLine[] = "===================================================";  // 51
constexpr const char kProductName[] = "ROVA";
constexpr int kAppTimerCount = 34;
constexpr int kSttyTimeoutMs = 5000;
constexpr int kFinalLoopPauseMs = 100;
constexpr int kRebootFromPass = 5;  // the sixth pass

// 0 is a normal start, 1 the player and 2 the image viewer.
int g_player_mode = 0;
int g_upgrade_mode = 0;

void TimerThunk(int id) { AppTimerCallback(id); }

void PrintBanner() {
  AppPrint("\n\n%s\n", kEqualLine);
  AppPrint(" QJ& Rivozedi \n");
  AppPrint(" %s - %s(Version - %01d.%01d%01d.%01d%01d%01d) \n", kProductName, GetModelName(), 1, 0, 0, 0, 0, 3);
  AppPrint(" DDR 256M \n");
  AppPrint("%s\n", kEqualLine);
  AppPrint("%s\n", kAppDashLine);
  AppPrint(" Rivozedi Application Info\n");
  AppPrint(" Build   - %s, %s\n", __DATE__, __TIME__);
  AppPrint(" Version - %d.%d%d\n", 0, 2, 0);
  AppPrint("%s\n", kAppDashLine);
}

void PrintUsage() {
  AppPrint("%s\n", kAppDashLine);
  AppPrint("Usage: ./roadctl [OPTION]\n");
  AppPrint("%s\n", kAppDashLine);
  AppPrint("-h\t\t\t\t: help\n");
  AppPrint("-s [Start Mode] : app start mode\n");
  AppPrint("PLAY\t\t\t: player\n");
}

// The GPS receiver's serial port must not echo what it receives.
void DisableGpsEcho() {
  BoardCommand stty("stty");
  // The time limit keeps a stuck stty from holding up start-up for more than about five seconds; a
  // failure is only logged.
  stty.Arg("-F").Path(kGpsTty).Args({"-echo", "-echoe", "-echok", "-echoctl", "-echoke"}).Timeout(kSttyTimeoutMs);
  AppDebug(0, "Disable GPS Echo : %s\n", stty.Text().c_str());
  BoardResult result;
  if (stty.Run(&result) <= 0) AppDebug(-1, "Disable GPS Echo: stty failed (status %d)\n", result.status);
}

}  // namespace

AppCommandLine AppParseCommandLine(int argc, char** argv) {
  AppCommandLine line;
  if (argc < 2) AppPrint("blackbox normal mode.\n");
  optind = 0;  // a fresh scan, also when called again
  int option;
  while ((option = getopt(argc, argv, "hs:")) != -1) {
    // Help ends the scan at once, so options after it are not read.
    if (option == 'h') {
      PrintUsage();
      line.help = true;
      return line;
    }
    if (option != 's') continue;  // getopt has said what was wrong; the option is ignored
    // Mode names must match exactly, case included; an unknown one leaves the line as it was. With
    // several "-s" options the last player mode wins, while the recorder and upgrade flags add up:
    // "-s PLAY -s UPGRADE" gives player mode 1 with both flags set.
    if (strcmp(optarg, "PLAY") == 0) {
      line.playerMode = 1;
      line.startRecorder = true;
      AppPrint("blackbox player mode.\n");
    } else if (strcmp(optarg, "IMAGE") == 0) {
      line.playerMode = 2;
      line.startRecorder = true;
      AppPrint("blackbox image viewer mode.\n");
    } else if (strcmp(optarg, "UPGRADE") == 0) {
      line.upgrade = true;
      AppPrint("blackbox upgrade mode.\n");
    }
  }
  return line;
}

int AppGetPlayerStartMode() { return g_player_mode; }
int AppIsUpgradeMode() { return g_upgrade_mode; }
void AppSetStartModes(int playerMode, int upgrade) {
  g_player_mode = playerMode;
  // Stored as 0 or 1, whatever nonzero value comes in.
  g_upgrade_mode = upgrade ? 1 : 0;
}

int AppStartUp(int argc, char** argv) {
  AppSeam& seam = Seam();
  // 1. Log and model name.
  AppDebugReload();
  // Must come before the banner and the settings store, which both use the model name.
  SetModelName();
  AppDebug(0, "MODEL : %s(%s)\n", GetModelName(), kProductName);
  // 2, 3.
  PrintBanner();
  DisableGpsEcho();
  // 4. Command line.
  g_player_mode = 0;
  // argv may be empty or hold a null first entry, so an empty path stands in.
  SetCurrPath(argc > 0 && argv[0] ? argv[0] : "");
  AppCommandLine line = AppParseCommandLine(argc, argv);
  // Returning 0 makes AppMain exit before devices are powered, signals caught or queues opened.
  if (line.help) return 0;
  g_player_mode = line.playerMode;
  // Only ever set here, so an upgrade mode given earlier through AppSetStartModes stays on,
  // whereas the player mode is always overwritten.
  if (line.upgrade) g_upgrade_mode = 1;
  // 5, 6.
  seam.DeviceDrvPowerOn();
  seam.FWInit();
  for (int sig : kAppFatalSignals) seam.CatchSignal(sig);
  // 7. The settings store, both queues and the timers, before any thread.
  seam.SettingSetDebeg(1, GetModelName(), "APP-Config");
  seam.IPCMessageInit(1, kIpcNameRoadCtl);
  seam.SystemMessageInit(kPrivateKeyRoadCtl, kIpcNameRoadCtl);
  seam.TimerInit("App", kAppTimerCount, TimerThunk);
  // The recorder of "-s PLAY" or "IMAGE" starts only now that the queues exist.
  if (line.startRecorder) {
    // A pid above 0 means the recorder is running, and a second one is not started.
    int pid = AppIsRunning(kProgRoadRec);
    if (pid > 0) {
      AppDebug(0, "ROADCTL ROADREC runs already (pid %d).\n", pid);
    } else {
      AppDebug(0, "ROADCTL run ROADREC.\n");
      AppCallRecord();
    }
  }
  // 8, 9.
  seam.AppAdasDebugInit();
  seam.AppAdasCreateMem();
  seam.AppAdasPreInit();
  seam.AppSettingBackupLoad();
  AppStart();
  seam.DeviceDrvInit();
  seam.AppDrvSettingInit();
  return 1;
}

int AppMainLoop() {
  AppSeam& seam = Seam();
  POWER_OFF off = seam.AppInit();
  // Without a power-off command the mode is 1, which AppFinalLoop takes as a power-off.
  if (off.command <= 0) return 1;
  seam.DeviceDrvWatchdogPowerOffSet();
  AppDestroy(0);
  // Runs after AppDestroy(0). The value returned is the mode that later picks between power-off
  // (1) and reboot (anything else) in AppFinalLoop.
  int mode = AppSystemPowerOff(off);
  AppDebug(0, "AppSystemPowerOff - power_mode : %d\n", mode);
  seam.DeviceDrvMicomWaitEnd();
  seam.DeviceDrvWatchdogOff();
  return mode;
}

void AppShutDown(int powerMode) {
  AppSeam& seam = Seam();
  AppPrint("roadctl DeviceDrvWatchdogOff\n");
  seam.DeviceDrvWatchdogOff();
  AppPrint("roadctl AppDestroy\n");
  AppDestroy(1);
  AppPrint("roadctl unregister_signal\n");
  // The same list that AppStartUp caught. It is released only after AppDestroy, so the handlers
  // stay in place while the application is torn down.
  for (int sig : kAppFatalSignals) seam.IgnoreSignal(sig);
  AppPrint("roadctl DeInit\n");
  DeInit();
  AppPrint("%s\n      End Of Rivozedi Application(%d)   \n%s\n", kAppDashLine, powerMode, kAppDashLine);
  seam.DeviceDrvRunExtWDG();
  // Writes buffered file data out before AppFinalLoop cuts the power or reboots; skipped when card
  // 1 is not ready.
  if (AppIsCard1Ready()) sync();
  seam.DeviceDrvSensorOff();
}

void AppFinalLoop(int powerMode, long passLimit) {
  AppSeam& seam = Seam();
  int n = 0;
  // A negative limit loops without end. A limit of 3 makes three passes and returns, and 0 makes
  // none.
  for (long pass = 0; passLimit < 0 || pass < passLimit; ++pass) {
    if (powerMode == 1) {
      AppPrint("System power off(%d)\n", n);
      seam.DeviceDrvPowerOff();
      // n goes up once per power-off pass: passes one to five raise it from 0 to 5, so the sixth
      // pass asks for power-off and then for a reboot as well. From there n stays at 5 and each
      // further pass does both.
      if (n >= kRebootFromPass) {
        AppPrint("System reboot(Tried power off. but system alive because of DC in)\n");
        seam.DeviceDrvSystemReboot(0);
      } else {
        ++n;
      }
    } else {
      AppPrint("System reboot\n");
      seam.DeviceDrvSystemReboot(0);
    }
    seam.Pause(kFinalLoopPauseMs);
  }
}

int AppMain(int argc, char** argv) {
  BoardInit();
  if (AppStartUp(argc, argv) == 0) return 0;
  int mode = AppMainLoop();
  AppShutDown(mode);
  // With a limit of -1 this call does not come back, so only the help path leaves this function
  // normally.
  AppFinalLoop(mode, -1);
  return 0;
}
