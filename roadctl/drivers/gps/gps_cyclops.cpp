// CGps, the camera engine's call points: set-up at Init, release at Exit,
// the warnings reset on a loss or a logical power-off, and the check of each
// RMC. Empty until the camera alerts come; the reset is counted.
#include "drivers/gps/gps.h"

void CGps::CyclopsDBInit() {}

void CGps::CyclopsDBRelease() {}

void CGps::SetCyclopsReset() { ++cyclopsResets; }

void CGps::SpeedCamCheck(const GPS_GPRMC&, int) {}
