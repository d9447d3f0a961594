// The sound card: the codec's mixer and the speaker, reached through
// alsa-lib with the board's own ALSA configuration (laid out at
// <root>/sim/alsa/asound.conf, named by ALSA_CONFIG_PATH in the board
// programs' environment):
// - ctl "default" is the control plugin of sim/alsa (libasound_module_ctl_boardsim.so
//   beside boardsim): the codec's controls, their values in <root>/sim/mixer.state;
// - pcm "default" plays through alsa-lib's file plugin over null into a WAV
//   file (its argument FILE), and captures silence (null).
// The aplay stand-in reads a PCM WAV and plays it into <root>/sim/sound/,
// one file per play, scaled by "lineout volume", paced at real time x speed.
// The voice-prompt files of the build (tools/promptgen) are linked in at
// /mnt/blackbox/....
// The plugin and the player drop notes into <root>/sim/alsa/notes/, which
// become the "mixer" and "sound" events.
//   mixer | mixer remove|fail|restore NAME | mixer set NAME V
//   sound speed F | sound hang on|off | sound files
//   wav PATH [MS] [HZ]
#include <alsa/asoundlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_sound.h"
#include "board/host_file.h"
#include "device.h"
#include "sim/layout.h"
#include "sim_log.h"
#include "sound_state.h"
#include "wav_file.h"

