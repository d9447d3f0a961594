// The memory-card driver on a simulated board: the start-up detection and
// classification, the getters, and (stepped pass by pass) the hot-plug loop.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
#include "drivers/sdcard/sdcard.h"
#include "libcomponent/libcomponent.h"
#include "libqjutil/libqjutil.h"
#include "libqjutil/qjutil_test_clock.h"
#include "roadctl/posts/app_msg_ids.h"
#include "sim/board.h"
#include "sim/standin.h"

namespace {

using ctltest::StdoutCapture;

// Runs the memory-card driver against a simulated board held in a host directory, with the
// driver's thread creation made to fail so that the test itself calls Pass. The fixture installs
// the hooks for root, pauses, clock and thread before a driver exists. Start then does the
// detection pass, and Step or StepUntil does further passes for hot-plug events. Results are read
// from four places: the captured log, the message queue drained by Posts, the recorded tool calls,
// and the driver's getters. A hot-plug test has to drain the start-up message and call Enable
// before it sends an event.
std::mutex g_lock;
// Holds the length in ms of every pause the driver asked for, in order, so a test can check the
// number and spacing of retries. The fixture clears it, and a test that wants the pauses of one
// call alone clears it again first.
std::vector<int> g_pauses;

// Pauses step the test clock instead of waiting.
void StepPause(int ms) {
  // The hook can also be called from a real worker thread, as in the exit test, so the list is
  // changed under the lock.
  std::lock_guard<std::mutex> lock(g_lock);
  g_pauses.push_back(ms);
  Clock_TestAdvanceMs(ms);
}

// The driver without its worker: the test runs its passes.
int NoThread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  // The hook has the signature of pthread_create, which reports failure through its return value;
  // errno is set to the same code as well.
  errno = EAGAIN;
  return EAGAIN;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One message taken from the queue, with its payload copied out as 32-bit words so that it
// outlives the freed buffer.
struct Post {
  int id = 0;
  int p1 = 0;
  std::vector<int32_t> words;
};

class SDcardTest : public ::testing::Test {
 public:
  // Everything the driver may touch is in place before it is built: the board root for its paths,
  // the queue for its posts, the test clock, and the thread hook that must be set before a driver
  // tries to start its worker. The socket hook is left alone, so the board layer's own is used
  // unless a test sets another.
  SDcardTest() {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    o.config.bootgrace_s = 600;
    board_ = std::make_unique<sim::Board>(o);
    EXPECT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
    SystemMessageInit(43214321, "sdcard-test");
    g_pauses.clear();
    CSDcard::SetPauseForTest(StepPause);
    Clock_TestStart(1000000, 5000);
    DriverSetThreadCreateForTest(NoThread);
  }
  ~SDcardTest() override {
    // The driver goes first, while the queue, the clock, the hooks and the board directory it may
    // still use are there. Resetting the hooks or the root earlier would let its shutdown run
    // against the real ones.
    drv_.reset();
    CSDcard::SetSocketOpenForTest(nullptr);
    DriverSetThreadCreateForTest(nullptr);
    CSDcard::SetPauseForTest(nullptr);
    Clock_TestStop();
    SystemMessageRemove();
    board_.reset();
    BoardSetRootForTest("");
  }

  sim::Board& b() { return *board_; }
  std::string Host(const std::string& p) { return board_->Host(p); }

  // ASSERT_TRUE returns only from this helper, so after a refused board command the test is marked
  // as failed but still runs on.
  void Card(const std::string& line) { ASSERT_TRUE(b().Execute(line).ok) << line << ": " << b().Execute(line).error; }
  void NewAndInsert(const std::string& settings) {
    Card("card new c " + settings);
    Card("card insert c");
  }

