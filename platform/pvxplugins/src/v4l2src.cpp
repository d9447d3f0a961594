// pvxv4l2src: the capture source on the board's synthetic cameras.
//
// "device" "/dev/videoN" is camera N of the board root, a plain file that
// names its camera; a real capture device is refused. Frames come at the
// rate "fps_d" / "fps_n" on the monotonic clock from a streaming thread; a
// frame for which the pool has no free buffer is dropped, counted (its
// sequence number is skipped) and reported once per run of drops.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <string>

#include "board/board_file.h"
#include "camera_picture.h"
#include "capture_format.h"
#include "doruvizizi/doruvizizi.h"
#include "frame_maker.h"
#include "libpvxcore/libpvxcore.h"
#include "plugin_props.h"

namespace {

using Clock = std::chrono::steady_clock;
using pvxplug::Post;

constexpr const char* kModule = "pvxv4l2src";
constexpr int kCameras = 4;
constexpr int64_t kMaxRate = 240;
constexpr int64_t kMaxBuffers = 64;

struct Properties {
  std::string device;
  int64_t width = 640, height = 480;
  int64_t fps_d = 30, fps_n = 1;
  int64_t buffers = 3;
  uint32_t fourcc = PVX_FOURCC('N', 'V', '2', '1');
  std::string fourcc_text;  // a text code that is not four characters
  int64_t mplane = 1;
  int64_t rotate = 0;
  // Recorded only: they show in the pipe's dump.
  int64_t channel = 0, io = 0, input = 0, wdr = 0, useisp = 0;
  std::string ini_path;
};

// The state of one source. The picture and the pool exist from a successful start to the stop; the
// properties stay across runs.
struct Capture {
  Properties props;
  int camera = 0;
  std::unique_ptr<pvxcap::CameraPicture> picture;
  pvxcap::FrameMaker maker;
  bbmedia::Nv21Frame frame;
  pvx_pool* pool = nullptr;
  Clock::time_point due;
  Clock::duration period{};
  uint64_t sequence = 0;
  uint32_t last_stamp = 0;
  bool stamped = false;
  int refresh_every = 30;
  uint64_t dropped = 0;      // this run
  uint32_t drop_run = 0;     // drops not yet reported
};

struct SourceInstance {
  pvx_plugin_base base;
  Capture* c;
};

Capture* Of(void* instance) { return static_cast<SourceInstance*>(instance)->c; }

int Fail(void* instance, int detail, const std::string& text) {
  Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_CAPTURE, detail), "%s", text.c_str());
  return -1;
}

// Stores the properties without checking them; SourceStart does that. Keys that are absent keep
// their values.
int SourceSetformat(void* instance, const pvx_structure* s) {
  Properties& p = Of(instance)->props;
  pvxplug::ReadText(s, "device", &p.device);
  pvxplug::ReadNumber(s, "width", &p.width);
  pvxplug::ReadNumber(s, "height", &p.height);
  pvxplug::ReadNumber(s, "fps_d", &p.fps_d);
  pvxplug::ReadNumber(s, "fps_n", &p.fps_n);
  pvxplug::ReadNumber(s, "buffers", &p.buffers);
  std::string code;
  int64_t number = 0;
  // A text is tried before a number. A code that cannot be read becomes 0, which the start
  // refuses, quoting the text kept here.
  if (pvxplug::ReadText(s, "pixelformat", &code)) {
    p.fourcc = pvxcap::FourccFromText(code);
    p.fourcc_text = code;
  } else if (pvxplug::ReadNumber(s, "pixelformat", &number)) {
    p.fourcc = uint32_t(number);
    p.fourcc_text.clear();
  }
  pvxplug::ReadNumber(s, "mplane", &p.mplane);
  pvxplug::ReadNumber(s, "rotate", &p.rotate);
  pvxplug::ReadNumber(s, "channel", &p.channel);
  pvxplug::ReadNumber(s, "io", &p.io);
  pvxplug::ReadNumber(s, "input", &p.input);
  pvxplug::ReadNumber(s, "wdr", &p.wdr);
  pvxplug::ReadNumber(s, "useisp", &p.useisp);
  pvxplug::ReadText(s, "ini_path", &p.ini_path);
  return 0;
}

