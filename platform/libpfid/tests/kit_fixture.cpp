/*
 * Prepares a kit session for the tests and runs the command-line tools for them. SetUp only writes
 * the dictionaries into the temporary root, so a test has to call Start itself before Analyse, and
 * may call it again with other options. Frame renders a picture at the scene's size, and Start and
 * Analyse pass that same size on, which keeps the buffer and the kit's configuration in step.
 * RunTool works apart from the kit: it starts a child process and gathers its output and exit
 * status.
 */
#include "kit_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "pfid_dicts/dicts.h"

extern char** environ;

namespace facekit {

void KitTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  std::string err;
  ASSERT_TRUE(pfid_dicts::WriteDictionaries(DictDir(), &err)) << err;
}

void KitTest::Start(uint32_t detect_mode, uint32_t min_face_width) {
  pfid_tools::KitOptions o;
  o.width = uint32_t(scene_.width);
  o.height = uint32_t(scene_.height);
  o.detect_mode = detect_mode;
  o.min_face_width = min_face_width;
  ASSERT_EQ(kit_.Start(DictDir(), o), PFID_OK);
}

std::vector<uint8_t> KitTest::Frame(const std::string& pose, int n) {
  facegen::Pose p;
  std::string err;
  EXPECT_TRUE(facegen::ParsePose(pose, &p, &err)) << err;
  std::vector<uint8_t> grey(size_t(scene_.width) * scene_.height);
  // The time is in seconds at 10 fps: frame 25 is drawn as at 2.5 s.
  facegen::Render(scene_, p, n / 10.0, uint32_t(n), grey.data());
  return grey;
}

pfid_tools::FrameResult KitTest::Analyse(const std::vector<uint8_t>& grey) {
  return kit_.Analyse(grey.data(), uint32_t(scene_.width), uint32_t(scene_.height));
}

double Ratio(const pfid_eye_measure& m) { return m.a ? double(m.b) / m.a : 0; }

RunResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  RunResult r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> envs = env;  // these replace the inherited ones of the same name
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // Compares up to and including the '=', so "BB_ROOT=/x" replaces an inherited BB_ROOT but
    // leaves a BB_ROOT2 alone.
    for (const std::string& x : env) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) envs.push_back(entry);
  }
  // These pointers reach into argv and envs, so neither may change until the spawn is done.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // While the parent holds a write end, the read loop below would never see the end of the output.
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    // The output is drained before the wait: a child that fills the pipe would otherwise block and
    // never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) r.out.append(buf, size_t(n));
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // A death by signal follows the shell's convention: signal 9 gives 137. A pipe or spawn that
    // fails leaves the status at -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  close(fds[0]);
  return r;
}

std::string Tool(const std::string& name) { return std::string(BB_BIN_DIR) + "/" + name; }

}  // namespace facekit