  // Creates the driver and runs its start-up pass; the output in *log.
  void Start(std::string* log = nullptr) {
    // Capturing begins before the constructor, so whatever the driver prints while being built is
    // part of the log too.
    StdoutCapture out;
    // The third argument is the volume label; the format test expects it again as the -n argument
    // of mkfs.fat.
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

  // Empties the queue and returns what was in it. Tests also call it just to drop the start-up
  // message, so that a later count covers only what followed.
  std::vector<Post> Posts() {
    std::vector<Post> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100, 1) > 0) {
      Post p;
      p.id = m.id;
      p.p1 = m.param1;
      if (m.payload && m.param2 > 0) {
        const int32_t* w = static_cast<const int32_t*>(m.payload);
        // param2 is the payload length in bytes, so the four-word status message arrives with 16
        // and gives 16 / 4 = 4 words.
        p.words.assign(w, w + m.param2 / 4);
      }
      // The receiver owns the payload and frees it, which is safe here only because the words were
      // copied just before.
      bbMemFree(m.payload);
      out.push_back(p);
    }
    return out;
  }

  // Selects the runs of one external tool from the calls recorded under the board root; the record
  // covers the whole test, start-up included.
  std::vector<sim::Call> Calls(const std::string& name) {
    std::vector<sim::Call> out;
    for (auto& c : sim::ReadCalls(board_->root()))
      if (c.name == name) out.push_back(c);
    return out;
  }

  // Declared before the driver, so that member destruction would also take the driver down before
  // the board.
  std::unique_ptr<sim::Board> board_;
  std::unique_ptr<CSDcard> drv_;
};

// ---------------------------------------------------------------- start-up

struct StartCase {
  // Also becomes the test's name suffix, so it must be unique and made of letters and digits.
  const char* name;
  // Runs on the prepared board before the driver is created, so the card is already there at the
  // first pass.
  std::function<void(SDcardTest*)> setUp;
  int status;
  const char* event;  // the banner's line
  // Stays 0 for the cases that end before a size is reported, such as exFAT, where a 65536 MB card
  // still posts 0.
  int totalMB;        // in the 205 payload
};

// The parameter is an index into StartCases rather than the case itself, which keeps the
// std::function out of the parameter.
class SDcardStartTest : public SDcardTest, public ::testing::WithParamInterface<int> {};

// Built on first use and shared by the range, the name function and the test body, so an index
// means the same case in all three. Cards with two conditions pin down the order of the checks:
// write protection wins over exFAT (8, not 7), and read-only wins over the 4096 MB size (5, not
// 4).
const std::vector<StartCase>& StartCases() {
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
         // The register is overwritten after the insertion, so the start-up pass reads this text
         // and not the card's own.
         t->NewAndInsert("size=8192");
         BoardWriteText(kSimCsd, "400e00325b590000e8d37f800a404000\n");
       },
       1, "[EVENT] SD0 INSERT", 8192},
      {"csdShortNotProtected",
       [](SDcardTest* t) {
         t->NewAndInsert("size=8192");
         BoardWriteText(kSimCsd, "1ab\n");
       },
       1, "[EVENT] SD0 INSERT", 8192},
      {"csdMissing",
       [](SDcardTest* t) {
         t->NewAndInsert("size=8192");
         // unlink is a host call and needs the translated path, whereas BoardWriteText takes the
         // path as the board sees it. A register that can't be read counts as not protected, hence
         // status 1.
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
  // The detection must post exactly once, although the same pass goes on to wait for an event.
  ASSERT_EQ(posts.size(), 1u) << log;
  EXPECT_EQ(posts[0].id, APP_MSG_ID_UI_SD_STATUS);
  // For the 4096 MB card the words are {4, 4096, -1, 0}. The third word is -1 at start-up, while
  // Notification sends 0 in that place.
  EXPECT_EQ(posts[0].words, (std::vector<int32_t>{c.status, c.totalMB, -1, 0}));
  char banner[96];
  snprintf(banner, sizeof(banner), "[EVENT] SD STATUS(SD0:%d,%dM,SD1:-1,0M)", c.status, c.totalMB);
  EXPECT_TRUE(Has(log, banner)) << log;
}

// The upper bound comes from the list, so a new case is run without any change here.
INSTANTIATE_TEST_SUITE_P(Cards, SDcardStartTest, ::testing::Range(0, static_cast<int>(StartCases().size())),
                         [](const ::testing::TestParamInfo<int>& i) { return StartCases()[i.param].name; });

TEST_F(SDcardTest, ExfatMountsThroughTheToolAfterTheVfatMountFails) {
  NewAndInsert("fs=exfat");
  std::string log;
  Start(&log);
  std::vector<sim::Call> calls = Calls("mount.exfat");
  ASSERT_EQ(calls.size(), 1u);
  // The tool is given host paths, so the driver has to translate both the device and the mount
  // point before it runs an external program.
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"mount.exfat", "-o", "nonempty", Host("/dev/mmcblk0p1"),
                                                     Host("/mnt/mmc")}));
  EXPECT_TRUE(Has(log, "exfat mount ok(0)")) << log;
  // An exFAT card counts as mounted although its status, 7, is not the ready one.
  EXPECT_EQ(drv_->IsMount(0), 1);
}

