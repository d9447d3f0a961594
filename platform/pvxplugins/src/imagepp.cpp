// pvximagepp: the image processor. "process" bit 1 scales (libswscale) and
// bit 4 rotates (our own loops); 0, or "enable" 0, passes every buffer on as
// it came. The crop "imgsx" "imgsy" "imgsw" "imgsh" of the "imgw" x "imgh"
// input is taken first (cut back to the picture); with scaling "dstw" x
// "dsth" is the output after the rotation, without it the output is the crop
// turned. "infourcc" and "outfourcc" are NV12, NV21, I420 or YUYV; "degree"
// 0, 90, 180 or 270; "flip" 1 mirrors the result left to right. Output
// buffers come from the plug-in's own pool.
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "capture_format.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"
#include "raw_picture.h"

namespace {

using pvxplug::Post;

constexpr const char* kModule = "pvximagepp";
constexpr int kPoolBuffers = 4;
constexpr int kMaxSide = 4096;
// Bits of "process": 5 scales and rotates. A nonzero value with neither bit still crops, mirrors
// and converts the format.
constexpr int64_t kScale = 1, kRotate = 4;

// The properties as last set, unchecked; IppStart validates them and derives the sizes of the run.
// They outlive a stop, so a restart can use them again.
struct Properties {
  int64_t enable = 1, process = 0;
  int64_t imgw = 0, imgh = 0;
  pvxmedia::Rect crop;
  int64_t dstw = 0, dsth = 0;
  uint32_t infourcc = PVX_FOURCC('N', 'V', '2', '1'), outfourcc = 0;  // out 0: as in
  int64_t degree = 0, flip = 0;
};

// One lock covers the whole state, because the scaler and the work pictures are reused from frame
// to frame and chains may come from several threads.
struct Processor {
  std::mutex lock;  // chains of several upstreams
  Properties props;
  // The run.
  bool pass = false;
  pvxmedia::Rect crop;
  int scaled_w = 0, scaled_h = 0;  // the crop scaled, before turning
  int out_w = 0, out_h = 0;
  uint32_t out_fourcc = 0;
  size_t in_size = 0, out_size = 0;
  pvx_pool* pool = nullptr;
  pvxmedia::Scaler scaler;
  pvxmedia::I420Picture work, turned;
  std::vector<uint8_t> scratch;
  bool size_reported = false;
};

struct IppInstance {
  pvx_plugin_base base;
  Processor* p;
};

Processor* Of(void* instance) { return static_cast<IppInstance*>(instance)->p; }

// The text goes through "%s" because it can hold property values, whose percent signs must not be
// read as a format. The -1 lets IppStart return the result directly.
int Fail(void* instance, const std::string& text) {
  Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_BAD_FORMAT), "%s", text.c_str());
  return -1;
}

// A missing key leaves its property as it was, so settings may arrive in several calls.
int IppSetformat(void* instance, const pvx_structure* s) {
  Processor* p = Of(instance);
  std::lock_guard<std::mutex> lk(p->lock);
  Properties& o = p->props;
  int64_t v = 0;
  pvxplug::ReadNumber(s, "enable", &o.enable);
  pvxplug::ReadNumber(s, "process", &o.process);
  pvxplug::ReadNumber(s, "imgw", &o.imgw);
  pvxplug::ReadNumber(s, "imgh", &o.imgh);
  // Crop fields are int while ReadNumber writes 64 bits, hence the detour through v.
  if (pvxplug::ReadNumber(s, "imgsx", &v)) o.crop.x = int(v);
  if (pvxplug::ReadNumber(s, "imgsy", &v)) o.crop.y = int(v);
  if (pvxplug::ReadNumber(s, "imgsw", &v)) o.crop.w = int(v);
  if (pvxplug::ReadNumber(s, "imgsh", &v)) o.crop.h = int(v);
  pvxplug::ReadNumber(s, "dstw", &o.dstw);
  pvxplug::ReadNumber(s, "dsth", &o.dsth);
  pvxmedia::ReadFourcc(s, "infourcc", &o.infourcc);
  pvxmedia::ReadFourcc(s, "outfourcc", &o.outfourcc);
  pvxplug::ReadNumber(s, "degree", &o.degree);
  pvxplug::ReadNumber(s, "flip", &o.flip);
  return 0;
}

