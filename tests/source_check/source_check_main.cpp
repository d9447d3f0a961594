// source_check SOURCE_DIR: prints every forbidden call in the project's C and
// C++ sources (see source_scan.h) and exits 1 when there is one.
#include <cstdio>
#include <string>
#include <vector>

#include "board/host_file.h"
#include "source_scan.h"
#include "source_tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: source_check SOURCE_DIR\n");
    return 2;
  }
  std::string top = argv[1];
  std::vector<std::string> files = srccheck::ListSources(top);
  if (files.empty()) {
    fprintf(stderr, "source_check: no sources below %s\n", top.c_str());
    return 2;
  }
  srccheck::Constants constants;
  std::vector<std::string> texts;
  for (const std::string& f : files) {
    texts.push_back(HostFileText(top + "/" + f));
    srccheck::CollectConstants(texts.back(), &constants);
  }
  int count = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    for (const srccheck::Finding& f : srccheck::ScanSource(files[i], texts[i], constants)) {
      printf("%s:%d: %s\n", f.path.c_str(), f.line, f.message.c_str());
      ++count;
    }
  }
  printf("source_check: %zu files, %d findings\n", files.size(), count);
  return count ? 1 : 0;
}
