// The application list and its switches with recording fakes; the list's
// creation, the guard and AppDebug with the stand-ins themselves. Requests
// posted by the hand-overs are read from the private type 200.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "app_fakes.h"
#include "common/process.h"
#include "gui_testkit.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_app.h"
#include "roadui/gui_log.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_status_block.h"
#include "test_support.h"

namespace {

using apptest::Call;
using apptest::Calls;
using apptest::Describe;

// The level goes through the environment, so GuiDebugInit has to run again after setenv for the
// running process to follow the new value. With 0 the switch lines are logged, with -1 they are
// not.
void SetGuiLevel(int level) {
  setenv("BB_DEBUG_GUI", std::to_string(level).c_str(), 1);
  GuiDebugInit();
}

// The ids of the requests posted so far (private type 200), payloads freed.
std::vector<int> Posted() {
  std::vector<int> ids;
  SYSTEM_MESSAGE m;
  // The loop takes messages until none of the type is left, so a call also empties the queue. The
  // table test uses this to throw away what an earlier row may have posted.
  while (SystemMessageReceive(&m, GUI_MSG_TYPE_UI, 1) > 0) {
    ids.push_back(m.id);
    // The receiver owns the payload, so it is released here although only the id is kept.
    bbMemFree(m.payload);
  }
  return ids;
}

// Each test gets its own message queue and starts at level 0. The gpsSenseLog flag is state of the
// whole process, so it is cleared both before and after a test; a flag left at 1 would send the
// next switch to id 1 on to id 10.
class GuiAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test posts to a queue that
    // was not created.
    ASSERT_GT(SystemMessageInit(kPrivateKeyRoadUi, kIpcNameRoadUi), 0);
    SetGuiLevel(0);
    GetBlackBoxAppInfo()->gpsSenseLog = 0;
  }
  void TearDown() override {
    GetBlackBoxAppInfo()->gpsSenseLog = 0;
    SystemMessageRemove();
  }
  guitest::GuiTestBoard board_;
};

// The fakes are a member and therefore stand before SetUp runs. Tests that need the real creation
// and destruction of the list use the base fixture instead.
class GuiAppSwitchTest : public GuiAppTest {
 protected:
  apptest::FakeApps fakes_;
};