// The camera that the device path names, or -1 after posting why not.
int OpenDevice(void* instance, const std::string& device) {
  // The length test comes first: it admits exactly one character after the prefix, so back() is
  // the camera digit, limited to 0 to 3.
  const std::string prefix = "/dev/video";
  if (device.size() != prefix.size() + 1 || device.compare(0, prefix.size(), prefix) != 0 ||
      device.back() < '0' || device.back() >= char('0' + kCameras))
    return Fail(instance, PVX_CAPTURE_NO_DEVICE, "device \"" + device + "\" is no camera (/dev/video0 to 3)");
  struct stat st;
  if (BoardStat(device, &st) < 0) return Fail(instance, PVX_CAPTURE_NO_DEVICE, "device " + device + " is missing");
  // Tested ahead of the regular file check so that a real device gets its own message.
  if (S_ISCHR(st.st_mode))
    return Fail(instance, PVX_CAPTURE_NOT_SUPPORTED,
                "device " + device + " is a character device: this build has no real capture path");
  std::string line;
  int camera = device.back() - '0';
  // The first line must repeat the number of the path: /dev/video2 has to hold "camera 2".
  if (!S_ISREG(st.st_mode) || BoardReadLine(device, &line, 64) <= 0 || line != "camera " + std::to_string(camera))
    return Fail(instance, PVX_CAPTURE_NO_DEVICE, "device " + device + " does not name camera " +
                                                     std::to_string(camera));
  return camera;
}

// Checks the properties, then builds what a frame needs in order: maker, picture, pool. The pool
// comes last because its memory sizes are known only after the maker has opened.
int SourceStart(void* instance) {
  Capture* c = Of(instance);
  const Properties& p = c->props;
  int camera = OpenDevice(instance, p.device);
  if (camera < 0) return -1;
  if (p.fourcc == 0)
    return Fail(instance, PVX_CAPTURE_BAD_FORMAT, "pixel format \"" + p.fourcc_text + "\" unknown");
  // Compared by multiplication to avoid rounding: 30000/1001 passes as 30000 is below 240240.
  // ReadNumber delivers 32-bit values, so the product fits in 64 bits.
  if (p.fps_d < 1 || p.fps_n < 1 || p.fps_d > kMaxRate * p.fps_n)
    return Fail(instance, PVX_CAPTURE_BAD_FORMAT,
                "rate " + std::to_string(p.fps_d) + "/" + std::to_string(p.fps_n) + " refused (1 to 240 frames/s)");
  if (p.buffers < 1 || p.buffers > kMaxBuffers)
    return Fail(instance, PVX_CAPTURE_BAD_FORMAT, "buffers " + std::to_string(p.buffers) + " refused (1 to 64)");
  // A coarse check that makes the casts to int below valid; the maker's Open decides on the exact
  // sizes and angles.
  if (p.width < 0 || p.width > 4096 || p.height < 0 || p.height > 4096 || p.rotate < 0 || p.rotate > 270)
    return Fail(instance, PVX_CAPTURE_BAD_FORMAT,
                "size " + std::to_string(p.width) + "x" + std::to_string(p.height) + " or rotation " +
                    std::to_string(p.rotate) + " refused");
  double rate = double(p.fps_d) / double(p.fps_n);
  pvxcap::CaptureSettings s;
  s.width = int(p.width);
  s.height = int(p.height);
  s.fourcc = p.fourcc;
  s.rotate = int(p.rotate);
  s.two_planes = p.mplane == 2;
  // About one second of frames, 30 for a rate of 29.97. It also paces the picture's refresh, and
  // the lower bound of 1 keeps the modulo in SourceLoop from dividing by zero.
  s.key_interval = std::max(1, int(rate + 0.5));
  std::string error;
  if (!c->maker.Open(s, &error)) return Fail(instance, PVX_CAPTURE_BAD_FORMAT, error);
  c->camera = camera;
  c->picture = std::make_unique<pvxcap::CameraPicture>(camera, s.width, s.height);
  // Refreshed once before streaming, so a bad clip fails the start; the loop therefore skips this
  // step for frame 0.
  if (!c->picture->Refresh(&error)) return Fail(instance, PVX_CAPTURE_BAD_CLIP, error);
  if (!p.ini_path.empty()) {
    struct stat st;
    // A missing file is only a notice and does not stop the start.
    if (BoardStat(p.ini_path, &st) < 0)
      Post(instance, kModule, 0, PVX_NOTICE(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_INI), "ISP configuration %s is missing",
           p.ini_path.c_str());
  }
  const std::vector<uint32_t>& sizes = c->maker.memory_sizes();
  if (c->pool) pvx_pool_release(c->pool);
  c->pool = pvx_pool_new(instance, uint32_t(p.buffers), uint32_t(sizes.size()), sizes.data());
  if (!c->pool) return Fail(instance, PVX_CAPTURE_BAD_FORMAT, "no memory for the buffers");
  c->period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
  // Due at once: the first frame does not wait a period.
  c->due = Clock::now();
  c->sequence = 0;
  c->stamped = false;
  c->refresh_every = s.key_interval;
  c->dropped = 0;
  c->drop_run = 0;
  JNX_Trace(kModule, 1, kModule, "start", "%s: camera %d, %dx%d %s, %.3g frames/s, %lld buffers%s\n",
            p.device.c_str(), camera, c->maker.out_width(), c->maker.out_height(),
            pvxcap::FourccText(p.fourcc).c_str(), rate, static_cast<long long>(p.buffers),
            c->picture->has_clip() ? ", clip" : "");
  return 0;
}

