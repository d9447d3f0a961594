// CRearCam: the rear cameras (id 15, "RearCam Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CRearCam {
 public:
  // The width confirmed at the input's last check or event (1920, 2560), or
  // -1 without a camera; 0 for an input outside 0-2.
  int GetDetectRearResolution(int input);
};
