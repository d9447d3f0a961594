// The thumbnail store on simulated cards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "libqjthumb/libqjthumb.h"
#include "sim/temp_root.h"

namespace {

// Runs the store against two card folders below a temporary root, through its public functions.
// Insert and Fetch of the fixture wrap the write and read calls, so that tests can compare whole
// byte vectors. The cases follow a thumbnail through renaming, replacing, deleting, cleanup and
// decoding, and then cover broken files, missing cards, bad arguments and several threads. As the
// stores are static and outlive a test, the fixture closes them before the root is taken away.
const char kTmp[] = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.tmp";
// Differs from kTmp in its extension alone, so both lead to the same key.
const char kAvi[] = "/mnt/mmc/Normal/20240301-09h05m07s_FO_N.avi";

// A 320 x 180 JPEG, red on the left half and blue on the right.
std::vector<unsigned char> TwoColourJpeg(int quality = 50) {
  const int w = 320, h = 180;
  std::vector<unsigned char> bgr(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &bgr[(size_t(y) * w + x) * 3];
      bool left = x < w / 2;
      p[0] = left ? 0 : 255;  // blue
      p[1] = 0;
      p[2] = left ? 255 : 0;  // red
    }
  }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, bgr.data(), w, w * 3, h, TJPF_BGR, &out, &size, TJSAMP_420, quality, 0), 0);
  // Copied out because the buffer was allocated by the JPEG library and has to go back through
  // tjFree.
  std::vector<unsigned char> jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

class ThumbTest : public ::testing::Test {
 protected:
  // Both card roots exist with a Normal folder but without .CONFIG, so a test can tell whether a
  // store was made.
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
    ASSERT_EQ(BoardMkdirs("/mnt/mmc/Normal"), 1);
    ASSERT_EQ(BoardMkdirs("/mnt/mmc1/Normal"), 1);
  }
  void TearDown() override {
    // Must come before the root changes: a store left open would carry its connection to this
    // test's file into the next test.
    thumb_db_close_all();
    BoardSetRootForTest("");
  }

  void Put(const std::string& board_path, const std::string& text) { std::ofstream(root_.Host(board_path)) << text; }
  bool Exists(const std::string& board_path) {
    struct stat st;
    return BoardStat(board_path, &st) == 1;
  }
  // Goes through thumb_db_open each time, as a recorder starting up would. -100 is none of the
  // library's results, so a failed open cannot be mistaken for a failed insert.
  int Insert(int card, const char* path, int channel, const std::vector<unsigned char>& jpeg) {
    THUMB_DB* db = thumb_db_open(card);
    if (!db) return -100;
    THUMB_DB_RECORD r{path, card, channel, jpeg.data(), int32_t(jpeg.size())};
    return thumb_db_insert(db, &r);
  }
  // The stored bytes of name, channel (empty when none).
  std::vector<unsigned char> Fetch(const char* folder, const char* name, int channel = 0) {
    // Starts at -1 so that a fetch which leaves size unwritten fails the comparison below; a miss
    // has to set it to 0.
    int size = -1;
    unsigned char* data = thumb_fetch_whatever(folder, name, channel, &size);
    std::vector<unsigned char> out;
    if (data) out.assign(data, data + size);
    EXPECT_EQ(size, int(out.size()));
    // Null after a miss, which free accepts.
    free(data);
    return out;
  }

  sim::TempRoot root_;
};

