/*
 * Builds a temporary board and a pipe for each test and runs pictures through it. SetUp points
 * board paths at a temporary root, places plug-ins and device files there and then initialises the
 * library; TearDown takes the pipe, the library and the root down again. The builders add and link
 * plug-ins, and the run functions play the pipe until enough frames or notices have come, then
 * stop it. Frames reach the test through FrameLog, which a sink callback fills under a mutex, and
 * messages through the bus log.
 */
#include "camera_fixture.h"

#include <fcntl.h>

#include <chrono>
#include <cstring>

#include "bbmedia/synth_camera.h"
#include "board/board.h"
#include "board/host_file.h"

namespace camt {

// For a frame in several memories this gives the planes back to back, the same layout as a
// one-plane frame.
std::vector<uint8_t> Frame::Bytes() const {
  std::vector<uint8_t> all;
  for (const auto& m : memories) all.insert(all.end(), m.begin(), m.end());
  return all;
}

// The user pointer is the FrameLog that Properties put into the callback. The pixels are copied
// before the lock is taken, so readers of the log don't wait for the copy.
int FrameLog::Callback(void* instance, void* user, pvx_buffer* buffer) {
  auto* log = static_cast<FrameLog*>(user);
  Frame f;
  f.sequence = pvx_buffer_get_sequence(buffer);
  f.timestamp = pvx_buffer_get_timestamp(buffer);
  f.fourcc = pvx_buffer_get_fourcc(buffer);
  f.flags = pvx_buffer_get_flags(buffer);
  for (int i = 0; i < pvx_buffer_get_memcnt(buffer); ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(buffer, i);
    const uint8_t* p = static_cast<const uint8_t*>(m->addr);
    f.memories.emplace_back(p, p + m->size);
  }
  std::unique_lock<std::mutex> lk(log->lock_);
  log->frames_.push_back(std::move(f));
  // Waiters are told before the hold loop, so a held frame already counts. The loop gives up the
  // lock while it waits and wakes every 5 ms, so it also ends when the plug-in stops without a
  // call to Hold.
  log->cv_.notify_all();
  while (log->hold_ && pvx_plugin_is_running(instance)) log->cv_.wait_for(lk, std::chrono::milliseconds(5));
  return 0;
}

// The structure carries this log's address, so the log must outlive the sink's use of it. The
// caller deletes the structure.
pvx_structure* FrameLog::Properties() {
  pvx_structure* s = pvx_structure_new("sinkfmt");
  pvx_callback cb{reinterpret_cast<pvx_func>(&FrameLog::Callback), this};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  return s;
}

// Counts from the log's start, not from this call, so frames that came earlier satisfy it too.
bool FrameLog::WaitForCount(size_t n) {
  std::unique_lock<std::mutex> lk(lock_);
  return cv_.wait_for(lk, std::chrono::seconds(60), [&] { return frames_.size() >= n; });
}

std::vector<Frame> FrameLog::Frames() {
  std::lock_guard<std::mutex> lk(lock_);
  return frames_;
}

void FrameLog::Hold(bool on) {
  std::lock_guard<std::mutex> lk(lock_);
  hold_ = on;
  cv_.notify_all();
}

void CameraTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  for (const char* so : {PVX_V4L2SRC_SO, PVX_FILESINK_SO, PVX_FAKEFILTER_SO}) {
    // Keeps the part after the last slash, so each plug-in lands in the cache folder under its own
    // file name.
    std::string base = std::string(so).substr(std::string(so).rfind('/') + 1);
    pvxt::PlaceFile(root_, so, std::string(kCache) + "/" + base, 0755);
  }
  ASSERT_EQ(HostMakeFolders(root_.Host("/dev"), 0755), 1);
  // Creates /dev/video0 to /dev/video3 as plain files with the text "camera 0" to "camera 3";
  // higher numbers don't exist for the tests.
  for (int n = 0; n < 4; ++n)
    ASSERT_EQ(HostWriteWhole(root_.Host("/dev/video" + std::to_string(n)), "camera " + std::to_string(n) + "\n",
                             O_WRONLY | O_CREAT | O_TRUNC, 0644),
              1);
  ASSERT_EQ(HostMakeFolders(root_.Host("/mnt/mmc"), 0755), 1);
  // The library is given the cache folder, so the plug-ins have to be in place by now.
  ASSERT_EQ(pvx_init(kCache), 0);
  pipe_ = pvx_pipe_new("pipe");
  ASSERT_NE(pipe_, nullptr);
  pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, &bus_);
}

void CameraTest::TearDown() {
  if (pipe_) {
    // A callback still held would keep its buffer while the pipe is being deleted, so it is
    // released first.
    frames_.Hold(false);
    pvx_object_delete(pipe_);
  }
  pvx_deinit();
  BoardSetRootForTest("");
}

// Uses EXPECT because ASSERT can't return from a function with a result; a failed plug-in is
// reported and still returned.
pvx_plugin* CameraTest::Add(const char* kind, const char* name) {
  pvx_plugin* p = pvx_plugin_new(kind, name);
  EXPECT_TRUE(pvx_plugin_is_usable(p)) << kind;
  EXPECT_EQ(pvx_pipe_add_plugin(pipe_, p), 0);
  return p;
}

// The caller owns the result and has to delete it.
pvx_structure* MakeStructure(const char* format, const std::vector<Prop>& props) {
  pvx_structure* s = pvx_structure_new(format);
  for (const Prop& p : props) {
    if (p.is_text) {
      pvx_structure_putvar1(PVX_TYPE_STRING, s, p.key.c_str(), 0, p.text.c_str());
    } else {
      // Numbers are cut to 32 bits here, whatever the 64-bit field of Prop holds.
      int32_t v = int32_t(p.number);
      pvx_structure_putvar1(PVX_TYPE_INT, s, p.key.c_str(), sizeof v, &v);
    }
  }
  return s;
}

