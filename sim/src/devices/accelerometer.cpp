// The accelerometer on I2C bus 3: one of five chip models fitted (or none),
// each at its own address with its identity register; the others do not
// answer. Samples are computed when the board reads them, from the board's
// acceleration in g (the rest vector, knocks, shaking and noise), put into
// the chip's axes and clipped at +-2 g as 10-bit two's complement (256
// counts a g).
//
//   model    address  identity        soft reset     samples (register)   chip axes from the board's
//   DA280S   0x27     0x01 = 0x13     0x00 <- 0x24   0x02-0x07 (LSB, MSB)  X = z, Y = y, Z = x
//   BMA253   0x18     0x00 = 0xFA     0x14 <- 0xB6   0x02-0x07 (LSB, MSB)  X = y, Y = z, Z = x
//   DA280    0x26     0x01 = 0x13     -              0x02-0x07 (LSB, MSB)  X = z, Y = y, Z = x
//   BMA250E  0x18     0x00 = 0xF9     0x14 <- 0xB6   0x02-0x07 (LSB, MSB)  X = y, Y = z, Z = x
//   ADXL345  0x53     0x00 = 0xE5     -              0x32-0x37 (low, high) X = y, Y = z, Z = x
//
// The LSB/MSB pairs hold the value's bits 1-0 in bits 7-6 of the LSB and
// bits 9-2 in the MSB; the ADXL345 holds it right-justified and sign-extended
// over 16 bits. The BMA chips read their temperature at 0x08 (signed, 0.5 C
// a count from 23 C; the board's thermal zone). After a soft reset the
// identity reads 0 for `resetbusy` reads. Every single-byte register write
// (a write not followed by a read) is recorded in the state's "writes".
//
//   accel                          the state as JSON
//   accel DA280S|BMA253|DA280|BMA250E|ADXL345|none   the fitted chip (its record cleared)
//   accel resetbusy N              identity reads of 0 after a soft reset
//   accel noise COUNTS             a random offset of up to COUNTS on each axis and sample
//   accel tempraw N                the BMA temperature register, -128 to 127
//   tilt X Y Z                     the board's acceleration at rest, in g (0 0 -1)
//   knock AXIS G MS                a half-sine pulse of G on board axis x|y|z over MS
//   shake G S [HZ]                 a sine of amplitude G on the board's x and y for S seconds (5 Hz)
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "device.h"
#include "i2c.h"

namespace sim {

namespace {

constexpr int kBus = 3;
constexpr double kPi = 3.14159265358979323846;
constexpr int kCountsPerG = 256;
constexpr int kMaxCounts = 511;

enum class Axes { kBma, kDa280 };

struct Model {
  const char* name;
  int address;
  int idRegister;
  int id;
  int resetRegister;  // -1: none
  int resetValue;
  int sampleRegister;
  bool adxl;
  bool temperature;
  Axes axes;
};

const Model kModels[] = {
    {"DA280S", 0x27, 0x01, 0x13, 0x00, 0x24, 0x02, false, false, Axes::kDa280},
    {"BMA253", 0x18, 0x00, 0xFA, 0x14, 0xB6, 0x02, false, true, Axes::kBma},
    {"DA280", 0x26, 0x01, 0x13, -1, 0, 0x02, false, false, Axes::kDa280},
    {"BMA250E", 0x18, 0x00, 0xF9, 0x14, 0xB6, 0x02, false, true, Axes::kBma},
    {"ADXL345", 0x53, 0x00, 0xE5, -1, 0, 0x32, true, false, Axes::kBma},
};
constexpr int kDefaultModel = 1;

struct Knock {
  int axis;
  double g, start, length;
};

class Accelerometer : public Device, public I2cChip {
 public:
  using Device::Device;

  void Start() override {
    for (const Model& m : kModels) board_.AttachI2c(kBus, m.address, this);
  }