TEST_F(SDcardTest, CorruptCardTakesTwentyMountAttemptsWithoutPause) {
  NewAndInsert("fs=corrupt");
  std::string log;
  Start(&log);
  // The attempts are numbered from 0, so the twentieth is the one logged as retry:19.
  EXPECT_EQ(Calls("mount.exfat").size(), 20u);
  EXPECT_TRUE(Has(log, "SD[0] mount failed. retry:19")) << log;
  EXPECT_TRUE(g_pauses.empty());
}

TEST_F(SDcardTest, NoDeviceIsTriedFiveTimesHalfASecondApart) {
  int64_t before = Clock_GetSystemElapseMSEC();
  std::string log;
  Start(&log);
  // Five tries have four gaps, and nothing is waited after the last: 4 x 500 = 2000 ms on the test
  // clock, with no real time spent.
  EXPECT_EQ(g_pauses, (std::vector<int>{500, 500, 500, 500}));
  EXPECT_EQ(Clock_GetSystemElapseMSEC() - before, 2000);
  EXPECT_TRUE(Has(log, "SDcard[0] 0(retry:5) - mmc:, dev:, mount:")) << log;
  EXPECT_TRUE(Has(log, "sdcard detection failed, re insert!!")) << log;
}

TEST_F(SDcardTest, CardWithoutTableIsTheWholeDisk) {
  NewAndInsert("table=no");
  Start();
  // Without a partition table there is no p1 device, so the disk itself is mounted, at the same
  // mount point as a partition would be.
  EXPECT_STREQ(drv_->GetSDDevName(0), "/dev/mmcblk0");
  EXPECT_STREQ(drv_->GetSDMountPathName(0), "/mnt/mmc");
  EXPECT_EQ(drv_->IsMount(0), 1);
}

TEST_F(SDcardTest, MountedAtStartIsNotMountedAgain) {
  NewAndInsert("size=8192");
  // The mount is made before the driver exists, so its first look at the card already finds a FAT
  // file system and it must not try to mount over it.
  ASSERT_EQ(BoardMount("/dev/mmcblk0p1", "/mnt/mmc", "vfat", 0, ""), 1);
  std::string log;
  Start(&log);
  EXPECT_TRUE(Has(log, "SD[0] is FAT(/mnt/mmc:0x4d44). already sd is mount(0).")) << log;
  EXPECT_FALSE(Has(log, "mount try")) << log;
  EXPECT_EQ(drv_->GetSDStatus(0), 1);
}

TEST_F(SDcardTest, ReadOnlyTestMatchesTheDeviceFieldExactly) {
  NewAndInsert("size=8192");
  // Another device whose name begins with the card's, mounted read-only.
  FILE* f = fopen(Host("/proc/mounts").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The name mmcblk0p10 begins with mmcblk0p1. A prefix comparison would pick up this line's ro
  // option and end in status 5, whereas the card's own line says rw.
  fputs("/dev/mmcblk0p10 /mnt/other vfat ro,relatime 0 0\n", f);
  fclose(f);
  std::string log;
  Start(&log);
  EXPECT_EQ(drv_->GetSDStatus(0), 1) << log;
  EXPECT_TRUE(Has(log, "SD0 Read-Only Check. Result:1(rw,relatime)")) << log;
}

TEST_F(SDcardTest, MissingRegistersReadAsEmpty) {
  NewAndInsert("size=8192");
  // Removed before the start, and checked by a direct call afterwards, so the captured text holds
  // the output of that one check. A missing register is reported as empty data, not as an open
  // error, and the result is 0.
  unlink(Host(kSimCsd).c_str());
  Start();
  StdoutCapture out;
  EXPECT_EQ(drv_->WriteProtectCheck(0), 0);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "SD0 Write Protect Path:/sys/kernel/debug/mmc0/mmc*/ext_csd\nSD0 Write Protect Data Empty\n"))
      << log;
  EXPECT_TRUE(Has(log, "SD0 Write Protect Path:/sys/block/mmcblk0/device/csd\nSD0 Write Protect Data Empty\n"))
      << log;
  EXPECT_FALSE(Has(log, "Open Error")) << log;
}

