// Stand-ins of the driver operations that callers use before their driver is
// built. No driver object exists yet (every reference is null), so none of
// these runs; they keep the program linked.
#include "drivers/led.h"

int CLed::SetStatusMode(int) { return 0; }