TEST_F(GuiAppTest, InitCreatesTheElevenInTheirOrder) {
  CaptureStdout out;
  GuiAppInit();
  std::string text = out.Take();
  auto lines = guitest::Lines(text);
  // The order of creation is not the order of the ids: id 9 is created between 6 and 7.
  // MissingInOrder therefore checks the sequence of the lines, and the arrays below check the
  // places in the list.
  EXPECT_EQ(guitest::MissingInOrder(lines, {"Notification App, ID:0, Dbg:0", "Recording App, ID:1, Dbg:0",
                                            "Calibration App, ID:2, Dbg:0", "PlayFolderMenuApp, ID:3, Dbg:0",
                                            "PlaylistApp, ID:4, Dbg:0", "PlayVideo App, ID:5, Dbg:0",
                                            "Setting App, ID:6, Dbg:0", "KS Integrity App, ID:9, Dbg:0",
                                            "SimpleFactory App, ID:7, Dbg:0", "ImageViewer App, ID:8, Dbg:0",
                                            "GPSSense App, ID:10, Dbg:0"}),
            "")
      << text;
  // Index 0 means that nothing may be printed ahead of the first application's line.
  EXPECT_EQ(guitest::FindLine(lines, "[Notification App] Notification App, ID:0, Dbg:0"), 0) << text;
  // Both arrays are indexed by id, so entry 9 is ksIntegrityApp although it was created before
  // entries 7 and 8. A new application has to be added to both at its id.
  CApplicationBase* named[] = {notificationApp, recordingApp,     calibrationApp, playfolermenuApp,
                               playlistApp,     playvideoApp,     settingApp,     simpleFactoryApp,
                               imageViewerApp,  ksIntegrityApp,   gpsSenseApp};
  const char* names[] = {"Notification App", "Recording App",     "Calibration App", "PlayFolderMenuApp",
                         "PlaylistApp",      "PlayVideo App",     "Setting App",     "SimpleFactory App",
                         "ImageViewer App",  "KS Integrity App",  "GPSSense App"};
  for (int id = 0; id <= 10; ++id) {
    SCOPED_TRACE(id);
    // This is an ASSERT because the following lines dereference the entry.
    ASSERT_NE(appList[id], nullptr);
    EXPECT_EQ(appList[id], named[id]);
    EXPECT_EQ(appList[id]->GetId(), id);
    EXPECT_STREQ(appList[id]->GetName(), names[id]);
    // A new application counts as exited until it is entered, and in that state it drops its
    // events.
    EXPECT_EQ(appList[id]->Exited(), 1);
  }
  // Places from 11 to the end of the list stay empty after creation, which is why a switch has to
  // check for a null entry and not just for the range.
  for (int id = 11; id < kGuiAppCount; ++id) EXPECT_EQ(appList[id], nullptr) << id;
  EXPECT_EQ(menuFactoryApp, nullptr);
  EXPECT_EQ(backDoorApp, nullptr);
  EXPECT_EQ(GetAppID(), -1);
  // The panel's frame for the calibration, and no return screen yet.
  EXPECT_EQ(calibrationApp->Xres(), 480);
  EXPECT_EQ(calibrationApp->Yres(), 800);
  // Width and height are the panel's two figures exchanged: 480 by 800 gives a drawing area 800
  // wide and 480 high.
  EXPECT_EQ(calibrationApp->Width(), 800);
  EXPECT_EQ(calibrationApp->Height(), 480);
  EXPECT_EQ(calibrationApp->GetStartApp(), 0);
  EXPECT_EQ(ksIntegrityApp->GetStartApp(), 0);

  // Reset reaches every application of the list.
  CaptureStdout reset;
  GuiAppReset();
  std::string reset_text = reset.Take();
  for (const char* name : names)
    EXPECT_NE(reset_text.find(std::string("stand-in ") + name + " Reset"), std::string::npos) << name;

  // The address serves as some non-null value, not as a driver. It lets the last check show that
  // GuiAppDestroy clears touchDrv itself.
  touchDrv = &text;
  CaptureStdout gone;
  GuiAppDestroy();
  std::string bye = gone.Take();
  // The destructor's line shows that the object was really deleted; null entries alone would also
  // result from merely clearing the list.
  EXPECT_NE(bye.find("[Setting App] ~Setting App"), std::string::npos) << bye;
  for (int id = 0; id < kGuiAppCount; ++id) EXPECT_EQ(appList[id], nullptr) << id;
  EXPECT_EQ(settingApp, nullptr);
  EXPECT_EQ(touchDrv, nullptr);
}

// The recorded calls are not cleared within this test, so each Describe shows the whole history so
// far. The first switch starts from -1, where there is nothing to leave, so Reload(6) comes
// without an Exit before it.
TEST_F(GuiAppSwitchTest, FirstSwitchLeavesNothingAndEachSwitchLogsAtLevelZero) {
  CaptureStdout out;
  SetAppID(6);
  EXPECT_EQ(Describe(Calls()), "Reload(6) ");
  EXPECT_EQ(GetAppID(), 6);
  // The load type appears in the log line but not in the call: id 3 is entered with a plain
  // Reload, and so is id 5 below despite its load type and parameter.
  SetAppID(3, 4);
  SetAppIDParam(5, 1, 2);
  EXPECT_EQ(Describe(Calls()), "Reload(6) Exit(6) Reload(3) Exit(3) Reload(5) ");
  // At level -1 the log line is dropped while the switch itself still takes place: the text has no
  // "5 -> 4", yet the active id becomes 4.
  SetGuiLevel(-1);
  SetAppID(4);
  std::string text = out.Take();
  EXPECT_EQ(guitest::MissingInOrder(guitest::Lines(text),
                                    {"[GUI] Active App ID Changed. -1 -> 6", "[GUI] Active App ID Changed. 6 -> 3. loadType:4",
                                     "[GUI] Active App ID Changed. 3 -> 5. loadType:1, param:2"}),
            "")
      << text;
  EXPECT_EQ(text.find("5 -> 4"), std::string::npos) << text;
  EXPECT_EQ(GetAppID(), 4);
}

