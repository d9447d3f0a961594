// The simulated sound card's shared state, used by the simulator, its aplay
// stand-in and the ALSA control plugin loaded into the board programs:
//
// - the mixer controls with their values in <root>/sim/mixer.state (one line
//   a control, replaced whole; writers hold the lock file beside it);
// - notes: what a board program's sound did (a mixer set, a prompt played),
//   one small JSON file each dropped into <root>/sim/alsa/notes/, which the
//   simulator turns into events in the order they were dropped;
// - the player's settings in <root>/sim/sound.settings ("speed F", "hang 0|1").
//
// Plain POSIX only: the plugin is loaded into programs that know nothing of
// the simulator.
#pragma once

#include <string>
#include <vector>

namespace simsound {

// Board paths (root in front for the host).
constexpr char kMixerState[] = "/sim/mixer.state";
constexpr char kNotesDir[] = "/sim/alsa/notes";
constexpr char kSoundDir[] = "/sim/sound";
constexpr char kPlayerSettings[] = "/sim/sound.settings";
// The control plugin's file, beside the simulator's program.
constexpr char kCtlPluginFile[] = "libasound_module_ctl_boardsim.so";
// The voice-prompt files the build writes beside boardsim (tools/promptgen).
constexpr char kPromptTree[] = "prompts";

enum class Kind { kPlaybackVolume, kPlaybackSwitch, kCaptureVolume };

struct Control {
  std::string name;  // as the simple mixer names it ("lineout volume")
  Kind kind = Kind::kPlaybackVolume;
  long min = 0;
  long max = 0;
  long value = 0;
  bool hidden = false;  // left out of the card's list, as if the codec lacked it
  bool fail = false;    // every set of it fails
};

// The control interface's element name: name + " Playback Volume", " Playback
// Switch" or " Capture Volume".
std::string ElementName(const Control& c);
// "playback volume", "playback switch", "capture volume".
const char* KindText(Kind kind);

// The codec's controls at power-on.
std::vector<Control> DefaultControls();

std::string StateText(const std::vector<Control>& controls);
// False (with *error) for a text that is no state.
bool ParseState(const std::string& text, std::vector<Control>* out, std::string* error);
// 1, or -1 (errno; a file that is no state gives EINVAL).
int LoadState(const std::string& host_file, std::vector<Control>* out);
// Replaces the file whole. 1, or -1 (errno).
int SaveState(const std::string& host_file, const std::vector<Control>& controls);
// The control of that name, or null.
Control* FindControl(std::vector<Control>* controls, const std::string& name);

// The exclusive lock of the writers of a state file (a lock file beside it),
// held for the object's life.
class StateLock {
 public:
  explicit StateLock(const std::string& host_state_file);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// text as a JSON string, quotes included.
std::string JsonString(const std::string& text);
// Drops one note (a JSON object's text) into the notes folder: written under
// a name beginning with ".", then renamed. 1, or -1 (errno).
int WriteNote(const std::string& host_notes_dir, const std::string& json);

struct PlayerSettings {
  double speed = 1;  // real time x speed; 0: at once
  bool hang = false; // wait until killed instead of playing
};
std::string PlayerSettingsText(const PlayerSettings& s);
// Missing or unreadable lines keep their defaults.
PlayerSettings ReadPlayerSettings(const std::string& host_file);

// Writes the whole file through a temporary file and rename. 1, or -1 (errno).
int ReplaceFile(const std::string& host_path, const std::string& text);

}  // namespace simsound
