// The recording chain of the development machine:
//
//   tick thread  -- frame jobs -->  one camera/overlay/encoder thread per channel
//        |                                     |
//        +-- audio blocks, data samples, markers --> ordered bus --> writer thread
//                                                     (segmenter, pre-record ring, AVI writers)
//
// The tick thread walks the frame times of all channels in time order on the
// monotonic clock (or faster, for tests and tools), applies the queued
// commands at the first frame of a tick and decides where key frames fall:
// every channel gets an IDR at the first frame at or after a common key time
// (each GOP, each cut, each event), so every file starts with key frames of
// all channels. Everything it hands out carries a sequence number, and the
// writer takes it back in that order, so a cut at tick T sends all that came
// before T to the old file and the rest to the new one.
//
// Callbacks: file_name runs on the writer thread, tick and audio on the tick
// thread, overlay callbacks and frame hooks on the channel threads, the others
// on one callback thread (which also runs what PostCallback is given). No
// lock of the recorder is held while any of them runs, so they may call the
// recorder again (Stop excepted from the tick, audio, overlay, frame hook and
// file_name callbacks).
//
// Development knobs read from the board root (besides the camera scenes):
// "/sim/card1.writefault" and "/sim/card2.writefault" (files under "/mnt/mmc/"
// and "/mnt/mmc1/"): "EIO" or "ENOSPC" makes the writer's next write on that
// card fail with that errno (the file is then removed: one fault a file);
// "slow MS" makes every write on the card take MS milliseconds longer while
// the file says so.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bbmedia/frame.h"

namespace bbmedia {

// Kinds of recording (status bits).
constexpr int kKindNormal = 1;
constexpr int kKindEvent = 2;
constexpr int kKindPark = 4;
constexpr int kKindManual = 8;
constexpr int kKindReady = 16;
constexpr int kKindLive = 64;

constexpr int kMaxChannels = 4;
constexpr int64_t kDefaultSizeLimit = 200LL * 1024 * 1024;

struct ChannelSetup {
  int width = 0;  // encode size; the camera delivers it (reduced by the board's downscale factor)
  int height = 0;
  int fps = 30;   // capture and header rate
  int bitrate = 4000000;
  int gop = 0;    // frames between key frames; 0: one a second
  // Overlay before encoding: text_overlay draws into the frame itself; else
  // font_line fills a line that is drawn with the font at font_path (board
  // path), white, at (text_x, text_y). An x outside the frame (a line too
  // wide for it) is taken as 0.
  std::function<void(uint8_t* nv21, int channel, int width, int height)> text_overlay;
  std::function<int(char* buf, int size, int channel)> font_line;
  std::string font_path;
  int font_size = 20;
  int64_t text_x = 0;
  int text_y = 4;
  // Every camera picture before the overlay (channel 0-based, media time).
  std::function<void(const Nv21Frame& frame, int channel, int64_t ts)> frame_hook;
};

struct MediaSetup {
  std::vector<ChannelSetup> channels;  // 1 to 4, front first
  bool audio = true;
  int volume = 100;
  bool mute = false;
};

struct KindTiming {
  int64_t pre_ms = 10000;
  int64_t dur_ms = 20000;
};

struct TimelapseSetup {
  bool on = false;
  int capture_fps = 1;
  int play_fps = 30;     // the header rate
  int64_t file_ms = 60000;  // real time per file
};

struct SegmentSetup {
  int64_t normal_ms = 60000;
  KindTiming event, manual, park;
  TimelapseSetup drive_timelapse;  // status 1 records time-lapse
  TimelapseSetup park_timelapse;   // status 4 records time-lapse; without it 4 is a motion file
  int64_t size_limit = kDefaultSizeLimit;  // for files that are not pre-allocated
  int data_rate = 20;
};

struct RecorderCallbacks {
  // Board path for a file of this kind whose first frame is at start (local
  // time); "" for no file. Channel is 1-based (1 = front).
  std::function<std::string(int kind, int channel, const struct tm& start)> file_name;
  std::function<void(int kind, int channel, const std::string& path)> file_opened;
  // After the file is closed. bad: 0 good, 1 under a second of video, 2 an
  // event file shorter than its pre-time, -1 a continuous file that reached
  // its size limit before its duration.
  std::function<void(int kind, const std::string& path, int channel, int bad)> file_done;
  // A write failed (errno and text); the files are closed, the recorder stays
  // running without files until it is stopped.
  std::function<void(int code, const std::string& text)> fault;
  // At every new frame time, on the tick thread.
  std::function<void(int64_t tick_ns)> tick;
  // Every sound block (3,200 bytes) as it is captured, on the tick thread.
  std::function<void(const std::vector<uint8_t>& block, int64_t ts)> audio;
};

// One channel's picture after the overlay, handed over by Grab on the
// callback thread.
using GrabFn = std::function<void(int channel, std::shared_ptr<const Nv21Frame> frame, int64_t ts)>;

struct RecorderOptions {
  double speed = 1.0;  // media time per real time; 0: as fast as the machine goes
  // > 0: the run ends by itself after this much media time, its files
  // closed at that tick (Stop still reports and joins).
  int64_t run_ns = 0;
};

struct ChannelStats {
  uint64_t frames = 0;  // frames encoded
  uint64_t keys = 0;
  uint64_t bytes = 0;
  uint64_t late = 0;    // paced runs: frames taken more than a frame time after theirs
  int64_t cpu_ns = 0;   // CPU time of the channel's thread (capture, overlay, encoding)
};

struct RecorderStats {
  // Paced runs: from a frame's capture time until the writer has it in its files.
  uint64_t latency_count = 0;
  int64_t latency_sum_ns = 0;
  int64_t latency_max_ns = 0;
  int64_t ring_bytes = 0;       // held in the pre-record ring now
  int64_t ring_peak_bytes = 0;
  int64_t writer_cpu_ns = 0;
  uint64_t overflows = 0;       // writer queue overflows (error 105)
};

// Errno reported when the writer falls so far behind that its queue is full.
constexpr int kQueueOverflowCode = 105;

class Recorder {
 public:
  Recorder();
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Channel set; only while stopped. 0 or kErrInvalid / kErrState.
  int Configure(const MediaSetup& media);
  // Starts in status 1 (drive), 4 (park time-lapse, or ready without it),
  // 16 (ready) or 64 (live: ready, no files). 0 or kErrInvalid / kErrState / kErrGeneral.
  int Start(const SegmentSetup& segments, const RecorderCallbacks& callbacks, int status,
            const RecorderOptions& options = RecorderOptions());
  // Closes every open file and reports each. 0 or kErrState. A paced run
  // first records up to the moment of the call (for at most 10 s), when its
  // ticks lag behind the clock; fast: at once, dropping what is queued.
  int Stop(bool fast = false);
  // As a power cut: the threads end, open files keep what was written, no
  // index and no tail, and are not reported (files closed before are).
  void Abort();

