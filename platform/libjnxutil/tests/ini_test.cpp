// The INI reader on files of a board root of the test's own.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "libjnxutil/libjnxutil.h"
#include "sim/temp_root.h"

namespace {

// What one JNXUtil_INIParseLine call returned and left in its outputs.
struct Line {
  int result;
  int valid;
  std::string key, value;
};

// Points board paths at a temporary root, so "/t.ini" opened through the library is the file
// written through root_.Host.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    BoardSetRootForTest(root_.path());
  }
  void TearDown() override { BoardSetRootForTest(""); }

  // Every line of the file as the reader gives it, up to its end.
  std::vector<Line> ReadAll(const std::string& text) {
    // Binary mode keeps "\r\n" as written. The temporary stream closes at the end of this
    // statement, so the text is complete before the reader opens the file.
    std::ofstream(root_.Host("/t.ini"), std::ios::binary) << text;
    JNXUTIL_INI* ini = JNXUtil_INIOpen("/t.ini");
    EXPECT_NE(ini, nullptr);
    std::vector<Line> lines;
    // EXPECT_NE lets the function go on, so a null handle has to be caught here.
    if (!ini) return lines;
    // Only a result of 0 leaves the loop early, so the bound ends it when the reader keeps
    // returning 1 or -1.
    for (int guard = 0; guard < 100; ++guard) {
      // Preset so that a line without a pair shows whether the reader itself empties both texts
      // and sets valid to 0.
      char key[JNXUTIL_INI_TEXT] = "x", value[JNXUTIL_INI_TEXT] = "x";
      int valid = -1;
      int r = JNXUtil_INIParseLine(ini, key, value, &valid);
      if (r == 0) break;
      lines.push_back({r, valid, key, value});
    }
    EXPECT_EQ(JNXUtil_INIClose(ini), 1);
    return lines;
  }

  sim::TempRoot root_;
};

TEST_F(IniTest, KeysValuesAndTheLinesWithout) {
  auto lines = ReadAll(
      "# comment\n"
      "[section]\n"
      "NORMAL = /mnt/a.ini\n"
      "\tTIMELAPSE\t=\t/mnt/b.ini  \r\n"
      "\n"
      "; other comment\n"
      "no equals sign\n"
      " = no key\n"
      "EMPTY =\n"
      "A=b=c\n"
      "LAST=no newline");
  // One entry for each of the eleven lines: those without a pair still return 1, with valid 0. The
  // last line has no line end and must be delivered all the same.
  std::vector<Line> want{
      {1, 0, "", ""},           {1, 0, "", ""},         {1, 1, "NORMAL", "/mnt/a.ini"},
      {1, 1, "TIMELAPSE", "/mnt/b.ini"}, {1, 0, "", ""}, {1, 0, "", ""},
      {1, 0, "", ""},           {1, 0, "", ""},         {1, 1, "EMPTY", ""},
      {1, 1, "A", "b=c"},       {1, 1, "LAST", "no newline"},
  };
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].result, want[i].result);
    EXPECT_EQ(lines[i].valid, want[i].valid);
    EXPECT_EQ(lines[i].key, want[i].key);
    EXPECT_EQ(lines[i].value, want[i].value);
  }
}

// Long keys and values are cut to 127 characters; a line longer than any
// buffer is still one line.
TEST_F(IniTest, LongLinesAreCutNotSplit) {
  // The first line has 300 + 3 + 1000 = 1303 characters before its line end, so the reader needs
  // several 256-byte chunks to collect it.
  std::string long_key(300, 'k'), long_value(1000, 'v');
  auto lines = ReadAll(long_key + " = " + long_value + "\nNEXT = 1\n");
  // Two results show that the cut-off rest of the first line does not come back as a line of its
  // own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, std::string(127, 'k'));
  EXPECT_EQ(lines[0].value, std::string(127, 'v'));
  EXPECT_EQ(lines[1].key, "NEXT");
  EXPECT_EQ(lines[1].value, "1");
}

// A reset reads the file again from its first line, also after its end.
TEST_F(IniTest, ResetReadsAgainFromTheTop) {
  std::ofstream(root_.Host("/r.ini"), std::ios::binary) << "[ch0]\nA = 1\nB = 2\n";
  JNXUTIL_INI* ini = JNXUtil_INIOpen("/r.ini");
  ASSERT_NE(ini, nullptr);
  // Reads from the current position to the end and joins the pairs; "[ch0]" returns 1 with valid 0
  // and adds nothing.
  auto values = [&] {
    std::string got;
    char key[JNXUTIL_INI_TEXT], value[JNXUTIL_INI_TEXT];
    int valid = 0;
    while (JNXUtil_INIParseLine(ini, key, value, &valid) == 1)
      if (valid) got += std::string(key) + "=" + value + ";";
    return got;
  };
  EXPECT_EQ(values(), "A=1;B=2;");
  // The call above left the stream at its end, so without this reset the next one would collect an
  // empty text.
  EXPECT_EQ(JNXUtil_INIReset(ini), 1);
  EXPECT_EQ(values(), "A=1;B=2;");
  EXPECT_EQ(JNXUtil_INIReset(nullptr), -1);
  JNXUtil_INIClose(ini);
}

TEST_F(IniTest, MissingFileAndArguments) {
  EXPECT_EQ(JNXUtil_INIOpen("/no/such.ini"), nullptr);
  EXPECT_EQ(JNXUtil_INIOpen(nullptr), nullptr);
  EXPECT_EQ(JNXUtil_INIOpen(""), nullptr);
  EXPECT_EQ(JNXUtil_INIClose(nullptr), 1);
  char key[JNXUTIL_INI_TEXT], value[JNXUTIL_INI_TEXT];
  int valid;
  EXPECT_EQ(JNXUtil_INIParseLine(nullptr, key, value, &valid), -1);
  std::ofstream(root_.Host("/e.ini")) << "";
  JNXUTIL_INI* ini = JNXUtil_INIOpen("/e.ini");
  ASSERT_NE(ini, nullptr);
  // The missing pointer is refused before anything is read, so the next call still begins at the
  // top.
  EXPECT_EQ(JNXUtil_INIParseLine(ini, key, value, nullptr), -1);
  EXPECT_EQ(JNXUtil_INIParseLine(ini, key, value, &valid), 0) << "an empty file ends at once";
  JNXUtil_INIClose(ini);
}

}  // namespace
