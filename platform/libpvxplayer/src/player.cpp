/*
 * Plays the video tracks of one or several recordings against a single media clock, or shows one
 * still picture without a thread. SetMedia opens the files; Play builds a source per file and a
 * track per stream, then starts PlayLoop, which picks the earliest decoded frame, waits until it
 * is due and hands it to the stage. Callers steer a running play by changing shared state under
 * mu_ and waking cv_, and a seek is a request the loop carries out itself. Tracks and sources hold
 * raw pointers into the files, so EndPlay must come before CloseMedia.
 */
#include "player.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <time.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <tuple>

#include "frame_jpeg.h"
#include "player_log.h"

namespace pvxplayer {
namespace {

constexpr int64_t kMsNs = 1000000;
// 2^40 ms is about 1.1e18 ns, below the int64_t limit of about 9.2e18, so multiplying a clamped
// target by kMsNs cannot overflow.
constexpr int64_t kMaxTargetMs = int64_t(1) << 40;  // far past any recording, and safe in ns
constexpr int kMaxDecoderThreads = 4;

// Counts CPU time of the whole process, decoder threads included, so other work in the process
// shows up in the statistics too.
int64_t ProcessCpuNs() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const char* EventName(int event) {
  switch (event) {
    case PVX_EVT_START: return "START";
    case PVX_EVT_STOP: return "STOP";
    case PVX_EVT_EOS: return "EOS";
    case PVX_EVT_POS: return "POS";
    case PVX_EVT_ERR: return "ERR";
    default: return "?";
  }
}

}  // namespace

Player::Player(PVXPLAYER_CALLBACK callback, void* user, PVXPLAYER_HANDLE self)
    : callback_(callback), user_(user), self_(self), stage_(MakeDisplayStage()) {}

Player::~Player() { Deinit(); }

// PlayLoop stores its id before it emits START, so a call made from a callback on that thread is
// recognised. With no thread the stored id is the default one, which matches no running thread.
bool Player::OnPlayThread() const {
  std::lock_guard<std::mutex> lk(mu_);
  return play_thread_id_ == std::this_thread::get_id();
}

// Unlike Stop and Reset this sends no STOP event, even when a play was running.
int Player::Deinit() {
  // Tested before ctl_mu_ is taken: its holder may be joining this very thread, and waiting for
  // the lock here would then never end.
  if (OnPlayThread()) {
    kPlayerLog.Print(-1, "Deinit: called from the play thread, which cannot wait for itself\n");
    return PVXPLAYER_ERR_STATE;
  }
  std::lock_guard<std::mutex> ctl(ctl_mu_);
  EndPlay();
  CloseMedia();
  return PVXPLAYER_OK;
}

// Also returns true for a play that reached its end, because its thread still sleeps in PlayLoop
// until it is joined. Stop after EOS therefore still sends STOP.
bool Player::EndPlay() {
  if (!thread_.joinable()) {
    // A still shown has no thread.
    std::lock_guard<std::mutex> lk(mu_);
    if (!still_ || state_ != State::kPlaying) return false;
    state_ = State::kStopped;
    return true;
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    quit_ = true;
  }
  // mu_ must be free here: the loop needs it to see quit_ and to write its final statistics before
  // it returns.
  cv_.notify_all();
  thread_.join();
  tracks_.clear();
  sources_.clear();
  track_source_.clear();
  std::lock_guard<std::mutex> lk(mu_);
  quit_ = false;
  // Thread ids can be reused once a thread is joined, so a stale id could make a later caller look
  // like the play thread.
  play_thread_id_ = std::thread::id();
  if (state_ != State::kNoMedia) state_ = State::kStopped;
  seek_pending_ = false;
  pos_ms_ = 0;
  seeking_ms_ = -1;
  return true;
}

// Needs ctl_mu_ and a finished EndPlay, and takes mu_ itself. Afterwards the state is kNoMedia, so
// Play is refused until SetMedia succeeds.
void Player::CloseMedia() {
  files_.clear();
  stage_->SetTracks(0, nullptr, nullptr);
  std::lock_guard<std::mutex> lk(mu_);
  state_ = State::kNoMedia;
  still_ = false;
  still_path_.clear();
  infos_.clear();
  duration_ms_ = 0;
  pos_ms_ = 0;
  seeking_ms_ = -1;
}

// Arguments are checked before the running play is touched, so a refused call leaves it going.
// Once past the checks the old media is gone, even if a new file then fails to open.
int Player::SetMedia(const PVXPLAYER_MEDIA& media) {
  if (media.count < 0 || media.count > PVXPLAYER_MAX_TRACK) {
    kPlayerLog.Print(-1, "SetMedia: %d files: refused\n", media.count);
    return PVXPLAYER_ERR_INVALID;
  }
  // A count of 0 is taken as one file, and a still uses only the first path.
  int files = media.still ? 1 : std::max(1, int(media.count));
  std::vector<std::string> paths;
  for (int i = 0; i < files; ++i) {
    const char* p = media.path[i];
    // The terminator is looked for within the array first, since the path is read as a C string
    // afterwards. An empty path fails the '/' test.
    if (!memchr(p, 0, PVXPLAYER_PATH_SIZE) || p[0] != '/') {
      kPlayerLog.Print(-1, "SetMedia: path %d is not a board path ending within %d bytes\n", i,
                       PVXPLAYER_PATH_SIZE);
      return PVXPLAYER_ERR_INVALID;
    }
    paths.push_back(p);
  }
  if (OnPlayThread()) {
    kPlayerLog.Print(-1, "SetMedia: called from the play thread, which cannot wait for itself\n");
    return PVXPLAYER_ERR_STATE;
  }
  bool stopped = false;
  int r = PVXPLAYER_OK;
  {
    std::lock_guard<std::mutex> ctl(ctl_mu_);
    stopped = EndPlay();
    CloseMedia();
    if (media.still) {
      // The picture is read when it is shown.
      PVXPLAYER_MEDIA_INFO info = {};
      snprintf(info.path, sizeof info.path, "%s", paths[0].c_str());
      std::lock_guard<std::mutex> lk(mu_);
      infos_.assign(1, info);
      still_ = true;
      still_path_ = paths[0];
      duration_ms_ = 0;
      pos_ms_ = 0;
      seeking_ms_ = -1;
      state_ = State::kStopped;
      kPlayerLog.Print(1, "SetMedia: still picture %s\n", paths[0].c_str());
      // With no paths left the loop below opens nothing, and files_ stays empty, so the recording
      // branch is skipped as well.
      paths.clear();
    }
    // One file: its video streams are the tracks; several: the first of each.
    for (const std::string& p : paths) {
      auto f = std::make_unique<MediaFile>();
      r = f->Open(p);
      if (r != PVXPLAYER_OK) break;
      f->SetPlayed(files == 1 ? PVXPLAYER_MAX_TRACK : 1);
      files_.push_back(std::move(f));
    }
    // One file that fails drops them all; CloseMedia has already set kNoMedia, so no half-opened
    // set can be played.
    if (r != PVXPLAYER_OK) {
      files_.clear();
    } else if (!files_.empty()) {
      std::vector<PVXPLAYER_MEDIA_INFO> infos(files_.size());
      int widths[PVXPLAYER_MAX_TRACK] = {}, heights[PVXPLAYER_MAX_TRACK] = {};
      int tracks = 0;
      // The shortest track sets the duration: files of 10000 and 8000 ms give 8000. PlayLoop
      // likewise ends at the first track to run out.
      int64_t duration = INT64_MAX;
      for (size_t i = 0; i < files_.size(); ++i) {
        files_[i]->FillInfo(int(i), &infos[i]);
        for (const VideoStream& v : files_[i]->video()) {
          if (tracks >= PVXPLAYER_MAX_TRACK || (files_.size() > 1 && &v != &files_[i]->video().front())) break;
          widths[tracks] = v.width;
          heights[tracks] = v.height;
          duration = std::min(duration, v.DurationMs());
          ++tracks;
        }
      }
      stage_->SetTracks(tracks, widths, heights);
      std::lock_guard<std::mutex> lk(mu_);
      infos_ = std::move(infos);
      duration_ms_ = duration;
      pos_ms_ = 0;
      seeking_ms_ = -1;
      state_ = State::kStopped;
      kPlayerLog.Print(1, "SetMedia: %zu files, %d tracks, %lld ms\n", files_.size(), tracks, (long long)duration);
    }
  }
  // Sent after ctl_mu_ is released, because the callback runs on this thread and may call Play or
  // Stop, which lock it again. It goes out even when the new media failed to open.
  if (stopped) Emit(PVX_EVT_STOP, 0);
  return r;
}

// Answers from the copies SetMedia made, so mu_ is enough and files_ is not touched.
int Player::GetMediaInfo(int index, PVXPLAYER_MEDIA_INFO* info) {
  if (!info) return PVXPLAYER_ERR_INVALID;
  std::lock_guard<std::mutex> lk(mu_);
  if (state_ == State::kNoMedia) return PVXPLAYER_ERR_STATE;
  if (index < 0 || index >= int(infos_.size())) {
    kPlayerLog.Print(-1, "GetMediaInfo: no file %d (%zu files)\n", index, infos_.size());
    return PVXPLAYER_ERR_INVALID;
  }
  *info = infos_[size_t(index)];
  return PVXPLAYER_OK;
}

// Builds tracks in the order SetMedia gave their sizes to the stage, so a track index means the
// same in both. On an error the lists are left partly filled and Play clears them.
int Player::OpenTracks() {
  int threads;
  {
    std::lock_guard<std::mutex> lk(mu_);
    threads = decoder_threads_;
  }
  size_t per_file = files_.size() == 1 ? PVXPLAYER_MAX_TRACK : 1;
  size_t count = files_.size() == 1 ? files_[0]->video().size() : files_.size();
  if (threads <= 0) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Cores are shared among the tracks, within 1 to 4 threads each: 8 cores give 3 tracks 2 each
    // and a lone track 4, while 2 cores give 4 tracks 1 each.
    threads = std::clamp(int(cores / std::max<size_t>(count, 1)), 1, kMaxDecoderThreads);
  }
  for (const auto& f : files_) {
    auto source = std::make_unique<Source>(f.get());
    for (size_t v = 0; v < f->video().size() && v < per_file; ++v) {
      auto track = std::make_unique<Track>(f.get(), int(v));
      int r = track->Open(threads);
      if (r != PVXPLAYER_OK) return r;
      source->Attach(track.get());
      // Runs parallel to tracks_: entry i is the source feeding track i. The pointer stays good
      // when the unique_ptr is moved into sources_.
      track_source_.push_back(source.get());
      tracks_.push_back(std::move(track));
    }
    sources_.push_back(std::move(source));
  }
  return PVXPLAYER_OK;
}

