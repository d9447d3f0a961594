// New files, finished files, oldest-first deletion, count kinds and the
// repair of leftovers.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>

#include "fileman_fixture.h"

namespace fmtest {
namespace {

// Drives the manager through new files, finished files, removals and start-up on a card under
// /mnt/mmc, then compares return values, counts and removal calls with the files really there.
// Most tests follow one path: Init lays out reserved files, NewFile turns one into a ".tmp", and
// FileDone gives it its final name or discards it. The expected counts rest on one rule: in
// Normal, recordings plus reserved files equal the slots, 38 on the 256 MiB card with 4 MiB files.
// The third argument of NewFile sets the minute in the name, and so the age.
const std::string kNormalDir = "/mnt/mmc/Normal";

TEST_F(FileManTest, NewFileTakesAReservedFileAndDoneRenamesIt) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  // The inode identifies the file across a rename, so it can show that the new recording is the
  // reserved file itself and not a copy.
  ino_t reserved = Inode(kNormalDir + "/.TFF_RECORDRESERVED0001.SYS");
  int r = -9;
  std::string path = NewFile(h, kNormal, 5, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(path, "/mnt/mmc/Normal/20240301-09h05m00s_FO_N.tmp");
  EXPECT_EQ(Inode(path), reserved) << "the writer finds the pre-allocated file";
  struct stat st;
  ASSERT_EQ(BoardStat(path, &st), 1);
  EXPECT_EQ(uint64_t(st.st_size), 4 * kMiB);
  // One of the 38 slots now holds the recording.
  EXPECT_EQ(ReservedCount(kNormalDir), 37);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 1);

  ASSERT_EQ(h->FileDone(h, kNormal, path.c_str(), "avi", 1, 0), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240301-09h05m00s_FO_N.avi"));
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 1);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kEvent), 0);
  EXPECT_STREQ(JNX_FileMan_GetLatestFilePath(h), "/mnt/mmc/Normal/20240301-09h05m00s_FO_N.avi");

  // An event file in the park folder: the mode picks the folder.
  path = NewFile(h, kParking, 6, &r);
  EXPECT_EQ(path, "/mnt/mmc/Parking/20240301-09h06m00s_FO_P.tmp");
  // The refusal must also leave the file and its state alone, since the next call finishes the
  // same path under its own mode.
  EXPECT_EQ(h->FileDone(h, kEvent, path.c_str(), "avi", 1, 0), JNX_FILEMAN_ERR_ARG) << "not a file of Event";
  EXPECT_EQ(h->FileDone(h, kParking, path.c_str(), "avi", 1, 0), 0);
  EXPECT_EQ(h->GetFileNum(h), 2);

  // A name being written is never handed out twice.
  path = NewFile(h, kNormal, 7, &r);
  ASSERT_EQ(r, 0);
  // The second request for minute 7 would yield the name that is still open, so it fails and the
  // first file must survive.
  EXPECT_EQ(NewFile(h, kNormal, 7, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR);
  EXPECT_TRUE(Exists(path));
}

