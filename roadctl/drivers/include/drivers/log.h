// CLog: the diagnostic logs and the boot log (id 20, "Log Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CLog {
 public:
  // One boot-log row of that event type with its value (a); last = 1 makes
  // it the last row saved until restart.
  int BootLogPush(int last, int type, int a);
  // Non-zero once the boot log is open.
  int BootLogReady();
};