int Player::Play() {
  if (OnPlayThread()) {
    kPlayerLog.Print(-1, "Play: called from the play thread\n");
    return PVXPLAYER_ERR_STATE;
  }
  std::lock_guard<std::mutex> ctl(ctl_mu_);
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (state_ == State::kNoMedia) {
      kPlayerLog.Print(-1, "Play: no media\n");
      return PVXPLAYER_ERR_STATE;
    }
    if (state_ == State::kPlaying || state_ == State::kPaused) {
      kPlayerLog.Print(-1, "Play: a play runs already\n");
      return PVXPLAYER_ERR_STATE;
    }
  }
  // The ended play's thread is still joinable, and assigning a new std::thread over it would
  // terminate the process.
  EndPlay();  // one that reached its end
  if (still_) return PlayStill();
  int r = OpenTracks();
  if (r != PVXPLAYER_OK) {
    tracks_.clear();
    sources_.clear();
    track_source_.clear();
    return r;
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Set before the thread exists, so a Pause straight after Play returns finds a play to pause.
    state_ = State::kPlaying;
    quit_ = false;
    seek_pending_ = false;
    eos_sent_ = false;
    err_sent_ = false;
    pos_ms_ = 0;
    seeking_ms_ = -1;
    stats_ = pvxplayer_test::Stats();
    stats_.thread_running = true;
  }
  // std::thread throws when the system cannot start one; the state set above is then taken back so
  // that Play can be tried again.
  try {
    thread_ = std::thread(&Player::PlayLoop, this);
  } catch (const std::system_error& e) {
    kPlayerLog.Print(-1, "Play: the play thread does not start (%s)\n", e.what());
    tracks_.clear();
    sources_.clear();
    track_source_.clear();
    std::lock_guard<std::mutex> lk(mu_);
    state_ = State::kStopped;
    stats_.thread_running = false;
    return PVXPLAYER_ERR_GENERAL;
  }
  return PVXPLAYER_OK;
}

