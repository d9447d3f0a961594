// The mixer functions through the simulated codec: the speaker's level, the
// microphone path in its order with its pauses, and the results of missing
// and failing controls.
#include "drivers/mixer/alsa_mixer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/mixer/sound_test_board.h"

namespace {

using ctltest::StdoutCapture;
using drvtest::SoundBoardTest;
using Sets = SoundBoardTest::Sets;

// The bytes SetAlsaMixerClose prints, without the line feed, to be searched for in captured
// output.
constexpr char kClose[] = "\33[1;37;44m[ALSA] snd_mixer close !!!!\33[1;37;40m";

class AlsaMixerTest : public SoundBoardTest {
 protected:
  // The real pause comes back first, since a test's replacement may point at that test's own
  // locals.
  void TearDown() override {
    AlsaMixerSetPauseForTest(nullptr);
    SoundBoardTest::TearDown();
  }
};

TEST_F(AlsaMixerTest, OtherDevicesTouchNothing) {
  for (int device : {1, 3, -1}) EXPECT_EQ(SetAlsaVolume(device, 50), 1) << device;
  EXPECT_EQ(AlsaMixerIsOpen(), 0);
  // With enable 0 the call returns 1 before it reaches the mixer, hence the second check that the
  // handle is still empty.
  EXPECT_EQ(SetAlsaMute(0, 1), 1);
  EXPECT_EQ(AlsaMixerIsOpen(), 0);
  // Has to come last: TakeSets writes the "Line" switch to close its list, and that opens the
  // mixer.
  EXPECT_EQ(TakeSets(), Sets{});
}

TEST_F(AlsaMixerTest, SpeakerLevelIsMaxTimesPercent) {
  struct Case {
    // The simulated maximum is 31 and fractions are cut: 33 gives 1023 / 100 = 10, 99 gives 3069 /
    // 100 = 30, and 1 gives 0. 150 and -5 are first taken as 100 and 0.
    long percent, level;
  } cases[] = {{50, 15}, {100, 31}, {0, 0}, {33, 10}, {99, 30}, {1, 0}, {150, 31}, {-5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    // 7 is none of the expected levels, so a call that sets nothing cannot pass.
    Execute("mixer set lineout volume 7");
    EXPECT_EQ(SetAlsaVolume(kAlsaDeviceSpeaker, c.percent), 0);
    EXPECT_EQ(Level(), c.level);
  }
  EXPECT_EQ(AlsaMixerIsOpen(), 1) << "the handle stays open";
}

TEST_F(AlsaMixerTest, MicrophonePathInItsOrder) {
  // The pause hook is a plain function pointer, so the lambda below can capture nothing; it
  // reaches the vector and the fixture through these statics.
  static std::vector<std::vector<long>>* seen;
  static SoundBoardTest* self;
  std::vector<std::vector<long>> pauses;
  seen = &pauses;
  self = this;
  // What the codec holds at each pause.
  AlsaMixerSetPauseForTest([](int ms) {
    EXPECT_EQ(ms, 10);
    seen->push_back(self->MicPath());
  });
  for (long percent : {37L, 100L, 1L}) {
    SCOPED_TRACE(percent);
    pauses.clear();
    EXPECT_EQ(SetAlsaVolume(kAlsaDeviceMic, percent), 0);
    EXPECT_EQ(MicPath(), (std::vector<long>{1, 160, 3, 160})) << "the percent scales nothing";
    // The first pause follows "ADC volume", when the two later controls still hold 0; the second
    // follows the last control, when all four are set.
    EXPECT_EQ(pauses, (std::vector<std::vector<long>>{{1, 160, 0, 0}, {1, 160, 3, 160}}))
        << "10 ms after each 160";
    // Back to zeros, so the next percent's first pause again finds the later two controls at 0.
    EXPECT_EQ(SetAlsaVolume(kAlsaDeviceMic, 0), 0);
    EXPECT_EQ(MicPath(), (std::vector<long>{0, 0, 0, 0}));
  }
  // Drops the loop's events, so that the list compared below holds just one switch-on and one
  // switch-off.
  TakeSets();  // what the loop set
  ASSERT_EQ(SetAlsaVolume(kAlsaDeviceMic, 5), 0);
  ASSERT_EQ(SetAlsaVolume(kAlsaDeviceMic, 0), 0);
  // Switching off writes the controls in the same order as switching on, not in reverse.
  Sets want = {{"LADC input Mixer LINEINL", 1}, {"ADC volume", 160}, {"ADC input gain control", 3},
               {"AIF1 ADC timeslot 0 volume", 160}, {"LADC input Mixer LINEINL", 0}, {"ADC volume", 0},
               {"ADC input gain control", 0}, {"AIF1 ADC timeslot 0 volume", 0}};
  EXPECT_EQ(TakeSets(), want);
  EXPECT_EQ(MicPath(), (std::vector<long>{0, 0, 0, 0}));
}

// A control the codec lacks: 6 and the handle closed; the next call opens it
// again and sees the card as it is then.
TEST_F(AlsaMixerTest, AMissingControlClosesTheMixer) {
  struct Case {
    const char* control;
    int device;
    const char* line;
  } cases[] = {{"lineout volume", kAlsaDeviceSpeaker, "[ALSA SPK] selem id find failed........."},
               {"ADC input gain control", kAlsaDeviceMic, "[ALSA MIC] selem id find failed........."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // The controls are read when the mixer is loaded. Closing it here makes the next call load the
    // card after the removal; the second case would otherwise start with the first one's open
    // handle.
    SetAlsaMixerClose();
    Execute(std::string("mixer remove ") + c.control);
    StdoutCapture out;
    EXPECT_EQ(SetAlsaVolume(c.device, 60), 6);
    EXPECT_EQ(AlsaMixerIsOpen(), 0);
    std::string text = out.Take();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_NE(text.find(kClose), std::string::npos) << text;
    Execute(std::string("mixer restore ") + c.control);
    // No explicit open is needed: the failure emptied the handle, so this call loads the card with
    // the control restored.
    EXPECT_EQ(SetAlsaVolume(c.device, 60), 0);
    EXPECT_EQ(AlsaMixerIsOpen(), 1);
  }
  // 60 percent of 31 is 1860 / 100 = 18, left by the first case; the microphone case does not
  // touch the speaker.
  EXPECT_EQ(Level(), 18);
  EXPECT_EQ(MicPath(), (std::vector<long>{1, 160, 3, 160}));
}

// A set the codec refuses: the speaker 8; the microphone 7, but 8 for the
// gain control at level 3. The mixer is closed each time.
TEST_F(AlsaMixerTest, AFailedSetClosesTheMixer) {
  struct Case {
    const char* control;
    int device;
    long percent;
    int result;
    const char* line;
  } cases[] = {
      {"lineout volume", kAlsaDeviceSpeaker, 50, 8, "[ALSA SPK] lineout volume set error........"},
      {"LADC input Mixer LINEINL", kAlsaDeviceMic, 100, 7, "[ALSA MIC] LADC input Mixer LINEINL set error"},
      {"ADC volume", kAlsaDeviceMic, 100, 7, "[ALSA MIC] ADC volume set error"},
      {"ADC input gain control", kAlsaDeviceMic, 100, 8, "[ALSA MIC] ADC input gain control set error"},
      {"ADC input gain control", kAlsaDeviceMic, 0, 7, "[ALSA MIC] ADC input gain control set error"},
      {"AIF1 ADC timeslot 0 volume", kAlsaDeviceMic, 100, 7, "[ALSA MIC] AIF1 ADC timeslot 0 volume set error"},
  };
  // An empty pause keeps the repeated switch-ons from waiting.
  AlsaMixerSetPauseForTest([](int) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.control) + " " + std::to_string(c.percent));
    // The opposite state first, so that every set changes a value.
    ASSERT_EQ(SetAlsaVolume(c.device, c.percent ? 0 : 100), 0);
    // Only after the opposite state is in place, as that preparing call writes the same control
    // and must succeed.
    Execute(std::string("mixer fail ") + c.control);
    StdoutCapture out;
    EXPECT_EQ(SetAlsaVolume(c.device, c.percent), c.result);
    std::string text = out.Take();
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
    EXPECT_EQ(AlsaMixerIsOpen(), 0);
    // Lets the next case's preparing call through, which for the microphone passes all four
    // controls.
    Execute(std::string("mixer restore ") + c.control);
  }
}

TEST_F(AlsaMixerTest, SwitchesOfANamedControl) {
  EXPECT_EQ(SetAlsaMute(1, 1), 0);
  EXPECT_EQ(Value("Line"), 1);
  EXPECT_EQ(SetAlsaMixerMute(kAlsaDeviceSpeaker, "LADC input Mixer MIC1 boost", 1), 0);
  EXPECT_EQ(Value("LADC input Mixer MIC1 boost"), 1);
  // This call and the two after it fail and close the mixer each time; the following one opens it
  // again by itself.
  EXPECT_EQ(SetAlsaMixerMute(kAlsaDeviceMic, "Line", 1), 7) << "no capture switch";
  EXPECT_EQ(SetAlsaMixerMute(kAlsaDeviceSpeaker, "lineout volume", 1), 7) << "no playback switch";
  EXPECT_EQ(SetAlsaMixerMute(kAlsaDeviceSpeaker, "nothing", 1), 6);
  Execute("mixer fail Line");
  EXPECT_EQ(SetAlsaMute(1, 0), 8);
  // The refused write leaves the 1 from the first call of this test in place.
  EXPECT_EQ(Value("Line"), 1);
}

// Without the board's own configuration the host's sound is never reached.
TEST(AlsaMixerGuard, NoRootNoMixer) {
  // A plain TEST without the fixture, so no simulated board stands behind these calls. Both
  // devices end at the open step with 2.
  BoardSetRootForTest("");
  StdoutCapture out;
  EXPECT_EQ(SetAlsaVolume(kAlsaDeviceSpeaker, 50), 2);
  EXPECT_EQ(SetAlsaVolume(kAlsaDeviceMic, 50), 2);
  EXPECT_EQ(AlsaMixerIsOpen(), 0);
}

}  // namespace