// Reports the current run of drops with its length as the message parameter and starts a new run;
// the total for the capture goes on counting.
void ReportDrops(void* instance, Capture* c) {
  if (c->drop_run == 0) return;
  Post(instance, kModule, c->drop_run, PVX_NOTICE(PVX_CAT_CAPTURE, PVX_CAPTURE_DROPPED),
       "%u frames dropped: no free buffer (%llu in this run)", c->drop_run,
       static_cast<unsigned long long>(c->dropped));
  c->drop_run = 0;
}

// One step of the streaming thread: either a wait or one frame number, which ends as a pushed
// buffer, a drop or an error.
int SourceLoop(void* instance) {
  Capture* c = Of(instance);
  Clock::time_point now = Clock::now();
  if (now < c->due) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c->due - now).count();
    // The cast cuts fractions, so a remainder below a millisecond would be 0; waiting at least 1
    // keeps the thread from spinning.
    pvx_plugin_wait(instance, int(std::max<int64_t>(1, wait)));
    return 0;
  }
  // The next frame is due one period later; a thread kept away for more
  // than a second starts the schedule again.
  c->due += c->period;
  // Adding the period to the schedule, not to the current time, avoids drift, and shorter delays
  // are caught up by frames in quick succession.
  if (now - c->due > std::chrono::seconds(1)) c->due = now + c->period;
  // The number is taken before a buffer is sought, so a drop leaves a gap in the sequence.
  uint64_t n = c->sequence++;
  std::string error;
  // A failed refresh is posted, but the frame is still attempted.
  if (n % uint64_t(c->refresh_every) == 0 && n > 0 && !c->picture->Refresh(&error))
    Post(instance, kModule, 0, PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_BAD_CLIP), "%s", error.c_str());
  uint32_t stamp = JNX_GetSystemTick();
  // Stamps must rise strictly. The signed difference survives the wrap of the 32-bit tick: from
  // 0xFFFFFFFE to 3 is +5. A second frame at tick 500 gets 501.
  if (c->stamped && int32_t(stamp - c->last_stamp) <= 0) stamp = c->last_stamp + 1;
  // Timeout 0: the camera does not wait for a free buffer, it drops the frame.
  pvx_buffer* b = pvx_pool_acquire(c->pool, 0);
  if (!b) {
    // A stopping source also gets no buffer; that is not counted as a drop.
    if (!pvx_plugin_is_running(instance)) return 0;
    ++c->dropped;
    ++c->drop_run;
    c->last_stamp = stamp;
    c->stamped = true;
    return 0;
  }
  c->last_stamp = stamp;
  c->stamped = true;
  // The first buffer after a run of drops ends it, so the notice precedes the frame.
  ReportDrops(instance, c);
  pvxcap::FrameMemory mem[PVX_MAX_MEMORY];
  int count = pvx_buffer_get_memcnt(b);
  for (int i = 0; i < count; ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(b, i);
    mem[i].addr = static_cast<uint8_t*>(m->addr);
    mem[i].capacity = m->size;
  }
  bool key = false;
  // Make runs only if Render succeeded, so error holds the text of the step that failed.
  if (!c->picture->Render(n, &c->frame, &error) || !c->maker.Make(n, c->frame, mem, count, &key, &error)) {
    // The buffer goes back before the return, or each failed frame would cost the pool one.
    pvx_buffer_unref(b);
    Post(instance, kModule, uint32_t(n), PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_ENCODE), "frame %llu: %s",
         static_cast<unsigned long long>(n), error.c_str());
    return PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_ENCODE);
  }
  // Coded frames seldom fill their memory, so the sizes are set to the bytes written.
  for (int i = 0; i < count; ++i) pvx_buffer_set_memory_size(b, i, mem[i].used);
  pvx_buffer_set_timestamp(b, stamp);
  pvx_buffer_set_sequence(b, uint32_t(n));
  pvx_buffer_set_fourcc(b, c->props.fourcc);
  pvx_buffer_set_flags(b, key ? PVX_BUFFER_KEY : 0);
  pvx_plugin_push_buffer(instance, b);
  // Gives up the source's own reference after the push, so the pool can get the buffer back once
  // the others are done.
  pvx_buffer_unref(b);
  return 0;
}

