// The board simulator's engine, for boardsim and for tests in their own
// process.
//
//   sim::BoardOptions o;
//   o.config.bootgrace_s = 0.5;
//   sim::Board board(o);               // a fresh root under $TMPDIR, powered on
//   BoardSetRootForTest(board.root());
//   ... the code under test writes gpio228/value ...
//   size_t mark = 0;
//   EXPECT_TRUE(board.WaitEvent([](const sim::Event& e) { return e.Is("power", "power off"); }, 5000, &mark));
//
// The engine lays out the root (sim/layout.h), watches the files the board
// programs write (inotify on their folders), keeps the power, boot and reset
// models and the GPIO lines, plays the devices (one file each in
// sim/src/devices/, each registering its files, commands, events and status
// member), writes <root>/sim/events.jsonl and serves <root>/sim/ctl.sock. It
// only ever kills the process groups it started itself; the destructor stops
// its threads, switches the board off and removes a root it made (unless
// KEEP_BOARD=1).
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// Settings of the models (board.ini).
struct BoardConfig {
  double bootgrace_s = 10;  // a booting board stays on this long whatever line 228 says
  double supercap_s = 5;    // life on the supercapacitor after the supply is cut
  double bootdelay_s = 1;   // a reset boots again after this pause
  bool autoboot = true;     // ignition on or supply back boots a board that is off
  std::string tz = "UTC0";  // TZ of the board programs
  double aplay_speed = 1;   // the aplay stand-in plays at real time x this (0: at once)
  std::vector<std::pair<std::string, std::string>> env;  // more variables of the board programs
};

// board.ini: "key = value" lines, "#" comments, the sections [board] (the
// default) and [env] (environment of the board programs). 1, or -1 with
// *error set (the config is then unchanged).
int ParseBoardConfig(const std::string& text, BoardConfig* config, std::string* error);
// One [board] key. 1, or -1 with *error.
int SetBoardConfigValue(BoardConfig* config, const std::string& key, const std::string& value, std::string* error);

struct BoardOptions {
  // The board root (host folder): missing, empty or laid out before. Empty:
  // a fresh unique folder under $TMPDIR that the engine removes at the end.
  std::string root;
  BoardConfig config;
  // The board's first program as the board names it ("/mnt/blackbox/bin/roadctl"),
  // or a name found in the root's /mnt/blackbox/bin, /bin, /sbin, /usr/bin or
  // /usr/sbin. Empty: the board is powered without a program.
  std::string program;
  // Its arguments after argv[0].
  std::vector<std::string> program_args;
  // Serve <root>/sim/ctl.sock (the stand-ins ask for resets through it).
  bool serve_control = true;
  // The multi-call program linked as the root's stand-ins. Empty:
  // $BB_BIN_DIR/boardsim, else this program when it is boardsim.
  std::string standin_exe;
};

// One line of events.jsonl.
struct Event {
  size_t index = 0;  // 0 for the first event of the run
  double t = 0;      // seconds since the engine started (monotonic)
  std::string src;   // gpio, attr, watchdog, power, cmd, ...
  std::string json;  // the whole line

  // A member as text ("" when missing; numbers as written).
  std::string Str(const char* key) const;
  // A numeric member, or missing.
  long Int(const char* key, long missing = -1) const;
  bool Has(const char* key) const;
  // src equals src and the member "what" equals what.
  bool Is(const char* src, const char* what) const;
  // A gpio event: a write of value to line's value file.
  bool IsLineWrite(int line, int value) const;
};

// The outcome of one command: the answer line is {"ok":true}, with the
// member name: data when data is set, or {"ok":false,"error":...}.
struct Reply {
  bool ok = true;
  std::string error;
  std::string name;  // member of the answer that carries data
  std::string data;  // JSON text
  explicit operator bool() const { return ok; }
  std::string Text() const;
  static Reply Fail(const std::string& error);
  static Reply Data(const std::string& name, const std::string& json);
};

class Board {
 public:
  explicit Board(BoardOptions options = BoardOptions());
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // False when the root could not be laid out or the control socket taken
  // (error() says why); no thread runs then.
  bool ok() const;
  const std::string& error() const;
  const std::string& root() const;
  // root() + board path.
  std::string Host(const std::string& board_path) const;

  // One control line, as the socket takes it: every command, the devices'
  // too (board.Execute("acc off"), board.Execute("rear plug 1920")).
  Reply Execute(const std::string& line);

  // ---- Commands of the engine (the devices' commands go through Execute) ----
  Reply Status();                        // status
  // One hot-plug message as the kernel sends it, its strings separated by
  // line ends (tests: events of other devices).
  Reply Uevent(const std::string& text);
  Reply Reset(const std::string& why);   // reset [WHY]: power off, boot after bootdelay
  Reply Env(const std::string& name, const std::string& value);  // env NAME VALUE (next boot)
  // wait KIND PATTERN SECONDS (kinds event, console, call, file, gpio, power);
  // event matches start at *from (0 when null) and move it past the match.
  Reply Wait(const std::string& kind, const std::string& pattern, double seconds, size_t* from = nullptr);
  Reply LastEvents(int count);           // events [N]

  // ---- Observation ----
  // Waits until an event from *from on (0 when null) satisfies pred; moves
  // *from past it and fills *found. False after timeout_ms or when stopped.
  bool WaitEvent(const std::function<bool(const Event&)>& pred, int timeout_ms, size_t* from = nullptr,
                 Event* found = nullptr);
  size_t EventCount() const;
  std::vector<Event> Events() const;
  // Adds an event of the caller's (src "test"), e.g. to mark a point.
  void Note(const std::string& text);

  bool PowerOn() const;
  // Boots since the start (1 after the first).
  int Boots() const;
  // A line's value, -1 when it is absent.
  int Line(int number) const;
  // The process group of the running first program, or -1.
  pid_t ProgramGroup() const;
  // True once a `shutdown` command came (boardsim's daemon then ends).
  bool ShutdownRequested() const;
  // Waits for a shutdown command, up to timeout_ms (< 0: without limit).
  bool WaitShutdown(int timeout_ms);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
