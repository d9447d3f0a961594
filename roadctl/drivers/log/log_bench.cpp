// One boot-event save with a full ring (the 50-byte shift of 799 rows and the
// 49,152-byte synchronous write of boot.log) against the state machine's
// 10 ms loop, beside a plain synchronous write of the same bytes; and one
// user-data pass (every getter and the 338-byte record) against its 50 ms
// period, beside a plain copy of the same bytes. Each reports its share of
// that period ("of_period").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "drivers/base/driver.h"
#include "drivers/battery/battery.h"
#include "drivers/gps/gps.h"
#include "drivers/gsensor/gsensor.h"
#include "drivers/log/log.h"
#include "drivers/manager/device_drv.h"
#include "drivers/temp/temp.h"
#include "drivers/userdata/userdata.h"
#include "libcomponent/libcomponent.h"
#include "sim/board.h"

namespace {

// Times two pieces of periodic work on a simulated board, each beside a bare write or copy as a
// yardstick. A Bench must be built and ok before any driver, because it points file access at the
// simulated root and replaces thread creation. Drivers are declared after it and so are destroyed
// first, while that setup still holds.
constexpr double kLoopSeconds = 0.010;
constexpr double kUserDataSeconds = 0.050;
constexpr char kFolder[] = "/mnt/mmc/.CONFIG";

// The rate flag gives seconds * iterations / time, and the invert flag turns it over into time per
// iteration / seconds. At 2 ms an iteration against 0.010 s the counter shows 0.2, a fifth of the
// period.
benchmark::Counter OfPeriod(double seconds) {
  return benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Ignores the requested entry function and starts a thread that returns at once. The driver gets a
// real thread handle to join, but its loop does not run during the timing.
int IdleThread(pthread_t* t, const pthread_attr_t* a, void* (*)(void*), void*) {
  return pthread_create(t, a, [](void*) -> void* { return nullptr; }, nullptr);
}

// A simulated board with the card folder and the boot log's marker.
class Bench {
 public:
  Bench() {
    sim::BoardOptions o;
    o.serve_control = false;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    board_ = std::make_unique<sim::Board>(o);
    if (!board_->ok()) return;
    BoardSetRootForTest(board_->root());
    BoardMkdirs(kFolder);
    // Without this marker BootEnable returns 0; an empty file is enough.
    int fd = BoardOpen(std::string(kFolder) + "/bootlog.txt", O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
    SystemMessageInit(43214321, "bench");
    DriverSetThreadCreateForTest(IdleThread);
  }
  ~Bench() {
    DriverSetThreadCreateForTest(nullptr);
    SystemMessageRemove();
    board_.reset();
    BoardSetRootForTest("");
  }
  bool ok() const { return board_ && board_->ok(); }
  std::string error() const { return board_ ? board_->error() : "no board"; }

 private:
  std::unique_ptr<sim::Board> board_;
};

void BM_BootSaveAtFullRing(benchmark::State& state) {
  Bench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  {
    // With null sensors BootLogPush uses 0.0 V and 0 degrees, so no sensor code enters the timing.
    CLog log(20, "Log Driver", nullptr, nullptr);
    if (log.BootEnable(0, 0, nullptr, nullptr) != 1) state.SkipWithError("no boot log");
    while (log.BootCount() < CLog::kBootMax) log.BootLogPush(0, 1, 0);
    // The count stays at 800, so each save takes the shifting branch of SaveRow. last must be 0
    // here: a 1 would turn all later saves into no-ops.
    for (auto _ : state) log.BootLogPush(0, 2, 0);
  }
  state.counters["of_period"] = OfPeriod(kLoopSeconds);
}
// Real time, because a synchronous write mostly waits and CPU time would hide that.
BENCHMARK(BM_BootSaveAtFullRing)->UseRealTime();

void BM_PlainSyncWriteOfTheImage(benchmark::State& state) {
  Bench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  std::vector<unsigned char> image(CLog::kBootSize, ' ');
  // Opened once, outside the timing, while a boot save opens and closes its file each time; that
  // cost is part of the gap between the two results.
  int fd = BoardOpen(std::string(kFolder) + "/plain.bin", O_RDWR | O_CREAT | O_SYNC, 0644);
  if (fd < 0) {
    state.SkipWithError("open");
    return;
  }
  for (auto _ : state) {
    if (pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size())) state.SkipWithError("write");
  }
  close(fd);
  state.counters["of_period"] = OfPeriod(kLoopSeconds);
}
BENCHMARK(BM_PlainSyncWriteOfTheImage)->UseRealTime();

void BM_UserDataPass(benchmark::State& state) {
  Bench bench;
  if (!bench.ok()) {
    state.SkipWithError(bench.error().c_str());
    return;
  }
  {
    CBattery battery(1, "Battery Driver", nullptr, nullptr);
    CGsensor gsensor(2, "Gsensor Driver");
    CTemp temp(8, "Temp Driver", nullptr, nullptr, nullptr);
    CGps gps(3, "GPS Driver");
    batteryDrv = &battery;
    gsensorDrv = &gsensor;
    tempDrv = &temp;
    gpsDrv = &gps;
    UserDataRecord record;
    for (auto _ : state) {
      UserDataInputs in;
      UserDataGather(&in);
      UserDataFill(in, 0, &record);
      benchmark::DoNotOptimize(record);
    }
    // The globals point at locals of this block, so they are cleared before those objects are
    // destroyed.
    batteryDrv = nullptr;
    gsensorDrv = nullptr;
    tempDrv = nullptr;
    gpsDrv = nullptr;
  }
  state.counters["of_period"] = OfPeriod(kUserDataSeconds);
}
BENCHMARK(BM_UserDataPass)->UseRealTime();

void BM_PlainCopyOfTheRecord(benchmark::State& state) {
  UserDataRecord from{}, to;
  for (auto _ : state) {
    memcpy(&to, &from, sizeof to);
    benchmark::DoNotOptimize(to);
    // Makes the compiler treat memory as read, so the copy is really stored on each pass.
    benchmark::ClobberMemory();
  }
  state.counters["of_period"] = OfPeriod(kUserDataSeconds);
}
BENCHMARK(BM_PlainCopyOfTheRecord);

}  // namespace

BENCHMARK_MAIN();
