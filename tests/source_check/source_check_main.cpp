// source_check SOURCE_DIR: prints every forbidden call in the project's C and
// C++ sources (see source_scan.h) and exits 1 when there is one.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source_scan.h"

namespace {

bool IsSource(const std::string& name) {
  static const char* const kExt[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp"};
  for (const char* ext : kExt) {
    size_t n = strlen(ext);
    if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return true;
  }
  return false;
}

// Collects the sources below dir (relative names), skipping hidden and build folders.
void Walk(const std::string& top, const std::string& rel, std::vector<std::string>* files) {
  std::string dir = rel.empty() ? top : top + "/" + rel;
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (lstat((top + "/" + child).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (rel.empty() && name.compare(0, 5, "build") == 0) continue;
      Walk(top, child, files);
    } else if (S_ISREG(st.st_mode) && IsSource(name)) {
      files->push_back(child);
    }
  }
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: source_check SOURCE_DIR\n");
    return 2;
  }
  std::string top = argv[1];
  std::vector<std::string> files;
  Walk(top, "", &files);
  if (files.empty()) {
    fprintf(stderr, "source_check: no sources below %s\n", top.c_str());
    return 2;
  }
  srccheck::Constants constants;
  std::vector<std::string> texts;
  for (const std::string& f : files) {
    texts.push_back(Read(top + "/" + f));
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