TEST_F(FileManTest, OldestRecordingGoesFirstAndItsSlotComesBackEmpty) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  // Minutes run from 38 down to 1, so the last file made has the oldest name. Removal by order of
  // creation would pick the wrong one.
  for (int i = 0; i < 38; ++i) {
    std::string path = NewFile(h, kNormal, 38 - i);  // made newest first: age is the name's time
    ASSERT_FALSE(path.empty()) << i;
    // Puts old content into each file, so that AllZero below can tell a fresh slot from a reused
    // one.
    Scribble(path, "RIFF....AVI LIST....movi00dc old frame of recording " + std::to_string(i));
    ASSERT_EQ(h->FileDone(h, kNormal, path.c_str(), "avi", 1, 0), 0);
  }
  EXPECT_EQ(ReservedCount(kNormalDir), 0);
  // 38 recordings fit 38 slots exactly, so nothing had to go yet.
  EXPECT_TRUE(RemovedCalls().empty());

  for (int i = 0; i < 3; ++i) {
    std::string path = NewFile(h, kNormal, 100 + i);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(AllZero(path)) << "a reused slot holds nothing of the deleted recording";
    struct stat st;
    ASSERT_EQ(BoardStat(path, &st), 1);
    EXPECT_EQ(uint64_t(st.st_size), 4 * kMiB);
  }
  // Each of the three new files needs one slot, so minutes 1, 2 and 3 go in that order.
  std::vector<std::pair<std::string, int>> want = {
      {"/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi", 0},
      {"/mnt/mmc/Normal/20240301-09h02m00s_FO_N.avi", 0},
      {"/mnt/mmc/Normal/20240301-09h03m00s_FO_N.avi", 0},
  };
  EXPECT_EQ(RemovedCalls(), want) << "one removal each, oldest first";
  for (const auto& w : want) EXPECT_FALSE(Exists(w.first));
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 38);
  EXPECT_EQ(int(Files(kNormalDir).size()), 38);
}

TEST_F(FileManTest, FilesBeingWrittenAreNeverDeletedAsOldest) {
  std::vector<JNX_FILEMAN_INFO> records = {CardRecords()[0]};
  // 60 percent of 16 MiB is 9.6 MiB, which holds two files of 4 MiB.
  SetCardSize("16M");  // Normal: 60 % -> 2 slots
  JNX_FILEMAN* h = Init(records);
  ASSERT_NE(h, nullptr);
  std::string a = NewFile(h, kNormal, 1), b = NewFile(h, kNormal, 2);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  int r = 0;
  // Both slots are held by unfinished files, so there is nothing to delete and the request must
  // fail as full.
  EXPECT_EQ(NewFile(h, kNormal, 3, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR_FULL);
  EXPECT_TRUE(Exists(a));
  ASSERT_EQ(h->FileDone(h, kNormal, a.c_str(), "avi", 1, 0), 0);
  // Once a is finished it becomes the only candidate, and its removal makes room while b stays
  // open.
  EXPECT_FALSE(NewFile(h, kNormal, 3, &r).empty());
  ASSERT_EQ(RemovedCalls().size(), 1u);
  EXPECT_EQ(RemovedCalls()[0].first, "/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi");
  EXPECT_TRUE(Exists(b));
}

// Zero and negative flags keep the recording; positive ones discard it, report its ".tmp" path and
// refill the slot.
TEST_F(FileManTest, DoneByBadFlag) {
  struct Case {
    int bad;
    bool kept;
    const char* name;  // after done
  } cases[] = {
      {0, true, "20240301-09h10m00s_FO_N.avi"},
      {-1, true, "20240301-09h10m00s_FO_N.avi"},
      {1, false, ""},
      {2, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    // Each case needs an empty card and an empty call list, or files and removals of the previous
    // case would be counted again.
    sim::ClearFolder(root_.Host("/mnt/mmc"));
    RemovedCalls().clear();
    JNX_FILEMAN* h = Init(CardRecords());
    ASSERT_NE(h, nullptr);
    std::string path = NewFile(h, kNormal, 10);
    ASSERT_EQ(path, "/mnt/mmc/Normal/20240301-09h10m00s_FO_N.tmp");
    Scribble(path, "RIFF old data");
    ASSERT_EQ(h->FileDone(h, kNormal, path.c_str(), "avi", 1, c.bad), 0);
    EXPECT_FALSE(Exists(path));
    if (c.kept) {
      EXPECT_TRUE(Exists(kNormalDir + "/" + c.name));
      EXPECT_TRUE(RemovedCalls().empty());
      EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 1);
      EXPECT_EQ(ReservedCount(kNormalDir), 37);
    } else {
      ASSERT_EQ(RemovedCalls().size(), 1u) << "the thumbnail of a bad file goes too";
      EXPECT_EQ(RemovedCalls()[0].first, path);
      EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 0);
      EXPECT_EQ(ReservedCount(kNormalDir), 38) << "the slot is a reserved file again";
      EXPECT_TRUE(AllZero(kNormalDir + "/.TFF_RECORDRESERVED0001.SYS")) << "a new file, not the old one";
    }
    DeInit(h);
  }
}

