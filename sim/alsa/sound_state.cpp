/*
 * Stores the simulated mixer as tab-separated text and passes notes and player settings between
 * processes through small files. A change to the mixer runs through LoadState, FindControl and
 * SaveState, and the caller must hold a StateLock around all three, since SaveState takes no lock
 * itself. Both state files and notes are written under a temporary name and renamed, so a reader
 * needs no lock and finds a whole file. Failures are reported through errno, which the clean-up
 * paths take care to keep.
 */
#include "sound_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace simsound {

namespace {

struct KindName {
  Kind kind;
  const char* word;    // in the state file
  const char* suffix;  // of the element name
  const char* text;
};

// One row per kind ties together the word in the file, the element suffix and the readable text. A
// new kind needs a row here, or Of falls back to the first one.
const KindName kKinds[] = {
    {Kind::kPlaybackVolume, "pvolume", " Playback Volume", "playback volume"},
    {Kind::kPlaybackSwitch, "pswitch", " Playback Switch", "playback switch"},
    {Kind::kCaptureVolume, "cvolume", " Capture Volume", "capture volume"},
};

const KindName& Of(Kind kind) {
  for (const KindName& k : kKinds)
    if (k.kind == kind) return k;
  return kKinds[0];
}

// Accepts a whole decimal number and nothing after it: "31" passes, "31x" does not. Empty text is
// refused first, as strtol would turn it into 0. errno is cleared beforehand because strtol sets
// it on overflow but does not reset it.
bool Number(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(text.c_str(), &end, 10);
  if (errno || *end) return false;
  *out = v;
  return true;
}

// Keeps empty fields, so n tabs give n + 1 fields and the result has at least one. "a", two tabs
// and "b" give "a", "" and "b".
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (true) {
    size_t j = line.find('\t', i);
    out.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) return out;
    i = j + 1;
  }
}

bool ReadWhole(const std::string& path, std::string* text) {
  text->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  while (true) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's error is put back for the caller.
      int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // write may take just part of the text; the loop goes on from the first byte not yet written.
  // Empty text succeeds without a write.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 1;
}

// Writes text to tmp, then renames it to path.
int WriteAndRename(const std::string& tmp, const std::string& path, const std::string& text) {
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (WriteAll(fd, text) <= 0) {
    int err = errno;
    close(fd);
    unlink(tmp.c_str());
    errno = err;
    return -1;
  }
  close(fd);
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    errno = err;
    return -1;
  }
  return 1;
}

std::atomic<unsigned> g_seq{0};

// The process id keeps programs apart and the atomic counter keeps calls and threads within one
// apart, as in "812.0" and then "812.1".
std::string UniqueTail() {
  return std::to_string(getpid()) + "." + std::to_string(g_seq.fetch_add(1));
}

}  // namespace

std::string ElementName(const Control& c) { return c.name + Of(c.kind).suffix; }

const char* KindText(Kind kind) { return Of(kind).text; }

std::vector<Control> DefaultControls() {
  // min and value are not set here, so they keep the 0 from Control's initialisers.
  auto control = [](const char* name, Kind kind, long max) {
    Control c;
    c.name = name;
    c.kind = kind;
    c.max = max;
    return c;
  };
  return {
      control("lineout volume", Kind::kPlaybackVolume, 31),
      control("LADC input Mixer LINEINL", Kind::kPlaybackSwitch, 1),
      control("ADC volume", Kind::kCaptureVolume, 255),
      control("ADC input gain control", Kind::kCaptureVolume, 7),
      control("AIF1 ADC timeslot 0 volume", Kind::kCaptureVolume, 255),
      control("AIF1 AD0L Mixer ADCL", Kind::kPlaybackSwitch, 1),
      control("LADC input Mixer MIC1 boost", Kind::kPlaybackSwitch, 1),
      control("MIC1 boost AMP gain control", Kind::kCaptureVolume, 7),
      control("Line", Kind::kPlaybackSwitch, 1),
  };
}

std::string StateText(const std::vector<Control>& controls) {
  std::string text = "# boardsim mixer: name, kind, min, max, value, flags\n";
  for (const Control& c : controls) {
    std::string flags;
    if (c.hidden) flags += "hidden";
    if (c.fail) flags += flags.empty() ? "fail" : ",fail";
    // An empty flags field is written as "-". The default line-out gives "lineout volume",
    // "pvolume", "0", "31", "0" and "-", joined by tabs: the six fields ParseState asks for.
    text += c.name + "\t" + Of(c.kind).word + "\t" + std::to_string(c.min) + "\t" + std::to_string(c.max) + "\t" +
            std::to_string(c.value) + "\t" + (flags.empty() ? "-" : flags) + "\n";
  }
  return text;
}

