// CWifi: the Wi-Fi module power (id 17, "Wifi Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CWifi {
 public:
};
