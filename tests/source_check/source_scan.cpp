/*
 * Both entry points cut the text into tokens with Tokenize and then match short runs of
 * neighbouring tokens; nothing is preprocessed or parsed as a grammar. CollectConstants has to run
 * over the sources first, because ScanSource looks names up in the map it fills. ScanSource then
 * stops at a call name, asks CallOpen for the opening bracket and ArgumentHeads for the start of
 * each argument, and judges those starts with IsShell and IsBoardPath. The map knows no scope, so
 * a name defined in two sources keeps the path read last.
 */
#include "source_scan.h"

#include <cctype>
#include <cstring>
#include <set>

namespace srccheck {

namespace {

enum class Kind { kIdent, kString, kChar, kNumber, kPunct };

// A string token carries the line of its opening quote, and a run of joined literals keeps the
// line of its first piece, so a finding points to where the argument starts.
struct Token {
  Kind kind;
  std::string text;  // a string literal's contents, without quotes and prefix
  int line;
};

// The cast is needed because isalpha and isalnum are undefined for a negative char, which a
// non-ASCII byte can be.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads a quoted literal starting at s[i] == quote; returns its contents.
std::string ReadQuoted(const std::string& s, size_t* i, int* line) {
  char quote = s[*i];
  std::string out;
  size_t j = *i + 1;
  // A literal that is never closed runs to the end of the text, and *i is then left at s.size() so
  // that Tokenize stops.
  while (j < s.size() && s[j] != quote) {
    // The backslash and the character after it are copied together, so an escaped quote does not
    // end the literal. Escapes stay as written and are not decoded.
    if (s[j] == '\\' && j + 1 < s.size()) {
      out += s[j];
      ++j;
    }
    if (s[j] == '\n') ++*line;
    out += s[j];
    ++j;
  }
  *i = j < s.size() ? j + 1 : j;
  return out;
}

// Turns the text into tokens without blanks and comments, so that fopen("/mnt" "/mmc/x") becomes
// fopen, (, "/mnt/mmc/x" and ). The order of the branches matters: comments are tried before
// punctuation, and words before quotes, so that a prefix such as L or R is seen together with its
// literal.
std::vector<Token> Tokenize(const std::string& s) {
  std::vector<Token> toks;
  int line = 1;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c)) || (c == '\\' && i + 1 < s.size() && s[i + 1] == '\n')) {
      // For a backslash at a line end only the backslash is passed here; the next round meets the
      // newline and counts it.
      ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      while (i < s.size() && s[i] != '\n') {
        // A backslash at the line end carries a // comment on to the next line, so that newline is
        // counted and passed here. The newline that really ends the comment is left for the main
        // loop.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
          ++line;
          ++i;
        }
        ++i;
      }
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      size_t end = s.find("*/", i + 2);
      end = end == std::string::npos ? s.size() : end + 2;
      for (size_t k = i; k < end; ++k)
        if (s[k] == '\n') ++line;
      i = end;
    } else if (IsIdentStart(c)) {
      size_t j = i;
      while (j < s.size() && IsIdentChar(s[j])) ++j;
      std::string word = s.substr(i, j - i);
      static const std::set<std::string> kPrefixes{"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
      // A prefix counts only when the quote follows at once; otherwise u or L is an ordinary
      // identifier.
      if (j < s.size() && s[j] == '"' && kPrefixes.count(word)) {
        int start_line = line;
        if (word.back() == 'R') {
          // For R"x(a"b)x" the delimiter is x, the end is found at )x" and the body is a"b. The
          // position then moves past the closing bracket, the delimiter and the quote, here 3
          // characters. Backslashes have no meaning in this form, so ReadQuoted cannot be used.
          size_t open = s.find('(', j);
          std::string delim = open == std::string::npos ? "" : s.substr(j + 1, open - j - 1);
          size_t close = open == std::string::npos ? std::string::npos : s.find(")" + delim + "\"", open);
          if (close == std::string::npos) close = s.size();
          std::string body = open == std::string::npos ? "" : s.substr(open + 1, close - open - 1);
          for (char b : body)
            if (b == '\n') ++line;
          toks.push_back({Kind::kString, body, start_line});
          i = close == s.size() ? close : close + delim.size() + 2;
        } else {
          i = j;
          // Values in braces are evaluated from left to right, so ReadQuoted may already have
          // moved line on; start_line was saved before that.
          toks.push_back({Kind::kString, ReadQuoted(s, &i, &line), start_line});
        }
      } else if (j < s.size() && s[j] == '\'' && kPrefixes.count(word)) {
        i = j;
        toks.push_back({Kind::kChar, ReadQuoted(s, &i, &line), line});
      } else {
        toks.push_back({Kind::kIdent, word, line});
        i = j;
      }
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      size_t j = i;
      // A ' between digits has to be taken here, or 1'000 would open a character literal and
      // swallow the code behind it. A sign is part of the number only after e or p, as in 1e-5.
      while (j < s.size() && (IsIdentChar(s[j]) || s[j] == '.' || s[j] == '\'' ||
                              ((s[j] == '+' || s[j] == '-') && strchr("eEpP", s[j - 1]))))
        ++j;
      toks.push_back({Kind::kNumber, s.substr(i, j - i), line});
      i = j;
    } else if (c == '"') {
      int start_line = line;
      toks.push_back({Kind::kString, ReadQuoted(s, &i, &line), start_line});
    } else if (c == '\'') {
      toks.push_back({Kind::kChar, ReadQuoted(s, &i, &line), line});
    } else {
      std::string p(1, c);
      // Only :: and -> are kept as pairs, because the checks below ask for them; other operators
      // arrive one character at a time.
      if (i + 1 < s.size() && ((c == ':' && s[i + 1] == ':') || (c == '-' && s[i + 1] == '>'))) p += s[i + 1];
      toks.push_back({Kind::kPunct, p, line});
      i += p.size();
    }
  }
  // Adjacent literals are one string.
  std::vector<Token> merged;
  // Comments and line breaks are gone by now, so pieces of a literal spread over several lines are
  // joined as well.
  for (Token& t : toks) {
    if (t.kind == Kind::kString && !merged.empty() && merged.back().kind == Kind::kString) {
      merged.back().text += t.text;
    } else {
      merged.push_back(std::move(t));
    }
  }
  return merged;
}

