/*
 * Finds includes that cross a layer by scanning source text, without running a preprocessor.
 * CheckTree passes each listed source to CheckLayers, which takes the includes from IncludesOf and
 * asks BrokenLayerRule about each one. The findings are then split by the allow-list, matched on
 * the exact pair of path and header. Paths are relative to the top of the tree and compared from
 * their first character, so one written with a leading "./" would match no rule.
 */
#include "layer_rules.h"

#include <cctype>
#include <set>
#include <utility>

#include "board/host_file.h"
#include "source_tree.h"

namespace srccheck {

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "dir/name*.ext": one file name in dir that begins with name and ends in ext.
bool NamedLike(const std::string& s, const std::string& dir_and_name, const std::string& ext) {
  // The search for a slash starts after the fixed part: with "roadctl/app" and ".h",
  // "roadctl/app_send.h" matches but "roadctl/app/x.h" does not.
  return StartsWith(s, dir_and_name) && EndsWith(s, ext) && s.find('/', dir_and_name.size()) == std::string::npos;
}

// The header of a "#include" directive starting at text[i] (the '#'), or "".
std::string DirectiveHeader(const std::string& text, size_t i) {
  size_t j = i + 1;
  while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
  // Only the first seven letters are compared, so "#include_next" gets past here; the '_' then
  // fails the test for a quote or bracket.
  if (text.compare(j, 7, "include") != 0) return "";
  j += 7;
  while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
  if (j >= text.size() || (text[j] != '"' && text[j] != '<')) return "";
  char close = text[j] == '"' ? '"' : '>';
  // Stopping at a newline too keeps an unclosed header from running into the next line.
  size_t end = text.find_first_of(std::string(1, close) + "\n", j + 1);
  if (end == std::string::npos || text[end] != close) return "";
  return text.substr(j + 1, end - j - 1);
}

bool IsProgramHeader(const std::string& header) {
  static const char* const kPrograms[] = {"roadctl/", "drivers/", "roadrec/", "clipmend/",
                                          "roadlink/", "camwarn/", "roadui/",  "roadplay/"};
  for (const char* p : kPrograms)
    if (StartsWith(header, p)) return true;
  return false;
}

bool IsPipelineFile(const std::string& path) {
  return StartsWith(path, "roadrec/src/record_vvr_") || NamedLike(path, "roadrec/include/roadrec/record_vvr", ".h");
}

}  // namespace

std::vector<Include> IncludesOf(const std::string& text) {
  std::vector<Include> out;
  int line = 1;
  bool line_start = true;  // only blanks so far on this line
  size_t i = 0;
  // Each branch consumes a whole token, so a '#' or quote inside a comment or literal is not seen
  // as the start of something new. Branches that swallow newlines must add them to line
  // themselves.
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      line_start = true;
      ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      end = end == std::string::npos ? text.size() : end + 2;
      for (size_t k = i; k < end; ++k) line += text[k] == '\n';
      i = end;
    } else if (c == '#' && line_start) {
      std::string header = DirectiveHeader(text, i);
      if (!header.empty()) out.push_back({line, header});
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      // Words are read whole so that a raw string prefix is recognised only when it stands alone:
      // the R at the end of FOOR"..." starts no raw string.
      size_t j = i;
      while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
      std::string word = text.substr(i, j - i);
      line_start = false;
      i = j;
      bool raw = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
      if (raw && i < text.size() && text[i] == '"') {
        // R"delim( ... )delim"
        size_t open = text.find('(', i + 1);
        size_t end = text.size();
        if (open != std::string::npos) {
          // For R"x(...)x" the closing mark is )x", so plain quotes inside do not end the literal.
          // Without a '(' or a closing mark, the rest of the text is skipped.
          std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
          size_t at = text.find(close, open);
          if (at != std::string::npos) end = at + close.size();
        }
        for (size_t k = i; k < end; ++k) line += text[k] == '\n';
        i = end;
      }
    } else if (c == '"' || c == '\'') {
      // A backslash takes the next character with it, so \" does not close the string. A lone
      // quote, as in 1'000, ends at the newline at the latest, which is left for the main loop to
      // count.
      size_t j = i + 1;
      while (j < text.size() && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      i = j < text.size() && text[j] == c ? j + 1 : j;
      line_start = false;
    } else {
      line_start = false;
      ++i;
    }
  }
  return out;
}

