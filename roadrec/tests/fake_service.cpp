// Recording fake of the option and test services.
#include <string>
#include <vector>

#include "fake_seams.h"
#include "roadrec/record_seams.h"

const char* Record_isp_tuning_ver_reload(int wdr) {
  FakeRecord("Record_isp_tuning_ver_reload", {wdr});
  return nullptr;
}

int RecordAutoChangeStart(const RECORD_AUTO_SCRIPT& script) {
  // Two steps of 5 and 10 seconds with index 0 are journaled as 2,0,5,10. The names go into the
  // bytes, each followed by a bar, so the text also ends in one.
  std::vector<int> ints{script.count, script.index};
  std::string names;
  for (int i = 0; i < script.count; ++i) {
    ints.push_back(static_cast<int>(script.steps[i].seconds));
    names += std::string(script.steps[i].name) + "|";
  }
  FakeRecord("RecordAutoChangeStart", ints, names);
  return FakeAutoChangeResult();
}

void RecordStartOptionCheck(void) { FakeRecord("RecordStartOptionCheck"); }

void RecordInfoDump(void) { FakeRecord("RecordInfoDump"); }

void RecordAutoChangeJoin(void) { FakeRecord("RecordAutoChangeJoin"); }

std::mutex& RecordPipelineMutex(void) {
  // Created on first use and shared by every caller in the process, so they exclude each other.
  static std::mutex m;
  return m;
}