int SourceStop(void* instance) {
  Capture* c = Of(instance);
  // Drops are otherwise reported with the next free buffer, which no longer comes after a stop.
  ReportDrops(instance, c);
  // The frame count includes the dropped ones, since they took numbers too.
  JNX_Trace(kModule, 1, kModule, "stop", "%s: %llu frames, %llu dropped\n", c->props.device.c_str(),
            static_cast<unsigned long long>(c->sequence), static_cast<unsigned long long>(c->dropped));
  if (c->pool) pvx_pool_release(c->pool);
  c->pool = nullptr;
  c->picture.reset();
  return 0;
}

int SourceFinalize(void* instance) {
  Capture* c = Of(instance);
  // Null when SourceInit failed to allocate the state, or after an earlier finalize.
  if (!c) return 0;
  if (c->pool) pvx_pool_release(c->pool);
  delete c;
  static_cast<SourceInstance*>(instance)->c = nullptr;
  return 0;
}

int SourceInit(void* instance) {
  // The base is set up before the handlers are stored in it.
  if (pvx_plugin_init(instance) != 0) return -1;
  auto* self = static_cast<SourceInstance*>(instance);
  self->c = new (std::nothrow) Capture;
  if (!self->c) return -1;
  self->base.setformat = SourceSetformat;
  self->base.start = SourceStart;
  self->base.loop = SourceLoop;
  self->base.stop = SourceStop;
  self->base.finalize = SourceFinalize;
  return 0;
}

}  // namespace

// The entry point under a plain C name; it hands over the instance size and SourceInit, which
// fills in the handlers.
extern "C" __attribute__((visibility("default"))) int plugin_desc(pvx_plugin_desc* desc) {
  *desc = pvx_plugin_desc{"pvxv4l2src", "road recorder", sizeof(SourceInstance), SourceInit};
  return 0;
}
