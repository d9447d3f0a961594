// Levelled log lines of one module.
//
// A module's level is read once from its environment variable (a decimal
// number, 0 when unset or not a number). A message of level n prints when
// n <= that level, so with the default level -1 (errors and events) and 0
// (information) print. Each call builds its own line: the module's prefix, the
// message, and a newline when the message does not end in one, at most the
// module's line size in all (a longer line is cut and still ends in a
// newline). It is written with one write(2), so lines of threads never mix.
#pragma once

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstddef>

namespace bb {

class LogModule {
 public:
  static constexpr int kDefaultLine = 1024;
  static constexpr int kWifiLine = 2048;  // the Wi-Fi process's longer lines

  constexpr LogModule(const char* prefix, const char* env_name, int max_line = kDefaultLine)
      : prefix_(prefix), env_name_(env_name), max_line_(max_line) {}

  // The level from the environment, read on first use.
  int Level() const;
  bool Enabled(int level) const { return level <= Level(); }

  void Print(int level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));
  void VPrint(int level, const char* fmt, va_list ap) const;

  // Builds the line as Print would into out (at most size - 1 bytes and a
  // NUL), without writing it; returns its length.
  int Format(char* out, size_t size, const char* fmt, va_list ap) const;

  // Forgets the cached level (tests that change the environment).
  void Reload() const { level_.store(kUnread); }
  // Uses level in place of the environment's until the next Reload.
  void SetLevel(int level) const { level_.store(level); }

  const char* prefix() const { return prefix_; }
  int max_line() const { return max_line_; }

 private:
  static constexpr int kUnread = INT_MIN;
  const char* prefix_;
  const char* env_name_;
  int max_line_;
  mutable std::atomic<int> level_{kUnread};
};

// Reads a BB_DEBUG_ style level: decimal, 0 when unset or not a number.
int ReadDebugLevel(const char* env_name);

}  // namespace bb