TEST_F(GuiAppSwitchTest, GpsReceptionTakesThePlaceOfTheLiveScreenInAllThreeForms) {
  struct Case {
    const char* form;
    std::function<void()> run;
  };
  const Case forms[] = {{"SetAppID(1)", [] { SetAppID(1); }},
                        {"SetAppID(1, 5)", [] { SetAppID(1, 5); }},
                        {"SetAppIDParam(1, 5, 6)", [] { SetAppIDParam(1, 5, 6); }}};
  for (const Case& c : forms) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE(std::string(c.form) + " flag " + std::to_string(flag));
      // With -1 active no Exit is recorded, so exactly one call, the Reload, is expected for each
      // form.
      GuiAppSetActiveForTest(-1);
      Calls().clear();
      GetBlackBoxAppInfo()->gpsSenseLog = static_cast<uint8_t>(flag);
      c.run();
      // With the flag at 1, SetAppID(1, 5) must end at id 10 with an empty argument list; with 0
      // it ends at id 1 with the argument 5.
      int want = flag ? 10 : 1;
      EXPECT_EQ(GetAppID(), want);
      // The size is asserted first because the checks below index the first call.
      ASSERT_EQ(Calls().size(), 1u) << Describe(Calls());
      EXPECT_EQ(Calls()[0].id, want);
      EXPECT_EQ(Calls()[0].kind, "Reload");
      // The redirected screen is entered plainly; the loadType form gives
      // the live screen its load type, the param form plain Reload.
      std::vector<int> args;
      if (!flag && std::string(c.form) == "SetAppID(1, 5)") args = {5};
      EXPECT_EQ(Calls()[0].args, args) << Describe(Calls());
    }
  }
}