std::string BrokenLayerRule(const std::string& rel_path, const std::string& header) {
  if (StartsWith(rel_path, "roadctl/drivers/") &&
      (StartsWith(header, "roadctl/app/") || NamedLike(header, "roadctl/app", ".h")))
    return "a driver includes an app header (drivers use roadctl/posts/, board/, common/ and the platform)";
  // The camera engine's stand-in answers from the system's own camera library.
  bool engineOnCamwarn = StartsWith(rel_path, "platform/libcyclops/") && StartsWith(header, "camwarn/");
  // The exception covers camwarn/ headers only; a roadctl/ header in platform/libcyclops/ still
  // breaks the rule.
  if (StartsWith(rel_path, "platform/") && IsProgramHeader(header) && !engineOnCamwarn)
    return "the platform includes a program header";
  if (IsPipelineFile(rel_path) &&
      (header == "roadrec/record_control.h" || NamedLike(header, "roadrec/record_mode", ".h")))
    return "a recorder pipeline file includes a control or mode header (it reports upward through its callbacks)";
  return "";
}

std::vector<LayerFinding> CheckLayers(const std::string& rel_path, const std::string& text) {
  std::vector<LayerFinding> out;
  for (const Include& inc : IncludesOf(text)) {
    std::string why = BrokenLayerRule(rel_path, inc.header);
    if (!why.empty()) out.push_back({{rel_path, inc.line, "includes \"" + inc.header + "\": " + why}, inc.header});
  }
  return out;
}

bool ParseAllowList(const std::string& text, std::vector<Allowed>* out, std::string* error) {
  out->clear();
  size_t pos = 0;
  int n = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline ends at the text's end; pos then lies one past it and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++n;
    // a to b is the path and c to d the header. For "  a/b.cpp   roadctl/app.h \r" they are 2, 9,
    // 12 and 25. A missing position is passed on as npos, so a line with one word ends with c as
    // npos and is refused, as is a line with text after d.
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos || line[a] == '#') continue;
    size_t b = line.find_first_of(" \t", a);
    size_t c = b == std::string::npos ? b : line.find_first_not_of(" \t", b);
    size_t d = c == std::string::npos ? c : line.find_first_of(" \t\r", c);
    if (c == std::string::npos || (d != std::string::npos && line.find_first_not_of(" \t\r", d) != std::string::npos)) {
      *error = "line " + std::to_string(n) + ": expected \"PATH HEADER\": " + line;
      // Entries read before the bad line stay in *out.
      return false;
    }
    out->push_back({line.substr(a, b - a), line.substr(c, d == std::string::npos ? d : d - c)});
  }
  return true;
}

LayerReport CheckTree(const std::string& top, const std::vector<Allowed>& allow) {
  LayerReport report;
  std::set<std::pair<std::string, std::string>> listed;
  for (const Allowed& a : allow) listed.insert({a.path, a.header});
  std::set<std::pair<std::string, std::string>> seen;
  std::vector<std::string> files = ListSources(top);
  report.files = files.size();
  for (const std::string& f : files) {
    for (LayerFinding& found : CheckLayers(f, HostFileText(top + "/" + f))) {
      std::pair<std::string, std::string> key{f, found.header};
      // The pair is noted whether it is listed or not. One allow-list entry covers every repeat of
      // that include in the file.
      seen.insert(key);
      (listed.count(key) ? report.allowed : report.broken).push_back(std::move(found));
    }
  }
  // Only includes that break a rule are in seen, so an entry is also stale when its include
  // remains but no rule forbids it.
  for (const Allowed& a : allow)
    if (!seen.count({a.path, a.header})) report.stale.push_back(a);
  return report;
}

}  // namespace srccheck