  // Queued, applied at the next frame tick. 0 or kErrInvalid / kErrState.
  int SetStatus(int status);
  int SetSeamless(bool on);
  int SetBitRate(int channel, int bitrate);
  // At the next tick, the picture of every channel in mask (bit k = channel
  // k) after its overlay goes to fn on the callback thread. A fast stop drops
  // what is not delivered yet. 0 or kErrInvalid / kErrState.
  int Grab(uint32_t mask, GrabFn fn);
  // Runs fn on the callback thread after what is queued there; droppable
  // work is dropped by a fast stop. 0 or kErrState when not running.
  int PostCallback(std::function<void()> fn, bool droppable);
  // A data sample for every open file whose span covers it and the ring,
  // stamped with the media clock now (from the tick callback: that tick's
  // time) or with ts.
  int PutData(const void* data, size_t size);
  int PutDataAt(const void* data, size_t size, int64_t ts);

  // Waits until a run with run_ns has ended by itself (or was stopped).
  void WaitRunEnd();

  bool running() const { return running_.load(); }
  int status() const { return status_.load(); }
  // Media clock (ns): the monotonic clock when paced.
  int64_t Now() const;
  ChannelStats channel_stats(int channel) const;
  RecorderStats stats() const;
  // Local board time of a media time of this run.
  void LocalTime(int64_t ts, struct tm* out) const;
  // Channel sizes after the board's downscale factor.
  int channel_width(int channel) const;
  int channel_height(int channel) const;

 private:
  struct Item;
  struct Job;
  struct Channel;
  struct OpenFile;
  struct Command {
    int op = 0;
    int a = 0;
    int b = 0;
    std::shared_ptr<GrabFn> grab = nullptr;
  };
  struct Posted {
    std::function<void()> fn;
    bool droppable;
  };

