// The GUI's stop and fatal signals: SIGINT, SIGTERM, SIGABRT, SIGSEGV.
#pragma once

#include <pthread.h>

// Installs the handling (before any thread starts and before SDL, which
// takes over a signal it finds at its default). 1, or 0 when the signal
// thread could not be started (logged).
int GuiSignalInstall();

// What a signal does, on an ordinary thread: the "Aborted by signal" lines;
// SIGINT then returns; SIGTERM tears down and ends the process with status
// 1; SIGABRT and SIGSEGV print the call stack, send
// IPC_MSG_ID_ROADCTL_GUI_SIG_ERROR with the signal to roadctl and end the same
// way.
void GuiSignalHandler(int sig);

// True for a thread that waits in the fatal-signal handler (not to be joined).
bool GuiSignalIsCrashedThread(pthread_t thread);
