// grabencode's bus handler called directly: the encoder's errors by their
// low byte, other categories as unknown, states and notices ignored.
#include <gtest/gtest.h>

#include <string>

#include "doruvizizi/doruvizizi.h"
#include "grab_frame.h"
#include "grabencode_bus.h"
#include "stdout_capture.h"

// Feeds grabencode's test_pvx_handler one code at a time and compares the printed text. Encoder
// errors get a fixed sentence chosen by their number, errors of other categories a general line
// with code, string and parameter, and states and notices print nothing. The handler returns 0 in
// every case.
const GrabTool grab_tool = {"v4l2srcenc-test", "grabencode", nullptr, 0};

namespace {

TEST(GrabencodeBusTest, LinesByCategoryAndLowByte) {
  struct Case {
    const char* what;
    int32_t code;
    const char* text;
    const char* str;
    std::string want;  // the whole line's text, "" for nothing
  } cases[] = {
      {"encoder api", PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_API_ERROR), "videoencoder", "x", "encoder api error.\n"},
      {"encoder buffer", PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BUFFER_ERROR), "videoencoder", "x", "buffer error.\n"},
      {"encoder other", PVX_ERROR(PVX_CAT_ENCODER, PVX_ENCODER_BAD_FORMAT), "videoencoder", "x", "encoder error.\n"},
      {"capture", PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_DEVICE), "v4l2src", "missing",
       "Unknown category [v4l2src] code:" + std::to_string(PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_NO_DEVICE)) +
           " str:missing (param:2A)\n"},
      {"no text, no string", PVX_ERROR(PVX_CAT_FILE, PVX_FILE_WRITE_FAILED), nullptr, nullptr,
       "Unknown category [] code:" + std::to_string(PVX_ERROR(PVX_CAT_FILE, PVX_FILE_WRITE_FAILED)) +
           " str: (param:2A)\n"},
      {"a state", PVX_MSG_STATE_PLAYING, "pipe", "", ""},
      {"an encoder notice", PVX_NOTICE(PVX_CAT_ENCODER, PVX_ENCODER_API_ERROR), "videoencoder", "", ""},
  };
  JNX_TraceInit(0);
  // Opened before the loop, so that silence for the state and the notice comes from the handler
  // and not from the filter.
  JNX_TraceSet("*:4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = CaptureStdout([&] { EXPECT_EQ(test_pvx_handler(nullptr, nullptr, 0x2a, c.text, c.code, c.str), 0); });
    if (c.want.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(c.want), std::string::npos) << c.want << " in " << out;
      // The first newline must be the last character, so a second line fails. With no output both
      // sides equal npos, and the check above is the one that reports it.
      EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
    }
  }
  JNX_TraceDeinit();
}

}  // namespace
