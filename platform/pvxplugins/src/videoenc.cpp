// pvxvideoenc: the video encoder. "encfourcc" H264 or H265 (libavcodec's
// libx264 and libx265), MJPG (a JPEG per frame, one after the other in a
// stream) or JPEG (a JPEG per frame at "jpeg_qp"); "width" x "height" of
// "infourcc" in, "encwidth" x "encheight" out (scaled when they differ);
// "fps_d" / "fps_n", "bitrate" (bit/s), "gop", "min_qp" / "max_qp",
// "profile", "level" (41 is 4.1); "index" and "clk" are kept only. Each
// output buffer holds one access unit or picture from the plug-in's pool,
// with the input's time stamp and sequence.
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "capture_format.h"
#include "doruvizizi/doruvizizi.h"
#include "encode_props.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"
#include "raw_picture.h"
#include "video_encoder.h"

namespace {

using pvxplug::Post;

constexpr const char* kModule = "pvxvideoenc";
constexpr int kPoolBuffers = 4;

// State of one plug-in instance. The lock covers all of it in setformat, start, chain and stop, so
// settings cannot change halfway through an Open.
struct Encoder {
  std::mutex lock;
  pvxmedia::EncodeSettings settings;
  int64_t index = 0, clk = 0;  // kept only (they show in the pipe's dump)
  pvxmedia::VideoEncoder encoder;
  pvx_pool* pool = nullptr;
  std::vector<uint8_t> scratch, coded;
  // Set once a wrong-sized frame has been posted, so a run of them gives one message. A frame of
  // the right size or a new start arms it again.
  bool size_reported = false;
};

// The block the framework handles, of the size given in plugin_desc. The C++ state hangs from a
// pointer so that EncInit can construct its mutex and vectors with new.
struct EncInstance {
  pvx_plugin_base base;
  Encoder* e;
};

Encoder* Of(void* instance) { return static_cast<EncInstance*>(instance)->e; }

// Changes only the stored settings. A running encoder works from the copy Open made, so new values
// take effect at the next EncStart.
int EncSetformat(void* instance, const pvx_structure* st) {
  Encoder* e = Of(instance);
  std::lock_guard<std::mutex> lk(e->lock);
  pvxmedia::ReadEncodeSettings(st, &e->settings, &e->index, &e->clk);
  return 0;
}

int EncStart(void* instance) {
  Encoder* e = Of(instance);
  std::lock_guard<std::mutex> lk(e->lock);
  e->size_reported = false;
  if (e->pool) pvx_pool_release(e->pool);
  e->pool = nullptr;
  std::string error;
  if (!e->encoder.Open(e->settings, &error)) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BAD_FORMAT), "%s", error.c_str());
    return -1;
  }
  // The buffer size is known only once Open has worked out the coded size, so the pool has to come
  // second. If it cannot be made, the null pool keeps EncChain from using the open encoder.
  uint32_t size = uint32_t(e->encoder.max_out_size());
  e->pool = pvx_pool_new(instance, kPoolBuffers, 1, &size);
  if (!e->pool) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BUFFER_ERROR), "no memory for the buffers");
    return -1;
  }
  const pvxmedia::EncodeSettings& s = e->encoder.settings();
  JNX_Trace(kModule, 1, kModule, "start", "%s %dx%d from %s %dx%d, %lld bit/s, gop %d\n",
       pvxcap::FourccText(s.codec).c_str(), s.out_w, s.out_h, pvxcap::FourccText(s.in_fourcc).c_str(), s.in_w,
       s.in_h, static_cast<long long>(s.bitrate), s.gop);
  return 0;
}

