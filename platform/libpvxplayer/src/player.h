// One player: its media, its play thread and the clock that paces it.
//
// Locks: ctl_mu_ makes the calls that start or end the play thread (Play,
// Stop, Reset, SetMedia, Deinit) one at a time; mu_ guards what the play
// thread shares with the callers (state, requests, clock, position). The play
// thread never takes ctl_mu_, and no lock is held while the callback or the
// frame hook runs, so both may call the player again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "display_stage.h"
#include "libpvxplayer/libpvxplayer.h"
#include "libpvxplayer/pvxplayer_test.h"
#include "media_file.h"
#include "track.h"

namespace pvxplayer {

class Player {
 public:
  Player(PVXPLAYER_CALLBACK callback, void* user, PVXPLAYER_HANDLE self);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  int Deinit();
  int SetMedia(const PVXPLAYER_MEDIA& media);
  int GetMediaInfo(int index, PVXPLAYER_MEDIA_INFO* info);
  int Play();
  int Pause();
  int Resume();
  int Stop(int mode);
  int Reset();
  int Seek(uint64_t ms);
  int Jump(uint64_t ms, bool forward);
  int GetDuration(uint64_t* ms);
  int GetPlayPos(uint64_t* ms);
  // The display calls, through to the stage; a new layout resumes a paused
  // play.
  int SetDisplay(const PVXPLAYER_DISPLAY& record);
  int Zoom(const PVXPLAYER_ZOOM& zoom) { return stage_->Zoom(zoom); }
  int Capture(const std::string& path, int quality) { return stage_->Capture(path, quality); }

  void SetFrameHook(pvxplayer_test::FrameHook hook);
  void SetUnpaced(bool unpaced);
  void SetDecoderThreads(int threads);
  pvxplayer_test::Stats GetStats();

 private:
  enum class State { kNoMedia, kStopped, kPlaying, kPaused, kEnded };
  using Clock = std::chrono::steady_clock;

  bool OnPlayThread() const;
  // Under ctl_mu_: ends the play thread and its decoders. True when one ran.
  bool EndPlay();
  void CloseMedia();
  int OpenTracks();
  int PlayStill();

  // The play thread.
  void PlayLoop();
  void Position(int64_t target_ms, bool report);
  void CommitFrameLocked(size_t track);  // position and counts, under mu_
  void ShowFrame(size_t track);          // to the stage and the hook, then released
  void EndOfStream();
  void OnError(int code, const char* what);
  void Emit(int event, int64_t value);
  int64_t MediaNowLocked(Clock::time_point now) const;

  PVXPLAYER_CALLBACK callback_;
  void* user_;
  PVXPLAYER_HANDLE self_;
  std::unique_ptr<DisplayStage> stage_;

  std::mutex ctl_mu_;
  // Under ctl_mu_ (read by the play thread while it runs, which ctl_mu_
  // holders wait out).
  std::vector<std::unique_ptr<MediaFile>> files_;
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::unique_ptr<Track>> tracks_;
  std::vector<Source*> track_source_;
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  State state_ = State::kNoMedia;
  std::thread::id play_thread_id_;
  bool quit_ = false;
  bool seek_pending_ = false;
  int64_t seek_target_ms_ = 0;
  bool eos_sent_ = false;
  int64_t pos_ms_ = 0;
  int64_t seeking_ms_ = -1;  // the target while the play thread positions there
  int64_t duration_ms_ = 0;
  std::vector<PVXPLAYER_MEDIA_INFO> infos_;
  // A still picture: shown by Play, no play thread, no time.
  bool still_ = false;
  std::string still_path_;
  // Clock: media time anchor_media_ns_ at anchor_real_; frozen while paused.
  Clock::time_point anchor_real_;
  int64_t anchor_media_ns_ = 0;
  int64_t frozen_media_ns_ = 0;
  bool unpaced_ = false;
  int decoder_threads_ = 0;
  std::shared_ptr<const pvxplayer_test::FrameHook> hook_;
  pvxplayer_test::Stats stats_;
  Clock::time_point last_err_;
  bool err_sent_ = false;
  int64_t cpu_start_ns_ = 0;
  Clock::time_point wall_start_;
};

}  // namespace pvxplayer
