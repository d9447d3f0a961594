// The card driver's identify status word of each slot: a little-endian
// 32-bit word, 130 when the card failed to identify, else 0.
//   card N status error|ok   (N 1 or 2: sdc0 or sdc1)
#include "device.h"

namespace sim {

namespace {

std::string StatusFile(int card) {
  return "/sys/devices/platform/soc/sdc" + std::to_string(card - 1) + "/sunxi_identify_sd_status";
}

std::string Word(uint32_t value) {
  std::string bytes(4, '\0');
  for (int k = 0; k < 4; ++k) bytes[size_t(k)] = char((value >> (8 * k)) & 0xff);
  return bytes;
}

class CardStatus : public Device {
 public:
  using Device::Device;

  // "card N status ..."; the other card commands belong to the faults and
  // the slot.
  bool Takes(const Words& w) const override { return w.size() >= 3 && w[2] == "status"; }

  Reply Command(const Words& w) override {
    int card = 0;
    if (w.size() != 4 || !ToInt(w[1], 1, 2, &card) || (w[3] != "error" && w[3] != "ok"))
      return Reply::Fail("usage: card N status error|ok");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("card " + w[1] + " status " + w[3]);
    board_.WriteSim(StatusFile(card), Word(w[3] == "error" ? 130 : 0));
    return Reply();
  }
};

std::vector<DeviceFile> CardStatusFiles() {
  return {{StatusFile(1), Word(0), false}, {StatusFile(2), Word(0), false}};
}

const RegisterDevice kCardStatus({"card status", 118, &CardStatusFiles, {"card"}, &MakeDevice<CardStatus>, {}});

}  // namespace

}  // namespace sim
