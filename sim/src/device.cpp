// The register of the devices, and what the engine offers them.
#include "device.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "common/decimal.h"
#include "sim_log.h"

namespace sim {

namespace {

// Collects the device kinds that static RegisterDevice objects hand in, keeps them sorted by rank,
// and builds one device per kind for the engine. Both lists are function-local statics, so they
// exist at the first registration, whichever file's static objects are constructed first. The
// deque owns the kinds and the ranked vector points into it, which works because push_back on a
// deque leaves references to its elements valid. The rest passes fact and supply changes on to the
// devices, records commands and value writes as events, and parses and formats words.
std::deque<DeviceKind>& Register() {
  static std::deque<DeviceKind> kinds;
  return kinds;
}

std::vector<const DeviceKind*>& Ranked() {
  static std::vector<const DeviceKind*> ranked;
  return ranked;
}

}  // namespace

RegisterDevice::RegisterDevice(const DeviceKind& kind) {
  Register().push_back(kind);
  std::vector<const DeviceKind*>& r = Ranked();
  r.push_back(&Register().back());
  // Stable, so kinds of equal rank stay in the order they registered.
  std::stable_sort(r.begin(), r.end(), [](const DeviceKind* a, const DeviceKind* b) { return a->rank < b->rank; });
}

const std::vector<const DeviceKind*>& DeviceKinds() { return Ranked(); }

const DeviceTool* FindDeviceTool(const std::string& name) {
  for (const DeviceKind* k : DeviceKinds())
    for (const DeviceTool& t : k->tools)
      if (name == t.name) return &t;
  return nullptr;
}

const std::vector<DeviceFile>& BoardDeviceFiles() {
  // Built once, at the first call: a kind registered after that would be missing here, so the call
  // must wait until static initialisation is over.
  static const std::vector<DeviceFile> files = [] {
    std::vector<DeviceFile> out;
    for (const DeviceKind* k : DeviceKinds()) {
      if (!k->files) continue;
      std::vector<DeviceFile> some = k->files();
      out.insert(out.end(), some.begin(), some.end());
    }
    return out;
  }();
  return files;
}

void Device::ResetOutputs() {
  if (!kind || !kind->files) return;
  for (const DeviceFile& f : kind->files())
    if (f.output) board_.WriteSim(f.path, f.text);
}

// ---------------------------------------------------------------- engine side

void Board::Impl::MakeDevices() {
  for (const DeviceKind* k : DeviceKinds()) {
    devices.push_back(k->make(*this));
    // Set after construction, so a device's constructor still sees a null kind.
    devices.back()->kind = k;
  }
}

// An unknown fact reads as 0, so setting it to 0 counts as no change and no device is told.
int Board::Impl::Fact(const std::string& name) const {
  auto it = facts.find(name);
  return it == facts.end() ? 0 : it->second;
}

void Board::Impl::SetFact(const std::string& name, int value) {
  if (Fact(name) == value) return;
  // Stored before the calls, so a device that reads the fact in OnFact gets the new value.
  facts[name] = value;
  for (auto& d : devices) d->OnFact(name);
}

void Board::Impl::SupplyChanged() {
  for (auto& d : devices) d->OnSupply();
}

void Board::Impl::LogCommand(const std::string& text) {
  Json f;
  f.Set("cmd", text);
  Emit("cmd", std::move(f));
}

bool TakeAttrWrite(Board::Impl& board, const std::string& path, const std::string& text, bool good,
                   std::string* value) {
  Json f;
  f.Set("path", path);
  if (!good) {
    f.Set("bad", text);
    board.Emit("attr", std::move(f));
    kSimLog.Print(-1, "%s: bad value \"%s\" written, kept \"%s\"\n", path.c_str(), text.c_str(), value->c_str());
    board.WriteSim(path, *value + "\n");
    return false;
  }
  *value = Trim(text);
  f.Set("value", *value);
  board.Emit("attr", std::move(f));
  return true;
}

// ---------------------------------------------------------------- words

bool ParseNumber(const std::string& text, long* out) { return bb::ParseDecimal(text, out); }

bool ToInt(const std::string& text, long lo, long hi, int* out) {
  long v;
  // The range is checked on the long, before the cast, so lo and hi must fit an int.
  if (!ParseNumber(text, &v) || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ToDouble(const std::string& text, double lo, double hi, double* out) {
  // strtod would turn empty text into 0 with nothing left over, which the test below would accept.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = strtod(text.c_str(), &end);
  // NaN passes both range comparisons, so isfinite has to reject it.
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string Num(double v) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%g", v);
  return buf;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::string HexByte(int value) {
  char buf[8];
  // The mask shows a negative value as its low byte: -1 gives 0xff.
  snprintf(buf, sizeof(buf), "0x%02x", value & 0xff);
  return buf;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) {
    char b[4];
    snprintf(b, sizeof(b), "%s%02x", i ? " " : "", bytes[i]);
    s += b;
  }
  return s;
}

}  // namespace sim