bool IsBoardPath(const std::string& text) {
  // These exceptions come first because the folder loop would match them through /dev and /proc.
  if (text == "/dev/null" || text.compare(0, 11, "/proc/self/") == 0) return false;
  for (const char* dir : {"/mnt", "/sys", "/dev", "/proc", "/tmp"}) {
    std::string d(dir);
    // Matches whole folder names: for /mnt the first 5 characters must be "/mnt/", so /mnt and
    // /mnt/a match while /mntx/a does not.
    if (text == d || text.compare(0, d.size() + 1, d + "/") == 0) return true;
  }
  return false;
}

// Compares the whole last path component: /bin/bash gives bash and matches, stash does not.
bool IsShell(const std::string& text) {
  size_t slash = text.rfind('/');
  std::string base = slash == std::string::npos ? text : text.substr(slash + 1);
  static const std::set<std::string> kShells{"sh", "bash", "dash", "ash", "zsh", "ksh"};
  return kShells.count(base) > 0;
}

// An index past the end gives false, so callers can look ahead without checking the size.
bool Is(const std::vector<Token>& t, size_t i, const char* punct) {
  return i < t.size() && t[i].kind == Kind::kPunct && t[i].text == punct;
}

// The calls that reach the file system with a path argument.
const std::set<std::string>& FileCalls() {
  // The exec and spawn names are also in SpawnCalls, since they are checked both for a shell and
  // for a board path. The stream classes are here because constructing one with a path opens the
  // file.
  static const std::set<std::string> names{
      "open",     "open64",   "openat",    "creat",     "fopen",     "fopen64",  "freopen",  "stat",
      "stat64",   "lstat",    "lstat64",   "statfs",    "statvfs",   "opendir",  "scandir",  "nftw",
      "ftw",      "unlink",   "unlinkat",  "remove",    "rename",    "renameat", "mkdir",    "mkdirat",
      "mkfifo",   "mknod",    "rmdir",     "access",    "faccessat", "truncate", "chmod",    "chown",
      "lchown",   "utime",    "utimes",    "utimensat", "readlink",  "realpath", "symlink",  "link",
      "chdir",    "chroot",   "mount",     "umount",    "umount2",   "dlopen",   "inotify_add_watch",
      "execl",    "execlp",   "execle",    "execv",     "execvp",    "execvpe",  "execve",   "posix_spawn",
      "posix_spawnp", "ifstream", "ofstream", "fstream"};
  return names;
}

