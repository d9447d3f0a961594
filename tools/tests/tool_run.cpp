/*
 * Gives each test its own board root and working folder, runs a tool there as a child process and
 * turns what it leaves behind into values to compare. Start sends the output to out.txt and asks
 * for a pipe dump in pipe.txt; WaitRunning watches for that dump and the signal handler, and Wait
 * reaps the child. RunAndStop chains these and parses the dump before it sends SIGINT. child_
 * holds the latest started process until Wait reaps it, so that TearDown can end one left over.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "board/board_spawn.h"
#include "board/host_file.h"

extern char** environ;

namespace toolt {

namespace {

constexpr const char* kCache = "/mnt/userdata/pvx";
constexpr auto kLimit = std::chrono::seconds(90);

// Asks done() before looking at the clock, so a condition that already holds returns without a
// sleep, and one that comes true during the last sleep still counts.
bool Until(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + kLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The mode is set by chmod because the mode given at creation is cut by the umask and has no
// effect on an existing file. The function must return void for the ASSERT macros, and a failed
// one leaves only this function.
void Copy(const std::string& from, const std::string& to, mode_t mode) {
  std::string data;
  ASSERT_EQ(HostReadWhole(from, &data), 1) << from;
  ASSERT_EQ(HostWriteWhole(to, data, O_WRONLY | O_CREAT | O_TRUNC, 0600), 1) << to;
  ASSERT_EQ(chmod(to.c_str(), mode), 0);
}

// Variables the tools read; the test's own values replace the caller's.
bool Ours(const std::string& entry) {
  // A prefix with "=" matches one variable; "PVX_" and "BB_DEBUG_" match whole families, so a
  // caller's trace or capture settings cannot change a test's result.
  for (const char* prefix : {"BB_ROOT=", "PVX_", "JNX_TRACE=", "BB_DEBUG_", "LSAN_OPTIONS="})
    if (entry.compare(0, strlen(prefix), prefix) == 0) return true;
  return false;
}

}  // namespace

bool Dump::Has(const std::string& plugin, const std::string& key) const {
  auto p = props.find(plugin);
  return p != props.end() && p->second.count(key) > 0;
}

std::string Dump::Value(const std::string& plugin, const std::string& key) const {
  if (!Has(plugin, key)) return "";
  const std::string& v = props.at(plugin).at(key);
  // Cuts the type off at the first space only, so a value with spaces stays whole: "9 0 0 800 480"
  // gives "0 0 800 480".
  return v.substr(v.find(' ') + 1);
}

int Dump::Type(const std::string& plugin, const std::string& key) const {
  return Has(plugin, key) ? atoi(props.at(plugin).at(key).c_str()) : -1;
}

Dump ParseDump(const std::string& text) {
  Dump d;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string what, a, b;
    words >> what >> a >> b;
    if (what == "plugin") d.plugins.push_back({a, b});
    if (what == "link") d.links.push_back({a, b});
    if (what == "property") {
      // property PLUGIN FORMAT KEY TYPE VALUE
      std::string key, rest;
      words >> key;
      std::getline(words, rest);
      // The rest of the line still starts with the space after the key and holds type and value
      // together. A key that comes twice for a plug-in keeps its last value.
      d.props[a][key] = rest.substr(rest.find_first_not_of(' '));
    }
  }
  return d;
}

void ExpectInOrder(const std::string& out, const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& text : texts) {
    size_t found = out.find(text, at);
    EXPECT_NE(found, std::string::npos) << "\"" << text << "\" in\n" << out;
    // The search position moves only on a match, past its end, so a missing text is reported once
    // and the later ones are still looked for.
    if (found != std::string::npos) at = found + text.size();
  }
}

void ToolTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  ASSERT_TRUE(work_.ok());
  ASSERT_EQ(HostMakeFolders(root_.Host("/dev"), 0755), 1);
  for (int n = 0; n < 4; ++n)
    ASSERT_EQ(HostWriteWhole(root_.Host("/dev/video" + std::to_string(n)), "camera " + std::to_string(n) + "\n",
                             O_WRONLY | O_CREAT | O_TRUNC, 0644),
              1);
  ASSERT_EQ(HostWriteWhole(work_.path() + "/lsan.supp", "leak:libx265.so\n", O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  ASSERT_EQ(HostMakeFolders(root_.Host(kCache), 0755), 1);
  std::string list;
  ASSERT_EQ(HostReadWhole(std::string(BB_LIB_DIR) + "/pvxplugins.list", &list), 1);
  std::istringstream names(list);
  std::string so;
  while (std::getline(names, so))
    if (!so.empty()) Copy(std::string(BB_LIB_DIR) + "/" + so, root_.Host(std::string(kCache) + "/" + so), 0755);
}

void ToolTest::TearDown() {
  // Still set when Wait ran out of time or a failed check left the test early.
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
}

pid_t ToolTest::Start(const std::string& tool, const std::vector<std::string>& args, const Env& env,
                      const std::string& argv0) {
  std::string file = Work(tool);
  struct stat st;
  // The copy is made once per test and used again by later runs. A given argv0 changes only the
  // name the tool sees, not the file that is run.
  if (stat(file.c_str(), &st) != 0) Copy(std::string(BB_BIN_DIR) + "/" + tool, file, 0755);
  // Output is appended and WaitRunning takes pipe.txt as a sign of life, so files from an earlier
  // run in the same test must go first.
  unlink(Work("out.txt").c_str());
  unlink(Work("pipe.txt").c_str());
  std::vector<std::string> argv{argv0.empty() ? "./" + tool : argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> vars;
  // The caller's entries are filtered out because appending alone would leave two entries of the
  // same name.
  for (char** e = environ; *e; ++e)
    if (!Ours(*e)) vars.push_back(*e);
  vars.push_back("BB_ROOT=" + root_.path());
  vars.push_back(std::string("PVX_PLGCACHE_PATH=") + kCache);
  vars.push_back("PVX_PIPE_DUMP=pipe.txt");
  // libx265 keeps blocks to the end of a sanitized process.
  vars.push_back("LSAN_OPTIONS=suppressions=" + work_.path() + "/lsan.supp");
  for (const auto& v : env) vars.push_back(v.first + "=" + v.second);
  // These arrays point into the strings of argv and vars, so neither vector may change from here
  // until the spawn.
  std::vector<char*> av, ev;
  for (auto& s : argv) av.push_back(&s[0]);
  av.push_back(nullptr);
  for (auto& s : vars) ev.push_back(&s[0]);
  ev.push_back(nullptr);
  BoardSpawnSetup setup;
  setup.stdout_append = Work("out.txt");
  setup.stderr_to_stdout = true;
  setup.dir = work_.path();
  pid_t pid = -1;
  int err = BoardSpawn(file, av.data(), ev.data(), setup, &pid);
  EXPECT_EQ(err, 0) << strerror(err);
  if (err != 0) return -1;
  child_ = pid;
  return pid;
}

int ToolTest::Wait(pid_t pid) {
  int status = 0;
  bool ended = Until([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) return -1000;
  // A reaped pid may be given to another process, so TearDown must not signal it.
  if (pid == child_) child_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
}

bool ToolTest::WaitRunning(pid_t pid) {
  auto caught = [pid] {
    std::string status;
    if (HostReadWhole("/proc/" + std::to_string(pid) + "/status", &status) != 1) return false;
    size_t at = status.find("SigCgt:");
    if (at == std::string::npos) return false;
    // SigCgt is a hexadecimal mask in which signal n has bit n - 1. SIGINT is 2, so a mask of 4002
    // shifted right by one is 2001, whose lowest bit is set: the signal is caught.
    unsigned long long mask = strtoull(status.c_str() + at + 7, nullptr, 16);
    return ((mask >> (SIGINT - 1)) & 1) != 0;
  };
  struct stat st;
  // Both conditions are needed: a SIGINT sent before the handler is in place would kill the tool,
  // and Wait would return -2 instead of its exit status.
  return Until([&] { return stat(Work("pipe.txt").c_str(), &st) == 0 && caught(); });
}

int ToolTest::RunToEnd(const std::string& tool, const std::vector<std::string>& args, const Env& env) {
  pid_t pid = Start(tool, args, env);
  return pid > 0 ? Wait(pid) : -1;
}

int ToolTest::RunAndStop(const std::string& tool, const std::vector<std::string>& args, Dump* dump, const Env& env,
                         bool twice) {
  pid_t pid = Start(tool, args, env);
  if (pid <= 0) return -1;
  if (!WaitRunning(pid)) {
    ADD_FAILURE() << tool << " did not come to run:\n" << Output();
    return -1;
  }
  std::string text;
  HostReadWhole(Work("pipe.txt"), &text);
  *dump = ParseDump(text);
  kill(pid, SIGINT);
  // Sent before Wait, while the pid cannot have been reused. Pending signals of one kind do not
  // queue, so the two may arrive as one.
  if (twice) kill(pid, SIGINT);
  return Wait(pid);
}

std::string ToolTest::Output() const {
  std::string text;
  HostReadWhole(work_.path() + "/out.txt", &text);
  return text;
}

bool ToolTest::WaitForSize(const std::string& name, long long size) {
  struct stat st;
  return Until([&] { return stat(Work(name).c_str(), &st) == 0 && st.st_size >= size; });
}

bool ToolTest::WaitFor(const std::function<bool()>& done) { return Until(done); }

int ToolTest::RunHost(const std::vector<std::string>& argv, std::string* out) {
  std::string file = Work("host_out.txt");
  unlink(file.c_str());
  std::vector<std::string> args = argv;
  std::vector<char*> av;
  for (auto& a : args) av.push_back(&a[0]);
  av.push_back(nullptr);
  BoardSpawnSetup setup;
  setup.stdout_append = file;
  setup.stderr_to_stdout = true;
  setup.dir = work_.path();
  pid_t pid = -1;
  // Unlike Start, this passes the caller's environment on unchanged.
  int err = BoardSpawn(argv[0], av.data(), environ, setup, &pid);
  if (err != 0) {
    *out = strerror(err);
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  out->clear();
  HostReadWhole(file, out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace toolt
