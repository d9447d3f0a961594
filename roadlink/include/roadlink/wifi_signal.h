// The Wi-Fi process's stop signals: SIGINT, SIGTERM, SIGABRT and SIGSEGV
// (SIGKILL is asked for too, and cannot be caught).
#pragma once

// Installs on_signal for the four.
void WifiInstallSignals();
// Writes the two lines, stops the monitor and ignores the four from then on;
// a fault (SIGABRT, SIGSEGV) then ends the process with its default action.
void on_signal(int sig);
