// The recorder's own tool makes the recording; the player opens it by its
// board path.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "player_fixture.h"

namespace pvxtest {
namespace {

class AcceptanceTest : public PlayerTest {
 protected:
  // recsynth under this board root: the files it printed.
  std::vector<std::string> Recsynth(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    std::string exe = std::string(BB_BIN_DIR) + "/recsynth", env = "BB_ROOT=" + root_.path();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      putenv(const_cast<char*>(env.c_str()));
      std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> files;
    size_t at = 0;
    for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
      if (nl > at) files.push_back(out.substr(at, nl - at));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? files : std::vector<std::string>();
  }
};

TEST_F(AcceptanceTest, ARecordingOfTheRecorderPlaysSeeksAndItsCutCopyEnds) {
  std::vector<std::string> files = Recsynth(
      {"--channels", "2", "--size", "640x360", "--seconds", "10", "--out", "/mnt/mmc/Normal", "--fast"});
  ASSERT_EQ(files.size(), 1u);
  const std::string& path = files[0];
  ASSERT_EQ(path.rfind("/mnt/mmc/Normal/", 0), 0u) << path;
  int64_t first = FirstCode(path, 0);
  ASSERT_GE(first, 0);

  ASSERT_NE(NewPlayer(), nullptr);
  ASSERT_EQ(SetMedia({path}), PVXPLAYER_OK);
  log_.on_frame = [this](const Entry& e) {
    if (e.track == 0 && e.index == 1) {
      EXPECT_EQ(PVXPLAYER_Seek(player_, 1, 5000), PVXPLAYER_OK);
    }
  };
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  std::vector<Entry> after = log_.FramesAfterPos(0);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.front().code, first + 150);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);

  std::string cut = CutCopy(path, 0.6);
  ASSERT_FALSE(cut.empty());
  log_.on_frame = nullptr;
  log_.Clear();
  ASSERT_EQ(SetMedia({cut}), PVXPLAYER_OK);
  ASSERT_EQ(PVXPLAYER_Play(player_), PVXPLAYER_OK);
  ASSERT_TRUE(log_.WaitForEvent(PVX_EVT_EOS));
  ASSERT_EQ(PVXPLAYER_Stop(player_, 0), PVXPLAYER_OK);
  EXPECT_EQ(log_.Count(PVX_EVT_EOS), 1u);
  EXPECT_EQ(log_.Count(PVX_EVT_ERR), 0u);
  std::vector<Entry> frames = log_.Frames(0);
  ASSERT_GT(frames.size(), 150u);
  EXPECT_EQ(frames.back().code, first + int64_t(frames.size()) - 1);
}

}  // namespace
}  // namespace pvxtest
