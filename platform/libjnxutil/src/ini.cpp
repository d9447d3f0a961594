/*
 * Reads "key = value" files one line per call. The handle owns the open stream and keeps the path
 * for log texts; the position in the stream is the only progress kept, so parsing moves it forward
 * and a reset returns it to the start. A line passes through ReadLine, Trim and CopyCut, and only
 * the last of these limits its length.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "board/board_file.h"
#include "common/log.h"
#include "libjnxutil/libjnxutil.h"

struct JNXUTIL_INI {
  FILE* file;
  std::string path;
};

namespace {

constexpr bb::LogModule kIniLog{"[JNXUTIL] ", "BB_DEBUG_JNXUTIL"};

// One whole line without its line end; false at the end of the file.
bool ReadLine(FILE* f, std::string* line) {
  line->clear();
  char chunk[256];
  // Tells a blank line (true, with empty text) from the end of the file (false).
  bool any = false;
  while (fgets(chunk, sizeof chunk, f)) {
    any = true;
    size_t n = strlen(chunk);
    line->append(chunk, n);
    // A chunk without '\n' is part of a longer line or the file's last one, so reading goes on.
    if (n > 0 && chunk[n - 1] == '\n') break;
  }
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return any;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

void CopyCut(char out[JNXUTIL_INI_TEXT], const std::string& text) {
  size_t n = text.size() < size_t(JNXUTIL_INI_TEXT - 1) ? text.size() : size_t(JNXUTIL_INI_TEXT - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

extern "C" {

JNXUTIL_INI* JNXUtil_INIOpen(const char* path) {
  if (!path || !*path) {
    kIniLog.Print(-1, "JNXUtil_INIOpen: no path\n");
    return nullptr;
  }
  FILE* f = BoardFopen(path, "r");
  if (!f) {
    kIniLog.Print(1, "JNXUtil_INIOpen: cannot open %s: %s\n", path, strerror(errno));
    return nullptr;
  }
  JNXUTIL_INI* ini = new (std::nothrow) JNXUTIL_INI{f, path};
  if (!ini) {
    // No handle exists to own the stream, so it is closed here.
    fclose(f);
    kIniLog.Print(-1, "JNXUtil_INIOpen: out of memory for %s\n", path);
  }
  return ini;
}

int JNXUtil_INIParseLine(JNXUTIL_INI* ini, char key[JNXUTIL_INI_TEXT], char value[JNXUTIL_INI_TEXT], int* valid) {
  if (!ini || !key || !value || !valid) {
    kIniLog.Print(-1, "JNXUtil_INIParseLine: missing argument\n");
    return -1;
  }
  key[0] = 0;
  value[0] = 0;
  *valid = 0;
  std::string line;
  if (!ReadLine(ini->file, &line)) return 0;
  std::string text = Trim(line);
  if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') return 1;
  // The first '=' splits the line, so "A=b=c" gives key "A" and value "b=c".
  size_t eq = text.find('=');
  if (eq == std::string::npos) return 1;
  std::string k = Trim(text.substr(0, eq));
  // Both outputs are still empty here, as a line without a key requires.
  if (k.empty()) return 1;
  CopyCut(key, k);
  CopyCut(value, Trim(text.substr(eq + 1)));
  *valid = 1;
  return 1;
}

int JNXUtil_INIReset(JNXUTIL_INI* ini) {
  if (!ini) {
    kIniLog.Print(-1, "JNXUtil_INIReset: no handle\n");
    return -1;
  }
  // Clears the stream's error flag too, which a successful fseek would leave set.
  clearerr(ini->file);
  if (fseek(ini->file, 0, SEEK_SET) != 0) {
    kIniLog.Print(-1, "JNXUtil_INIReset: %s: %s\n", ini->path.c_str(), strerror(errno));
    return -1;
  }
  return 1;
}

int JNXUtil_INIClose(JNXUTIL_INI* ini) {
  if (!ini) return 1;
  fclose(ini->file);
  delete ini;
  return 1;
}

}  // extern "C"
