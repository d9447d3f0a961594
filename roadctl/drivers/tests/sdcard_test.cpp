// The memory-card driver on a simulated board: the start-up detection and
// classification, the getters, and (stepped pass by pass) the hot-plug loop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_testkit.h"
#include "board/board.h"
#include "board/board_file.h"
#include "board/board_mount.h"
#include "board/board_sim_card.h"
#include "drivers/sdcard.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/app_msg_ids.h"
#include "roadctl/device_drv_seam.h"
#include "sim/board.h"
#include "sim/standin.h"

namespace {

using ctltest::StdoutCapture;

// StepPause holds this lock around both the list entry and the clock step, so the two stay
// together for each pause.
std::mutex g_lock;
// The pauses asked for, in milliseconds and in call order. A test compares the whole list, so both
// the number of waits and their lengths are checked.
std::vector<int> g_pauses;

// Pauses step the test clock instead of waiting.
void StepPause(int ms) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_pauses.push_back(ms);
  Clock_TestAdvanceMs(ms);
}

// The driver without its worker: the test runs its passes.
int NoThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  // pthread_create reports failure through its return value, so EAGAIN is returned as well as left
  // in errno.
  errno = EAGAIN;
  return EAGAIN;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One message taken off the queue. The payload is copied into words because the original is freed
// before the post is returned.
struct Post {
  int id = 0;
  int p1 = 0;
  std::vector<int32_t> words;
};

// Each test gets its own simulated board, message queue and stepped clock. The driver itself is
// created only by Start(), which leaves a test time to prepare the card, the register files or a
// hook first.
class SDcardTest : public ::testing::Test {
 public:
  SDcardTest() {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    o.config.bootgrace_s = 600;
    board_ = std::make_unique<sim::Board>(o);
    EXPECT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
    SystemMessageInit(43214321, "sdcard-test");
    // The list is global and would otherwise still hold the pauses of the test before.
    g_pauses.clear();
    DeviceDrvSetPauseForTest(StepPause);
    // Time now moves by the steps StepPause makes, which is why a test can compare elapsed
    // milliseconds exactly.
    Clock_TestStart(1000000, 5000);
    // This has to be in place before Start() constructs the driver, or a worker could run passes
    // beside those of the test.
    DriverSetThreadCreateForTest(NoThread);
  }
  ~SDcardTest() override {
    // The driver goes first, while the hooks, the clock, the queue and the board it works with
    // still exist.
    drv_.reset();
    // Takes out a hook such as FailThrice, so that it does not reach the next test.
    CSDcard::SetSocketOpenForTest(nullptr);
    DriverSetThreadCreateForTest(nullptr);
    DeviceDrvSetPauseForTest(nullptr);
    Clock_TestStop();
    SystemMessageRemove();
    board_.reset();
    BoardSetRootForTest("");
  }

  sim::Board& b() { return *board_; }
  // Turns a board path into the path on the test machine, as needed for direct calls such as
  // unlink, rmdir and fopen.
  std::string Host(const std::string& p) { return board_->Host(p); }

  // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
  void Card(const std::string& line) { ASSERT_TRUE(b().Execute(line).ok) << line << ": " << b().Execute(line).error; }
  void NewAndInsert(const std::string& settings) {
    Card("card new c " + settings);
    Card("card insert c");
  }

  // Creates the driver and runs its start-up pass; the output in *log.
  void Start(std::string* log = nullptr) {
    // The capture begins before the construction, so the log holds the constructor's output as
    // well as that of the first pass.
    StdoutCapture out;
    drv_ = std::make_unique<CSDcard>(7, "SDcard Driver", "TZ84");
    drv_->Pass();
    std::string text = out.Take();
    if (log) *log = text;
  }
  // One pass of the loop; its output.
  std::string Step() {
    StdoutCapture out;
    drv_->Pass();
    return out.Take();
  }

