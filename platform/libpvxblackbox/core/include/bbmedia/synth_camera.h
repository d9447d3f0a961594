// The synthetic camera of one channel: colour bars tinted per channel and,
// in the bottom-left corner, the frame number as a block code of 24 cells of
// 16 x 16 luma (12 columns, 2 rows, bit 0 first, white = 1), which a test
// reads back from a decoded picture.
//
// The scene of a channel is chosen by the simulator in the board file
// "/sim/camera<channel>.scene": "static" (nothing moves but the code),
// "motion" (a bright box crosses the picture), "dark" (dimmed picture); without the
// file the bars move.
#pragma once

#include <cstdint>
#include <string>

#include "bbmedia/frame.h"

namespace bbmedia {

enum class Scene { kMoving, kStatic, kMotion, kDark };

constexpr int kCodeCell = 16;
constexpr int kCodeColumns = 12;
constexpr int kCodeRows = 2;
constexpr int kCodeBits = kCodeColumns * kCodeRows;

// Board path of a channel's scene file (0-based channel).
std::string SceneFilePath(int channel);
// The scene named in the channel's scene file (kMoving without one).
Scene ReadScene(int channel);
// The board's camera downscale factor, "/sim/camera.downscale" (1 to 8;
// 1 without the file).
int ReadCameraDownscale();

class SynthCamera {
 public:
  SynthCamera(int channel, int width, int height);

  // Draws frame number n into f (resized when needed).
  void Render(uint64_t n, Scene scene, Nv21Frame* f);

  int channel() const { return channel_; }

 private:
  void BuildRows(uint64_t n, Scene scene);

  int channel_;
  int width_;
  int height_;
  std::vector<uint8_t> row_y_;
  std::vector<uint8_t> row_vu_;
};

// Reads the block code from a luma plane; -1 when the picture holds none.
int64_t ReadBlockCode(const uint8_t* y, int stride, int width, int height);

}  // namespace bbmedia