// ---------------------------------------------------------------- sizes and getters

TEST_F(SDcardTest, SizesFollowTheClustersAndTheFreeBlocks) {
  Card("card new big size=30000 cluster=8");
  // 27,000 MB of recordings (a sparse file).
  std::string file = Host("/sim/cards/big/fs/rec.avi");
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Extends the file without writing data: 27000 << 20 is 28,311,552,000 bytes, too many for 32
  // bits, hence the LL. It is done before the start, because that is when the driver measures the
  // card.
  ASSERT_EQ(ftruncate(fileno(f), 27000LL << 20), 0);
  fclose(f);
  Card("card insert big");
  Start();
  SD_INFO info{};
  EXPECT_EQ(drv_->GetDiskSize(0, &info), 1);
  EXPECT_EQ(info.totalMB, 30000);
  EXPECT_EQ(info.clusterKB, 8);
  // 30000 - 27000 = 3000 MB are left.
  EXPECT_EQ(info.freeMB, 3000);
  // Despite the method's name this is the free share: 3000 of 30000 MB is 10 percent.
  EXPECT_EQ(drv_->DiskUsedSize(0), 10);
  EXPECT_EQ(drv_->ClusterSize(0), 8);
}

TEST_F(SDcardTest, UsedSizeWithoutCardIsZero) {
  Start();
  // With a total of 0 the result is fixed at 0, so no division by zero takes place.
  EXPECT_EQ(drv_->DiskUsedSize(0), 0);
  EXPECT_EQ(drv_->SDReady(0), 0);
}

TEST_F(SDcardTest, OtherSlotsAreRefused) {
  Start();
  SD_INFO info{};
  // One refused call: the log line it must print and the value it must return. Void and pointer
  // methods are wrapped to give an int, so SetSDStatus yields slot 0's status, which must still be
  // 0 and not the 2 that was passed, and a pointer yields 0 when it is null.
  struct Refusal {
    const char* line;
    std::function<int()> call;
    int result;
  };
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
  Posts();
  // Changes the status alone; the size measured at start-up stays, so the next message carries 2
  // together with 8192.
  drv_->SetSDStatus(0, 2);
  StdoutCapture out;
  drv_->Notification();
  drv_->SetStrength();
  std::string log = out.Take();
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].words, (std::vector<int32_t>{2, 8192, 0, 0}));
  EXPECT_TRUE(Has(log, "[EVENT] SD STATUS(SD0:2,8192M,SD1:0,0M)")) << log;
  EXPECT_TRUE(Has(log, "Set SD Strength:echo 2 > /sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel")) << log;
  std::string level;
  EXPECT_EQ(BoardReadLine("/sys/devices/platform/soc/sdc0/sunxi_set_sd_drvlevel", &level), 1);
  EXPECT_EQ(level, "2");
}

// ---------------------------------------------------------------- socket

