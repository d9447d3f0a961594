/*
 * Builds raw test frames, pushes them into a plug-in and records what comes out of it. ToRaw packs
 * a picture into a raw layout and RawAt reads a pixel back by the same arithmetic, so the two must
 * change together. A media test holds one pipe and one buffer pool: it adds plug-ins, starts the
 * pipe, hands over frames with Feed and stops the pipe before it judges the results. Buffers that
 * reach a fake sink are copied into OutLog, whose mutex lets the sink and the test use different
 * threads.
 */
#include "media_fixture.h"

#include <chrono>
#include <cstring>

namespace mediat {

std::string FourccName(uint32_t f) {
  std::string s;
  // The lowest byte is the first character: 0x3231564E gives "NV12".
  for (int i = 0; i < 4; ++i) s += char((f >> (8 * i)) & 0xff);
  return s;
}

Picture::Picture(int w, int h, Yuv fill) : width(w), height(h), px(size_t(w) * h, fill) {}

void Picture::Fill(int x, int y, int w, int h, Yuv c) {
  for (int r = y; r < y + h; ++r)
    for (int col = x; col < x + w; ++col) px[size_t(r) * width + col] = c;
}

std::vector<uint8_t> ToRaw(const Picture& p, uint32_t fourcc) {
  int w = p.width, h = p.height;
  std::vector<uint8_t> raw;
  if (fourcc == kYuyv) {
    raw.resize(size_t(w) * h * 2);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; c += 2) {
        // Two pixels share four bytes, Y U Y V, with the chroma of the left one. The width must be
        // even, because the last pair also reads column c + 1.
        uint8_t* o = &raw[(size_t(r) * w + c) * 2];
        o[0] = uint8_t(p.At(c, r).y);
        o[1] = uint8_t(p.At(c, r).u);
        o[2] = uint8_t(p.At(c + 1, r).y);
        o[3] = uint8_t(p.At(c, r).v);
      }
    return raw;
  }
  // At 320x240 luma is 76800 and quarter 19200, so a frame has 115200 bytes. The layout assumes an
  // even width and height.
  size_t luma = size_t(w) * h, quarter = luma / 4;
  raw.resize(luma + 2 * quarter);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) raw[size_t(r) * w + c] = uint8_t(p.At(c, r).y);
  for (int r = 0; r < h / 2; ++r)
    for (int c = 0; c < w / 2; ++c) {
      Yuv s = p.At(2 * c, 2 * r);
      size_t i = size_t(r) * (w / 2) + c;
      if (fourcc == kI420) {
        raw[luma + i] = uint8_t(s.u);
        raw[luma + quarter + i] = uint8_t(s.v);
      } else {
        // NV12 puts U first in each pair; every other fourcc that gets here is packed as NV21, V
        // first.
        raw[luma + 2 * i] = uint8_t(fourcc == kNv12 ? s.u : s.v);
        raw[luma + 2 * i + 1] = uint8_t(fourcc == kNv12 ? s.v : s.u);
      }
    }
  return raw;
}

Yuv RawAt(const std::vector<uint8_t>& raw, uint32_t fourcc, int w, int h, int x, int y) {
  Yuv s;
  if (fourcc == kYuyv) {
    // Clearing the low bit of x finds the pair: pixels 4 and 5 both read the group of pixel 4, and
    // the low bit then picks the first or second Y.
    const uint8_t* o = &raw[(size_t(y) * w + (x & ~1)) * 2];
    s.y = o[(x & 1) ? 2 : 0];
    s.u = o[1];
    s.v = o[3];
    return s;
  }
  size_t luma = size_t(w) * h, quarter = luma / 4;
  // Halving rounds down, so a 2x2 block shares one sample: at width 320, pixel (5, 3) gives 1 *
  // 160 + 2 = 162.
  size_t i = size_t(y / 2) * (w / 2) + x / 2;
  s.y = raw[size_t(y) * w + x];
  if (fourcc == kI420) {
    s.u = raw[luma + i];
    s.v = raw[luma + quarter + i];
  } else {
    s.u = raw[luma + 2 * i + (fourcc == kNv12 ? 0 : 1)];
    s.v = raw[luma + 2 * i + (fourcc == kNv12 ? 1 : 0)];
  }
  return s;
}

int OutLog::Callback(void*, void* user, pvx_buffer* buffer) {
  auto* log = static_cast<OutLog*>(user);
  Out o;
  o.buffer = buffer;
  o.sequence = pvx_buffer_get_sequence(buffer);
  o.timestamp = pvx_buffer_get_timestamp(buffer);
  o.fourcc = pvx_buffer_get_fourcc(buffer);
  o.flags = pvx_buffer_get_flags(buffer);
  // The memories are joined in order into one byte string, so a frame split over several of them
  // compares like a whole one.
  for (int i = 0; i < pvx_buffer_get_memcnt(buffer); ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(buffer, i);
    if (i == 0) o.addr = m->addr;
    const uint8_t* p = static_cast<const uint8_t*>(m->addr);
    o.bytes.insert(o.bytes.end(), p, p + m->size);
  }
  // The bytes are already copied here, so the lock is held just for the append.
  std::lock_guard<std::mutex> lk(log->lock_);
  log->outs_.push_back(std::move(o));
  log->cv_.notify_all();
  return 0;
}

