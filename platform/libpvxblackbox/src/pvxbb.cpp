// The PVXBB_ calls over the media core: the records are checked and copied,
// the card entries of a start become the core's segment set-up and
// callbacks, and what the core reports goes back through the callbacks of
// the records. No lock of this file is held while a caller's callback runs or
// while the core stops.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "bbmedia/analysis.h"
#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "board/board_file.h"
#include "journal.h"
#include "streaming.h"
#include "libpvxblackbox/libpvxblackbox.h"
#include "libpvxblackbox/pvxbb_test.h"

using bbmedia::kMediaLog;
using pvxbb_internal::JournalCall;
using pvxbb_internal::JournalCallback;

namespace {

constexpr int kSampleBytes = 72;
constexpr int kSnapshotQuality = 90;
constexpr int64_t kMotionEveryNs = 200 * 1000000LL;  // five levels a second
constexpr int kDefaultTimelapseFps = 1;
constexpr int64_t kNs = 1000000;                    // per ms

// Turns a kind bit into an index for the tables kept by kind: 1, 2, 4 and 8 give 0, 1, 2 and 3.
// Anything else, combined bits such as 3 included, gives -1, which must be caught before indexing.
int KindSlot(int kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 4 ? 2 : kind == 8 ? 3 : -1; }
int JpegSlot(int kind) { return kind == 8 ? 1 : 0; }

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

// A recording already at the path: its first bytes read "RIFF".
bool HoldsRecording(const std::string& path) {
  // A file that cannot be opened or is shorter than four bytes counts as no recording, so its name
  // may be used.
  int fd = BoardOpen(path, O_RDONLY);
  if (fd < 0) return false;
  char b[4] = {};
  ssize_t n = read(fd, b, sizeof b);
  close(fd);
  return n == 4 && memcmp(b, "RIFF", 4) == 0;
}

bool AllZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// What one run uses; fixed from its start on, shared with the core's callbacks.
struct Run {
  PVXBB_HANDLE h = nullptr;
  // Both records are copies, and the callbacks that read them hold the run by shared_ptr, so it
  // stays alive even after the handle has dropped its own reference. The texts inside media still
  // point into the handle's media_texts.
  Recordparam param;
  VvrMediaConfig media;
  std::string isp_text;
  int card_of_kind[4] = {-1, -1, -1, -1};  // by slot
  bool usemd = false;
  bool live = false;
  bool park_timelapse = false;
  bbmedia::AnalysisScript lane_script, stopngo_script;
  // Tick thread.
  int64_t t0 = -1;
  int64_t last_ms = 0;
  std::function<void(PVXBB_HANDLE, int64_t)> tick_hook;
  // Channel threads, one entry each.
  std::array<bbmedia::MotionMeter, PVXBB_MAX_CHANNELS> meters;
  std::array<int64_t, PVXBB_MAX_CHANNELS> last_measure{};

  // Index into param.storage of the card that takes this kind, or -1 when the value is not one
  // known bit or no card took it at the start.
  int Card(int kind) const {
    int s = KindSlot(kind);
    return s < 0 ? -1 : card_of_kind[s];
  }
};

}  // namespace

struct PVXBB_Context {
  // Callbacks made for the core keep a plain pointer to this context. That works because Handles()
  // never drops an entry: the context stays at its address, ended or not.
  std::mutex mu;  // the fields up to rec; held only for copies
  bool ended = false;
  bool media_set = false;
  VvrMediaConfig media;
  std::vector<std::string> media_texts;  // keeps the texts of the media copy alive
  VvrDisplayEntry display[4];
  int display_total = 0;
  int display_reverse = 0;
  std::string isp_path;
  int isp_version = 0;
  std::shared_ptr<Run> run;

  // Read by the pipeline's threads.
  std::atomic<bool> lane_on{false}, stopngo_on{false}, peek{false};
  // Like the flags above, these belong to the handle and not to a run, so what PVXBB_AdasControl
  // sets before a start, or during one run, also holds for the next.
  std::array<std::atomic<bool>, PVXBB_MAX_CHANNELS> motion_on{};
  std::array<std::atomic<unsigned>, PVXBB_MAX_CHANNELS> motion_level{};

  bbmedia::Recorder rec;

  // The network stream, made at the first streaming call; the lock orders
  // the streaming calls (no pipeline work is done under it).
  std::mutex stream_mu;
  std::unique_ptr<pvxbb_internal::Streamer> streamer;
};

