// The voice-prompt player: the prompt queue and the worker that plays its
// entries through "aplay".
#include "drivers/audio/audio.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "board/board_command.h"
#include "board/board_file.h"
#include "drivers/base/driver_pause.h"
#include "drivers/base/driver_trace.h"
#include "drivers/speaker/speaker.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"

namespace {

constexpr int kPeriodMs = 2;
constexpr int kWaitLimitMs = 30000;
constexpr int kWaitPlayLimitMs = 200;
constexpr int kPromptCount = 271;
// The power-off prompts run as "aplay -t wav FILE"; the others as
// /usr/bin/aplay named "aplay" with "-twav".
constexpr int kTurnOffPrompt = 1;
constexpr int kPowerOffPrompt = 49;
constexpr char kPlayer[] = "/usr/bin/aplay";
constexpr char kPlayerName[] = "aplay";

const WAV_FILE kEmpty{};

DriverPause g_pause;

// A queued record stands for one prompt; id2 and id3 keep their defaults.
WAV_FILE Entry(int prompt, int volume) {
  WAV_FILE e;
  e.id = prompt;
  e.volume = volume;
  return e;
}

}  // namespace

void CAudio::SetPauseForTest(PauseFn fn) { g_pause.Set(fn); }

CAudio::CAudio(int id, CSpeaker* speaker, const char* name)
    : CDriver(id, name, "BB_DEBUG_AUDIO"), speaker_(speaker) {
  DrvTrace("CAudio(%d, %s, %s)", id, name, DrvTraceName(speaker));
  PrintIdentity();
  DrvDebug(3, "[QUEUE] Init Start\n");
  for (WAV_FILE& e : queue_) e = kEmpty;
  DrvDebug(3, "[QUEUE] Init End\n");
  // Started last, as the worker may read the queue as soon as it runs.
  Init();
}

CAudio::~CAudio() {
  Destroy();
  DrvDebug(3, "[QUEUE] Deinit Start\n");
  Clear();
  DrvDebug(3, "[QUEUE] Deinit End\n");
}

int CAudio::Init() { return StartThread<CAudio>(kPeriodMs); }

void CAudio::SetPromptPaths(PromptPathFn fn) { paths_.store(fn); }

// ---------------------------------------------------------------- queue

void CAudio::PushHead(int prompt, int volume) {
  // The caller holds queueLock_. With 3 entries, places 2, 1, 0 move to 3, 2, 1, from the back so
  // none is overwritten before it is copied. On a full queue the last entry is lost.
  int last = count_ < kQueueSize ? count_ : kQueueSize - 1;
  for (int i = last; i > 0; --i) queue_[i] = queue_[i - 1];
  queue_[0] = Entry(prompt, volume);
  if (count_ < kQueueSize) ++count_;
  DrvDebug(3, "[QUEUE] HighPriorityPush - top:%d, id:%d, volume:%d\n", count_, prompt, volume);
}

// The caller holds queueLock_ and passes a place below count_, which drops unchecked. Later
// entries close up, so play order is kept.
void CAudio::RemoveAt(int at) {
  for (int i = at; i < kQueueSize - 1; ++i) queue_[i] = queue_[i + 1];
  queue_[kQueueSize - 1] = kEmpty;
  --count_;
}

// Splits a record into one entry per prompt, all with its volume; -1 marks an unused place. Ids 5,
// -1, 7 append 5, then 7. A full queue gives up its oldest entry each time. Returns the new
// length.
int CAudio::Play(WAV_FILE wav) {
  std::lock_guard<std::mutex> lock(queueLock_);
  // The overflow line names the record's first prompt.
  for (int prompt : {wav.id, wav.id2, wav.id3}) {
    if (prompt == -1) continue;
    if (count_ == kQueueSize) {
      RemoveAt(0);
      DrvDebug(-1, "[QUEUE] Queue Overflow - top:%d, id:%d, volume:%d\n", count_, wav.id, wav.volume);
    }
    queue_[count_++] = Entry(prompt, wav.volume);
    DrvDebug(3, "[QUEUE] Push - top:%d, id:%d, volume:%d\n", count_, prompt, wav.volume);
  }
  return count_;
}