  int I2cWrite(int, int addr, const uint8_t* data, size_t len, bool more) override {
    if (!Answers(addr)) return ENXIO;
    if (len == 0) return 0;
    pointer_ = data[0];
    if (more || len < 2) return 0;
    for (size_t i = 1; i < len; ++i) {
      int reg = (data[0] + static_cast<int>(i) - 1) & 0xff;
      writes_.push_back(HexByte(reg) + "=" + HexByte(data[i]));
      if (reg == model_->resetRegister && data[i] == model_->resetValue) busy_left_ = reset_busy_;
    }
    return 0;
  }

  int I2cRead(int, int addr, uint8_t* data, size_t len) override {
    if (!Answers(addr)) return ENXIO;
    uint8_t regs[256];
    Registers(regs);
    if (pointer_ == model_->idRegister && busy_left_ > 0) {
      --busy_left_;
      regs[model_->idRegister] = 0;
    }
    for (size_t i = 0; i < len; ++i) data[i] = regs[(pointer_ + i) & 0xff];
    ++reads_;
    return 0;
  }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    if (w[0] == "tilt") {
      double v[3];
      if (n != 4 || !ToDouble(w[1], -16, 16, &v[0]) || !ToDouble(w[2], -16, 16, &v[1]) ||
          !ToDouble(w[3], -16, 16, &v[2]))
        return Reply::Fail("usage: tilt X Y Z (g, -16 to 16)");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("tilt " + Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]));
      for (int i = 0; i < 3; ++i) rest_[i] = v[i];
      return Reply();
    }
    if (w[0] == "knock") {
      int axis = n == 4 ? AxisOf(w[1]) : -1;
      double g = 0;
      int ms = 0;
      if (axis < 0 || !ToDouble(w[2], -16, 16, &g) || !ToInt(w[3], 1, 60000, &ms))
        return Reply::Fail("usage: knock x|y|z G MS (g -16 to 16, 1 to 60000 ms)");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("knock " + w[1] + " " + Num(g) + " " + std::to_string(ms));
      knocks_.push_back({axis, g, board_.Now(), ms / 1000.0});
      return Reply();
    }
    if (w[0] == "shake") {
      double g = 0, s = 0, hz = 5;
      if ((n != 3 && n != 4) || !ToDouble(w[1], 0, 16, &g) || !ToDouble(w[2], 0, 3600, &s) ||
          (n == 4 && !ToDouble(w[3], 0.1, 50, &hz)))
        return Reply::Fail("usage: shake G S [HZ] (g 0 to 16, 0 to 3600 s, 0.1 to 50 Hz)");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("shake " + Num(g) + " " + Num(s) + " " + Num(hz));
      shake_g_ = g;
      shake_hz_ = hz;
      shake_start_ = board_.Now();
      shake_end_ = shake_start_ + s;
      return Reply();
    }
    // accel
    if (n == 1) {
      SIM_COMMAND_LOCK(board_);
      return Reply::Data("accel", StateJson().Text());
    }
    if (n == 2) {
      const Model* fit = nullptr;
      bool none = w[1] == "none";
      for (const Model& m : kModels)
        if (w[1] == m.name) fit = &m;
      if (!fit && !none) return Reply::Fail(kUsage);
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("accel " + w[1]);
      model_ = fit;
      writes_.clear();
      reads_ = 0;
      busy_left_ = 0;
      return Reply();
    }
    int value = 0;
    if (n == 3 && w[1] == "resetbusy" && ToInt(w[2], 0, 100, &value)) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("accel resetbusy " + w[2]);
      reset_busy_ = value;
      return Reply();
    }
    if (n == 3 && w[1] == "noise" && ToInt(w[2], 0, kMaxCounts, &value)) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("accel noise " + w[2]);
      noise_ = value;
      return Reply();
    }
    if (n == 3 && w[1] == "tempraw" && ToInt(w[2], -128, 127, &value)) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("accel tempraw " + w[2]);
      temp_raw_ = value;
      return Reply();
    }
    return Reply::Fail(kUsage);
  }

  void PowerOff() override {
    knocks_.clear();
    shake_end_ = 0;
    busy_left_ = 0;
  }

 private:
  static constexpr const char* kUsage =
      "usage: accel [DA280S|BMA253|DA280|BMA250E|ADXL345|none | resetbusy N | noise COUNTS | tempraw N]";

  static int AxisOf(const std::string& word) {
    if (word == "x" || word == "X") return 0;
    if (word == "y" || word == "Y") return 1;
    if (word == "z" || word == "Z") return 2;
    return -1;
  }

  bool Answers(int addr) const { return model_ && model_->address == addr; }

  // The board's acceleration now, in g.
  void BoardG(double g[3]) {
    double now = board_.Now();
    for (int i = 0; i < 3; ++i) g[i] = rest_[i];
    std::vector<Knock> kept;
    for (const Knock& k : knocks_) {
      double at = now - k.start;
      if (at > k.length) continue;
      kept.push_back(k);
      if (at >= 0) g[k.axis] += k.g * std::sin(kPi * at / k.length);
    }
    knocks_.swap(kept);
    if (now < shake_end_) {
      double s = shake_g_ * std::sin(2 * kPi * shake_hz_ * (now - shake_start_));
      g[0] += s;
      g[1] += s;
    }
  }

  int Counts(double g) {
    long c = std::lround(g * kCountsPerG);
    if (noise_ > 0) c += std::uniform_int_distribution<int>(-noise_, noise_)(random_);
    if (c > kMaxCounts) c = kMaxCounts;
    if (c < -kMaxCounts) c = -kMaxCounts;
    return static_cast<int>(c);
  }

  // Every register of the fitted chip as it reads now.
  void Registers(uint8_t regs[256]) {
    memset(regs, 0, 256);
    regs[model_->idRegister] = static_cast<uint8_t>(model_->id);
    double g[3];
    BoardG(g);
    int chip[3];  // X, Y, Z of the chip
    if (model_->axes == Axes::kBma) {
      chip[0] = Counts(g[1]);
      chip[1] = Counts(g[2]);
      chip[2] = Counts(g[0]);
    } else {
      chip[0] = Counts(g[2]);
      chip[1] = Counts(g[1]);
      chip[2] = Counts(g[0]);
    }
    for (int i = 0; i < 3; ++i) {
      uint8_t* at = regs + model_->sampleRegister + 2 * i;
      unsigned v = static_cast<unsigned>(chip[i]) & 0xffff;
      if (model_->adxl) {
        at[0] = static_cast<uint8_t>(v & 0xff);
        at[1] = static_cast<uint8_t>(v >> 8);
      } else {
        at[0] = static_cast<uint8_t>((v & 3) << 6);
        at[1] = static_cast<uint8_t>((v >> 2) & 0xff);
      }
    }
    if (model_->temperature) regs[0x08] = static_cast<uint8_t>(temp_raw_);
  }

  Json StateJson() const {
    Json j;
    j.Set("model", model_ ? model_->name : "none");
    if (model_)
      j.Set("address", HexByte(model_->address));
    else
      j.SetNull("address");
    j.Set("rest", Num(rest_[0]) + " " + Num(rest_[1]) + " " + Num(rest_[2]));
    Json writes = Json::Array();
    for (const std::string& s : writes_) writes.Push(s);
    j.Set("writes", std::move(writes));
    j.Set("reads", reads_).Set("resetbusy", reset_busy_).Set("noise", noise_).Set("temp_raw", temp_raw_);
    j.Set("knocks", static_cast<int>(knocks_.size())).Set("shaking", board_.Now() < shake_end_);
    return j;
  }

  const Model* model_ = &kModels[kDefaultModel];
  double rest_[3] = {0, 0, -1};
  std::vector<Knock> knocks_;
  double shake_g_ = 0, shake_hz_ = 5, shake_start_ = 0, shake_end_ = 0;
  int noise_ = 0;
  int temp_raw_ = 4;  // 25 C
  int reset_busy_ = 2;
  int busy_left_ = 0;
  int pointer_ = 0;
  std::vector<std::string> writes_;
  long reads_ = 0;
  std::mt19937 random_{12345};
};

const RegisterDevice kAccelerometer(
    {"accelerometer", 66, nullptr, {"accel", "tilt", "knock", "shake"}, &MakeDevice<Accelerometer>, {}});

}  // namespace

}  // namespace sim
