// sim::Board: set-up, threads, the event log, and the power and boot models.
// The devices are in devices/ (device.h).
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "board/board_file.h"
#include "board/board_spawn.h"
#include "device.h"
#include "libcomponent/libcomponent.h"
#include "sim/control.h"
#include "sim/layout.h"
#include "sim/temp_root.h"
#include "sim_log.h"

// Runs one simulated board: its power and boot rules, the programs it starts, and the event log
// that the rest reports through. The state is guarded by mu, the event list by ev_mu, and Emit may
// be called with mu held, so mu is the outer of the two. Start lays out the root, sets the watches
// and boots before any thread runs. After that WatchLoop turns file writes into OnBoardWrite
// calls, TickLoop runs timed work and the power rules, and ReapLoop collects ended processes. Stop
// takes all this down again and also copes with a Start that failed half-way.
extern char** environ;

namespace sim {

namespace {

const char kEventLog[] = "/sim/events.jsonl";
const char kConsoleLog[] = "/sim/console.log";
const char kCallLog[] = "/sim/calls.jsonl";
// Limits only the list in memory, as the log file keeps every line. Indexes run on when old events
// are dropped, so the first one kept need not be 0.
constexpr size_t kEventsKept = 20000;
const char* const kProgramFolders[] = {"/mnt/blackbox/bin", "/bin", "/sbin", "/usr/bin", "/usr/sbin"};

bool IsExecutable(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(host.c_str(), X_OK) == 0;
}

std::string OwnProgram() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The first match wins: the given path as it is, then $BB_BIN_DIR if absolute, then this program
// itself. An empty result makes Start fail.
std::string StandinProgram(const std::string& given) {
  if (!given.empty()) return given;
  const char* bin = getenv("BB_BIN_DIR");
  if (bin && *bin == '/' && IsExecutable(std::string(bin) + "/boardsim")) return std::string(bin) + "/boardsim";
  std::string self = OwnProgram();
  // The 9 characters include the slash, so the whole base name must match: "/x/boardsim" passes,
  // "/x/myboardsim" does not.
  if (self.size() >= 9 && self.compare(self.size() - 9, 9, "/boardsim") == 0) return self;
  return "";
}

void WriteLine(int fd, const std::string& line) {
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

// ---------------------------------------------------------------- Event

std::string Event::Str(const char* key) const { return Json::Parse(json).Str(key); }

// A number written as a string counts as missing, and a fraction is cut off: 12.7 gives 12.
long Event::Int(const char* key, long missing) const {
  Json j = Json::Parse(json);
  json_object* v = j.Get(key);
  if (!v || !(json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double))) return missing;
  return static_cast<long>(json_object_get_int64(v));
}

bool Event::Has(const char* key) const { return Json::Parse(json).Get(key) != nullptr; }

bool Event::Is(const char* s, const char* what) const { return src == s && Str("what") == what; }

// The mere presence of "by", "bad" or "refused" rules an event out, whatever its value.
bool Event::IsLineWrite(int line, int value) const {
  return src == "gpio" && Int("line") == line && Str("file") == "value" && Int("value") == value && !Has("by") &&
         !Has("bad") && !Has("refused");
}

// ---------------------------------------------------------------- Reply

std::string Reply::Text() const {
  Json j;
  j.Set("ok", ok);
  if (!ok) {
    j.Set("error", error);
  } else if (!name.empty()) {
    // The data is parsed so that it nests as JSON instead of appearing as a quoted string: name
    // "count" with data "3" gives the number 3. The answer takes ownership of the parsed value.
    json_object_object_add(j.get(), name.c_str(), json_tokener_parse(data.c_str()));
  }
  return j.Text();
}

Reply Reply::Fail(const std::string& error) {
  Reply r;
  r.ok = false;
  r.error = error;
  return r;
}

Reply Reply::Data(const std::string& name, const std::string& json) {
  Reply r;
  r.name = name;
  r.data = json;
  return r;
}

// ---------------------------------------------------------------- Impl

Board::Impl::Impl(BoardOptions o) : opt(std::move(o)) {
  start_time = std::chrono::steady_clock::now();
  MakeDevices();
}

Board::Impl::~Impl() { Stop(); }

double Board::Impl::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
}

void Board::Impl::Emit(const char* src, Json fields) {
  Json line;
  double t = Now();
  line.SetFixed("t", t, 3);
  line.Set("src", src);
  json_object_object_foreach(fields.get(), key, value) {
    // json_object_object_add takes over one reference, so each value gets an extra one; fields
    // keeps and releases its own.
    json_object_object_add(line.get(), key, json_object_get(value));
  }
  Event e;
  e.t = t;
  e.src = src;
  e.json = line.Text();
  {
    // Index, file line and list entry are made under one lock, so the lines in the file stand in
    // index order even when several threads emit.
    std::lock_guard<std::mutex> lock(ev_mu);
    e.index = ev_next++;
    if (ev_fd >= 0) WriteLine(ev_fd, e.json + "\n");
    events.push_back(std::move(e));
    while (events.size() > kEventsKept) events.pop_front();
  }
  ev_cv.notify_all();
}

// The deadline is in seconds on the clock of Now(). Events already logged are searched before the
// time is checked, so a deadline in the past still works as a single look.
bool Board::Impl::WaitEvent(const std::function<bool(const Event&)>& pred, double deadline, size_t* from,
                            Event* found) {
  size_t cursor = from ? *from : 0;
  std::unique_lock<std::mutex> lock(ev_mu);
  while (true) {
    size_t first = events.empty() ? ev_next : events.front().index;
    // A cursor older than the oldest kept event moves up to it: with events 5000 to 24999 in the
    // list, cursor 100 becomes 5000 and the search starts at list position 0.
    if (cursor < first) cursor = first;
    for (size_t i = cursor - first; i < events.size(); ++i) {
      // pred runs with ev_mu held, so it must not emit an event or call EventCount() or Events(),
      // which would lock ev_mu again.
      if (pred(events[i])) {
        if (from) *from = events[i].index + 1;
        if (found) *found = events[i];
        return true;
      }
    }
    // Everything so far has been looked at, so the next round sees only new events. The caller's
    // cursor moves too, even on a time-out: a later wait with it does not find these events again.
    cursor = ev_next;
    if (from) *from = cursor;
    double left = deadline - Now();
    if (left <= 0 || stopping.load()) return false;
    // Stop sets stopping without holding ev_mu, so its wake-up can fall just before this wait
    // begins; the 50 ms slices bound the delay that causes.
    ev_cv.wait_for(lock, std::chrono::duration<double>(left < 0.05 ? left : 0.05));
  }
}

// On false, error is set and whatever was opened so far stays open; the Board constructor then
// calls Stop to release it.
bool Board::Impl::Start() {
  if (opt.root.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/bbsim.XXXXXX";
    // mkdtemp writes the unique name over the X's, so it needs a writable buffer with a closing
    // null.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
      error = "cannot make a board root under " + tmpl + ": " + strerror(errno);
      return false;
    }
    root = name.data();
    // Set only once the folder exists, because Stop deletes the root on the strength of this flag.
    made_root = true;
  } else {
    root = opt.root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
  }
  std::string exe = StandinProgram(opt.standin_exe);
  if (exe.empty()) {
    error = "no multi-call program for the stand-ins (set BB_BIN_DIR or standin_exe)";
    return false;
  }
  if (InitRoot(root, exe) <= 0) {
    error = "cannot lay out the board root " + root;
    return false;
  }
  if (!opt.program.empty()) {
    std::string found = FindProgram(opt.program);
    if (found.empty()) {
      error = "no program " + opt.program + " in the board root " + root;
      return false;
    }
    opt.program = found;
  }
  if (opt.serve_control) {
    // Taken before the logs are emptied: if another simulator serves this root, Start fails here
    // and leaves that one's logs alone.
    listen_fd = ListenControl(root, &error);
    if (listen_fd < 0) return false;
  }
  for (const char* log : {kEventLog, kConsoleLog, kCallLog}) {
    int fd = open(HostOf(log).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  ev_fd = open(HostOf(kEventLog).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (ev_fd < 0) {
    error = "cannot open " + HostOf(kEventLog) + ": " + strerror(errno);
    return false;
  }
  // Orphaned board processes come to us, so that their groups can be reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0 || pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot watch the board files: ") + strerror(errno);
    return false;
  }
  if (!StartI2c()) return false;
  {
    std::lock_guard<std::mutex> lock(mu);
    InitLines();
    StartUevents();
    // The watches are in place before Boot starts the program, so its first writes wait in the
    // inotify queue until WatchLoop runs.
    AddWatch(kGpioBase);
    for (auto& d : devices) d->Start();
    Json f;
    f.Set("what", "simulator start").Set("root", root);
    Emit("power", std::move(f));
    Boot("start");
  }
  // Set after the last step that can fail. Board::ok() returns it, and Stop powers off and kills
  // groups only when it is set.
  started = true;
  watcher = std::thread([this] { WatchLoop(); });
  ticker = std::thread([this] { TickLoop(); });
  reaper = std::thread([this] { ReapLoop(); });
  if (listen_fd >= 0) server = std::thread([this] { ServeLoop(); });
  i2c_thread = std::thread([this] { I2cLoop(); });
  return true;
}

void Board::Impl::Stop() {
  // Stop can be reached from a failed constructor, from ~Board and from ~Impl; only the first call
  // does the work.
  if (stopping.exchange(true)) return;
  if (wake_pipe[1] >= 0) {
    // Ends the poll in WatchLoop at once instead of after its 200 ms time-out.
    ssize_t w = write(wake_pipe[1], "x", 1);
    (void)w;
  }
  tick_cv.notify_all();
  ev_cv.notify_all();
  shut_cv.notify_all();
  // Shut down but not yet closed, so the descriptor number cannot be reused while the server
  // thread may still hold it.
  if (listen_fd >= 0) shutdown(listen_fd, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> lock(conn_mu);
    for (auto& c : conns) shutdown(c->fd, SHUT_RDWR);
  }
  if (server.joinable()) server.join();
  StopI2c();
  {
    std::lock_guard<std::mutex> lock(conn_mu);
    for (auto& c : conns) {
      if (c->thread.joinable()) c->thread.join();
      // Closed only after the connection's thread has ended, for the same reason as the listening
      // socket.
      close(c->fd);
    }
    conns.clear();
  }
  if (watcher.joinable()) watcher.join();
  if (ticker.joinable()) ticker.join();
  if (started) {
    std::lock_guard<std::mutex> lock(mu);
    if (power_on) PowerOff("simulator stopped");
    // Called even if the board was already off, as members of an earlier group may still be alive.
    KillGroups();
  }
  // Joined outside the block above, because the reaper takes mu itself and would never end while
  // this thread held it.
  if (reaper.joinable()) reaper.join();
  // The last members of the groups, killed above.
  for (int i = 0; i < 200 && !groups.empty(); ++i) {
    // Up to 200 rounds with 10 ms between them, about 2 s in all. No engine thread that changes
    // groups is left, so mu is not taken.
    for (auto it = groups.begin(); it != groups.end();) {
      siginfo_t si;
      memset(&si, 0, sizeof(si));
      // A killed process keeps its group in existence until it is waited for, so the ESRCH test
      // below succeeds only after this loop has collected the group's last member.
      while (waitid(P_PGID, static_cast<id_t>(*it), &si, WEXITED | WNOHANG) == 0 && si.si_pid != 0)
        memset(&si, 0, sizeof(si));
      if (kill(-*it, 0) != 0 && errno == ESRCH) {
        it = groups.erase(it);
      } else {
        ++it;
      }
    }
    if (!groups.empty()) usleep(10000);
  }
  if (listen_fd >= 0) {
    close(listen_fd);
    listen_fd = -1;
    // Reached only when this engine owns the socket, so a failed Start does not remove the socket
    // file of another simulator.
    unlink(HostOf(kControlSocket).c_str());
  }
  StopUevents();
  if (inotify_fd >= 0) close(inotify_fd);
  for (int& fd : wake_pipe)
    if (fd >= 0) close(fd);
  if (ev_fd >= 0) close(ev_fd);
  inotify_fd = ev_fd = wake_pipe[0] = wake_pipe[1] = -1;
  if (made_root) {
    const char* keep = getenv("KEEP_BOARD");
    if (keep && std::string(keep) == "1") {
      fprintf(stderr, "board root kept: %s\n", root.c_str());
    } else {
      RemoveTree(root);
    }
  }
}

// ---------------------------------------------------------------- power

void Board::Impl::CheckPower() {
  // Expects mu to be held. The order of the tests matters: an empty supercapacitor switches the
  // board off even while the hold line is up, and only then do grace, hold and ignition count.
  double now = Now();
  if (!power_on) {
    if (boot_pending_at >= 0 && now >= boot_pending_at) {
      // Cleared before the supply is looked at, so a boot that falls due without supply is dropped
      // and not tried again later.
      boot_pending_at = -1;
      if (supply_present) Boot("reset");
    }
    return;
  }
  bool hold = LineValue(kLineHold) == 1;
  if (hold && !hold_seen) {
    // Stays set until the next boot and ends the grace period for good. With a grace of 10 s and a
    // boot at 3.0, the board stays on until 13.0; if hold rises at 5.0 and falls at 7.0 with the
    // ignition off, it goes off at 7.0.
    hold_seen = true;
    Json f;
    f.Set("what", "hold raised");
    Emit("power", std::move(f));
  }
  if (!supply_present && cut_at >= 0 && now - cut_at >= opt.config.supercap_s) {
    PowerOff("supercapacitor empty");
    return;
  }
  bool grace = !hold_seen && now - boot_at < opt.config.bootgrace_s;
  bool vehicle = ign_switch && supply_present;
  if (grace || hold || vehicle) return;
  PowerOff(hold_seen ? "power hold low, ignition off" : "boot grace over, power hold low, ignition off");
}

void Board::Impl::Boot(const char* why) {
  power_on = true;
  boot_at = Now();
  hold_seen = false;
  ++boots;
  // The outputs fall to 0 before the program starts, so a hold level from the last run cannot be
  // taken for one raised in this boot.
  ResetOutputs();
  Json f;
  f.Set("what", "power on").Set("why", why).Set("boot", boots);
  Emit("power", std::move(f));
  if (!opt.program.empty()) StartProgram();
  // With no grace time and neither hold nor ignition, the board goes off again right here.
  CheckPower();
}

void Board::Impl::PowerOff(const std::string& why) {
  if (!power_on) return;
  // Cleared first, so that a nested call returns at the guard above.
  power_on = false;
  off_why = why;
  // The programs are killed before the devices, /tmp and the message queues are cleared, so that
  // they do not go on using them.
  KillGroups();
  for (auto& d : devices) d->PowerOff();
  ClearFolder(HostOf("/tmp"));
  IPCMessageRemoveRoot(root.c_str());
  ResetOutputs();
  Json f;
  f.Set("what", "power off").Set("why", why);
  Emit("power", std::move(f));
}

void Board::Impl::ResetBoard(const std::string& why) {
  if (!power_on) return;
  Json f;
  f.Set("what", "reset").Set("why", why);
  Emit("power", std::move(f));
  PowerOff("reset: " + why);
  // Only a reset plans a boot here; a plain power-off leaves the time at -1. A reset at 20.0 with
  // a 1 s delay boots at the first tick from 21.0 on.
  boot_pending_at = Now() + opt.config.bootdelay_s;
}

void Board::Impl::UpdateAcc(const char* by) {
  // The line is active low, and without supply it reads as ignition off whatever the switch says.
  int v = ign_switch && supply_present ? 0 : 1;
  if (LineValue(kLineAcc) != v) SetLineValue(kLineAcc, v, by);
}

void Board::Impl::ResetOutputs() {
  for (auto& kv : lines) {
    LineState& st = kv.second;
    // Inputs keep their level, since they show the world outside the board, which a power cycle
    // does not change.
    if (st.role != LineDir::kOut || !st.declared) continue;
    SetLineValue(st.number, 0, nullptr);
  }
  for (auto& d : devices) d->ResetOutputs();
}

// The time is on the clock of Now(). The function runs from a later Tick with mu held, so it must
// not lock mu.
void Board::Impl::Schedule(double at, std::function<void()> fn) { timed.push_back({at, std::move(fn)}); }

void Board::Impl::Tick() {
  double now = Now();
  // Due entries are moved out before any of them runs, because a function may call Schedule and
  // change timed. What it adds waits for the next tick, even if already due.
  std::vector<Timed> due;
  for (auto it = timed.begin(); it != timed.end();) {
    if (it->at <= now) {
      due.push_back(std::move(*it));
      it = timed.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
  for (Timed& t : due) t.fn();
  for (auto& d : devices) d->Tick(Now());
  // Comes last, so that the power rules judge the state the timed work and the devices have just
  // left.
  CheckPower();
}

Json Board::Impl::StatusJson() const {
  double now = Now();
  Json power;
  power.Set("on", power_on).Set("boots", boots);
  if (power_on) {
    power.SetFixed("since", boot_at, 3);
    power.SetFixed("grace_left", hold_seen ? 0.0 : std::max(0.0, opt.config.bootgrace_s - (now - boot_at)), 3);
  } else {
    power.Set("off_why", off_why);
  }
  power.Set("hold", LineValue(kLineHold) == 1).Set("hold_seen", hold_seen);
  power.Set("ignition", ign_switch && supply_present).Set("ignition_switch", ign_switch);
  power.Set("supply_present", supply_present).SetFixed("supply", supply_v, 2);
  if (!supply_present && cut_at >= 0)
    power.SetFixed("supercap_left", std::max(0.0, opt.config.supercap_s - (now - cut_at)), 3);
  if (boot_pending_at >= 0) power.SetFixed("boot_in", std::max(0.0, boot_pending_at - now), 3);
  power.Set("program", opt.program).Set("program_group", static_cast<int>(program_group));
  Json j;
  j.Set("power", std::move(power));
  for (const auto& d : devices) d->Status(&j);
  j.Set("i2c", I2cStatus());
  return j;
}

void Board::Impl::KillGroups() {
  pid_t own = getpgrp();
  for (pid_t g : groups) {
    // kill(-1, ...) would signal every process it may reach, and the engine's own group would take
    // the simulator down with it.
    if (g <= 1 || g == own) continue;
    // The group stays in groups until ReapLoop or Stop finds it gone; the mark in killed_groups
    // lets ReapLoop add "by": "power off" to its end event.
    if (kill(-g, SIGKILL) == 0) killed_groups.insert(g);
  }
  program_group = -1;
}

std::vector<std::string> Board::Impl::BoardEnvironment() const {
  // Later entries override earlier ones: these two, then the devices, the configuration, and last
  // extra_env. A TZ in the configuration's env list thus beats config.tz.
  std::vector<std::pair<std::string, std::string>> set{{"BB_ROOT", root}, {"TZ", opt.config.tz}};
  for (const auto& d : devices) d->Environment(&set);
  for (const auto& kv : opt.config.env) set.push_back(kv);
  for (const auto& kv : extra_env) set.push_back(kv);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string var = *e;
    std::string name = var.substr(0, var.find('='));
    bool replaced = false;
    for (const auto& kv : set)
      if (kv.first == name) replaced = true;
    if (!replaced) env.push_back(var);
  }
  // The last setting of a name wins.
  for (size_t i = 0; i < set.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < set.size(); ++j)
      if (set[j].first == set[i].first) later = true;
    if (!later) env.push_back(set[i].first + "=" + set[i].second);
  }
  return env;
}

// Gives a board path, not a host path, or "" when nothing executable is found. An absolute name is
// checked only where it points; a bare name takes the first folder that has it.
std::string Board::Impl::FindProgram(const std::string& program) const {
  if (program.empty()) return "";
  if (program[0] == '/') return IsExecutable(HostOf(program)) ? program : "";
  for (const char* dir : kProgramFolders) {
    std::string path = std::string(dir) + "/" + program;
    if (IsExecutable(HostOf(path))) return path;
  }
  return "";
}

pid_t Board::Impl::LaunchProgram(const std::string& program, const std::vector<std::string>& args, const char* what,
                                 std::string* failure) {
  std::string host = HostOf(program);
  // The program sees its board path as argv[0], while the file executed is the host path.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = BoardEnvironment();
  std::vector<char*> argv_p, env_p;
  // These pointers lead into the strings of argv and env, which must not change until BoardSpawn
  // has returned.
  for (std::string& a : argv) argv_p.push_back(&a[0]);
  argv_p.push_back(nullptr);
  for (std::string& e : env) env_p.push_back(&e[0]);
  env_p.push_back(nullptr);

  BoardSpawnSetup setup;
  setup.stdout_append = HostOf(kConsoleLog);
  setup.stderr_to_stdout = true;
  setup.dir = root;
  setup.new_group = true;
  pid_t pid = -1;
  int err = BoardSpawn(host, argv_p.data(), env_p.data(), setup, &pid);
  Json f;
  f.Set("what", what).Set("program", program);
  if (err != 0) {
    f.Set("error", strerror(err));
    Emit("power", std::move(f));
    kSimLog.Print(-1, "LaunchProgram: %s: %s\n", host.c_str(), strerror(err));
    if (failure) *failure = strerror(err);
    return -1;
  }
  // The child leads its own group, so its pid is also the group id that KillGroups and ReapLoop
  // use. The set is shared with the reaper, so the caller must hold mu.
  groups.insert(pid);
  f.Set("pid", static_cast<int>(pid));
  Emit("power", std::move(f));
  return pid;
}

bool Board::Impl::StartProgram() {
  pid_t pid = LaunchProgram(opt.program, opt.program_args, "boot", nullptr);
  if (pid < 0) return false;
  program_group = pid;
  return true;
}

// ---------------------------------------------------------------- threads

void Board::Impl::TickLoop() {
  std::unique_lock<std::mutex> lock(mu);
  while (!stopping.load()) {
    Tick();
    // The wait releases mu; during Tick itself the other threads are kept out.
    tick_cv.wait_for(lock, std::chrono::milliseconds(10));
  }
}

void Board::Impl::ReapLoop() {
  while (!stopping.load()) {
    std::vector<pid_t> list;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Works on a copy, so that mu is not held during the system calls.
      list.assign(groups.begin(), groups.end());
    }
    for (pid_t g : list) {
      siginfo_t si;
      while (true) {
        // waitid succeeds with si_pid 0 when nobody has ended yet, so the field has to be cleared
        // before each call.
        memset(&si, 0, sizeof(si));
        if (waitid(P_PGID, static_cast<id_t>(g), &si, WEXITED | WNOHANG) != 0 || si.si_pid == 0) break;
        // Other members of the group are collected silently; only the end of its leader makes an
        // event.
        if (si.si_pid != g) continue;
        std::lock_guard<std::mutex> lock(mu);
        bool killed = killed_groups.count(g) != 0;
        Json f;
        f.Set("what", "program ended").Set("pid", static_cast<int>(g));
        if (si.si_code == CLD_EXITED) {
          f.Set("status", si.si_status);
        } else {
          f.Set("signal", si.si_status);
        }
        if (killed) f.Set("by", "power off");
        Emit("power", std::move(f));
        // Compared first, because the board may have booted again by now and program_group may
        // already name the new program.
        if (program_group == g) program_group = -1;
      }
      // A group outlives its leader while any member is left, so it is forgotten only when no
      // process in it remains.
      if (kill(-g, 0) != 0 && errno == ESRCH) {
        std::lock_guard<std::mutex> lock(mu);
        groups.erase(g);
        killed_groups.erase(g);
      }
    }
    usleep(20000);
  }
}

void Board::Impl::WatchLoop() {
  alignas(struct inotify_event) char buf[16384];
  while (!stopping.load()) {
    struct pollfd p[2] = {{inotify_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int n = poll(p, 2, 200);
    if (n < 0 && errno != EINTR) break;
    if (stopping.load()) break;
    if (n <= 0 || !(p[0].revents & POLLIN)) continue;
    ssize_t len = read(inotify_fd, buf, sizeof(buf));
    if (len <= 0) continue;
    std::lock_guard<std::mutex> lock(mu);
    for (char* at = buf; at < buf + len;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(at);
      // Records vary in length with the name, and the step is taken before any continue below so
      // that each path moves on.
      at += sizeof(struct inotify_event) + ev->len;
      // Tested before the lookup, since an overflow record belongs to no watch and would be
      // skipped there.
      if (ev->mask & IN_Q_OVERFLOW) {
        Json f;
        f.Set("what", "watch overflow");
        Emit("sim", std::move(f));
        continue;
      }
      auto dir = watch_dirs.find(ev->wd);
      if (dir == watch_dirs.end()) continue;
      if (ev->mask & IN_IGNORED) {
        watch_dirs.erase(dir);
        continue;
      }
      std::string name = ev->len ? ev->name : "";
      if (name.empty()) continue;
      std::string key = dir->second + "/" + name;
      // Both halves of a rename carry the same cookie. Moving ".value.sim.7" to "value" stores the
      // cookie here, and the IN_MOVED_TO that follows is then not taken for a write by a board
      // program.
      if (ev->mask & IN_MOVED_FROM) {
        // "." + name + ".sim." ...: the simulator's own replace.
        if (name[0] == '.' && name.find(".sim.") != std::string::npos) own_cookies.insert(ev->cookie);
        continue;
      }
      if (ev->mask & IN_MOVED_TO) {
        if (own_cookies.erase(ev->cookie)) continue;
        OnBoardWrite(dir->second, name);
        continue;
      }
      if (ev->mask & IN_MODIFY) {
        // Only remembered until the file is closed, so several writes through one open count as
        // one board write.
        modified.insert(key);
        continue;
      }
      // A file opened for writing and closed without a change has no entry in modified and is
      // ignored.
      if ((ev->mask & IN_CLOSE_WRITE) && modified.erase(key)) OnBoardWrite(dir->second, name);
    }
  }
}

bool Board::Impl::AddWatch(const std::string& board_dir, const std::string& as) {
  int wd = inotify_add_watch(inotify_fd, HostOf(board_dir).c_str(),
                             IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_MODIFY | IN_ONLYDIR);
  if (wd < 0) {
    kSimLog.Print(-1, "AddWatch: %s: %s\n", HostOf(board_dir).c_str(), strerror(errno));
    return false;
  }
  // The kernel gives the same number for a folder already watched, so a second call replaces the
  // reported name instead of adding a watch.
  watch_dirs[wd] = as.empty() ? board_dir : as;
  return true;
}

void Board::Impl::RemoveWatch(const std::string& board_dir) {
  for (auto it = watch_dirs.begin(); it != watch_dirs.end(); ++it) {
    // Compares with the reported name, so a folder added with "as" has to be removed under that
    // name.
    if (it->second == board_dir) {
      inotify_rm_watch(inotify_fd, it->first);
      // Events of this watch still in the queue find no entry in WatchLoop and are skipped.
      watch_dirs.erase(it);
      return;
    }
  }
}

// ---------------------------------------------------------------- Board

Board::Board(BoardOptions options) : impl_(new Impl(std::move(options))) {
  impl_->owner = this;
  if (!impl_->Start()) {
    kSimLog.Print(-1, "Board: %s\n", impl_->error.c_str());
    impl_->Stop();
  }
}

Board::~Board() { impl_->Stop(); }

bool Board::ok() const { return impl_->started; }
const std::string& Board::error() const { return impl_->error; }
const std::string& Board::root() const { return impl_->root; }
std::string Board::Host(const std::string& board_path) const { return impl_->HostOf(board_path); }

Reply Board::Execute(const std::string& line) { return impl_->Run(line, &impl_->exec_cursor); }

bool Board::WaitEvent(const std::function<bool(const Event&)>& pred, int timeout_ms, size_t* from, Event* found) {
  // Milliseconds become a point on the engine's clock: 5000 at 2.5 s gives a deadline of 7.5.
  return impl_->WaitEvent(pred, impl_->Now() + timeout_ms / 1000.0, from, found);
}

size_t Board::EventCount() const {
  std::lock_guard<std::mutex> lock(impl_->ev_mu);
  // Counts dropped events too, so the result can serve as a cursor that matches only events from
  // now on.
  return impl_->ev_next;
}

std::vector<Event> Board::Events() const {
  std::lock_guard<std::mutex> lock(impl_->ev_mu);
  return std::vector<Event>(impl_->events.begin(), impl_->events.end());
}

void Board::Note(const std::string& text) {
  Json f;
  f.Set("what", text);
  impl_->Emit("test", std::move(f));
}

bool Board::PowerOn() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->power_on;
}

int Board::Boots() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->boots;
}

int Board::Line(int number) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->LineValue(number);
}

pid_t Board::ProgramGroup() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->program_group;
}

bool Board::ShutdownRequested() const { return impl_->shutdown_req.load(); }

bool Board::WaitShutdown(int timeout_ms) {
  std::unique_lock<std::mutex> lock(impl_->shut_mu);
  auto done = [this] { return impl_->shutdown_req.load() || impl_->stopping.load(); };
  if (timeout_ms < 0) {
    impl_->shut_cv.wait(lock, done);
  } else {
    impl_->shut_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
  }
  // Stopping the engine also ends the wait, but the result is true only if a shutdown was asked
  // for.
  return impl_->shutdown_req.load();
}

}  // namespace sim
