// The program's command lines, the good-file test and the opening and
// copying failures, run as the recorder runs it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "avi_builder.h"
#include "avi_reader.h"
#include "test_support.h"

namespace {

using avikit::Image;
using avikit::Layout;
using avikit::Plan;
using cmtest::BoardRootTest;
using cmtest::Bytes;
using cmtest::HasLine;
using cmtest::Lines;
using cmtest::RunResult;

// The two names differ in their extension alone, which the good-file test does not count as a
// difference.
const char kTmp[] = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";
const char kAvi[] = "/mnt/mmc/Normal/20240101-120000s_FO_N.avi";
// \33 is the escape character; the sequences around the text switch the terminal colour on and
// off, and are part of the line compared.
const char kFailed[] = "\33[33mRECOVERY FAILED\33[0m";

// 45 frames on each of the layout's two channels make 90 video chunks, with audio and data chunks
// between them. The tail path is a parameter so that a recording can name another file than the
// one it is stored in.
Image Recording(bool close, const std::string& tailPath = kTmp) {
  Layout layout;
  layout.logicalPath = tailPath;
  Plan plan;
  plan.frames = 45;
  return avikit::Build(layout, plan, close);
}

// An open recording, cut 20 bytes behind the start of a chunk: its 8-byte header and 12 bytes of
// its payload remain. It has no index and no tail, and its RIFF and movie list sizes are 0. Chunk
// 100 lies beyond the 90 video chunks' count, so the audio and data chunks are needed to reach it.
Bytes CutRecording() {
  Image img = Recording(false);
  img.bytes.resize(static_cast<size_t>(img.chunks[100].pos + 20));
  return img.bytes;
}

// Asks for the exit status and the closing message together, since a good file also exits with 0
// but needs no repair.
bool Repaired(const RunResult& r) { return r.status == 0 && HasLine(r.out, "recovery done"); }

class CommandLineTest : public BoardRootTest {};

TEST_F(CommandLineTest, WrongArgumentCountsPrintTheUsage) {
  Bytes file = CutRecording();
  Write(kTmp, file);
  // No argument, four arguments, and three arguments with an unknown option; the option's case
  // matters, so "-B" is unknown as well.
  const std::vector<std::vector<std::string>> calls = {
      {}, {kTmp, "1", "2", "3"}, {"-x", "/mnt/mmc/b.avi", kTmp}, {"-B", "/mnt/mmc/b.avi", kTmp}};
  // The day may begin with a space, as the compiler's __DATE__ pads days below 10.
  std::regex first(R"(clipmend \(AVI FileFormat Recovery\)\. build \([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}\))");
  for (const auto& args : calls) {
    RunResult r = RunProgram(args);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_EQ(lines[1], "  Support backup and test mode");
    EXPECT_EQ(lines[2], "Usage: ");
    EXPECT_EQ(lines[3], "  Normal : clipmend <filename>");
    EXPECT_EQ(lines[4], "  Test : clipmend <filename> 1");
    EXPECT_EQ(lines[5], "  Backup : clipmend -b <backup> <filename>");
  }
  // The calls that name the recording must not have touched it either.
  EXPECT_EQ(Read(kTmp), file);
}

struct ModeCase {
  const char* second;  // the number argument, or null for one argument
  bool testOnly;
};

// A second argument that is a number other than 0 selects test mode, negative ones included. Text
// without a number counts as 0, so "abc" repairs the file as if no argument were given.
TEST_F(CommandLineTest, NumberArgumentSelectsTestMode) {
  const ModeCase cases[] = {{nullptr, false}, {"0", false}, {"abc", false}, {"1", true}, {"7", true}, {"-1", true}};
  for (const ModeCase& c : cases) {
    // Written anew for each case, because the repairing cases change it.
    Bytes file = CutRecording();
    Write(kTmp, file);
    std::vector<std::string> args = {kTmp};
    if (c.second) args.push_back(c.second);
    RunResult r = RunProgram(args);
    SCOPED_TRACE(c.second ? c.second : "(none)");
    EXPECT_EQ(Lines(r.out).front(), std::string("input : ") + kTmp);
    if (c.testOnly) {
      // In test mode a bad file is reported through the exit status, and its bytes stay as they
      // were.
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(HasLine(r.out, "Test mode. This is a bad file")) << r.out;
      EXPECT_EQ(Lines(r.out).back(), kFailed);
      EXPECT_EQ(Read(kTmp), file) << "nothing written";
    } else {
      EXPECT_TRUE(Repaired(r)) << r.out;
      EXPECT_TRUE(avikit::ParseAvi(Read(kTmp)).ok);
    }
  }
}

// The tail names the .tmp file while the recording lies under .avi, and it still passes as good.
TEST_F(CommandLineTest, TestModeOnAGoodFileSucceeds) {
  Image img = Recording(true);
  Write(kAvi, img.bytes);
  RunResult r = RunProgram({kAvi, "1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(HasLine(r.out, "This is a good file")) << r.out;
  EXPECT_EQ(Read(kAvi), img.bytes);
}

TEST_F(CommandLineTest, BackupIsCopiedBeforeTheRepair) {
  Bytes file = CutRecording();
  Write(kTmp, file);
  RunResult r = RunProgram({"-b", "/mnt/mmc/backup.tmp", kTmp});
  EXPECT_TRUE(Repaired(r)) << r.out;
  // The backup equals the cut bytes, not the repaired ones, so it was taken before the first
  // change.
  EXPECT_EQ(Read("/mnt/mmc/backup.tmp"), file);
  EXPECT_NE(Read(kTmp), file);
}

// Covers the file itself as backup, the same file by another path, and a folder that does not
// exist. The copy error has to be the last line, which shows that no repair follows a backup that
// failed.
TEST_F(CommandLineTest, BackupThatCannotBeMadeStopsEverything) {
  const std::vector<std::string> backups = {kTmp, "/mnt/mmc/Normal/../Normal/20240101-120000s_FO_N.tmp",
                                            "/mnt/mmc/nofolder/backup.tmp"};
  for (const auto& backup : backups) {
    Bytes file = CutRecording();
    Write(kTmp, file);
    RunResult r = RunProgram({"-b", backup, kTmp});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out).back(), std::string("Could not copy from ") + kTmp + " to " + backup) << r.out;
    EXPECT_EQ(Read(kTmp), file);
  }
}

TEST_F(CommandLineTest, FileThatCannotBeOpened) {
  RunResult r = RunProgram({"/mnt/mmc/Normal/none.tmp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).back(),
            "Could not open /mnt/mmc/Normal/none.tmp for input/output (errno 2: No such file or directory)");

  // A read-only file (as an ordinary user: root may write anyway).
  Bytes file = CutRecording();
  Write(kTmp, file);
  ASSERT_EQ(chmod(Real(kTmp).c_str(), 0444), 0);
  // The last argument is true only when the tests run as root, whom the read-only mode would not
  // stop from writing.
  r = RunProgram({kTmp}, "", geteuid() == 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).back(),
            std::string("Could not open ") + kTmp + " for input/output (errno 13: Permission denied)")
      << r.out;
  // A file that cannot be opened ends with the open error alone, unlike a failed test mode run,
  // which prints this line.
  EXPECT_FALSE(HasLine(r.out, kFailed));
  EXPECT_EQ(Read(kTmp), file);
}

// The good-file test: which tails name the file they are in.
struct GoodCase {
  const char* name;
  std::string tailPath;  // what the writer stored
  std::string file;      // where the file lies now (board path or relative)
  const char* tailCode;  // code of the tail chunk
  // When true, the file must stay byte for byte the same, and message and repairedTail are not
  // looked at.
  bool good;
  std::string message;         // printed when not good
  std::string repairedTail;    // the repaired tail's path
  std::string cwd;             // under the root, for relative paths
};
void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }

