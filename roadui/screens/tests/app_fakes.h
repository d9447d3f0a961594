// Recording fakes of the eleven applications: each call of an application
// operation is kept in order (kind, application id, arguments).
#pragma once

#include <string>
#include <vector>

#include "roadui/screens/calibration.h"
#include "roadui/screens/gps_sense.h"
#include "roadui/screens/image_viewer.h"
#include "roadui/screens/ks_integrity.h"
#include "roadui/screens/notification.h"
#include "roadui/screens/play_folder_menu.h"
#include "roadui/screens/play_list.h"
#include "roadui/screens/play_video.h"
#include "roadui/screens/recording.h"
#include "roadui/screens/setting.h"
#include "roadui/screens/simple_factory.h"

namespace apptest {

// Replaces the entering and leaving operations of the screens with recorders, so that tests can
// check the order and arguments of switches without drawing. The fakes derive from the real screen
// classes, so installing them also fills the typed pointers that the switches and hand-overs use.
// Their records go to the shared log behind Calls(), which a new FakeApps clears.
struct Call {
  std::string kind;
  int id;
  std::vector<int> args;
  bool operator==(const Call& o) const { return kind == o.kind && id == o.id && args == o.args; }
};
std::string Describe(const std::vector<Call>& calls);

// The calls of every fake, in order.
std::vector<Call>& Calls();

// Enough by itself for screens entered only through Reload(); the others derive from it and add
// their own entries.
template <class T>
class Fake : public T {
 public:
  template <class... A>
  explicit Fake(A... a) : T(a...) {}
  void Exit() override { Record("Exit"); }
  void Reload() override { Record("Reload"); }

 protected:
  // GetId needs this-> because T is a template parameter and its members are not found by plain
  // name.
  void Record(const char* kind, std::vector<int> args = {}) { Calls().push_back({kind, this->GetId(), args}); }
};

class FakeNotification : public Fake<CNotification> {
 public:
  using Fake::Fake;
  using Fake::Reload;
  // Shares the kind "Reload" with the plain form; only the arguments tell them apart.
  void Reload(int type, int param) override { Record("Reload", {type, param}); }
};

class FakeRecording : public Fake<CRecording> {
 public:
  using Fake::Fake;
  using Fake::Reload;
  void Reload(int loadType) override { Record("Reload", {loadType}); }
  void MainMenuOn() override { Record("MainMenuOn"); }
};

class FakeKSIntegrity : public Fake<CKSIntegrity> {
 public:
  using Fake::Fake;
  using Fake::Reload;
  void Reload(int loadType) override { Record("Reload", {loadType}); }
  // Records and then runs the real operation, so the return id is stored as well.
  void SetStartApp(int app) override {
    Record("SetStartApp", {app});
    CKSIntegrity::SetStartApp(app);
  }
};

class FakeCalibration : public Fake<CCalibration> {
 public:
  using Fake::Fake;
  void SetStartApp(int app) override {
    Record("SetStartApp", {app});
    CCalibration::SetStartApp(app);
  }
};

class FakeSetting : public Fake<CSetting> {
 public:
  using Fake::Fake;
  // The settings entries only record; the real bodies, which would call Show, do not run.
  void DisplayOn(int page) override { Record("DisplayOn", {page}); }
  void SetupHelperOnOff(int on, int step) override { Record("SetupHelperOnOff", {on, step}); }
  void SysInfoOn(int page) override { Record("SysInfoOn", {page}); }
  void GotoLive() override { Record("GotoLive"); }
};

// Puts a fake in every entry 0-10 (none active) and takes them out again.
class FakeApps {
 public:
  // Overwrites the entries without deleting what they held, so applications from GuiAppInit must
  // be destroyed first.
  FakeApps();
  ~FakeApps();
  // The destructor deletes the fakes, so a copy would delete them twice.
  FakeApps(const FakeApps&) = delete;
  FakeApps& operator=(const FakeApps&) = delete;

 private:
  std::vector<CApplicationBase*> apps_;
};

}  // namespace apptest