int g_failures = 0;
int FailThrice() {
  // The old value is compared, so calls one to three see 0, 1 and 2 and fail, and the fourth opens
  // the real board socket.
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
  // Three failures give three pauses of 100 ms. The four pauses of 500 ms come from the search for
  // a card in the empty slot, which starts only once the socket is open.
  EXPECT_EQ(g_pauses, (std::vector<int>{100, 100, 100, 500, 500, 500, 500}));
  EXPECT_TRUE(Has(log, "socket(-1). socket error(24, Too many open files). RETRY(2)")) << log;
  EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(SDcardTest, BindFailureEndsTheWorkerWithoutDetection) {
  NewAndInsert("size=8192");
  // With the directory gone, binding the socket fails with ENOENT (2). Unlike creation, which is
  // retried, this ends the worker before it looks at the card, so the status keeps its initial -1
  // and nothing is posted.
  ASSERT_EQ(rmdir(Host(kBoardUeventDir).c_str()), 0);
  std::string log;
  Start(&log);
  EXPECT_TRUE(Has(log, "bind error(2, No such file or directory).")) << log;
  EXPECT_EQ(drv_->GetSDStatus(0), -1);
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(drv_->isAlive(), 0);
}

// ---------------------------------------------------------------- hot-plug

// Steps the loop until the output holds count lines with text (each pass
// waits at most one period for a message); the output of all passes.
std::string StepUntil(SDcardTest* t, const std::string& text, int count = 1, int passes = 100) {
  std::string all;
  for (int i = 0; i < passes; ++i) {
    all += t->Step();
    int n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    if (n >= count) break;
  }
  // Whatever else comes within a few periods.
  for (int i = 0; i < 3; ++i) all += t->Step();
  return all;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(SDcardTest, InsertionPostsOnceAndMountsThePartition) {
  Card("card new c size=16384");
  Start();
  Posts();
  // Until this call the driver reads events and drops them, so it has to come before the
  // insertion.
  drv_->Enable();
  Card("card insert c");
  // One insertion leads to two handled events. The first makes the card ready and posts; the
  // second finds it ready already and posts nothing.
  std::string log = StepUntil(this, "Mount MSG", 2);
  EXPECT_EQ(Count(log, "[EVENT] SD0 READY"), 1) << log;
  EXPECT_EQ(Count(log, "SD[0] is already ready(READY)"), 1) << log;
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u) << log;
  EXPECT_EQ(posts[0].id, APP_MSG_ID_UI_SD_RE_INSERT);
  EXPECT_EQ(posts[0].p1, 0);
  EXPECT_EQ(drv_->SDReady(0), 1);
  EXPECT_EQ(drv_->IsMount(0), 1);
  std::string mounts;
  EXPECT_EQ(BoardReadLine("/proc/mounts", &mounts), 1);
  EXPECT_EQ(mounts, "/dev/mmcblk0p1 /mnt/mmc vfat rw,relatime 0 0");
  // Not classified again: the size stays unmeasured.
  SD_INFO info{};
  drv_->GetDiskSize(0, &info);
  // Hot-plug only mounts and reports. The size comes from the start-up detection, which ran on an
  // empty slot here.
  EXPECT_EQ(info.totalMB, 0);
}

TEST_F(SDcardTest, InsertionReportWhileExfatPostsNothing) {
  Card("card new c fs=exfat");
  Start();
  Posts();
  drv_->Enable();
  // Sets by hand the status that the start-up gives an exFAT card. Both events then count as
  // already ready, so neither posts nor replaces the 7.
  drv_->SetSDStatus(0, 7);
  Card("card insert c");
  std::string log = StepUntil(this, "Mount MSG", 2);
  EXPECT_EQ(Count(log, "SD[0] is already ready(READY)"), 2) << log;
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(drv_->GetSDStatus(0), 7);
}

TEST_F(SDcardTest, RemovalPostsOnceAndDoesNotUnmount) {
  NewAndInsert("size=8192");
  Start();
  Posts();
  drv_->Enable();
  Card("card remove");
  // Removal also gives two events, and only the first changes the status and posts.
  std::string log = StepUntil(this, "Umount SD0 MSG", 2);
  EXPECT_EQ(Count(log, "[EVENT] SD0 REMOVE"), 1) << log;
  EXPECT_LT(log.find("[EVENT] SD0 REMOVE"), log.find("SD[0] is already removed(NO DISK)")) << log;
  std::vector<Post> posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].id, APP_MSG_ID_SYSTEM_SD_REMOVE);
  EXPECT_EQ(drv_->GetSDStatus(0), 0);
  // The kernel keeps the yanked card's mount.
  EXPECT_TRUE(Has(b().Execute("card info c").data, "\"mounted\":\"/mnt/mmc (stale)\"")) << b().Execute("card info c").Text();
  // The driver leaves the mount alone on removal, so the board still lists it as stale.
  EXPECT_FALSE(Has(log, "umount try")) << log;
}

