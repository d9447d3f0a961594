// The parser of the control lines that the socket, Execute and scenarios
// use: the engine's own commands (status, mark, shutdown, reset, env, wait,
// events, i2c), and the devices' commands by their first word.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "device.h"
#include "sim/standin.h"

namespace sim {

namespace {

// Turns one text line into one action on the board and one Reply. Run splits the line with
// SplitCommand, tries the built-in words first and then asks the devices in turn. A wait goes
// through Board::Wait to WaitFor, which hands events to WaitEvent and for other kinds builds a
// check that it repeats until it holds, time runs out or the board is stopping. The event cursor
// belongs to the caller: mark sets it and event waits pass it on.
bool ValidEnvName(const std::string& name) {
  if (name.empty() || name == "BB_ROOT" || isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!(isupper(static_cast<unsigned char>(c)) || isdigit(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// In seconds. Run and WaitFor both hold to this limit, and WaitFor's error text spells out the
// same 3600.
constexpr double kMaxWait = 3600;

}  // namespace

// Walks the line once with two flags: quoted between double quotes, in_word once a word has begun.
// Quotes may open and close inside a word, so ab"c d"e is the single word abc de. On false, *words
// may already hold the words before the open quote.
bool SplitCommand(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  std::string cur;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // A backslash escapes the next character only inside quotes; elsewhere it is an ordinary
      // character. Stepping i past the escaped one keeps \" from ending the quoted part.
      if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      // Setting in_word here makes "" count as an empty word instead of vanishing.
      quoted = in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (in_word) words->push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (quoted) return false;
  // The last word has no blank after it to push it.
  if (in_word) words->push_back(cur);
  return true;
}

// ---------------------------------------------------------------- commands

// ---------------------------------------------------------------- engine commands

Reply Board::Status() {
  SIM_COMMAND_LOCK(*impl_);
  return Reply::Data("status", impl_->StatusJson().Text());
}

Reply Board::Reset(const std::string& why) {
  SIM_COMMAND_LOCK(*impl_);
  if (!impl_->power_on) return Reply::Fail("reset: the board is off");
  impl_->LogCommand(why.empty() ? "reset" : "reset " + why);
  impl_->ResetBoard(why.empty() ? "command" : why);
  return Reply();
}

Reply Board::Env(const std::string& name, const std::string& value) {
  if (!ValidEnvName(name)) return Reply::Fail("env: NAME of capitals, digits and _ (not BB_ROOT)");
  // An environment string ends at its first NUL, so such a value would be cut short.
  if (value.find('\0') != std::string::npos) return Reply::Fail("env: bad value");
  SIM_COMMAND_LOCK(*impl_);
  impl_->LogCommand("env " + name + " " + value);
  // A known name keeps its place and gets the new value; a new name goes to the end.
  for (auto& kv : impl_->extra_env) {
    if (kv.first == name) {
      kv.second = value;
      return Reply();
    }
  }
  impl_->extra_env.emplace_back(name, value);
  return Reply();
}

// Unlike Status, Reset and Env, this takes no SIM_COMMAND_LOCK itself, as a wait can last an hour.
Reply Board::Wait(const std::string& kind, const std::string& pattern, double seconds, size_t* from) {
  return impl_->WaitFor(kind, pattern, seconds, from);
}

Reply Board::LastEvents(int count) {
  if (count < 1 || count > 1000) return Reply::Fail("events: N must be 1 to 1000");
  Json list = Json::Array();
  {
    std::lock_guard<std::mutex> lock(impl_->ev_mu);
    size_t n = impl_->events.size();
    // Compared before subtracting because size_t cannot go below zero: with a count of 50, 120
    // events start at 70 and 7 events start at 0.
    size_t first = n > static_cast<size_t>(count) ? n - static_cast<size_t>(count) : 0;
    for (size_t i = first; i < n; ++i) list.Push(Json::Parse(impl_->events[i].json));
  }
  return Reply::Data("events", list.Text());
}

// ---------------------------------------------------------------- waiting

namespace {

bool Contains(const std::string& text, const std::string& pattern) { return text.find(pattern) != std::string::npos; }

}  // namespace

Reply Board::Impl::WaitFor(const std::string& kind, const std::string& pattern, double seconds, size_t* cursor) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(seconds >= 0 && seconds <= kMaxWait)) return Reply::Fail("wait: SECONDS must be 0 to 3600");
  double deadline = Now() + seconds;
  auto fail = [&] {
    return Reply::Fail("timed out after " + Num(seconds) + " s waiting for " + kind + " \"" + pattern + "\"");
  };
  if (kind == "event") {
    Event found;
    size_t local = 0;
    // Without a caller's cursor a local one starting at 0 is used and then dropped.
    if (!WaitEvent([&](const Event& e) { return Contains(e.json, pattern); }, deadline, cursor ? cursor : &local,
                   &found))
      return fail();
    return Reply::Data("event", found.json);
  }
  // Stays empty until a branch or a device fills it; an empty check below means that nobody knows
  // the kind.
  std::function<bool(std::string*)> check;
  if (kind == "console" || kind == "call") {
    std::string file = HostOf(kind == "console" ? "/sim/console.log" : "/sim/calls.jsonl");
    // Opens and reads the whole log again at each try. Text logged before the wait began therefore
    // matches at once, and a file that does not exist yet just counts as no match.
    check = [file, pattern, kind](std::string* match) {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line)) {
        std::string text = line;
        if (kind == "call") {
          Json j = Json::Parse(line);
          json_object* argv = j.Get("argv");
          // Joins the arguments with spaces so that a pattern can span them: ["ps","-e"] becomes
          // ps -e. A match in the raw JSON line counts as well, but the joined text is what gets
          // reported.
          if (argv && json_object_is_type(argv, json_type_array)) {
            text.clear();
            for (size_t i = 0; i < json_object_array_length(argv); ++i) {
              if (i) text += ' ';
              text += json_object_get_string(json_object_array_get_idx(argv, i));
            }
          }
          if (!Contains(text, pattern) && !Contains(line, pattern)) continue;
        } else if (!Contains(text, pattern)) {
          continue;
        }
        *match = text;
        return true;
      }
      return false;
    };
  } else if (kind == "file") {
    // Splits at the first =, so TEXT may contain more of them. Without any, substr takes the whole
    // pattern as the path and the file's existence is enough.
    size_t eq = pattern.find('=');
    std::string path = pattern.substr(0, eq);
    if (path.empty() || path[0] != '/') return Reply::Fail("wait file: PATH or PATH=TEXT with a board path");
    bool want_text = eq != std::string::npos;
    std::string text = want_text ? pattern.substr(eq + 1) : "";
    check = [this, path, want_text, text](std::string* match) {
      struct stat st;
      if (stat(HostOf(path).c_str(), &st) != 0) return false;
      if (!want_text) return true;
      std::string content;
      if (!ReadBoardFile(path, &content)) return false;
      // Only the first line is compared, and it must be equal, not just contain the text. A
      // trailing newline in the file therefore does not matter.
      std::string first = content.substr(0, content.find('\n'));
      *match = first;
      return first == text;
    };
  } else if (kind == "gpio") {
    size_t eq = pattern.find('=');
    int line = -1, value = -1;
    if (eq == std::string::npos || !ToInt(pattern.substr(0, eq), 0, 100000, &line) ||
        !ToInt(pattern.substr(eq + 1), 0, 1, &value))
      return Reply::Fail("wait gpio: N=V");
    check = [this, line, value](std::string* match) {
      std::lock_guard<std::mutex> lock(mu);
      *match = std::to_string(LineValue(line));
      return LineValue(line) == value;
    };
  } else if (kind == "power") {
    if (pattern != "on" && pattern != "off") return Reply::Fail("wait power: on or off");
    bool want = pattern == "on";
    check = [this, want](std::string* match) {
      std::lock_guard<std::mutex> lock(mu);
      *match = power_on ? "on" : "off";
      return power_on == want;
    };
  } else {
    std::string error;
    // The first device that accepts the kind ends the search. An error text takes precedence over
    // the unknown-kind reply.
    for (const auto& d : devices) {
      if (d->WaitKind(kind, pattern, &check, &error)) break;
    }
    if (!error.empty()) return Reply::Fail(error);
    if (!check) return Reply::Fail("wait: KIND is event, console, call, file, gpio, power or led");
  }
  std::string match;
  while (true) {
    // Tested before the deadline, so a wait of 0 seconds still gets one try. It also runs before
    // ev_mu is taken, so the checks that lock mu do not do so while holding ev_mu.
    if (check(&match)) {
      return Reply::Data("match", Json(json_object_new_string(match.c_str())).Text());
    }
    if (Now() >= deadline || stopping.load()) return fail();
    std::unique_lock<std::mutex> lock(ev_mu);
    // The 50 ms limit makes this a poll, since a change to a file need not signal ev_cv. An early
    // wake-up only causes one more check.
    ev_cv.wait_for(lock, std::chrono::milliseconds(50));
  }
}

// ---------------------------------------------------------------- parser

Reply Board::Impl::Run(const std::string& line, size_t* cursor) {
  std::vector<std::string> w;
  if (!SplitCommand(line, &w)) return Reply::Fail("unbalanced quotes");
  if (w.empty()) return Reply::Fail("empty command");
  Board& b = *owner;
  const std::string& c = w[0];
  size_t n = w.size();
  int i1 = 0;
  double d1 = 0;
  if ((c == "status" || c == "mark" || c == "shutdown") && n != 1) return Reply::Fail(c + " takes no arguments");
  if (c == "status") return b.Status();
  if (c == "mark") {
    size_t count = b.EventCount();
    // Moves this caller's cursor to the current event count, which a later event wait on the same
    // cursor receives.
    if (cursor) *cursor = count;
    return Reply::Data("mark", std::to_string(count));
  }
  if (c == "shutdown") {
    shutdown_req = true;
    shut_cv.notify_all();
    return Reply();
  }
  if (c == "reset") {
    std::string why;
    for (size_t i = 1; i < n; ++i) why += (i > 1 ? " " : "") + w[i];
    return b.Reset(why);
  }
  if (c == "env") {
    if (n == 3) return b.Env(w[1], w[2]);
    return Reply::Fail("usage: env NAME VALUE");
  }
  if (c == "wait") {
    // The last word is the time and all words between kind and time form the pattern: wait event
    // power on 5 looks for "power on" for 5 seconds. Runs of blanks outside quotes shrink to one
    // space.
    if (n >= 4 && ToDouble(w[n - 1], 0, kMaxWait, &d1)) {
      std::string pattern;
      for (size_t i = 2; i + 1 < n; ++i) pattern += (i > 2 ? " " : "") + w[i];
      return b.Wait(w[1], pattern, d1, cursor);
    }
    return Reply::Fail("usage: wait KIND PATTERN SECONDS");
  }
  if (c == "events") {
    if (n == 1) return b.LastEvents(50);
    if (n == 2 && ToInt(w[1], 1, 1000, &i1)) return b.LastEvents(i1);
    return Reply::Fail("usage: events [N]");
  }
  if (c == "i2c") return I2cCommand(w);
  for (const auto& d : devices) {
    const std::vector<std::string>& words = d->kind->commands;
    // Several devices may list the same word; Takes decides, and a refusal lets the search go on.
    // The built-in words have been handled by now, so a device cannot replace them.
    if (std::find(words.begin(), words.end(), c) != words.end() && d->Takes(w)) return d->Command(w);
  }
  return Reply::Fail("unknown command \"" + c + "\"");
}

}  // namespace sim