// std::filesystem calls, when written with "filesystem::" or "fs::".
const std::set<std::string>& FilesystemCalls() {
  // Words such as copy, status and space are too common to report on their own, hence the required
  // qualifier.
  static const std::set<std::string> names{
      "exists",    "create_directory", "create_directories", "remove",       "remove_all",
      "rename",    "copy",             "copy_file",          "file_size",    "is_directory",
      "is_regular_file", "directory_iterator", "recursive_directory_iterator", "status", "space"};
  return names;
}

const std::set<std::string>& SpawnCalls() {
  // BoardCommand is missing from FileCalls, so it may be given a board path but not a shell.
  static const std::set<std::string> names{"execl",  "execlp",  "execle",      "execv",        "execvp",
                                           "execvpe", "execve", "posix_spawn", "posix_spawnp", "BoardCommand"};
  return names;
}

// The first token of each top-level argument of the call whose '(' or '{'
// is at open, with leading parentheses and std::string(...) wrappers passed.
std::vector<size_t> ArgumentHeads(const std::vector<Token>& t, size_t open) {
  // In unlink(("/mnt/mmc/" + name).c_str()) the inner bracket is passed and the literal becomes
  // the head. In fopen(BoardPath("/mnt/a").c_str(), "r") the heads are BoardPath and "r"; the path
  // behind BoardPath is not a head and so is not reported.
  std::vector<size_t> heads;
  int depth = 0;
  bool at_head = true;
  for (size_t i = open; i < t.size(); ++i) {
    const Token& k = t[i];
    if (k.kind == Kind::kPunct && (k.text == "(" || k.text == "[" || k.text == "{")) {
      ++depth;
      if (depth == 1) continue;
    } else if (k.kind == Kind::kPunct && (k.text == ")" || k.text == "]" || k.text == "}")) {
      if (--depth == 0) break;
      continue;
    } else if (depth == 1 && Is(t, i, ",")) {
      // Only a comma at depth 1 starts a new argument; commas inside nested calls do not.
      at_head = true;
      continue;
    }
    if (!at_head) continue;
    if (Is(t, i, "(")) continue;  // grouping; the depth is counted above
    // For std::string("/mnt/a") this passes std and string, and the checks around it pass :: and
    // the bracket, which leaves the literal as the head. Without a following ::, ( or {, the word
    // is a plain name and becomes the head itself.
    if (k.kind == Kind::kIdent && (k.text == "std" || k.text == "string" || k.text == "string_view") &&
        (Is(t, i + 1, "::") || Is(t, i + 1, "(") || Is(t, i + 1, "{"))) {
      continue;
    }
    if (Is(t, i, "::")) continue;
    heads.push_back(i);
    at_head = false;
  }
  return heads;
}

// The string an argument head stands for ("" when it is none).
std::string HeadString(const std::vector<Token>& t, size_t i, const Constants& constants) {
  if (t[i].kind == Kind::kString) return t[i].text;
  if (t[i].kind == Kind::kIdent) {
    auto it = constants.find(t[i].text);
    if (it != constants.end()) return it->second;
  }
  return "";
}

// The index of the '(' or '{' that opens the call named at t[i], or 0.
size_t CallOpen(const std::vector<Token>& t, size_t i, bool allow_variable) {
  // 0 can stand for "no call" because the bracket comes after the name, so its index is at least
  // 1.
  if (Is(t, i + 1, "(")) return i + 1;
  // Covers std::ifstream in("/proc/meminfo"), where a variable name stands between type and
  // bracket. It is off for plain functions, or struct stat st{} would be read as a call of stat.
  if (allow_variable && i + 2 < t.size() && t[i + 1].kind == Kind::kIdent && (Is(t, i + 2, "(") || Is(t, i + 2, "{")))
    return i + 2;
  if (allow_variable && Is(t, i + 1, "{")) return i + 1;
  return 0;
}

// A member (x.system()) or another scope's function (Foo::system()); std::
// and the global scope are the C library's.
bool IsMemberOrQualified(const std::vector<Token>& t, size_t i) {
  if (i == 0) return false;
  if (Is(t, i - 1, ".") || Is(t, i - 1, "->")) return true;
  if (!Is(t, i - 1, "::") || i < 2 || t[i - 2].kind != Kind::kIdent) return false;
  return t[i - 2].text != "std";
}

}  // namespace