class GoodFileTest : public BoardRootTest, public ::testing::WithParamInterface<GoodCase> {};

// Stores a closed recording whose tail may not fit its place, then runs the program on it. A good
// file is left alone; otherwise the reason is printed, the file repaired and its tail made to name
// the file.
TEST_P(GoodFileTest, TailMustNameTheFile) {
  const GoodCase& c = GetParam();
  Image img = Recording(true, c.tailPath);
  // Replaces the tail chunk's four-character code alone; its size and path stay.
  memcpy(img.bytes.data() + img.tailPos, c.tailCode, 4);
  // Turns a relative name into the board path by dropping its "../": "../Normal/new_FO_N.avi"
  // becomes "/mnt/mmc/Normal/new_FO_N.avi". This holds only while cwd is a folder directly below
  // /mnt/mmc.
  std::string boardPath = c.file[0] == '/' ? c.file : "/mnt/mmc/" + c.file.substr(3);
  Write(boardPath, img.bytes);
  std::string cwd = c.cwd.empty() ? "" : Real(c.cwd);
  RunResult r = RunProgram({c.file}, cwd);
  // Both outcomes exit with 0, so the printed lines have to tell them apart.
  EXPECT_EQ(r.status, 0) << r.out;
  if (c.good) {
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "This is a good file");
    EXPECT_EQ(lines.back(), "fsync done. recovery finished.");
    EXPECT_EQ(Read(boardPath), img.bytes);
    return;
  }
  EXPECT_TRUE(HasLine(r.out, c.message)) << r.out;
  EXPECT_TRUE(Repaired(r)) << r.out;
  avikit::ParsedAvi p = avikit::ParseAvi(Read(boardPath));
  // The strict reader accepts only "JUNK" in capitals as tail code, so this also shows that a
  // damaged code was put right.
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.tailPath, c.repairedTail);
  EXPECT_EQ(p.index.size(), img.chunks.size()) << "the old index shows the last chunk whole";
  // A second run must find nothing left to repair, which proves that the new tail satisfies the
  // program's own test.
  RunResult again = RunProgram({c.file}, cwd);
  EXPECT_TRUE(HasLine(again.out, "This is a good file")) << again.out;
}

