/*
 * Derives how a placeholder picture looks from nothing but its file name. BaseName strips folder
 * and extension from a board path, and LookOf turns the remaining name into label, state, kind,
 * glyph and size. A name recognised as a character is settled first; the others are then sorted
 * into full-panel backgrounds and pictures sized by exact name or by prefix. The rules are
 * constant tables, so the same name gives the same look on every call. In several of them the
 * first match wins, which makes the order of entries part of the rule.
 */
#include "resgen_look.h"

#include <cctype>
#include <cstring>
#include <map>

namespace resgen {

namespace {

struct Size {
  int w;
  int h;
};

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// The state suffixes of a face, longest first where one ends another.
const std::pair<const char*, State> kStates[] = {
    {"_normal", State::kNormal}, {"_press", State::kPress}, {"_select", State::kSelect},
    {"_hover", State::kHover},   {"_back", State::kBack},   {"_dim", State::kDim},
    {"_nor", State::kNormal},
};

// Series whose last part is the character: the part before it names the
// series ("img_bbx_ready_clock" for "img_bbx_ready_clock_7").
const char* const kDigitSeries[] = {
    "img_bbx_ready_clock",         "img_bbx_ready_date_num",       "img_newwatch_date_num",
    "img_newwatch_number",         "img_newwatch_speed_n",         "img_newwatch_speed_over",
    "img_newwatch_num_camera",     "img_setting_info_number",      "img_setting_number",
    "btn_setting_standardtime_utc", "img_bbx_event_number",        "img_dialog_fwupdate_ver",
    "img_dialog_fwupdate_ratio",   "img_thumb_page_number",        "img_file_num",
    "img_thumb_list_number",       "img_setting_num_camera",       "img_setting_num_sign",
    "img_setting_num_speednormal", "img_setting_num_speedwarringl",
};

// The larger digits of the event counts.
const char* const kLargeDigitSeries[] = {"img_bbx_event_number"};

// Single pictures of a clock, date or speed read: their last part.
const std::map<std::string, std::string>& Symbols() {
  // Built on the first call and then shared; the callers hold iterators into it, so it must stay
  // unchanged.
  static const std::map<std::string, std::string> m{
      {"dot", "."}, {"colon", ":"}, {"dash", "-"}, {"hyphen", "-"}, {"slash", "/"}, {"under", "_"},
      {"-", "-"},   {"+", "+"},     {"am", "AM"},  {"pm", "PM"},    {"km", "km"},   {"v", "V"},
      {"sun", "SUN"}, {"mon", "MON"}, {"tue", "TUE"}, {"wed", "WED"}, {"thu", "THU"}, {"fri", "FRI"},
      {"sat", "SAT"},
  };
  return m;
}

const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Sizes by exact name; then by the rules of SizeOf.
const std::map<std::string, Size>& NamedSizes() {
  // An entry here also keeps the name from being taken for a background, since IsBackground looks
  // here first.
  static const std::map<std::string, Size> m{
      {"cali_btn_nor", {33, 33}},         {"cali_btn_hover", {33, 33}},
      {"cali_btn_back", {33, 33}},        {"thumbnail_normal_bg", {160, 90}},
      {"thumbnail_press_bg", {160, 90}},  {"thumbnail_error_big", {160, 90}},
      {"img_player_progressbar_bg", {600, 16}}, {"title_top_bg", {800, 60}},
      {"icon_setting_left_bg", {160, 480}}, {"icon_setting_left_bg_m4150", {160, 480}},
      {"upgrade_poopup", {400, 200}},
  };
  return m;
}

// Prefix defaults, first match.
const std::pair<const char*, Size> kPrefixSizes[] = {
    {"img_dialog_", {400, 200}}, {"btn_", {96, 48}}, {"icon_", {32, 32}}, {"img_", {120, 40}},
};
constexpr Size kDefaultSize{120, 40};

bool IsBackground(const std::string& name) {
  // "thumbnail_normal_bg" ends in "_bg" but has a size of its own, 160 by 90. Without this line it
  // would fill the panel.
  if (NamedSizes().count(name)) return false;
  return name == "touch_bg" || name == "logo" || name == "upgrade_bg" || name == "popup_bg" ||
         StartsWith(name, "img_caution_") || EndsWith(name, "_bg");
}

// The series part and the last part of a name.
void Split(const std::string& name, std::string* series, std::string* last) {
  // A name without an underscore has an empty series and is itself the last part.
  size_t cut = name.rfind('_');
  *series = cut == std::string::npos ? "" : name.substr(0, cut);
  *last = cut == std::string::npos ? name : name.substr(cut + 1);
}

bool AllDigits(const std::string& s) {
  // An empty text must not count as a number, because the callers pass the result on to std::stoi,
  // which throws on it.
  if (s.empty()) return false;
  for (char c : s)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool InList(const std::string& s, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s == list[i]) return true;
  return false;
}

// The character(s) a series picture shows, or "" for none.
std::string GlyphOf(const std::string& name) {
  std::string series, last;
  Split(name, &series, &last);
  if (series.find("_month") != std::string::npos && AllDigits(last)) {
    int m = std::stoi(last);
    // Months count from 1 and the table from 0, so 3 gives "MAR". A number outside 1 to 12 gives
    // no glyph, and the picture is then drawn with its label.
    return m >= 1 && m <= 12 ? kMonths[m - 1] : "";
  }
  auto sym = Symbols().find(last);
  // The letters of a file name: the kind letters capital, the time marks small.
  if (series == "img_thumb_filename") {
    // These three are keys of Symbols, so sym is valid here without a check.
    if (last == "dot" || last == "hyphen" || last == "under") return sym->second;
    // Returning here keeps the other letters as written; the general lookup below would turn "pm"
    // into "PM".
    return last == "bm" ? "M" : last;
  }
  // One digit a picture ("img_file_num_07" too).
  bool digitSeries = InList(series, kDigitSeries, sizeof(kDigitSeries) / sizeof(kDigitSeries[0]));
  // The conversion to a number and back drops a leading zero, so "07" shows "7". Two digits in any
  // other series do not match here.
  if (digitSeries && AllDigits(last) && (last.size() == 1 || series == "img_file_num"))
    return std::to_string(std::stoi(last));
  if (sym != Symbols().end()) return sym->second;
  if (last == "m" && (series == "img_newwatch_num_camera" || series == "img_setting_speedcam")) return "m";
  return "";
}

Size GlyphSize(const std::string& name, const std::string& glyph) {
  std::string series, last;
  Split(name, &series, &last);
  if (InList(series, kLargeDigitSeries, sizeof(kLargeDigitSeries) / sizeof(kLargeDigitSeries[0]))) return {19, 30};
  int n = static_cast<int>(glyph.size());
  // The width grows with the text: one character gets 16, "km" 32 and "SUN" 44, all 24 high.
  return {n <= 1 ? 16 : 8 + 12 * n, 24};
}

Size SizeOf(const std::string& name) {
  auto named = NamedSizes().find(name);
  if (named != NamedSizes().end()) return named->second;
  // The first matching prefix decides, so "img_dialog_" has to stand before "img_" in the table;
  // otherwise dialogs would get 120 by 40.
  for (const auto& p : kPrefixSizes)
    if (StartsWith(name, p.first)) return p.second;
  return kDefaultSize;
}

// The name without its kind prefix and state suffix.
std::string ShortName(std::string name) {
  // One prefix at most is removed, and one suffix below: "btn_setting_ok_press" becomes
  // "setting_ok".
  for (const char* head : {"btn_", "img_", "icon_"})
    if (StartsWith(name, head)) {
      name = name.substr(strlen(head));
      break;
    }
  // The length check keeps a name that consists of the suffix alone from becoming an empty label.
  for (const auto& s : kStates)
    if (EndsWith(name, s.first) && name.size() > strlen(s.first)) {
      name.resize(name.size() - strlen(s.first));
      break;
    }
  return name;
}

}  // namespace

std::string BaseName(const char* board_path) {
  // A null path is treated as an empty name, as std::string must not be built from null.
  std::string p = board_path ? board_path : "";
  size_t slash = p.rfind('/');
  if (slash != std::string::npos) p = p.substr(slash + 1);
  if (EndsWith(p, ".png")) p.resize(p.size() - 4);
  return p;
}

Look LookOf(const std::string& name) {
  Look look;
  look.label = ShortName(name);
  for (const auto& s : kStates)
    if (EndsWith(name, s.first)) {
      look.state = s.second;
      break;
    }
  // The face is set before the glyph is looked at, so a digit whose name begins with "btn_" is
  // drawn as a glyph and still gets cut corners.
  look.face = StartsWith(name, "btn_") || StartsWith(name, "cali_btn_");
  look.glyph = GlyphOf(name);
  // A glyph ends the decision here: its size follows from its text, and neither the background
  // test nor the size tables apply.
  if (!look.glyph.empty()) {
    look.kind = Kind::kGlyph;
    Size s = GlyphSize(name, look.glyph);
    look.width = s.w;
    look.height = s.h;
    return look;
  }
  // The panel's size stands for backgrounds; every other picture replaces it with the result of
  // SizeOf.
  Size s{kPanelWidth, kPanelHeight};
  if (IsBackground(name)) {
    look.kind = Kind::kBackground;
  } else {
    s = SizeOf(name);
    if (look.face)
      look.kind = Kind::kButton;
    else if (StartsWith(name, "icon_"))
      look.kind = Kind::kIcon;
  }
  look.width = s.w;
  look.height = s.h;
  return look;
}

}  // namespace resgen
