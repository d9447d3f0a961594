// promptgen OUTDIR: writes the voice prompts of the prompt table as WAV files
// under OUTDIR (OUTDIR/mnt/blackbox/...), one file per path. Spoken prompts
// are the name's words read by espeak-ng; the sound names are tones written
// here. Without espeak-ng every spoken prompt is a tone of its own pitch.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "board/host_file.h"
#include "roadctl/posts/wav_folders.h"
#include "wav_file.h"

extern char** environ;

namespace {

struct Row {
  int id;
  const char* path;
  const char* name;
};

constexpr Row kRows[] = {
#define BB_APP_PROMPT(enum_name, id, folder, file) {id, BB_WAV_PATH(folder, file), file},
#include "roadctl/posts/prompt_list.h"
#undef BB_APP_PROMPT
};

// The sounds that are no words: {name, ms, hz}.
struct Tone {
  const char* name;
  int ms;
  int hz;
};
constexpr Tone kTones[] = {
    {"ring", 300, 880},  {"shutter", 80, 2000},   {"power_off_ring", 500, 440}, {"alive", 150, 1500},
    {"touch", 60, 2500}, {"WAV_BCSND", 200, 1200}, {"1KHz", 1000, 1000},        {"popup", 250, 660},
};

const Tone* ToneOf(const std::string& name) {
  for (const Tone& t : kTones)
    if (name == t.name) return &t;
  return nullptr;
}

// "park_event_over_10" -> "park event over 10".
std::string Words(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '_') c = ' ';
  return out;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The espeak-ng on the PATH, or "".
std::string FindEspeak() {
  const char* env = getenv("PATH");
  std::string path = env ? env : "/usr/bin:/bin";
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(':', i);
    if (j == std::string::npos) j = path.size();
    std::string exe = (j > i ? path.substr(i, j - i) : std::string(".")) + "/espeak-ng";
    if (access(exe.c_str(), X_OK) == 0) return exe;
    i = j + 1;
  }
  return "";
}

// espeak-ng -v en -w OUT TEXT, as an argument vector: true when it wrote a
// 16-bit mono PCM WAV.
bool Speak(const std::string& espeak, const std::string& text, const std::string& out, std::string* why) {
  std::string tmp = out + ".new";
  const char* argv[] = {espeak.c_str(), "-v", "en", "-w", tmp.c_str(), text.c_str(), nullptr};
  pid_t pid = 0;
  int err = posix_spawn(&pid, espeak.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ);
  if (err != 0) {
    *why = std::string("cannot start espeak-ng: ") + strerror(err);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  simsound::Wav wav;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *why = "espeak-ng failed";
  } else if (!simsound::ReadWav(tmp, &wav, why)) {
  } else if (wav.bits != 16 || wav.channels != 1) {
    *why = "espeak-ng wrote no 16-bit mono file";
  } else if (rename(tmp.c_str(), out.c_str()) == 0) {
    return true;
  } else {
    *why = std::string("cannot rename: ") + strerror(errno);
  }
  unlink(tmp.c_str());
  return false;
}

bool WriteTone(const std::string& out, int ms, int hz) {
  return HostReplaceFile(out, simsound::WavBytes(simsound::ToneWav(ms, hz)), true, 0644) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    fprintf(stderr, "usage: promptgen OUTDIR\n");
    return 2;
  }
  std::string outdir = argv[1];
  std::string espeak = FindEspeak();
  if (espeak.empty())
    fprintf(stderr, "promptgen: no espeak-ng on the PATH: the spoken prompts are tones, one pitch per prompt\n");
  std::set<std::string> done;
  int spoken = 0, tones = 0;
  for (const Row& r : kRows) {
    std::string out = outdir + r.path;
    if (!done.insert(out).second) continue;  // a name repeated in its folder
    if (HostMakeFolders(FolderOf(out), 0755) <= 0) {
      fprintf(stderr, "promptgen: cannot make %s: %s\n", FolderOf(out).c_str(), strerror(errno));
      return 1;
    }
    if (const Tone* t = ToneOf(r.name)) {
      if (!WriteTone(out, t->ms, t->hz)) {
        fprintf(stderr, "promptgen: cannot write %s: %s\n", out.c_str(), strerror(errno));
        return 1;
      }
      ++tones;
      continue;
    }
    std::string why;
    if (!espeak.empty() && Speak(espeak, Words(r.name), out, &why)) {
      ++spoken;
      continue;
    }
    if (!espeak.empty()) fprintf(stderr, "promptgen: %s: %s; a tone instead\n", out.c_str(), why.c_str());
    // A pitch of its own per prompt id.
    if (!WriteTone(out, 400, 300 + r.id * 10)) {
      fprintf(stderr, "promptgen: cannot write %s: %s\n", out.c_str(), strerror(errno));
      return 1;
    }
    ++tones;
  }
  printf("promptgen: %zu files in %s (%d spoken, %d tones)\n", done.size(), outdir.c_str(), spoken, tones);
  return 0;
}
