// The recorder's program entry: command line, banner, signal handling, the
// start-up of the platform services, the main loop and the clean-up.
#pragma once

#include <csignal>

// 1 while the main loop runs; cleared by the signal handler and by an exit
// request without a report.
extern volatile sig_atomic_t mainRun;

struct RECORD_OPTIONS {
  int waitMode = 0;
  int recordMode = 0;   // -r: 0 drive, 1 park, 2 live view
  int rearFlags[3] = {0, 0, 0};  // -c
  int timelapse = 0;    // -t: 0 motion, 1 time-lapse
  int factory = 0;      // -f
  bool help = false;    // -h was given: usage printed
};

// Parses the command line as the program does (prints "record wait mode." or
// the values of the options, and the usage for -h). Returns the options.
RECORD_OPTIONS RecordParseCommandLine(int argc, char** argv);

// Prints the start banner and the end lines.
void RecordPrintBanner(void);
void RecordPrintEnd(void);

// The program: returns 0 in every case.
int RecordMain(int argc, char** argv);

// Signal handling: the handler, its installation (SIGPIPE ignored), and
// ignoring every handled signal.
void RecordSignalHandler(int signal);
void RecordInstallSignals(void);
void RecordIgnoreSignals(void);

// Clean-up without the main loop: RecordDestroy, TimerDestroy, the report
// (command >= 1) and SystemMessageRemove. No caller in the program.
void DeInit(int command, int param);

// An empty operation kept for the start-up order.
void RecordCreateAdasMem(void);
