// Synthetic driver faces: a grey picture of a driver in a cabin, rendered
// procedurally (a lit head with hair, eye sockets, brows, a nose, a mouth),
// with slight blur, sensor noise and small head motion over time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace facegen {

// What the driver does.
struct Pose {
  bool face = true;     // false: the cabin only
  bool closed = false;  // lids down, a lash line left
  double yaw = 0;       // degrees; < 0: he looks to his left (the image's right)
  double pitch = 0;     // degrees; < 0: he looks up
};

struct Scene {
  int width = 640;
  int height = 480;
  double face_width = 0;  // head width in pixels; 0: 0.42 x height
  bool motion = true;     // small head motion over time
  uint32_t seed = 1;      // the cabin's texture and the noise
};

// Where the head and the eyes are at a time (for checks).
struct Layout {
  double head_x, head_y;  // head centre
  double face_width;
  double eye_x[2], eye_y[2];  // eye 0 on the image's left
  double iris_radius;
};

Layout LayoutAt(const Scene& scene, double t);

// Renders frame `frame` at time t seconds into out (width x height bytes,
// rows packed). The noise differs per frame number.
void Render(const Scene& scene, const Pose& pose, double t, uint32_t frame, uint8_t* out);

// The pose of a script segment such as "open", "closed", "yaw -25",
// "pitch 20", "none". False with a message for anything else.
bool ParsePose(const std::string& text, Pose* pose, std::string* error);

// A clip script: segments "POSE SECONDS" separated by ";", such as
// "open 3; closed 3; yaw -25 3; none 12".
struct Segment {
  Pose pose;
  double seconds = 0;
  std::string text;  // the pose as written
};
bool ParseScript(const std::string& text, std::vector<Segment>* out, std::string* error);

}  // namespace facegen
