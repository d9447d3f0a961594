/*
 * Fills the application list with recording fakes for the lifetime of a FakeApps object and keeps
 * the one call log they share. Describe turns such a log into readable text.
 */
#include "app_fakes.h"

#include "roadui/gui_app.h"

namespace apptest {

std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}

std::string Describe(const std::vector<Call>& calls) {
  std::string s;
  for (const Call& c : calls) {
    // A call with arguments 1 and 2 on id 0 becomes "Reload(0, 1, 2) ".
    s += c.kind + "(" + std::to_string(c.id);
    for (int a : c.args) s += ", " + std::to_string(a);
    s += ") ";
  }
  return s.empty() ? "(none)" : s;
}

FakeApps::FakeApps() {
  apps_ = {new FakeNotification(0, "Notification App", nullptr, nullptr),
           new FakeRecording(1, "Recording App", nullptr, nullptr),
           new FakeCalibration(2, "Calibration App", nullptr, nullptr, 480, 800, 800, 480),
           new Fake<CPlayFolderMenu>(3, "PlayFolderMenuApp", nullptr, nullptr),
           new Fake<CPlayList>(4, "PlaylistApp", nullptr, nullptr),
           new Fake<CPlayVideo>(5, "PlayVideo App", nullptr, nullptr),
           new FakeSetting(6, "Setting App", nullptr, nullptr),
           new Fake<CSimpleFactory>(7, "SimpleFactory App", nullptr, nullptr),
           new Fake<CImageViewer>(8, "ImageViewer App", nullptr, nullptr),
           new FakeKSIntegrity(9, "KS Integrity App", nullptr, nullptr),
           new Fake<CGPSSense>(10, "GPSSense App", nullptr, nullptr)};
  // The position in apps_ serves as the id, so the order above must follow the ids.
  for (int i = 0; i < static_cast<int>(apps_.size()); ++i) GuiAppInstallForTest(i, apps_[i]);
  GuiAppSetActiveForTest(-1);
  Calls().clear();
}

FakeApps::~FakeApps() {
  // Entries are emptied before the deletes, so the list does not point at freed fakes.
  for (int i = 0; i < static_cast<int>(apps_.size()); ++i) GuiAppInstallForTest(i, nullptr);
  for (CApplicationBase* app : apps_) delete app;
  GuiAppSetActiveForTest(-1);
}

}  // namespace apptest
