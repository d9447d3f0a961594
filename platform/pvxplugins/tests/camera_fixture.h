// Helpers of the plug-ins' tests: a board root with the plug-in cache and the
// camera devices, a pipe to build in, property structures, a fake-sink
// callback that copies every frame, and small picture helpers.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "bbmedia/frame.h"
#include "libpvxcore/libpvxcore.h"
#include "pvx_test_support.h"
#include "sim/temp_root.h"

namespace camt {

// One property: a number (integer type) or a text.
struct Prop {
  Prop(const char* k, int v) : key(k), number(v) {}
  Prop(const char* k, int64_t v) : key(k), number(v) {}
  Prop(const char* k, const char* v) : key(k), text(v), is_text(true) {}
  std::string key;
  int64_t number = 0;
  std::string text;
  bool is_text = false;
};

// A copy of one buffer that reached the fake sink.
struct Frame {
  uint32_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t fourcc = 0;
  uint32_t flags = 0;
  std::vector<std::vector<uint8_t>> memories;
  std::vector<uint8_t> Bytes() const;  // every memory in order
};

class FrameLog {
 public:
  static int Callback(void* instance, void* user, pvx_buffer* buffer);
  pvx_structure* Properties();
  bool WaitForCount(size_t n);
  std::vector<Frame> Frames();
  // While set, the callback waits (the sink holds its buffer) until released.
  void Hold(bool on);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<Frame> frames_;
  bool hold_ = false;
};

// A structure of the format with the properties.
pvx_structure* MakeStructure(const char* format, const std::vector<Prop>& props);

class CameraTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  pvx_plugin* Add(const char* kind, const char* name);
  void Set(pvx_plugin* plugin, const char* format, std::initializer_list<Prop> props);
  // A capture source with NV21 640x480 at 30 frames/s and 3 buffers from
  // /dev/video0, then the given properties.
  pvx_plugin* AddSource(std::initializer_list<Prop> props = {});
  // source -> queue -> fake sink recording into frames_.
  pvx_plugin* SourceToFrames(std::initializer_list<Prop> props = {});
  // source -> queue -> file sink with the sink's properties.
  pvx_plugin* SourceToFile(std::initializer_list<Prop> source, std::initializer_list<Prop> sink);
  // Runs the pipe until n file sinks have posted "done", then stops it.
  void RunUntilDone(int sinks = 1);
  // Runs until the fake sink has n frames, then stops.
  std::vector<Frame> RunFrames(size_t n);
  int Count(int32_t code);
  // Camera 0's scene file.
  void SetScene(const char* scene);
  bool Dropped();  // a dropped-frame notice came
  std::string Host(const std::string& board_path) const { return root_.Host(board_path); }

  static constexpr const char* kCache = "/mnt/userdata/pvx";
  sim::TempRoot root_;
  pvx_pipe* pipe_ = nullptr;
  pvxt::BusLog bus_;
  FrameLog frames_;
};

// The block code of an NV21 or I420 picture's luma; -1 when none.
int64_t CodeOf(const uint8_t* luma, int width, int height);
// A file's frames of size bytes each.
std::vector<std::vector<uint8_t>> FileFrames(const std::string& host_path, size_t size);
// in (w x h luma) turned counter-clockwise by a quarter.
std::vector<uint8_t> TurnBack(const uint8_t* luma, int w, int h);
// The reference picture: camera 0's scene frame n, as the core renders it.
bbmedia::Nv21Frame Reference(int width, int height, uint64_t n);
// Writes a 4:2:0 clip: each frame a flat luma from lumas, neutral chroma; tags
// after the size ("F10:1 C420jpeg"); extra bytes after the last frame.
void WriteClip(const std::string& host_path, int w, int h, const std::vector<int>& lumas,
               const std::string& tags = "F10:1 Ip A1:1 C420jpeg", size_t extra = 0);

}  // namespace camt
