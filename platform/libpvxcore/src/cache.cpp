/*
 * Finds the plug-in libraries of the cache and loads them. LoadCache accepts a folder, whose .so
 * files are taken in name order, or a text file that lists paths. Each path goes through
 * LoadLibrary, which appends a kind together with its open handle. A library that is refused or
 * fails to load is logged and passed over, so the others still load.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_path.h"
#include "pvx_internal.h"

namespace {

using pvx::kLog;

// The text must be longer than the ending, so a file called just .so does not match.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

std::vector<std::string> FolderLibraries(const std::string& folder) {
  std::vector<std::string> libs;
  DIR* d = BoardOpendir(folder);
  if (!d) {
    kLog.Print(-1, "pvx_init: cannot read the cache folder %s: %s\n", folder.c_str(), strerror(errno));
    return libs;
  }
  while (struct dirent* e = readdir(d)) {
    if (EndsWith(e->d_name, ".so")) libs.push_back(folder + "/" + e->d_name);
  }
  closedir(d);
  // readdir gives no fixed order; sorting makes the load order repeatable.
  std::sort(libs.begin(), libs.end());
  return libs;
}

std::vector<std::string> ListedLibraries(const std::string& list) {
  std::vector<std::string> libs;
  FILE* f = BoardFopen(list, "r");
  if (!f) {
    kLog.Print(-1, "pvx_init: cannot read the cache list %s: %s\n", list.c_str(), strerror(errno));
    return libs;
  }
  char line[1024];
  while (fgets(line, sizeof line, f)) {
    std::string path = Trim(line);
    if (path.empty() || path[0] == '#') continue;
    // A relative entry is taken from the list's own folder, not from the working directory:
    // plug.so listed in /a/list gives /a/plug.so.
    libs.push_back(path[0] == '/' ? path : PathDir(list) + "/" + path);
  }
  fclose(f);
  return libs;
}

// Loads one library when it is a regular file that neither group nor others
// may write: a stray writable file must not become code in every pipeline
// program. The file loaded must be the one checked.
void LoadLibrary(const std::string& path, std::vector<pvx::CachedKind>* out) {
  // fd stays open until the second stat is done, so the inode number cannot pass to another file
  // in between.
  int fd = BoardOpen(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    kLog.Print(-1, "pvx_init: cannot open %s: %s, skipped\n", path.c_str(), strerror(errno));
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    kLog.Print(-1, "pvx_init: %s is not a regular file, refused\n", path.c_str());
    close(fd);
    return;
  }
  // Mode 0664 has the group write bit and is refused; 0755 passes.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    kLog.Print(-1, "pvx_init: %s may be written by group or others (mode %03o), refused\n", path.c_str(),
               static_cast<unsigned>(st.st_mode & 0777));
    close(fd);
    return;
  }
  std::string host = BoardPath(path);
  // Clears an older error so that the message below belongs to this dlopen.
  dlerror();
  // RTLD_NOW makes an unresolved function fail here rather than at its first call while streaming.
  // RTLD_LOCAL lets every library export the same descriptor symbol without a clash.
  void* handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  struct stat now;
  bool same = stat(host.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
  close(fd);
  if (!handle) {
    const char* why = dlerror();
    kLog.Print(-1, "pvx_init: cannot load %s: %s, skipped\n", path.c_str(), why ? why : "");
    return;
  }
  if (!same) {
    kLog.Print(-1, "pvx_init: %s changed while it was loaded, refused\n", path.c_str());
    dlclose(handle);
    return;
  }
  auto desc = reinterpret_cast<pvx_plugin_desc_fn>(dlsym(handle, PVX_PLUGIN_DESC_SYMBOL));
  if (!desc) {
    kLog.Print(-1, "pvx_init: %s exports no %s, skipped\n", path.c_str(), PVX_PLUGIN_DESC_SYMBOL);
    dlclose(handle);
    return;
  }
  pvx_plugin_desc d{};
  int r = desc(&d);
  if (r != 0) {
    kLog.Print(-1, "pvx_init: %s: %s returned %d, skipped\n", path.c_str(), PVX_PLUGIN_DESC_SYMBOL, r);
    dlclose(handle);
    return;
  }
  // The handle travels with the kind because the kind's functions live in the library, which must
  // stay loaded while they can be called.
  out->push_back(pvx::CachedKind{pvx::KindOf(d, path), handle});
}

}  // namespace

namespace pvx {

std::vector<CachedKind> LoadCache(const std::string& cache) {
  std::vector<CachedKind> kinds;
  struct stat st;
  if (BoardStat(cache, &st) < 0) {
    kLog.Print(0, "pvx_init: no plug-in cache at %s\n", cache.c_str());
    return kinds;
  }
  std::vector<std::string> libs;
  if (S_ISDIR(st.st_mode)) {
    libs = FolderLibraries(cache);
  } else if (S_ISREG(st.st_mode)) {
    libs = ListedLibraries(cache);
  } else {
    kLog.Print(-1, "pvx_init: the plug-in cache %s is neither a folder nor a file\n", cache.c_str());
  }
  for (const std::string& lib : libs) LoadLibrary(lib, &kinds);
  return kinds;
}

// Call only when no kind or instance from the library is in use, as dlclose may unmap its code.
void UnloadLibrary(void* handle) {
  if (handle) dlclose(handle);
}

}  // namespace pvx