// Runs entirely on the caller's thread. The state becomes kPlaying only after the picture is
// decoded, so a failed still remains stopped and can be played again.
int Player::PlayStill() {
  AVFrame* picture = nullptr;
  if (DecodeStill(still_path_, &picture) != 0) {
    Emit(PVX_EVT_ERR, PVXPLAYER_ERR_GENERAL);
    return PVXPLAYER_ERR_GENERAL;
  }
  int w = picture->width, h = picture->height;
  stage_->SetTracks(1, &w, &h);
  stage_->Present(0, 0, picture);
  av_frame_free(&picture);
  {
    std::lock_guard<std::mutex> lk(mu_);
    state_ = State::kPlaying;
    pos_ms_ = 0;
    seeking_ms_ = -1;
    eos_sent_ = false;
    stats_ = pvxplayer_test::Stats();
    stats_.presented[0] = 1;
  }
  kPlayerLog.Print(1, "Play: still picture %s, %dx%d\n", still_path_.c_str(), w, h);
  Emit(PVX_EVT_START, 0);
  return PVXPLAYER_OK;
}

int Player::SetDisplay(const PVXPLAYER_DISPLAY& record) {
  int r = stage_->SetDisplay(record);
  if (r != PVXPLAYER_OK) return r;
  // The caller takes a new layout as playing again.
  bool paused;
  {
    // The lock is dropped before Resume, which takes mu_ itself. If the play leaves the pause in
    // between, Resume refuses and the layout result is still returned.
    std::lock_guard<std::mutex> lk(mu_);
    paused = state_ == State::kPaused;
  }
  if (paused) Resume();
  return r;
}