TEST_F(SDcardTest, EventsOfOtherDevicesOrWhileDisabledChangeNothing) {
  Card("card new c size=8192");
  Start();
  Posts();
  // Disabled: the messages are read and dropped.
  Card("card insert c");
  // The word never appears in no expected output, so all 5 passes and the 3 extra ones run, which
  // gives the dropped messages time to be read.
  std::string log = StepUntil(this, "never", 1, 5);
  EXPECT_FALSE(Has(log, "Mount MSG")) << log;
  EXPECT_EQ(drv_->GetSDStatus(0), 0);
  drv_->Enable();
  // Enabling must not bring back events that were dropped while the driver was disabled.
  log = StepUntil(this, "never", 1, 3);
  EXPECT_FALSE(Has(log, "Mount MSG")) << log;
  ASSERT_TRUE(b().Uevent("add@/devices/platform/soc/usb/block/sda\nACTION=add\nDEVNAME=sda").ok);
  ASSERT_TRUE(b().Uevent("remove@/devices/platform/soc/usb/block/sda\nACTION=remove\nDEVNAME=sda").ok);
  log = StepUntil(this, "never", 1, 3);
  // The short text matches both the mount and the umount line, so one check covers the add and the
  // remove.
  EXPECT_FALSE(Has(log, "MSG")) << log;
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(drv_->GetSDStatus(0), 0);
}

TEST_F(SDcardTest, SecondCardCountsAsACardEvent) {
  Card("card new c size=8192");
  Start();
  Posts();
  drv_->Enable();
  // Only the event is sent and no card is inserted. It names mmcblk1, yet the driver handles it as
  // slot 0 and finds no device there.
  ASSERT_TRUE(b().Uevent("add@/devices/platform/soc/sdc1/mmc_host/mmc1/mmc1:0001/block/mmcblk1\nACTION=add").ok);
  std::string log = StepUntil(this, "Mount MSG");
  EXPECT_TRUE(Has(log, "SD0 is inserted. but device is not found.")) << log;
}

