// The sound card through alsa-lib: the board's own ALSA configuration, the
// control plugin's mixer with its shared values and faults, and the aplay
// stand-in's plays into WAV files.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "board/board_command.h"
#include "board/board_sound.h"
#include "board/host_file.h"
#include "sim_fixture.h"
#include "sound_state.h"
#include "wav_file.h"

namespace {

using simtest::SimBoardTest;

// Plays and mixes through alsa-lib on a simulated board and checks the results in the library's
// return values, the mixer state file in the root and the simulator's event log. SoundTest adds
// the ALSA setup after the board has started and undoes it before the board goes. Tests change the
// mixer through alsa-lib or by simulator commands, and both meet in the same state file. The aplay
// runs leave WAV files, which Played reads back to check length and level.
constexpr char kPrompt[] = "/mnt/blackbox/res/rova_no_lcd_e/wav/prompt000.wav";

class SoundTest : public SimBoardTest {
 protected:
  // Hides the base's Start, which is not virtual. The base goes first because the ALSA
  // configuration lies under the root it sets.
  void Start(sim::BoardOptions o = simtest::QuickOptions()) {
    SimBoardTest::Start(std::move(o));
    // Each case runs in a process of its own: alsa-lib reads this once.
    ASSERT_EQ(BoardSoundInit(true), 1);
  }
  // Goes from the top down: the mixer is closed, then alsa-lib's global configuration is freed,
  // and only then does the board go.
  void TearDown() override {
    if (mixer_) snd_mixer_close(mixer_);
    snd_config_update_free_global();
    SimBoardTest::TearDown();
  }
  // The simple mixer on card "default", as the drivers open it: 0 or the error.
  int OpenMixer() {
    // Each call loads a new mixer, and elements that Find returned from the old one are dead from
    // here on.
    if (mixer_) snd_mixer_close(mixer_);
    mixer_ = nullptr;
    int err = snd_mixer_open(&mixer_, 0);
    if (err < 0) return err;
    // alsa-lib wants this order: attach the card, register the simple elements, load. The first
    // failing step leaves its code in err, and the mixer is closed and nulled so that TearDown
    // does not close it again.
    if ((err = snd_mixer_attach(mixer_, "default")) < 0 || (err = snd_mixer_selem_register(mixer_, nullptr, nullptr)) < 0 ||
        (err = snd_mixer_load(mixer_)) < 0) {
      snd_mixer_close(mixer_);
      mixer_ = nullptr;
    }
    return err;
  }
  snd_mixer_elem_t* Find(const char* name) {
    snd_mixer_selem_id_t* sid;
    // The id lies on this function's stack, which is enough since it is needed only for the
    // search.
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_index(sid, 0);
    snd_mixer_selem_id_set_name(sid, name);
    return snd_mixer_find_selem(mixer_, sid);
  }
  // Reads the state file instead of asking alsa-lib, so it shows what really reached the shared
  // state. -100 means that the state did not load and -200 that the control is not in it; the
  // volumes tested here start at 0, so neither can pass for a value.
  long Value(const std::string& name) {
    std::vector<simsound::Control> controls;
    if (simsound::LoadState(b().Host(simsound::kMixerState), &controls) <= 0) return -100;
    simsound::Control* c = simsound::FindControl(&controls, name);
    return c ? c->value : -200;
  }
  // Matches refused sets as well, since these are logged from the same source with an "error"
  // field. The name is captured by copy because the predicate outlives the argument.
  std::function<bool(const sim::Event&)> MixerSet(const std::string& control) {
    return [control](const sim::Event& e) { return e.src == "mixer" && e.Str("control") == control; };
  }
  std::function<bool(const sim::Event&)> Sound() {
    return [](const sim::Event& e) { return e.src == "sound"; };
  }
  simsound::Wav Played(const std::string& board_path) {
    simsound::Wav w;
    std::string error;
    // ASSERT cannot be used in a function that returns a value, so after a failure the caller goes
    // on with whatever ReadWav left in w.
    EXPECT_TRUE(simsound::ReadWav(b().Host(board_path), &w, &error)) << board_path << ": " << error;
    return w;
  }