TEST_F(FileManTest, DoneNeverOverwritesAndNeverTakesReservedFiles) {
  std::vector<JNX_FILEMAN_INFO> records = {CardRecords()[0]};
  SetCardSize("16M");  // 2 slots
  JNX_FILEMAN* h = Init(records);
  ASSERT_NE(h, nullptr);
  std::string reserved = kNormalDir + "/.TFF_RECORDRESERVED0002.SYS";
  // The bad flag is set here, so accepting the path would delete the reserved file.
  EXPECT_EQ(h->FileDone(h, kNormal, reserved.c_str(), "avi", 1, 1), JNX_FILEMAN_ERR_ARG);
  EXPECT_TRUE(Exists(reserved));
  EXPECT_TRUE(RemovedCalls().empty());

  std::string path = NewFile(h, kNormal, 1);
  // Placed after Init, so the manager has not counted this file; it only blocks the name that
  // FileDone wants.
  Put("/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi", "someone else's");
  EXPECT_EQ(h->FileDone(h, kNormal, path.c_str(), "avi", 1, 0), JNX_FILEMAN_ERR);
  EXPECT_TRUE(Exists(path)) << "kept under its name";
  // Done all the same: it may go as the oldest now.
  EXPECT_FALSE(NewFile(h, kNormal, 2).empty());
  // The second slot went to minute 2, so minute 3 needs a removal. The unrenamed ".tmp" is the
  // only finished recording, and the foreign ".avi" must not be touched.
  EXPECT_FALSE(NewFile(h, kNormal, 3).empty());
  ASSERT_EQ(RemovedCalls().size(), 1u);
  EXPECT_EQ(RemovedCalls()[0].first, path);
  EXPECT_TRUE(Exists("/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi"));
}

