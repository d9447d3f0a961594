// The synthetic camera of one channel: a road scene with the entropy of a
// real one, and the frame number as a block code that a test reads back from
// a decoded picture.
//
// The picture, top to bottom: colour bars tinted per channel (the sky), the
// roadside scenery (trees, buildings, poles above a verge) and the road
// ahead in perspective (asphalt, a dashed and a solid lane line); sensor
// noise over all of it; in the bottom-left corner the block code, 24 cells
// of 16 x 16 luma (12 columns, 2 rows, bit 0 first, white = 1), drawn flat
// on top of the noise.
//
// The scene of a channel is chosen by the simulator in the board file
// "/sim/camera<channel>.scene": "static" (parked: only the noise and the
// code change), "motion" (parked, a bright box crosses the picture), "dark"
// (parked at night: dimmed, less noise); without the file the car drives at
// about 50 km/h: the road and the scenery scroll and the bars move.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  ~SynthCamera();
  SynthCamera(const SynthCamera&) = delete;
  SynthCamera& operator=(const SynthCamera&) = delete;

  // Draws frame number n into f (resized when needed).
  void Render(uint64_t n, Scene scene, Nv21Frame* f);

  int channel() const { return channel_; }
  // Rows of the bands: bars above bars_end(), scenery above road_top(), the
  // road below.
  int bars_end() const { return bars_end_; }
  int road_top() const { return road_top_; }

 private:
  struct World;

  void DrawBars(uint64_t n, Scene scene, Nv21Frame* f);
  void DrawScenery(uint64_t n, Scene scene, Nv21Frame* f);
  void DrawRoad(uint64_t n, Scene scene, Nv21Frame* f);
  void DrawPasser(uint64_t n, Nv21Frame* f);
  void AddNoise(uint64_t n, Scene scene, Nv21Frame* f);

  int channel_;
  int width_;
  int height_;
  int bars_end_;
  int road_top_;
  std::unique_ptr<World> world_;
  std::vector<uint8_t> row_y_;
  std::vector<uint8_t> row_vu_;
};

// Reads the block code from a luma plane; -1 when the picture holds none.
int64_t ReadBlockCode(const uint8_t* y, int stride, int width, int height);

}  // namespace bbmedia