TEST_F(SDcardTest, MessagesFromLocalProcessesAreIgnored) {
  Card("card new c size=8192");
  Start();
  Posts();
  // The driver is enabled so that the message is refused because of its sender, and not dropped
  // because the driver is disabled.
  drv_->Enable();
  // A local process writes a card event straight into the driver's socket.
  std::string dir = Host(kBoardUeventDir);
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  std::string target;
  // The socket's file name is not known to the test, so it is looked up in the directory; names
  // that begin with a dot, such as . and .., are skipped.
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') target = dir + "/" + e->d_name;
  closedir(d);
  ASSERT_FALSE(target.empty());
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof(a.sun_path), "%s", target.c_str());
  // The text has the form of a real insertion in slot 0, which leaves the sender as the only
  // ground for ignoring it. The size sent includes the closing zero byte.
  const char fake[] = "add@/devices/platform/soc/sdc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0";
  ASSERT_GT(sendto(fd, fake, sizeof(fake), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  close(fd);
  std::string log = StepUntil(this, "ignored");
  EXPECT_TRUE(Has(log, "uevent from a sender other than the kernel ignored")) << log;
  EXPECT_FALSE(Has(log, "Mount MSG")) << log;
  EXPECT_TRUE(Posts().empty());
}

TEST_F(SDcardTest, ExitReturnsWithinAboutOnePeriod) {
  // Brings back real thread creation before the driver is built, so here the worker makes its own
  // passes and the test never calls Pass.
  DriverSetThreadCreateForTest(nullptr);
  NewAndInsert("size=8192");
  drv_ = std::make_unique<CSDcard>(7, "SDcard Driver", "TZ84");
  drv_->Enable();
  // Waits in real time, at most 500 x 10 ms = 5 s, for the worker to replace the initial -1. Exit
  // is then timed against a worker that has finished its detection.
  for (int i = 0; i < 500 && drv_->GetSDStatus(0) == -1; ++i) usleep(10000);
  ASSERT_EQ(drv_->GetSDStatus(0), 1);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(drv_->Exit(), 1);
  // The worker waits at most one 100 ms select; a worker stuck in a blocking
  // wait would take far longer. The bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(drv_->isAlive(), 0);
  // After Exit the driver can't be enabled again.
  EXPECT_EQ(drv_->Enable(), 0);
}

// ---------------------------------------------------------------- mount test

TEST_F(SDcardTest, IsMountByTheTableLine) {
  // The card is started first because IsMount compares the table with the device and mount path
  // found by the detection. The last row has the right device at another path and another device
  // at the right path: both must match in the same line, so the result is 0.
  NewAndInsert("size=8192");
  Start();
  struct Row {
    const char* table;
    int result;
  } rows[] = {
      {"/dev/mmcblk0p1 /mnt/mmc vfat rw,relatime 0 0\n", 1},
      {"/dev/mmcblk0p1 /mnt/mmc fuseblk rw,relatime 0 0\n", 1},
      {"/dev/mmcblk0p1 /mnt/mmc ext4 rw 0 0\n", -1},
      {"/dev/mmcblk0p1 /mnt/other vfat rw 0 0\n/dev/sda1 /mnt/mmc vfat rw 0 0\n", 0},
  };
  for (const Row& r : rows) {
    FILE* f = fopen(Host("/proc/mounts").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(r.table, f);
    fclose(f);
    EXPECT_EQ(drv_->IsMount(0), r.result) << r.table;
  }
}

// ---------------------------------------------------------------- format

TEST_F(SDcardTest, FormatMakesThirtyTwoKilobyteClustersAndSetsThePartitionType) {
  NewAndInsert("size=8192 cluster=16");
  Start();
  // Clusters of 16 KB are what makes this card need a format, so the later change to status 1
  // shows that Format classified it afresh.
  ASSERT_EQ(drv_->GetSDStatus(0), 5);
  StdoutCapture out;
  EXPECT_EQ(drv_->Format(0), 1);
  std::string log = out.Take();
  std::vector<sim::Call> calls = Calls("mkfs.fat");
  ASSERT_EQ(calls.size(), 1u);
  // -s64 means 64 sectors per cluster: 64 x 512 bytes = 32 KB.
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"mkfs.fat", "-I", "-v", "-n", "TZ84", "-s64", "-F32",
                                                     Host("/dev/mmcblk0p1")}));
  EXPECT_EQ(drv_->GetSDStatus(0), 1);
  EXPECT_TRUE(Has(log, "MMCBLOCK(/dev/mmcblk0) Verify OK. 0C")) << log;
  std::string info = b().Execute("card info c").data;
  EXPECT_TRUE(Has(info, "\"clusters\":32")) << info;
  EXPECT_TRUE(Has(info, "\"partition_type\":\"0x0C\"")) << info;
  EXPECT_TRUE(Has(info, "\"label\":\"TZ84\"")) << info;
  EXPECT_EQ(drv_->IsMount(0), 1);
  // The boot record is read whole from the disk: byte 450 of 512.
  FILE* f = fopen(Host("/dev/mmcblk0").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char mbr[512];
  ASSERT_EQ(fread(mbr, 1, sizeof(mbr), f), sizeof(mbr));
  fclose(f);
  // The partition table of a boot record begins at byte 446 and the type is byte 4 of an entry, so
  // the first partition's type is at 446 + 4 = 450.
  EXPECT_EQ(mbr[450], 0x0C);
  // First byte of the boot record's end mark, which must survive the change of the type byte.
  EXPECT_EQ(mbr[510], 0x55);

  StdoutCapture again;
  EXPECT_EQ(drv_->Format(0), 1);
  log = again.Take();
  // The tool leaves 0x0B again each time; the driver mends it again.
  EXPECT_TRUE(Has(log, "Verify OK")) << log;
}

TEST_F(SDcardTest, FormatLeavesARecordAlreadyRight) {
  NewAndInsert("size=8192");
  Start();
  // A tool that succeeds and leaves the boot record as it is (the card's is 0x0C).
  ASSERT_EQ(sim::SetStandinStatus(b().root(), "mkfs.fat", 0), 1);
  StdoutCapture out;
  EXPECT_EQ(drv_->Format(0), 1);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "MMCBLOCK(/dev/mmcblk0) Already info OK. 0C")) << log;
  EXPECT_FALSE(Has(log, "Verify")) << log;
}