// Checked on the 64-bit value before it is narrowed to int. Even sides are needed because chroma
// is halved in both directions.
bool EvenSide(int64_t v) { return v >= 2 && v <= kMaxSide && v % 2 == 0; }

// Works out the run from the properties: sizes first, then the work picture and the pool that
// depend on them.
int IppStart(void* instance) {
  Processor* p = Of(instance);
  std::lock_guard<std::mutex> lk(p->lock);
  const Properties& o = p->props;
  p->size_reported = false;
  // A start without a stop in between would otherwise leak the previous pool.
  if (p->pool) pvx_pool_release(p->pool);
  p->pool = nullptr;
  // Passing on returns before the checks, so it needs no valid size or format.
  p->pass = o.enable == 0 || o.process == 0;
  if (p->pass) return 0;
  uint32_t out = o.outfourcc ? o.outfourcc : o.infourcc;
  for (uint32_t code : {o.infourcc, out}) {
    if (!pvxmedia::IsRawPicture(code))
      return Fail(instance, "format " + pvxcap::FourccText(code) + " refused: NV12, NV21, I420 or YUYV only");
  }
  if (!EvenSide(o.imgw) || !EvenSide(o.imgh))
    return Fail(instance, "input size " + std::to_string(o.imgw) + "x" + std::to_string(o.imgh) + " refused");
  if (o.degree != 0 && o.degree != 90 && o.degree != 180 && o.degree != 270)
    return Fail(instance, "degree " + std::to_string(o.degree) + " refused (0, 90, 180, 270)");
  bool rotate = (o.process & kRotate) != 0;
  // Without the rotate bit the degree is ignored, though it must still be one of the four values.
  int degree = rotate ? int(o.degree) : 0;
  bool swap = degree == 90 || degree == 270;
  p->crop = pvxmedia::ClampCrop(o.crop, int(o.imgw), int(o.imgh));
  // ClampCrop rounds sizes down to even, so a requested width or height of 1 ends up as 0 here.
  if (p->crop.w < 2 || p->crop.h < 2) return Fail(instance, "empty crop");
  if (o.process & kScale) {
    if (!EvenSide(o.dstw) || !EvenSide(o.dsth))
      return Fail(instance, "destination size " + std::to_string(o.dstw) + "x" + std::to_string(o.dsth) +
                                " refused (even, 2 to 4096)");
    p->out_w = int(o.dstw);
    p->out_h = int(o.dsth);
    // Scaling happens before turning, so its target has the sides exchanged: an output of 480x640
    // at 90 degrees is scaled to 640x480 first.
    p->scaled_w = swap ? p->out_h : p->out_w;
    p->scaled_h = swap ? p->out_w : p->out_h;
  } else {
    p->scaled_w = p->crop.w;
    p->scaled_h = p->crop.h;
    p->out_w = swap ? p->crop.h : p->crop.w;
    p->out_h = swap ? p->crop.w : p->crop.h;
  }
  p->out_fourcc = out;
  p->in_size = pvxmedia::RawFrameSize(o.infourcc, int(o.imgw), int(o.imgh));
  p->out_size = pvxmedia::RawFrameSize(out, p->out_w, p->out_h);
  // The scaler takes its target size from the work picture, so it must be sized before the first
  // frame.
  p->work.Resize(p->scaled_w, p->scaled_h);
  uint32_t size = uint32_t(p->out_size);
  p->pool = pvx_pool_new(instance, kPoolBuffers, 1, &size);
  if (!p->pool) return Fail(instance, "no memory for the buffers");
  return 0;
}