TEST_F(ThumbTest, ThumbnailOfAFileBeingWrittenIsFoundUnderItsFinishedName) {
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  Put(kTmp, "RIFF");
  ASSERT_EQ(Insert(0, kTmp, 0, jpeg), 0);
  EXPECT_TRUE(Exists("/mnt/mmc/.CONFIG/.thumb.db"));
  // Only the recording is renamed; the store is not told about it.
  ASSERT_EQ(BoardRename(kTmp, kAvi), 1);

  EXPECT_EQ(Fetch("/mnt/mmc/Normal", "20240301-09h05m07s_FO_N.avi"), jpeg);
  EXPECT_EQ(Fetch("/mnt/mmc/Normal", "20240301-09h05m07s_FO_N.tmp"), jpeg);
  // With no folder the search starts at card 0, where the thumbnail is.
  EXPECT_EQ(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi"), jpeg) << "no folder: any card";
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi", 1).empty()) << "another channel";
  EXPECT_TRUE(Fetch("/mnt/mmc1/Normal", "20240301-09h05m07s_FO_N.avi").empty()) << "another card";
  // A folder on no card is refused before any store is read.
  EXPECT_TRUE(Fetch("/somewhere", "20240301-09h05m07s_FO_N.avi").empty());

  std::vector<unsigned char> other = TwoColourJpeg(90);
  ASSERT_NE(other, jpeg);
  ASSERT_EQ(Insert(0, kAvi, 0, other), 0);
  EXPECT_EQ(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi"), other) << "a second insert replaces";

  // The next fetch has to open the file again, so the bytes come from the card and not from an
  // open connection. The name without extension gives the same key.
  thumb_db_close_all();
  EXPECT_EQ(Fetch(nullptr, "20240301-09h05m07s_FO_N"), other) << "kept in the file";
}

// The second recording differs by one minute in its name and must survive the first delete, which
// shows that the whole name is compared.
TEST_F(ThumbTest, DeleteRemovesEveryChannelOfARecording) {
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  ASSERT_EQ(Insert(0, kTmp, 0, jpeg), 0);
  ASSERT_EQ(Insert(0, kTmp, 1, jpeg), 0);
  ASSERT_EQ(Insert(0, "/mnt/mmc/Normal/20240301-09h06m07s_FO_N.tmp", 0, jpeg), 0);
  THUMB_DB* db = thumb_db_open(0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(thumb_db_delete(db, "20240301-09h05m07s_FO_N"), 0);
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi", 0).empty());
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi", 1).empty());
  EXPECT_EQ(Fetch(nullptr, "20240301-09h06m07s_FO_N.avi"), jpeg);
  EXPECT_EQ(thumb_db_delete(db, "/mnt/mmc/Normal/20240301-09h06m07s_FO_N.avi"), 0) << "a path is cut the same way";
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h06m07s_FO_N.avi").empty());
  // Deleting what is not there is a success, so callers need not look first.
  EXPECT_EQ(thumb_db_delete(db, "never-stored"), 0);
}

// Four recordings cover the outcomes: renamed and unfinished ones stay, while a deleted file and a
// deleted folder lose their thumbnails. The changes are made on disk, without thumb_db_delete.
TEST_F(ThumbTest, CleanupDropsThumbnailsOfRecordingsGoneBehindItsBack) {
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  const char* kept = "/mnt/mmc/Normal/20240301-09h01m00s_FO_N.tmp";   // renamed to .avi later
  const char* gone = "/mnt/mmc/Normal/20240301-09h02m00s_FO_N.tmp";   // deleted behind the store's back
  const char* other = "/mnt/mmc/Event/20240301-09h03m00s_FO_E.tmp";   // its folder deleted
  const char* open = "/mnt/mmc/Normal/20240301-09h04m00s_FO_N.tmp";   // still being written
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/Event"), 1);
  for (const char* p : {kept, gone, other, open}) {
    Put(p, "x");
    ASSERT_EQ(Insert(0, p, 0, jpeg), 0);
  }
  ASSERT_EQ(BoardRename(kept, "/mnt/mmc/Normal/20240301-09h01m00s_FO_N.avi"), 1);
  ASSERT_EQ(BoardUnlink(gone), 1);
  // Removes the whole folder, so cleanup meets a folder that cannot be listed because it is
  // missing, not an empty one.
  ASSERT_EQ(sim::RemoveTree(root_.Host("/mnt/mmc/Event")), 1);

  THUMB_DB* db = thumb_db_open(0);
  ASSERT_NE(db, nullptr);
  // Has no effect on the rows; only its result is checked.
  EXPECT_EQ(thumb_db_inflate(db, 4), 0);
  EXPECT_EQ(thumb_db_cleanup(db), 0);
  EXPECT_FALSE(Fetch(nullptr, "20240301-09h01m00s_FO_N.avi").empty());
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h02m00s_FO_N.avi").empty());
  EXPECT_TRUE(Fetch(nullptr, "20240301-09h03m00s_FO_E.avi").empty());
  EXPECT_FALSE(Fetch(nullptr, "20240301-09h04m00s_FO_N.avi").empty());

  // A card pulled out: nothing is dropped.
  std::string saved = root_.path() + "/saved-card";
  // Moves the card's folder away while the store is open. The rows can still be read through the
  // open file, so it is the check of the card root that has to stop the cleanup.
  ASSERT_EQ(rename(root_.Host("/mnt/mmc").c_str(), saved.c_str()), 0);
  EXPECT_EQ(thumb_db_cleanup(db), THUMB_DB_ERR_IO);
  ASSERT_EQ(rename(saved.c_str(), root_.Host("/mnt/mmc").c_str()), 0);
  // Fetched after the card is back, to show that the failed cleanup removed nothing.
  EXPECT_FALSE(Fetch(nullptr, "20240301-09h04m00s_FO_N.avi").empty());
}

TEST_F(ThumbTest, GuiFetchDecodesIntoTheSlotSize) {
  ASSERT_EQ(Insert(0, kTmp, 0, TwoColourJpeg()), 0);
  // 0x5a is 90, neither above 200 nor below 60, so a pixel that was not written fails both colour
  // checks.
  std::vector<unsigned char> pixels(120 * 64 * 3, 0x5a);
  THUMB_PICTURE picture{120, 64, 0, pixels.data(), 0, 1};
  THUMB_FILE* reader = thumb_file_open();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, &picture), 1);
  auto at = [&](int x, int y) { return &pixels[(size_t(y) * 120 + x) * 3]; };
  // First, middle and last row, with columns that include both edges. The colours meet at column
  // 60 of 120; 50 and 70 keep clear of the blur that scaling and JPEG leave there.
  for (int y : {0, 32, 63}) {
    for (int x : {0, 20, 50}) {
      EXPECT_GT(at(x, y)[2], 200) << "red on the left, in the third byte";
      EXPECT_LT(at(x, y)[0], 60);
    }
    for (int x : {70, 100, 119}) {
      EXPECT_GT(at(x, y)[0], 200) << "blue on the right, in the first byte";
      EXPECT_LT(at(x, y)[2], 60);
    }
  }
  // Taken after the good decode, so that the comparison below shows the failed fetches wrote
  // nothing.
  std::vector<unsigned char> untouched = pixels;
  EXPECT_EQ(thumb_file_fetch(reader, "/mnt/mmc/Normal/20240301-09h09m09s_FO_N.avi", &picture), 0) << "none stored";
  EXPECT_EQ(thumb_file_fetch(reader, "/tmp/20240301-09h05m07s_FO_N.avi", &picture), 0) << "on no card";
  EXPECT_EQ(pixels, untouched);

  // The same size needs no scaling.
  std::vector<unsigned char> full(320 * 180 * 3);
  // Equal to the stored size, so no smaller decoding fits and the pixels are copied without the
  // scaler.
  THUMB_PICTURE whole{320, 180, 0, full.data(), 0, 1};
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, &whole), 1);
  EXPECT_GT(full[2], 200);
  EXPECT_EQ(thumb_file_close(reader), 0);
}

