/*
 * Walks a folder tree depth first and gathers the relative names of C and C++ files, sorting each
 * folder's entries so that the result does not depend on the order readdir gives.
 */
#include "source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace srccheck {

namespace {

bool IsSource(const std::string& name) {
  static const char* const kExt[] = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inc", ".ipp"};
  for (const char* ext : kExt) {
    size_t n = strlen(ext);
    // The size test comes first so that the subtraction cannot wrap for a short name.
    if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) return true;
  }
  return false;
}

void Walk(const std::string& top, const std::string& rel, std::vector<std::string>* files) {
  std::string dir = rel.empty() ? top : top + "/" + rel;
  DIR* d = opendir(dir.c_str());
  // A folder that cannot be opened adds nothing, so a wrong top gives an empty list.
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) names.push_back(e->d_name);
  // Closed before the recursion, so only one folder is open at a time however deep the tree is.
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;
    std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    // lstat does not follow links, so a symbolic link is neither folder nor file here and cannot
    // lead the walk in a circle.
    if (lstat((top + "/" + child).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Skips build and build-arm at the top, but walks app/build.
      if (rel.empty() && name.compare(0, 5, "build") == 0) continue;
      Walk(top, child, files);
    } else if (S_ISREG(st.st_mode) && IsSource(name)) {
      files->push_back(child);
    }
  }
}

}  // namespace

std::vector<std::string> ListSources(const std::string& top) {
  std::vector<std::string> files;
  Walk(top, "", &files);
  return files;
}

}  // namespace srccheck
