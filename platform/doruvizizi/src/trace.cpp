/*
 * Filters, formats and writes trace lines, with one process-wide TraceState behind a mutex.
 * JNX_TraceSet copies the filter text and parses it into rules; JNX_Trace and JNX_TraceEnabled ask
 * Passes, which looks up the module's level in those rules. JNX_TraceInit must come before
 * JNX_TraceSet and JNX_TraceColor, which return 0 otherwise, and both it and JNX_TraceDeinit drop
 * filter, rules and colour.
 */
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/decimal.h"
#include "common/log.h"
#include "doruvizizi/doruvizizi.h"

namespace {

constexpr bb::LogModule kLog{"[JNX] ", "BB_DEBUG_JNX"};
constexpr size_t kFilterMax = 255;
constexpr int kLineMax = 1024;

struct TraceRule {
  std::string module;  // "*" for every module
  int level;
};

struct TraceState {
  std::mutex lock;
  bool started = false;
  int flags = 0;
  int color = 0;
  char filter[kFilterMax + 1] = "";
  std::vector<TraceRule> rules;
};

TraceState& State() {
  static TraceState* state = new TraceState;  // kept for threads still tracing at exit
  return *state;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

// "name:level,name,*:level" into rules; an item with a bad level is skipped.
std::vector<TraceRule> ParseFilter(const char* filter) {
  std::vector<TraceRule> rules;
  std::string text = filter;
  size_t start = 0;
  // The last item moves start to size() + 1, which ends the loop; a trailing comma only adds one
  // empty item, skipped below.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    size_t colon = item.rfind(':');
    // Without a colon the whole item is the module and INT_MAX lets every level pass. rfind splits
    // at the last colon, so "a:b:3" is module "a:b" at level 3.
    TraceRule rule{item, INT_MAX};
    if (colon != std::string::npos) {
      rule.module = Trim(item.substr(0, colon));
      if (!bb::ParseDecimal<int>(item.substr(colon + 1), 0, INT_MAX, &rule.level)) {
        kLog.Print(-1, "JNX_TraceSet: bad level in \"%s\", item skipped\n", item.c_str());
        continue;
      }
    }
    if (rule.module.empty()) continue;
    rules.push_back(rule);
  }
  return rules;
}

// The level a module traces to under the rules (-1: none beyond errors).
int ModuleLevel(const std::vector<TraceRule>& rules, const char* module) {
  int all = -1;
  int own = -1;
  bool has_own = false;
  for (const TraceRule& r : rules) {
    // Scans all rules so that the last match wins. With "*:3,cam:1" module cam gets 1 and any
    // other gets 3; a null module can match only "*".
    if (r.module == "*") {
      all = r.level;
    } else if (module && r.module == module) {
      own = r.level;
      has_own = true;
    }
  }
  return has_own ? own : all;
}

// The caller must hold s.lock, since the rules are read here. With no matching rule ModuleLevel
// gives -1, which stops every level above 0.
bool Passes(TraceState& s, const char* module, int level) {
  if (level <= 0) return true;
  if (!s.started) return false;
  return level <= ModuleLevel(s.rules, module);
}

const char* ColorOf(int level) {
  switch (level <= 0 ? 0 : level) {
    case 0: return "\033[31m";
    case 1: return "\033[33m";
    case 2: return "\033[32m";
    default: return "\033[36m";
  }
}

}  // namespace

int JNX_TraceInit(int flags) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.started = true;
  s.flags = flags;
  s.color = 0;
  s.filter[0] = '\0';
  s.rules.clear();
  return 1;
}

int JNX_TraceSet(const char* filter) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  size_t n = filter ? strnlen(filter, kFilterMax) : 0;
  if (n > 0) memcpy(s.filter, filter, n);
  s.filter[n] = '\0';
  // Parsed from the stored copy, so the rules match the text JNX_TraceGetFilter returns even when
  // the filter was cut at 255 characters.
  s.rules = ParseFilter(s.filter);
  return 1;
}

int JNX_TraceColor(int on) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  s.color = on ? 1 : 0;
  return 1;
}

int JNX_TraceDeinit(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.started) return 0;
  s.started = false;
  s.color = 0;
  s.filter[0] = '\0';
  s.rules.clear();
  return 1;
}

int JNX_TraceEnabled(const char* module, int level) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return Passes(s, module, level) ? 1 : 0;
}

int JNX_Trace(const char* module, int level, const char* source, const char* function, const char* format, ...) {
  if (!format) return 0;
  TraceState& s = State();
  // Only the decision and the colour switch are taken under the lock; formatting and the write run
  // outside it, so a slow output doesn't hold up other threads.
  bool color = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!Passes(s, module, level)) return 0;
    color = s.color != 0;
  }
  char line[kLineMax];
  const char* on = color ? ColorOf(level) : "";
  const char* off = color ? "\033[0m" : "";
  // Room kept at the end for the colour reset and the line end.
  const int room = kLineMax - 6;
  int len = snprintf(line, room, "%s[%s] %s: ", on, source ? source : "", function ? function : "");
  if (len < 0) return 0;
  // snprintf returns the length it wanted, not what it wrote; a cut prefix really ends at room - 1
  // = 1017.
  if (len >= room) len = room - 1;
  va_list ap;
  va_start(ap, format);
  int text = vsnprintf(line + len, static_cast<size_t>(room - len), format, ap);
  va_end(ap);
  if (text > 0) len += text < room - len ? text : room - len - 1;
  // A line end in the text is taken off and put back after the colour reset, so the reset stays on
  // the same line and no second line end is added.
  bool had_end = len > 0 && line[len - 1] == '\n';
  if (had_end) --len;
  len += snprintf(line + len, static_cast<size_t>(kLineMax - len), "%s\n", off);
  ssize_t w = write(STDOUT_FILENO, line, static_cast<size_t>(len));
  (void)w;
  return 1;
}

const char* JNX_GetEnv(const char* name) { return name && *name ? getenv(name) : nullptr; }

int JNX_TraceIsStarted(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.started ? 1 : 0;
}

int JNX_TraceGetFilter(char* out, int size) {
  if (!out || size <= 0) return 0;
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Leaves one byte for the NUL: size 4 copies at most 3 characters.
  size_t n = strnlen(s.filter, static_cast<size_t>(size) - 1);
  memcpy(out, s.filter, n);
  out[n] = '\0';
  return static_cast<int>(n);
}

int JNX_TraceGetColor(void) {
  TraceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.color;
}