  // Takes everything that is waiting and leaves the queue empty, so a later call returns only
  // newer messages.
  std::vector<Post> Posts() {
    std::vector<Post> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100, 1) > 0) {
      Post p;
      p.id = m.id;
      p.p1 = m.param1;
      // param2 is the payload length in bytes: a 16-byte status payload gives four words. A
      // message without payload keeps words empty.
      if (m.payload && m.param2 > 0) {
        const int32_t* w = static_cast<const int32_t*>(m.payload);
        p.words.assign(w, w + m.param2 / 4);
      }
      // The payload is the receiver's to free, and this may happen only after the words have been
      // copied.
      bbMemFree(m.payload);
      out.push_back(p);
    }
    return out;
  }

  // Keeps the recorded runs of one tool in their recorded order; the size of the result is the
  // number of times the tool was run.
  std::vector<sim::Call> Calls(const std::string& name) {
    std::vector<sim::Call> out;
    for (auto& c : sim::ReadCalls(board_->root()))
      if (c.name == name) out.push_back(c);
    return out;
  }

  std::unique_ptr<sim::Board> board_;
  std::unique_ptr<CSDcard> drv_;
};

// ---------------------------------------------------------------- start-up

struct StartCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters that are valid there.
  const char* name;
  // Runs on the finished fixture before the driver exists, so the first pass already meets the
  // prepared card.
  std::function<void(SDcardTest*)> setUp;
  int status;
  const char* event;  // the banner's line
  int totalMB;        // in the 205 payload
};

// The parameter is an index into StartCases(), so the test body and the name generator look up the
// same row.
class SDcardStartTest : public SDcardTest, public ::testing::WithParamInterface<int> {};

// The table is built on the first call. The instantiation below asks for its size during static
// initialization, when a table at namespace scope might not be constructed yet.
const std::vector<StartCase>& StartCases() {
  // Rows with two conditions fix the order of the checks: exFAT with write protection gives 8, not
  // 7, and a read-only 4096 MB card gives 5, not 4. Status 5 stands for a wrong cluster size, a
  // corrupt card and a read-only card alike; the event line tells the last from the other two.
  static const std::vector<StartCase> cases = {
      {"fat8g", [](SDcardTest* t) { t->NewAndInsert("size=8192"); }, 1, "[EVENT] SD0 INSERT", 8192},
      {"fat4g", [](SDcardTest* t) { t->NewAndInsert("size=4096"); }, 4, "[EVENT] SD0 NOT SUPPORT", 4096},
      {"cluster16", [](SDcardTest* t) { t->NewAndInsert("size=8192 cluster=16"); }, 5, "[EVENT] SD0 NEED FORMAT",
       8192},
      {"exfat", [](SDcardTest* t) { t->NewAndInsert("size=65536 fs=exfat"); }, 7, "[EVENT] SD0 EXFAT", 0},
      {"corrupt", [](SDcardTest* t) { t->NewAndInsert("fs=corrupt"); }, 5, "[EVENT] SD0 NEED FORMAT", 0},
      {"wpTemporary", [](SDcardTest* t) { t->NewAndInsert("wp=tmp"); }, 8, "[EVENT] SD0 Write Protect ERROR", 0},
      {"wpPermanent", [](SDcardTest* t) { t->NewAndInsert("wp=perm"); }, 8, "[EVENT] SD0 Write Protect ERROR", 0},
      {"csdDigit4NotProtected",
       [](SDcardTest* t) {
         t->NewAndInsert("size=8192");
         // The register text is replaced after the insertion and before the driver reads it. This
         // value must still classify as status 1, not as 8.
         BoardWriteText(kSimCsd, "400e00325b590000e8d37f800a404000\n");
       },
       1, "[EVENT] SD0 INSERT", 8192},
      {"csdShortNotProtected",
       [](SDcardTest* t) {
         t->NewAndInsert("size=8192");
         // A register of only three digits must count as not protected, so the card stays at
         // status 1.
         BoardWriteText(kSimCsd, "1ab\n");
       },
       1, "[EVENT] SD0 INSERT", 8192},
      {"csdMissing",
       [](SDcardTest* t) {
         t->NewAndInsert("size=8192");
         // A register that cannot be read at all also counts as not protected.
         unlink(t->Host(kSimCsd).c_str());
       },
       1, "[EVENT] SD0 INSERT", 8192},
      {"readOnly", [](SDcardTest* t) { t->NewAndInsert("ro=yes"); }, 5, "[EVENT] SD0 Read-Only ERROR", 0},
      {"wpBeforeExfat", [](SDcardTest* t) { t->NewAndInsert("fs=exfat wp=tmp"); }, 8,
       "[EVENT] SD0 Write Protect ERROR", 0},
      {"readOnlyBeforeSize", [](SDcardTest* t) { t->NewAndInsert("size=4096 ro=yes"); }, 5,
       "[EVENT] SD0 Read-Only ERROR", 0},
      {"noTable", [](SDcardTest* t) { t->NewAndInsert("size=8192 table=no"); }, 1, "[EVENT] SD0 INSERT", 8192},
      {"emptySlot", [](SDcardTest*) {}, 0, "[EVENT] SD0 EMPTY", 0},
      {"insertedWithoutDevice",
       [](SDcardTest*) { BoardWriteText("/sys/devices/platform/soc/sdc0/sunxi_insert", "inserted\n"); }, 2,
       "[EVENT] SD0 ERROR", 0},
  };
  return cases;
}