int Player::Stop(int mode) {
  if (mode != 0) {
    kPlayerLog.Print(-1, "Stop: mode %d is not known\n", mode);
    return PVXPLAYER_ERR_INVALID;
  }
  if (OnPlayThread()) {
    kPlayerLog.Print(-1, "Stop: called from the play thread, which cannot wait for itself\n");
    return PVXPLAYER_ERR_STATE;
  }
  // Only the join runs under ctl_mu_; the event follows its release. With nothing to end, the call
  // succeeds without an event.
  bool stopped;
  {
    std::lock_guard<std::mutex> ctl(ctl_mu_);
    stopped = EndPlay();
  }
  if (stopped) Emit(PVX_EVT_STOP, 0);
  return PVXPLAYER_OK;
}

int Player::Reset() {
  if (OnPlayThread()) {
    kPlayerLog.Print(-1, "Reset: called from the play thread, which cannot wait for itself\n");
    return PVXPLAYER_ERR_STATE;
  }
  bool stopped;
  {
    std::lock_guard<std::mutex> ctl(ctl_mu_);
    stopped = EndPlay();
    CloseMedia();
  }
  if (stopped) Emit(PVX_EVT_STOP, 0);
  return PVXPLAYER_OK;
}

// Call with mu_ held. Anchored at 5 s of media, a look 2 s later gives 7 s.
int64_t Player::MediaNowLocked(Clock::time_point now) const {
  if (state_ == State::kPaused) return frozen_media_ns_;
  return anchor_media_ns_ + std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor_real_).count();
}

int Player::Pause() {
  std::lock_guard<std::mutex> lk(mu_);
  if (still_ || state_ != State::kPlaying) {
    kPlayerLog.Print(-1, "Pause: not playing\n");
    return PVXPLAYER_ERR_STATE;
  }
  // Must come before the state changes, since MediaNowLocked returns the old frozen value once the
  // state is kPaused.
  frozen_media_ns_ = MediaNowLocked(Clock::now());
  state_ = State::kPaused;
  // Wakes the loop out of its wait for the next frame's due time, so that frame is kept instead of
  // shown.
  cv_.notify_all();
  return PVXPLAYER_OK;
}

