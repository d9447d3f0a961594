// One ordered log of what the controller called outside itself during a
// state-machine test, and the scripted results of those calls.
//
// Entries are "Name(arg, ...)": the stand-ins of later parts
// ("AppPlayWav(2, 0)"), the driver doubles ("CLed::SetStatusMode(4)"), the
// driver-manager double ("DeviceDrvStopWithRecord()"), the history stand-in
// ("history_init(1, 4, 180, 0, 1)"), the timer calls ("StartTimer(28, 1000)",
// "KillTimer(2)", "KillAllTimer()") and the loop's pauses ("Pause(10)").
#pragma once

#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ctltest {

class CallLog {
 public:
  std::vector<std::string> All() const;
  // The calls that begin with prefix ("AppPlayWav(" or "CLed::"), in order.
  std::vector<std::string> Of(const std::string& prefix) const;
  // The position of the first call from `from` on that begins with prefix, or -1.
  int Find(const std::string& prefix, int from = 0) const;
  void Clear();

  // Every later call of that name (the text before "(", e.g. "CSDcard::SDReady"
  // or "AppRecordStopDuplicateCheck") gives value instead of its neutral result.
  // A whole call ("DeviceDrvRearConnect(2)") answers only that call, before
  // an answer of its name.
  void Answer(const std::string& name, int value);
  void ClearAnswers();

  // The scripted result of that call (not logged), or neutral.
  int Scripted(const std::string& call, int neutral) const;
  // Adds a call; its scripted result, or neutral.
  int Add(const std::string& call, int neutral = 0);

 private:
  int AnswerOf(const std::string& call, int neutral) const;  // under lock_

  mutable std::mutex lock_;
  std::vector<std::string> calls_;
  std::map<std::string, int> answers_;
};

// The log of this test process.
CallLog& Calls();

// The printf-style text of a call, however long.
std::string CallText(const char* format, va_list ap);

// For doubles: formats the call, adds it and returns its result.
int RecordCall(int neutral, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ctltest