// Takes a frame through crop and scale into work, turning and mirroring into turned, then the
// output layout into a pool buffer. A frame of the wrong size or a scaler failure is dropped with
// 0, not returned as an error.
int IppChain(void* instance, pvx_buffer* in) {
  Processor* p = Of(instance);
  std::unique_lock<std::mutex> lk(p->lock);
  if (p->pass) {
    // The lock is released before pushing, here and below, so that it is not held while the
    // plug-ins downstream work.
    lk.unlock();
    return pvx_plugin_push_buffer(instance, in);
  }
  const uint8_t* data = nullptr;
  size_t got = 0;
  if (!pvxmedia::FrameBytes(in, p->in_size, &p->scratch, &data, &got)) {
    // Only the first of a row of wrong-sized frames is reported; the next good frame arms the
    // report again.
    if (!p->size_reported)
      Post(instance, kModule, uint32_t(got), PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_BAD_FRAME),
           "frame of %zu bytes dropped: %lldx%lld %s takes %zu", got, static_cast<long long>(p->props.imgw),
           static_cast<long long>(p->props.imgh), pvxcap::FourccText(p->props.infourcc).c_str(), p->in_size);
    p->size_reported = true;
    return 0;
  }
  p->size_reported = false;
  const Properties& o = p->props;
  if (!p->scaler.ToI420(o.infourcc, data, int(o.imgw), int(o.imgh), p->crop, &p->work)) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_IMAGE, PVX_IMAGE_FAILED), "the scaler failed");
    return 0;
  }
  const pvxmedia::I420Picture* result = &p->work;
  int degree = (o.process & kRotate) ? int(o.degree) : 0;
  // Mirroring alone also takes this way, with degree 0. Otherwise work is written out directly and
  // a copy is saved.
  if (degree != 0 || o.flip == 1) {
    pvxmedia::RotatePicture(p->work, degree, o.flip == 1, &p->turned);
    result = &p->turned;
  }
  // Acquired after the conversions, so the failures above have no buffer to give back.
  pvx_buffer* out = pvx_pool_acquire(p->pool, -1);
  if (!out) return 0;  // stopping
  pvxmedia::WriteRaw(*result, p->out_fourcc, static_cast<uint8_t*>(pvx_buffer_get_memory(out, 0)->addr));
  pvx_buffer_set_memory_size(out, 0, uint32_t(p->out_size));
  // Time, sequence and flags follow the input frame, so gaps in its numbering stay visible
  // downstream.
  pvx_buffer_set_timestamp(out, pvx_buffer_get_timestamp(in));
  pvx_buffer_set_sequence(out, pvx_buffer_get_sequence(in));
  pvx_buffer_set_fourcc(out, p->out_fourcc);
  pvx_buffer_set_flags(out, pvx_buffer_get_flags(in));
  lk.unlock();
  int r = pvx_plugin_push_buffer(instance, out);
  // Drops the reference from the acquire; whoever still needs the buffer must hold its own.
  pvx_buffer_unref(out);
  return r;
}

int IppStop(void* instance) {
  Processor* p = Of(instance);
  std::lock_guard<std::mutex> lk(p->lock);
  if (p->pool) pvx_pool_release(p->pool);
  // Cleared so that a later start or finalize does not release the pool twice.
  p->pool = nullptr;
  return 0;
}

int IppFinalize(void* instance) {
  Processor* p = Of(instance);
  // The state is null when IppInit could not allocate it, and after an earlier finalize.
  if (!p) return 0;
  if (p->pool) pvx_pool_release(p->pool);
  delete p;
  static_cast<IppInstance*>(instance)->p = nullptr;
  return 0;
}

int IppInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<IppInstance*>(instance);
  // The nothrow form turns a failed allocation into -1 instead of an exception through the C
  // interface.
  self->p = new (std::nothrow) Processor;
  if (!self->p) return -1;
  self->base.chain = IppChain;
  self->base.setformat = IppSetformat;
  self->base.start = IppStart;
  self->base.stop = IppStop;
  self->base.finalize = IppFinalize;
  return 0;
}

}  // namespace

// C linkage and default visibility keep the symbol findable by its plain name. The instance size
// covers the base and the pointer behind it.
extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvximagepp", "road recorder", sizeof(IppInstance), IppInit};
  return 0;
}