int Player::Resume() {
  std::lock_guard<std::mutex> lk(mu_);
  if (state_ != State::kPaused) {
    kPlayerLog.Print(-1, "Resume: not paused\n");
    return PVXPLAYER_ERR_STATE;
  }
  // Moving the anchor to now leaves the pause out of media time: paused at 7 s for 10 s, the play
  // goes on at 7 s.
  anchor_media_ns_ = frozen_media_ns_;
  anchor_real_ = Clock::now();
  state_ = State::kPlaying;
  cv_.notify_all();
  return PVXPLAYER_OK;
}

// Only records the target and returns; the loop does the work and reports POS, or EOS for a target
// at or past the duration. A newer request replaces one not yet taken up.
int Player::Seek(uint64_t ms) {
  std::lock_guard<std::mutex> lk(mu_);
  if (still_ || (state_ != State::kPlaying && state_ != State::kPaused && state_ != State::kEnded)) {
    kPlayerLog.Print(-1, "Seek: no play runs\n");
    return PVXPLAYER_ERR_STATE;
  }
  // Clamped while still unsigned, so a huge value cannot turn negative in the cast.
  seek_target_ms_ = int64_t(std::min<uint64_t>(ms, kMaxTargetMs));
  seek_pending_ = true;
  cv_.notify_all();
  return PVXPLAYER_OK;
}

int Player::Jump(uint64_t ms, bool forward) {
  std::lock_guard<std::mutex> lk(mu_);
  if (still_ || (state_ != State::kPlaying && state_ != State::kPaused && state_ != State::kEnded)) {
    kPlayerLog.Print(-1, "%s: no play runs\n", forward ? "Forward" : "Rewind");
    return PVXPLAYER_ERR_STATE;
  }
  // Jumps add up while a request waits: at 10000 ms, two forward jumps of 5000 give 15000 and then
  // 20000. Rewinding 8000 from 3000 stops at 0.
  int64_t base = seek_pending_ ? seek_target_ms_ : pos_ms_;
  int64_t step = int64_t(std::min<uint64_t>(ms, kMaxTargetMs));
  seek_target_ms_ = forward ? std::min(base + step, kMaxTargetMs) : std::max<int64_t>(base - step, 0);
  seek_pending_ = true;
  cv_.notify_all();
  return PVXPLAYER_OK;
}

int Player::GetDuration(uint64_t* ms) {
  if (!ms) return PVXPLAYER_ERR_INVALID;
  std::lock_guard<std::mutex> lk(mu_);
  if (state_ == State::kNoMedia) return PVXPLAYER_ERR_STATE;
  *ms = uint64_t(duration_ms_);
  return PVXPLAYER_OK;
}

// After a seek to 30000 from 12000 this reads 30000 at once, and later the time of the frame
// found.
int Player::GetPlayPos(uint64_t* ms) {
  if (!ms) return PVXPLAYER_ERR_INVALID;
  std::lock_guard<std::mutex> lk(mu_);
  if (state_ == State::kNoMedia) return PVXPLAYER_ERR_STATE;
  // A seek or jump asked for is where the play is, before its first picture.
  int64_t pos = seek_pending_ ? seek_target_ms_ : seeking_ms_ >= 0 ? seeking_ms_ : pos_ms_;
  *ms = uint64_t(pos);
  return PVXPLAYER_OK;
}

// The hook is shared so that ShowFrame can copy the pointer under mu_ and run it unlocked, even
// while another call replaces it. An empty hook removes it.
void Player::SetFrameHook(pvxplayer_test::FrameHook hook) {
  std::lock_guard<std::mutex> lk(mu_);
  hook_ = hook ? std::make_shared<const pvxplayer_test::FrameHook>(std::move(hook)) : nullptr;
}

// While set, frames go out as fast as they decode and none is counted as late.
void Player::SetUnpaced(bool unpaced) {
  std::lock_guard<std::mutex> lk(mu_);
  unpaced_ = unpaced;
  cv_.notify_all();
}

// Read in OpenTracks, so it counts from the next Play. Zero or less means a share of the cores.
void Player::SetDecoderThreads(int threads) {
  std::lock_guard<std::mutex> lk(mu_);
  decoder_threads_ = std::max(0, threads);
}

