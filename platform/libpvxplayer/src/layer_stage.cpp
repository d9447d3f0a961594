// The display stage: the tracks' latest frames composed into the 480x320
// screen by their display records (or the zoom window), written to video
// layer 0, and captured to JPEG.
//
// mu_ guards the records, the kept frames, the composer and the layer; the
// play thread composes under it. A capture takes a reference to its frame
// under mu_ and encodes without it.
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "board/board_display.h"
#include "compose.h"
#include "display_stage.h"
#include "frame_jpeg.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

constexpr int kScreenWidth = 480;
constexpr int kScreenHeight = 320;
constexpr int kLayer = 0;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

class LayerStage : public DisplayStage {
 public:
  LayerStage() : composer_(kScreenWidth, kScreenHeight) {}

  void SetTracks(int count, const int*, const int*) override {
    std::lock_guard<std::mutex> lk(mu_);
    tracks_ = count;
    for (int t = 0; t < PVXPLAYER_MAX_TRACK; ++t) {
      frames_[t].reset();
      composer_.Drop(t);
    }
    if (count == 0 && layer_.IsOpen()) {
      layer_.SetEnable(false);
      window_set_ = false;
    }
  }

  void Present(int track, int64_t, const AVFrame* picture) override {
    if (track < 0 || track >= PVXPLAYER_MAX_TRACK || !picture) return;
    FramePtr ref(av_frame_alloc());
    if (!ref || av_frame_ref(ref.get(), picture) < 0) {
      kPlayerLog.Print(-1, "display: no reference to a frame of track %d\n", track);
      return;
    }
    std::lock_guard<std::mutex> lk(mu_);
    frames_[track] = std::move(ref);
    if (!Zoomed()) {
      const PVXPLAYER_DISPLAY& d = display_[track];
      if (!Shown(d)) return;
      composer_.Update(PlacementOf(d), frames_[track].get());
      ComposeLocked();
    } else if (track == ZoomTrackLocked()) {
      ComposeLocked();
    }
  }

  int SetDisplay(const PVXPLAYER_DISPLAY& record) override {
    if (record.track < 0 || record.track >= PVXPLAYER_MAX_TRACK) {
      kPlayerLog.Print(-1, "SetDisplay: track %d is out of range\n", record.track);
      return PVXPLAYER_ERR_INVALID;
    }
    std::lock_guard<std::mutex> lk(mu_);
    display_[record.track] = record;
    int t = record.track;
    composer_.Drop(t);
    if (Shown(record) && frames_[t]) composer_.Update(PlacementOf(record), frames_[t].get());
    kPlayerLog.Print(2, "SetDisplay: track %d at %d,%d %dx%d top %d enable %d rotation %d\n", t, record.x, record.y,
                     record.width, record.height, record.top, record.enable, record.rotation);
    ComposeLocked();
    return PVXPLAYER_OK;
  }

  int Zoom(const PVXPLAYER_ZOOM& zoom) override {
    bool off = zoom.x == 0 && zoom.y == 0 && zoom.width == 0 && zoom.height == 0;
    if (!off && (zoom.width <= 0 || zoom.height <= 0)) {
      kPlayerLog.Print(-1, "Zoom: window %d,%d %dx%d refused; the zoom stays\n", zoom.x, zoom.y, zoom.width,
                       zoom.height);
      return PVXPLAYER_ERR_GENERAL;
    }
    std::lock_guard<std::mutex> lk(mu_);
    zoom_ = zoom;
    // While zoomed the other tracks' pictures were not scaled.
    for (int t = 0; t < PVXPLAYER_MAX_TRACK; ++t) {
      composer_.Drop(t);
      if (!Zoomed() && Shown(display_[t]) && frames_[t]) composer_.Update(PlacementOf(display_[t]), frames_[t].get());
    }
    kPlayerLog.Print(2, "Zoom: %d,%d %dx%d\n", zoom.x, zoom.y, zoom.width, zoom.height);
    ComposeLocked();
    return PVXPLAYER_OK;
  }

