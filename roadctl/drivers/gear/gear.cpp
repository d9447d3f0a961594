/*
 * Gives the gear driver a life cycle without a thread: Init itself raises the alive flag.
 */
#include "drivers/gear/gear.h"

namespace {
constexpr int kPeriodMs = 200;
}

CGear::CGear(int id, const char* name) : CDriver(id, name, "BB_DEBUG_GEAR") { PrintIdentity(); }

CGear::~CGear() { Destroy(); }

int CGear::Init() {
  period = kPeriodMs;
  __atomic_store_n(&ownAlive, 1, __ATOMIC_RELEASE);
  return 1;
}
