// The calls the placeholder drivers receive, in order, for tests that check
// what the manager asks of the drivers. Off (nothing kept) until switched on.
#pragma once

#include <string>
#include <vector>

class CDriverBase;

void DrvTraceOn(bool on);
void DrvTrace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The calls kept so far; the record is emptied.
std::vector<std::string> DrvTraceTake();
// A driver argument as the trace shows it: its name, or "-" when empty.
const char* DrvTraceName(CDriverBase* driver);
