// The process's tests: a fresh board root with its queues, the timers held
// (fired by the test), the scripted player library, the log captured at
// level 1 and the player started. Requests go through queue 3000 and are
// handled on the test's thread; answers are read from queue 2000 as the GUI
// would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ipc_message.h"
#include "common/records_player.h"
#include "pvxplayer_fake.h"
#include "roadplay/player.h"
#include "test_support.h"

struct Answer {
  int id;
  int size;
  ROADPLAY_INFO info;
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Queues a request and handles everything that waits on queue 3000 (the
  // fake's events included) until it is empty.
  void Send(int id);
  void SendInt(int id, int32_t value);
  void SendBytes(int id, const void* data, int size);
  void SendPlay(const ROADPLAY_INFO& request) { SendBytes(3005, &request, sizeof request); }
  void Pump();
  // A held timer's expiry, handled.
  void Fire(int timer);
  // Every answer waiting on queue 2000, oldest first; their ids.
  std::vector<Answer> Answers();
  std::vector<int> AnswerIds();
  // The one answer waiting (fails the test otherwise).
  Answer Only();
  // The log since the start or the last Take.
  std::string Take();

  // A file of the card, and a request that plays it (video, speed 1, layout 2).
  std::string MakeFile(const std::string& name);
  ROADPLAY_INFO Request(const std::vector<std::string>& paths, int type = 0);
  // What the fake reports for a file of that many 640x360 tracks.
  void ScriptMedia(int tracks, uint32_t ms, uint64_t position = 0);
  // Plays a video of tracks tracks and ms length to its 2087.
  void StartVideo(int tracks = 2, uint32_t ms = 60000, uint64_t position = 0);
  // Brings the player into a state with a 2-track video (as scripted
  // before): 0 stopped after a play, 1 playing, 2 paused. Answers and calls
  // are forgotten.
  void Into(int state);
  // Library calls of that name since the last ClearCalls.
  size_t CallCount(const std::string& name) { return pvxfake::CallsNamed(name).size(); }

  UseTempRoot root_;
  std::unique_ptr<CaptureStdout> out_;
  std::string log_;
};

int Count(const std::string& text, const std::string& part);