// Camcorder is limited by a number of files and does not make room by deleting: the eleventh
// request fails as full, and no removal is reported.
TEST_F(FileManTest, CountKindKeepsItsBoundAndNeverOverwrites) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 10; ++i) {
    std::string path = NewFile(h, kCamcorder, i);
    ASSERT_FALSE(path.empty()) << i;
    EXPECT_FALSE(Exists(path)) << "the writer makes a manual file";
    Put(path, "x");
    ASSERT_EQ(h->FileDone(h, kCamcorder, path.c_str(), "avi", 1, 0), 0);
  }
  int r = 0;
  EXPECT_EQ(NewFile(h, kCamcorder, 20, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR_FULL);
  EXPECT_TRUE(RemovedCalls().empty());
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kCamcorder), 10);

  // Snapshots: 248 MiB of the 256 are reserved; 5 MiB must stay free.
  std::string jpg = NewFile(h, kJpg, 0, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(jpg, "/mnt/mmc/Jpg/20240301-09h00m00s_C.jpg");
  Put(jpg, std::string(1000, 'j'));
  ASSERT_EQ(h->FileDone(h, kJpg, jpg.c_str(), "jpg", 1, 0), 0);
  EXPECT_TRUE(Exists(jpg));
  // About 8 MiB were free, enough for the first snapshot. These 4 MiB leave less than 4, below the
  // required 5.
  Put("/mnt/mmc/other.bin", std::string(4 * kMiB, 'o'));
  EXPECT_EQ(NewFile(h, kEjpg, 1, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR_FULL) << "less than the free size left";
}

std::vector<std::string> g_repaired;
// "tmp" and "avi" have the same length, so the name is changed in place and the terminator stays.
// If the rename fails, the buffer still holds the old path.
int RepairRename(char* path) {
  g_repaired.push_back(path);
  std::string avi = std::string(path, strlen(path) - 3) + "avi";
  if (BoardRename(path, avi) != 1) return 1;
  memcpy(path + strlen(path) - 3, "avi", 3);
  return 0;
}
// Changes neither file nor path, so the leftover must stay counted under its old name.
int RepairFail(char* path) {
  g_repaired.push_back(path);
  return 1;
}
int RepairBadPath(char* path) {
  g_repaired.push_back(path);
  memset(path, 'z', JNX_FILEMAN_PATH_MAX);  // unterminated: ignored
  return 0;
}
// Names a path outside the folder, which Repair must refuse and then fall back to the old name.
int RepairElsewhere(char* path) {
  g_repaired.push_back(path);
  snprintf(path, JNX_FILEMAN_PATH_MAX, "/etc/passwd");
  return 0;
}
// Deletes the file but leaves the path unchanged, so only the new lstat in Repair can notice that
// it is gone.
int RepairRemove(char* path) {
  g_repaired.push_back(path);
  BoardUnlink(path);
  return 0;
}

// The leftover is one minute newer than the whole recording, so the latest path shows under which
// name it was counted, or that it was dropped.
TEST_F(FileManTest, LeftoverRecordingIsRepairedAtInit) {
  struct Case {
    const char* name;
    JNX_FileMan_RecoveryFunc repair;
    const char* counted;  // name counted afterwards, or "" for none
  } cases[] = {
      {"renamed in place", RepairRename, "20240301-09h07m00s_FO_N.avi"},
      {"failed", RepairFail, "20240301-09h07m00s_FO_N.tmp"},
      {"unterminated path", RepairBadPath, "20240301-09h07m00s_FO_N.tmp"},
      {"path outside", RepairElsewhere, "20240301-09h07m00s_FO_N.tmp"},
      {"removed", RepairRemove, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ClearFolder(root_.Host("/mnt/mmc"));
    g_repaired.clear();
    ASSERT_EQ(BoardMkdirs(kNormalDir), 1);
    Put(kNormalDir + "/20240301-09h07m00s_FO_N.tmp", "RIFF cut short");
    Put(kNormalDir + "/20240301-09h06m00s_FO_N.avi", "RIFF whole");
    JNX_FILEMAN* h = Init(CardRecords(4 * kMiB, c.repair));
    ASSERT_NE(h, nullptr);
    std::vector<std::string> want = {"/mnt/mmc/Normal/20240301-09h07m00s_FO_N.tmp"};
    EXPECT_EQ(g_repaired, want) << "once, with the board path";
    if (c.counted[0]) {
      EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 2);
      EXPECT_EQ(std::string(JNX_FileMan_GetLatestFilePath(h)), kNormalDir + "/" + c.counted);
      EXPECT_TRUE(Exists(kNormalDir + "/" + c.counted));
    } else {
      EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 1);
      EXPECT_STREQ(JNX_FileMan_GetLatestFilePath(h), "/mnt/mmc/Normal/20240301-09h06m00s_FO_N.avi");
    }
    // Holds in each case: two recordings leave 36 reserved files, one leaves 37. Reserved files
    // must therefore be made after the repair has settled the count.
    EXPECT_EQ(ReservedCount(kNormalDir) + JNX_FileMan_GetTotalFileNum(h, kNormal), 38);
    DeInit(h);
  }
  // Without a repair callback (the second card) the leftover stays as it is.
  sim::ClearFolder(root_.Host("/mnt/mmc"));
  ASSERT_EQ(BoardMkdirs(kNormalDir), 1);
  Put(kNormalDir + "/20240301-09h07m00s_FO_N.tmp", "RIFF cut short");
  // With no callback the ".tmp" is neither renamed nor dropped, and still counts as the latest
  // recording.
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(JNX_FileMan_GetLatestFilePath(h), "/mnt/mmc/Normal/20240301-09h07m00s_FO_N.tmp");
}

