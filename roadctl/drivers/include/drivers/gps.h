// CGps: the GPS receiver and the camera alerts (id 3, "GPS Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CGps {
 public:
};