// Pushes in reverse, since each push lands at the head: 5, 6, 7 go in as 7, 6, 5 and are played as
// 5, 6, 7. A prompt already playing is not cut off.
int CAudio::HighPriorityPlay(WAV_FILE wav) {
  std::lock_guard<std::mutex> lock(queueLock_);
  for (int prompt : {wav.id3, wav.id2, wav.id})
    if (prompt != -1) PushHead(prompt, wav.volume);
  return count_;
}

bool CAudio::TakeNext(WAV_FILE* entry) {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (count_ == 0) return false;
  *entry = queue_[0];
  RemoveAt(0);
  DrvDebug(4, "[QUEUE] Pop - top:%d, id:%d, volume:%d\n", count_, entry->id, entry->volume);
  // A negative id or a volume of 0 or less uses the entry up unplayed; entries behind it wait for
  // the next Pass.
  if (entry->id < 0 || entry->volume <= 0) return false;
  // Starting, before the queue is seen empty: the waits see no idle gap
  // between the last entry's pop and its play.
  playStatus_ = 2;
  // Read under the lock Stop holds while counting, so a Stop has either cleared this entry already
  // or shows up later as a changed count.
  takenAt_ = stops_.load();
  return true;
}

// Both callbacks run with queueLock_ held, so they must not call methods that take it, such as
// Empty. logOne sees the lowered count_. Returns -1 for an empty queue, otherwise 1, even when
// nothing matched.
int CAudio::DeleteWhere(const char* what, bool all, const std::function<bool(const WAV_FILE&)>& match,
                        const std::function<void(const WAV_FILE& gone)>& logOne) {
  std::lock_guard<std::mutex> lock(queueLock_);
  DrvDebug(3, "[QUEUE] %s Start. top:%d\n", what, count_);
  if (count_ == 0) {
    DrvDebug(3, "[QUEUE] %s End\n", what);
    return -1;
  }
  // A later entry moves into the place examined, so it is examined again.
  for (int i = 0; i < count_;) {
    if (!match(queue_[i])) {
      ++i;
      continue;
    }
    WAV_FILE gone = queue_[i];
    RemoveAt(i);
    logOne(gone);
    if (!all) break;
  }
  return 1;
}

int CAudio::Delete(WAV_FILE wav) {
  return DeleteWhere("Delete", false, [&](const WAV_FILE& e) { return e.id == wav.id; }, [&](const WAV_FILE& gone) {
    DrvDebug(3, "[QUEUE] Delete - top:%d, id:%d, volume:%d\n", count_, wav.id, gone.volume);
  });
}

int CAudio::DeleteAll(WAV_FILE wav) {
  return DeleteWhere("Delete All", true, [&](const WAV_FILE& e) { return e.id == wav.id; }, [&](const WAV_FILE& gone) {
    DrvDebug(3, "[QUEUE] Delete All - top:%d, id:%d, volume:%d\n", count_, wav.id, gone.volume);
  });
}

// Both ends count: 10 to 12 removes 10, 11 and 12. A first above last removes nothing.
int CAudio::DeleteRange(WAV_FILE first, WAV_FILE last) {
  return DeleteWhere("DeleteRange", true, [&](const WAV_FILE& e) { return e.id >= first.id && e.id <= last.id; },
                     [&](const WAV_FILE&) {
                       DrvDebug(3, "[QUEUE] DeleteRange - top:%d, id:%d~%d\n", count_, first.id, last.id);
                     });
}

void CAudio::Clear() {
  std::lock_guard<std::mutex> lock(queueLock_);
  for (WAV_FILE& e : queue_) e = kEmpty;
  count_ = 0;
}

