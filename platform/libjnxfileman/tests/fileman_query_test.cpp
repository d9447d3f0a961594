// Latest recording, name iteration, deletion on request and a card that goes
// away under the manager.
#include <unistd.h>

#include "fileman_fixture.h"

namespace fmtest {
namespace {

const std::string kNormalDir = "/mnt/mmc/Normal";

// The files are on the card before the manager starts, so this also shows that it takes in
// recordings it finds there. The text file does not match the file pattern and is neither counted
// nor the latest.
TEST_F(FileManTest, LatestRecordingIsTheNewestByItsName) {
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Event"), 1);
  ASSERT_EQ(BoardMkdirs(kNormalDir), 1);
  Put(kNormalDir + "/20240301-09h05m07s_FO_N.avi", "x");
  Put(kNormalDir + "/20240229-23h59m59s_FO_N.avi", "x");
  Put("/mnt/mmc/Event/20240301-10h00m00s_FO_E.avi", "x");
  Put("/mnt/mmc/Event/notes.txt", "a newer file that is no recording");
  // The file times say otherwise: only the name counts.
  struct timespec old_times[2] = {{0, 0}, {0, 0}};
  // Dates the file with the newest name back to 1970.
  ASSERT_EQ(utimensat(AT_FDCWD, root_.Host("/mnt/mmc/Event/20240301-10h00m00s_FO_E.avi").c_str(), old_times, 0), 0);
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(JNX_FileMan_GetLatestFilePath(h), "/mnt/mmc/Event/20240301-10h00m00s_FO_E.avi");
  // Mode 0 adds up all folders, here 2 + 1. A mode without a folder counts 0 and is no error.
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, 0), 3);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 2);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kEvent), 1);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, 4096), 0);
  // 61 days after 1 March is 1 May, later than every name on the card. The new file is the latest
  // at once, before FileDone.
  std::string path = NewFile(h, kMotion, 61 * 24 * 60);  // two months on
  EXPECT_STREQ(JNX_FileMan_GetLatestFilePath(h), path.c_str());
}

// The files are made in the order 2, 3, 1, so neither that order nor its reverse gives the
// expected one.
TEST_F(FileManTest, NamesComeNewestFirstAndStartAgainAfterTheLast) {
  ASSERT_EQ(BoardMkdirs(kNormalDir), 1);
  Put(kNormalDir + "/20240301-09h02m00s_FO_N.avi", "x");
  Put(kNormalDir + "/20240301-09h03m00s_FO_N.avi", "x");
  Put(kNormalDir + "/20240301-09h01m00s_FO_N.avi", "x");
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  JNX_FILEMAN_FOLDER* folder = JNX_FileMan_GetHandleMain(0, kNormal);
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(JNX_FileMan_GetPath(folder), "/mnt/mmc/Normal");
  EXPECT_EQ(JNX_FileMan_GetHandleMain(0, 4096), nullptr);
  EXPECT_EQ(JNX_FileMan_GetHandleMain(1, kNormal), nullptr) << "no second card";

  struct Step {
    const char* name;
    // Tells whether an older name follows: 1, 1, then 0 with the last. The fourth call begins
    // again at the newest.
    int more;
  } steps[] = {
      {"20240301-09h03m00s_FO_N.avi", 1}, {"20240301-09h02m00s_FO_N.avi", 1},
      {"20240301-09h01m00s_FO_N.avi", 0}, {"20240301-09h03m00s_FO_N.avi", 1},
  };
  for (const Step& s : steps) {
    // Neither 0 nor 1, so a call that leaves the flag unset fails the check.
    int more = -1;
    const char* name = JNX_FileMan_GetRecFileNameAll(folder, 0, &more);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, s.name);
    EXPECT_EQ(more, s.more);
  }

  JNX_FILEMAN_FOLDER* empty = JNX_FileMan_GetHandleMain(0, kParking);
  ASSERT_NE(empty, nullptr);
  // Asked twice, because the restart after the end must not turn up a name in an empty folder
  // either.
  for (int i = 0; i < 2; ++i) {
    int more = -1;
    EXPECT_EQ(JNX_FileMan_GetRecFileNameAll(empty, 0, &more), nullptr);
    EXPECT_EQ(more, 0);
  }
  DeInit(h);
  // Folder handles belong to their manager; the ones fetched above must not be used after this.
  EXPECT_EQ(JNX_FileMan_GetHandleMain(0, kNormal), nullptr);
}

