// pvxdispsink: shows each frame in video layer 1 + "channel" of the display,
// in "disprect" (or "dispx" "dispy" "dispw" "disph") of the panel at
// "dispzorder". "imgw" x "imgh" of "infourcc" come in; "flip" 1 mirrors the
// picture left to right; "enable" 0 keeps the layer hidden. "rotation" is
// written into the layer for the board's panel mounting but not applied.
// "sync" paces the frames by their time stamps (false: each at once);
// "verbose" traces every frame. "device" "/dev/fb0" is the panel; another
// path is traced and ignored.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "board/board_display.h"
#include "capture_format.h"
#include "doruvizizi/doruvizizi.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"
#include "raw_picture.h"

namespace {

using Clock = std::chrono::steady_clock;
using pvxplug::Post;

constexpr const char* kModule = "pvxdispsink";
constexpr const char* kPanel = "/dev/fb0";
constexpr int64_t kMaxPace = 1000;  // ms a frame may be held back

// Values as last set, checked only when DispStart runs. imgw and imgh begin at 0, which DispStart
// refuses, so a picture size must be set before the first start.
struct Properties {
  std::string device = kPanel;
  int64_t channel = 0, enable = 1;
  pvx_rect rect = {0, 0, kBoardPanelWidth, kBoardPanelHeight};
  int64_t zorder = 0;
  int64_t imgw = 0, imgh = 0;
  uint32_t infourcc = PVX_FOURCC('N', 'V', '2', '1');
  int64_t flip = 0, rotation = 0;
  bool sync = true, verbose = false;
};

// The lock covers the properties and the run's state, since DispSetformat and DispStop can meet a
// DispChain under way; Pace lets go of it while it waits.
struct Display {
  std::mutex lock;
  Properties props;
  // The run.
  BoardLayerWriter layer;
  size_t in_size = 0;
  pvxmedia::Scaler scaler;
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> scratch;
  bool size_reported = false;
  bool paced = false;
  Clock::time_point first_shown;
  uint32_t first_stamp = 0;
  uint64_t shown = 0;
};

// base must stay the first member, so that the instance pointer can also be read as a
// pvx_plugin_base. DispInit creates d and DispFinalize deletes it.
struct DispInstance {
  pvx_plugin_base base;
  Display* d;
};

Display* Of(void* instance) { return static_cast<DispInstance*>(instance)->d; }

// Takes a key stored as a flag or, failing that, as a number, where anything but 0 means true.
// With neither, *value keeps what it had.
bool ReadFlag(const pvx_structure* s, const char* key, bool* value) {
  uint8_t f = 0;
  int64_t n = 0;
  if (pvx_structure_getvar1(PVX_TYPE_FLAG, s, key, sizeof f, &f) == 0) {
    *value = f != 0;
    return true;
  }
  if (pvxplug::ReadNumber(s, key, &n)) {
    *value = n != 0;
    return true;
  }
  return false;
}

// Changes only the stored properties. The window, z-order, rotation and enable reach the layer at
// the next DispStart, whereas flip, sync and verbose are read for each frame and act on a running
// sink.
int DispSetformat(void* instance, const pvx_structure* s) {
  Display* d = Of(instance);
  std::lock_guard<std::mutex> lk(d->lock);
  Properties& p = d->props;
  int64_t v = 0;
  pvxplug::ReadText(s, "device", &p.device);
  pvxplug::ReadNumber(s, "channel", &p.channel);
  pvxplug::ReadNumber(s, "enable", &p.enable);
  // A whole disprect wins; the four single keys count only without one, and each replaces just its
  // own field, so "dispx" alone moves the window and keeps its size.
  if (pvx_structure_getvar1(PVX_TYPE_RECT, s, "disprect", sizeof p.rect, &p.rect) != 0) {
    if (pvxplug::ReadNumber(s, "dispx", &v)) p.rect.x = int32_t(v);
    if (pvxplug::ReadNumber(s, "dispy", &v)) p.rect.y = int32_t(v);
    if (pvxplug::ReadNumber(s, "dispw", &v)) p.rect.w = int32_t(v);
    if (pvxplug::ReadNumber(s, "disph", &v)) p.rect.h = int32_t(v);
  }
  pvxplug::ReadNumber(s, "dispzorder", &p.zorder);
  pvxplug::ReadNumber(s, "imgw", &p.imgw);
  pvxplug::ReadNumber(s, "imgh", &p.imgh);
  pvxmedia::ReadFourcc(s, "infourcc", &p.infourcc);
  pvxplug::ReadNumber(s, "flip", &p.flip);
  pvxplug::ReadNumber(s, "rotation", &p.rotation);
  ReadFlag(s, "sync", &p.sync);
  ReadFlag(s, "verbose", &p.verbose);
  return 0;
}

int Fail(void* instance, int detail, const std::string& text) {
  Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_DISPLAY, detail), "%s", text.c_str());
  return -1;
}