void CAudio::Print() {
  std::lock_guard<std::mutex> lock(queueLock_);
  if (count_ == 0) DrvDebug("[QUEUE] empty\n");
  for (int i = 0; i < count_; ++i)
    DrvDebug("[QUEUE] [%d/%d]th id:%d, volume:%d\n", i + 1, count_, queue_[i].id, queue_[i].volume);
}

// Returns the number of waiting entries, so 0 means empty. The prompt being played has left the
// queue and is not counted.
int CAudio::Empty() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return count_;
}

int CAudio::Busy() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return count_ > 0 ? 1 : 0;
}

std::vector<WAV_FILE> CAudio::Queued() {
  std::lock_guard<std::mutex> lock(queueLock_);
  return std::vector<WAV_FILE>(queue_, queue_ + count_);
}

int CAudio::PlayStatus() { return playStatus_; }

int CAudio::GetPlayID() { return playId_; }

void CAudio::SpeakerControl(int mode) { speakerControlMode_ = mode; }

void CAudio::AutoMute(int flag) { autoMute_ = flag; }

// ---------------------------------------------------------------- playing

void CAudio::Pass() {
  // A synchronous play runs in another thread.
  if (playStatus_ != 0) return;
  WAV_FILE entry;
  if (TakeNext(&entry)) PlayEntry(entry, true, false);
}

// Runs in the worker for queued entries and in the caller's thread for direct plays. Status 2
// means taken but not yet playing, 1 playing, 0 idle.
void CAudio::PlayEntry(const WAV_FILE& entry, bool setVolume, bool direct) {
  playStatus_ = 2;
  PromptPathFn paths = paths_.load();
  std::string path = paths ? paths(entry.id) : "";
  if (path.empty() || BoardAccess(path, F_OK) <= 0) {
    // Without this reset Pass would return early from then on, and the waits would time out.
    playStatus_ = 0;
    DrvDebug(-1, "File is not exist. ID:%d, volume:%d, path:%s\n", entry.id, entry.volume, path.c_str());
    return;
  }
  playId_ = entry.id;
  bool restore = false;
  // restore stays false without a speaker, so TempMute below needs no null check.
  if (setVolume && speaker_) restore = speaker_->SetTempVolume(entry.volume) > 0;
  RunPlayer(entry, path, direct);
  if (restore) speaker_->TempMute();
}

void CAudio::RunPlayer(const WAV_FILE& entry, const std::string& path, bool direct) {
  bool plain = direct || entry.id == kTurnOffPrompt || entry.id == kPowerOffPrompt;
  BoardCommand player(plain ? kPlayerName : kPlayer);
  if (plain) {
    player.Arg("-t").Arg("wav");
  } else {
    player.Argv0(kPlayerName).Arg("-twav");
  }
  player.Path(path);
  if (plain) playStatus_ = 1;
  bool started = false;
  unsigned takenAt = takenAt_.load();
  player.OnStart([&](int pid) {
    started = true;
    // The pid is published before stops_ is compared, while Stop counts first and reads the pid
    // after. Whichever comes second sees the other, so the player is ended either way.
    playerPid_ = pid;
    // A Stop since the entry was taken that found no player yet.
    if (stops_.load() != takenAt) kill(pid, SIGTERM);
    playStatus_ = 1;
    if (!plain) DrvDebug(1, "Play : aplay -v -t wav %s\n", path.c_str());
  });
  BoardResult r;
  player.Run(&r);
  playerPid_ = 0;
  if (!started) {
    // Only this entry is lost.
    int err = r.start_error;
    DrvDebug(-1, "fork error. pid:%d, error:%d(%s)\n", -1, err, strerror(err));
    playStatus_ = 0;
    playId_ = -1;
    return;
  }
  playStatus_ = 0;
  playId_ = -1;
  if (!plain) DrvDebug(1, "Stop - id:%d, volume:%d\n", entry.id, entry.volume);
}