// Collects into a local list and assigns *out at the end, so one bad line leaves the caller's list
// as it was. Line numbers in errors count comments and blank lines too.
bool ParseState(const std::string& text, std::vector<Control>* out, std::string* error) {
  std::vector<Control> controls;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    Control c;
    bool kind = false;
    if (f.size() == 6) {
      for (const KindName& k : kKinds) {
        if (f[1] == k.word) {
          c.kind = k.kind;
          kind = true;
        }
      }
    }
    c.name = f[0];
    // The order matters: kind is true just for a line of six fields, so testing it first keeps
    // f[2] to f[5] from being read on a shorter line.
    if (!kind || c.name.empty() || !Number(f[2], &c.min) || !Number(f[3], &c.max) || !Number(f[4], &c.value) ||
        c.min > c.max) {
      *error = "line " + std::to_string(number) + " is no control";
      return false;
    }
    for (const std::string& flag : {std::string("hidden"), std::string("fail")}) {
      size_t at = f[5].find(flag);
      if (at != std::string::npos) (flag == "hidden" ? c.hidden : c.fail) = true;
    }
    controls.push_back(c);
  }
  *out = controls;
  return true;
}

int LoadState(const std::string& host_file, std::vector<Control>* out) {
  std::string text, error;
  if (!ReadWhole(host_file, &text)) return -1;
  if (!ParseState(text, out, &error)) {
    // The parser reports through its text, not errno, so a malformed file gets a definite code
    // here.
    errno = EINVAL;
    return -1;
  }
  return 1;
}

int SaveState(const std::string& host_file, const std::vector<Control>& controls) {
  return ReplaceFile(host_file, StateText(controls));
}

// The pointer goes into the caller's vector, so it lasts until that vector grows, shrinks or is
// destroyed. Names are compared without the element suffix.
Control* FindControl(std::vector<Control>* controls, const std::string& name) {
  for (Control& c : *controls)
    if (c.name == name) return &c;
  return nullptr;
}

// Waits until the lock is free. It sits on a separate file because the state file is replaced by
// rename: a lock on the old file would not hold back a writer that opens the new one. Check ok()
// afterwards.
StateLock::StateLock(const std::string& host_state_file) {
  fd_ = open((host_state_file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    close(fd_);
    fd_ = -1;
    return;
  }
}

StateLock::~StateLock() {
  // Closing the descriptor releases the flock; the lock file itself stays for the next writer.
  if (fd_ >= 0) close(fd_);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20) {
      char esc[8];
      snprintf(esc, sizeof(esc), "\\u%04x", ch);
      out += esc;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

int WriteNote(const std::string& host_notes_dir, const std::string& json) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  char stamp[32];
  // The nanoseconds are padded to nine digits so that stamps compare as numbers: 12 s and 5 ns
  // give 12000000005. The monotonic clock does not jump when the time of day is set, and the tail
  // separates notes with equal stamps.
  snprintf(stamp, sizeof(stamp), "%ld%09ld", static_cast<long>(ts.tv_sec), ts.tv_nsec);
  std::string tail = UniqueTail();
  return WriteAndRename(host_notes_dir + "/.note." + tail + ".tmp",
                        host_notes_dir + "/" + stamp + "." + tail + ".json", json + "\n");
}

std::string PlayerSettingsText(const PlayerSettings& s) {
  char speed[32];
  snprintf(speed, sizeof(speed), "%g", s.speed);
  return std::string("speed ") + speed + "\nhang " + (s.hang ? "1" : "0") + "\n";
}

PlayerSettings ReadPlayerSettings(const std::string& host_file) {
  PlayerSettings s;
  std::string text;
  if (!ReadWhole(host_file, &text)) return s;
  std::istringstream in(text);
  std::string key, value;
  // Reads word pairs and passes over unknown keys. A speed outside 0 to 1000, or with trailing
  // text, leaves the value as it was.
  while (in >> key >> value) {
    if (key == "speed") {
      char* end = nullptr;
      double v = strtod(value.c_str(), &end);
      if (end && !*end && v >= 0 && v <= 1000) s.speed = v;
    } else if (key == "hang") {
      s.hang = value == "1";
    }
  }
  return s;
}

int ReplaceFile(const std::string& host_path, const std::string& text) {
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash);
  std::string base = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  // The temporary file goes into the target's own folder, which keeps the rename on one file
  // system. For "sim/mixer.state" it is "sim/.mixer.state.812.0.tmp".
  return WriteAndRename(dir + "/." + base + "." + UniqueTail() + ".tmp", host_path, text);
}

}  // namespace simsound
