// board.ini: the settings of the simulator's models.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "sim/board.h"

namespace sim {

namespace {

// Reads settings text line by line into a working copy of the BoardConfig. Keys of the board
// section go through SetBoardConfigValue, which checks and stores one value; those of the env
// section are appended as name and value pairs. The caller's config is replaced only after the
// last line has passed, so a bad line leaves it as it was. Results are 1 for success and -1 with
// *error filled.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool Seconds(const std::string& v, double* out) {
  char* end = nullptr;
  // strtod sets errno on overflow but does not clear it, so an old value would look like a
  // failure. The *end test refuses trailing text such as 5s, and isfinite refuses inf and nan.
  errno = 0;
  double d = strtod(v.c_str(), &end);
  if (v.empty() || errno || *end || !std::isfinite(d) || d < 0 || d > 86400) return false;
  *out = d;
  return true;
}

bool EnvName(const std::string& n) {
  if (n.empty() || n == "BB_ROOT" || isdigit(static_cast<unsigned char>(n[0]))) return false;
  for (char c : n)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace

// Checks before it stores, so on -1 the config is unchanged. The error text carries no line
// number; ParseBoardConfig puts that in front.
int SetBoardConfigValue(BoardConfig* config, const std::string& key, const std::string& value, std::string* error) {
  double d;
  if (key == "bootgrace" || key == "supercap" || key == "bootdelay") {
    if (!Seconds(value, &d)) {
      *error = key + ": seconds from 0 to 86400, not \"" + value + "\"";
      return -1;
    }
    (key == "bootgrace" ? config->bootgrace_s : key == "supercap" ? config->supercap_s : config->bootdelay_s) = d;
    return 1;
  }
  if (key == "autoboot") {
    if (value != "0" && value != "1") {
      *error = "autoboot: 0 or 1, not \"" + value + "\"";
      return -1;
    }
    config->autoboot = value == "1";
    return 1;
  }
  if (key == "aplay_speed") {
    char* end = nullptr;
    errno = 0;
    d = strtod(value.c_str(), &end);
    if (value.empty() || errno || *end || !std::isfinite(d) || d < 0 || d > 1000) {
      *error = "aplay_speed: a factor from 0 to 1000, not \"" + value + "\"";
      return -1;
    }
    config->aplay_speed = d;
    return 1;
  }
  if (key == "tz") {
    if (value.empty() || value.find_first_of(" \t") != std::string::npos) {
      *error = "tz: a time zone text without spaces";
      return -1;
    }
    config->tz = value;
    return 1;
  }
  *error = "unknown setting \"" + key + "\"";
  return -1;
}

int ParseBoardConfig(const std::string& text, BoardConfig* config, std::string* error) {
  BoardConfig next = *config;
  std::istringstream in(text);
  // Keys before the first section header count as board settings.
  std::string line, section = "board";
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // The comment is cut before trimming, wherever the # stands, so a value cannot contain one.
    std::string t = Trim(line.substr(0, line.find('#')));
    if (t.empty()) continue;
    std::string where = "line " + std::to_string(number) + ": ";
    if (t.front() == '[') {
      if (t.back() != ']' || (t != "[board]" && t != "[env]")) {
        *error = where + "unknown section " + t;
        return -1;
      }
      section = t.substr(1, t.size() - 2);
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) {
      *error = where + "no \"key = value\"";
      return -1;
    }
    // Only the first = separates: A=b=c gives the key A and the value b=c.
    std::string key = Trim(t.substr(0, eq)), value = Trim(t.substr(eq + 1));
    if (section == "env") {
      if (!EnvName(key)) {
        *error = where + "bad variable name \"" + key + "\"";
        return -1;
      }
      // A repeated name is appended again, not replaced.
      next.env.emplace_back(key, value);
    } else if (SetBoardConfigValue(&next, key, value, error) <= 0) {
      *error = where + *error;
      return -1;
    }
  }
  *config = next;
  return 1;
}

}  // namespace sim