pvxplayer_test::Stats Player::GetStats() {
  std::lock_guard<std::mutex> lk(mu_);
  return stats_;
}

// Runs the callback on the calling thread. Never call it with mu_ held: a callback asking for the
// position would lock it again.
void Player::Emit(int event, int64_t value) {
  kPlayerLog.Print(1, "event %s (%lld)\n", EventName(event), (long long)value);
  if (callback_) callback_(user_, self_, value, event);
}

void Player::OnError(int code, const char* what) {
  bool send;
  {
    std::lock_guard<std::mutex> lk(mu_);
    stats_.errors++;
    Clock::time_point now = Clock::now();
    // Each ERR becomes a request on the player process's small queue: at
    // most one a second, so that a damaged file cannot crowd it.
    send = !err_sent_ || now - last_err_ >= std::chrono::seconds(1);
    if (send) {
      err_sent_ = true;
      last_err_ = now;
    }
  }
  kPlayerLog.Print(send ? -1 : 1, "play: %s failed%s\n", what, send ? "" : " (ERR held back)");
  if (send) Emit(PVX_EVT_ERR, code);
}

// Sends EOS once; only a new Play or a successful Position arms it again. A paused play also
// becomes ended, as after a seek past the end.
void Player::EndOfStream() {
  bool send;
  int64_t pos;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (state_ == State::kPlaying || state_ == State::kPaused) state_ = State::kEnded;
    send = !eos_sent_;
    eos_sent_ = true;
    pos = pos_ms_;
  }
  if (send) Emit(PVX_EVT_EOS, pos);
}

void Player::Position(int64_t target_ms, bool report) {
  ErrorFn on_error = [this](int code, const char* what) { OnError(code, what); };
  int64_t duration;
  {
    std::lock_guard<std::mutex> lk(mu_);
    duration = duration_ms_;
  }
  if (target_ms >= duration) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      seeking_ms_ = -1;
    }
    EndOfStream();
    return;
  }
  int64_t t_ns = target_ms * kMsNs;
  // All sources are moved before any track decodes, so the first frames all come from the new
  // place.
  for (auto& s : sources_) s->Seek(t_ns, on_error);
  for (size_t i = 0; i < tracks_.size(); ++i) tracks_[i]->Next(track_source_[i], on_error);
  int64_t pos;
  bool paused;
  {
    std::lock_guard<std::mutex> lk(mu_);
    const Track& t0 = *tracks_[0];
    // The position follows the frame the first track really landed on, and the target only when
    // that track has none.
    pos_ms_ = t0.has_frame() ? t0.stream().FrameNs(t0.frame_index()) / kMsNs : target_ms;
    seeking_ms_ = -1;
    // The clock is set after decoding, so the time a seek took does not make the first frames
    // overdue. The frozen value is set too, so a paused play resumes from the target.
    anchor_media_ns_ = frozen_media_ns_ = t_ns;
    anchor_real_ = Clock::now();
    eos_sent_ = false;
    if (state_ == State::kEnded) state_ = State::kPlaying;
    paused = state_ == State::kPaused;
    pos = pos_ms_;
  }
  if (report) Emit(PVX_EVT_POS, pos);
  // While paused the target's picture is shown.
  if (!paused) return;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (!tracks_[i]->has_frame()) continue;
    {
      std::lock_guard<std::mutex> lk(mu_);
      CommitFrameLocked(i);
    }
    ShowFrame(i);
  }
}

// Call while the track still holds its frame, before ShowFrame releases it. Only track 0 moves the
// position, so it does not hop between tracks.
void Player::CommitFrameLocked(size_t i) {
  const Track& t = *tracks_[i];
  stats_.presented[i]++;
  if (i == 0) pos_ms_ = t.stream().FrameNs(t.frame_index()) / kMsNs;
}

void Player::ShowFrame(size_t i) {
  Track& t = *tracks_[i];
  std::shared_ptr<const pvxplayer_test::FrameHook> hook;
  {
    std::lock_guard<std::mutex> lk(mu_);
    hook = hook_;
  }
  stage_->Present(int(i), t.frame_index(), t.frame());
  if (hook && *hook) {
    const AVFrame* f = t.frame();
    pvxplayer_test::Picture pic;
    pic.width = f->width;
    pic.height = f->height;
    // The picture only borrows the frame's planes, so a hook must copy what it wants to keep
    // before it returns.
    for (int p = 0; p < 3; ++p) {
      pic.plane[p] = f->data[p];
      pic.stride[p] = f->linesize[p];
    }
    (*hook)(int(i), t.frame_index(), pic);
  }
  t.Release();
}