int DispStart(void* instance) {
  Display* d = Of(instance);
  std::lock_guard<std::mutex> lk(d->lock);
  const Properties& p = d->props;
  d->size_reported = false;
  d->paced = false;
  d->shown = 0;
  if (p.device != kPanel)
    JNX_Trace(kModule, 1, kModule, "start", "device \"%s\" is not the panel: ignored, %s is used\n",
              p.device.c_str(), kPanel);
  if (!pvxmedia::IsRawPicture(p.infourcc))
    return Fail(instance, PVX_DISPLAY_BAD_FORMAT,
                "format " + pvxcap::FourccText(p.infourcc) + " refused: NV12, NV21, I420 or YUYV only");
  // Sides must be even because 4:2:0 and YUYV share chroma between neighbouring pixels. The tests
  // use the 64-bit values, before a cast to int could cut a huge number down to a valid one.
  if (p.imgw < 2 || p.imgh < 2 || p.imgw > kBoardLayerMaxSide || p.imgh > kBoardLayerMaxSide || p.imgw % 2 ||
      p.imgh % 2)
    return Fail(instance, PVX_DISPLAY_BAD_FORMAT,
                "picture size " + std::to_string(p.imgw) + "x" + std::to_string(p.imgh) + " refused");
  // Channels count from layer 1, so layer 0 is out of reach: were kBoardLayerCount 4, channels 0
  // to 2 would give layers 1 to 3.
  if (p.channel < 0 || p.channel + 1 >= kBoardLayerCount)
    return Fail(instance, PVX_DISPLAY_BAD_FORMAT,
                "channel " + std::to_string(p.channel) + " has no layer (0 to " +
                    std::to_string(kBoardLayerCount - 2) + ")");
  int layer = int(p.channel) + 1;
  if (d->layer.Open(layer, int(p.imgw), int(p.imgh)) < 0)
    return Fail(instance, PVX_DISPLAY_NO_LAYER, "video layer " + std::to_string(layer) + " could not be opened");
  d->layer.SetWindow(p.rect.x, p.rect.y, p.rect.w, p.rect.h, int(p.zorder), p.enable != 0, int(p.rotation));
  d->in_size = pvxmedia::RawFrameSize(p.infourcc, int(p.imgw), int(p.imgh));
  d->pixels.resize(size_t(p.imgw) * size_t(p.imgh));
  JNX_Trace(kModule, 1, kModule, "start", "layer %d: %lldx%lld %s in %d,%d %dx%d, zorder %lld, rotation %lld\n",
            layer, static_cast<long long>(p.imgw), static_cast<long long>(p.imgh),
            pvxcap::FourccText(p.infourcc).c_str(), p.rect.x, p.rect.y, p.rect.w, p.rect.h,
            static_cast<long long>(p.zorder), static_cast<long long>(p.rotation));
  return 0;
}

