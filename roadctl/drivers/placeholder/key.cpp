// Placeholder of the driver until it is built: identity, enable state and
// a worker thread with an empty pass; the operations record their call
// (driver_trace.h) and give neutral answers.
#include "drivers/key.h"

#include <string>

#include "drivers/driver_trace.h"

namespace {

// "value@gpio/gpio2" of each used slot.
std::string KeyText(int count, const INPUT_KEY* keys) {
  std::string text;
  for (int i = 0; keys && i < count && i < kMaxKeys; ++i) {
    if (keys[i].keyValue < 1) continue;
    if (!text.empty()) text += " ";
    text += std::to_string(keys[i].keyValue) + "@" + std::to_string(keys[i].keyGpio) + "/" +
            std::to_string(keys[i].keyGpio2);
  }
  return text.empty() ? "-" : text;
}

constexpr int kPeriodMs = 100;
}

CKey::CKey(int id, const char* name, CMicom* micom, int count, const INPUT_KEY* keys) : CDriver(id, name, "BB_DEBUG_KEY") {
  DrvTrace("CKey(%d, %s, %s, %d, %s)", id, name, micom ? "micom" : "-", count, KeyText(count, keys).c_str());
  PrintIdentity();
  Init();
}

int CKey::Init() { return StartThread<CKey>(kPeriodMs); }

void CKey::Pass() {}
