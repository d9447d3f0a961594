// For the sound drivers' tests: a simulator in the test's process on a fresh
// root, the board layer and alsa-lib pointed at it, and what its sound card
// shows (the mixer's values, its events in order).
#pragma once

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/board_sound.h"
#include "drivers/mixer/alsa_mixer.h"
#include "sim/board.h"
#include "sound_state.h"

namespace drvtest {

class SoundBoardTest : public ::testing::Test {
 public:
  using Sets = std::vector<std::pair<std::string, long>>;

 protected:
  void SetUp() override {
    sim::BoardOptions o;
    o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
    board_ = std::make_unique<sim::Board>(o);
    ASSERT_TRUE(board_->ok()) << board_->error();
    BoardSetRootForTest(board_->root());
    // alsa-lib reads its configuration once a process; each case has its own.
    ASSERT_EQ(BoardSoundInit(true), 1);
  }
  void TearDown() override {
    SetAlsaMixerClose();
    snd_config_update_free_global();
    board_.reset();
    BoardSetRootForTest("");
  }

  sim::Board& b() { return *board_; }
  void Execute(const std::string& line) { ASSERT_TRUE(b().Execute(line)) << line; }

  // A control's value in the codec now.
  long Value(const std::string& control) {
    std::vector<simsound::Control> controls;
    if (simsound::LoadState(b().Host(simsound::kMixerState), &controls) <= 0) return -100;
    simsound::Control* c = simsound::FindControl(&controls, control);
    return c ? c->value : -200;
  }
  long Level() { return Value("lineout volume"); }

 public:
  // The microphone path's four controls, in their order.
  std::vector<long> MicPath() {
    return {Value("LADC input Mixer LINEINL"), Value("ADC volume"), Value("ADC input gain control"),
            Value("AIF1 ADC timeslot 0 volume")};
  }


 protected:
  // The sets of the mixer since the last call, in their order: a set of the
  // "Line" switch closes the list, so that every earlier set has arrived.
  Sets TakeSets() {
    EXPECT_EQ(SetAlsaMixerMute(kAlsaDeviceSpeaker, "Line", ++line_ % 2), 0);
    Sets sets;
    sim::Event e;
    while (b().WaitEvent([](const sim::Event& x) { return x.src == "mixer"; }, 10000, &cursor_, &e)) {
      if (e.Str("control") == "Line") return sets;
      sets.emplace_back(e.Str("control"), e.Has("error") ? -1 : e.Int("value"));
    }
    ADD_FAILURE() << "the closing set did not arrive";
    return sets;
  }

  std::unique_ptr<sim::Board> board_;
  size_t cursor_ = 0;
  int line_ = 0;
};

}  // namespace drvtest
