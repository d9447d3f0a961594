// The media plug-ins' work against the camera's frame time:
// - H.264 encoding (the encoder plug-in's VideoEncoder) at 2560x1440 and
//   1920x1080 with the presets and thread counts side by side: "fps", and
//   "of_30" how many times the 30 frames/s of the camera it is;
// - the image processor's quarter turn of one 1080p NV21 frame (convert in,
//   turn, write out) in "ms" and as a share of the 33 ms frame ("of_33ms"),
//   beside a plain copy of the frame as the floor.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbmedia/synth_camera.h"
#include "libpvxcore/libpvxcore.h"
#include "raw_picture.h"
#include "video_encoder.h"

namespace {

constexpr double kCameraRate = 30.0;
constexpr double kFrameMs = 1000.0 / kCameraRate;
constexpr uint32_t kNv21 = PVX_FOURCC('N', 'V', '2', '1');
const char* const kPresets[] = {"ultrafast", "superfast", "veryfast"};

// Frames of the driving scene, so that the encoder sees motion.
std::vector<bbmedia::Nv21Frame> SceneFrames(int w, int h, int count) {
  bbmedia::SynthCamera cam(0, w, h);
  std::vector<bbmedia::Nv21Frame> frames{size_t(count)};
  for (int i = 0; i < count; ++i) cam.Render(uint64_t(i), bbmedia::Scene::kMoving, &frames[size_t(i)]);
  return frames;
}

void EncodeH264(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const char* preset = kPresets[state.range(2)];
  std::vector<bbmedia::Nv21Frame> frames = SceneFrames(w, h, 30);
  pvxmedia::EncodeSettings s;
  s.codec = PVX_FOURCC('H', '2', '6', '4');
  s.in_fourcc = kNv21;
  s.in_w = w;
  s.in_h = h;
  s.bitrate = w >= 2560 ? 14000000 : 8000000;
  s.gop = 30;
  s.profile = 2;
  s.level = 41;
  s.preset = preset;
  s.threads = int(state.range(3));
  pvxmedia::VideoEncoder enc;
  std::string error;
  if (!enc.Open(s, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<uint8_t> out;
  size_t n = 0, bytes = 0;
  for (auto _ : state) {
    bool key = false;
    if (!enc.Encode(frames[n % frames.size()].data.data(), &out, &key, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    bytes += out.size();
    ++n;
  }
  state.SetLabel(std::string(preset) + ", " + (s.threads ? std::to_string(s.threads) : std::string("auto")) +
                 " threads");
  state.counters["fps"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
  state.counters["of_30"] = benchmark::Counter(double(n) / kCameraRate, benchmark::Counter::kIsRate);
  state.counters["kbit_s_at_30"] = n ? double(bytes) * 8 * kCameraRate / double(n) / 1000 : 0;
}

void EncodeArgs(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : {std::pair{2560, 1440}, {1920, 1080}})
    for (int preset = 0; preset < 3; ++preset)
      for (int threads : {1, 2, 4, 0}) b->Args({w, h, preset, threads});
}
BENCHMARK(EncodeH264)->Apply(EncodeArgs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Inverted rates: seconds / value, so "ms" reads as milliseconds a frame
// (the table adds an "s") and "of_33ms" as the share of the frame time.
void Report(benchmark::State& state, size_t n) {
  const auto kPerFrame = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
  state.counters["ms"] = benchmark::Counter(double(n) / 1000.0, kPerFrame);
  state.counters["of_33ms"] = benchmark::Counter(double(n) * kFrameMs / 1000.0, kPerFrame);
}

// The image processor's path for process 4, degree 90.
void RotateFrame(benchmark::State& state) {
  const int w = 1920, h = 1080;
  bbmedia::Nv21Frame in = SceneFrames(w, h, 1)[0];
  pvxmedia::Scaler scaler;
  pvxmedia::I420Picture work, turned;
  work.Resize(w, h);
  std::vector<uint8_t> out(pvxmedia::RawFrameSize(kNv21, h, w));
  size_t n = 0;
  for (auto _ : state) {
    scaler.ToI420(kNv21, in.data.data(), w, h, {0, 0, w, h}, &work);
    pvxmedia::RotatePicture(work, int(state.range(0)), false, &turned);
    pvxmedia::WriteRaw(turned, kNv21, out.data());
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
  Report(state, n);
}
BENCHMARK(RotateFrame)->Arg(90)->Arg(180)->Arg(270)->Unit(benchmark::kMillisecond);

// The floor: copying the frame once.
void CopyFrame(benchmark::State& state) {
  std::vector<uint8_t> in(size_t(1920) * 1080 * 3 / 2, 77), out(in.size());
  size_t n = 0;
  for (auto _ : state) {
    memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    ++n;
  }
  Report(state, n);
}
BENCHMARK(CopyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