void CollectConstants(const std::string& text, Constants* constants) {
  std::vector<Token> t = Tokenize(text);
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    // Line ends are not tokens, so the two lines are compared: a macro without a value must not
    // take a literal from the next line as its own.
    if (Is(t, i, "#") && t[i + 1].kind == Kind::kIdent && t[i + 1].text == "define" && i + 3 < t.size() &&
        t[i + 2].kind == Kind::kIdent && t[i + 3].kind == Kind::kString && t[i + 3].line == t[i + 2].line) {
      if (IsBoardPath(t[i + 3].text)) (*constants)[t[i + 2].text] = t[i + 3].text;
      continue;
    }
    const std::string& name = t[i].text;
    // Accepts k followed by a capital, so kCard is looked at and key is not.
    if (t[i].kind != Kind::kIdent || name.size() < 2 || name[0] != 'k' || !std::isupper(static_cast<unsigned char>(name[1])))
      continue;
    size_t j = i + 1;
    // Steps over an array bound, so that in kCard[] = "/mnt/mmc" the = is the next token looked
    // at.
    if (Is(t, j, "[")) {
      while (j < t.size() && !Is(t, j, "]")) ++j;
      ++j;
    }
    if ((Is(t, j, "=") || Is(t, j, "{") || Is(t, j, "(")) && j + 1 < t.size() && t[j + 1].kind == Kind::kString &&
        IsBoardPath(t[j + 1].text))
      (*constants)[name] = t[j + 1].text;
  }
}

std::vector<Finding> ScanSource(const std::string& rel_path, const std::string& text, const Constants& constants) {
  std::vector<Finding> out;
  // Only the path rule depends on the folder; the shell rules below run for every file. The
  // prefixes match only when rel_path has no leading "./" or "/".
  bool board_rule = rel_path.compare(0, 9, "platform/") != 0 && rel_path.compare(0, 4, "sim/") != 0;
  std::vector<Token> t = Tokenize(text);
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind != Kind::kIdent) continue;
    const std::string& name = t[i].text;
    if ((name == "system" || name == "popen") && Is(t, i + 1, "(") && !IsMemberOrQualified(t, i)) {
      out.push_back({rel_path, t[i].line, name + "() runs a shell; use the board runner (BoardCommand)"});
      continue;
    }
    // There is no continue after this block, because a program started from a board path must
    // still reach the path rule below.
    if (SpawnCalls().count(name)) {
      size_t open = CallOpen(t, i, name == "BoardCommand");
      if (open) {
        for (size_t h : ArgumentHeads(t, open)) {
          if (t[h].kind == Kind::kString && IsShell(t[h].text)) {
            out.push_back({rel_path, t[h].line, "\"" + t[h].text + "\" started by " + name + ": no shell may run commands"});
            // execl("/bin/sh", "sh", ...) names the shell twice; stopping here keeps that one
            // finding.
            break;
          }
        }
      }
    }
    if (!board_rule) continue;
    bool fs_qualified = i >= 2 && Is(t, i - 1, "::") && (t[i - 2].text == "filesystem" || t[i - 2].text == "fs");
    bool file_call = FileCalls().count(name) > 0 || (fs_qualified && FilesystemCalls().count(name) > 0);
    if (!file_call) continue;
    // These names are types, so the form with a variable name counts as a call too.
    bool stream = name == "ifstream" || name == "ofstream" || name == "fstream" ||
                  (fs_qualified && (name == "directory_iterator" || name == "recursive_directory_iterator"));
    size_t open = CallOpen(t, i, stream);
    if (!open) continue;
    // Each argument is tested and there is no break, so rename with two board paths gives two
    // findings.
    for (size_t h : ArgumentHeads(t, open)) {
      std::string value = HeadString(t, h, constants);
      if (!value.empty() && IsBoardPath(value)) {
        // A constant is shown with its value, as in SD_ROOT ("/mnt/mmc"), because the path itself
        // may be defined in another source.
        std::string shown = t[h].kind == Kind::kString ? "\"" + value + "\"" : t[h].text + " (\"" + value + "\")";
        out.push_back({rel_path, t[h].line, "board path " + shown + " passed straight to " + name +
                                                "; use BoardPath() or the board file wrappers"});
      }
    }
  }
  return out;
}

}  // namespace srccheck