TEST_F(GuiAppSwitchTest, LoadTypeAndParameterReachTheirReload) {
  struct Case {
    const char* form;
    std::function<void()> run;
    Call want;
  };
  // Which Reload is chosen depends on the id as well as on the form. Id 0 takes a load type and a
  // parameter, the latter 0 when none is given, so SetAppID(0, 7) arrives as 7, 0. Ids 1 and 9
  // take the load type from the two-argument form, but id 9 gets a plain Reload from
  // SetAppIDParam. Ids 4 and 6 get a plain Reload whatever is passed.
  const Case cases[] = {
      {"SetAppID(0, 7)", [] { SetAppID(0, 7); }, {"Reload", 0, {7, 0}}},
      {"SetAppIDParam(0, 8, 3)", [] { SetAppIDParam(0, 8, 3); }, {"Reload", 0, {8, 3}}},
      {"SetAppIDParam(4, 1, 2)", [] { SetAppIDParam(4, 1, 2); }, {"Reload", 4, {}}},
      {"SetAppID(1, 5)", [] { SetAppID(1, 5); }, {"Reload", 1, {5}}},
      {"SetAppID(9, 2)", [] { SetAppID(9, 2); }, {"Reload", 9, {2}}},
      {"SetAppID(6, 2)", [] { SetAppID(6, 2); }, {"Reload", 6, {}}},
      {"SetAppIDParam(9, 2, 1)", [] { SetAppIDParam(9, 2, 1); }, {"Reload", 9, {}}},
      {"SetAppID(0)", [] { SetAppID(0); }, {"Reload", 0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    GuiAppSetActiveForTest(-1);
    Calls().clear();
    c.run();
    // Both sides are compared as text, so a failure prints the calls in readable form.
    EXPECT_EQ(Describe(Calls()), Describe({c.want}));
    EXPECT_EQ(GetAppID(), c.want.id);
  }
}

TEST_F(GuiAppSwitchTest, AnIdThatNamesNoApplicationChangesNothing) {
  // Place 12 is emptied so that its refusal comes from the missing application.
  GuiAppInstallForTest(12, nullptr);
  // The value -1 stands for no active screen elsewhere, but as a target it must be refused like
  // the other ids here.
  const int bad[] = {-100, -2, -1, 11, 12, 13, 14, 1000};
  for (int id : bad) {
    for (int form = 0; form < 3; ++form) {
      SCOPED_TRACE("id " + std::to_string(id) + " form " + std::to_string(form));
      // Id 4 is set as active before each attempt; it must still be active afterwards, without an
      // Exit having reached it.
      GuiAppSetActiveForTest(4);
      Calls().clear();
      CaptureStdout out;
      // The refusal must be printed even at level -1, where the ordinary switch line is silent.
      SetGuiLevel(-1);
      if (form == 0) SetAppID(id);
      if (form == 1) SetAppID(id, 3);
      if (form == 2) SetAppIDParam(id, 3, 4);
      std::string text = out.Take();
      SetGuiLevel(0);
      EXPECT_EQ(Describe(Calls()), "(none)");
      EXPECT_EQ(GetAppID(), 4);
      EXPECT_NE(text.find("no application of id " + std::to_string(id) + "; the active one stays 4"),
                std::string::npos)
          << text;
    }
  }
}

// One row of the hand-over table.
struct GotoRow {
  const char* name;
  std::function<void()> run;
  int activeBefore;
  // The calls are compared as a whole and in order, so a call too many fails the row just as a
  // missing one does.
  std::vector<Call> calls;
  int activeAfter;
  std::vector<int> posted;
  // These lines must appear in this order, but others may stand between them. An empty list
  // demands nothing of the log.
  std::vector<std::string> lines;
};

TEST_F(GuiAppSwitchTest, EveryHandOverAsOneTable) {
  // The log line and the active id are checked apart, because a hand-over can log a change and
  // leave the switch to a posted request: GotoRecordingtAppFromTouchCalibration logs 2 -> 1,
  // records no call, posts the start request and stays at 2. Where a return screen is given,
  // SetStartApp comes before Exit and Reload. The order of the rows matters too, since the checks
  // after the loop read the last return screens set.
  const GotoRow rows[] = {
      {"GotoTouchCalibrationFromApp", GotoTouchCalibrationFromApp, 1,
       {{"SetStartApp", 2, {-1}}, {"Exit", 1, {}}, {"Reload", 2, {}}}, 2, {}, {"Active App ID Changed. 1 -> 2"}},
      {"GotoTouchCalibrationFromRecordingApp", GotoTouchCalibrationFromRecordingApp, 1,
       {{"SetStartApp", 2, {1}}, {"Exit", 1, {}}, {"Reload", 2, {}}}, 2, {}, {}},
      {"GotoTouchCalibrationFromSettingApp", GotoTouchCalibrationFromSettingApp, 6,
       {{"SetStartApp", 2, {6}}, {"Exit", 6, {}}, {"Reload", 2, {}}}, 2, {}, {}},
      {"GotoTouchCalibrationFromFactoryApp", GotoTouchCalibrationFromFactoryApp, 7,
       {{"SetStartApp", 2, {7}}, {"Exit", 7, {}}, {"Reload", 2, {}}}, 2, {}, {}},
      {"GotoAppFromTouchCalibration", GotoAppFromTouchCalibration, 2, {}, 0, {GUI_MSG_ID_UI_CALIBRATION_DONE}, {}},
      {"GotoRecordingtAppFromTouchCalibration", GotoRecordingtAppFromTouchCalibration, 2, {}, 2,
       {GUI_MSG_ID_UI_RECORD_START_REQUEST},
       {"Active App ID Changed. 2 -> 1", "Calibration ------> Record Start Request."}},
      {"GotoSettingAppFromTouchCalibration", GotoSettingAppFromTouchCalibration, 2, {{"DisplayOn", 6, {0}}}, 6, {},
       {"Active App ID Changed. 2 -> 6"}},
      {"GotoFactoryAppFromTouchCalibration", GotoFactoryAppFromTouchCalibration, 2,
       {{"Exit", 7, {}}, {"Reload", 7, {}}}, 7, {}, {"Active App ID Changed. 2 -> 7", "Active App ID Changed. 7 -> 7"}},
      {"GotoSetuphelperFromRecordingApp", GotoSetuphelperFromRecordingApp, 1, {{"SetupHelperOnOff", 6, {1, 0}}}, 6,
       {}, {"Active App ID Changed. 1 -> 6"}},
      {"GotoKSIntegrityFromRecordingApp(3)", [] { GotoKSIntegrityFromRecordingApp(3); }, 1,
       {{"SetStartApp", 9, {1}}, {"Exit", 1, {}}, {"Reload", 9, {3}}}, 9, {},
       {"Active App ID Changed. 1 -> 9. loadType:3"}},
      {"GotoKSIntegrityFromSettingApp(4)", [] { GotoKSIntegrityFromSettingApp(4); }, 6,
       {{"SetStartApp", 9, {6}}, {"Exit", 6, {}}, {"Reload", 9, {4}}}, 9, {}, {}},
      {"GotoSettingAppFromKSIntegrity", GotoSettingAppFromKSIntegrity, 9, {{"SysInfoOn", 6, {0}}}, 6, {},
       {"Active App ID Changed. 9 -> 6"}},
      {"GotoSettingAppLiveFromKSIntegrity", GotoSettingAppLiveFromKSIntegrity, 9, {{"GotoLive", 6, {}}}, 6, {},
       {"Active App ID Changed. 9 -> 6"}},
      {"GotoRecordingtAppFromKSIntegrity", GotoRecordingtAppFromKSIntegrity, 9, {}, 9,
       {GUI_MSG_ID_UI_RECORD_START_REQUEST},
       {"Active App ID Changed. 9 -> 1", "KSIntegrity ------> Record Start Request."}},
      {"GotoRecordingAppMainMenuFromAdasSetting", GotoRecordingAppMainMenuFromAdasSetting, 6,
       {{"MainMenuOn", 1, {}}}, 1, {}, {"Active App ID Changed. 6 -> 1"}},
      {"GotoPlayFolderAppFromPlaylistApp", GotoPlayFolderAppFromPlaylistApp, 4, {}, 4, {},
       {"Active App ID Changed. 4 -> 6"}},
      {"GotoAdasSettingAppFromRecordingApp", GotoAdasSettingAppFromRecordingApp, 1, {}, 1, {},
       {"Active App ID Changed. 1 -> 6"}},
  };
  for (const GotoRow& row : rows) {
    SCOPED_TRACE(row.name);
    GuiAppSetActiveForTest(row.activeBefore);
    Calls().clear();
    // Requests left over from setting up or from the row before are discarded, so that the later
    // Posted call returns those of this row alone.
    Posted();
    CaptureStdout out;
    row.run();
    std::string text = out.Take();
    EXPECT_EQ(Describe(Calls()), Describe(row.calls));
    EXPECT_EQ(GetAppID(), row.activeAfter);
    EXPECT_EQ(Posted(), row.posted);
    EXPECT_EQ(guitest::MissingInOrder(guitest::Lines(text), row.lines), "") << text;
  }
  // The return screens are remembered as given.
  EXPECT_EQ(calibrationApp->GetStartApp(), 7);
  // GotoKSIntegrityFromSettingApp is the last row that sets this one, so 6 has replaced the 1 of
  // the row before it. In the same way the calibration keeps 7 from the factory row, the last of
  // its four.
  EXPECT_EQ(ksIntegrityApp->GetStartApp(), 6);
}

// The application is built directly and never entered, so each of the four handlers must print its
// skip line and return.
TEST_F(GuiAppTest, AnApplicationNotEnteredDropsEveryEvent) {
  CSetting app(6, "Setting App", nullptr, nullptr);
  CaptureStdout out;
  app.onUserEvent(USER_MESSAGE{301, {1, 2, 3, 4}});
  app.onKeyEvent(KEY_MESSAGE{223, 4});
  app.onMouseEvent(MOUSE_MESSAGE{211, 10, 20, 0, {}});
  app.onTimerEvent(TIMER_MESSAGE{GUI_TIMER_ID_SETTING_EXIT});
  std::string text = out.Take();
  EXPECT_EQ(guitest::MissingInOrder(guitest::Lines(text),
                                    {"[Setting App] onUserEvent. Already exit. Skip",
                                     "[Setting App] onKeyEvent. Already exit. Skip",
                                     "[Setting App] onMouseEvent. Already exit. Skip",
                                     "[Setting App] onTimerEvent. Already exit. Skip"}),
            "")
      << text;
  EXPECT_EQ(text.find("stand-in"), std::string::npos) << text;
}

TEST_F(GuiAppTest, AppDebugPrintsByItsOwnLevel) {
  struct Case {
    const char* value;  // of BB_DEBUG_SETTING, null unset
    int level;
  };
  // An unset variable and a text that is no number both give level 0, while a negative number is
  // taken as it is.
  const Case cases[] = {{nullptr, 0}, {"2", 2}, {"-1", -1}, {"x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv("BB_DEBUG_SETTING", c.value, 1);
    else
      unsetenv("BB_DEBUG_SETTING");
    CaptureStdout out;
    {
      // A new application is built for each case after the variable is set, so that it sees this
      // case's value.
      CSetting app(6, "Setting App", nullptr, nullptr);
      EXPECT_EQ(app.DebugLevel(), c.level);
      // The form without a level prints in every case, even with the application's level at -1.
      app.AppDebug("always %d\n", 1);
      for (int level = -1; level <= 3; ++level) app.AppDebug(level, "at %d\n", level);
    }
    auto lines = guitest::Lines(out.Take());
    EXPECT_NE(guitest::FindLine(lines, "[Setting App] always 1"), -1);
    // A line appears when its level is not above the application's own. At level 2 the lines -1 to
    // 2 appear and 3 does not; at -1 just the line of -1 remains.
    for (int level = -1; level <= 3; ++level)
      EXPECT_EQ(guitest::FindLine(lines, "[Setting App] at " + std::to_string(level)) != -1, level <= c.level)
          << level;
  }
  unsetenv("BB_DEBUG_SETTING");
  // A long text is cut at the buffer's 1,024 bytes.
  CaptureStdout out;
  {
    CSetting app(6, "Setting App", nullptr, nullptr);
    std::string big(3000, 'a');
    // The bar after the long text must be lost in the cut; uncut, the measured length would be
    // 3,014.
    app.AppDebug("%s|", big.c_str());
  }
  std::string text = out.Take();
  size_t start = text.find("[Setting App] aaa");
  ASSERT_NE(start, std::string::npos);
  // The prefix "[Setting App] " is 14 characters long, so the search begins at the first letter a.
  // The prefix counts towards the limit: 14 and 1,009 letters make 1,023, and the last byte of the
  // buffer is the terminator.
  size_t end = text.find_first_not_of('a', start + 14);
  EXPECT_EQ(end - start, static_cast<size_t>(kAppDebugSize - 1));
}

TEST_F(GuiAppTest, TouchSoundFlags) {
  EXPECT_EQ(GetTouchSoundProtect(), 0);
  EXPECT_EQ(GetNoObjectTouchSoundProtect(), 0);
  // Different values show that the two flags are kept apart and that 2 is stored as given, not
  // reduced to 1.
  SetTouchSoundProtect(1);
  SetNoObjectTouchSoundProtect(2);
  EXPECT_EQ(GetTouchSoundProtect(), 1);
  EXPECT_EQ(GetNoObjectTouchSoundProtect(), 2);
  // The flags outlive the test, so they are put back to 0 for whichever test runs next.
  SetTouchSoundProtect(0);
  SetNoObjectTouchSoundProtect(0);
  // The fixture's own address marks a driver as present: the init call must then leave the pointer
  // alone, and the destroy call must clear it without freeing what it points to.
  touchDrv = this;
  GuiAppInitTouchDrviver();
  EXPECT_EQ(touchDrv, this);
  GuiAppDestroyTouchDrviver();
  EXPECT_EQ(touchDrv, nullptr);
}

}  // namespace