TEST_P(SDcardStartTest, ClassifiesAndPostsItsStatus) {
  const StartCase& c = StartCases()[GetParam()];
  SCOPED_TRACE(c.name);
  c.setUp(this);
  std::string log;
  Start(&log);
  EXPECT_EQ(drv_->GetSDStatus(0), c.status);
  EXPECT_TRUE(Has(log, c.event)) << log;
  std::vector<Post> posts = Posts();
  // The start-up pass posts exactly once, whatever the outcome; the assertion also guards the
  // indexing below.
  ASSERT_EQ(posts.size(), 1u) << log;
  EXPECT_EQ(posts[0].id, APP_MSG_ID_UI_SD_STATUS);
  // The words are status and megabytes of slot 0, then the same pair for slot 1, which is -1 and 0
  // after start-up. An 8192 MB FAT card gives 1, 8192, -1, 0.
  EXPECT_EQ(posts[0].words, (std::vector<int32_t>{c.status, c.totalMB, -1, 0}));
  char banner[96];
  // The log repeats the posted numbers; for the 4096 MB card the line is [EVENT] SD
  // STATUS(SD0:4,4096M,SD1:-1,0M).
  snprintf(banner, sizeof(banner), "[EVENT] SD STATUS(SD0:%d,%dM,SD1:-1,0M)", c.status, c.totalMB);
  EXPECT_TRUE(Has(log, banner)) << log;
}

// Range leaves out its end, so the indexes run from 0 to size - 1 and a new row in the table
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Cards, SDcardStartTest, ::testing::Range(0, static_cast<int>(StartCases().size())),
                         [](const ::testing::TestParamInfo<int>& i) { return StartCases()[i.param].name; });

TEST_F(SDcardTest, ExfatMountsThroughTheToolAfterTheVfatMountFails) {
  NewAndInsert("fs=exfat");
  std::string log;
  Start(&log);
  std::vector<sim::Call> calls = Calls("mount.exfat");
  // One run is enough on a readable exFAT card; the tool is not tried again after it succeeds.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"mount.exfat", "-o", "nonempty", Host("/dev/mmcblk0p1"),
                                                     Host("/mnt/mmc")}));
  EXPECT_TRUE(Has(log, "exfat mount ok(0)")) << log;
  EXPECT_EQ(drv_->IsMount(0), 1);
}

TEST_F(SDcardTest, CorruptCardTakesTwentyMountAttemptsWithoutPause) {
  NewAndInsert("fs=corrupt");
  std::string log;
  Start(&log);
  // Every attempt runs the exFAT tool once, so the number of runs is the number of attempts.
  EXPECT_EQ(Calls("mount.exfat").size(), 20u);
  // Retries are counted from 0, so the twentieth attempt is logged as 19.
  EXPECT_TRUE(Has(log, "SD[0] mount failed. retry:19")) << log;
  // Unlike the wait for a missing device, failed mounts follow each other without a pause.
  EXPECT_TRUE(g_pauses.empty());
}

TEST_F(SDcardTest, NoDeviceIsTriedFiveTimesHalfASecondApart) {
  int64_t before = Clock_GetSystemElapseMSEC();
  std::string log;
  Start(&log);
  // Five tries have four gaps between them; no pause follows the last one.
  EXPECT_EQ(g_pauses, (std::vector<int>{500, 500, 500, 500}));
  EXPECT_EQ(Clock_GetSystemElapseMSEC() - before, 2000);
  // The three names stay empty because no device was found in any of the tries.
  EXPECT_TRUE(Has(log, "SDcard[0] 0(retry:5) - mmc:, dev:, mount:")) << log;
  EXPECT_TRUE(Has(log, "sdcard detection failed, re insert!!")) << log;
}

