/*
 * Drives the player step by step so that a test sees every effect of a request before it goes on.
 * Send queues a message and Pump handles it along with whatever it sets off. Answers, log lines
 * and library calls then pile up until Answers, Take or ClearCalls removes them, so a test has to
 * clear what it does not want to count. StartVideo and Into do this clearing themselves. Media
 * must be scripted before the play request that reads it.
 */
#include "player_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ipc_helpers.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadplay/player_vp.h"

void PlayerTest::SetUp() {
  setenv("BB_DEBUG_PLAYER", "1", 1);
  ASSERT_GT(IPCMessageInit(1, "player-test"), 0);
  ASSERT_GT(SystemMessageInit(kPrivateKeyRoadPlay, kIpcNameRoadPlay), 0);
  ASSERT_GT(TimerInit("Player", PLAYER_TIMER_COUNT, PlayerTimerCallback), 0);
  // Held timers expire only through Fire, so no test depends on real time.
  TimerTestHold(1);
  pvxfake::Reset();
  root_.MakeDir("/mnt/mmc/Normal");
  out_ = std::make_unique<CaptureStdout>();
  PlayerDebugInit();
  PlayerInit(1);
  Pump();
  // Drops the calls made while starting, so that counts begin at zero.
  pvxfake::ClearCalls();
}

void PlayerTest::TearDown() {
  PLAYER_VP_DeInit();
  PlayerDebugDeInit();
  TimerDestroy();
  SystemMessageRemove();
  pvxfake::Reset();
  IPCMessageRemove();
  std::string rest = Take();
  // The captured lines hold the framework's report of a failure too.
  if (HasFailure()) fprintf(stderr, "---- captured output\n%s----\n", rest.c_str());
}

void PlayerTest::Send(int id) { SendBytes(id, nullptr, 0); }

void PlayerTest::SendInt(int id, int32_t value) { SendBytes(id, &value, sizeof value); }

void PlayerTest::SendBytes(int id, const void* data, int size) {
  IPC_MESSAGE m = IpcMake(3000, id);
  if (data) IpcPutRecord(&m, data, static_cast<size_t>(size));
  ASSERT_GT(IPCMessageSend(m), 0);
  Pump();
}

void PlayerTest::Pump() {
  for (;;) {
    // The fake can still be posting events, so an empty queue means the end only once it is idle.
    ASSERT_TRUE(pvxfake::WaitIdle());
    IPC_MESSAGE m;
    if (IPCMessageReceive(&m, 3000, 1) <= 0) return;
    PlayerHandleRequest(m);
  }
}

void PlayerTest::Fire(int timer) {
  // Fails for a stopped timer, so each Fire also checks that the timer runs.
  ASSERT_EQ(TimerTestFire(timer), 1) << "timer " << timer << " does not run";
  Pump();
}

std::vector<Answer> PlayerTest::Answers() {
  std::vector<Answer> out;
  IPC_MESSAGE m;
  while (IPCMessageReceive(&m, 2000, 1) > 0) {
    Answer a{m.id, m.size, {}};
    IpcGetRecord(m, &a.info);
    out.push_back(a);
  }
  return out;
}

std::vector<int> PlayerTest::AnswerIds() {
  std::vector<int> ids;
  for (const Answer& a : Answers()) ids.push_back(a.id);
  return ids;
}

Answer PlayerTest::Only() {
  std::vector<Answer> all = Answers();
  EXPECT_EQ(all.size(), 1u);
  // With several answers the test fails but goes on with the last one; with none it gets an empty
  // record.
  return all.empty() ? Answer{0, 0, {}} : all.back();
}

std::string PlayerTest::Take() {
  if (!out_) return log_;
  log_ += out_->Take();
  std::string text = log_;
  log_.clear();
  // Reading ends the capture, so a new one must follow or later lines would be lost.
  out_ = std::make_unique<CaptureStdout>();
  return text;
}

std::string PlayerTest::MakeFile(const std::string& name) {
  std::string path = "/mnt/mmc/Normal/" + name;
  root_.WriteFile(path, "recording");
  return path;
}

ROADPLAY_INFO PlayerTest::Request(const std::vector<std::string>& paths, int type) {
  ROADPLAY_INFO r;
  // Clears the whole record, padding included, as tests compare records byte by byte.
  memset(&r, 0, sizeof r);
  for (size_t i = 0; i < paths.size() && i < 4; ++i)
    snprintf(r.filePath[i], sizeof r.filePath[i], "%s", paths[i].c_str());
  r.playFileType = type;
  r.playSpeed = 1;
  r.pipPos = 1;
  r.pipType = 2;
  return r;
}

void PlayerTest::ScriptMedia(int tracks, uint32_t ms, uint64_t position) {
  std::vector<std::pair<int, int>> sizes(static_cast<size_t>(tracks), {640, 360});
  pvxfake::SetMediaInfo(0, pvxfake::MakeInfo(0, ms, sizes, {}));
  pvxfake::SetDuration(ms);
  pvxfake::SetPosition(position);
}

void PlayerTest::StartVideo(int tracks, uint32_t ms, uint64_t position) {
  ScriptMedia(tracks, ms, position);
  SendPlay(Request({MakeFile("front.avi")}));
  std::vector<Answer> a = Answers();
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.back().id, 2087);
  ASSERT_EQ(a.back().info.playStatus, 1);
  pvxfake::ClearCalls();
  Take();
}

void PlayerTest::Into(int state) {
  // A video request is refused while one plays, so any earlier play is stopped first.
  if (GetPlayerInfo().playStatus != 0) Send(3008);
  if (state >= 1) SendPlay(Request({MakeFile("front.avi")}));
  if (state == 0) {
    SendPlay(Request({MakeFile("front.avi")}));
    Send(3008);
  }
  if (state == 2) Send(3006);
  Answers();
  pvxfake::ClearCalls();
  Take();
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Goes on behind each match, so overlapping ones count once: "aa" is found twice in "aaaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}
