// CUserData: the per-tick user-data record (id 19, "UserData Driver").
// Only the operations that callers use so far are declared; the driver's
// own source defines them, the tests link doubles of them.
#pragma once

class CUserData {
 public:
};
