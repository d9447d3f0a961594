// CPowerCtrl: the power hold (id 18, "PowerCtrl Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CPowerCtrl {
 public:
};