  int Shutdown(bool fast, bool abort);
  void TickLoop();
  void ChannelLoop(Channel* ch);
  void WriterLoop();
  void CallbackLoop(uint64_t run);

  // Tick thread.
  void ApplyCommands(int64_t t);
  void ScheduleKey(int64_t t);
  void EmitMarker(int op, int64_t t, int kind, int64_t a = 0, int64_t b = 0);
  void StartContinuous(int64_t t, int kind, bool cut);
  void StopContinuous(int64_t t);
  void SetCaptureRates(int64_t t, bool timelapse, int fps);
  void PushItem(std::shared_ptr<Item> item);
  // The held data samples from before tick t (with at_tick, also those of t)
  // onto the bus; later ones stay held.
  void PushData(int64_t t, bool at_tick);
  void PushLateData(int64_t t);
  uint64_t NextSeq() { return seq_++; }
  bool WaitUntil(int64_t media_t);

  // Writer thread.
  void HandleItem(const std::shared_ptr<Item>& item);
  void OpenRecording(int kind, bool continuous, int64_t first_ts, int64_t end_ts, int64_t pre_ms, int header_fps);
  void WriteToFile(OpenFile* f, const std::shared_ptr<Item>& item);
  void CloseRecording(size_t index, bool abort);
  void CloseAll(bool abort);
  void TrimRing(int64_t newest);
  void IoFault(int err, const char* text);
  int WriteFault(const std::string& path);
  size_t WriterBacklog() const;  // under bus_mu_

  void Post(std::function<void()> fn, bool droppable = false);

  // Configuration.
  MediaSetup media_;
  std::vector<int> width_, height_;
  SegmentSetup seg_;
  RecorderCallbacks cb_;
  RecorderOptions opt_;

  // Lifecycle.
  std::mutex life_mu_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};  // asked: nothing new is taken
  std::atomic<bool> cut_{false};   // the ticks end now
  std::atomic<int64_t> end_t_{INT64_MAX};  // the ticks end at this media time
  std::atomic<bool> fast_{false};
  std::atomic<bool> abort_{false};
  std::atomic<int> status_{0};
  bool run_ended_ = false;  // under cmd_mu_
  std::thread tick_thread_, writer_thread_, cb_thread_;
  std::vector<std::unique_ptr<Channel>> channels_;

  // Commands and data for the tick thread.
  std::mutex cmd_mu_;
  std::condition_variable cmd_cv_;
  std::vector<Command> commands_;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> data_inbox_;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> pending_data_;  // tick thread: not on the bus yet

  // Tick thread state.
  int64_t t0_ = 0;
  int64_t real0_ = 0;
  int64_t wall0_ns_ = 0;
  std::atomic<int64_t> tick_now_{0};
  uint64_t seq_ = 0;
  int cont_kind_ = 0;       // kind of the continuous file, 0 none
  bool cont_timelapse_ = false;
  int64_t cont_start_ = 0;
  int64_t cont_ms_ = 0;
  bool loop_ = true;
  int64_t gop_next_ = 0;
  int64_t gop_ns_ = 0;
  std::atomic<bool> size_cut_{false};
  std::atomic<bool> io_failed_{false};
  std::atomic<bool> overflow_{false};

  // Ordered bus.
  std::mutex bus_mu_;
  std::condition_variable bus_cv_;
  std::map<uint64_t, std::shared_ptr<Item>> pending_;
  uint64_t released_ = 0;

  // Writer state.
  std::vector<std::unique_ptr<OpenFile>> files_;
  std::deque<std::shared_ptr<Item>> ring_;
  std::deque<int64_t> keys_;
  int64_t ring_ns_ = 0;
  bool size_cut_asked_ = false;
  bool overflow_reported_ = false;
  struct CardFault {
    int64_t checked = 0;
    int writes = 0;
    int err = 0;
    int slow_ms = 0;
  } card_fault_[2];
  std::atomic<int64_t> ring_bytes_{0}, ring_peak_{0};
  std::atomic<uint64_t> lat_count_{0}, overflows_{0};
  std::atomic<int64_t> lat_sum_{0}, lat_max_{0}, writer_cpu_{0};

  // Callback thread.
  std::mutex post_mu_;
  std::condition_variable post_cv_;
  std::deque<Posted> posted_;
  bool post_end_ = false;
  uint64_t post_run_ = 0;  // runs started
};

}  // namespace bbmedia