  int Capture(const std::string& path, int quality) override {
    if (quality < 1 || quality > 100) {
      kPlayerLog.Print(-1, "Capture: quality %d is not 1-100\n", quality);
      return PVXPLAYER_ERR_GENERAL;
    }
    FramePtr frame;
    {
      std::lock_guard<std::mutex> lk(mu_);
      int t = ZoomTrackLocked();
      if (t >= 0 && frames_[t]) frame.reset(av_frame_clone(frames_[t].get()));
    }
    if (!frame) {
      kPlayerLog.Print(-1, "Capture: no picture is shown for %s\n", path.c_str());
      return PVXPLAYER_ERR_GENERAL;
    }
    std::vector<uint8_t> jpeg;
    if (EncodeJpeg(frame.get(), quality, &jpeg) != 0 || WriteFileWhole(path, jpeg) != 0)
      return PVXPLAYER_ERR_GENERAL;
    kPlayerLog.Print(1, "Capture: %s, %dx%d, %zu bytes\n", path.c_str(), frame->width, frame->height, jpeg.size());
    return PVXPLAYER_OK;
  }

 private:
  bool Zoomed() const { return zoom_.x != 0 || zoom_.y != 0 || zoom_.width != 0 || zoom_.height != 0; }

  // A record that draws: enabled, with a size, for a track the media have.
  bool Shown(const PVXPLAYER_DISPLAY& d) const {
    return d.enable != 0 && d.width > 0 && d.height > 0 && d.track >= 0 && d.track < tracks_;
  }

  static Placement PlacementOf(const PVXPLAYER_DISPLAY& d) {
    Placement p;
    p.track = d.track;
    p.x = d.x;
    p.y = d.y;
    p.w = d.width;
    p.h = d.height;
    p.top = d.top;
    return p;
  }

  // The shown track with the largest area, the highest top among equals; -1
  // without one.
  int ZoomTrackLocked() const {
    int best = -1;
    int64_t best_area = 0;
    for (int t = 0; t < PVXPLAYER_MAX_TRACK; ++t) {
      const PVXPLAYER_DISPLAY& d = display_[t];
      if (!Shown(d)) continue;
      int64_t area = int64_t(d.width) * d.height;
      if (best < 0 || area > best_area || (area == best_area && d.top > display_[best].top)) {
        best = t;
        best_area = area;
      }
    }
    return best;
  }

  // The screen of the media's tracks, into the layer. Nothing before the
  // first media.
  void ComposeLocked() {
    if (tracks_ == 0) return;
    if (Zoomed()) {
      int t = ZoomTrackLocked();
      if (t < 0 || !frames_[t] || !composer_.DrawZoom(frames_[t].get(), zoom_.x, zoom_.y, zoom_.width, zoom_.height))
        composer_.Draw({});
    } else {
      std::vector<Placement> shown;
      for (int t = 0; t < PVXPLAYER_MAX_TRACK; ++t) {
        if (Shown(display_[t]) && frames_[t]) shown.push_back(PlacementOf(display_[t]));
      }
      composer_.Draw(shown);
    }
    WriteLayerLocked();
  }

  void WriteLayerLocked() {
    if (!layer_opened_) {
      layer_opened_ = true;
      if (layer_.Open(kLayer, kScreenWidth, kScreenHeight) < 0)
        kPlayerLog.Print(-1, "display: layer %d is not shown\n", kLayer);
      BoardPanelSize("", &panel_w_, &panel_h_);
    }
    if (!layer_.IsOpen()) return;
    // Rotation and flip make up for the board panel's mounting; the layer
    // only carries them.
    int rotation = display_[0].rotation;
    if (!window_set_ || rotation != window_rotation_) {
      layer_.SetWindow(0, 0, panel_w_, panel_h_, 0, true, rotation);
      window_set_ = true;
      window_rotation_ = rotation;
    }
    layer_.Write(composer_.pixels(), size_t(kScreenWidth) * 4);
  }

  std::mutex mu_;
  int tracks_ = 0;
  PVXPLAYER_DISPLAY display_[PVXPLAYER_MAX_TRACK] = {};
  PVXPLAYER_ZOOM zoom_ = {};
  FramePtr frames_[PVXPLAYER_MAX_TRACK];
  Composer composer_;
  BoardLayerWriter layer_;
  bool layer_opened_ = false;
  bool window_set_ = false;
  int window_rotation_ = 0;
  int panel_w_ = kBoardPanelWidth;
  int panel_h_ = kBoardPanelHeight;
};

}  // namespace

std::unique_ptr<DisplayStage> MakeDisplayStage() { return std::make_unique<LayerStage>(); }

}  // namespace pvxplayer
