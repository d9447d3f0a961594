// The player's screen: decoded pictures scaled by libswscale into their
// rectangles of an XRGB8888 picture. Pictures in 4:2:0 are taken as
// limited-range BT.601 whatever the decoder says; XRGB pictures (stills) are
// scaled as they are.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

struct AVFrame;

namespace pvxplayer {

// One scale of a source size and format to a target size, kept while they
// stay the same.
class Scaler {
 public:
  explicit Scaler(int flags = SWS_BILINEAR) : flags_(flags) {}
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;
  void SetFlags(int flags);

  // Scales the window (cx, cy, cw, ch) of picture (inside it) into w x h
  // XRGB pixels at dst, stride bytes a row. False when the picture's format
  // is not taken or the scale cannot be set up (logged).
  bool Scale(const AVFrame* picture, int cx, int cy, int cw, int ch, uint32_t* dst, int stride, int w, int h);

 private:
  int flags_;
  SwsContext* ctx_ = nullptr;
  int key_[5] = {};  // source w, h, format, target w, h
};

// Where a track is drawn: its rectangle on the screen and its order.
struct Placement {
  int track = 0;
  int x = 0, y = 0, w = 0, h = 0;
  int top = 0;
};

// The screen and one scaled picture per track, so that a new frame of one
// track scales only that track.
class Composer {
 public:
  Composer(int width, int height, int scale_flags = SWS_BILINEAR);

  int width() const { return width_; }
  int height() const { return height_; }
  const uint32_t* pixels() const { return screen_.data(); }

  // Scales track's picture into its placement (sizes up to the largest
  // picture side; clipped to the screen when drawn). False on failure.
  bool Update(const Placement& where, const AVFrame* picture);
  // Forgets the scaled picture of a track.
  void Drop(int track);
  // Black, then the placed tracks that have a scaled picture, lowest top
  // first (on equal tops the higher track above).
  void Draw(const std::vector<Placement>& shown);
  // The window (x, y, w, h) of picture, clamped to it, over the whole screen.
  bool DrawZoom(const AVFrame* picture, int x, int y, int w, int h);

 private:
  struct Scaled {
    Placement where;
    std::vector<uint32_t> pixels;  // where.w x where.h
    bool valid = false;
  };

  int width_;
  int height_;
  std::vector<uint32_t> screen_;
  Scaled scaled_[4];
  Scaler scalers_[4];
  Scaler zoom_;
};

// A zoom window clamped to a picture: inside it, keeping its size where the
// picture is large enough.
void ClampWindow(int pic_w, int pic_h, int* x, int* y, int* w, int* h);

}  // namespace pvxplayer