TEST_F(SDcardTest, FormatWithoutTableSkipsThePartitionType) {
  NewAndInsert("size=8192 table=no cluster=16");
  Start();
  StdoutCapture out;
  // A whole-disk card has no partition entry whose type could be set. Format still succeeds and
  // the card becomes ready.
  EXPECT_EQ(drv_->Format(0), 1);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "MMCBLOCK(/dev/mmcblk0p1) file is not exist. No Partition Info.")) << log;
  EXPECT_FALSE(Has(log, "Verify")) << log;
  EXPECT_EQ(drv_->GetSDStatus(0), 1);
}

TEST_F(SDcardTest, BusyCardIsNotUnmountedAndNotFormatted) {
  NewAndInsert("size=8192");
  Start();
  Card("card hold");
  // Drops any pauses from the start-up, so the next check counts only those of Umount.
  g_pauses.clear();
  StdoutCapture out;
  EXPECT_EQ(drv_->Umount(), 0);
  std::string log = out.Take();
  // The unmount gives up after a bounded number of tries: 11 pauses of 100 ms, or 1.1 s on the
  // test clock, with fuser run 10 times to look for users of the mount point.
  EXPECT_EQ(g_pauses, std::vector<int>(11, 100));
  EXPECT_EQ(Calls("fuser").size(), 10u);
  EXPECT_TRUE(Has(log, "umount retry[10]. error:16(Device or resource busy)")) << log;
  EXPECT_FALSE(Has(log, "umount retry[11]")) << log;
  EXPECT_TRUE(Has(log, "Fail, umount(11).")) << log;
  EXPECT_EQ(Calls("fuser")[0].argv, (std::vector<std::string>{"fuser", "-m", Host("/mnt/mmc")}));

  // The driver now thinks it unmounted; Format still runs the tool, which
  // refuses the mounted device.
  StdoutCapture fmt;
  EXPECT_EQ(drv_->Format(0), 0);
  log = fmt.Take();
  EXPECT_EQ(Calls("mkfs.fat").size(), 1u);
  EXPECT_TRUE(Has(log, "Format failed: mkfs.fat status 1")) << log;
  // When mkfs.fat fails, the partition type must not be touched, so this step has to come after
  // the check of the tool's status.
  EXPECT_FALSE(Has(log, "FAT32 info update start")) << log;
}

TEST_F(SDcardTest, FormatThatDidNotHappenIsNoSuccess) {
  // No card: no mount path.
  Start();
  StdoutCapture out;
  // An empty slot leaves the mount path blank. Format refuses on that before any tool is run.
  EXPECT_EQ(drv_->Format(0), 0);
  EXPECT_TRUE(Has(out.Take(), "SD[0] Format Error. Invalid status:0,. ret:0")) << "";
  EXPECT_TRUE(Calls("mkfs.fat").empty());
}

TEST_F(SDcardTest, FailingMkfsIsNoSuccessEvenWhenTheOldCardMountsAgain) {
  NewAndInsert("size=8192 cluster=16");
  Start();
  ASSERT_EQ(sim::SetStandinStatus(b().root(), "mkfs.fat", 1), 1);
  StdoutCapture out;
  EXPECT_EQ(drv_->Format(0), 0);
  std::string log = out.Take();
  EXPECT_TRUE(Has(log, "Format failed: mkfs.fat status 1")) << log;
  // The old file system is mounted again after the failed tool. Being mounted is therefore no
  // proof of a format, and the result has to come from the tool's exit status.
  EXPECT_EQ(drv_->IsMount(0), 1);
  // Still the card that needs a format: not ready.
  EXPECT_EQ(drv_->GetSDStatus(0), 5);
  EXPECT_EQ(drv_->SDReady(0), 0);
  EXPECT_TRUE(Has(b().Execute("card info c").data, "\"clusters\":16"));
}

TEST_F(SDcardTest, CardPulledBeforeFormatLeavesTheStatus) {
  NewAndInsert("size=8192 cluster=16");
  Start();
  ASSERT_EQ(drv_->GetSDStatus(0), 5);
  // No pass runs after this, so the driver has not handled the removal event and still holds
  // status 5 when Format is called. Format must return 0 without replacing that status.
  Card("card remove");
  StdoutCapture out;
  EXPECT_EQ(drv_->Format(0), 0);
  out.Take();
  EXPECT_EQ(drv_->GetSDStatus(0), 5);
}

}  // namespace
