// What camera N of the board shows at the capture size: its clip
// "/sim/camera<N>.y4m" when there is one (one clip picture per captured
// frame, in a loop, scaled), else its synthetic scene with the frame number
// as the block code.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbmedia/frame.h"
#include "bbmedia/synth_camera.h"
#include "y4m_clip.h"

struct SwsContext;

namespace pvxcap {

// Board path of camera N's clip.
std::string ClipFilePath(int camera);

class CameraPicture {
 public:
  CameraPicture(int camera, int width, int height);
  ~CameraPicture();
  CameraPicture(const CameraPicture&) = delete;
  CameraPicture& operator=(const CameraPicture&) = delete;

  // Reads the scene and takes up the clip when it is new or changed. false
  // with *error set for a clip that is refused (the camera then shows its
  // scene).
  bool Refresh(std::string* error);

  // Frame n (the capture's sequence number) into out, at the capture size.
  // false when the clip cannot be read (*error set).
  bool Render(uint64_t n, bbmedia::Nv21Frame* out, std::string* error);

  bool has_clip() const { return clip_ != nullptr; }

 private:
  int camera_;
  int width_;
  int height_;
  bbmedia::SynthCamera synth_;
  bbmedia::Scene scene_ = bbmedia::Scene::kMoving;
  std::unique_ptr<Y4mClip> clip_;
  // The clip file as last seen: no file, or its identity.
  bool clip_seen_ = false;
  dev_t clip_dev_ = 0;
  ino_t clip_ino_ = 0;
  off_t clip_size_ = 0;
  int64_t clip_mtime_ns_ = 0;
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> clip_frame_;
};

}  // namespace pvxcap