namespace sim {

namespace {

using simsound::Control;

// Used by the wav command when the length or the frequency is left out.
constexpr int kDefaultToneMs = 1000;
constexpr int kDefaultToneHz = 440;

// A name without a slash gives ".", so the result can still have a file name joined to it.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name.
std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The board path of a host path inside the root; other paths as they are.
std::string BoardView(const std::string& root, const std::string& host) {
  // The slash after the root is checked so that, with root "/tmp/a", the path "/tmp/ab/x" is not
  // cut. The root itself is returned unchanged.
  if (host.compare(0, root.size(), root) == 0 && host.size() > root.size() && host[root.size()] == '/')
    return host.substr(root.size());
  return host;
}

// An absolute board path without "." or ".." parts, which cannot leave the root.
bool PlainBoardPath(const std::string& path) {
  // The shortest path accepted is a slash and one character; a trailing slash would name a folder,
  // not a file.
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
  size_t i = 1;
  // Walks the parts between slashes: "/a/b.wav" gives "a" and "b.wav" and passes, "/a/../b" stops
  // at "..", and "/a//b" stops at the empty part.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part.empty() || part == "." || part == "..") return false;
    i = j + 1;
  }
  return true;
}

// A text for a quoted string of the ALSA configuration.
std::string AlsaString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Without the backslash a quote in a path would end the string early and the rest would be
    // read as configuration.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The state and notes paths are written in as host paths, since the plugin runs inside the board
// programs and is told of the root only here. FILE falls back to /dev/null, so a program that
// opens plain "default" plays without leaving a file.
std::string AlsaConfigText(const std::string& root, const std::string& plugin) {
  return "# The simulated board's sound card, laid out by boardsim. It replaces the\n"
         "# host's configuration: nothing else is defined.\n"
         "ctl_type.boardsim {\n"
         "  lib " + AlsaString(plugin) + "\n"
         "}\n"
         "ctl.default {\n"
         "  type boardsim\n"
         "  state " + AlsaString(HostPath(root, simsound::kMixerState)) + "\n"
         "  notes " + AlsaString(HostPath(root, simsound::kNotesDir)) + "\n"
         "}\n"
         "# Playback into the WAV file FILE (the player names one per play),\n"
         "# capture of silence.\n"
         "pcm.default {\n"
         "  @args [ FILE ]\n"
         "  @args.FILE { type string default \"/dev/null\" }\n"
         "  type asym\n"
         "  playback.pcm {\n"
         "    type file\n"
         "    slave.pcm { type null }\n"
         "    file $FILE\n"
         "    format wav\n"
         "    perm 0644\n"
         "  }\n"
         "  capture.pcm { type null }\n"
         "}\n";
}

// The voice-prompt files that the build wrote beside boardsim (prompts/,
// tools/promptgen), linked under /mnt/blackbox. Without them the board has
// no prompt files (logged); the player then reports each missing file.
int LayOutPrompts(const std::string& root, const std::string& standin_exe) {
  return LinkBuildTree(root, standin_exe, simsound::kPromptTree, "/mnt/blackbox", "prompt files",
                       "the board has no voice prompts");
}

// Returns -1 when a folder or one of the three files cannot be made; otherwise the result is that
// of LayOutPrompts.
int LayOutSound(const std::string& root, const std::string& standin_exe) {
  std::string plugin = FolderOf(standin_exe) + "/" + simsound::kCtlPluginFile;
  // A missing plugin is only logged: playing does not need the ctl, so the rest of the card is
  // still laid out.
  if (access(plugin.c_str(), R_OK) != 0)
    kSimLog.Print(-1, "InitRoot: no sound plugin %s: the board's mixer will not open\n", plugin.c_str());
  for (const char* dir : {simsound::kNotesDir, simsound::kSoundDir}) {
    if (HostMakeFolders(HostPath(root, dir), 0755) <= 0) {
      kSimLog.Print(-1, "InitRoot: cannot make %s: %s\n", HostPath(root, dir).c_str(), strerror(errno));
      return -1;
    }
  }
  std::string state = HostPath(root, simsound::kMixerState);
  // Held until the function returns, so another process that takes the same lock does not meet a
  // half-prepared state.
  simsound::StateLock lock(state);
  // All three files are replaced on each layout, so mixer values and player settings of an earlier
  // run do not carry over. The chain stops at the first failure.
  if (HostReplaceFile(HostPath(root, kBoardAlsaConfig), AlsaConfigText(root, plugin), true, 0644) <= 0 ||
      simsound::SaveState(state, simsound::DefaultControls()) <= 0 ||
      HostReplaceFile(HostPath(root, simsound::kPlayerSettings),
                      simsound::PlayerSettingsText(simsound::PlayerSettings()), true, 0644) <= 0) {
    kSimLog.Print(-1, "InitRoot: cannot lay out the sound card in %s: %s\n", root.c_str(), strerror(errno));
    return -1;
  }
  return LayOutPrompts(root, standin_exe);
}

// The played files in their order: {board path, ms, peak}.
struct Played {
  std::string file;
  // Both ms and peak are -1 when the file cannot be read as a WAV.
  long ms;
  int peak;
};

std::vector<Played> PlayedFiles(const std::string& root) {
  std::vector<std::string> names;
  if (DIR* d = opendir(HostPath(root, simsound::kSoundDir).c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Names with a leading dot are passed over, among them ".count", where NextOutput keeps its
      // number.
      if (n[0] != '.' && n.size() > 4 && n.compare(n.size() - 4, 4, ".wav") == 0) names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no useful order; the zero-padded number at the front makes name order the play
  // order, up to 9999.
  std::sort(names.begin(), names.end());
  std::vector<Played> out;
  for (const std::string& n : names) {
    std::string board = std::string(simsound::kSoundDir) + "/" + n;
    simsound::Wav w;
    std::string error;
    if (simsound::ReadWav(HostPath(root, board), &w, &error)) {
      out.push_back({board, w.Ms(), w.Peak()});
    } else {
      // An unreadable file stays in the list, so a play that left a broken output can still be
      // seen.
      out.push_back({board, -1, -1});
    }
  }
  return out;
}

// ---------------------------------------------------------------- aplay

volatile sig_atomic_t g_term = 0;

// Only sets a flag. The loops in RunAplay poll it, which leaves time to close the WAV and write
// the note before the process ends.
void OnTerm(int) { g_term = 1; }

// The monotonic clock keeps the pacing steady when the wall clock is set.
double MonoSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sleeps until the monotonic time at, or a signal.
void SleepUntil(double at) {
  double left = at - MonoSeconds();
  // A time already past returns at once, which lets a play that fell behind catch up.
  if (left <= 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(left);
  // The whole seconds are taken off first, as tv_nsec must stay below one second: 1.25 s becomes 1
  // s and 250000000 ns.
  ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
  // Not resumed after a signal, so the caller gets to look at g_term without delay.
  nanosleep(&ts, nullptr);
}

// The output file for this play: <root>/sim/sound/NNNN-<name>.wav, numbered
// in the order of the plays.
std::string NextOutput(const std::string& root, const std::string& input) {
  std::string dir = HostPath(root, simsound::kSoundDir);
  HostMakeFolders(dir, 0755);
  int fd = open((dir + "/.count").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  long n = 0;
  if (fd >= 0) {
    // Two players started together would otherwise read the same number and write to one file.
    // Closing the descriptor releases the lock.
    flock(fd, LOCK_EX);
    char buf[32] = {};
    // One byte of the zeroed buffer is left over, so strtol finds an end. A new, empty file leaves
    // n at 0 and the first play gets 1.
    ssize_t got = pread(fd, buf, sizeof(buf) - 1, 0);
    if (got > 0) n = strtol(buf, nullptr, 10);
    ++n;
    std::string text = std::to_string(n) + "\n";
    // When the number cannot be stored, the process id stands in, so the play still gets a file
    // name.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0) n = getpid();
    close(fd);
  } else {
    n = getpid();
  }
  std::string base = BaseOf(input);
  for (char& c : base)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  // Play 7 of "my song.mp3" becomes "0007-my_song.mp3.wav"; the ending is needed because
  // PlayedFiles lists only names in ".wav".
  if (base.size() < 4 || base.compare(base.size() - 4, 4, ".wav") != 0) base += ".wav";
  char num[24];
  snprintf(num, sizeof(num), "%04ld", n);
  return dir + "/" + num + "-" + base;
}

// The speaker's level now: "lineout volume" as {value, max}; the full level
// when the codec does not show it.
void SpeakerLevel(const std::string& state, long* value, long* max) {
  std::vector<Control> controls;
  *value = *max = 1;
  // Value and max are 1 by now, so each early return means full level and a play is not silenced
  // by an unreadable state.
  if (simsound::LoadState(state, &controls) <= 0) return;
  Control* c = simsound::FindControl(&controls, "lineout volume");
  // A max of 0 must not get through, since Scale divides by it.
  if (!c || c->hidden || c->max <= 0) return;
  *value = c->value;
  *max = c->max;
}

// Scales linearly in place, all channels alike; at full level the samples are left untouched.
void Scale(std::string* chunk, int bits, long value, long max) {
  if (value >= max) return;
  if (bits == 16) {
    // The i + 1 test keeps an odd last byte from being read as half a sample.
    for (size_t i = 0; i + 1 < chunk->size(); i += 2) {
      auto* p = reinterpret_cast<unsigned char*>(&(*chunk)[i]);
      // Put together byte by byte, low byte first as in the WAV, whatever the host's byte order.
      // Bytes 38 FF are -200; at level 3 of 10 that becomes -60, stored as C4 FF.
      int16_t s = static_cast<int16_t>(p[0] | p[1] << 8);
      long v = value <= 0 ? 0 : static_cast<long>(s) * value / max;
      uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
      p[0] = static_cast<unsigned char>(u & 0xff);
      p[1] = static_cast<unsigned char>(u >> 8);
    }
  } else {
    for (char& c : *chunk) {
      // 8-bit WAV samples are unsigned around 128, so the middle is taken off before scaling: 178
      // is +50, at level 1 of 2 it is +25, stored as 153. Scaling the raw byte would shift the
      // silence level.
      long v = static_cast<unsigned char>(c) - 128;
      v = value <= 0 ? 0 : v * value / max;
      c = static_cast<char>(v + 128);
    }
  }
}

// Builds one JSON note for SoundCard::OnWrite, which picks the event by "src". An empty out or
// error and a negative volume are left out, so a play that failed early reports only what is
// known.
void SoundNote(const std::string& root, const std::string& file, const std::string& out, long ms, long volume,
               const char* end, const std::string& error) {
  std::string json = "{\"src\":\"sound\",\"file\":" + simsound::JsonString(file);
  if (!out.empty()) json += ",\"out\":" + simsound::JsonString(out);
  json += ",\"ms\":" + std::to_string(ms);
  if (volume >= 0) json += ",\"volume\":" + std::to_string(volume);
  json += std::string(",\"end\":\"") + end + "\"";
  if (!error.empty()) json += ",\"error\":" + simsound::JsonString(error);
  simsound::WriteNote(HostPath(root, simsound::kNotesDir), json + "}");
}

// Ends the process as SIGTERM would, once the play is wound up.
[[noreturn]] void EndBySignal() {
  // The default action has to be back first, or raise would only run OnTerm again. The _exit is
  // reached only if the signal did not end the process, and then gives 143.
  signal(SIGTERM, SIG_DFL);
  raise(SIGTERM);
  _exit(128 + SIGTERM);
}

int AplayUsage() {
  fprintf(stderr, "usage: aplay [-v] -t wav FILE\n");
  return 1;
}

// aplay [-v] -t wav|-twav FILE
int RunAplay(const std::string& root, int argc, char** argv) {
  std::string file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-v") continue;
    // Only "wav" is taken as the type, and ++i steps over it. "-t raw" falls through to the usage
    // text, as does a second file name.
    if (a == "-t" && i + 1 < argc && strcmp(argv[i + 1], "wav") == 0) {
      ++i;
    } else if (a == "-twav") {
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return AplayUsage();
    }
  }
  if (file.empty()) return AplayUsage();
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnTerm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  // SIGINT shares the handler, so an interrupted play is wound up the same way and also ends with
  // SIGTERM.
  sigaction(SIGINT, &sa, nullptr);

  std::string shown = BoardView(root, file);
  simsound::PlayerSettings settings = simsound::ReadPlayerSettings(HostPath(root, simsound::kPlayerSettings));
  // Tested before the input is opened, so even a missing file hangs. The setting is read once:
  // "sound hang off" does not free a player that already waits.
  if (settings.hang) {
    // Waits to be killed, as a player stuck on its device would.
    while (!g_term) SleepUntil(MonoSeconds() + 0.05);
    SoundNote(root, shown, "", 0, -1, "signal", "");
    EndBySignal();
  }
  simsound::Wav wav;
  std::string error;
  if (!simsound::ReadWav(file, &wav, &error)) {
    fprintf(stderr, "aplay: %s: %s\n", file.c_str(), error.c_str());
    SoundNote(root, shown, "", 0, -1, "error", error);
    return 1;
  }
  // Must come before snd_pcm_open, which loads the configuration; the 1 replaces a value inherited
  // from the environment.
  setenv("ALSA_CONFIG_PATH", HostPath(root, kBoardAlsaConfig).c_str(), 1);
  std::string out = NextOutput(root, file);
  snd_pcm_t* pcm = nullptr;
  // The output path goes in as the FILE argument, quoted because a space or comma in it would
  // otherwise be parsed as syntax.
  std::string device = "default:FILE=" + AlsaString(out);
  int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
  if (err >= 0) {
    // The 0 turns off alsa-lib's resampling, so the file keeps the input's rate; 100000 is the
    // latency in microseconds.
    err = snd_pcm_set_params(pcm, wav.bits == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8,
                             SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(wav.channels),
                             static_cast<unsigned>(wav.rate), 0, 100000);
  }
  if (err < 0) {
    fprintf(stderr, "aplay: pcm default: %s\n", snd_strerror(err));
    // Set when the open worked but the parameters were refused; null when the open itself failed.
    if (pcm) snd_pcm_close(pcm);
    SoundNote(root, shown, BoardView(root, out), 0, -1, "error", snd_strerror(err));
    snd_config_update_free_global();
    return 1;
  }
  std::string state = HostPath(root, simsound::kMixerState);
  long value = 0, max = 1;
  SpeakerLevel(state, &value, &max);
  // The note reports the level at the start, although the loop follows later changes.
  long first_level = value;
  // A chunk is 20 ms, 160 frames at 8000 Hz, which bounds how late a mixer change or a signal
  // takes effect. Below 50 Hz the division gives 0, and without the minimum of 1 the loop would
  // not advance.
  long chunk_frames = std::max(1, wav.rate / 50);
  long frames = wav.Frames(), done = 0;
  double start = MonoSeconds();
  const char* end = "done";
  while (done < frames) {
    if (g_term) {
      end = "signal";
      break;
    }
    long n = std::min(chunk_frames, frames - done);
    std::string chunk = wav.data.substr(static_cast<size_t>(done * wav.FrameBytes()),
                                        static_cast<size_t>(n * wav.FrameBytes()));
    // Read again for each chunk, so "mixer set lineout volume" is heard in the middle of a play.
    SpeakerLevel(state, &value, &max);
    Scale(&chunk, wav.bits, value, max);
    snd_pcm_sframes_t w = snd_pcm_writei(pcm, chunk.data(), static_cast<snd_pcm_uframes_t>(n));
    // After a successful recovery w is 0, so the same frames are sent again on the next pass. If
    // recovery fails, the original error is kept for the note.
    if (w < 0) w = snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0 ? w : 0;
    if (w < 0) {
      error = snd_strerror(static_cast<int>(w));
      end = "error";
      break;
    }
    // Counts only the frames accepted; after a short write the next chunk starts at the first
    // frame not taken.
    done += w;
    // The wait is measured from the start, so small delays do not add up: 8000 frames at 8000 Hz
    // and speed 2 are due at 0.5 s. Speed 0 plays without waiting.
    if (settings.speed > 0) SleepUntil(start + static_cast<double>(done) / wav.rate / settings.speed);
  }
  // A signal during the last sleep ends the loop by its own condition, without the test at its
  // top.
  if (std::string(end) == "done" && g_term) end = "signal";
  // The file plugin keeps a buffer's worth; drain writes it out.
  snd_pcm_drain(pcm);
  snd_pcm_close(pcm);
  snd_config_update_free_global();
  // Written after the close, so the output file is complete when the event appears. The length is
  // what was played: 4000 frames at 8000 Hz are 500 ms, even if the input was longer.
  SoundNote(root, shown, BoardView(root, out), done * 1000 / wav.rate, first_level, end, error);
  if (std::string(end) == "signal") EndBySignal();
  return std::string(end) == "done" ? 0 : 1;
}

// ---------------------------------------------------------------- device

class SoundCard : public Device {
 public:
  using Device::Device;

  void Start() override {
    // The configured speed replaces the default that LayOutSound wrote; the hang setting keeps its
    // default.
    settings_.speed = board_.opt.config.aplay_speed;
    WriteSettings();
    // Notes of an earlier run are no events of this one.
    std::string notes = board_.HostOf(simsound::kNotesDir);
    HostMakeFolders(notes, 0755);
    if (DIR* d = opendir(notes.c_str())) {
      while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') unlink((notes + "/" + e->d_name).c_str());
      closedir(d);
    }
    // Added after the old notes are deleted, so they are gone before the folder is watched.
    board_.AddWatch(simsound::kNotesDir);
  }

  bool OnWrite(const std::string& path, const std::string& text) override {
    std::string dir = simsound::kNotesDir;
    // The slash is part of the comparison, so a folder whose name merely begins like the notes
    // folder does not match.
    if (path.compare(0, dir.size() + 1, dir + "/") != 0) return false;
    std::string name = path.substr(dir.size() + 1);
    // Names with a leading dot are claimed but neither read nor deleted.
    if (name.empty() || name[0] == '.') return true;
    Json note = Json::Parse(text);
    std::string src = note.Str("src");
    if (src == "mixer" || src == "sound") {
      // "src" only chooses the event name, so it is taken out before the rest becomes the event's
      // fields.
      json_object_object_del(note.get(), "src");
      board_.Emit(src == "mixer" ? "mixer" : "sound", std::move(note));
    } else {
      kSimLog.Print(-1, "sound card: note %s is no mixer or sound note\n", name.c_str());
    }
    // Deleted even when the note was not understood, or such files would pile up in the folder.
    unlink(board_.HostOf(path).c_str());
    return true;
  }

  // The codec's values go back to their power-on state; faults stay.
  void ResetOutputs() override {
    std::string state = board_.HostOf(simsound::kMixerState);
    // Covers both the load and the save, so a change made by another holder of the lock cannot be
    // lost between them.
    simsound::StateLock lock(state);
    std::vector<Control> now;
    // An unreadable state is replaced by the defaults, and the remove and fail marks go with it.
    if (simsound::LoadState(state, &now) <= 0) now = simsound::DefaultControls();
    std::vector<Control> fresh = simsound::DefaultControls();
    // Starts from the defaults and copies back only the two marks: a removed control whose value
    // was changed stays removed but has its default value again.
    for (Control& c : fresh) {
      if (Control* old = simsound::FindControl(&now, c.name)) {
        c.hidden = old->hidden;
        c.fail = old->fail;
      }
    }
    if (simsound::SaveState(state, fresh) <= 0)
      kSimLog.Print(-1, "sound card: cannot write %s: %s\n", state.c_str(), strerror(errno));
  }

  void Environment(std::vector<std::pair<std::string, std::string>>* env) const override {
    env->emplace_back("ALSA_CONFIG_PATH", board_.HostOf(kBoardAlsaConfig));
  }

  Reply Command(const Words& w) override {
    if (w[0] == "mixer") return Mixer(w);
    if (w[0] == "sound") return Sound(w);
    return Wav(w);
  }

 private:
  // The control name in the words from index from on (names hold spaces).
  static std::string NameFrom(const Words& w, size_t from, size_t to) {
    // For "mixer set lineout volume 5" the range 2 to 4 gives "lineout volume". Words are joined
    // by one space, whatever the typed spacing was.
    std::string name;
    for (size_t i = from; i < to; ++i) name += (i > from ? " " : "") + w[i];
    return name;
  }

  Reply Mixer(const Words& w) {
    static const char kUsage[] =
        "usage: mixer | mixer remove|fail|restore NAME | mixer set NAME VALUE";
    if (w.size() == 1) {
      SIM_COMMAND_LOCK(board_);
      std::vector<Control> controls;
      if (simsound::LoadState(board_.HostOf(simsound::kMixerState), &controls) <= 0)
        return Reply::Fail(std::string("mixer: cannot read the mixer state: ") + strerror(errno));
      Json j;
      for (const Control& c : controls) {
        Json one;
        one.Set("value", c.value).Set("kind", simsound::KindText(c.kind)).Set("min", c.min).Set("max", c.max);
        // The two marks appear only when set, so a control without them works normally.
        if (c.hidden) one.Set("removed", true);
        if (c.fail) one.Set("fail", true);
        j.Set(c.name.c_str(), std::move(one));
      }
      return Reply::Data("mixer", j.Text());
    }
    std::string what = w[1];
    long value = 0;
    std::string name;
    if ((what == "remove" || what == "fail" || what == "restore") && w.size() >= 3) {
      name = NameFrom(w, 2, w.size());
    } else if (what == "set" && w.size() >= 4 && ParseNumber(w.back(), &value)) {
      // The last word is the value, so it is left out of the name.
      name = NameFrom(w, 2, w.size() - 1);
    } else {
      return Reply::Fail(kUsage);
    }
    SIM_COMMAND_LOCK(board_);
    std::string state = board_.HostOf(simsound::kMixerState);
    // Held from the load to the save, since the whole state is written back and not just one
    // control.
    simsound::StateLock lock(state);
    std::vector<Control> controls;
    if (simsound::LoadState(state, &controls) <= 0)
      return Reply::Fail(std::string("mixer: cannot read the mixer state: ") + strerror(errno));
    Control* c = simsound::FindControl(&controls, name);
    if (!c) return Reply::Fail("mixer: no control \"" + name + "\"");
    if (what == "set" && (value < c->min || value > c->max))
      return Reply::Fail("mixer set: " + name + " takes " + std::to_string(c->min) + " to " + std::to_string(c->max));
    // Logged only after the name and range checks, so a refused command leaves no entry.
    board_.LogCommand(NameFrom(w, 0, w.size()));
    if (what == "remove") c->hidden = true;
    if (what == "fail") c->fail = true;
    // Lifts both marks but keeps the value the control had.
    if (what == "restore") c->hidden = c->fail = false;
    if (what == "set") c->value = value;
    if (simsound::SaveState(state, controls) <= 0)
      return Reply::Fail(std::string("mixer: cannot write the mixer state: ") + strerror(errno));
    return Reply();
  }

  Reply Sound(const Words& w) {
    double speed = 0;
    if (w.size() == 3 && w[1] == "speed" && ToDouble(w[2], 0, 1000, &speed)) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("sound speed " + w[2]);
      settings_.speed = speed;
      // Players read the settings when they start, so a play already running keeps its old speed.
      WriteSettings();
      return Reply();
    }
    if (w.size() == 3 && w[1] == "hang" && (w[2] == "on" || w[2] == "off")) {
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("sound hang " + w[2]);
      settings_.hang = w[2] == "on";
      WriteSettings();
      return Reply();
    }
    if (w.size() == 2 && w[1] == "files") {
      SIM_COMMAND_LOCK(board_);
      Json list = Json::Array();
      // Length and peak are read from the WAV files at each call, so they describe what was really
      // written.
      for (const Played& p : PlayedFiles(board_.root)) {
        Json one;
        one.Set("file", p.file).Set("ms", p.ms).Set("peak", p.peak);
        list.Push(std::move(one));
      }
      return Reply::Data("files", list.Text());
    }
    return Reply::Fail("usage: sound speed F (0 to 1000) | sound hang on|off | sound files");
  }

  // wav PATH [MS] [HZ]: an 8 kHz 16-bit mono tone (HZ 0: silence) at a board path.
  Reply Wav(const Words& w) {
    int ms = kDefaultToneMs, hz = kDefaultToneHz;
    // The size tests come first in each part, so w[1] to w[3] are looked at only when present; ms
    // and hz keep their defaults otherwise.
    if (w.size() < 2 || w.size() > 4 || !PlainBoardPath(w[1]) ||
        (w.size() > 2 && !ToInt(w[2], 1, 600000, &ms)) || (w.size() > 3 && !ToInt(w[3], 0, 4000, &hz)))
      return Reply::Fail("usage: wav PATH [MS (1 to 600000)] [HZ (0 to 4000)]");
    SIM_COMMAND_LOCK(board_);
    board_.LogCommand(NameFrom(w, 0, w.size()));
    std::string host = board_.HostOf(w[1]);
    // Missing parent folders are made first, so the path need not exist on the board yet.
    if (HostMakeFolders(FolderOf(host), 0755) <= 0 ||
        HostReplaceFile(host, simsound::WavBytes(simsound::ToneWav(ms, hz)), true, 0644) <= 0)
      return Reply::Fail("wav: cannot write " + w[1] + ": " + strerror(errno));
    return Reply();
  }

  // Writes speed and hang together from settings_, so changing one keeps the other.
  void WriteSettings() {
    board_.WriteSim(simsound::kPlayerSettings, simsound::PlayerSettingsText(settings_));
  }

  simsound::PlayerSettings settings_;
};

// RunAplay runs as a process of its own and shares no memory with SoundCard: settings, mixer state
// and notes pass between them as files under the root, which LayOutSound prepares.
const RegisterDevice kSoundCard({"sound card", 150, nullptr, {"mixer", "sound", "wav"}, &MakeDevice<SoundCard>,
                                 {{"aplay", &RunAplay}}, &LayOutSound});

}  // namespace

}  // namespace sim