void CameraTest::Set(pvx_plugin* plugin, const char* format, std::initializer_list<Prop> props) {
  pvx_structure* s = MakeStructure(format, props);
  pvx_plugin_setformat(plugin, s);
  pvx_object_delete(s);
}

pvx_plugin* CameraTest::AddSource(std::initializer_list<Prop> props) {
  pvx_plugin* src = Add("pvxv4l2src", "v4l2src");
  Set(src, "v4l2fmt",
      {{"device", "/dev/video0"}, {"width", 640}, {"height", 480}, {"fps_d", 30}, {"fps_n", 1}, {"buffers", 3},
       {"pixelformat", "NV21"}});
  // The second call overrides single defaults and leaves the others: with only a width of 320
  // given, the height stays 480.
  Set(src, "v4l2fmt", props);
  return src;
}

pvx_plugin* CameraTest::SourceToFrames(std::initializer_list<Prop> props) {
  pvx_plugin* src = AddSource(props);
  pvx_plugin* q = Add("pvxqueue", "queue");
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  pvx_structure* s = frames_.Properties();
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
  EXPECT_EQ(pvx_plugin_link(src, q), 0);
  EXPECT_EQ(pvx_plugin_link(q, sink), 0);
  return src;
}

pvx_plugin* CameraTest::SourceToFile(std::initializer_list<Prop> source, std::initializer_list<Prop> sink) {
  pvx_plugin* src = AddSource(source);
  pvx_plugin* q = Add("pvxqueue", "queue");
  pvx_plugin* fs = Add("pvxfilesink", "filesink");
  Set(fs, "filefmt", sink);
  EXPECT_EQ(pvx_plugin_link(src, q), 0);
  EXPECT_EQ(pvx_plugin_link(q, fs), 0);
  return fs;
}

void CameraTest::RunUntilDone(int sinks) {
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  // A failed wait must not return early, since the pipe still has to be stopped. Count covers the
  // whole bus log, so notices of an earlier run in the same test count too.
  EXPECT_TRUE(pvxt::WaitUntil([&] { return Count(PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE)) >= sinks; }));
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
}

std::vector<Frame> CameraTest::RunFrames(size_t n) {
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_TRUE(frames_.WaitForCount(n));
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
  std::vector<Frame> f = frames_.Frames();
  // More frames can arrive between the wait and the stop; the surplus is cut so that callers get
  // n.
  if (f.size() > n) f.resize(n);
  return f;
}

int CameraTest::Count(int32_t code) {
  int n = 0;
  for (const pvxt::BusMessage& m : bus_.Messages()) n += m.code == code;
  return n;
}

void CameraTest::SetScene(const char* scene) {
  ASSERT_EQ(HostMakeFolders(Host("/sim"), 0755), 1);
  ASSERT_EQ(HostWriteWhole(Host("/sim/camera0.scene"), std::string(scene) + "\n", O_WRONLY | O_CREAT | O_TRUNC, 0644),
            1);
}

bool CameraTest::Dropped() { return Count(PVX_NOTICE(PVX_CAT_CAPTURE, PVX_CAPTURE_DROPPED)) > 0; }

int64_t CodeOf(const uint8_t* luma, int width, int height) { return bbmedia::ReadBlockCode(luma, width, width, height); }

// An unreadable or empty file gives no frames, and a partial frame at the end is left out: 1000
// bytes at size 300 give three. The size must not be 0, or the loop would not advance.
std::vector<std::vector<uint8_t>> FileFrames(const std::string& host_path, size_t size) {
  std::string data;
  std::vector<std::vector<uint8_t>> frames;
  if (HostReadWhole(host_path, &data) <= 0) return frames;
  for (size_t at = 0; at + size <= data.size(); at += size)
    frames.emplace_back(data.begin() + long(at), data.begin() + long(at + size));
  return frames;
}

// For a 3 x 2 picture, luma[2], the top right corner, goes to out[0], and luma[0] to out[4].
std::vector<uint8_t> TurnBack(const uint8_t* luma, int w, int h) {
  // (r, x) of the w x h picture goes to (w - 1 - x, r) of the h x w one.
  std::vector<uint8_t> out(size_t(w) * h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) out[size_t(w - 1 - x) * h + r] = luma[size_t(r) * w + x];
  return out;
}

// The scene is read at the time of the call, so a test that sets one has to do so first.
bbmedia::Nv21Frame Reference(int width, int height, uint64_t n) {
  bbmedia::SynthCamera cam(0, width, height);
  bbmedia::Nv21Frame f;
  cam.Render(n, bbmedia::ReadScene(0), &f);
  return f;
}

void WriteClip(const std::string& host_path, int w, int h, const std::vector<int>& lumas, const std::string& tags,
               size_t extra) {
  std::string data = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + (tags.empty() ? "" : " ") + tags +
                     "\n";
  // Odd sizes round the chroma up: 5 x 3 has 15 luma bytes and 3 x 2 = 6 bytes in each chroma
  // plane.
  size_t luma = size_t(w) * h, chroma = size_t((w + 1) / 2) * ((h + 1) / 2);
  for (int v : lumas) {
    data += "FRAME\n";
    data.append(luma, char(v));
    data.append(2 * chroma, char(128));
  }
  // These bytes have no FRAME line before them, so they stand for a damaged end of the clip.
  data.append(extra, char(7));
  ASSERT_EQ(HostMakeFolders(host_path.substr(0, host_path.rfind('/')), 0755), 1);
  ASSERT_EQ(HostWriteWhole(host_path, data, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
}

}  // namespace camt

// libx265 keeps some of its encoder's blocks after the encoder is closed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
