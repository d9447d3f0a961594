// CBattery: battery, ignition and supply voltage (id 1, "Battery Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CBattery {
 public:
};