// Covers the three states a reserved file can be found in: right size with data, wrong size, and
// empty with the right size. The first two are replaced; the unchanged inode shows that the third
// was kept.
TEST_F(FileManTest, ReservedFilesThatHoldDataAreMadeAgain) {
  ASSERT_EQ(BoardMkdirs(kNormalDir), 1);
  std::string used = kNormalDir + "/.TFF_RECORDRESERVED0001.SYS";
  std::string small = kNormalDir + "/.TFF_RECORDRESERVED0002.SYS";
  std::string clean = kNormalDir + "/.TFF_RECORDRESERVED0003.SYS";
  ASSERT_EQ(BoardPreallocFile(used, 4 * kMiB), 1);
  Scribble(used, "RIFF an old recording renamed to a reserved name");
  Put(small, "short");
  ASSERT_EQ(BoardPreallocFile(clean, 4 * kMiB), 1);
  ino_t clean_inode = Inode(clean);
  // Fits neither the recording nor the reserved pattern, so the layout must leave it in place.
  Put(kNormalDir + "/notes.txt", "left alone");
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(AllZero(used));
  struct stat st;
  ASSERT_EQ(BoardStat(small, &st), 1);
  EXPECT_EQ(uint64_t(st.st_size), 4 * kMiB);
  EXPECT_EQ(Inode(clean), clean_inode);
  EXPECT_EQ(ReservedCount(kNormalDir), 38);
  EXPECT_TRUE(Exists(kNormalDir + "/notes.txt"));
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, 0), 0);
}

TEST_F(FileManTest, SurplusReservedFilesGoWhenTheShareShrinks) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  DeInit(h);
  SetCardSize("128M");
  h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  // 60 percent of 128 MiB is 76.8 MiB, room for 19 files. The highest numbers go first, so 0020 is
  // the lowest one removed.
  EXPECT_EQ(ReservedCount(kNormalDir), 19);
  EXPECT_FALSE(Exists(kNormalDir + "/.TFF_RECORDRESERVED0020.SYS"));
  DeInit(h);
  h = Init(CardRecords(4 * kMiB, nullptr, 0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ReservedCount(kNormalDir), 0) << "no rename flag: no reserved files";
}

// The removal callback receives no handle, so the test passes it through this variable, set before
// the threads start.
JNX_FILEMAN* g_handle = nullptr;
// A removal callback may call the manager again: no lock is held.
int CallBackIntoTheManager(const char* path, int value) {
  RecordRemoved(path, value);
  return JNX_FileMan_GetTotalFileNum(g_handle, 0) + (JNX_FileMan_GetHandleMain(0, kNormal) ? 1 : 0);
}

TEST_F(FileManTest, ThreadsShareOneCard) {
  JNX_FileMan_SetRecFileRemovedCB(CallBackIntoTheManager);
  SetCardSize("64M");  // Normal 9 slots, Event 3
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  g_handle = h;
  std::atomic<int> failures{0};
  // Every fifth file is finished as bad, which mixes discards with removals of the oldest. Names
  // must not collide, so the two threads on Normal start 1000 minutes apart.
  auto work = [&](int mode, int base) {
    for (int i = 0; i < 40; ++i) {
      int r = 0;
      std::string path = NewFile(h, mode, base + i, &r);
      if (r != 0 || h->FileDone(h, mode, path.c_str(), "avi", 1, i % 5 == 0 ? 1 : 0) != 0) ++failures;
    }
  };
  std::thread a(work, kNormal, 0), b(work, kEvent, 0), c(work, kNormal, 1000);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failures.load(), 0);
  // Each thread's last bad file is i = 35 and four good ones follow, so both folders end full.
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 9);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kEvent), 3);
  EXPECT_EQ(int(Files(kNormalDir).size()), 9);
  std::set<std::string> removed;
  // insert reports false for a path seen before, so a file removed twice fails here.
  for (const auto& call : RemovedCalls()) EXPECT_TRUE(removed.insert(call.first).second) << call.first;
  // Each file made either remains or is reported once: 80 - 9 = 71 for Normal and 40 - 3 = 37 for
  // Event, 108 in all.
  EXPECT_EQ(RemovedCalls().size(), size_t(80 - 9 + 40 - 3));
}

}  // namespace
}  // namespace fmtest
