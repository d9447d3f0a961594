// The GUI process frame: the entry, the command line with the start mode,
// the program directory, the start-up GuiInit, the control loop of the main
// thread and the tear-down GuiDestroy.
#pragma once

#include <string>

// Start modes of "-s" (GUI_START_MODE_NONE without one).
enum GUI_START_MODE : int {
  GUI_START_MODE_NONE = -1,
  GUI_START_MODE_POWERON = 0,
  GUI_START_MODE_INITPOWERON = 1,
  GUI_START_MODE_POWEROFF = 2,
  GUI_START_MODE_RESET = 3,
  GUI_START_MODE_CALIBRATION = 4,
  GUI_START_MODE_DRIVE = 5,  // "DRIVE" and "NORMAL"
  GUI_START_MODE_PARK = 6,
  GUI_START_MODE_PLAY = 7,
  GUI_START_MODE_SETTING = 8,
  GUI_START_MODE_NOSD = 9,
  GUI_START_MODE_NOTSUPPORTSD = 10,
  GUI_START_MODE_SDERROR = 11,
  GUI_START_MODE_SDFORMAT = 12,
  GUI_START_MODE_SDREVERSE = 13,
  GUI_START_MODE_SDSELECT = 14,
  GUI_START_MODE_UPGRADE = 15,
  GUI_START_MODE_UPGRADE_MODE = 16,
  GUI_START_MODE_EVENT = 17,
  GUI_START_MODE_SLEEP = 18,
  GUI_START_MODE_POPUP = 19,
  GUI_START_MODE_CAPTURE = 20,
  GUI_START_MODE_IMAGE = 21,
  GUI_START_MODE_IMG = 22,
  GUI_START_MODE_KS = 23,
  GUI_START_MODE_FBTEST = 24,
  GUI_START_MODE_ONGPS = 25,
  GUI_START_MODE_SPEEDCAM = 26,
};

// Control messages of the main loop, private type GUI_MSG_TYPE_SYSTEM (100),
// without parameters. Each ends the process the same way.
enum GUI_MSG_ID_SYSTEM : int {
  GUI_MSG_ID_SYSTEM_EXIT = 101,
  GUI_MSG_ID_SYSTEM_RESET = 102,
  GUI_MSG_ID_SYSTEM_POWER_OFF = 103,
};

constexpr int kGuiModelNameSize = 32;  // 31 characters and the NUL
constexpr const char kGuiDefaultModel[] = "TZ84";
constexpr int kGuiTimerCount = 53;
constexpr const char kGuiTimerName[] = "Gui";

// The program: 0 after "-h", 2 for a refused option, 1 once a control
// message has ended the main loop. A signal ends the process itself.
int GuiMain(int argc, char** argv);

// ---- Command line ----
struct GUI_COMMAND_LINE {
  int startMode = GUI_START_MODE_NONE;
  char model[kGuiModelNameSize] = "TZ84";
};
// Reads the options "hn:s:" (an unknown one is skipped), printing a
// "Start Mode - %s(%d)" line for every "-s" and the usage for "-h".
// 1: go on; 0: "-h" was read (the rest is not read); -1: a value was refused
// (logged).
int GuiParseCommandLine(int argc, char** argv, GUI_COMMAND_LINE* line);
// The start mode of a word (exact, case-sensitive), or GUI_START_MODE_NONE.
int GuiStartModeOfWord(const char* word);
// The model name and start mode the program runs with (set before any
// thread starts, read only afterwards).
const char* GetGuiModelName();
int GetGuiStartMode();

// ---- Program directory, from the program's own path ----
// Without a "/" it is "/mnt/blackbox/bin/"; else the part before the last
// "/": "." and "./x" are taken from the working folder, as is any other part
// that begins with "." ("../b" gives the working folder + "/../b"); another
// part stays as it is ("bin/roadui" gives "bin"). The caller's text is left
// alone. 1, or -1 (logged) for a directory of PATH_MAX bytes or more, or a
// relative one while the working folder is unknown: the directory is then
// empty.
int SetCurrPath(const char* path);
const char* GetCurrPath();

// ---- Start-up and tear-down ----
// Display, timers, settings backup, SDL, status blocks, recording lists,
// applications and the two worker threads, in this order. A failed SDL
// set-up stops it after the settings backup.
void GuiInit(int startMode);
// Stops and joins the two worker threads (never the calling thread or one
// held in the fatal-signal handler), deletes the applications, frees the
// recording lists, closes the display and SDL. Safe to run twice.
void GuiDestroy();
// GuiDestroy, TimerDestroy, SystemMessageRemove: the end of main and of the
// signal handler.
void DeInit();
int GuiKmsg();  // 0

// Run flags of the worker threads: 1 while the thread is to go on. GuiThread
// and IPCGuiInterfaceThread loop while theirs is 1.
int GuiThreadRunFlag();
int IPCGuiThreadRunFlag();
// The request thread alone, for programs and tests that post requests without
// a display: 1 when started (0 when it runs already or could not start);
// the stop joins it.
int GuiRequestThreadStart();
void GuiRequestThreadStop();

// The line printed three times around the end texts.
constexpr const char kGuiDashLine[] = "----------------------------------------";
