// CScheduler: the timed item (never created).
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CScheduler {
 public:
};
