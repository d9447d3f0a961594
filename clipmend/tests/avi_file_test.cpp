// The little-endian file access functions and the backup copy.
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "clipmend/avi_file.h"
#include "test_support.h"

namespace {

using cmtest::BoardRootTest;
using cmtest::Bytes;
using namespace clipmend;

class AviFileTest : public BoardRootTest {};

// Six bytes are written, a long and a word, and every later failure comes from asking for more
// than is left of them.
TEST_F(AviFileTest, NumbersRoundTripAndFailAtTheEnd) {
  std::string path = Real("/mnt/mmc/n.bin");
  FILE* fp = fopen(path.c_str(), "w+b");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(write_long(fp, 0x11223344u), 0);
  EXPECT_EQ(write_word(fp, 0xa1b2), 0);
  // A stream open for update needs a reposition between writing and reading.
  rewind(fp);
  unsigned char raw[6];
  ASSERT_EQ(read_chars_bin(fp, raw, 6), 0);
  const unsigned char want[6] = {0x44, 0x33, 0x22, 0x11, 0xb2, 0xa1};
  EXPECT_EQ(memcmp(raw, want, 6), 0);
  rewind(fp);
  int err = 0;
  EXPECT_EQ(read_long(fp, &err), 0x11223344u);
  EXPECT_EQ(read_word(fp, &err), 0xa1b2);
  EXPECT_EQ(err, 0);
  // The failure value is also a valid word, so err is what tells the two apart.
  EXPECT_EQ(read_word(fp, &err), 0xffff);
  EXPECT_EQ(err, 1);
  err = 0;
  // Position 3 of 6 leaves three bytes, one too few for a long. The seek also clears the
  // end-of-file state of the read before.
  fseek(fp, 3, SEEK_SET);
  EXPECT_EQ(read_long(fp, &err), 0xffffffffu);  // three bytes left
  EXPECT_EQ(err, 1);
  EXPECT_EQ(read_chars_bin(fp, raw, 1), 1);
  fclose(fp);
}

TEST_F(AviFileTest, CharactersStopAfterNulAndAreCapped) {
  std::string path = Real("/mnt/mmc/c.bin");
  FILE* fp = fopen(path.c_str(), "w+b");
  ASSERT_NE(fp, nullptr);
  std::string longText(300, 'x');
  EXPECT_EQ(write_chars(fp, longText.c_str()), 0);
  // 255 of the 300 characters were written.
  EXPECT_EQ(ftell(fp), 255);
  rewind(fp);
  // The length is given as 8 because the text holds a NUL in its middle, where a string function
  // would stop.
  fwrite("ab\0cdefg", 1, 8, fp);
  rewind(fp);
  char buf[9];
  EXPECT_EQ(read_chars(fp, buf, 4), 0);
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(ftell(fp), 3);  // the NUL was read
  // Reading goes on behind the NUL. Here the cap of 2 ends the read, and the buffer is still
  // terminated.
  EXPECT_EQ(read_chars(fp, buf, 2), 0);
  EXPECT_STREQ(buf, "cd");
  fseek(fp, 0, SEEK_END);
  EXPECT_EQ(read_chars(fp, buf, 4), 0);  // at the end: empty, no failure
  EXPECT_STREQ(buf, "");
  fclose(fp);
}

// Stands in for realloc and refuses blocks of the copy buffer's size or more; smaller requests
// still succeed.
void* FailBig(void* block, size_t size) { return size >= kCopyBufferSize ? nullptr : realloc(block, size); }

struct CopyCase {
  const char* name;
  const char* source;
  const char* destination;
  int result;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class FileCopyTest : public BoardRootTest, public ::testing::WithParamInterface<CopyCase> {};

// The source is compared in the failing cases too: where both names mean one file, opening the
// destination for writing would empty the source.
TEST_P(FileCopyTest, ResultCodes) {
  const CopyCase& c = GetParam();
  Bytes content = avikit::RandomBytes(100000, 3);
  Write("/mnt/mmc/Normal/a.tmp", content);
  EXPECT_EQ(fileCopy(c.source, c.destination), c.result) << c.name;
  EXPECT_EQ(Read("/mnt/mmc/Normal/a.tmp"), content) << "the source is never changed";
  if (c.result == kCopyOk) {
    EXPECT_EQ(Read(c.destination), content);
  }
}

// The ".." case has two different strings for one file, so comparing the names alone would not
// catch it.
INSTANTIATE_TEST_SUITE_P(
    Codes, FileCopyTest,
    ::testing::Values(CopyCase{"copied", "/mnt/mmc/Normal/a.tmp", "/mnt/mmc/b.tmp", kCopyOk},
                      CopyCase{"equal names", "/mnt/mmc/Normal/a.tmp", "/mnt/mmc/Normal/a.tmp", kCopySameFile},
                      CopyCase{"same file, other name", "/mnt/mmc/Normal/a.tmp",
                               "/mnt/mmc/Normal/../Normal/a.tmp", kCopySameFile},
                      CopyCase{"no source", "/mnt/mmc/Normal/none.tmp", "/mnt/mmc/b.tmp", kCopyNoSource},
                      CopyCase{"no destination folder", "/mnt/mmc/Normal/a.tmp", "/mnt/mmc/no/b.tmp",
                               kCopyNoDestination}),
    cmtest::CaseName<CopyCase>);

TEST_F(AviFileTest, CopyWithoutBufferLeavesNoDestination) {
  Write("/mnt/mmc/a.tmp", Bytes(1000, 1));
  // The replacement is taken out again before the last check, so later tests allocate normally.
  SetReallocForTest(FailBig);
  EXPECT_EQ(fileCopy("/mnt/mmc/a.tmp", "/mnt/mmc/b.tmp"), kCopyNoMemory);
  SetReallocForTest(nullptr);
  EXPECT_FALSE(Exists("/mnt/mmc/b.tmp"));
}

TEST_F(AviFileTest, CopyReportsAFailedWrite) {
  // The 3 MiB source is written before the limit is lowered, as it would not fit under it.
  Write("/mnt/mmc/a.tmp", avikit::RandomBytes(3 << 20, 4));
  // Files of this process cannot grow past 1 MiB: the copy's writes fail.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old, small;
  getrlimit(RLIMIT_FSIZE, &old);
  // Only the soft limit changes. The hard limit stays as it was, which lets the process raise the
  // soft one again afterwards.
  small = old;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = fileCopy("/mnt/mmc/a.tmp", "/mnt/mmc/b.tmp");
  // Restored before the result is checked, so that nothing after the copy runs under the small
  // limit.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(result, kCopyWriteFailed);
}

int g_syncs = 0;
// Counts the call and reports success, without syncing anything.
int CountingFsync(int) { return ++g_syncs, 0; }

// A copy counts as done only when its sync succeeds: the same copy with a failing sync is reported
// as a failed write.
TEST_F(AviFileTest, CopyIsSyncedBeforeItCounts) {
  Write("/mnt/mmc/a.tmp", Bytes(5000, 9));
  SetFsyncForTest(CountingFsync);
  EXPECT_EQ(fileCopy("/mnt/mmc/a.tmp", "/mnt/mmc/b.tmp"), kCopyOk);
  SetFsyncForTest([](int) { return -1; });
  EXPECT_EQ(fileCopy("/mnt/mmc/a.tmp", "/mnt/mmc/c.tmp"), kCopyWriteFailed);
  SetFsyncForTest(nullptr);
  // The first copy synced exactly once; the second went to the failing replacement, which does not
  // count.
  EXPECT_EQ(g_syncs, 1);
}

}  // namespace