// Holds the frame back until its time after the first one.
void Pace(void* instance, Display* d, uint32_t stamp, std::unique_lock<std::mutex>* lk) {
  // The first frame of a run is not held back; its stamp and the present moment become the zero
  // point of the schedule.
  if (!d->paced) {
    d->paced = true;
    d->first_shown = Clock::now();
    d->first_stamp = stamp;
    return;
  }
  // The subtraction wraps and the signed cast keeps small steps right across the stamp's overflow:
  // 0x00000010 after 0xFFFFFFF0 is 32 ms.
  int64_t offset = int32_t(stamp - d->first_stamp);
  auto due = d->first_shown + std::chrono::milliseconds(offset);
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
  // A late frame goes out at once and the schedule stays, so later frames are still timed from the
  // same zero point.
  if (wait <= 0) return;
  if (wait > kMaxPace) {  // a jump in the stamps: start the schedule again
    d->first_shown = Clock::now();
    d->first_stamp = stamp;
    return;
  }
  // If the lock were kept, DispStop and DispSetformat would block for up to a second.
  lk->unlock();
  pvx_plugin_wait(instance, int(wait));
  lk->lock();
}

// Checks the size, waits for the frame's time, then converts, mirrors and writes the picture. A
// frame that cannot be shown is dropped and 0 is still returned; the error goes out through Post.
int DispChain(void* instance, pvx_buffer* b) {
  Display* d = Of(instance);
  std::unique_lock<std::mutex> lk(d->lock);
  if (!d->layer.IsOpen()) return 0;
  const Properties& p = d->props;
  const uint8_t* data = nullptr;
  size_t got = 0;
  if (!pvxmedia::FrameBytes(b, d->in_size, &d->scratch, &data, &got)) {
    // One error for a series of wrong frames; a frame of the right size arms it again.
    if (!d->size_reported)
      Post(instance, kModule, uint32_t(got), PVX_ERROR(PVX_CAT_DISPLAY, PVX_DISPLAY_BAD_FRAME),
           "frame of %zu bytes dropped: %lldx%lld %s takes %zu", got, static_cast<long long>(p.imgw),
           static_cast<long long>(p.imgh), pvxcap::FourccText(p.infourcc).c_str(), d->in_size);
    d->size_reported = true;
    return 0;
  }
  d->size_reported = false;
  if (p.sync) Pace(instance, d, pvx_buffer_get_timestamp(b), &lk);
  // A stop may have come while Pace had released the lock.
  if (!pvx_plugin_is_running(instance)) return 0;
  int w = int(p.imgw), h = int(p.imgh);
  if (!d->scaler.ToXrgb(p.infourcc, data, w, h, w, h, d->pixels.data())) {
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_DISPLAY, PVX_DISPLAY_BAD_FRAME), "the picture could not be converted");
    return 0;
  }
  // Reverses whole pixels within each row: a b c d becomes d c b a.
  if (p.flip == 1)
    for (int r = 0; r < h; ++r) std::reverse(d->pixels.begin() + long(r) * w, d->pixels.begin() + long(r + 1) * w);
  d->layer.Write(d->pixels.data(), size_t(w) * 4);
  ++d->shown;
  if (p.verbose)
    JNX_Trace(kModule, 1, kModule, "chain", "frame %u (%u ms) shown in layer %lld, %llu so far\n",
              pvx_buffer_get_sequence(b), pvx_buffer_get_timestamp(b), static_cast<long long>(p.channel + 1),
              static_cast<unsigned long long>(d->shown));
  return 0;
}

int DispStop(void* instance) {
  Display* d = Of(instance);
  std::lock_guard<std::mutex> lk(d->lock);
  // The last picture stays on the panel, as on the board.
  d->layer.Close();
  return 0;
}

int DispFinalize(void* instance) {
  Display* d = Of(instance);
  // d is null after an earlier call.
  if (!d) return 0;
  delete d;
  static_cast<DispInstance*>(instance)->d = nullptr;
  return 0;
}

// The handlers go in after d exists, because they reach their state through it.
int DispInit(void* instance) {
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<DispInstance*>(instance);
  self->d = new (std::nothrow) Display;
  if (!self->d) return -1;
  self->base.chain = DispChain;
  self->base.setformat = DispSetformat;
  self->base.start = DispStart;
  self->base.stop = DispStop;
  self->base.finalize = DispFinalize;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxdispsink", "road recorder", sizeof(DispInstance), DispInit};
  return 0;
}
