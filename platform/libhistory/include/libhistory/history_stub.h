// The test view of the history stand-in: the calls it received, as
// "history_init(1, 4, 180, 0, 1)" or "history_suspend()", in order.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> HistoryStubCalls();
void HistoryStubClear();
// Also tells each call to listener (null removes it), on the caller's thread.
using HistoryStubListener = void (*)(const char* call);
void HistoryStubSetListener(HistoryStubListener listener);
