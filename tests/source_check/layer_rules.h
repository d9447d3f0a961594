// The one-way layers, checked on the #include lines of the sources:
// - a driver (roadctl/drivers/...) includes no header of the controller app
//   ("roadctl/app*.h", "roadctl/app/..."): it reaches the app only through
//   the message layer roadctl/posts/, the board layer, common/ and the
//   platform;
// - the platform (platform/...) includes no header of a program;
// - a file of the recorder's pipeline layer (roadrec/src/record_vvr_*,
//   roadrec/include/roadrec/record_vvr*.h) includes no control or mode header
//   ("roadrec/record_control.h", "roadrec/record_mode*.h"): it reports upward
//   through the callbacks it is handed.
// Known offenders can be listed in an allow-list ("PATH HEADER" a line); a
// listed include that is gone is reported too, so the list only shrinks.
#pragma once

#include <string>
#include <vector>

#include "source_scan.h"

namespace srccheck {

struct Include {
  int line;
  std::string header;  // as written between the quotes or brackets
};

// The #include lines of a source; those in comments and literals are not.
std::vector<Include> IncludesOf(const std::string& text);

// Why rel_path (relative to the source root) may not include header, or ""
// when it may.
std::string BrokenLayerRule(const std::string& rel_path, const std::string& header);

struct LayerFinding {
  Finding where;
  std::string header;
};

// The includes of one source that break a rule.
std::vector<LayerFinding> CheckLayers(const std::string& rel_path, const std::string& text);

struct Allowed {
  std::string path;
  std::string header;
};

// Lines "PATH HEADER"; blank lines and those starting with '#' are skipped.
// false with *error naming the first bad line.
bool ParseAllowList(const std::string& text, std::vector<Allowed>* out, std::string* error);

struct LayerReport {
  size_t files = 0;
  std::vector<LayerFinding> broken;   // not on the allow-list: the check fails
  std::vector<LayerFinding> allowed;  // on it
  std::vector<Allowed> stale;         // on it, but no longer found: the check fails
  bool ok() const { return broken.empty() && stale.empty(); }
};

LayerReport CheckTree(const std::string& top, const std::vector<Allowed>& allow);

}  // namespace srccheck
