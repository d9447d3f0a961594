/*
 * Exercises the trace service from start to stop: how its filter is stored, which lines the filter
 * lets through and how a printed line looks. The service keeps one state for the whole process, so
 * a test that starts it also stops it, and the tests of the unstarted state rely on that. Filter
 * reads the stored filter back, while TraceAll turns captured output into a compact list that a
 * table row can be compared with.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "doruvizizi/doruvizizi.h"

namespace {

std::string Filter() {
  // Larger than the longest filter kept, 255 characters plus the terminator, so the helper itself
  // never shortens the text.
  char text[300];
  JNX_TraceGetFilter(text, sizeof(text));
  return text;
}

TEST(DoruviziziTrace, FilterFromTheEnvironment) {
  setenv("JNX_TRACE", "pvx,record", 1);
  ASSERT_EQ(JNX_TraceInit(0), 1);
  EXPECT_EQ(JNX_TraceSet(JNX_GetEnv("JNX_TRACE")), 1);
  EXPECT_EQ(JNX_TraceColor(1), 1);
  EXPECT_EQ(Filter(), "pvx,record");
  EXPECT_EQ(JNX_TraceGetColor(), 1);
  EXPECT_EQ(JNX_TraceDeinit(), 1);
  EXPECT_EQ(JNX_TraceIsStarted(), 0);
  // Stopping drops the filter, and the getter still has to write an empty string when the service
  // is down.
  EXPECT_EQ(Filter(), "");
}

TEST(DoruviziziTrace, UnsetVariableClearsTheFilter) {
  unsetenv("JNX_TRACE");
  EXPECT_EQ(JNX_GetEnv("JNX_TRACE"), nullptr);
  EXPECT_EQ(JNX_GetEnv(nullptr), nullptr);
  JNX_TraceInit(0);
  // A filter is set first so that the empty result below proves that null clears it.
  JNX_TraceSet("old");
  EXPECT_EQ(JNX_TraceSet(JNX_GetEnv("JNX_TRACE")), 1);
  EXPECT_EQ(Filter(), "");
  JNX_TraceDeinit();
}

TEST(DoruviziziTrace, CallsBeforeInitAreRefused) {
  EXPECT_EQ(JNX_TraceSet("x"), 0);
  EXPECT_EQ(JNX_TraceColor(1), 0);
  EXPECT_EQ(JNX_TraceDeinit(), 0);
  EXPECT_EQ(Filter(), "");
}

TEST(DoruviziziTrace, LongFilterIsCut) {
  JNX_TraceInit(0);
  std::string lengthy(1000, 'a');
  JNX_TraceSet(lengthy.c_str());
  EXPECT_EQ(Filter(), std::string(255, 'a'));
  // Four bytes take three characters and the terminator; the return value is the number of
  // characters copied, not the stored length of 255.
  char small[4];
  EXPECT_EQ(JNX_TraceGetFilter(small, sizeof(small)), 3);
  EXPECT_STREQ(small, "aaa");
  JNX_TraceDeinit();
}

}  // namespace

namespace {

struct FilterCase {
  const char* name;
  bool start;          // JNX_TraceInit first
  const char* filter;  // JNX_TraceSet (after a start)
  const char* passing; // "module:level" of every line that prints, in order
};

// Traces levels 0-4 of three modules and lists the lines that came out.
std::string TraceAll() {
  testing::internal::CaptureStdout();
  for (const char* module : {"gazewatch", "lensaim", "grabview"}) {
    for (int level = 0; level <= 4; ++level) {
      // The message repeats module and level, so each surviving line identifies itself.
      JNX_Trace(module, level, module, "TraceAll", "%s:%d\n", module, level);
    }
  }
  std::string out = testing::internal::GetCapturedStdout();
  std::string passing;
  size_t pos = 0;
  // The first ": " in a line ends the prefix; the colon inside the message has no space behind it
  // and is not matched. "[lensaim] TraceAll: lensaim:1" therefore yields "lensaim:1".
  while ((pos = out.find(": ", pos)) != std::string::npos) {
    size_t end = out.find('\n', pos);
    if (!passing.empty()) passing += ' ';
    passing += out.substr(pos + 2, end - pos - 2);
    // Continuing from the newline makes the next search find the prefix of the following line.
    pos = end;
  }
  return passing;
}

TEST(DoruviziziTrace, FilterTable) {
  // Level 0 prints in every row, with or without a start, and a module that the filter does not
  // cover prints nothing above it. An entry with an unreadable level leaves its module at 0
  // without spoiling the entries after it.
  const FilterCase cases[] = {
      {"every module to 2", true, "*:2",
       "gazewatch:0 gazewatch:1 gazewatch:2 lensaim:0 lensaim:1 lensaim:2 grabview:0 grabview:1 grabview:2"},
      {"two modules", true, "gazewatch:4,lensaim:1",
       "gazewatch:0 gazewatch:1 gazewatch:2 gazewatch:3 gazewatch:4 lensaim:0 lensaim:1 grabview:0"},
      {"empty filter", true, "", "gazewatch:0 lensaim:0 grabview:0"},
      {"not started", false, nullptr, "gazewatch:0 lensaim:0 grabview:0"},
      {"a module wins over *", true, "gazewatch:1, *:3",
       "gazewatch:0 gazewatch:1 lensaim:0 lensaim:1 lensaim:2 lensaim:3 grabview:0 grabview:1 grabview:2 grabview:3"},
      {"a bare module traces all", true, "lensaim",
       "gazewatch:0 lensaim:0 lensaim:1 lensaim:2 lensaim:3 lensaim:4 grabview:0"},
      {"a bad level is skipped", true, "lensaim:x,grabview:1", "gazewatch:0 lensaim:0 grabview:0 grabview:1"},
  };
  for (const FilterCase& c : cases) {
    if (c.start) {
      JNX_TraceInit(0);
      JNX_TraceSet(c.filter);
    }
    EXPECT_EQ(TraceAll(), c.passing) << c.name;
    // Stopping after each row keeps its filter out of the next one, which the row without a start
    // depends on.
    JNX_TraceDeinit();
  }
}

TEST(DoruviziziTrace, LineShape) {
  JNX_TraceInit(0);
  JNX_TraceSet("*:4");
  testing::internal::CaptureStdout();
  EXPECT_EQ(JNX_Trace("gazewatch", 1, "gazewatch", "pvx_eyeguard_start", "PFID_Init() = %d\n", -3), 1);
  // The text has no newline of its own; the expected output shows that one is added.
  EXPECT_EQ(JNX_Trace("gazewatch", 2, "gazewatch", "eye_pop", "queue is empty !!!"), 1);
  EXPECT_EQ(JNX_Trace("gazewatch", 1, nullptr, nullptr, "x"), 1);
  EXPECT_EQ(JNX_Trace("gazewatch", 1, "a", "b", nullptr), 0);
  // Level 9 lies above the 4 set for every module, so nothing is printed and the result is 0.
  EXPECT_EQ(JNX_Trace("gazewatch", 9, "a", "b", "filtered"), 0);
  std::string lengthy(5000, 'z');
  // Of the 5000 characters 1010 remain: 1024 - 6 - 1 - 7, where 7 is the length of "[s] f: ".
  JNX_Trace(nullptr, 0, "s", "f", "%s", lengthy.c_str());
  // Colour is switched on only for the last line, so the ones before it are expected without
  // escape codes. The reset code comes before the newline.
  JNX_TraceColor(1);
  JNX_Trace("m", 0, "s", "f", "red\n");
  std::string out = testing::internal::GetCapturedStdout();
  JNX_TraceDeinit();
  std::string expect =
      "[gazewatch] pvx_eyeguard_start: PFID_Init() = -3\n"
      "[gazewatch] eye_pop: queue is empty !!!\n"
      "[] : x\n"
      "[s] f: " + std::string(1024 - 6 - 1 - 7, 'z') + "\n"
      "\033[31m[s] f: red\033[0m\n";
  EXPECT_EQ(out, expect);
  // After the stop "*:4" no longer counts, and level 0 alone is enabled.
  EXPECT_EQ(JNX_TraceEnabled("m", 0), 1);
  EXPECT_EQ(JNX_TraceEnabled("m", 1), 0);
}

}  // namespace
