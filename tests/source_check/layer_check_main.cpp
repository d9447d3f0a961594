// layer_check SOURCE_DIR ALLOW_LIST: prints every include that crosses a
// layer the wrong way (see layer_rules.h) and exits 1 when one is not on the
// allow-list or when a listed one is gone.
#include <cstdio>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "layer_rules.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: layer_check SOURCE_DIR ALLOW_LIST\n");
    return 2;
  }
  std::string list;
  if (HostReadWhole(argv[2], &list) <= 0) {
    fprintf(stderr, "layer_check: cannot read %s\n", argv[2]);
    return 2;
  }
  std::vector<srccheck::Allowed> allow;
  std::string error;
  if (!srccheck::ParseAllowList(list, &allow, &error)) {
    fprintf(stderr, "layer_check: %s: %s\n", argv[2], error.c_str());
    return 2;
  }
  srccheck::LayerReport r = srccheck::CheckTree(argv[1], allow);
  if (r.files == 0) {
    fprintf(stderr, "layer_check: no sources below %s\n", argv[1]);
    return 2;
  }
  for (const srccheck::LayerFinding& f : r.broken)
    printf("%s:%d: %s\n", f.where.path.c_str(), f.where.line, f.where.message.c_str());
  for (const srccheck::LayerFinding& f : r.allowed)
    printf("%s:%d: (allowed for now) %s\n", f.where.path.c_str(), f.where.line, f.where.message.c_str());
  for (const srccheck::Allowed& a : r.stale)
    printf("%s: \"%s\" is no longer included: remove the line from %s\n", a.path.c_str(), a.header.c_str(), argv[2]);
  printf("layer_check: %zu files, %zu broken, %zu allowed for now, %zu stale allow-list lines\n", r.files,
         r.broken.size(), r.allowed.size(), r.stale.size());
  return r.ok() ? 0 : 1;
}