pvx_structure* OutLog::Properties() {
  pvx_structure* s = pvx_structure_new("sinkfmt");
  // The callback carries this log's address, so the log must outlive the sink that gets it. The
  // caller deletes the returned structure.
  pvx_callback cb{reinterpret_cast<pvx_func>(&OutLog::Callback), this};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  return s;
}

std::vector<Out> OutLog::Outs() {
  std::lock_guard<std::mutex> lk(lock_);
  return outs_;
}

bool OutLog::WaitForCount(size_t n) {
  std::unique_lock<std::mutex> lk(lock_);
  return cv_.wait_for(lk, std::chrono::seconds(60), [&] { return outs_.size() >= n; });
}

void MediaTest::SetUp() {
  for (const char* so : {PVX_IMAGEPP_SO, PVX_VIDEOENC_SO, PVX_DISPSINK_SO, PVX_AVBSINK_SO}) {
    std::string base = std::string(so).substr(std::string(so).rfind('/') + 1);
    pvxt::PlaceFile(root_, so, std::string(kCache) + "/" + base, 0755);
  }
  camt::CameraTest::SetUp();
}

void MediaTest::TearDown() {
  // The pipe goes before the pool, as its plug-ins may still hold buffers from the pool.
  if (pipe_) pvx_object_delete(pipe_);
  pipe_ = nullptr;
  if (pool_) pvx_pool_release(pool_);
  camt::CameraTest::TearDown();
}

pvx_plugin* MediaTest::ToLog(const char* kind, const char* format, std::initializer_list<camt::Prop> props) {
  pvx_plugin* p = Add(kind, kind);
  Set(p, format, props);
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  pvx_structure* s = out_.Properties();
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
  EXPECT_EQ(pvx_plugin_link(p, sink), 0);
  return p;
}

void MediaTest::NewPipe(pvxt::BusLog* bus) {
  if (pipe_) pvx_object_delete(pipe_);
  pipe_ = pvx_pipe_new("pipe");
  pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, bus ? bus : &bus_);
}

void MediaTest::ExpectStartRefused(int32_t code, const std::function<void()>& build) {
  pvxt::BusLog bus;
  NewPipe(&bus);
  build();
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_TRUE(bus.WaitForCode(code));
  // The pipe's handler points at the local bus, so the pipe must be gone before this function
  // returns.
  pvx_object_delete(pipe_);
  pipe_ = nullptr;
}

void MediaTest::SetProps(pvx_plugin* plugin, const char* format, const std::vector<camt::Prop>& props) {
  pvx_structure* s = camt::MakeStructure(format, props);
  pvx_plugin_setformat(plugin, s);
  pvx_object_delete(s);
}

void MediaTest::Play() { ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0); }
void MediaTest::Stop() { ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0); }

void MediaTest::StopAndDrain() {
  Stop();
  EXPECT_TRUE(bus_.WaitForCode(PVX_MSG_STATE_NULL));
}

pvx_buffer* MediaTest::Feed(pvx_plugin* plugin, const std::vector<uint8_t>& bytes, uint32_t fourcc,
                            uint32_t sequence, uint32_t timestamp, uint32_t flags) {
  // The pool is kept while frames fit and replaced when a larger one comes. An empty frame still
  // asks for one byte.
  if (!pool_ || pool_size_ < bytes.size()) {
    if (pool_) pvx_pool_release(pool_);
    pool_size_ = std::max<size_t>(bytes.size(), 1);
    uint32_t size = uint32_t(pool_size_);
    pool_ = pvx_pool_new(nullptr, 2, 1, &size);
  }
  pvx_buffer* b = pvx_pool_acquire(pool_, 1000);
  EXPECT_NE(b, nullptr);
  if (!b) return nullptr;
  memcpy(pvx_buffer_get_memory(b, 0)->addr, bytes.data(), bytes.size());
  // The size is that of this frame, not of the pool's memory, so a plug-in sees a short frame as
  // short.
  pvx_buffer_set_memory_size(b, 0, uint32_t(bytes.size()));
  pvx_buffer_set_fourcc(b, fourcc);
  pvx_buffer_set_sequence(b, sequence);
  pvx_buffer_set_timestamp(b, timestamp);
  pvx_buffer_set_flags(b, flags);
  auto* base = static_cast<pvx_plugin_base*>(pvx_plugin_get_instance(plugin));
  base->chain(base, b);
  // The test gives up its reference here; the returned pointer is meant for comparing addresses,
  // not for reading the buffer.
  pvx_buffer_unref(b);
  return b;
}

int MediaTest::Errors(int category) {
  int n = 0;
  // Negative codes are errors, so notices of the same category are not counted.
  for (const pvxt::BusMessage& m : bus_.Messages()) n += m.code < 0 && PVX_ERROR_CATEGORY(m.code) == category;
  return n;
}

}  // namespace mediat