TEST_F(SDcardTest, CardWithoutTableIsTheWholeDisk) {
  NewAndInsert("table=no");
  Start();
  // Without a partition table the device name has no p1 suffix: the disk itself is mounted, at the
  // usual mount point.
  EXPECT_STREQ(drv_->GetSDDevName(0), "/dev/mmcblk0");
  EXPECT_STREQ(drv_->GetSDMountPathName(0), "/mnt/mmc");
  EXPECT_EQ(drv_->IsMount(0), 1);
}

TEST_F(SDcardTest, MountedAtStartIsNotMountedAgain) {
  NewAndInsert("size=8192");
  // The mount is made before the driver exists, so the first pass finds the card already in the
  // mount table.
  ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 1);
  std::string log;
  Start(&log);
  // 0x4d44 is the file system type Linux reports for FAT.
  EXPECT_TRUE(Has(log, "SD[0] is FAT(/mnt/mmc:0x4d44). already sd is mount(0).")) << log;
  EXPECT_FALSE(Has(log, "mount try")) << log;
  EXPECT_EQ(drv_->GetSDStatus(0), 1);
}

TEST_F(SDcardTest, ReadOnlyTestMatchesTheDeviceFieldExactly) {
  NewAndInsert("size=8192");
  // Another device whose name begins with the card's, mounted read-only.
  FILE* f = fopen(Host("/proc/mounts").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("/dev/mmcblk0p10 /mnt/other vfat ro,relatime 0 0\n", f);
  fclose(f);
  std::string log;
  Start(&log);
  EXPECT_EQ(drv_->GetSDStatus(0), 1) << log;
  // The logged options must be those of the card's own entry. A comparison by prefix would match
  // the p10 line and take its ro, giving the read-only status 5.
  EXPECT_TRUE(Has(log, "SD0 Read-Only Check. Result:1(rw,relatime)")) << log;
}

TEST_F(SDcardTest, MissingRegistersReadAsEmpty) {
  NewAndInsert("size=8192");
  unlink(Host(kSimCsd).c_str());
  Start();
  // A new capture after Start() keeps the register lines of the start-up pass out of this log.
  StdoutCapture out;
  EXPECT_EQ(drv_->WriteProtectCheck(0), 0);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "SD0 Write Protect Path:/sys/kernel/debug/mmc0/mmc*/ext_csd\nSD0 Write Protect Data Empty\n"))
      << log;
  EXPECT_TRUE(Has(log, "SD0 Write Protect Path:/sys/block/mmcblk0/device/csd\nSD0 Write Protect Data Empty\n"))
      << log;
  // A missing register is reported as empty data for both paths, not as a failure to open.
  EXPECT_FALSE(Has(log, "Open Error")) << log;
}

// ---------------------------------------------------------------- sizes and getters

TEST_F(SDcardTest, SizesFollowTheClustersAndTheFreeBlocks) {
  Card("card new big size=30000 cluster=8");
  // 27,000 MB of recordings (a sparse file).
  std::string file = Host("/sim/cards/big/fs/rec.avi");
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The shift turns megabytes into bytes, 28,311,552,000 here, which needs the LL suffix because
  // it does not fit 32 bits.
  ASSERT_EQ(ftruncate(fileno(f), 27000LL << 20), 0);
  fclose(f);
  Card("card insert big");
  Start();
  SD_INFO info{};
  EXPECT_EQ(drv_->GetDiskSize(0, &info), 1);
  EXPECT_EQ(info.totalMB, 30000);
  EXPECT_EQ(info.clusterKB, 8);
  // 30,000 MB in total less the 27,000 MB file.
  EXPECT_EQ(info.freeMB, 3000);
  // The result follows the free space: 3,000 of 30,000 MB is 10 percent, while the used share
  // would be 90.
  EXPECT_EQ(drv_->DiskUsedSize(0), 10);
  EXPECT_EQ(drv_->ClusterSize(0), 8);
}

TEST_F(SDcardTest, UsedSizeWithoutCardIsZero) {
  Start();
  EXPECT_EQ(drv_->DiskUsedSize(0), 0);
  EXPECT_EQ(drv_->SDReady(0), 0);
}

