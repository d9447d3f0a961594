// Helpers of the media plug-ins' tests: a board root whose cache holds every
// plug-in, frames handed straight to a plug-in's chain from the test's
// thread, a fake-sink log that also keeps each buffer's address, and raw
// pictures written and read with the tests' own loops.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "camera_fixture.h"

namespace mediat {

constexpr uint32_t kNv12 = PVX_FOURCC('N', 'V', '1', '2');
constexpr uint32_t kNv21 = PVX_FOURCC('N', 'V', '2', '1');
constexpr uint32_t kI420 = PVX_FOURCC('I', '4', '2', '0');
constexpr uint32_t kYuyv = PVX_FOURCC('Y', 'U', 'Y', 'V');
constexpr uint32_t kH264 = PVX_FOURCC('H', '2', '6', '4');
constexpr uint32_t kH265 = PVX_FOURCC('H', '2', '6', '5');
constexpr uint32_t kMjpg = PVX_FOURCC('M', 'J', 'P', 'G');
constexpr uint32_t kJpeg = PVX_FOURCC('J', 'P', 'E', 'G');

std::string FourccName(uint32_t fourcc);

struct Yuv {
  int y = 0, u = 128, v = 128;
};

// A picture in the tests' terms: full-resolution Y, U and V samples.
struct Picture {
  int width = 0, height = 0;
  std::vector<Yuv> px;
  Picture(int w, int h, Yuv fill);
  void Fill(int x, int y, int w, int h, Yuv c);
  Yuv At(int x, int y) const { return px[size_t(y) * width + x]; }
};

// The picture as a raw frame (chroma from the top-left sample of each pair
// or block) and one pixel of a raw frame read back.
std::vector<uint8_t> ToRaw(const Picture& p, uint32_t fourcc);
Yuv RawAt(const std::vector<uint8_t>& raw, uint32_t fourcc, int w, int h, int x, int y);

// A copy of one buffer that reached a fake sink, with its address.
struct Out {
  const void* buffer = nullptr;
  const void* addr = nullptr;  // memory 0
  uint32_t sequence = 0, timestamp = 0, fourcc = 0, flags = 0;
  std::vector<uint8_t> bytes;
};

class OutLog {
 public:
  static int Callback(void* instance, void* user, pvx_buffer* buffer);
  pvx_structure* Properties();
  std::vector<Out> Outs();
  bool WaitForCount(size_t n);

 private:
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<Out> outs_;
};

class MediaTest : public camt::CameraTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // kind -> fake sink logging into out_, the kind's properties set.
  pvx_plugin* ToLog(const char* kind, const char* format, std::initializer_list<camt::Prop> props);
  // A new empty pipe in place of pipe_, its bus on bus (bus_ when null).
  void NewPipe(pvxt::BusLog* bus = nullptr);
  // In a new pipe: build() adds the plug-ins; the start must fail and the
  // bus carry code.
  void ExpectStartRefused(int32_t code, const std::function<void()>& build);
  void SetProps(pvx_plugin* plugin, const char* format, const std::vector<camt::Prop>& props);
  void Play();
  void Stop();
  // Stops the pipe and waits until its bus has posted the stop (so every
  // message before it has come).
  void StopAndDrain();
  // Hands a frame to the plug-in's chain as its upstream would; the
  // buffer (from the test's pool) and its address.
  pvx_buffer* Feed(pvx_plugin* plugin, const std::vector<uint8_t>& bytes, uint32_t fourcc, uint32_t sequence = 0,
                   uint32_t timestamp = 0, uint32_t flags = 0);
  int Errors(int category);

  OutLog out_;
  pvx_pool* pool_ = nullptr;
  size_t pool_size_ = 0;
};

}  // namespace mediat
