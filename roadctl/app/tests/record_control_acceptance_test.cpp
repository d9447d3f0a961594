// Recording control on a board root: the state machine runs AppInit on its own
// thread and the dispatcher reads queue 1000, while a fake recorder on queue
// 4000 (ipcpeer, and the test itself) takes the commands and answers with the
// recorder's reports. The recording operations run on the app thread, called
// from probe handlers in place of the handlers that will call them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app_harness.h"
#include "common/ipc_ids.h"
#include "common/records_userdata.h"
#include "driver_doubles.h"
#include "roadctl/app.h"
#include "roadctl/app_record.h"
#include "roadctl/app_send.h"

namespace {

using ctltest::AppHarness;

std::atomic<int> g_started{0};
std::atomic<int> g_stop_type{20};
std::atomic<int> g_stop_results{0};  // first result * 10 + second result of a double stop
std::atomic<int> g_stops_done{0};
std::atomic<int> g_done_result{-1};
std::atomic<int> g_done_command{-1};
std::atomic<int> g_reports{0};
std::atomic<int> g_drive_start_param{-1};

// 260 (start requested): the start of a recording.
AppUiAction StartProbe(const SYSTEM_MESSAGE&, POWER_OFF*) {
  AppRecordStart(0, 0);
  g_started = 1;
  return APP_UI_CONTINUE;
}

// 261 (stop requested): the stop of that type, asked for twice in a row for type 20.
AppUiAction StopProbe(const SYSTEM_MESSAGE&, POWER_OFF*) {
  int type = g_stop_type.load();
  int first = AppRecordStop(1, 1, 0, type);
  int second = type == 20 ? AppRecordStop(1, 1, 0, type) : 0;
  g_stop_results = first * 10 + second;
  ++g_stops_done;
  return APP_UI_CONTINUE;
}

// 362 (the recorder stopped): the follow-up; the run goes on whatever it asks.
AppUiAction StoppedProbe(const SYSTEM_MESSAGE&, POWER_OFF*) {
  POWER_OFF out{0, 0};
  g_done_result = AppRecordStopDone(&out);
  g_done_command = out.command * 100 + out.subtype;
  ++g_reports;
  return APP_UI_CONTINUE;
}

AppUiAction DriveStartProbe(const SYSTEM_MESSAGE& m, POWER_OFF*) {
  g_drive_start_param = m.param1;
  return APP_UI_CONTINUE;
}

class RecordControlAcceptance : public ::testing::Test {
 protected:
  void SetUp() override {
    h_.board().InstallStandin("roadrec");
    {
      ctltest::StdoutCapture quiet;
      ASSERT_EQ(SetCurrPath((h_.board().root() + "/mnt/blackbox/bin/roadctl").c_str()), 1);
    }
    h_.ReplaceHandler(APP_MSG_ID_UI_RECORD_START_BY_GUI, StartProbe);
    h_.ReplaceHandler(APP_MSG_ID_UI_RECORD_STOP_BY_GUI, StopProbe);
    h_.ReplaceHandler(APP_MSG_ID_UI_ENCODING_STOPPED, StoppedProbe);
    h_.ReplaceHandler(APP_MSG_ID_UI_DRIVE_START, DriveStartProbe);
    h_.StartInitThread();
    AppStart();  // the dispatcher
  }

  void TearDown() override {
    StopFeeder();
    AppDestroy(1);
    h_.Post(APP_MSG_ID_SYSTEM_POWER_OFF);
    EXPECT_TRUE(h_.WaitInitEnd());
  }