void Player::PlayLoop() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    play_thread_id_ = std::this_thread::get_id();
    wall_start_ = Clock::now();
    cpu_start_ns_ = ProcessCpuNs();
  }
  ErrorFn on_error = [this](int code, const char* what) { OnError(code, what); };
  Emit(PVX_EVT_START, 0);
  bool positioned = false;
  for (;;) {
    bool seek = false, report = false;
    int64_t target = 0;
    {
      std::unique_lock<std::mutex> lk(mu_);
      // Paused and ended plays sleep here until a seek, a resume or the end. The first positioning
      // passes even if Pause came first.
      cv_.wait(lk, [&] { return quit_ || seek_pending_ || !positioned || state_ == State::kPlaying; });
      if (quit_) break;
      if (seek_pending_) {
        seek_pending_ = false;
        target = seek_target_ms_;
        // Set under the same lock that clears the request, so GetPlayPos sees no gap between the
        // two.
        seeking_ms_ = target;
        seek = report = true;
      } else if (!positioned) {
        seek = true;
      }
    }
    if (seek) {
      Position(target, report);
      positioned = true;
      continue;
    }
    // Tracks that still hold a frame keep it; only those whose frame was shown decode another.
    for (size_t i = 0; i < tracks_.size(); ++i)
      if (!tracks_[i]->has_frame()) tracks_[i]->Next(track_source_[i], on_error);
    // The earliest of the tracks' next frames, or the end of the shortest
    // track when that comes first (on a tie the end wins).
    size_t pick = 0;
    // Keys compare by time, then kind (0 end, 1 frame), then track. A frame of track 0 at 960 ms
    // loses to track 1 ending at 960 ms.
    std::tuple<int64_t, int, size_t> best{INT64_MAX, 2, 0};
    for (size_t i = 0; i < tracks_.size(); ++i) {
      const Track& t = *tracks_[i];
      std::tuple<int64_t, int, size_t> key =
          t.has_frame() ? std::make_tuple(t.stream().FrameNs(t.frame_index()), 1, i) : std::make_tuple(t.EndNs(), 0, i);
      if (key < best) {
        best = key;
        pick = i;
      }
    }
    bool end = std::get<1>(best) == 0;
    int64_t when = std::get<0>(best);
    {
      std::unique_lock<std::mutex> lk(mu_);
      auto interrupted = [&] { return quit_ || seek_pending_ || state_ != State::kPlaying; };
      // Decoding ran without the lock, so the requests are looked at again. The picked frame stays
      // in its track for the next round.
      if (interrupted()) continue;
      if (!unpaced_) {
        // With the clock anchored at 2000 ms of media, a frame at 2040 ms is due 40 ms after
        // anchor_real_. A due time already past does not wait.
        Clock::time_point due = anchor_real_ + std::chrono::nanoseconds(when - anchor_media_ns_);
        if (cv_.wait_until(lk, due, interrupted)) continue;
        int64_t frame_ns = tracks_[pick]->stream().FrameNs(1);
        // Late means more than one frame time overdue, 40 ms at 25 frames a second. The frame is
        // still shown, not dropped.
        if (!end && Clock::now() - due > std::chrono::nanoseconds(frame_ns)) stats_.late++;
      }
      // The position moves in the same step that found the play going, so
      // that it stands still once Pause has returned.
      if (!end) CommitFrameLocked(pick);
    }
    // EndOfStream leaves the state at kEnded, so the loop goes back to sleep instead of finishing,
    // and a seek can start it again.
    if (end)
      EndOfStream();
    else
      ShowFrame(pick);
  }
  std::lock_guard<std::mutex> lk(mu_);
  stats_.cpu_ns = ProcessCpuNs() - cpu_start_ns_;
  stats_.wall_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wall_start_).count();
  stats_.thread_running = false;
}

}  // namespace pvxplayer
