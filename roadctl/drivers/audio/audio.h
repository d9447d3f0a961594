// CAudio: the voice-prompt player (id 0, "Audio Driver"). Callers queue
// prompts by number with a volume; the worker thread takes them from a
// 20-entry queue one at a time, sets the speaker's temporary volume, plays
// the prompt's WAV file with "aplay" through the board runner and restores
// the speaker afterwards. The prompt files' paths are handed to it
// (SetPromptPaths); the waits run on the monotonic clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/base/driver.h"

class CSpeaker;

// Up to three prompts at one volume; -1 for none. An entry of volume 0 or
// less is not played. 16 bytes, passed by value.
struct WAV_FILE {
  int32_t id = -1;
  int32_t id2 = -1;
  int32_t id3 = -1;
  int32_t volume = 0;
};
static_assert(sizeof(WAV_FILE) == 16, "WAV_FILE is 16 bytes");

class CAudio : public CDriver {
 public:
  static constexpr int kQueueSize = 20;
  // The board path of a prompt's file, "" for none.
  using PromptPathFn = std::string (*)(int id);
  // The waits' pause; tests step a test clock with it.
  using PauseFn = void (*)(int ms);

  CAudio(int id, CSpeaker* speaker, const char* name);
  ~CAudio() override;
  // Starts the worker thread (2 ms period).
  int Init() override;
  // One period of the worker: takes the next entry and plays it.
  void Pass();

  void SetPromptPaths(PromptPathFn fn);

  // Appends each of id, id2, id3 that is not -1 (a full queue drops its
  // head first): the count afterwards.
  int Play(WAV_FILE wav);
  // Puts the prompts at the head in their order (a full queue loses its
  // tail): the count afterwards.
  int HighPriorityPlay(WAV_FILE wav);
  // The first queued entry of wav.id / every one / every one with an id in
  // first.id..last.id removed: 1, or -1 when the queue is empty.
  int Delete(WAV_FILE wav);
  int DeleteAll(WAV_FILE wav);
  int DeleteRange(WAV_FILE first, WAV_FILE last);
  // Empties the queue and ends the prompt playing now (only this driver's
  // player): 1.
  int Stop();
  // Empties the queue.
  void Clear();
  // Logs the queued entries.
  void Print();
  // The number of queued entries.
  int Empty();
  // 1 while entries are queued.
  int Busy();
  // 0 idle, 2 starting, 1 playing.
  int PlayStatus();
  // The prompt being played, -1 when idle.
  int GetPlayID();
  // Until the queue is empty and nothing plays: 100 ms steps, at most 30 s;
  // 1 done, 0 timed out. WaitPowerOffEnd the same with 10 ms steps.
  int WaitEnd();
  int WaitPowerOffEnd();
  // Until a prompt plays: 10 ms steps, at most 200 ms; 1 started, 0 timed out.
  int WaitPlay();
  // Every prompt 0..270 alone at volume, waiting for each: 1.
  int ResourceTest(int volume);
  // Stored only.
  void SpeakerControl(int mode);
  void AutoMute(int flag);
  int GetSpeakerControl() const { return speakerControlMode_; }
  int GetAutoMute() const { return autoMute_; }
  // The first prompt of wav played in the caller's thread (nothing while
  // another plays); DirectPlay2 plays prompt 1 alone at the speaker's level.
  void DirectPlay(WAV_FILE wav);
  void DirectPlay2(int id);

  // The queued entries in their order.
  std::vector<WAV_FILE> Queued();
  static void SetPauseForTest(PauseFn fn);

 private:
  void PushHead(int prompt, int volume);
  // Pops the next entry: true for one to play (the status is then 2),
  // false for none or one dropped (id below 0, volume 0 or less).
  bool TakeNext(WAV_FILE* entry);
  // Removes entry at from the queue (lock held).
  void RemoveAt(int at);
  // The entries that match (the first, or all), each logged after it went:
  // 1, or -1 for an empty queue (its start and end lines "[QUEUE] what ...").
  int DeleteWhere(const char* what, bool all, const std::function<bool(const WAV_FILE&)>& match,
                  const std::function<void(const WAV_FILE& gone)>& logOne);
  // Steps 4 to 8 of a play: file check, temporary volume, the player, the
  // speaker restored. setVolume: the entry's volume goes to the speaker;
  // direct: a synchronous play ("aplay -t wav FILE").
  void PlayEntry(const WAV_FILE& entry, bool setVolume, bool direct);
  // Runs the player for the file and waits for its end.
  void RunPlayer(const WAV_FILE& entry, const std::string& path, bool direct);
  int Wait(int stepMs, int limitMs, bool forPlay);

  CSpeaker* speaker_;
  std::atomic<PromptPathFn> paths_{nullptr};
  std::mutex queueLock_;
  WAV_FILE queue_[kQueueSize];
  int count_ = 0;
  std::atomic<int32_t> playStatus_{0};
  std::atomic<int32_t> playId_{-1};
  std::atomic<int> playerPid_{0};
  // Stop calls so far, and their count when the playing entry was taken.
  std::atomic<unsigned> stops_{0};
  std::atomic<unsigned> takenAt_{0};
  std::atomic<int32_t> speakerControlMode_{1};
  std::atomic<int32_t> autoMute_{0};
};
