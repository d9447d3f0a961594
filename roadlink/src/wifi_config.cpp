#include "roadlink/wifi_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_file.h"
#include "common/field_text.h"
#include "roadlink/wifi_debug.h"

namespace {

constexpr char kModelPlaceholder[] = "##_##MODEL_NAME";
constexpr char kSaveTag[] = "[Save User Network Config]";
constexpr char kWifiUserFolder[] = "/mnt/userdata";

// How a key's value is kept.
enum class Kind {
  kText,    // as read
  kNumber,  // as read; used as a decimal number
  kMount,   // "/" + value
  kQuoted,  // in double quotes unless it begins with one
  kSsid,    // kQuoted, with the model placeholder replaced
};

struct KeyRow {
  WifiConfigKey key;
  const char* name;
  Kind kind;
};

// In the order of the process's texts, which is also the order of the dump.
constexpr KeyRow kKeys[WIFI_KEY_COUNT] = {
    {WIFI_KEY_INTERFACE, "INTERFACE", Kind::kText},
    {WIFI_KEY_DRIVER, "DRIVER", Kind::kText},
    {WIFI_KEY_AP_DRIVER, "AP DRIVER", Kind::kText},
    {WIFI_KEY_IP, "IP", Kind::kText},
    {WIFI_KEY_PORT, "PORT", Kind::kText},
    {WIFI_KEY_STREAM_IP, "STREAM IP", Kind::kText},
    {WIFI_KEY_STREAM_PORT, "STREAM PORT", Kind::kNumber},
    {WIFI_KEY_STREAM_VIDEO, "STREAM VIDEO", Kind::kNumber},
    {WIFI_KEY_STREAM_MNT, "STREAM MNT", Kind::kMount},
    {WIFI_KEY_STREAM_ENC, "STREAM ENC", Kind::kText},
    {WIFI_KEY_STREAM_WIDTH, "STREAM WIDTH", Kind::kNumber},
    {WIFI_KEY_STREAM_HEIGHT, "STREAM HEIGHT", Kind::kNumber},
    {WIFI_KEY_STREAM_BITRATE, "STREAM BITRATE", Kind::kNumber},
    {WIFI_KEY_STREAM_FPS, "STREAM FPS", Kind::kNumber},
    {WIFI_KEY_UUID, "UUID", Kind::kText},
    {WIFI_KEY_APIP, "APIP", Kind::kText},
    {WIFI_KEY_AUTHMODE, "AuthMode", Kind::kText},
    {WIFI_KEY_ENCRYPTYPE, "EncrypType", Kind::kText},
    {WIFI_KEY_SSID, "SSID", Kind::kSsid},
    {WIFI_KEY_WPAPSK, "WPAPSK", Kind::kQuoted},
};

// The user's copy holds these lines first, then SSID and WPAPSK.
constexpr WifiConfigKey kSaveOrder[] = {
    WIFI_KEY_INTERFACE,      WIFI_KEY_DRIVER,     WIFI_KEY_AP_DRIVER,    WIFI_KEY_IP,
    WIFI_KEY_PORT,           WIFI_KEY_STREAM_IP,  WIFI_KEY_STREAM_MNT,   WIFI_KEY_STREAM_PORT,
    WIFI_KEY_STREAM_VIDEO,   WIFI_KEY_STREAM_ENC, WIFI_KEY_STREAM_WIDTH, WIFI_KEY_STREAM_HEIGHT,
    WIFI_KEY_STREAM_BITRATE, WIFI_KEY_STREAM_FPS, WIFI_KEY_UUID,         WIFI_KEY_APIP,
    WIFI_KEY_AUTHMODE,       WIFI_KEY_ENCRYPTYPE,
};

// Room for the longest user's copy: every key line with a full text, the SSID
// and WPAPSK lines with theirs.
constexpr size_t kSaveTextSize = 4096;
static_assert(kSaveTextSize > WIFI_KEY_COUNT * (16 + 3 + kWifiConfigTextSize),
              "save text too small");

struct Place {
  const char* path;
  const char* label;  // in the level-3 line "label:path"
  bool external;
};

constexpr Place kPlaces[] = {
    {kWifiCardConfigPath, "External config", true},
    {kWifiUserConfigPath, "Internal user config", false},
    {kWifiFactoryConfigPath, "Internal config", false},
};

// The process-wide configuration (one thread).
struct State {
  char texts[WIFI_KEY_COUNT][kWifiConfigTextSize];
  bool present[WIFI_KEY_COUNT];
  char interface[kWifiInterfaceSize];
  StreamInfo stream;
  int external;
};

State g_state = {{}, {}, "ra0", {}, 0};

// ---- Reading ----

// Decimal as atoi reads it ("abc" is 0, "30fps" is 30), held to the int range.
int ParseNumber(const char* text) {
  long v = strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// One line of at most kWifiConfigLineMax characters, without its line feed;
// the rest of a longer line is skipped so that it never reads as a line of its
// own. A NUL ends the text. false at the end of the file.
bool ReadConfigLine(FILE* f, char (&line)[kWifiConfigLineMax + 1]) {
  size_t len = 0;
  bool any = false;
  int c;
  while ((c = getc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (len < kWifiConfigLineMax) line[len++] = static_cast<char>(c);
  }
  line[len] = '\0';
  return any;
}

// Splits "KEY=value": the key before the first "=", the value after it up to
// the first CR or LF. false for a line without "=".
bool SplitLine(char* line, const char** key, const char** value) {
  char* eq = strchr(line, '=');
  if (!eq) return false;
  *eq = '\0';
  char* v = eq + 1;
  v[strcspn(v, "\r\n")] = '\0';
  *key = line;
  *value = v;
  return true;
}

// A regular file opened for reading. Anything else (a folder, a device, a
// pipe) counts as a file that cannot be opened: it is logged and null returned.
FILE* OpenRegularFile(const char* caller, const char* path) {
  int fd = BoardOpen(path, O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    WifiDebug(-1, "%s: can't open %s (%s)\n", caller, path, strerror(errno));
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    WifiDebug(-1, "%s: %s is not a regular file\n", caller, path);
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "r");
  if (!f) {
    WifiDebug(-1, "%s: can't read %s (%s)\n", caller, path, strerror(errno));
    close(fd);
  }
  return f;
}

const KeyRow* FindKey(const char* name) {
  for (const KeyRow& row : kKeys)
    if (strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// In double quotes unless it begins with one.
std::string Quoted(std::string v) {
  if (v.empty() || v[0] != '"') v = "\"" + v + "\"";
  return v;
}

// The text kept for a key's value.
std::string KeptText(Kind kind, const char* value) {
  std::string v(value);
  switch (kind) {
    case Kind::kMount:
      v = "/" + v;
      break;
    case Kind::kQuoted:
      v = Quoted(v);
      break;
    case Kind::kSsid: {
      size_t at = v.find(kModelPlaceholder);
      if (at == std::string::npos) {
        v = Quoted(v);
        break;
      }
      v.resize(at);
      v += "_";
      v += kWifiModelCode;
      if (v[0] == '"') v.erase(0, 1);
      v = "\"" + v + "\"";
      break;
    }
    case Kind::kText:
    case Kind::kNumber:
      break;
  }
  if (v.size() > kWifiConfigTextSize - 1) v.resize(kWifiConfigTextSize - 1);
  return v;
}

void ReadConfigFile(FILE* f) {
  char line[kWifiConfigLineMax + 1];
  while (ReadConfigLine(f, line)) {
    const char* key;
    const char* value;
    if (!SplitLine(line, &key, &value)) continue;
    const KeyRow* row = FindKey(key);
    if (!row) continue;
    std::string kept = KeptText(row->kind, value);
    SetFieldText(g_state.texts[row->key], kept.c_str());
    g_state.present[row->key] = true;
  }
}

// A name the kernel would take for a network interface (it also ends up in
// the sysfs path of the interface's MAC address).
bool ValidInterfaceName(const char* name) {
  size_t len = strlen(name);
  if (len == 0 || len > 15 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= ' ' || c == 0x7f || c == '/' || c == ':') return false;
  }
  return true;
}

// Copies at most the field's width; the text may fill the field without a NUL.
template <size_t N>
void SetFullFieldText(char (&field)[N], const char* text) {
  memset(field, 0, N);
  memcpy(field, text, strnlen(text, N));
}

void SetStreamDefaults(StreamInfo* s) {
  memset(s, 0, sizeof *s);
  SetFieldText(s->ip, "224.1.1.1");
  s->port = 9010;
  SetFieldText(s->mount, "live");
  s->video = 1;
  SetFieldText(s->encoder, "H264");
  s->width = 640;
  s->height = 480;
  s->bitrate = 512000;
  s->fps = 15;
}

// Puts the texts that were read into the stream parameters and the interface.
void ApplyTexts() {
  State& g = g_state;
  StreamInfo& s = g.stream;
  auto has = [&](WifiConfigKey k) { return g.present[k]; };
  auto text = [&](WifiConfigKey k) { return static_cast<const char*>(g.texts[k]); };
  auto number = [&](WifiConfigKey k, int32_t* out) {
    if (has(k)) *out = ParseNumber(text(k));
  };
  if (has(WIFI_KEY_INTERFACE)) {
    SetFieldText(s.interface, text(WIFI_KEY_INTERFACE));
    if (ValidInterfaceName(text(WIFI_KEY_INTERFACE)))
      SetFieldText(g.interface, text(WIFI_KEY_INTERFACE));
    else
      WifiDebug(-1, "wifi_get_config: INTERFACE \"%s\" is not an interface name, using %s\n",
                text(WIFI_KEY_INTERFACE), g.interface);
  }
  if (has(WIFI_KEY_STREAM_IP)) SetFieldText(s.ip, text(WIFI_KEY_STREAM_IP));
  number(WIFI_KEY_STREAM_PORT, &s.port);
  number(WIFI_KEY_STREAM_VIDEO, &s.video);
  if (has(WIFI_KEY_STREAM_MNT)) SetFieldText(s.mount, text(WIFI_KEY_STREAM_MNT));
  if (has(WIFI_KEY_STREAM_ENC)) SetFieldText(s.encoder, text(WIFI_KEY_STREAM_ENC));
  number(WIFI_KEY_STREAM_WIDTH, &s.width);
  number(WIFI_KEY_STREAM_HEIGHT, &s.height);
  number(WIFI_KEY_STREAM_BITRATE, &s.bitrate);
  number(WIFI_KEY_STREAM_FPS, &s.fps);
  if (has(WIFI_KEY_SSID)) SetFullFieldText(s.ssid, text(WIFI_KEY_SSID));
  if (has(WIFI_KEY_WPAPSK)) SetFullFieldText(s.passphrase, text(WIFI_KEY_WPAPSK));
}

// The level-3 lines of the keys that were read; never the passphrase.
void DumpConfig() {
  for (const KeyRow& row : kKeys) {
    if (row.key == WIFI_KEY_WPAPSK || !g_state.present[row.key]) continue;
    const char* text = g_state.texts[row.key];
    if (row.kind == Kind::kNumber)
      WifiDebug(3, "%s:%d\n", row.name, ParseNumber(text));
    else
      WifiDebug(3, "%s:%s\n", row.name, text);
  }
}

// ---- Writing ----

// Without one leading and one trailing double quote.
std::string Unquoted(const char* text) {
  std::string v(text);
  if (!v.empty() && v[0] == '"') v.erase(0, 1);
  if (!v.empty() && v.back() == '"') v.pop_back();
  return v;
}

// The name prefix of the factory file: the value of its first line whose
// first four characters are "SSID", cut where the model placeholder begins,
// without a leading quote and cut at a further one. "" when it cannot be read.
std::string FactoryNamePrefix() {
  FILE* f = OpenRegularFile("wifi_save_config", kWifiFactoryConfigPath);
  if (!f) return "";
  std::string prefix;
  char line[kWifiConfigLineMax + 1];
  while (ReadConfigLine(f, line)) {
    if (strncmp(line, "SSID", 4) != 0) continue;
    const char* key;
    const char* value;
    if (SplitLine(line, &key, &value)) prefix = value;
    break;
  }
  fclose(f);
  size_t at = prefix.find(kModelPlaceholder);
  if (at != std::string::npos) prefix.resize(at);
  if (!prefix.empty() && prefix[0] == '"') prefix.erase(0, 1);
  size_t quote = prefix.find('"');
  if (quote != std::string::npos) prefix.resize(quote);
  return prefix;
}

// A quote or a control character would end the value or the line in the
// file and let the value add keys of its own.
bool HoldsUnsafeCharacter(const std::string& v) {
  for (unsigned char c : v)
    if (c < 0x20 || c == 0x7f || c == '"') return true;
  return false;
}

// Checks the new credentials; logs and gives false for one to refuse.
bool CredentialsAccepted(const std::string& ssid, const std::string& password,
                         const std::string& prefix) {
  if (HoldsUnsafeCharacter(ssid)) {
    WifiDebug(-1,
              "%s wifi_save_config: new SSID refused: it holds a quote or a control character\n",
              kSaveTag);
    return false;
  }
  if (HoldsUnsafeCharacter(password)) {
    WifiDebug(
        -1, "%s wifi_save_config: new password refused: it holds a quote or a control character\n",
        kSaveTag);
    return false;
  }
  if (!ssid.empty()) {
    size_t name = prefix.size() + 1 + ssid.size() + 7;  // "_" and "_" + six hex digits
    if (name > kWifiApNameMax) {
      WifiDebug(-1,
                "%s wifi_save_config: new SSID refused: the access point's name would be %zu bytes "
                "(at most %d)\n",
                kSaveTag, name, kWifiApNameMax);
      return false;
    }
  }
  if (!password.empty() &&
      (password.size() < kWifiPassphraseMin || password.size() > kWifiPassphraseMax)) {
    WifiDebug(-1, "%s wifi_save_config: new password refused: %zu characters (%d to %d)\n",
              kSaveTag, password.size(), kWifiPassphraseMin, kWifiPassphraseMax);
    return false;
  }
  return true;
}

// Appends to a fixed text; remembers when something did not fit.
struct TextBuilder {
  char* buf;
  size_t cap;
  size_t len;
  bool overflow;

  void Add(const char* s) {
    size_t n = strlen(s);
    if (len + n + 1 > cap) {
      overflow = true;
      return;
    }
    memcpy(buf + len, s, n);
    len += n;
    buf[len] = '\0';
  }
  void Line(const char* key, const char* value) {
    Add(key);
    Add("=");
    Add(value);
    Add("\n");
  }
};

bool WriteAll(int fd, const char* p, size_t len) {
  while (len > 0) {
    ssize_t w = write(fd, p, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (w == 0) return false;
    p += w;
    len -= static_cast<size_t>(w);
  }
  return true;
}

void SyncFolder(const char* path) {
  int fd = BoardOpen(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Replaces the user's copy: a temporary file in the same folder, mode 0600
// (it holds the passphrase), synced, then renamed over the old copy, so a
// failure or a power cut leaves the old copy whole.
int WriteUserCopy(const char* text, size_t len) {
  const std::string temp =
      std::string(kWifiUserFolder) + "/.network_ap.cfg." + std::to_string(getpid()) + ".tmp";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  int fd = BoardOpen(temp, flags, 0600);
  if (fd < 0 && errno == EEXIST && BoardUnlink(temp) == 1) fd = BoardOpen(temp, flags, 0600);
  if (fd < 0) {
    WifiDebug(-1, "%s can't create new config file(%s)\n", kSaveTag, kWifiUserConfigPath);
    return -1;
  }
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text, len) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    WifiDebug(-1, "%s can't write config data\n", kSaveTag);
    BoardUnlink(temp);
    return -1;
  }
  if (BoardRename(temp, kWifiUserConfigPath) != 1) {
    WifiDebug(-1, "%s wifi_save_config: can't replace %s (%s)\n", kSaveTag, kWifiUserConfigPath,
              strerror(errno));
    BoardUnlink(temp);
    return -1;
  }
  SyncFolder(kWifiUserFolder);
  return 1;
}

}  // namespace

const char* WifiConfigKeyName(WifiConfigKey key) {
  if (key < 0 || key >= WIFI_KEY_COUNT) return "";
  return kKeys[key].name;
}

const char* WifiConfigText(WifiConfigKey key) {
  if (key < 0 || key >= WIFI_KEY_COUNT) return "";
  return g_state.texts[key];
}

const char* WifiInterfaceName() { return g_state.interface; }

StreamInfo* WifiStreamInfo() { return &g_state.stream; }

int WifiIsExternalConfig() { return g_state.external; }

void WifiConfigClear() {
  memset(g_state.texts, 0, sizeof g_state.texts);
  memset(g_state.present, 0, sizeof g_state.present);
  SetFieldText(g_state.interface, kWifiDefaultInterface);
  memset(&g_state.stream, 0, sizeof g_state.stream);
  g_state.external = 0;
}

int wifi_get_config() {
  WifiConfigClear();
  SetStreamDefaults(&g_state.stream);

  const Place* found = nullptr;
  for (const Place& place : kPlaces) {
    struct stat st;
    if (BoardStat(place.path, &st) == 1) {
      found = &place;
      break;
    }
  }
  if (!found) {
    WifiDebug(
        -1, "wifi_get_config: no network_ap.cfg in /mnt/mmc, /mnt/userdata or /mnt/blackbox/bin\n");
    return 0;
  }
  WifiDebug(3, "%s:%s\n", found->label, found->path);

  FILE* f = OpenRegularFile("wifi_get_config", found->path);
  if (!f) return 1;  // the defaults stand
  if (found->external) g_state.external = 1;
  ReadConfigFile(f);
  if (ferror(f))
    WifiDebug(-1, "wifi_get_config: read error in %s, using what was read\n", found->path);
  fclose(f);

  ApplyTexts();
  DumpConfig();
  return 1;
}

int wifi_save_config(NETDEVICE_NETCONFIG* netconfig) {
  if (!netconfig) {
    WifiDebug(-1, "%s wifi_save_config: no credentials given\n", kSaveTag);
    return -1;
  }
  const std::string ssid = FieldText(netconfig->ssid);
  const std::string password = FieldText(netconfig->password);

  char* text = static_cast<char*>(malloc(kSaveTextSize));
  if (!text) {
    WifiDebug(-1, "%s can't alloc memory\n", kSaveTag);
    return -1;
  }
  const std::string prefix = FactoryNamePrefix();
  if (!CredentialsAccepted(ssid, password, prefix)) {
    free(text);
    return -1;
  }

  TextBuilder out{text, kSaveTextSize, 0, false};
  text[0] = '\0';
  for (WifiConfigKey key : kSaveOrder) {
    const char* value = g_state.texts[key];
    if (key == WIFI_KEY_STREAM_MNT && value[0] == '/') ++value;  // reading added it
    out.Line(kKeys[key].name, value);
  }
  std::string name = ssid.empty() ? Unquoted(g_state.texts[WIFI_KEY_SSID]) : prefix + "_" + ssid;
  out.Line("SSID", ("\"" + name + "\"").c_str());
  const size_t secret_at = out.len;  // the WPAPSK line is never logged
  std::string passphrase = password.empty() ? Unquoted(g_state.texts[WIFI_KEY_WPAPSK]) : password;
  out.Line("WPAPSK", ("\"" + passphrase + "\"").c_str());
  if (out.overflow) {
    WifiDebug(-1, "%s wifi_save_config: the configuration is longer than %zu bytes\n", kSaveTag,
              kSaveTextSize - 1);
    free(text);
    return -1;
  }

  int result = WriteUserCopy(text, out.len);
  if (result == 1) {
    text[secret_at] = '\0';
    WifiDebug(0, "%s\n%s", kSaveTag, text);
  }
  free(text);
  return result;
}
