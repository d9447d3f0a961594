// Write faults of the recorder pipeline's cards: sim/cardN.writefault.
//   card N writefault EIO|ENOSPC|slow MS|off   (N 1 or 2; the next write
//   fails with that errno, or every write takes MS longer)
#include "device.h"

namespace sim {

namespace {

class CardFaults : public Device {
 public:
  using Device::Device;

  // "card 1 ..." and "card 2 ..."; the other card commands are the slot's.
  bool Takes(const Words& w) const override { return w.size() < 2 || w[1] == "1" || w[1] == "2"; }

  Reply Command(const Words& w) override {
    size_t n = w.size();
    int card = 0;
    if (n == 4 && w[2] == "writefault" && ToInt(w[1], 1, 2, &card)) return Fault(card, w[3]);
    if (n == 5 && w[2] == "writefault" && w[3] == "slow" && ToInt(w[1], 1, 2, &card))
      return Fault(card, "slow " + w[4]);
    return Reply::Fail("usage: card N writefault EIO|ENOSPC|slow MS|off");
  }

 private:
  Reply Fault(int card, const std::string& fault) {
    int ms = 0;
    bool slow = fault.compare(0, 5, "slow ") == 0 && ToInt(fault.substr(5), 1, 2000, &ms);
    if (fault != "EIO" && fault != "ENOSPC" && fault != "off" && !slow)
      return Reply::Fail("card writefault: EIO, ENOSPC, slow MS (1 to 2000) or off");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand("card " + std::to_string(card) + " writefault " + fault);
    std::string file = "/sim/card" + std::to_string(card) + ".writefault";
    if (fault == "off")
      board_.RemoveSim(file);
    else
      board_.WriteSim(file, (slow ? "slow " + std::to_string(ms) : fault) + "\n");
    return Reply();
  }
};

const RegisterDevice kCardFaults({"card faults", 120, nullptr, {"card"}, &MakeDevice<CardFaults>, {}});

}  // namespace

}  // namespace sim