// Deletion takes a folder path and a name and must find the owning manager itself. The refused
// cases run first, against one finished recording whose count must not move.
TEST_F(FileManTest, DeleteFileStaysInsideTheFolders) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  std::string rec = NewFile(h, kNormal, 1);
  ASSERT_EQ(h->FileDone(h, kNormal, rec.c_str(), "avi", 1, 0), 0);
  // FileDone changed the extension, so the path from NewFile is no longer the file's name.
  rec = "/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi";
  ASSERT_TRUE(Exists(rec));
  Put("/mnt/mmc/outside.avi", "x");
  Put("/mnt/keep.avi", "x");
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/.CONFIG"), 1);
  Put("/mnt/mmc/.CONFIG/.thumb.db", "x");
  // Both links hold host paths, since the host's file system resolves them: one is a file link in
  // a record folder, the other a directory link that leads out of the card.
  ASSERT_EQ(symlink(root_.Host("/mnt/keep.avi").c_str(), root_.Host(kNormalDir + "/link.avi").c_str()), 0);
  ASSERT_EQ(symlink(root_.Host("/mnt").c_str(), root_.Host("/mnt/mmc/Event/up").c_str()), 0);

  // A null folder, or a name that is empty, ".." or holds a slash, is an argument error. A
  // well-formed request that leads outside the record folders, to a link, to a reserved file or to
  // nothing gives the general error. ".CONFIG" lies on the card but belongs to no record.
  struct Case {
    const char* path;
    const char* name;
    int result;
    const char* survivor;  // a file that must still be there, or null
  } cases[] = {
      {"/mnt/mmc/Normal/..", "outside.avi", JNX_FILEMAN_ERR, "/mnt/mmc/outside.avi"},
      {"/mnt/mmc/Normal/../..", "keep.avi", JNX_FILEMAN_ERR, "/mnt/keep.avi"},
      {"/mnt/mmc/Normal", "link.avi", JNX_FILEMAN_ERR, "/mnt/keep.avi"},
      {"/mnt/mmc/Event/up", "keep.avi", JNX_FILEMAN_ERR, "/mnt/keep.avi"},
      {"/mnt/mmc/.CONFIG", ".thumb.db", JNX_FILEMAN_ERR, "/mnt/mmc/.CONFIG/.thumb.db"},
      {"/mnt/mmc/Normal", ".TFF_RECORDRESERVED0002.SYS", JNX_FILEMAN_ERR, "/mnt/mmc/Normal/.TFF_RECORDRESERVED0002.SYS"},
      {"/mnt/mmc/Normal", "../outside.avi", JNX_FILEMAN_ERR_ARG, "/mnt/mmc/outside.avi"},
      {"/mnt/mmc/Normal", "..", JNX_FILEMAN_ERR_ARG, nullptr},
      {"/mnt/mmc/Normal", "", JNX_FILEMAN_ERR_ARG, nullptr},
      {"/mnt/mmc/Normal", "20240301-09h09m09s_FO_N.avi", JNX_FILEMAN_ERR, nullptr},
      {"/mnt/mmc/Nowhere", "x.avi", JNX_FILEMAN_ERR, nullptr},
      {nullptr, "x.avi", JNX_FILEMAN_ERR_ARG, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JNX_FileMan_DeleteFile(c.path, c.name, 0), c.result) << (c.path ? c.path : "null") << " " << c.name;
    if (c.survivor) {
      EXPECT_TRUE(Exists(c.survivor)) << c.survivor;
    }
  }
  // A refused deletion sends no report.
  EXPECT_TRUE(RemovedCalls().empty());
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 1);

  // Inside, also through "." and ".." that stay inside.
  EXPECT_EQ(JNX_FileMan_DeleteFile("/mnt/mmc/Event/../Normal/.", "20240301-09h01m00s_FO_N.avi", 0), 0);
  EXPECT_FALSE(Exists(rec));
  ASSERT_EQ(RemovedCalls().size(), 1u);
  EXPECT_EQ(RemovedCalls()[0].first, rec);
  EXPECT_EQ(JNX_FileMan_GetTotalFileNum(h, kNormal), 0);
  // NewFile had taken one of the 38 slots; deleting the recording gives it back.
  EXPECT_EQ(ReservedCount(kNormalDir), 38) << "its slot is reserved again";
}

// Takes the card away with one recording open and one finished, then goes through the calls a
// recorder would still make.
TEST_F(FileManTest, CardRemovedUnderTheManager) {
  JNX_FILEMAN* h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  std::string open_file = NewFile(h, kNormal, 1);
  std::string done = NewFile(h, kNormal, 2);
  ASSERT_EQ(h->FileDone(h, kNormal, done.c_str(), "avi", 1, 0), 0);
  ASSERT_EQ(sim::RemoveTree(root_.Host("/mnt/mmc")), 1);

  int r = 0;
  EXPECT_EQ(NewFile(h, kNormal, 3, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR_IO);
  // A folder limited by count fails the same way as one with reserved files.
  EXPECT_EQ(NewFile(h, kCamcorder, 3, &r), "");
  EXPECT_EQ(r, JNX_FILEMAN_ERR_IO);
  // The file to finish is gone, so this fails. With the last argument 1 the file was to be dropped
  // anyway, and its absence counts as success.
  EXPECT_EQ(h->FileDone(h, kNormal, open_file.c_str(), "avi", 1, 0), JNX_FILEMAN_ERR_IO);
  EXPECT_EQ(h->FileDone(h, kNormal, open_file.c_str(), "avi", 1, 1), 0) << "a bad file that is gone is done";
  EXPECT_EQ(JNX_FileMan_DeleteFile("/mnt/mmc/Normal", "20240301-09h02m00s_FO_N.avi", 0), JNX_FILEMAN_ERR);
  // The latest path comes from what the manager remembers, not from the card. The total only has
  // to be no error code.
  EXPECT_NE(JNX_FileMan_GetLatestFilePath(h), nullptr);
  EXPECT_GE(JNX_FileMan_GetTotalFileNum(h, 0), 0);
  DeInit(h);
  EXPECT_FALSE(Exists("/mnt/mmc")) << "nothing is made where the card was";

  // A start without the mount directory gives a handle that asks for a format and does not create
  // the directory.
  h = Init(CardRecords());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(JNX_FileMan_IsNeedFormat(h), 1);
  EXPECT_FALSE(Exists("/mnt/mmc"));
}

}  // namespace
}  // namespace fmtest
