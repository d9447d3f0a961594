// The driver-monitoring kit's dictionaries on the board's card:
//   dms install   the four files into "/mnt/mmc/dms": on the card mounted
//                 there, on the card in the slot when it is not mounted yet,
//                 or on the bare mount point when no card is in.
// Answer {"ok":true,"dms":{"dir":"/mnt/mmc/dms","on":"card NAME"|"mount point"}}.
#include "board/board_sim_card.h"
#include "device.h"
#include "pfid_dicts/dicts.h"

namespace sim {

namespace {

constexpr char kCardMount[] = "/mnt/mmc";

class Dms : public Device {
 public:
  using Device::Device;

  Reply Command(const Words& w) override {
    if (w.size() != 2 || w[1] != "install") return Reply::Fail("usage: dms install");
    SIM_COMMAND_LOCK(board_);
    const std::string& r = board_.root;
    SimCardLock cards(r);
    std::string card = SimCardInSlot(r), dir = board_.HostOf(pfid_dicts::kBoardDictDir), on = "mount point";
    bool mounted = false;
    for (const SimMount& m : SimReadMounts(r)) {
      if (m.dir != kCardMount) continue;
      if (m.stale) return Reply::Fail("dms install: the card was pulled from " + std::string(kCardMount));
      mounted = true;
      on = "card " + m.card;
    }
    if (!mounted && !card.empty()) {
      SimCard c;
      if (SimCardLoad(r, card, &c) <= 0 || (c.fs != "vfat" && c.fs != "exfat"))
        return Reply::Fail("dms install: card " + card + " has no file system");
      dir = SimCardDir(r, card) + "/fs/dms";
      on = "card " + card;
    }
    std::string error;
    if (!pfid_dicts::WriteDictionaries(dir, &error)) return Reply::Fail("dms install: " + error);
    board_.LogCommand("dms install");
    Json j;
    j.Set("dir", pfid_dicts::kBoardDictDir).Set("on", on);
    return Reply::Data("dms", j.Text());
  }
};

const RegisterDevice kDms({"dms", 160, nullptr, {"dms"}, &MakeDevice<Dms>, {}});

}  // namespace

}  // namespace sim