  snd_mixer_t* mixer_ = nullptr;
};

TEST_F(SoundTest, TheRootsConfigurationReplacesTheHostsAndNamesThePlugin) {
  Start();
  std::string conf = HostFileText(b().Host(kBoardAlsaConfig));
  EXPECT_NE(conf.find("ctl.default"), std::string::npos);
  EXPECT_NE(conf.find("type boardsim"), std::string::npos);
  // The plugin is named by its full path in the build folder, so it need not be installed on the
  // host.
  EXPECT_NE(conf.find(std::string(BB_BIN_DIR) + "/libasound_module_ctl_boardsim.so"), std::string::npos);
  EXPECT_NE(conf.find("type asym"), std::string::npos);
  EXPECT_EQ(conf.find("/usr/share/alsa"), std::string::npos) << "nothing of the host's";
  EXPECT_EQ(BoardGuardSound("test"), 1);
}

// The route: the simple mixer finds the codec's controls through the plugin,
// with their ranges; a set reaches the shared state and the event log.
TEST_F(SoundTest, TheSimpleMixerReachesTheCodecsControls) {
  Start();
  ASSERT_EQ(OpenMixer(), 0);
  struct Case {
    const char* name;
    bool playback;
    long max;
  } cases[] = {{"lineout volume", true, 31}, {"ADC volume", false, 255}, {"ADC input gain control", false, 7},
               {"AIF1 ADC timeslot 0 volume", false, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snd_mixer_elem_t* e = Find(c.name);
    ASSERT_NE(e, nullptr);
    long min = -1, max = -1;
    if (c.playback) {
      EXPECT_TRUE(snd_mixer_selem_has_playback_volume(e));
      EXPECT_EQ(snd_mixer_selem_get_playback_volume_range(e, &min, &max), 0);
    } else {
      EXPECT_TRUE(snd_mixer_selem_has_capture_volume(e));
      EXPECT_EQ(snd_mixer_selem_get_capture_volume_range(e, &min, &max), 0);
    }
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, c.max);
  }
  // All four show up as playback switches, also those whose names speak of an ADC or an input.
  for (const char* sw : {"LADC input Mixer LINEINL", "AIF1 AD0L Mixer ADCL", "LADC input Mixer MIC1 boost", "Line"}) {
    ASSERT_NE(Find(sw), nullptr) << sw;
    EXPECT_TRUE(snd_mixer_selem_has_playback_switch(Find(sw))) << sw;
  }
  ASSERT_EQ(snd_mixer_selem_set_playback_volume_all(Find("lineout volume"), 15), 0);
  EXPECT_EQ(Value("lineout volume"), 15);
  sim::Event e;
  ASSERT_TRUE(Next(MixerSet("lineout volume"), 5000, &e));
  EXPECT_EQ(e.Int("value"), 15);
  EXPECT_EQ(e.Int("was"), 0);
  long now = -1;
  // The other direction: the simulator sets the value and alsa-lib has to read it.
  ASSERT_TRUE(b().Execute("mixer set lineout volume 9"));
  ASSERT_EQ(OpenMixer(), 0);  // the simple mixer keeps what it loaded
  EXPECT_EQ(snd_mixer_selem_get_playback_volume(Find("lineout volume"), SND_MIXER_SCHN_MONO, &now), 0);
  EXPECT_EQ(now, 9) << "values are shared with the simulator";
}

TEST_F(SoundTest, RemovedAndFailingControls) {
  Start();
  // The faults come before OpenMixer, because a mixer learns which controls exist when it loads.
  ASSERT_TRUE(b().Execute("mixer remove ADC volume"));
  ASSERT_TRUE(b().Execute("mixer fail lineout volume"));
  ASSERT_EQ(OpenMixer(), 0);
  EXPECT_EQ(Find("ADC volume"), nullptr) << "a removed control is not on the card";
  ASSERT_NE(Find("lineout volume"), nullptr);
  EXPECT_LT(snd_mixer_selem_set_playback_volume_all(Find("lineout volume"), 20), 0);
  // The refused set must leave the shared value alone: still 0, not 20.
  EXPECT_EQ(Value("lineout volume"), 0);
  sim::Event e;
  ASSERT_TRUE(Next(MixerSet("lineout volume"), 5000, &e));
  EXPECT_EQ(e.Str("error"), "set refused");

  // `restore` lifts both kinds of fault, the removal and the refusal.
  ASSERT_TRUE(b().Execute("mixer restore ADC volume"));
  ASSERT_TRUE(b().Execute("mixer restore lineout volume"));
  // The mixer opened before was loaded without "ADC volume" and would not find it now.
  ASSERT_EQ(OpenMixer(), 0);
  EXPECT_NE(Find("ADC volume"), nullptr);
  EXPECT_EQ(snd_mixer_selem_set_playback_volume_all(Find("lineout volume"), 20), 0);
  EXPECT_EQ(Value("lineout volume"), 20);

  // Leaves one fault and one changed value behind, to show that the reset clears the value and
  // keeps the fault.
  ASSERT_TRUE(b().Execute("mixer remove Line"));
  ASSERT_TRUE(b().Execute("mixer set ADC volume 99"));
  b().Reset("test");
  ASSERT_TRUE(Next(simtest::Power("power on"), 5000));
  EXPECT_EQ(Value("ADC volume"), 0) << "the codec's values go back at power-off";
  std::vector<simsound::Control> controls;
  ASSERT_EQ(simsound::LoadState(b().Host(simsound::kMixerState), &controls), 1);
  // A removed control keeps its entry in the state file, marked hidden, so it is still found
  // there.
  EXPECT_TRUE(simsound::FindControl(&controls, "Line")->hidden) << "a fault stays";
}

TEST_F(SoundTest, AplayPlaysAtTheSpeakersLevel) {
  Start();
  ASSERT_TRUE(b().Execute(std::string("wav ") + kPrompt + " 200 440"));
  simsound::Wav prompt = Played(kPrompt);
  EXPECT_EQ(prompt.rate, 8000);
  EXPECT_EQ(prompt.channels, 1);
  EXPECT_EQ(prompt.bits, 16);
  EXPECT_EQ(prompt.Ms(), 200);
  EXPECT_GT(prompt.Peak(), 16000);

  // The bounds fit a peak that scales with level / 31. A prompt peaking between 16000 and 16384
  // gives 7742 to 7928 at level 15, which lies within 7700 to 7950, and silence at level 0.
  struct Case {
    int level;
    int peakFrom, peakTo;
  } cases[] = {{31, 16000, 16384}, {15, 7700, 7950}, {0, 0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_TRUE(b().Execute("mixer set lineout volume " + std::to_string(c.level)));
    BoardResult r;
    ASSERT_EQ(BoardCommand("aplay").Arg("-t").Arg("wav").Path(kPrompt).Run(&r), 1) << r.status;
    sim::Event e;
    ASSERT_TRUE(Next(Sound(), 5000, &e));
    EXPECT_EQ(e.Str("file"), kPrompt);
    EXPECT_EQ(e.Str("end"), "done");
    EXPECT_EQ(e.Int("ms"), 200);
    EXPECT_EQ(e.Int("volume"), c.level);
    char out[64];
    // The board numbers its plays from 1 with four digits, so the first file is
    // 0001-prompt000.wav. n keeps step only while every play on this board goes through this loop.
    snprintf(out, sizeof(out), "/sim/sound/%04d-prompt000.wav", ++n);
    EXPECT_EQ(e.Str("out"), out);
    simsound::Wav w = Played(out);
    EXPECT_EQ(w.Ms(), 200);
    EXPECT_GE(w.Peak(), c.peakFrom);
    EXPECT_LE(w.Peak(), c.peakTo);
  }
}

TEST_F(SoundTest, AplayEndsAtOnceOnSigtermAndRefusesWhatIsNoWav) {
  Start();
  ASSERT_TRUE(b().Execute(std::string("wav ") + kPrompt + " 60000 300"));
  ASSERT_TRUE(b().Execute("mixer set lineout volume 31"));
  // The joined form of the option, where the test above passes "-t" and "wav" separately.
  int pid = BoardCommand("aplay").Arg("-twav").Path(kPrompt).Start();
  ASSERT_GT(pid, 0);
  // Until the file plugin has written its first buffer.
  std::string out = b().Host("/sim/sound/0001-prompt000.wav");
  struct stat st {};
  // Waits up to 10 s for 1000 bytes, more than a plain WAV header, so that the signal arrives
  // while sound is being written. st starts zeroed, so a file that never appears fails the size
  // check below.
  for (int i = 0; i < 1000 && (stat(out.c_str(), &st) != 0 || st.st_size < 1000); ++i) usleep(10000);
  ASSERT_GE(st.st_size, 1000);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  sim::Event e;
  ASSERT_TRUE(Next(Sound(), 5000, &e));
  EXPECT_EQ(e.Str("end"), "signal");
  EXPECT_LT(e.Int("ms"), 30000) << "a minute's prompt cut short";
  simsound::Wav cut = Played(e.Str("out"));
  EXPECT_EQ(cut.Ms(), e.Int("ms")) << "what was played is a whole WAV file";
  EXPECT_GT(cut.Peak(), 16000);

  ASSERT_EQ(HostWriteWhole(b().Host("/mnt/blackbox/res/bad.wav"), "RIFF....not a wave", O_WRONLY | O_CREAT, 0644), 1);
  BoardResult r;
  // Run gives 0 for a program that ran and failed; its exit status is in r.
  EXPECT_EQ(BoardCommand("aplay").Arg("-twav").Path("/mnt/blackbox/res/bad.wav").Run(&r), 0);
  EXPECT_EQ(r.status, 1);
  ASSERT_TRUE(Next(Sound(), 5000, &e));
  EXPECT_EQ(e.Str("end"), "error");
  EXPECT_EQ(e.Str("file"), "/mnt/blackbox/res/bad.wav");
  EXPECT_EQ(BoardCommand("aplay").Arg("-x").Path(kPrompt).Run(&r), 0) << "an unknown option";
}

TEST_F(SoundTest, SpeedZeroPlaysAtOnceAndHangWaitsToBeKilled) {
  Start();
  ASSERT_TRUE(b().Execute(std::string("wav ") + kPrompt + " 60000 300"));
  ASSERT_TRUE(b().Execute("sound speed 0"));
  // The timeout is half the prompt's length, so a play at normal speed could not finish in it.
  ASSERT_EQ(BoardCommand("aplay").Arg("-twav").Path(kPrompt).Timeout(30000).Run(), 1)
      << "a minute's prompt, unpaced";
  sim::Event e;
  ASSERT_TRUE(Next(Sound(), 5000, &e));
  // The event reports the length of the sound, not the time the play took.
  EXPECT_EQ(e.Int("ms"), 60000);

  ASSERT_TRUE(b().Execute("sound hang on"));
  int pid = BoardCommand("aplay").Arg("-twav").Path(kPrompt).Start();
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(Next(Sound(), 300)) << "still waiting";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(Next(Sound(), 5000, &e));
  EXPECT_EQ(e.Str("end"), "signal");
  // The hang comes before any sound, so nothing counts as played.
  EXPECT_EQ(e.Int("ms"), 0);
}

}  // namespace