namespace {

std::mutex g_handles_mu;
// Ended handles stay (small) so that a late call finds them ended.
std::vector<std::unique_ptr<PVXBB_Context>>& Handles() {
  // Allocated once and not freed, so threads still running at process exit do not meet a destroyed
  // list. When the vector grows, the unique_ptrs move but the contexts keep their addresses.
  static auto* v = new std::vector<std::unique_ptr<PVXBB_Context>>;
  return *v;
}

// The handle's check shared by every call: -2 null, -3 ended or unknown.
int Check(PVXBB_HANDLE h, const char* fn) {
  if (!h) {
    kMediaLog.Print(-1, "%s: no handle\n", fn);
    return PVXBB_ERR_INVALID;
  }
  // The pointer is only compared with the list until it matches, so an unknown address is not
  // dereferenced. The lock order is g_handles_mu, then the handle's mu; code that holds mu must
  // not call Check, which would wait for itself.
  std::lock_guard<std::mutex> lk(g_handles_mu);
  for (const auto& c : Handles())
    if (c.get() == h) {
      std::lock_guard<std::mutex> l(h->mu);
      if (h->ended) {
        kMediaLog.Print(-1, "%s: the handle has ended\n", fn);
        return PVXBB_ERR_STATE;
      }
      return PVXBB_OK;
    }
  // An address outside the list gets the same result as null; PVXBB_ERR_STATE is for a handle that
  // has ended.
  kMediaLog.Print(-1, "%s: unknown handle\n", fn);
  return PVXBB_ERR_INVALID;
}

// Journals the call with its result on every return.
struct CallLog {
  // Declared first in the calls that use it, so it is destroyed last, after their lock guards have
  // let go. The record is copied only then, so it must point to memory that stays valid until the
  // call returns.
  const char* name;
  std::vector<int64_t> args;
  const void* record = nullptr;
  size_t size = 0;
  std::map<std::string, std::string> texts;
  int result = PVXBB_OK;
  CallLog(const char* n, std::vector<int64_t> a) : name(n), args(std::move(a)) {}
  ~CallLog() {
    // PVXBB_ERR_GENERAL gets no line here, but it is journaled like the rest.
    if (result != PVXBB_OK && result != PVXBB_ERR_GENERAL)
      kMediaLog.Print(-1, "%s: failed (%d)\n", name, result);
    JournalCall(name, std::move(args), result, record, size, std::move(texts));
  }
  // Sets what the destructor will journal and hands it back, so that one return statement does
  // both. A return that bypassed it would be journaled as PVXBB_OK.
  int Done(int r) { return result = r; }
  // The handle's check and a failure a test asked for: false to go on,
  // true with the call's result in *r.
  bool Stops(PVXBB_HANDLE h, int* r) {
    // The handle is checked first, so a call with a bad handle does not use up a failure a test
    // asked for.
    if ((*r = Check(h, name)) != 0) return Done(*r), true;
    if (pvxbb_internal::TakeFailure(name, r)) return Done(*r), true;
    return false;
  }
};

std::map<std::string, std::string> MediaTexts(const VvrMediaConfig& m) {
  std::map<std::string, std::string> t;
  // All five entries are walked whatever totalvideo says, and before the configuration is
  // validated. Pointers in unused channels must therefore be null or valid texts too.
  for (int k = 0; k < 5; ++k) {
    const VvrChannelConfig& c = m.channels[k];
    std::string p = "channels[" + std::to_string(k) + "].";
    if (c.captureDevice) t[p + "captureDevice"] = c.captureDevice;
    if (c.displayDevice) t[p + "displayDevice"] = c.displayDevice;
    if (c.opdPath) t[p + "opdPath"] = c.opdPath;
    if (c.fontPath) t[p + "fontPath"] = c.fontPath;
  }
  if (m.audio.device) t["audio.device"] = m.audio.device;
  return t;
}

// ---- Callbacks made for the core ----

void FileNameCallbacks(const std::shared_ptr<Run>& run, bbmedia::RecorderCallbacks* cb) {
  // Gives the core the path for a new file; an empty string means no file. The caller's return
  // value is only journaled: whether a name was given is read from the buffer.
  cb->file_name = [run](int kind, int channel, const struct tm& start) -> std::string {
    int card = run->Card(kind);
    if (card < 0) {
      kMediaLog.Print(-1, "PVXBB: no card records kind %d\n", kind);
      return std::string();
    }
    const RecordStorageParam& s = run->param.storage[card];
    PvxFileNameCallback fn = s.getFileName[KindSlot(kind)];
    if (!fn) {
      kMediaLog.Print(-1, "PVXBB: card %d has no name callback for kind %d\n", card + 1, kind);
      return std::string();
    }
    // Zeroed first, so a callback that writes nothing gives an empty path. The last byte is set to
    // zero afterwards, so a name that fills the whole buffer still ends inside it.
    char out[PVXBB_PATH_MAX] = {};
    struct tm t = start;
    int r = fn(s.fileman, channel, kind, &t, out);
    out[PVXBB_PATH_MAX - 1] = 0;
    std::string path = out;
    JournalCallback("file_name", {card + 1, channel, kind}, path, r);
    if (path.empty()) return path;
    // This comes after the journal entry, so a refused name still shows there with the path the
    // caller gave.
    if (s.nooverfile && HoldsRecording(path)) {
      kMediaLog.Print(-1, "PVXBB: %s holds a recording: not overwritten, no file\n", path.c_str());
      return std::string();
    }
    return path;
  };
  cb->file_opened = [run](int kind, int channel, const std::string& path) {
    int card = run->Card(kind);
    if (card < 0) return;
    const RecordStorageParam& s = run->param.storage[card];
    // A missing callback counts as result 0 and is journaled all the same, so a test can follow
    // the files without setting one.
    int r = s.fileOpened ? s.fileOpened(s.fileman, kind, channel, path.c_str()) : 0;
    JournalCallback("file_opened", {card + 1, kind, channel}, path, r);
  };
  cb->file_done = [run](int kind, const std::string& path, int channel, int bad) {
    int card = run->Card(kind);
    if (card < 0) return;
    const RecordStorageParam& s = run->param.storage[card];
    PvxFileDoneCallback fn = s.recDone[KindSlot(kind)];
    kMediaLog.Print(1, "PVXBB: %s done (kind %d, bad %d)\n", path.c_str(), kind, bad);
    int r = fn ? fn(s.fileman, kind, path.c_str(), channel, bad) : 0;
    JournalCallback("rec_done", {card + 1, kind, channel, bad}, path, r);
  };
  cb->fault = [run](int code, const std::string& text) {
    kMediaLog.Print(-1, "PVXBB: recording stopped: %s (%d)\n", text.c_str(), code);
    int r = run->param.stopCallback ? run->param.stopCallback(run->param.handle, code, text.c_str()) : 0;
    JournalCallback("stop", {code}, text, r);
  };
}

void MediaCallbacks(const std::shared_ptr<Run>& run, PVXBB_Context* ctx, bbmedia::RecorderCallbacks* cb) {
  cb->tick = [run, ctx](int64_t t) {
    // The first tick fixes the start, so media time counts from 0. With t0 at 5,000,000,000 ns, a
    // tick at 5,040,000,000 ns gives 40 ms.
    if (run->t0 < 0) run->t0 = t;
    int64_t ms = (t - run->t0) / kNs;
    PvxLaneCallback lane = run->media.channels[0].laneCallback;
    PvxStopNGoCallback sng = run->media.channels[0].stopngoCallback;
    PVXBB_HANDLE h = run->h;
    // The results are handed to the core's PostCallback. Each lambda holds plain values only, so
    // it needs nothing from this tick when it runs.
    if (ctx->lane_on && lane)
      for (int result : run->lane_script.Due(run->last_ms, ms))
        ctx->rec.PostCallback(
            [lane, h, result] {
              int r = lane(h, 0, result);
              JournalCallback("lane", {0, result}, "", r);
            },
            true);
    if (ctx->stopngo_on && sng)
      for (int result : run->stopngo_script.Due(run->last_ms, ms))
        ctx->rec.PostCallback(
            [sng, h, result] {
              int r = sng(h, nullptr, result, 0);
              JournalCallback("stopngo", {result, 0}, "", r);
            },
            true);
    // Moved on even while an analysis is off, so script results that fall in that time are passed
    // over and do not come in a burst when it is switched on. Ticks at 40 and 80 ms ask the script
    // for the span from 40 to 80.
    run->last_ms = ms;
    if (run->tick_hook) run->tick_hook(h, ms);
  };
  PvxAudioDumpCallback dump = run->media.audio.dumpCallback;
  // The sound hook exists only if the media configuration of this start had a dump callback. The
  // peek switch is then read for each block, so it can change during a run.
  if (dump)
    cb->audio = [ctx, dump](const std::vector<uint8_t>& block, int64_t) {
      if (!ctx->peek) return;
      // The block belongs to the core, so the posted callback works on a copy that it keeps alive
      // itself.
      auto copy = std::make_shared<std::vector<uint8_t>>(block);
      ctx->rec.PostCallback(
          [dump, copy] {
            int r = dump(copy->data(), int(copy->size()));
            JournalCallback("audio_dump", {int64_t(copy->size())}, "", r);
          },
          true);
    };
}

bbmedia::ChannelSetup ChannelOf(const std::shared_ptr<Run>& run, PVXBB_Context* ctx, int k) {
  const VvrChannelConfig& c = run->media.channels[k];
  bbmedia::ChannelSetup s;
  s.width = c.encodeWidth;
  s.height = c.encodeHeight;
  s.fps = c.captureFramerate;
  s.bitrate = c.bitrate;
  // An override above 0 wins: gop 30 with gopOverride 15 gives 15, and with gopOverride 0 it stays
  // 30.
  s.gop = c.gopOverride > 0 ? c.gopOverride : c.gop;
  PVXBB_HANDLE h = run->h;
  // A channel gets one kind of overlay at most. The text callback is handed the frame itself and
  // goes before the font callback, which only supplies a line of text for the core. With
  // textoverlay off neither is set.
  if (c.textoverlay && c.textCallback) {
    PvxTextOverlayCallback text = c.textCallback;
    // ISP debugging concerns channel 0 alone. Mode 1 only swaps the context of the text callback;
    // modes 2 and 3 have the tested bit set and also call opdCallback after the text, when there
    // is one.
    PvxOpdDebugCallback opd = k == 0 && (c.ispDebugMode & 2) ? c.opdCallback : nullptr;
    bool isp = k == 0 && c.ispDebugMode != 0;
    s.text_overlay = [run, h, text, opd, isp](uint8_t* frame, int channel, int w, int ht) {
      void* context = h;
      // In ISP mode the callback finds the run's ISP text where it otherwise gets the handle. One
      // string serves the whole run, so the callback must not write to it.
      if (isp) context = const_cast<char*>(run->isp_text.c_str());
      int r = text(context, frame, channel, w, ht);
      JournalCallback("text_overlay", {channel, w, ht}, isp ? run->isp_text : std::string(), r);
      if (opd) {
        char line[64];
        snprintf(line, sizeof line, "OPD %s", run->media.channels[0].opdPath ? "on" : "-");
        int o = opd(frame, line, 0, ht / 2, w, ht);
        JournalCallback("opd_debug", {channel, w, ht}, line, o);
      }
    };
  } else if (c.textoverlay && c.fontCallback) {
    PvxFontOverlayCallback font = c.fontCallback;
    s.font_line = [font](char* buf, int size, int channel) {
      int r = font(buf, size, channel);
      // Ends the line inside the buffer before it is read as a text for the journal; size must be
      // at least 1.
      buf[size - 1] = 0;
      JournalCallback("font_overlay", {channel, size}, buf, r);
      return r;
    };
    s.font_path = Str(c.fontPath);
    s.font_size = c.fontSize > 0 ? c.fontSize : 20;
    s.text_x = int64_t(c.textX);
    s.text_y = c.textY;
  }
  PvxMotionCallback motion = c.motionCallback;
  if (motion)
    s.frame_hook = [run, ctx, h, motion](const bbmedia::Nv21Frame& f, int channel, int64_t ts) {
      // While a channel is switched off, its meter is reset at every picture, so measuring begins
      // afresh when it is switched on again.
      if (!ctx->motion_on[size_t(channel)]) {
        run->meters[size_t(channel)].Reset();
        return;
      }
      int64_t& last = run->last_measure[size_t(channel)];
      // At most one measurement in 200 ms: with pictures 40 ms apart, every fifth is measured. A
      // last value of 0 stands for none yet. The time is noted before the level is judged, so a
      // picture below the threshold uses up its turn as well.
      if (last != 0 && ts - last < kMotionEveryNs) return;
      last = ts;
      int level = run->meters[size_t(channel)].Measure(f);
      // Negative levels go out before the cast, which would turn -1 into the largest unsigned
      // value and let it pass every threshold.
      if (level < 0 || unsigned(level) < ctx->motion_level[size_t(channel)]) return;
      ctx->rec.PostCallback(
          [motion, h, channel, level] {
            int r = motion(h, channel, unsigned(level));
            JournalCallback("motion", {channel, level}, "", r);
          },
          true);
    };
  return s;
}

int ValidateMedia(const VvrMediaConfig& m) {
  // The range check comes first because totalvideo bounds the loop over the channel array.
  // Channels from totalvideo on are not checked.
  if (m.totalvideo < 1 || m.totalvideo > PVXBB_MAX_CHANNELS) {
    kMediaLog.Print(-1, "PVXBB_SetMedia: %d channels (1 to %d)\n", m.totalvideo, PVXBB_MAX_CHANNELS);
    return PVXBB_ERR_INVALID;
  }
  for (int k = 0; k < m.totalvideo; ++k) {
    const VvrChannelConfig& c = m.channels[k];
    if (!bbmedia::ValidFrameSize(c.encodeWidth, c.encodeHeight) || c.captureFramerate < 1 ||
        c.captureFramerate > 120 || c.bitrate <= 0 || c.gop < 0 || c.gopOverride < 0) {
      kMediaLog.Print(-1, "PVXBB_SetMedia: channel %d: %dx%d at %d fps, %d bit/s refused\n", k, c.encodeWidth,
                      c.encodeHeight, c.captureFramerate, c.bitrate);
      return PVXBB_ERR_INVALID;
    }
  }
  return PVXBB_OK;
}

// Snapshot of one channel: named by the kind's card, written, reported.
void SaveSnapshot(const std::shared_ptr<Run>& run, PVXBB_Context* ctx, int kind, int channel,
                  const bbmedia::Nv21Frame& frame, int64_t ts) {
  int card = run->Card(kind);
  if (card < 0) {
    kMediaLog.Print(-1, "PVXBB: no card takes snapshots of kind %d\n", kind);
    return;
  }
  const RecordStorageParam& s = run->param.storage[card];
  // Without a name callback nothing is encoded, journaled or reported.
  PvxFileNameCallback name = s.jpgGetFileName[JpegSlot(kind)];
  if (!name) return;
  struct tm tm;
  ctx->rec.LocalTime(ts, &tm);
  char out[PVXBB_PATH_MAX] = {};
  // Channels count from 0 in the core and from 1 in the snapshot callbacks: channel 0 is named and
  // reported as 1.
  int r = name(s.fileman, channel + 1, kind, &tm, out);
  out[PVXBB_PATH_MAX - 1] = 0;
  std::string path = out;
  JournalCallback("jpg_file_name", {card + 1, channel + 1, kind}, path, r);
  if (path.empty()) return;
  std::vector<uint8_t> jpeg;
  int bad = 0;
  // A failed encoding opens no file but is still reported through jpegDone with bad 1, so the
  // caller who gave the name hears of it.
  if (bbmedia::EncodeJpeg(frame, 0, 0, kSnapshotQuality, &jpeg) != bbmedia::kOk) {
    bad = 1;
  } else {
    int fd = BoardOpen(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    // A write may take only part of the data, so the loop goes on from done. An interrupted write
    // is tried again; an error or a 0 ends the loop with done short of the size, which then counts
    // as bad.
    while (fd >= 0 && done < jpeg.size()) {
      ssize_t n = write(fd, jpeg.data() + done, jpeg.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    if (fd < 0 || done < jpeg.size() || close(fd) != 0) {
      kMediaLog.Print(-1, "PVXBB: snapshot %s not written (%s)\n", path.c_str(), strerror(errno));
      bad = 1;
    }
  }
  PvxFileDoneCallback done_cb = s.jpegDone[JpegSlot(kind)];
  int d = done_cb ? done_cb(s.fileman, kind, path.c_str(), channel + 1, bad) : 0;
  JournalCallback("jpeg_done", {card + 1, kind, channel + 1, bad}, path, d);
}

}  // namespace

// ---- Calls ----

PVXBB_HANDLE PVXBB_Init(int flags) {
  int fail;
  // The result a test chose shows only in the journal; the caller gets null whatever it is.
  if (pvxbb_internal::TakeFailure("PVXBB_Init", &fail)) {
    kMediaLog.Print(-1, "PVXBB_Init: failed\n");
    JournalCall("PVXBB_Init", {flags}, fail, nullptr, 0);
    return nullptr;
  }
  auto ctx = std::make_unique<PVXBB_Context>();
  // The address is taken before the move, which leaves ctx empty; from then on the list owns the
  // context.
  PVXBB_HANDLE h = ctx.get();
  {
    std::lock_guard<std::mutex> lk(g_handles_mu);
    Handles().push_back(std::move(ctx));
  }
  kMediaLog.Print(1, "PVXBB_Init: flags %d\n", flags);
  JournalCall("PVXBB_Init", {flags}, PVXBB_OK, nullptr, 0);
  return h;
}

int PVXBB_Deinit(PVXBB_HANDLE h) {
  CallLog log("PVXBB_Deinit", {});
  if (int r; log.Stops(h, &r)) return r;
  {
    // The order matters. ended comes first, so that later calls stop at Check; the streamer goes
    // next, because it was made with a pointer to the recorder; the recorder stops last. mu is not
    // held across Stop, since a callback that calls the library meanwhile would wait for it in
    // Check.
    std::lock_guard<std::mutex> lk(h->mu);
    h->ended = true;
  }
  {
    std::lock_guard<std::mutex> lk(h->stream_mu);
    h->streamer.reset();
  }
  if (h->rec.running()) h->rec.Stop(true);
  {
    std::lock_guard<std::mutex> lk(h->mu);
    h->run.reset();
  }
  return log.Done(PVXBB_OK);
}

int PVXBB_SetMedia(PVXBB_HANDLE h, const VvrMediaConfig* config) {
  CallLog log("PVXBB_SetMedia", {});
  // Filled in before the checks, so a refused configuration is journaled with its contents too.
  if (config) {
    log.record = config;
    log.size = sizeof *config;
    log.texts = MediaTexts(*config);
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!config) return log.Done(PVXBB_ERR_INVALID);
  if (int r = ValidateMedia(*config)) return log.Done(r);
  // A run's media copy points to the texts that are cleared below, so the configuration may only
  // change while nothing records.
  if (h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  // The core checks the channel set again; a copy keeps the texts.
  std::lock_guard<std::mutex> lk(h->mu);
  h->media = *config;
  h->media_texts.clear();
  // Room for all texts up front: four per channel and the audio device make 21 for five channels.
  // If the vector grew while filling, short strings would move together with their characters, and
  // the pointers already stored would no longer lead to them.
  h->media_texts.reserve(24);
  // Stores the text and turns the pointer in the handle's copy to the stored one; null stays null.
  auto keep = [&](const char*& p) {
    if (!p) return;
    h->media_texts.push_back(p);
    p = h->media_texts.back().c_str();
  };
  for (VvrChannelConfig& c : h->media.channels) {
    keep(c.captureDevice);
    keep(c.displayDevice);
    keep(c.opdPath);
    keep(c.fontPath);
  }
  keep(h->media.audio.device);
  h->media_set = true;
  for (int k = 0; k < config->totalvideo; ++k) {
    const VvrChannelConfig& c = config->channels[k];
    kMediaLog.Print(1, "PVXBB_SetMedia: channel %d %s %dx%d -> %dx%d, %d fps (enc %d), %d bit/s, gop %d/%d\n", k,
                    c.captureDevice ? c.captureDevice : "-", c.captureWidth, c.captureHeight, c.encodeWidth,
                    c.encodeHeight, c.captureFramerate, c.encodeFramerate, c.bitrate, c.gop, c.gopOverride);
  }
  const VvrAudioConfig& a = config->audio;
  // Another sound format is not refused: the call succeeds and the log says what is recorded
  // instead.
  if (a.sampleRate != 16000 || a.bits != 16 || a.channels != 1)
    kMediaLog.Print(0, "PVXBB_SetMedia: sound %d Hz, %d bits, %d channels asked; recording 16000 Hz 16 bits mono\n",
                    a.sampleRate, a.bits, a.channels);
  return log.Done(PVXBB_OK);
}

int PVXBB_SetDisplay(PVXBB_HANDLE h, const VvrDisplayEntry layout[4], int totalvideo) {
  CallLog log("PVXBB_SetDisplay", {totalvideo});
  if (layout) {
    log.record = layout;
    log.size = 4 * sizeof(VvrDisplayEntry);
  }
  if (int r; log.Stops(h, &r)) return r;
  // Four entries are read whatever totalvideo says, so layout must always hold four. A totalvideo
  // of 0 is accepted.
  if (!layout || totalvideo < 0 || totalvideo > PVXBB_MAX_CHANNELS) return log.Done(PVXBB_ERR_INVALID);
  {
    std::lock_guard<std::mutex> lk(h->mu);
    for (int i = 0; i < 4; ++i) h->display[i] = layout[i];
    h->display_total = totalvideo;
  }
  for (int i = 0; i < 4; ++i) {
    const VvrDisplayEntry& e = layout[i];
    kMediaLog.Print(1, "PVXBB_SetDisplay: %d: ch %d %s at %d,%d %dx%d top %d rot %d flip %d zoom %d,%d %dx%d %d fps\n",
                    i, e.channel, e.enable ? "on" : "off", e.startx, e.starty, e.width, e.height, e.toporder,
                    e.rotation, e.flip, e.zoomX, e.zoomY, e.zoomWidth, e.zoomHeight, e.framerate);
  }
  // Reached only on success, so a refused call, or one that a test made fail, leaves the former
  // layout for LastDisplay.
  pvxbb_internal::JournalDisplay(layout, totalvideo);
  return log.Done(PVXBB_OK);
}

int PVXBB_SetDisplayReverse(PVXBB_HANDLE h, int reverse) {
  CallLog log("PVXBB_SetDisplayReverse", {reverse});
  if (int r; log.Stops(h, &r)) return r;
  std::lock_guard<std::mutex> lk(h->mu);
  h->display_reverse = reverse;
  kMediaLog.Print(1, "PVXBB_SetDisplayReverse: %d\n", reverse);
  return log.Done(PVXBB_OK);
}

int PVXBB_SetISP(PVXBB_HANDLE h, const VvrIspConfig* config) {
  CallLog log("PVXBB_SetISP", {});
  if (config) {
    log.record = config;
    log.size = sizeof *config;
    log.texts["path"] = Str(config->path);
    log.args.push_back(config->version);
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!config) return log.Done(PVXBB_ERR_INVALID);
  std::string path = Str(config->path);
  if (path.empty())
    kMediaLog.Print(0, "PVXBB_SetISP: no tuning file (version %d)\n", config->version);
  else if (BoardAccess(path, R_OK) != 1)
    kMediaLog.Print(0, "PVXBB_SetISP: tuning file %s is missing; tuning stays as it is\n", path.c_str());
  else
    kMediaLog.Print(1, "PVXBB_SetISP: %s (version %d)\n", path.c_str(), config->version);
  std::lock_guard<std::mutex> lk(h->mu);
  // Kept even when the file is missing: the path and the version go into the ISP text of the next
  // start.
  h->isp_path = path;
  h->isp_version = config->version;
  return log.Done(PVXBB_OK);
}

int PVXBB_SetVBitRate(PVXBB_HANDLE h, int channel, int bitrate) {
  CallLog log("PVXBB_SetVBitRate", {channel, bitrate});
  if (int r; log.Stops(h, &r)) return r;
  int total;
  {
    std::lock_guard<std::mutex> lk(h->mu);
    // Without a media configuration the total is 0, so every channel is refused as invalid before
    // the running check.
    total = h->media_set ? h->media.totalvideo : 0;
  }
  if (channel < 0 || channel >= total || bitrate <= 0) return log.Done(PVXBB_ERR_INVALID);
  if (!h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  return log.Done(h->rec.SetBitRate(channel, bitrate));
}

int PVXBB_Start(PVXBB_HANDLE h, const Recordparam* param) {
  CallLog log("PVXBB_Start", {});
  if (param) {
    log.record = param;
    log.size = sizeof *param;
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!param) return log.Done(PVXBB_ERR_INVALID);
  auto run = std::make_shared<Run>();
  run->h = h;
  run->param = *param;
  {
    std::lock_guard<std::mutex> lk(h->mu);
    if (!h->media_set) {
      kMediaLog.Print(-1, "PVXBB_Start: no media configuration\n");
      return log.Done(PVXBB_ERR_STATE);
    }
    run->media = h->media;  // its texts stay with the handle's copy until the next SetMedia, which waits for a stop
    char isp[96];
    // With debug mode 2, no tuning path and version 0 the text reads "ISP 2 - v0"; snprintf cuts
    // it at 95 characters.
    snprintf(isp, sizeof isp, "ISP %d %s v%d", run->media.channels[0].ispDebugMode,
             h->isp_path.empty() ? "-" : h->isp_path.c_str(), h->isp_version);
    run->isp_text = isp;
  }
  if (h->rec.running()) return log.Done(PVXBB_ERR_STATE);

  // The card checks, without any lock: a card whose check gives -1 is left out.
  const Recordparam& p = run->param;
  bool in[3] = {};
  int cards = 0;
  for (int i = 0; i < 3; ++i) {
    const RecordStorageParam& s = p.storage[i];
    if (!s.enable) continue;
    int r = 0;
    if (s.startCallback) {
      r = s.startCallback();
      JournalCallback("card_check", {i + 1}, Str(s.name), r);
    }
    // Only -1 leaves a card out. Any other result lets it in, and so does a missing check, where r
    // stays 0.
    if (r == -1) {
      kMediaLog.Print(-1, "PVXBB_Start: card %d (%.12s) left out by its check\n", i + 1, s.name);
      continue;
    }
    in[i] = true;
    ++cards;
    kMediaLog.Print(1,
                    "PVXBB_Start: card %d %.12s rtype 0x%x start %d inf %d evt %d/%d prk %d/%d usr %d/%d tl %d(%d fps, "
                    "%d ms) inftl %d(%d fps, %d ms) size %d nooverfile %d\n",
                    i + 1, s.name, s.rtype, s.startrtype, s.infdur, s.prvevt, s.evtdur, s.prvprk, s.prkdur, s.prvusr,
                    s.usrdur, s.timelapse, s.timelapse_fps, s.timelapse_dur, s.inf_timelapse, s.inf_timelapse_fps,
                    s.timeinfdur, s.f168, s.nooverfile);
  }
  if (cards == 0) {
    kMediaLog.Print(-1, "PVXBB_Start: no card to record on\n");
    return log.Done(PVXBB_ERR_STATE);
  }
  // The lowest card whose rtype has the bit takes the kind. With rtype 0x3 on card 1 and 0xf on
  // card 2, slots 0 and 1 go to card 1 and slots 2 and 3 to card 2, although card 2 lists all
  // four.
  for (int slot = 0; slot < 4; ++slot)
    for (int i = 0; i < 3; ++i)
      if (in[i] && (p.storage[i].rtype & (1 << slot))) {
        run->card_of_kind[slot] = i;
        break;
      }
  // The cards may ask for different starts: normal wins over park, park over live, and with none
  // of them the status stays ready. If card 1 asks for live and card 2 for normal, the run starts
  // in normal and does not count as live.
  int status = PVXBB_STATUS_READY;
  for (int want : {PVXBB_KIND_NORMAL, PVXBB_KIND_PARK, PVXBB_STATUS_LIVE})
    if (status == PVXBB_STATUS_READY)
      for (int i = 0; i < 3; ++i)
        if (in[i] && p.storage[i].startrtype == want) status = want;
  run->live = status == PVXBB_STATUS_LIVE;
  run->usemd = p.usemd != 0;

  // Segments from each kind's card.
  bbmedia::SegmentSetup seg;
  auto card = [&](int kind) -> const RecordStorageParam* {
    int c = run->Card(kind);
    return c < 0 ? nullptr : &p.storage[c];
  };
  // Zero is a valid time before the trigger but not a valid duration: pre 0 is taken over, while
  // dur 0 leaves the core's default in place.
  auto timing = [](int32_t pre, int32_t dur, bbmedia::KindTiming* t) {
    if (pre >= 0) t->pre_ms = pre;
    if (dur > 0) t->dur_ms = dur;
  };
  const VvrChannelConfig& front = run->media.channels[0];
  if (const RecordStorageParam* s = card(PVXBB_KIND_NORMAL)) {
    if (s->infdur > 0) seg.normal_ms = s->infdur;
    if (s->inf_timelapse) {
      seg.drive_timelapse.on = true;
      // A start in normal status sets the capture rate to that of channel 0; any other start sets
      // it to 1 a second.
      seg.drive_timelapse.capture_fps = status == PVXBB_KIND_NORMAL ? front.captureFramerate : kDefaultTimelapseFps;
      if (s->inf_timelapse_fps > 0 && s->inf_timelapse_fps <= 120) seg.drive_timelapse.play_fps = s->inf_timelapse_fps;
      if (s->timeinfdur > 0) seg.drive_timelapse.file_ms = s->timeinfdur;
    }
  }
  if (const RecordStorageParam* s = card(PVXBB_KIND_EVENT)) timing(s->prvevt, s->evtdur, &seg.event);
  if (const RecordStorageParam* s = card(PVXBB_KIND_MANUAL)) timing(s->prvusr, s->usrdur, &seg.manual);
  if (const RecordStorageParam* s = card(PVXBB_KIND_PARK)) {
    timing(s->prvprk, s->prkdur, &seg.park);
    if (s->timelapse) {
      seg.park_timelapse.on = true;
      seg.park_timelapse.capture_fps = status == PVXBB_KIND_PARK ? front.captureFramerate : kDefaultTimelapseFps;
      if (s->timelapse_fps > 0 && s->timelapse_fps <= 120) seg.park_timelapse.play_fps = s->timelapse_fps;
      if (s->timelapse_dur > 0) seg.park_timelapse.file_ms = s->timelapse_dur;
    }
  }
  run->park_timelapse = seg.park_timelapse.on;
  // One size limit serves all cards: the first card taking part with a value above 0 gives it.
  for (int i = 0; i < 3; ++i)
    if (in[i] && p.storage[i].f168 > 0) {
      seg.size_limit = p.storage[i].f168;
      break;
    }
  // This follows the park set-up, which still needs the status asked for. A park start without a
  // timelapse begins ready instead, and PVXBB_SetStatus can move to park later if usemd is set.
  if (status == PVXBB_KIND_PARK && !seg.park_timelapse.on) status = PVXBB_STATUS_READY;
  kMediaLog.Print(1, "PVXBB_Start: status %d, parkcontrol %d, usemd %d, network %d, integrity %d\n", status,
                  p.parkcontrol, p.usemd, p.network, p.integrity);

  // Read anew at each start, so a changed script counts from the next run on.
  run->lane_script = bbmedia::ReadAnalysisScript(bbmedia::kLaneScriptFile);
  run->stopngo_script = bbmedia::ReadAnalysisScript(bbmedia::kStopNGoScriptFile);
  pvxbb_test::RunOptions ro = pvxbb_internal::CurrentRunOptions();
  run->tick_hook = ro.tick;

  bbmedia::MediaSetup media;
  for (int k = 0; k < run->media.totalvideo; ++k) media.channels.push_back(ChannelOf(run, h, k));
  bbmedia::RecorderCallbacks cb;
  FileNameCallbacks(run, &cb);
  MediaCallbacks(run, h, &cb);
  bbmedia::RecorderOptions opt;
  opt.speed = ro.speed;
  // Milliseconds become nanoseconds: run_ms 5000 gives 5,000,000,000, and 0 stays 0 for a run
  // without an end of its own.
  opt.run_ns = ro.run_ms * kNs;
  // mu is not held here: once the core runs, a tick hook that calls the library would wait for it
  // in Check. An error from either step becomes the result of the call.
  if (int r = h->rec.Configure(media)) return log.Done(r);
  if (int r = h->rec.Start(seg, cb, status, opt)) return log.Done(r);
  std::lock_guard<std::mutex> lk(h->mu);
  // The handle takes the run over only after the core has started, so a failed start leaves the
  // former one in place.
  h->run = run;
  return log.Done(PVXBB_OK);
}

int PVXBB_Stop(PVXBB_HANDLE h, int fast) {
  CallLog log("PVXBB_Stop", {fast});
  if (int r; log.Stops(h, &r)) return r;
  if (fast != 0 && fast != 1) return log.Done(PVXBB_ERR_INVALID);
  if (!h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  int r = h->rec.Stop(fast == 1);
  return log.Done(r);
}

int PVXBB_SetStatus(PVXBB_HANDLE h, int status) {
  CallLog log("PVXBB_SetStatus", {status});
  if (int r; log.Stops(h, &r)) return r;
  if (status != 1 && status != 2 && status != 4 && status != 8 && status != 16) return log.Done(PVXBB_ERR_INVALID);
  // The shared copy keeps the run alive through the checks below even if PVXBB_Deinit drops the
  // handle's reference meanwhile. A stop does not clear h->run, so running() has to be asked as
  // well.
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lk(h->mu);
    run = h->run;
  }
  if (!run || !h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  if (run->live && status != PVXBB_STATUS_READY) {
    kMediaLog.Print(-1, "PVXBB_SetStatus: live view records no files (status %d)\n", status);
    return log.Done(PVXBB_ERR_STATE);
  }
  // Park needs something that can record in it: the timelapse set up at the start, or usemd from
  // the start record.
  if (status == PVXBB_KIND_PARK && !run->park_timelapse && !run->usemd) {
    kMediaLog.Print(-1, "PVXBB_SetStatus: no motion files without usemd\n");
    return log.Done(PVXBB_ERR_STATE);
  }
  return log.Done(h->rec.SetStatus(status));
}

int PVXBB_SetSeamless(PVXBB_HANDLE h, int seamless) {
  CallLog log("PVXBB_SetSeamless", {seamless});
  if (int r; log.Stops(h, &r)) return r;
  if (seamless != 0 && seamless != 1) return log.Done(PVXBB_ERR_INVALID);
  // There is no running check here: the core gets the setting whether or not a run is going on.
  return log.Done(h->rec.SetSeamless(seamless == 1));
}

int PVXBB_CaptureJpeg(PVXBB_HANDLE h, int kind, int flags) {
  CallLog log("PVXBB_CaptureJpeg", {kind, flags});
  if (int r; log.Stops(h, &r)) return r;
  if (kind != PVXBB_KIND_EVENT && kind != PVXBB_KIND_PARK && kind != PVXBB_KIND_MANUAL)
    return log.Done(PVXBB_ERR_INVALID);
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lk(h->mu);
    run = h->run;
  }
  if (!run || !h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  // One bit per channel: with snapshots on for channels 0 and 2 the mask is 5.
  uint32_t mask = 0;
  for (int k = 0; k < run->media.totalvideo; ++k)
    if (run->media.channels[k].jpeg) mask |= 1u << k;
  // This is no error: the call succeeds, but no file is made and no callback comes.
  if (!mask) {
    kMediaLog.Print(0, "PVXBB_CaptureJpeg: no channel takes snapshots\n");
    return log.Done(PVXBB_OK);
  }
  PVXBB_Context* ctx = h;
  // The result tells only whether the core took the request. How each picture turned out comes
  // through jpegDone.
  return log.Done(h->rec.Grab(mask, [run, ctx, kind](int channel, std::shared_ptr<const bbmedia::Nv21Frame> f,
                                                     int64_t ts) { SaveSnapshot(run, ctx, kind, channel, *f, ts); }));
}

int PVXBB_CaptureJpegCustom(PVXBB_HANDLE h, int value, const VvrJpegRequest* request) {
  CallLog log("PVXBB_CaptureJpegCustom", {value});
  if (request) {
    log.record = request;
    log.size = sizeof *request;
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!request || !request->callback || !bbmedia::ValidFrameSize(request->width, request->height) ||
      request->quality < 1 || request->quality > 100 || request->maxSize <= 0)
    return log.Done(PVXBB_ERR_INVALID);
  if (!h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  // The lambda works on its own copy, so the caller's request need not outlive the call. The
  // callback is handed this copy too, which lives only as long as the lambda, so it must not keep
  // the pointer.
  auto req = std::make_shared<VvrJpegRequest>(*request);
  req->path[sizeof req->path - 1] = 0;
  return log.Done(h->rec.Grab(1, [req, value](int, std::shared_ptr<const bbmedia::Nv21Frame> f, int64_t) {
    std::vector<uint8_t> jpeg;
    int q = 0;
    // If the encoder gives no JPEG within maxSize, the callback is not called. Otherwise q holds
    // the quality that was used, which the log line shows.
    if (bbmedia::EncodeJpegWithin(*f, req->width, req->height, req->quality, size_t(req->maxSize), &jpeg, &q) !=
        bbmedia::kOk) {
      kMediaLog.Print(-1, "PVXBB_CaptureJpegCustom: no JPEG for %s\n", req->path);
      return;
    }
    kMediaLog.Print(1, "PVXBB_CaptureJpegCustom: %zu bytes at quality %d for %s\n", jpeg.size(), q, req->path);
    int r = req->callback(value, jpeg.data(), int(jpeg.size()), req.get());
    JournalCallback("thumbnail", {value, int64_t(jpeg.size()), req->width, req->height}, req->path, r);
  }));
}

int PVXBB_AdasControl(PVXBB_HANDLE h, const VvrAdasControl* control) {
  CallLog log("PVXBB_AdasControl", {});
  if (control) {
    log.record = control;
    log.size = sizeof *control;
    if (control->stopngo.weights) log.texts["stopngo.weights"] = control->stopngo.weights;
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!control) return log.Done(PVXBB_ERR_INVALID);
  const VvrAdasControl& c = *control;
  // An all-zero part means leave it as it is, not switch it off; a wholly zero record stops
  // everything. With only lane filled in, a running stop-and-go analysis goes on.
  bool lane = !AllZero(&c.lane, sizeof c.lane), sng = !AllZero(&c.stopngo, sizeof c.stopngo);
  bool motion = !AllZero(&c.motion, sizeof c.motion);
  if (!lane && !sng && !motion) {
    h->lane_on = false;
    h->stopngo_on = false;
    for (auto& m : h->motion_on) m = false;
    kMediaLog.Print(1, "PVXBB_AdasControl: all analyses stopped\n");
    return log.Done(PVXBB_OK);
  }
  if (lane) {
    h->lane_on = true;
    kMediaLog.Print(1, "PVXBB_AdasControl: lane departure on (%d fps, %dx%d, angles %d/%d, centre %d)\n",
                    c.lane.framerate, c.lane.width, c.lane.height, c.lane.ldwsLeftAngle, c.lane.ldwsRightAngle,
                    c.lane.centerX);
  }
  if (sng) {
    h->stopngo_on = true;
    kMediaLog.Print(1, "PVXBB_AdasControl: stop-and-go on (%s, %dx%d, bonnet %d, centre %d)\n",
                    c.stopngo.weights ? c.stopngo.weights : "-", c.stopngo.width, c.stopngo.height, c.stopngo.bonnetY,
                    c.stopngo.centerX);
  }
  // Motion is set for all channels together as soon as one byte of the part is set. Enabling
  // channel 1 alone therefore switches channel 0 off.
  if (motion)
    for (int k = 0; k < PVXBB_MAX_CHANNELS; ++k) {
      // The level goes first, so a channel thread that sees the switch turned on here also finds
      // the new level.
      h->motion_level[size_t(k)] = unsigned(c.motion[k].level);
      h->motion_on[size_t(k)] = c.motion[k].enable != 0;
      kMediaLog.Print(1, "PVXBB_AdasControl: motion %d %s, level %d\n", k, c.motion[k].enable ? "on" : "off",
                      c.motion[k].level);
    }
  return log.Done(PVXBB_OK);
}

int PVXBB_PutData(PVXBB_HANDLE h, int flags, const void* sample, int size) {
  CallLog log("PVXBB_PutData", {flags, size});
  // The journal copies size bytes from the pointer, so a sample is handed over only at the exact
  // size; at another size only the number is journaled.
  if (sample && size == kSampleBytes) {
    log.record = sample;
    log.size = size_t(size);
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!sample || size != kSampleBytes) return log.Done(PVXBB_ERR_INVALID);
  if (!h->rec.running()) return log.Done(PVXBB_ERR_STATE);
  return log.Done(h->rec.PutData(sample, size_t(size)));
}

int PVXBB_PeekAudio(PVXBB_HANDLE h, int on) {
  CallLog log("PVXBB_PeekAudio", {on});
  if (int r; log.Stops(h, &r)) return r;
  if (on != 0 && on != 1) return log.Done(PVXBB_ERR_INVALID);
  // Counts from the next sound block on. It may be set without a run and then holds for the next
  // one.
  h->peek = on == 1;
  kMediaLog.Print(1, "PVXBB_PeekAudio: %d\n", on);
  return log.Done(PVXBB_OK);
}

int PVXBB_StreamingControl(PVXBB_HANDLE h, const StreamingRequest* request) {
  CallLog log("PVXBB_StreamingControl", {});
  if (request) {
    log.record = request;
    log.size = sizeof *request;
    log.args.push_back(request->command);
    if (request->mount) log.texts["mount"] = request->mount;
    if (request->file) log.texts["file"] = request->file;
  }
  if (int r; log.Stops(h, &r)) return r;
  if (!request) return log.Done(PVXBB_ERR_INVALID);
  pvxbb_internal::ChannelSizes sizes;
  {
    // The sizes are collected under mu, which is released before stream_mu is taken. count stays 0
    // when nothing runs and ends at 2 with two channels.
    std::lock_guard<std::mutex> lk(h->mu);
    if (h->run && h->rec.running())
      for (int k = 0; k < h->run->media.totalvideo; ++k) {
        sizes.width[k] = h->rec.channel_width(k);
        sizes.height[k] = h->rec.channel_height(k);
        sizes.count = k + 1;
      }
  }
  std::lock_guard<std::mutex> lk(h->stream_mu);
  if (!h->streamer) {
    // Nothing runs: a stop is done, a change fails, without starting GStreamer.
    if (request->command == 4) return log.Done(PVXBB_OK);
    if (request->command == 3) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: change with no stream\n");
      return log.Done(PVXBB_ERR_GENERAL);
    }
    if (request->command == 1 && sizes.count == 0) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: no live view while the recorder is stopped\n");
      return log.Done(PVXBB_ERR_GENERAL);
    }
    if (request->command != 1 && request->command != 2) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: unknown command %d\n", request->command);
      return log.Done(PVXBB_ERR_GENERAL);
    }
    // Made for commands 1 and 2 only. It then stays until PVXBB_Deinit, and later commands go
    // straight to it, past the checks above.
    h->streamer = std::make_unique<pvxbb_internal::Streamer>(&h->rec);
  }
  return log.Done(h->streamer->Control(*request, sizes) < 0 ? PVXBB_ERR_GENERAL : PVXBB_OK);
}

int PVXBB_StreamingGetInfo(PVXBB_HANDLE h, int32_t size[2]) {
  CallLog log("PVXBB_StreamingGetInfo", {});
  if (int r; log.Stops(h, &r)) return r;
  if (!size) return log.Done(PVXBB_ERR_INVALID);
  {
    // This scope ends before mu is taken below, so the call does not hold both locks at once.
    std::lock_guard<std::mutex> lk(h->stream_mu);
    int w = 0, ht = 0;
    if (h->streamer && h->streamer->Size(&w, &ht)) {
      size[0] = w;
      size[1] = ht;
      // The size found is journaled as the arguments; they stay empty when the call fails.
      log.args = {w, ht};
      return log.Done(PVXBB_OK);
    }
  }
  // When no stream gives a size, the answer is the encoding size set for channel 0, whether or not
  // a run is going on.
  std::lock_guard<std::mutex> lk(h->mu);
  if (!h->media_set) return log.Done(PVXBB_ERR_STATE);
  size[0] = h->media.channels[0].encodeWidth;
  size[1] = h->media.channels[0].encodeHeight;
  log.args = {size[0], size[1]};
  return log.Done(PVXBB_OK);
}

// ---- Test access ----

namespace pvxbb_test {

void WaitRunEnd(PVXBB_HANDLE h) {
  // A bad handle returns at once. These helpers use Check without a CallLog, so they leave no
  // journal entry and FailNext does not reach them.
  if (Check(h, "WaitRunEnd") == PVXBB_OK) h->rec.WaitRunEnd();
}

bbmedia::RecorderStats Stats(PVXBB_HANDLE h) {
  // A bad handle gives default figures and a log line, so a test that must tell the two apart has
  // to check its handle itself.
  if (Check(h, "Stats") != PVXBB_OK) return bbmedia::RecorderStats();
  return h->rec.stats();
}

bbmedia::ChannelStats ChannelStats(PVXBB_HANDLE h, int channel) {
  if (Check(h, "ChannelStats") != PVXBB_OK) return bbmedia::ChannelStats();
  return h->rec.channel_stats(channel);
}

}  // namespace pvxbb_test