  // ipcpeer with these arguments on the root: its exit status, its output in *out.
  int Peer(const std::vector<std::string>& args, std::string* out) {
    std::string file = h_.board().Host("/tmp/ipcpeer-" + std::to_string(++peers_) + ".txt");
    std::vector<std::string> argv{std::string(BB_BIN_DIR) + "/ipcpeer"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = h_.board().Spawn(argv, file);
    int status = pid > 0 ? h_.board().WaitExit(pid, 30000) : -1;
    *out = ctltest::ReadHostFile(file);
    return status;
  }

  // The recorder's report id with its record (recordStatus as given).
  void Report(int32_t id, int32_t recordStatus) {
    ROADREC_INFO r;
    memset(&r, 0, sizeof(r));
    r.recordStatus = recordStatus;
    std::string file = h_.board().Host("/tmp/report.bin");
    h_.board().WriteFile("/tmp/report.bin", std::string(reinterpret_cast<const char*>(&r), sizeof(r)));
    std::string out;
    ASSERT_EQ(Peer({"send", "--type", "1000", "--id", std::to_string(id), "--file", file}, &out), 0) << out;
  }

  // The user-data driver's sampling: the installed callback at 20 Hz.
  void StartFeeder(UserDataCallback callback) {
    feeding_ = true;
    feeder_ = std::thread([this, callback] {
      UserDataRecord record;
      memset(&record, 0, sizeof(record));
      record.tag = 'R';
      while (feeding_) {
        callback(&record, static_cast<int>(sizeof(record)));
        ++fed_;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  void StopFeeder() {
    feeding_ = false;
    if (feeder_.joinable()) feeder_.join();
  }

  // The ids on queue 4000 now.
  std::vector<int32_t> Taken(std::vector<IPC_MESSAGE>* messages = nullptr) {
    std::vector<IPC_MESSAGE> got = h_.TakeIpc(IPC_MSG_TYPE_ROADREC);
    std::vector<int32_t> ids;
    for (const IPC_MESSAGE& m : got) ids.push_back(m.id);
    if (messages) messages->insert(messages->end(), got.begin(), got.end());
    return ids;
  }

  AppHarness h_;
  int peers_ = 0;
  std::atomic<bool> feeding_{false};
  std::atomic<int> fed_{0};
  std::thread feeder_;
};

TEST_F(RecordControlAcceptance, StartUserDataStopAndFollowUpWithAFakeRecorder) {
  // Start: roadrec is started, 4001 goes out with the whole record, timers 10 and 11 run.
  h_.Post(APP_MSG_ID_UI_RECORD_START_BY_GUI);
  ASSERT_TRUE(ctltest::WaitFor([] { return g_started.load() == 1; }, 10000));
  EXPECT_TRUE(h_.board().WaitForCalls("roadrec", 1));
  EXPECT_EQ(h_.board().Calls("roadrec")[0].argv, std::vector<std::string>{"/mnt/blackbox/bin/roadrec"});
  EXPECT_EQ(h_.TimerPeriod(10), 60000);
  EXPECT_EQ(h_.TimerPeriod(11), 70000);
  std::string dump = h_.board().Host("/tmp/start.bin");
  std::string out;
  ASSERT_EQ(Peer({"recv", "--type", "4000", "--id", "4001", "--timeout", "20", "--file", dump}, &out), 0) << out;
  EXPECT_NE(out.find("type=4000 id=4001 size=772"), std::string::npos) << out;
  EXPECT_EQ(ctltest::ReadHostFile(dump).size(), 772u);

  // User data: nothing goes out until the recorder has reported once.
  UserDataCallback callback = ctltest::InstalledUserDataCallback();
  ASSERT_EQ(callback, &AppRecordUserDataCallBack);
  StartFeeder(callback);
  ASSERT_TRUE(ctltest::WaitFor([&] { return fed_.load() >= 10; }, 10000));
  EXPECT_TRUE(Taken().empty());
  Report(1084, 1);  // recorder started
  std::vector<IPC_MESSAGE> got;
  ASSERT_TRUE(ctltest::WaitFor(
      [&] {
        Taken(&got);
        return got.size() >= 3;
      },
      10000));
  StopFeeder();
  for (const IPC_MESSAGE& m : got) {
    EXPECT_EQ(m.id, IPC_MSG_ID_ROADREC_ENCODING_USERDATA_UPDATE);
    EXPECT_EQ(m.size, 338);
    EXPECT_EQ(m.data[4], 'R');
  }
  Taken();

  // Stop (type 20): 4002 once; the second request sends nothing.
  g_stop_type = 20;
  h_.Post(APP_MSG_ID_UI_RECORD_STOP_BY_GUI);
  ASSERT_TRUE(ctltest::WaitFor([] { return g_stops_done.load() == 1; }, 10000));
  EXPECT_EQ(g_stop_results.load(), 10);
  EXPECT_EQ(Taken(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_STOP});
  EXPECT_EQ(h_.TimerPeriod(9), 60000);
  Report(1085, 0);  // recorder stopped: the follow-up of 20 is a reset
  ASSERT_TRUE(ctltest::WaitFor([] { return g_reports.load() == 1; }, 10000));
  EXPECT_EQ(g_done_result.load(), 1);
  EXPECT_EQ(g_done_command.load(), 703);
  EXPECT_EQ(h_.TimerPeriod(9), 0);

  // A type-37 stop in drive: once stopped, the drive start is posted.
  g_stop_type = 37;
  h_.Post(APP_MSG_ID_UI_RECORD_STOP_BY_GUI);
  ASSERT_TRUE(ctltest::WaitFor([] { return g_stops_done.load() == 2; }, 10000));
  EXPECT_EQ(Taken(), std::vector<int32_t>{IPC_MSG_ID_ROADREC_ENCODING_STOP});
  Report(1085, 0);
  ASSERT_TRUE(ctltest::WaitFor([] { return g_drive_start_param.load() != -1; }, 10000));
  EXPECT_EQ(g_done_result.load(), 0);
  EXPECT_EQ(g_drive_start_param.load(), 1);
  EXPECT_EQ(AppRecordIsStopDone(), 1);
}

}  // namespace
