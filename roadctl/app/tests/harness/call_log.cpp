/*
 * Keeps an ordered list of call texts and a table of scripted results behind one mutex, so doubles
 * on several threads can add entries while a test reads. A double enters through RecordCall, which
 * formats the text, stores it in the process-wide log and returns the result that AnswerOf picks.
 * Of and Find search a copy taken by All, so the lock is not held during the search.
 */
#include "call_log.h"

#include <cstdarg>
#include <cstdio>

namespace ctltest {

std::vector<std::string> CallLog::All() const {
  std::lock_guard<std::mutex> lock(lock_);
  return calls_;
}

std::vector<std::string> CallLog::Of(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& call : All())
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

// A negative from counts as 0, and one past the end gives -1.
int CallLog::Find(const std::string& prefix, int from) const {
  std::vector<std::string> calls = All();
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < calls.size(); ++i)
    if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  return -1;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  calls_.clear();
}

void CallLog::Answer(const std::string& name, int value) {
  std::lock_guard<std::mutex> lock(lock_);
  answers_[name] = value;
}

void CallLog::ClearAnswers() {
  std::lock_guard<std::mutex> lock(lock_);
  answers_.clear();
}

int CallLog::Scripted(const std::string& call, int neutral) const {
  std::lock_guard<std::mutex> lock(lock_);
  return AnswerOf(call, neutral);
}

int CallLog::Add(const std::string& call, int neutral) {
  std::lock_guard<std::mutex> lock(lock_);
  calls_.push_back(call);
  return AnswerOf(call, neutral);
}

// Without a parenthesis in call, find gives npos and substr the whole text, so the second lookup
// just repeats the first.
int CallLog::AnswerOf(const std::string& call, int neutral) const {
  auto it = answers_.find(call);
  if (it == answers_.end()) it = answers_.find(call.substr(0, call.find('(')));
  return it == answers_.end() ? neutral : it->second;
}

CallLog& Calls() {
  static CallLog* log = new CallLog;  // never destroyed: timer and driver threads may still call at exit
  return *log;
}

// The measuring pass uses up ap, so the writing pass needs the copy made before it. A negative
// length gives an empty text.
std::string CallText(const char* format, va_list ap) {
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, format, ap);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  vsnprintf(&text[0], text.size() + 1, format, again);
  va_end(again);
  return text;
}

int RecordCall(int neutral, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string call = CallText(format, ap);
  va_end(ap);
  return Calls().Add(call, neutral);
}

}  // namespace ctltest