const std::string kOther = "/mnt/mmc/Normal/20240101-120500s_FO_N.avi";

// For files under /mnt/mmc given by full path, the whole path counts, apart from the extension.
// For a path elsewhere or a relative one, just the file name is compared, and a tail without a
// folder fails. A repair stores a full board path: files from /data get the folder /mnt/mmc/ta,
// and a relative name is resolved against the working folder.
INSTANTIATE_TEST_SUITE_P(
    Tails, GoodFileTest,
    ::testing::Values(
        GoodCase{"tmp tail now avi", kTmp, kAvi, "JUNK", true, "", "", ""},
        GoodCase{"tail code in lower case", kTmp, kAvi, "junk", true, "", "", ""},
        GoodCase{"another name", kTmp, kOther, "JUNK", false,
                 std::string("file path is not same. is a broken file. in(") + kTmp + ") f(" + kOther + ")", kOther, ""},
        GoodCase{"tail code not JUNK", kTmp, kAvi, "JUNQ", false,
                 "invalid chunk offset or invalid file. is a broken file.", kAvi, ""},
        GoodCase{"foreign path, same name", kTmp, "/data/20240101-120000s_FO_N.avi", "JUNK", true, "", "", ""},
        GoodCase{"foreign path, other name", kTmp, "/data/other_FO_N.avi", "JUNK", false,
                 "file name is not same. is a broken file. in(20240101-120000s_FO_N.tmp) f(other_FO_N.avi)",
                 "/mnt/mmc/ta/other_FO_N.avi", ""},
        GoodCase{"foreign path, tail without a folder", "20240101-120000s_FO_N.tmp", "/data/x_FO_N.avi", "JUNK",
                 false, "file path is not same. is a broken file.", "/mnt/mmc/ta/x_FO_N.avi", ""},
        GoodCase{"relative path", "/mnt/mmc/Normal/old_FO_N.tmp", "../Normal/new_FO_N.avi", "JUNK", false,
                 "file name is not same. is a broken file. in(old_FO_N.tmp) f(new_FO_N.avi)",
                 "/mnt/mmc/Normal/new_FO_N.avi", "/mnt/mmc/Normal"}),
    cmtest::CaseName<GoodCase>);

// The tail is sought at RIFF size - 320, so a size of 0 gives the -320 in the message. That
// failure only marks the file as not good: it is still recognised as AVI and repaired.
TEST_F(CommandLineTest, CutFileFailsTheGoodFileTestAtItsTail) {
  Write(kTmp, CutRecording());  // RIFF size still 0
  RunResult r = RunProgram({kTmp});
  EXPECT_TRUE(HasLine(r.out, "Could not seek to offset(-320)")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "This is a AVI file."));
  EXPECT_TRUE(Repaired(r));
}

}  // namespace
