// The stand-in display stage: it counts what it is given.
#include <atomic>
#include <mutex>

#include "display_stage.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

// mu_ guards the track count, the display records and the zoom. The frame counters are atomics
// instead, so that Present on the play thread never waits for that lock.
class CountingStage : public DisplayStage {
 public:
  void SetTracks(int count, const int*, const int*) override {
    std::lock_guard<std::mutex> lk(mu_);
    tracks_ = count;
  }

  void Present(int track, int64_t, const AVFrame*) override {
    // A track outside the array is dropped without a log line. Relaxed order is enough because no
    // other data is published through the counters.
    if (track >= 0 && track < PVXPLAYER_MAX_TRACK) frames_[track].fetch_add(1, std::memory_order_relaxed);
  }

  int SetDisplay(const PVXPLAYER_DISPLAY& record) override {
    // The track is the index into display_, so it is checked before the write; a refused record
    // leaves the stored ones unchanged.
    if (record.track < 0 || record.track >= PVXPLAYER_MAX_TRACK) {
      kPlayerLog.Print(-1, "SetDisplay: track %d is out of range\n", record.track);
      return PVXPLAYER_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lk(mu_);
    display_[record.track] = record;
    return PVXPLAYER_OK;
  }

  int Zoom(const PVXPLAYER_ZOOM& zoom) override {
    std::lock_guard<std::mutex> lk(mu_);
    zoom_ = zoom;
    return PVXPLAYER_OK;
  }

  int Capture(const std::string& path, int) override {
    kPlayerLog.Print(-1, "Capture: no picture is kept for %s\n", path.c_str());
    // Fails for every path, since Present keeps no picture.
    return PVXPLAYER_ERR_GENERAL;
  }

 private:
  std::mutex mu_;
  int tracks_ = 0;
  PVXPLAYER_DISPLAY display_[PVXPLAYER_MAX_TRACK] = {};
  PVXPLAYER_ZOOM zoom_ = {};
  std::atomic<uint64_t> frames_[PVXPLAYER_MAX_TRACK] = {};
};

}  // namespace

std::unique_ptr<DisplayStage> MakeDisplayStage() { return std::make_unique<CountingStage>(); }

}  // namespace pvxplayer