int CAudio::Stop() {
  {
    // The queue is emptied before the player is ended; otherwise the worker could go straight on
    // to the next entry.
    std::lock_guard<std::mutex> lock(queueLock_);
    for (WAV_FILE& e : queue_) e = kEmpty;
    count_ = 0;
    ++stops_;
  }
  int pid = playerPid_.load();
  if (pid > 0) KillApp(kPlayerName, pid);
  DrvDebug(0, "Play Stopped\n");
  return 1;
}

// Bypasses the queue and holds the caller until the player ends. The request is dropped while
// another prompt is starting or playing.
void CAudio::DirectPlay(WAV_FILE wav) {
  if (playStatus_ != 0) return;
  takenAt_ = stops_.load();
  DrvDebug(1, "DirectPlay ID:%d\n", wav.id);
  if (wav.id < 0 || wav.volume < 1) {
    DrvDebug(-1, "Invalid Audio ID:%d\n", wav.id);
    return;
  }
  PlayEntry(Entry(wav.id, wav.volume), true, true);
  DrvDebug(1, "DirectPlay End\n");
}

void CAudio::DirectPlay2(int id) {
  if (id != kTurnOffPrompt || playStatus_ != 0) return;
  takenAt_ = stops_.load();
  PromptPathFn paths = paths_.load();
  DrvDebug(1, "DirectPlay2 ID: %d, %s\n", id, paths ? paths(id).c_str() : "");
  // Volume 1 only fills the record: with setVolume false the speaker is left as it is.
  PlayEntry(Entry(id, 1), false, true);
  DrvDebug(1, "DirectPlay2 End\n");
}

// ---------------------------------------------------------------- waits

int CAudio::Wait(int stepMs, int limitMs, bool forPlay) {
  DrvDebug(1, forPlay ? "Wait Play. Top:%d, Status:%d\n" : "Wait Stop. Top:%d, Status:%d\n", Empty(),
           playStatus_.load());
  // The monotonic clock: a clock setting neither ends nor stretches a wait.
  int64_t start = Clock_GetSystemElapseMSEC();
  int result = 0;
  while (true) {
    // Busy must be read before playStatus_. TakeNext sets status 2 before releasing the lock, so
    // once its pop is seen to empty the queue, the status is already non-zero.
    bool done = forPlay ? playStatus_ == 1 : !Busy() && playStatus_ == 0;
    if (done) {
      result = 1;
      break;
    }
    // Tested after done, so a condition met right at the limit still gives 1. WaitPlay, with steps
    // of 10 and a limit of 200, pauses about 20 times before giving 0.
    if (Clock_GetSystemElapseMSEC() - start >= limitMs) {
      DrvDebug(-1, forPlay ? "Wait Play...time out.\n" : "Wait Stop...time out.\n");
      break;
    }
    DrvDebug(4, "run Audio Wait\n");
    g_pause(stepMs);
  }
  DrvDebug(1, forPlay ? "Wait Play. Play Started(%d)\n" : "Wait End. Play Stopped(%d)\n", result);
  return result;
}

int CAudio::WaitEnd() { return Wait(100, kWaitLimitMs, false); }

int CAudio::WaitPowerOffEnd() { return Wait(10, kWaitLimitMs, false); }

int CAudio::WaitPlay() { return Wait(10, kWaitPlayLimitMs, true); }

// Queues ids 0 to 270 one at a time, waiting after each. WaitEnd's result is ignored, so a
// time-out only moves on to the next id; at 30 s each, the worst case is 8130 s. Returns 1
// whatever was played.
int CAudio::ResourceTest(int volume) {
  for (int id = 0; id < kPromptCount; ++id) {
    WAV_FILE wav;
    wav.id = id;
    wav.volume = volume;
    Play(wav);
    WaitEnd();
  }
  return 1;
}