TEST_F(SDcardTest, OtherSlotsAreRefused) {
  Start();
  SD_INFO info{};
  struct Refusal {
    const char* line;
    std::function<int()> call;
    int result;
  };
  // Only slot 0 is accepted. GetSDStatus and ClusterSize answer -1 for another slot and the others
  // 0, or null for the two names. The SetSDStatus row reads slot 0 afterwards to show that the
  // refused write did not land there.
  std::vector<Refusal> cases = {
      {"SDReady sd index error : 1", [&] { return drv_->SDReady(1); }, 0},
      {"GetSDStatus sd index error : 1", [&] { return drv_->GetSDStatus(1); }, -1},
      {"SetSDStatus sd index error : 1", [&] { drv_->SetSDStatus(1, 2); return drv_->GetSDStatus(0); }, 0},
      {"GetDiskSize sd index error : 1", [&] { return drv_->GetDiskSize(1, &info); }, 0},
      {"DiskUsedSize sd index error : 1", [&] { return drv_->DiskUsedSize(1); }, 0},
      {"ClusterSize sd index error : 1", [&] { return drv_->ClusterSize(1); }, -1},
      {"WriteProtectCheck sd index error : 1", [&] { return drv_->WriteProtectCheck(1); }, 0},
      {"Format sd index error : 1", [&] { return drv_->Format(1); }, 0},
      {"IsMount sd index error : 1", [&] { return drv_->IsMount(1); }, 0},
      {"GetSDDevName sd index error : 1", [&] { return drv_->GetSDDevName(1) ? 1 : 0; }, 0},
      {"GetSDMountPathName sd index error : 1", [&] { return drv_->GetSDMountPathName(1) ? 1 : 0; }, 0},
  };
  for (const Refusal& r : cases) {
    StdoutCapture out;
    EXPECT_EQ(r.call(), r.result) << r.line;
    EXPECT_TRUE(Has(out.Take(), r.line)) << r.line;
  }
  // Kept out of the table because only its result is checked, not a log line.
  EXPECT_EQ(drv_->SDInsertCheck(1), 0);
}

TEST_F(SDcardTest, NotificationAndDriveLevel) {
  NewAndInsert("size=8192");
  Start();
  // Throws away the start-up message, so the single post expected below can only come from
  // Notification().
  Posts();
  drv_->SetSDStatus(0, 2);
  StdoutCapture out;
  drv_->Notification();
  drv_->SetStrength();
  std::string log = out.Take();
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  // The status set by hand goes out with the size found at start-up. Slot 1 now reads 0, 0, where
  // the start-up message has -1, 0.
  EXPECT_EQ(posts[0].words, (std::vector<int32_t>{2, 8192, 0, 0}));
  EXPECT_TRUE(Has(log, "[EVENT] SD STATUS(SD0:2,8192M,SD1:0,0M)")) << log;
  EXPECT_TRUE(Has(log, "Set SD Strength:echo 2 > /sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel")) << log;
  std::string level;
  // The log shows only the command text; reading the file back proves that the level was written.
  EXPECT_EQ(BoardReadLine("/sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel", &level), 1);
  EXPECT_EQ(level, "2");
}

// ---------------------------------------------------------------- socket

int g_failures = 0;
int FailThrice() {
  // The first three calls see 0, 1 and 2 and fail; the fourth sees 3 and opens the real socket.
  if (g_failures++ < 3) {
    errno = EMFILE;
    return -1;
  }
  return BoardUeventOpen();
}

TEST_F(SDcardTest, SocketCreationIsRetriedEvery100Ms) {
  g_failures = 0;
  CSDcard::SetSocketOpenForTest(FailThrice);
  std::string log;
  Start(&log);
  // Three waits for the socket come first, then the four of the detection on the empty slot.
  EXPECT_EQ(g_pauses, (std::vector<int>{100, 100, 100, 500, 500, 500, 500}));
  // The third failure is logged as RETRY(2), since the count starts at 0; 24 is EMFILE on Linux.
  EXPECT_TRUE(Has(log, "socket(-1). socket error(24, Too many open files). RETRY(2)")) << log;
  EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(SDcardTest, BindFailureEndsTheWorkerWithoutDetection) {
  NewAndInsert("size=8192");
  // With its directory gone the socket can still be created, but binding it fails with ENOENT,
  // which is error 2.
  ASSERT_EQ(rmdir(Host(kBoardUeventDir).c_str()), 0);
  std::string log;
  Start(&log);
  EXPECT_TRUE(Has(log, "bind error(2, No such file or directory).")) << log;
  // The status is still -1 although a card is inserted: the pass ended before the detection, so
  // nothing was posted either.
  EXPECT_EQ(drv_->GetSDStatus(0), -1);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(drv_->isAlive(), 0);
}

}  // namespace