// A frame that cannot be coded is posted and dropped with 0, so one bad frame does not end the
// stream. Only the result of the push downstream is passed back.
int EncChain(void* instance, pvx_buffer* in) {
  Encoder* e = Of(instance);
  std::unique_lock<std::mutex> lk(e->lock);
  // The pool doubles as the started flag: it is null before a successful EncStart and after
  // EncStop.
  if (!e->pool) return 0;
  const uint8_t* data = nullptr;
  size_t got = 0;
  if (!pvxmedia::FrameBytes(in, e->encoder.in_size(), &e->scratch, &data, &got)) {
    if (!e->size_reported)
      Post(instance, kModule, uint32_t(got), PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BAD_FRAME),
           "frame of %zu bytes dropped: the input takes %zu", got, e->encoder.in_size());
    e->size_reported = true;
    return 0;
  }
  e->size_reported = false;
  bool key = false;
  std::string error;
  if (!e->encoder.Encode(data, &e->coded, &key, &error)) {
    Post(instance, kModule, pvx_buffer_get_sequence(in), PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_API_ERROR), "%s",
         error.c_str());
    return 0;
  }
  // The codec took the frame but gave no packet yet, so there is nothing to send and no buffer is
  // taken.
  if (e->coded.empty()) return 0;
  pvx_buffer* out = pvx_pool_acquire(e->pool, -1);
  if (!out) return 0;  // stopping
  const pvx_memory* m = pvx_buffer_get_memory(out, 0);
  // max_out_size() is an estimate for video, not a limit the codec knows, so the size is checked
  // before the copy. The acquired buffer goes back to the pool first.
  if (e->coded.size() > m->size) {
    pvx_buffer_unref(out);
    Post(instance, kModule, uint32_t(e->coded.size()), PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BUFFER_ERROR),
         "a coded frame of %zu bytes does not fit %u", e->coded.size(), m->size);
    return 0;
  }
  memcpy(m->addr, e->coded.data(), e->coded.size());
  // Cuts the memory's size from the full room to the coded bytes, so the next plug-in does not
  // read what lies behind them.
  pvx_buffer_set_memory_size(out, 0, uint32_t(e->coded.size()));
  pvx_buffer_set_timestamp(out, pvx_buffer_get_timestamp(in));
  pvx_buffer_set_sequence(out, pvx_buffer_get_sequence(in));
  pvx_buffer_set_fourcc(out, e->encoder.settings().codec);
  pvx_buffer_set_flags(out, key ? PVX_BUFFER_KEY : 0);
  // The push runs the next plug-in's work, so the lock is let go first and setformat or stop need
  // not wait for it. Nothing of e is touched after this.
  lk.unlock();
  int r = pvx_plugin_push_buffer(instance, out);
  // Drops the reference from the acquire, whatever the push returned.
  pvx_buffer_unref(out);
  return r;
}

// Waits for a frame being coded, then clears the pool so later frames are ignored. The settings
// stay, and EncStart can run again with them.
int EncStop(void* instance) {
  Encoder* e = Of(instance);
  std::lock_guard<std::mutex> lk(e->lock);
  if (e->pool) pvx_pool_release(e->pool);
  e->pool = nullptr;
  e->encoder.Close();
  return 0;
}

// Takes no lock, since the mutex dies with the object; no other call may be running. Deleting e
// also closes the encoder, and the null pointer makes a second call harmless.
int EncFinalize(void* instance) {
  Encoder* e = Of(instance);
  if (!e) return 0;
  if (e->pool) pvx_pool_release(e->pool);
  delete e;
  static_cast<EncInstance*>(instance)->e = nullptr;
  return 0;
}

int EncInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<EncInstance*>(instance);
  // nothrow turns a failed allocation into -1 instead of an exception crossing the C interface.
  // The handlers are set after it because they use e.
  self->e = new (std::nothrow) Encoder;
  if (!self->e) return -1;
  self->base.chain = EncChain;
  self->base.setformat = EncSetformat;
  self->base.start = EncStart;
  self->base.stop = EncStop;
  self->base.finalize = EncFinalize;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxvideoenc", "road recorder", sizeof(EncInstance), EncInit};
  return 0;
}