TEST_F(ThumbTest, StoreThatIsNotSqliteIsMadeAgain) {
  ASSERT_EQ(BoardMkdirs("/mnt/mmc/.CONFIG"), 1);
  // A full block of plain letters has no SQLite header, so the first statement run on it fails
  // with SQLITE_NOTADB.
  Put("/mnt/mmc/.CONFIG/.thumb.db", std::string(4096, 'g'));
  // Both streams are captured, so the check does not depend on which one the log uses.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  THUMB_DB* db = thumb_db_open(0);
  std::string log = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
  ASSERT_NE(db, nullptr);
  EXPECT_NE(log.find("is no thumbnail store"), std::string::npos) << log;
  // The new file has to work as a store, not just open.
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  ASSERT_EQ(Insert(0, kTmp, 0, jpeg), 0);
  EXPECT_EQ(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi"), jpeg);
  std::ifstream in(root_.Host("/mnt/mmc/.CONFIG/.thumb.db"), std::ios::binary);
  std::string head(15, '\0');
  in.read(&head[0], 15);
  // An SQLite file starts with these 15 characters and a zero byte, which is not read here.
  EXPECT_EQ(head, "SQLite format 3");
}

TEST_F(ThumbTest, CardsWithoutAStoreAreLeftAlone) {
  ASSERT_EQ(Insert(1, "/mnt/mmc1/Normal/20240301-09h05m07s_FO_N.tmp", 0, TwoColourJpeg()), 0);
  // The search passes card 0 first, which has no store, and goes on to card 1.
  EXPECT_FALSE(Fetch(nullptr, "20240301-09h05m07s_FO_N.avi").empty()) << "found on the second card";
  EXPECT_FALSE(Exists("/mnt/mmc/.CONFIG")) << "reading makes no store";

  // rmdir takes only empty folders, so its success on the card root also shows that the fetch left
  // nothing there.
  ASSERT_EQ(rmdir(root_.Host("/mnt/mmc/Normal").c_str()), 0);
  ASSERT_EQ(rmdir(root_.Host("/mnt/mmc").c_str()), 0);
  EXPECT_EQ(thumb_db_open(0), nullptr) << "no card";
  EXPECT_TRUE(Fetch("/mnt/mmc/Normal", "20240301-09h05m07s_FO_N.avi").empty());
  // Neither opening nor fetching may create the root; otherwise recordings could land on the
  // board's own storage below the mount point.
  EXPECT_FALSE(Exists("/mnt/mmc")) << "the card root is never made";
  EXPECT_EQ(thumb_db_open(2), nullptr);
  EXPECT_EQ(thumb_db_open(-1), nullptr);
}

TEST_F(ThumbTest, BadArgumentsAreRefused) {
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  THUMB_DB* db = thumb_db_open(0);
  ASSERT_NE(db, nullptr);
  // Points at a live object that is no store. The library only compares the address, so nothing is
  // read through it.
  THUMB_DB* foreign = reinterpret_cast<THUMB_DB*>(&jpeg);
  // Longer than the 256 bytes the library looks at and without a terminating zero.
  char unterminated[300];
  memset(unterminated, 'a', sizeof(unterminated));
  THUMB_DB_RECORD good{kTmp, 0, 0, jpeg.data(), int32_t(jpeg.size())};
  struct Case {
    const char* name;
    THUMB_DB* db;
    THUMB_DB_RECORD record;
  } cases[] = {
      {"null store", nullptr, good},
      {"foreign store", foreign, good},
      {"no path", db, {nullptr, 0, 0, jpeg.data(), int32_t(jpeg.size())}},
      {"unterminated path", db, {unterminated, 0, 0, jpeg.data(), int32_t(jpeg.size())}},
      {"no name in the path", db, {"/mnt/mmc/Normal/", 0, 0, jpeg.data(), int32_t(jpeg.size())}},
      {"no data", db, {kTmp, 0, 0, nullptr, 10}},
      {"empty", db, {kTmp, 0, 0, jpeg.data(), 0}},
      {"too large", db, {kTmp, 0, 0, jpeg.data(), THUMB_DB_MAX_JPEG + 1}},
  };
  // The cases change one thing each against the good record, so a failure points to a single
  // check. In the last one the length exceeds the real data; it has to be refused before the data
  // is read.
  for (const Case& c : cases) EXPECT_EQ(thumb_db_insert(c.db, &c.record), THUMB_DB_ERR_ARG) << c.name;
  EXPECT_EQ(thumb_db_insert(db, nullptr), THUMB_DB_ERR_ARG);
  EXPECT_EQ(thumb_db_delete(nullptr, "x"), THUMB_DB_ERR_ARG);
  EXPECT_EQ(thumb_db_delete(db, nullptr), THUMB_DB_ERR_ARG);
  EXPECT_EQ(thumb_db_delete(db, unterminated), THUMB_DB_ERR_ARG);
  EXPECT_EQ(thumb_db_cleanup(foreign), THUMB_DB_ERR_ARG);
  EXPECT_EQ(thumb_db_inflate(db, -1), THUMB_DB_ERR_ARG);
  // The null size must be tolerated too, even on the way out with an error.
  EXPECT_EQ(thumb_fetch_whatever(nullptr, nullptr, 0, nullptr), nullptr);
  // Here it is the folder that has no end; the name is fine.
  EXPECT_EQ(thumb_fetch_whatever(unterminated, "x", 0, nullptr), nullptr);

  // A stored blob that is no JPEG decodes to nothing.
  std::vector<unsigned char> junk(100, 7);
  // Accepted, because the store does not look into the bytes. The decoder is the first to notice.
  ASSERT_EQ(Insert(0, kTmp, 0, junk), 0);
  std::vector<unsigned char> pixels(120 * 64 * 3);
  THUMB_PICTURE picture{120, 64, 0, pixels.data(), 0, 1};
  THUMB_FILE* reader = thumb_file_open();
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, &picture), 0);
  EXPECT_EQ(thumb_file_fetch(nullptr, kAvi, &picture), 0);
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, nullptr), 0);
  THUMB_PICTURE no_pixels{120, 64, 0, nullptr, 0, 1};
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, &no_pixels), 0);
  THUMB_PICTURE no_size{0, 64, 0, pixels.data(), 0, 1};
  EXPECT_EQ(thumb_file_fetch(reader, kAvi, &no_size), 0);
  EXPECT_EQ(thumb_file_close(reader), 0);
  EXPECT_EQ(thumb_file_close(nullptr), THUMB_DB_ERR_ARG);
}

// Three threads insert and fetch in the same store while closing it under each other. Each uses
// its own hour in the names, so no thread replaces another's rows and every fetch has a certain
// answer.
TEST_F(ThumbTest, ThreadsShareOneStore) {
  std::vector<unsigned char> jpeg = TwoColourJpeg();
  auto work = [&](int base) {
    for (int i = 0; i < 50; ++i) {
      char path[128];
      snprintf(path, sizeof(path), "/mnt/mmc/Normal/20240301-%02dh%02dm00s_FO_N.tmp", base, i);
      EXPECT_EQ(Insert(0, path, 0, jpeg), 0);
      // Happens five times per thread, at i = 0, 10, 20, 30 and 40. Another thread may be between
      // its thumb_db_open and its insert; its handle stays valid and the insert opens the file
      // again.
      if (i % 10 == 0) thumb_db_close_all();
      // 16 is the length of "/mnt/mmc/Normal/", so this passes the bare file name.
      EXPECT_EQ(Fetch("/mnt/mmc/Normal", path + 16), jpeg);
    }
  };
  std::thread a(work, 10), b(work, 11), c(work, 12);
  a.join();
  b.join();
  c.join();
}

}  // namespace
