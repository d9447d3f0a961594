/*
 * Runs a recording as a pipeline of threads on one media clock. The tick thread decides what
 * happens at which media time and gives each picture, sound block, data sample and marker a
 * sequence number; a thread per channel renders and encodes its pictures, and the writer thread
 * takes the results strictly in number order, so encoders may finish in any order. The writer owns
 * the open files and a ring of recent items from which event files get their lead time. File,
 * fault and grab callbacks run on a thread of their own. Configure comes before Start, and callers
 * reach the tick thread through queues under cmd_mu_.
 */
#include "bbmedia/recorder.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "bbmedia/avi_writer.h"
#include "bbmedia/h264_encoder.h"
#include "bbmedia/result.h"
#include "bbmedia/synth_camera.h"
#include "bbmedia/text_renderer.h"
#include "bbmedia/tone_source.h"
#include "board/board.h"
#include "board/board_clock.h"
#include "board/board_file.h"

namespace bbmedia {
namespace {

// The recorder whose tick thread this is (null elsewhere).
thread_local const Recorder* t_ticking = nullptr;

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSec = 1000000000;
constexpr int64_t kAudioBlockNs = 100 * kNsPerMs;
constexpr size_t kJobQueue = 3;          // frames waiting per channel
constexpr uint64_t kMaxInFlight = 64;    // items between the tick thread and the writer
constexpr size_t kMaxDataBytes = 4096;
constexpr int kSceneEvery = 15;          // frames between scene file reads
// Sound and data items a file holds back until its channels have started; further ones are left
// out of that file.
constexpr size_t kMaxHeld = 256;
// Paced runs: a tick thread this far behind its camera, waiting for a writer
// with a full queue of ready work, reports an overflow.
constexpr int64_t kOverflowNs = 2 * kNsPerSec;
constexpr int64_t kCatchUpNs = 10 * kNsPerSec;  // the longest a stop ticks on for lagging ticks
constexpr int64_t kFaultCheckNs = 100 * kNsPerMs;  // the fault files are read this often,
constexpr int kFaultCheckWrites = 16;               // or after this many writes
constexpr int kMaxSlowMs = 2000;

// For kMarkContOpen, a is the play rate (0 for normal speed) and b the time-lapse flag; for
// kMarkEventOpen, a and b are the lead time and the duration in milliseconds.
enum MarkerOp { kMarkKey, kMarkContOpen, kMarkContClose, kMarkEventOpen, kMarkEnd };
enum CommandOp { kCmdStatus, kCmdSeamless, kCmdBitRate, kCmdGrab };

int64_t MonoNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

// The board's wall clock: recordings are named after it.
int64_t RealtimeNs() {
  timespec ts;
  if (BoardClockNow(&ts) < 0) clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

int64_t ThreadCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

// A failed exchange reloads cur, so the loop ends as soon as v is stored or another thread has put
// in a value at least as large.
void RaiseMax(std::atomic<int64_t>* a, int64_t v) {
  int64_t cur = a->load();
  while (v > cur && !a->compare_exchange_weak(cur, v)) {
  }
}

// Card of a recording by its board path: 1 "/mnt/mmc/", 2 "/mnt/mmc1/", 0 other.
int CardOf(const std::string& path) {
  if (path.compare(0, 9, "/mnt/mmc/") == 0) return 1;
  if (path.compare(0, 10, "/mnt/mmc1/") == 0) return 2;
  return 0;
}

bool ValidStatus(int s) {
  return s == kKindNormal || s == kKindEvent || s == kKindPark || s == kKindManual || s == kKindReady ||
         s == kKindLive;
}

}  // namespace

// What travels to the writer. The type starts as kSkip so that a picture that was not encoded
// still fills its sequence number; a gap would leave the writer waiting for it.
struct Recorder::Item {
  enum Type { kVideo, kAudio, kData, kMarker, kSkip };
  Type type = kSkip;
  uint64_t seq = 0;
  int stream = 0;
  int64_t ts = 0;
  bool key = false;
  std::vector<uint8_t> data;
  int op = 0;
  int kind = 0;
  int64_t a = 0;
  int64_t b = 0;
};

struct Recorder::Job {
  uint64_t seq = 0;
  uint64_t n = 0;
  int64_t ts = 0;
  bool key = false;
  int bitrate = 0;
  bool end = false;
  std::vector<std::shared_ptr<GrabFn>> grabs;
};

struct Recorder::Channel {
  Channel(int i, int w, int h, const ChannelSetup& s) : index(i), width(w), height(h), setup(s), cam(i, w, h) {}
  int index;
  int width;
  int height;
  ChannelSetup setup;
  SynthCamera cam;
  H264Encoder enc;
  TextRenderer font;
  Nv21Frame frame;
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Job> jobs;
  // Tick thread only.
  int fps = 30;
  // Picture n is due at base_t + (n - base_n) / fps. A change of rate moves the base instead of
  // renumbering the pictures.
  int64_t base_t = 0;
  uint64_t base_n = 0;
  uint64_t n = 0;
  int64_t next_t = 0;
  // Media time from which the next picture must be a key frame; INT64_MAX when none is asked for.
  int64_t key_pending = INT64_MAX;
  int bitrate = 0;
  std::vector<std::shared_ptr<GrabFn>> grabs;  // for the next picture
  // Read by anyone.
  std::atomic<uint64_t> frames{0}, keys{0}, bytes{0}, late{0};
  std::atomic<int64_t> cpu_ns{0};
};

struct Recorder::OpenFile {
  int kind = 0;
  bool continuous = false;
  bool timelapse = false;
  std::string path;
  AviWriter w;
  int64_t first_ts = 0;
  // Event files end at the first item at or after this time. Continuous files keep INT64_MAX and
  // are closed by a marker, the size limit or a fault.
  int64_t end_ts = INT64_MAX;
  int64_t pre_ms = 0;
  int64_t frame_ns = 0;
  int64_t first_video_ts = -1;
  int64_t last_video_ts = -1;
  bool started[kMaxChannels] = {};
  int started_count = 0;
  bool full = false;
  bool size_hit = false;
  // Keeps a file near its limit from asking for a cut again while the first request is on its way
  // through the tick thread.
  bool cut_asked = false;
  int64_t margin = 0;
  std::vector<std::shared_ptr<Item>> held;  // sound and data before the first key frames
};

Recorder::Recorder() = default;

Recorder::~Recorder() {
  if (running_) Stop(true);
}

int Recorder::Configure(const MediaSetup& media) {
  std::lock_guard<std::mutex> lk(life_mu_);
  if (running_) {
    kMediaLog.Print(-1, "Recorder::Configure: running\n");
    return kErrState;
  }
  int n = int(media.channels.size());
  if (n < 1 || n > kMaxChannels) {
    kMediaLog.Print(-1, "Recorder::Configure: %d channels (1 to %d)\n", n, kMaxChannels);
    return kErrInvalid;
  }
  for (int k = 0; k < n; ++k) {
    const ChannelSetup& c = media.channels[size_t(k)];
    if (!ValidFrameSize(c.width, c.height) || c.fps <= 0 || c.fps > 120 || c.bitrate <= 0 || c.gop < 0) {
      kMediaLog.Print(-1, "Recorder::Configure: channel %d: %dx%d at %d fps, %d bit/s refused\n", k, c.width,
                      c.height, c.fps, c.bitrate);
      return kErrInvalid;
    }
  }
  // media_ changes only after all channels have passed the checks, so a refused set-up leaves the
  // earlier one in force.
  int f = ReadCameraDownscale();
  media_ = media;
  width_.clear();
  height_.clear();
  for (const ChannelSetup& c : media.channels) {
    // Sizes are kept even and at least 16: with a divisor of 8, a height of 1080 gives 135, and
    // clearing the lowest bit makes it 134.
    width_.push_back(std::max(16, (c.width / f) & ~1));
    height_.push_back(std::max(16, (c.height / f) & ~1));
  }
  return kOk;
}

int Recorder::channel_width(int channel) const {
  return channel >= 0 && channel < int(width_.size()) ? width_[size_t(channel)] : 0;
}
int Recorder::channel_height(int channel) const {
  return channel >= 0 && channel < int(height_.size()) ? height_[size_t(channel)] : 0;
}

// Loads the counters one by one, so a running channel may move on between them. Stop leaves the
// channels in place, and the figures of the last run stay readable until the next Start.
ChannelStats Recorder::channel_stats(int channel) const {
  ChannelStats s;
  if (channel >= 0 && channel < int(channels_.size())) {
    const Channel& c = *channels_[size_t(channel)];
    s.frames = c.frames;
    s.keys = c.keys;
    s.bytes = c.bytes;
    s.late = c.late;
    s.cpu_ns = c.cpu_ns;
  }
  return s;
}

RecorderStats Recorder::stats() const {
  RecorderStats s;
  s.latency_count = lat_count_;
  s.latency_sum_ns = lat_sum_;
  s.latency_max_ns = lat_max_;
  s.ring_bytes = ring_bytes_;
  s.ring_peak_bytes = ring_peak_;
  s.writer_cpu_ns = writer_cpu_;
  s.overflows = overflows_;
  return s;
}

// The wall clock is read once, at Start, and media time elapsed is added to it: a clock set during
// the run does not shift the names of later files.
void Recorder::LocalTime(int64_t ts, struct tm* out) const {
  int64_t wall = wall0_ns_ + (ts - t0_);
  time_t secs = time_t(wall / kNsPerSec);
  localtime_r(&secs, out);
}

int Recorder::Start(const SegmentSetup& seg, const RecorderCallbacks& cb, int status, const RecorderOptions& opt) {
  std::lock_guard<std::mutex> lk(life_mu_);
  if (running_ || tick_thread_.joinable()) {
    kMediaLog.Print(-1, "Recorder::Start: already running\n");
    return kErrState;
  }
  if (media_.channels.empty()) {
    kMediaLog.Print(-1, "Recorder::Start: no channels configured\n");
    return kErrState;
  }
  // The time-lapse values are checked only when it is on, so a set-up that leaves it off may leave
  // them zero.
  auto bad_tl = [](const TimelapseSetup& t) {
    return t.on && (t.capture_fps <= 0 || t.capture_fps > 120 || t.play_fps <= 0 || t.play_fps > 120 ||
                    t.file_ms <= 0);
  };
  if ((status != kKindNormal && status != kKindPark && status != kKindReady && status != kKindLive) ||
      seg.normal_ms <= 0 || seg.size_limit <= 0 || seg.data_rate <= 0 || seg.event.pre_ms < 0 ||
      seg.event.dur_ms <= 0 || seg.manual.pre_ms < 0 || seg.manual.dur_ms <= 0 || seg.park.pre_ms < 0 ||
      seg.park.dur_ms <= 0 || bad_tl(seg.drive_timelapse) || bad_tl(seg.park_timelapse) || opt.speed < 0) {
    kMediaLog.Print(-1, "Recorder::Start: invalid segment set-up or status %d\n", status);
    return kErrInvalid;
  }
  seg_ = seg;
  cb_ = cb;
  opt_ = opt;

  channels_.clear();
  for (size_t k = 0; k < media_.channels.size(); ++k) {
    const ChannelSetup& s = media_.channels[k];
    auto c = std::make_unique<Channel>(int(k), width_[k], height_[k], s);
    EncoderConfig ec;
    ec.width = c->width;
    ec.height = c->height;
    ec.fps = s.fps;
    ec.bitrate = s.bitrate;
    // Encoders are opened before a thread starts, so a failure can simply drop the channels and
    // return with nothing to join.
    if (c->enc.Open(ec) != kOk) {
      channels_.clear();
      return kErrGeneral;
    }
    // text_overlay takes precedence over font_line in ChannelLoop, so the font is loaded only
    // where it can be used. A font that does not load costs the overlay line, not the recording.
    if (!s.text_overlay && s.font_line && !s.font_path.empty() && c->font.Load(BoardPath(s.font_path)) != kOk)
      kMediaLog.Print(-1, "Recorder::Start: channel %zu draws no overlay line\n", k);
    c->fps = s.fps;
    c->bitrate = s.bitrate;
    channels_.push_back(std::move(c));
  }

  stop_ = false;
  cut_ = false;
  end_t_ = INT64_MAX;
  fast_ = false;
  abort_ = false;
  io_failed_ = false;
  overflow_ = false;
  overflow_reported_ = false;
  for (CardFault& f : card_fault_) f = CardFault();
  ring_bytes_ = 0;
  ring_peak_ = 0;
  lat_count_ = 0;
  lat_sum_ = 0;
  lat_max_ = 0;
  writer_cpu_ = 0;
  overflows_ = 0;
  size_cut_ = false;
  size_cut_asked_ = false;
  seq_ = 0;
  released_ = 0;
  pending_.clear();
  files_.clear();
  ring_.clear();
  keys_.clear();
  commands_.clear();
  // Ready and live start without a file; park without time-lapse waits for motion.
  if (status == kKindNormal || (status == kKindPark && seg.park_timelapse.on))
    commands_.push_back({kCmdStatus, status, 0});
  data_inbox_.clear();
  pending_data_.clear();
  run_ended_ = false;
  {
    // A callback thread of the last run that stopped it from inside ends
    // by itself: it sees another run.
    std::lock_guard<std::mutex> p(post_mu_);
    posted_.clear();
    post_end_ = false;
    ++post_run_;
  }
  loop_ = true;
  cont_kind_ = 0;
  cont_timelapse_ = false;

  t0_ = MonoNs();
  real0_ = t0_;
  wall0_ns_ = RealtimeNs();
  tick_now_ = t0_;
  const ChannelSetup& c0 = media_.channels[0];
  // Time between scheduled key frames, counted on channel 0. A gop of 0 means one second of
  // frames: at 30 fps, gop 0 gives 1 s and gop 60 gives 2 s.
  gop_ns_ = int64_t(c0.gop > 0 ? c0.gop : c0.fps) * kNsPerSec / c0.fps;
  gop_next_ = t0_;
  int64_t pre = std::max(seg.event.pre_ms, std::max(seg.manual.pre_ms, seg.park.pre_ms));
  // An event file begins at a key frame at or before its lead time, so the ring must reach one key
  // interval further back. With 10 s of lead time and 1 s between keys it holds 12 s, the last
  // second being slack.
  ring_ns_ = pre * kNsPerMs + gop_ns_ + kNsPerSec;
  for (auto& c : channels_) {
    c->base_t = c->next_t = t0_;
    c->base_n = c->n = 0;
    c->key_pending = INT64_MAX;
    c->grabs.clear();
  }
  status_ = (status == kKindPark && !seg.park_timelapse.on) ? kKindReady : status;
  // Set before the threads start, because callbacks made from them may call methods that refuse to
  // work while it is false.
  running_ = true;

  cb_thread_ = std::thread(&Recorder::CallbackLoop, this, post_run_);
  writer_thread_ = std::thread(&Recorder::WriterLoop, this);
  for (auto& c : channels_) c->thread = std::thread(&Recorder::ChannelLoop, this, c.get());
  tick_thread_ = std::thread(&Recorder::TickLoop, this);
  kMediaLog.Print(1, "Recorder::Start: %zu channels, status %d\n", channels_.size(), status);
  return kOk;
}

int Recorder::Stop(bool fast) {
  int r = Shutdown(fast, false);
  if (r == kOk) kMediaLog.Print(1, "Recorder::Stop: done (fast %d)\n", fast ? 1 : 0);
  return r;
}

void Recorder::Abort() { Shutdown(true, true); }

// Ends the run from front to back: the tick thread leaves its loop and queues the end marker and
// end jobs, the channels finish their queues, and the writer stops at the marker. The tick and
// audio callbacks and the frame hooks run on threads joined here, so they must not call this.
// life_mu_ is released during the joins, which lets a second, fast call cut a slow stop short.
int Recorder::Shutdown(bool fast, bool abort) {
  {
    std::lock_guard<std::mutex> lk(life_mu_);
    if (!running_ || !tick_thread_.joinable()) return kErrState;
    if (stop_) {
      // A fast stop or an abort ends a stop's catching up at once.
      if (fast || abort) {
        {
          std::lock_guard<std::mutex> c(cmd_mu_);
          cut_ = true;
        }
        cmd_cv_.notify_all();
        {
          // cut_ is changed under cmd_mu_ but also tested by a wait on bus_mu_. Passing through
          // bus_mu_ before the notify keeps the wake-up from falling between that test and the
          // sleep, where it would be lost.
          std::lock_guard<std::mutex> b(bus_mu_);
        }
        bus_cv_.notify_all();
      }
      return kErrState;
    }
    fast_ = fast;
    abort_ = abort;
    {
      std::lock_guard<std::mutex> c(cmd_mu_);
      stop_ = true;
      // What was put before the stop is recorded, however far the ticks lag.
      if (fast || abort || opt_.speed <= 0)
        cut_ = true;
      else
        end_t_ = Now();
    }
    cmd_cv_.notify_all();
    {
      std::lock_guard<std::mutex> b(bus_mu_);
    }
    bus_cv_.notify_all();
  }
  tick_thread_.join();
  for (auto& c : channels_) c->thread.join();
  writer_thread_.join();
  // Reports of files closed before go out, also after an abort.
  {
    std::lock_guard<std::mutex> p(post_mu_);
    post_end_ = true;
    // A fast stop drops waiting grab deliveries and other droppable calls; reports about files and
    // faults are still delivered.
    if (fast)
      for (auto it = posted_.begin(); it != posted_.end();) it = it->droppable ? posted_.erase(it) : it + 1;
  }
  post_cv_.notify_all();
  // A callback may stop the recorder: its own thread ends after it returns.
  if (cb_thread_.get_id() == std::this_thread::get_id())
    cb_thread_.detach();
  else
    cb_thread_.join();
  std::lock_guard<std::mutex> lk(life_mu_);
  for (auto& c : channels_) c->enc.Close();
  status_ = 0;
  running_ = false;
  return kOk;
}

// Returns once the tick thread has queued its last marker. The writer may still have items to
// write and files to close, which Stop waits for.
void Recorder::WaitRunEnd() {
  std::unique_lock<std::mutex> lk(cmd_mu_);
  cmd_cv_.wait(lk, [&] { return run_ended_ || !running_; });
}

// Only queues the change; ApplyCommands carries it out at the next picture tick, so the status
// read right after this call may still be the old one.
int Recorder::SetStatus(int status) {
  if (!ValidStatus(status)) return kErrInvalid;
  if (!running_ || stop_) return kErrState;
  std::lock_guard<std::mutex> lk(cmd_mu_);
  commands_.push_back({kCmdStatus, status, 0});
  return kOk;
}

int Recorder::SetSeamless(bool on) {
  if (!running_ || stop_) return kErrState;
  std::lock_guard<std::mutex> lk(cmd_mu_);
  commands_.push_back({kCmdSeamless, on ? 1 : 0, 0});
  return kOk;
}

int Recorder::SetBitRate(int channel, int bitrate) {
  if (channel < 0 || channel >= int(media_.channels.size()) || bitrate <= 0) return kErrInvalid;
  if (!running_ || stop_) return kErrState;
  std::lock_guard<std::mutex> lk(cmd_mu_);
  commands_.push_back({kCmdBitRate, channel, bitrate});
  return kOk;
}

int Recorder::Grab(uint32_t mask, GrabFn fn) {
  // One bit per channel: with two channels the masks 1, 2 and 3 are accepted, while 0 and 4 or
  // more are refused.
  if (!fn || mask == 0 || mask >= (1u << media_.channels.size())) return kErrInvalid;
  if (!running_ || stop_) return kErrState;
  std::lock_guard<std::mutex> lk(cmd_mu_);
  // The function is shared because it is called once for each channel in the mask, from separately
  // posted calls.
  Command c{kCmdGrab, int(mask), 0, std::make_shared<GrabFn>(std::move(fn))};
  commands_.push_back(std::move(c));
  return kOk;
}

int Recorder::PostCallback(std::function<void()> fn, bool droppable) {
  if (!fn) return kErrInvalid;
  {
    std::lock_guard<std::mutex> lk(post_mu_);
    if (!running_ || post_end_) return kErrState;
  }
  Post(std::move(fn), droppable);
  return kOk;
}

// Unpaced runs have no clock of their own and report the time of the last tick. Otherwise real
// time is scaled: at speed 2, three real seconds after the start are six seconds of media.
int64_t Recorder::Now() const {
  if (opt_.speed == 0) return tick_now_;
  return t0_ + int64_t(double(MonoNs() - real0_) * opt_.speed);
}

int Recorder::PutData(const void* data, size_t size) {
  // From the tick callback: at that tick, however far a paced clock has run
  // ahead of the ticks.
  return PutDataAt(data, size, t_ticking == this ? tick_now_.load() : Now());
}

// Copies the bytes, so the caller's buffer is free on return. The sample waits until the ticks
// reach ts and then takes its place among the other items.
int Recorder::PutDataAt(const void* data, size_t size, int64_t ts) {
  if (!data || size == 0 || size > kMaxDataBytes) return kErrInvalid;
  if (!running_ || stop_) return kErrState;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> lk(cmd_mu_);
  data_inbox_.emplace_back(ts, std::vector<uint8_t>(p, p + size));
  return kOk;
}

// ---- Tick thread ----

bool Recorder::WaitUntil(int64_t media_t) {
  std::unique_lock<std::mutex> lk(cmd_mu_);
  if (opt_.speed > 0) {
    // The inverse of Now: at speed 2, media time 6 s falls 3 s of real time after the start.
    int64_t target = real0_ + int64_t(double(media_t - t0_) / opt_.speed);
    for (;;) {
      // The end is exclusive: a tick exactly at end_t_ is not run. The test is repeated after each
      // wait because a stop may arrive while the thread sleeps.
      if (cut_ || media_t >= end_t_) return false;
      int64_t end_t = end_t_;
      // Measured in real time since the moment of the stop, so ticks that lag far behind cannot
      // hold up a paced stop beyond kCatchUpNs.
      if (end_t != INT64_MAX && MonoNs() - (real0_ + int64_t(double(end_t - t0_) / opt_.speed)) > kCatchUpNs) {
        kMediaLog.Print(-1, "Recorder: the stop ends %lld ms short of its moment\n",
                        (long long)((end_t - media_t) / kNsPerMs));
        return false;
      }
      int64_t left = target - MonoNs();
      if (left <= 0) break;
      // The wait releases cmd_mu_, letting commands and a stop get in. A wake-up before the target
      // just goes round the loop again.
      cmd_cv_.wait_for(lk, std::chrono::nanoseconds(left));
    }
  }
  return !cut_ && media_t < end_t_;
}

void Recorder::PushItem(std::shared_ptr<Item> item) {
  {
    std::lock_guard<std::mutex> lk(bus_mu_);
    // Items may arrive out of order from the channel threads; the map sorts them by number, and
    // the writer takes the front one only when its number is next.
    pending_[item->seq] = std::move(item);
  }
  bus_cv_.notify_all();
}

void Recorder::EmitMarker(int op, int64_t t, int kind, int64_t a, int64_t b) {
  auto m = std::make_shared<Item>();
  m->type = Item::kMarker;
  m->seq = NextSeq();
  m->ts = t;
  m->op = op;
  m->kind = kind;
  m->a = a;
  m->b = b;
  PushItem(std::move(m));
}

void Recorder::ScheduleKey(int64_t t) {
  // An earlier request that is still open wins. A channel with no picture at t gives its key frame
  // at its next one.
  for (auto& c : channels_) c->key_pending = std::min(c->key_pending, t);
  EmitMarker(kMarkKey, t, 0);
  gop_next_ = t + gop_ns_;
}

// Changes channels that are not yet at the wanted rate, starting from their next due picture, so
// that no picture comes early or twice. The key interval is a count of frames and stretches with
// the rate: 30 frames take 1 s at 30 fps but 30 s at 1 fps.
void Recorder::SetCaptureRates(int64_t t, bool timelapse, int fps) {
  for (size_t k = 0; k < channels_.size(); ++k) {
    Channel& c = *channels_[k];
    int want = timelapse ? fps : media_.channels[k].fps;
    if (c.fps == want) continue;
    c.base_t = std::max(c.next_t, t);
    c.base_n = c.n;
    c.next_t = c.base_t;
    c.fps = want;
  }
  const ChannelSetup& c0 = media_.channels[0];
  int frames = c0.gop > 0 ? c0.gop : c0.fps;
  gop_ns_ = int64_t(frames) * kNsPerSec / channels_[0]->fps;
  // A key already due sooner is kept. Going back from a slow rate pulls a distant one in to the
  // new, shorter interval.
  gop_next_ = std::min(gop_next_, t + gop_ns_);
}

void Recorder::StartContinuous(int64_t t, int kind, bool cut) {
  if (io_failed_) return;
  const TimelapseSetup& tls = kind == kKindNormal ? seg_.drive_timelapse : seg_.park_timelapse;
  // The close marker must precede the open one: the writer closes the first continuous file it
  // finds, which would otherwise not be certain to be the old one.
  if (cut && cont_kind_) EmitMarker(kMarkContClose, t, cont_kind_);
  // The rates come before the key frame, because ScheduleKey sets the next key from gop_ns_, which
  // this call works out anew.
  SetCaptureRates(t, tls.on, tls.capture_fps);
  ScheduleKey(t);
  EmitMarker(kMarkContOpen, t, kind, tls.on ? tls.play_fps : 0, tls.on ? 1 : 0);
  cont_kind_ = kind;
  cont_timelapse_ = tls.on;
  cont_start_ = t;
  cont_ms_ = tls.on ? tls.file_ms : seg_.normal_ms;
}

// Without a continuous recording this sends no marker, so a repeated ready or live status is
// harmless to the files.
void Recorder::StopContinuous(int64_t t) {
  if (cont_kind_) EmitMarker(kMarkContClose, t, cont_kind_);
  if (cont_timelapse_) SetCaptureRates(t, false, 0);
  cont_kind_ = 0;
  cont_timelapse_ = false;
}

void Recorder::ApplyCommands(int64_t t) {
  std::vector<Command> cmds;
  {
    std::lock_guard<std::mutex> lk(cmd_mu_);
    // Taking the whole list at once keeps the lock short; a command that arrives later waits for
    // the next tick.
    cmds.swap(commands_);
    for (auto& d : data_inbox_) pending_data_.push_back(std::move(d));
    data_inbox_.clear();
  }
  // Samples from before this tick go before its cuts, those of the tick
  // itself after them (PushLateData). Later ones (stamped on the clock while
  // the ticks lag behind it) wait for their tick: the bus stays in media-time
  // order, so that no sample ends an event file before its last frames.
  PushData(t, false);
  for (const Command& c : cmds) {
    if (c.op == kCmdSeamless) {
      loop_ = c.a != 0;
    } else if (c.op == kCmdBitRate) {
      channels_[size_t(c.a)]->bitrate = c.b;
    } else if (c.op == kCmdGrab) {
      for (size_t k = 0; k < channels_.size(); ++k)
        if (uint32_t(c.a) & (1u << k)) channels_[k]->grabs.push_back(c.grab);
    } else {
      int s = c.a;
      kMediaLog.Print(1, "Recorder: status %d at %lld ms\n", s, (long long)((t - t0_) / kNsPerMs));
      if (s == kKindNormal) {
        // Repeating the normal status leaves the running file alone, whereas repeating park with
        // time-lapse cuts to the next file.
        if (cont_kind_ != kKindNormal) StartContinuous(t, kKindNormal, true);
        status_ = s;
      } else if (s == kKindReady || s == kKindLive) {
        StopContinuous(t);
        status_ = s;
      } else if (s == kKindPark && seg_.park_timelapse.on) {
        // Starts time-lapse, or cuts to its next file.
        StartContinuous(t, kKindPark, true);
        status_ = s;
      } else {
        // These kinds open a file beside the continuous one and leave status_ as it is.
        const KindTiming& k = s == kKindEvent ? seg_.event : s == kKindManual ? seg_.manual : seg_.park;
        // The key marker goes out before the event marker, so the writer already knows a key at t:
        // with a lead time of 0 the file begins right there.
        ScheduleKey(t);
        EmitMarker(kMarkEventOpen, t, s, k.pre_ms, k.dur_ms);
      }
    }
  }
}

// Sends samples that are due and closes up the rest in place, in their order. For t = 100 and
// samples at 90, 100 and 110, the first call sends 90, the call with at_tick sends 100, and 110
// stays.
void Recorder::PushData(int64_t t, bool at_tick) {
  size_t kept = 0;
  for (size_t i = 0; i < pending_data_.size(); ++i) {
    auto& d = pending_data_[i];
    if (d.first > t || (d.first == t && !at_tick)) {
      if (kept != i) pending_data_[kept] = std::move(d);
      ++kept;
      continue;
    }
    if (d.second.empty()) continue;
    auto it = std::make_shared<Item>();
    it->type = Item::kData;
    it->seq = NextSeq();
    it->ts = d.first;
    it->data = std::move(d.second);
    PushItem(std::move(it));
  }
  pending_data_.resize(kept);
}

void Recorder::PushLateData(int64_t t) { PushData(t, true); }

// Each round takes whatever is due first in media time, a sound block or the picture of one
// channel, waits for its moment and sends it on. Commands, file cuts and key frames are settled
// before the first picture of a tick is queued, so that its job carries them.
void Recorder::TickLoop() {
  t_ticking = this;
  ToneSource tone(media_.volume, media_.mute);
  int64_t audio_next = t0_;
  int64_t last_tick = INT64_MIN;
  for (;;) {
    Channel* best = nullptr;
    for (auto& c : channels_)
      if (!best || c->next_t < best->next_t) best = c.get();
    // At equal times the picture goes first, which puts the markers of that tick ahead of the
    // sound block.
    bool audio = media_.audio && audio_next < best->next_t;
    int64_t t = audio ? audio_next : best->next_t;
    {
      // Bound what waits for the writer. A paced run cannot hold its camera:
      // falling far behind it while the writer sits on a full queue of ready
      // work is an overflow.
      std::unique_lock<std::mutex> lk(bus_mu_);
      // Counts numbers given out but not yet taken by the writer, including pictures still with
      // the encoders. A cut lifts the limit so that the loop can reach its end.
      auto room = [&] { return seq_ - released_ < kMaxInFlight || cut_; };
      if (opt_.speed > 0) {
        int64_t due = real0_ + int64_t(double(t - t0_) / opt_.speed);
        while (!bus_cv_.wait_for(lk, std::chrono::milliseconds(100), room)) {
          // Requires 32 items in unbroken order to be ready: then the writer is what is slow. A
          // late encoder leaves a gap at the front and does not count as an overflow.
          if (!overflow_ && MonoNs() - due > kOverflowNs && WriterBacklog() >= kMaxInFlight / 2) {
            overflow_ = true;
            kMediaLog.Print(-1, "Recorder: writer queue overflow\n");
          }
        }
      } else {
        bus_cv_.wait(lk, room);
      }
    }
    if (!WaitUntil(t)) break;
    if (opt_.run_ns > 0 && t >= t0_ + opt_.run_ns) break;
    if (audio) {
      auto it = std::make_shared<Item>();
      it->type = Item::kAudio;
      it->seq = NextSeq();
      it->ts = t;
      tone.Next(&it->data);
      if (cb_.audio) cb_.audio(it->data, t);
      PushItem(std::move(it));
      audio_next += kAudioBlockNs;
      continue;
    }
    // Channels due at the same time share one tick, so the callback and the commands run once for
    // it.
    if (t != last_tick) {
      last_tick = t;
      // Set before the callback, because PutData called from within it stamps its samples with
      // this time.
      tick_now_ = t;
      if (cb_.tick) cb_.tick(t);
      ApplyCommands(t);
      // The writer has closed the files itself after a fault, so no close marker is sent here;
      // only the tick thread's own state follows.
      if (io_failed_ && cont_kind_) {
        cont_kind_ = 0;
        status_ = kKindReady;
      }
      if (cont_kind_ && t >= cont_start_ + cont_ms_ * kNsPerMs) {
        if (loop_) {
          StartContinuous(t, cont_kind_, true);
        } else {
          StopContinuous(t);
          status_ = kKindReady;
        }
      }
      // The request is cleared even when nothing continuous runs, so that a stale one cannot cut a
      // later recording.
      if (size_cut_.exchange(false) && cont_kind_) StartContinuous(t, cont_kind_, true);
      if (t >= gop_next_) ScheduleKey(t);
      PushLateData(t);
    }
    Job j;
    // The picture's place in the bus is fixed here, before it is encoded; its thread fills that
    // number later.
    j.seq = NextSeq();
    j.n = best->n;
    j.ts = t;
    j.key = best->key_pending <= t;
    if (j.key) best->key_pending = INT64_MAX;
    j.bitrate = best->bitrate;
    j.grabs.swap(best->grabs);
    if (opt_.speed > 0) {
      int64_t due = real0_ + int64_t(double(t - t0_) / opt_.speed);
      // Late means more than one frame period behind: over 33 ms at 30 fps.
      if (MonoNs() - due > kNsPerSec / best->fps) best->late++;
    }
    {
      std::unique_lock<std::mutex> lk(best->mu);
      // Holds the tick thread while three pictures wait for this channel. Its thread goes on
      // taking jobs during a stop as well, so the wait ends.
      best->cv.wait(lk, [&] { return best->jobs.size() < kJobQueue; });
      best->jobs.push_back(j);
    }
    best->cv.notify_all();
    ++best->n;
    // Computed from the base rather than by adding a rounded period: at 30 fps the 30th picture
    // lands exactly on 1 s, where 30 steps of 33333333 ns would fall 10 ns short.
    best->next_t = best->base_t + int64_t((best->n - best->base_n) * uint64_t(kNsPerSec) / uint64_t(best->fps));
  }
  t_ticking = nullptr;
  // Takes the last number of the run, so the writer meets it after every picture, even those still
  // being encoded.
  EmitMarker(kMarkEnd, tick_now_, 0);
  {
    std::lock_guard<std::mutex> lk(cmd_mu_);
    run_ended_ = true;
  }
  cmd_cv_.notify_all();
  for (auto& c : channels_) {
    {
      std::lock_guard<std::mutex> lk(c->mu);
      Job end;
      end.end = true;
      c->jobs.push_back(end);
    }
    c->cv.notify_all();
  }
}

// ---- Channel threads ----

void Recorder::ChannelLoop(Channel* ch) {
  Scene scene = ReadScene(ch->index);
  for (;;) {
    Job j;
    {
      std::unique_lock<std::mutex> lk(ch->mu);
      ch->cv.wait(lk, [&] { return !ch->jobs.empty(); });
      j = ch->jobs.front();
      ch->jobs.pop_front();
    }
    ch->cv.notify_all();
    if (j.end) break;
    auto item = std::make_shared<Item>();
    item->seq = j.seq;
    item->stream = ch->index;
    item->ts = j.ts;
    if (fast_ || abort_) {
      // The empty item stays kSkip but fills the number, so the writer gets past it to the end
      // marker.
      PushItem(std::move(item));
      continue;
    }
    if (j.n % kSceneEvery == 0) {
      scene = ReadScene(ch->index);
      ch->cpu_ns = ThreadCpuNs();
    }
    ch->cam.Render(j.n, scene, &ch->frame);
    const ChannelSetup& s = ch->setup;
    if (s.frame_hook) s.frame_hook(ch->frame, ch->index, j.ts);
    if (s.text_overlay) {
      s.text_overlay(ch->frame.y(), ch->index, ch->width, ch->height);
    } else if (s.font_line && ch->font.loaded()) {
      char line[256] = {};
      s.font_line(line, int(sizeof line), ch->index);
      line[sizeof line - 1] = 0;
      // A line wider than the frame comes with an x that wrapped: draw it from 0.
      int64_t x = s.text_x < 0 || s.text_x >= ch->width ? 0 : s.text_x;
      TextStyle style;
      style.pixel_size = s.font_size > 0 ? s.font_size : 20;
      ch->font.Draw(ch->frame.data.data(), ch->width, ch->height, line, x, s.text_y, style);
    }
    if (!j.grabs.empty()) {
      // ch->frame is reused for the next picture, so the grabs share one copy. It is made after
      // the hook and the overlay and contains what they drew.
      auto copy = std::make_shared<const Nv21Frame>(ch->frame);
      int index = ch->index;
      int64_t ts = j.ts;
      for (auto& fn : j.grabs) Post([fn, index, copy, ts] { (*fn)(index, copy, ts); }, true);
    }
    // The encoder belongs to this thread; a new rate travels with the job and takes effect with
    // the picture it was queued for.
    ch->enc.SetBitRate(j.bitrate);
    if (ch->enc.Encode(ch->frame, int64_t(j.n), j.key, &item->data, &item->key) == kOk && !item->data.empty()) {
      item->type = Item::kVideo;
      ch->frames++;
      if (item->key) ch->keys++;
      ch->bytes += item->data.size();
      if (j.key && !item->key) kMediaLog.Print(-1, "Recorder: channel %d frame %llu is no key frame\n", ch->index,
                                               (unsigned long long)j.n);
    } else {
      kMediaLog.Print(-1, "Recorder: channel %d frame %llu not encoded\n", ch->index, (unsigned long long)j.n);
    }
    PushItem(std::move(item));
  }
  ch->cpu_ns = ThreadCpuNs();
}

// ---- Writer thread ----

size_t Recorder::WriterBacklog() const {
  size_t n = 0;
  for (auto it = pending_.begin(); it != pending_.end() && it->first == released_ + n; ++it) ++n;
  return n;
}

void Recorder::WriterLoop() {
  for (;;) {
    std::shared_ptr<Item> it;
    {
      std::unique_lock<std::mutex> lk(bus_mu_);
      bus_cv_.wait(lk, [&] { return !pending_.empty() && pending_.begin()->first == released_; });
      it = std::move(pending_.begin()->second);
      pending_.erase(pending_.begin());
      ++released_;
    }
    // Wakes the tick thread when it waits for room.
    bus_cv_.notify_all();
    bool end = it->type == Item::kMarker && it->op == kMarkEnd;
    if (abort_) {
      // After a fast stop or an abort the loop keeps taking items without writing them, until the
      // end marker arrives. CloseAll then finds no files on later rounds.
      CloseAll(true);
    } else if (fast_ || end) {
      CloseAll(false);
    } else {
      // The tick thread detects the overflow, but the files belong to this thread, so the fault is
      // handled here.
      if (overflow_ && !overflow_reported_) {
        overflow_reported_ = true;
        overflows_++;
        IoFault(kQueueOverflowCode, "queue overflow");
      }
      HandleItem(it);
      if (it->type == Item::kVideo && opt_.speed > 0) {
        int64_t lat = MonoNs() - (real0_ + int64_t(double(it->ts - t0_) / opt_.speed));
        lat_count_++;
        lat_sum_ += lat;
        RaiseMax(&lat_max_, lat);
      }
    }
    if (end) break;
    if ((released_ & 255) == 0) writer_cpu_ = ThreadCpuNs();
  }
  writer_cpu_ = ThreadCpuNs();
  ring_.clear();
  keys_.clear();
  ring_bytes_ = 0;
}

// Drops items and key times older than the span worked out in Start, so that the key list does not
// name pictures the ring has lost.
void Recorder::TrimRing(int64_t newest) {
  int64_t oldest = newest - ring_ns_;
  while (!ring_.empty() && ring_.front()->ts < oldest) {
    ring_bytes_ -= int64_t(ring_.front()->data.size());
    ring_.pop_front();
  }
  while (!keys_.empty() && keys_.front() < oldest) keys_.pop_front();
}

void Recorder::HandleItem(const std::shared_ptr<Item>& it) {
  if (it->type == Item::kSkip) return;
  if (it->type == Item::kMarker) {
    switch (it->op) {
      case kMarkKey:
        keys_.push_back(it->ts);
        break;
      case kMarkContOpen:
        OpenRecording(it->kind, true, it->ts, INT64_MAX, 0, int(it->a));
        if (!files_.empty() && files_.back()->continuous) files_.back()->timelapse = it->b != 0;
        break;
      case kMarkContClose:
        for (size_t i = 0; i < files_.size(); ++i)
          if (files_[i]->continuous) {
            CloseRecording(i, false);
            break;
          }
        break;
      case kMarkEventOpen: {
        int64_t end = it->ts + it->b * kNsPerMs;
        for (auto& f : files_)
          if (!f->continuous && f->kind == it->kind) {
            // A second trigger lengthens the running file.
            f->end_ts = std::max(f->end_ts, end);
            return;
          }
        // Looks for the last key at or before the wanted start: a trigger at 20.5 s with 10 s of
        // lead time wants 10.5 s and, with keys on whole seconds, begins at 10 s. Early in a run
        // the oldest key serves instead.
        int64_t want = it->ts - it->a * kNsPerMs;
        int64_t k = -1;
        for (int64_t key : keys_)
          if (key <= want) k = key;
        if (k < 0) k = keys_.empty() ? it->ts : keys_.front();
        // OpenRecording returns nothing, so the number of files tells whether it added one.
        size_t before = files_.size();
        OpenRecording(it->kind, false, k, end, it->a, 0);
        if (files_.size() > before) {
          OpenFile* f = files_.back().get();
          // Replays the recent past into the new file. Items after this marker reach it by the
          // ordinary path below, so none is written twice.
          for (const auto& r : ring_) {
            if (r->ts >= k) WriteToFile(f, r);
            // io_failed_ is tested first: a fault has closed the files, and f no longer points to
            // a live object.
            if (io_failed_ || f->full) break;
          }
        }
        break;
      }
      default:
        break;
    }
    return;
  }
  ring_.push_back(it);
  ring_bytes_ += int64_t(it->data.size());
  RaiseMax(&ring_peak_, ring_bytes_);
  TrimRing(it->ts);
  for (size_t i = 0; i < files_.size();) {
    OpenFile* f = files_[i].get();
    // The item that reaches the end time closes the file and is not written to it. The index
    // stays, since the next file has moved into its place.
    if (!f->continuous && it->ts >= f->end_ts) {
      CloseRecording(i, false);
      continue;
    }
    WriteToFile(f, it);
    // A fault has emptied files_, so neither f nor the index may be used after it.
    if (io_failed_) return;
    if (f->full) {
      CloseRecording(i, false);
      continue;
    }
    ++i;
  }
}

void Recorder::OpenRecording(int kind, bool continuous, int64_t first_ts, int64_t end_ts, int64_t pre_ms,
                             int header_fps) {
  if (io_failed_) return;
  struct tm tm;
  LocalTime(first_ts, &tm);
  std::string path = cb_.file_name ? cb_.file_name(kind, 1, tm) : std::string();
  if (path.empty()) {
    kMediaLog.Print(0, "Recorder: no name for a file of kind %d\n", kind);
    return;
  }
  auto f = std::make_unique<OpenFile>();
  f->kind = kind;
  f->continuous = continuous;
  f->path = path;
  f->first_ts = first_ts;
  f->end_ts = end_ts;
  f->pre_ms = pre_ms;
  // Length given to the last picture when CloseRecording works out the duration.
  f->frame_ns = kNsPerSec / channels_[0]->fps;
  AviStreamSet set;
  uint64_t bytes_per_sec = kAudioRate * 2 + uint64_t(seg_.data_rate) * (kDataSampleBytes + 24);
  for (size_t k = 0; k < channels_.size(); ++k) {
    set.video.push_back({channels_[k]->width, channels_[k]->height, header_fps > 0 ? header_fps : channels_[k]->fps});
    // Bits to bytes: a channel at 8000000 bit/s adds 1000000 bytes per second, and with that
    // 2000000 bytes to the margin below.
    bytes_per_sec += uint64_t(channels_[k]->bitrate) / 8;
  }
  set.data_rate = seg_.data_rate;
  set.max_bytes_per_sec = uint32_t(std::min<uint64_t>(bytes_per_sec, UINT32_MAX));
  // Room for what is on its way to the writer when it asks for the cut, and
  // for one frame as large as the VBV buffer lets it be.
  f->margin = int64_t(2 * bytes_per_sec) + 256 * 1024;
  int r = f->w.Open(path, BoardPath(path), set, seg_.size_limit);
  if (r != kOk) {
    int e = f->w.last_errno();
    kMediaLog.Print(-1, "Recorder: %s cannot be opened (%d)\n", path.c_str(), r);
    // These errors count as a failed card and end recording for the run. With another error only
    // this file is missing.
    if (r == kErrIo && (e == EIO || e == ENOSPC || e == EROFS)) IoFault(e, "write error");
    return;
  }
  kMediaLog.Print(1, "Recorder: opened %s (kind %d)\n", path.c_str(), kind);
  files_.push_back(std::move(f));
  if (cb_.file_opened) {
    auto fn = cb_.file_opened;
    // The call runs later on the callback thread, so it carries its own copies of the function and
    // the path.
    Post([fn, kind, path] { fn(kind, 1, path); });
  }
}

// Writes one item, provided it belongs in the file. The outcome comes back through state: f->full
// asks the caller to close the file, size_cut_ asks the tick thread for the next one, and
// io_failed_ means that f is already gone.
void Recorder::WriteToFile(OpenFile* f, const std::shared_ptr<Item>& item) {
  const Item& it = *item;
  if (it.ts < f->first_ts || f->full) return;
  if (int e = WriteFault(f->path)) {
    IoFault(e, "write error");
    return;
  }
  int n = int(channels_.size());
  int r = kOk;
  bool all_started = false;
  // The writer refers to the item's bytes until they are in the file.
  std::shared_ptr<const void> owner(item, it.data.data());
  if (it.type == Item::kVideo) {
    if (!f->started[it.stream]) {
      // Pictures before a channel's first key frame are left out, since they cannot be decoded
      // without it.
      if (!it.key) return;
      f->started[it.stream] = true;
      all_started = ++f->started_count == n;
    }
    r = f->w.WriteVideo(it.stream, it.data.data(), it.data.size(), it.key, owner);
    // Channel 0 alone measures the file's duration.
    if (r == kOk && it.stream == 0) {
      if (f->first_video_ts < 0) f->first_video_ts = it.ts;
      f->last_video_ts = it.ts;
    }
  } else if (it.type == Item::kAudio || it.type == Item::kData) {
    if (it.type == Item::kAudio && f->timelapse) return;
    // Each file begins with the key frames of all channels; what comes
    // before the last of them waits.
    if (f->started_count < n) {
      if (f->held.size() < kMaxHeld) f->held.push_back(item);
      return;
    }
    r = it.type == Item::kAudio ? f->w.WriteAudio(it.data.data(), it.data.size(), owner)
                                : f->w.WriteData(it.data.data(), it.data.size(), owner);
  } else {
    return;
  }
  if (r == kErrGeneral) {
    // The size limit: this file ends here.
    f->full = true;
    f->size_hit = true;
    // The next file needs fresh key frames, which only the tick thread can order, so the writer
    // asks for them instead of opening the file itself.
    if (f->continuous) size_cut_ = true;
  } else if (r == kErrIo) {
    IoFault(f->w.last_errno(), "write error");
  } else if (r == kOk && f->continuous && !f->cut_asked && f->w.limit() - f->w.size() < f->margin) {
    // The file is still being written while the request travels to the tick thread and its markers
    // come back; the margin is the room for that.
    f->cut_asked = true;
    f->size_hit = true;
    size_cut_ = true;
  }
  // After an I/O error f has been destroyed; r is then not kOk, and this test keeps the code below
  // from touching it.
  if (all_started && r == kOk) {
    std::vector<std::shared_ptr<Item>> held;
    // The list is taken out first. With every channel started, the calls below write the items
    // instead of holding them again.
    held.swap(f->held);
    for (const auto& h : held) {
      WriteToFile(f, h);
      if (io_failed_ || f->full) break;
    }
  }
}

void Recorder::CloseRecording(size_t index, bool abort) {
  // Taken out of the list before closing: a failing Close leads to IoFault, whose CloseAll would
  // otherwise come upon this same file.
  std::unique_ptr<OpenFile> f = std::move(files_[index]);
  files_.erase(files_.begin() + long(index));
  if (abort) {
    f->w.Abort();
    return;
  }
  int r = f->w.Close();
  // From the first to the last picture plus the length of one. Thirty pictures at 30 fps give
  // 966666666 + 33333333 = 999999999 ns, which would miss a full second without the millisecond
  // added next.
  int64_t dur = f->first_video_ts < 0 ? 0 : f->last_video_ts - f->first_video_ts + f->frame_ns;
  // Frame times are whole nanoseconds: allow for their rounding.
  dur += kNsPerMs;
  // The first match counts: 1 for under a second, 2 for an event file shorter than its lead time,
  // -1 for a continuous file ended by its size, and 0 otherwise.
  int bad = 0;
  if (dur < kNsPerSec)
    bad = 1;
  else if (!f->continuous && dur < f->pre_ms * kNsPerMs)
    bad = 2;
  else if (f->continuous && f->size_hit)
    bad = -1;
  kMediaLog.Print(1, "Recorder: closed %s (kind %d, %lld ms, bad %d)\n", f->path.c_str(), f->kind,
                  (long long)(dur / kNsPerMs), bad);
  if (r == kErrIo) IoFault(f->w.last_errno(), "write error");
  if (cb_.file_done) {
    auto fn = cb_.file_done;
    int kind = f->kind;
    std::string path = f->path;
    Post([fn, kind, path, bad] { fn(kind, path, 1, bad); });
  }
}

void Recorder::CloseAll(bool abort) {
  while (!files_.empty()) CloseRecording(files_.size() - 1, abort);
}

// Runs on the writer thread, as it closes the files. The flag is set before CloseAll, so an error
// while closing returns at once instead of recursing, and one fault is reported per run. The
// reports of the closed files are posted ahead of the fault.
void Recorder::IoFault(int err, const char* text) {
  if (io_failed_.exchange(true)) return;
  kMediaLog.Print(-1, "Recorder: %s (errno %d: %s); files closed\n", text, err, strerror(err));
  CloseAll(false);
  if (cb_.fault) {
    auto fn = cb_.fault;
    std::string t = text;
    Post([fn, err, t] { fn(err, t); });
  }
}

// The simulator's write faults of the card a file is on (re-read every
// 100 ms or 16 writes): an errno for this write, 0 to go on (after the delay of a slow card).
int Recorder::WriteFault(const std::string& path) {
  int card = CardOf(path);
  if (card == 0) return 0;
  CardFault& cf = card_fault_[card - 1];
  int64_t now = MonoNs();
  // Writes are counted only while the time has not run out, so whichever limit comes first
  // triggers the read.
  if (now - cf.checked >= kFaultCheckNs || ++cf.writes >= kFaultCheckWrites) {
    cf.checked = now;
    cf.writes = 0;
    cf.err = 0;
    cf.slow_ms = 0;
    std::string file = "/sim/card" + std::to_string(card) + ".writefault", text;
    if (BoardReadLine(file, &text, 64) > 0) {
      if (text.compare(0, 3, "EIO") == 0) {
        cf.err = EIO;
      } else if (text.compare(0, 6, "ENOSPC") == 0) {
        cf.err = ENOSPC;
      } else if (text.compare(0, 5, "slow ") == 0) {
        cf.slow_ms = std::min(kMaxSlowMs, std::max(0, atoi(text.c_str() + 5)));
      } else {
        kMediaLog.Print(-1, "Recorder: %s: unknown fault \"%s\"\n", file.c_str(), text.c_str());
      }
      // An error is used up by one write: the file is removed here and cf.err is cleared below. A
      // "slow" line stays and is read again.
      if (cf.err) BoardUnlink(file);
    }
  }
  if (cf.err) {
    int e = cf.err;
    cf.err = 0;
    return e;
  }
  // Sleeps on the writer thread and so holds up the files of both cards, as one slow write does.
  if (cf.slow_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cf.slow_ms));
  return 0;
}

// ---- Callback thread ----

void Recorder::Post(std::function<void()> fn, bool droppable) {
  {
    std::lock_guard<std::mutex> lk(post_mu_);
    posted_.push_back({std::move(fn), droppable});
  }
  post_cv_.notify_all();
}

// Runs posted calls in order and, once post_end_ is set, ends only when the queue is empty. A
// thread detached by a stop from inside a callback sees a new run number and leaves the new run's
// calls alone.
void Recorder::CallbackLoop(uint64_t run) {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lk(post_mu_);
      post_cv_.wait(lk, [&] { return !posted_.empty() || post_end_ || post_run_ != run; });
      if (posted_.empty() || post_run_ != run) return;
      fn = std::move(posted_.front().fn);
      posted_.pop_front();
    }
    // Called without the lock, so the function may post further calls or stop the recorder.
    fn();
  }
}

}  // namespace bbmedia
