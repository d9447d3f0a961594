// The recsynth tool as a program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "bbmedia/avi_reader.h"
#include "test_support.h"

namespace {

// Blank lines are dropped, so each entry is one printed file name and empty output gives an empty
// vector.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> r;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l))
    if (!l.empty()) r.push_back(l);
  return r;
}

bool Exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// Names like recordings, ".avi" once closed, the tail naming the ".tmp".
TEST(RecsynthTest, RecordsNamedFilesAndPrintsThem) {
  bbtest::TempDir dir;
  std::string out;
  ASSERT_EQ(bbtest::RunProgram({BB_RECSYNTH, "--channels", "2", "--size", "320x240", "--fps", "30", "--seconds",
                                "4", "--cut-every", "2", "--data-rate", "20", "--out", dir.path(), "--fast"},
                               &out),
            0);
  // Four seconds cut every two give two recordings, and the tool prints one path for each.
  std::vector<std::string> names = Lines(out);
  ASSERT_EQ(names.size(), 2u) << out;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    ASSERT_EQ(n.rfind(dir.path() + "/", 0), 0u);
    // Eight date digits and a dash put the hour at 9, "h" at 11, "m" at 14, the seconds at 15, and
    // the ten characters of "s_FO_N.avi" at 17: 27 in all.
    std::string base = n.substr(dir.path().size() + 1);
    // YYYYMMDD-HHhMMmSSs_FO_N.avi
    ASSERT_EQ(base.size(), 27u);
    EXPECT_EQ(base.substr(8, 1), "-");
    EXPECT_EQ(base.substr(11, 1), "h");
    EXPECT_EQ(base.substr(14, 1), "m");
    EXPECT_EQ(base.substr(17), "s_FO_N.avi");
    EXPECT_TRUE(Exists(n));
    // Cutting three characters keeps the dot, so "x.avi" becomes "x.tmp"; a closed recording must
    // have left no file under that name.
    EXPECT_FALSE(Exists(n.substr(0, n.size() - 3) + "tmp"));
    bbmedia::AviFileInfo f;
    ASSERT_EQ(bbmedia::ReadAviFile(n, &f), 1);
    EXPECT_EQ(f.tail_path, n.substr(0, n.size() - 3) + "tmp");
    // Each file holds two seconds: 30 pictures a second give 60 chunks, and 20 data samples a
    // second give 40.
    EXPECT_EQ(bbtest::ChunksOf(f, "00dc").size(), 60u);
    EXPECT_EQ(bbtest::ChunksOf(f, "03tx").size(), 40u);
  }
  EXPECT_NE(names[0], names[1]);
}

TEST(RecsynthTest, AbortLeavesTheOpenFile) {
  bbtest::TempDir dir;
  std::string out;
  // The cut at 2 closes the first file, so the abort at 3 falls inside the second. The tool still
  // exits with 0.
  ASSERT_EQ(bbtest::RunProgram({BB_RECSYNTH, "--channels", "1", "--size", "320x240", "--seconds", "6",
                                "--cut-every", "2", "--out", dir.path(), "--fast", "--abort-at", "3"},
                               &out),
            0);
  std::vector<std::string> names = Lines(out);
  ASSERT_EQ(names.size(), 2u) << out;
  EXPECT_EQ(names[0].substr(names[0].size() - 4), ".avi");
  const std::string& open = names[1];
  ASSERT_EQ(open.substr(open.size() - 4), ".tmp");
  bbmedia::AviFileInfo f;
  ASSERT_EQ(bbmedia::ReadAviFile(open, &f), 1);
  EXPECT_TRUE(f.hdrl);
  EXPECT_TRUE(f.movi);
  // The headers are readable, but the RIFF size is still 0 and no index follows the pictures.
  EXPECT_EQ(f.riff_size, 0u);
  EXPECT_FALSE(f.idx1);
  // Without this check a missing ffprobe would only show up below as exit status 127.
  ASSERT_FALSE(bbtest::FindFfprobe().empty());
  std::vector<std::map<std::string, std::string>> st;
  EXPECT_EQ(bbtest::ProbeStreams(open, &st), 0);
}

// An output folder that does not exist is made; one that cannot be made is
// a failure.
TEST(RecsynthTest, MakesTheOutputFolder) {
  bbtest::TempDir dir;
  std::string out;
  // Both "new" and "deeper" are missing, so more than one level has to be made.
  std::string folder = dir.path() + "/new/deeper";
  ASSERT_EQ(bbtest::RunProgram({BB_RECSYNTH, "--channels", "1", "--size", "320x240", "--seconds", "1", "--out", folder,
                                "--fast", "--bitrate", "300000,200000"},
                               &out),
            0);
  std::vector<std::string> names = Lines(out);
  ASSERT_EQ(names.size(), 1u) << out;
  EXPECT_EQ(names[0].rfind(folder + "/", 0), 0u);
  EXPECT_TRUE(Exists(names[0]));

  // A plain file in the middle of the path makes creating the folder fail whatever the user's
  // permissions, root included.
  FILE* f = fopen((dir.path() + "/plain").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(bbtest::RunProgram({BB_RECSYNTH, "--channels", "1", "--size", "320x240", "--seconds", "1", "--out",
                                dir.path() + "/plain/x", "--fast"},
                               &out),
            1);
  // RunProgram clears the string first, so the name from the successful run above cannot linger
  // here.
  EXPECT_EQ(out, "");
}

TEST(RecsynthTest, BadArgumentsAreRefused) {
  bbtest::TempDir dir;
  // Status 2 is expected for options that are missing, unknown or malformed and for zero rates; 1
  // for numbers that parse but cannot be recorded, such as five channels or an odd width.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"--channels", "2"}, 2},
      {{"--out", dir.path(), "--size", "320"}, 2},
      {{"--out", dir.path(), "--fps", "0"}, 2},
      {{"--out", dir.path(), "--bogus", "1"}, 2},
      {{"--out", dir.path(), "--bitrate", "300000,x"}, 2},
      {{"--out", dir.path(), "--bitrate", "0"}, 2},
      {{"--out", dir.path(), "--channels", "5"}, 1},
      {{"--out", dir.path(), "--size", "321x240"}, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BB_RECSYNTH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(bbtest::RunProgram(argv, &out), c.status) << argv.size();
    EXPECT_EQ(out.find(".avi"), std::string::npos);
  }
}

}  // namespace
