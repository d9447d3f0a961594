// The program directory and the starters of the other programs.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_command.h"
#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/app_seam.h"

namespace {

constexpr const char kDefaultProgramDir[] = "/mnt/blackbox/bin/";

std::string g_curr_path;
// A flag apart from the path, since the path alone doesn't tell a refused or missing SetCurrPath
// from an empty directory. StartProgram refuses to start anything until it is true.
bool g_curr_path_set = false;

// The working directory, or "" with errno set.
std::string WorkingDir() {
  std::vector<char> buf(PATH_MAX + 1);
  return getcwd(buf.data(), buf.size()) ? buf.data() : "";
}

int StartProgram(const char* caller, const char* name, const std::vector<std::string>& args) {
  if (!g_curr_path_set) {
    AppDebug(-1, "%s: no program directory; %s not started\n", caller, name);
    return 0;
  }
  // "%s/%s" of directory and name, without doubling the slash of "/mnt/blackbox/bin/".
  std::string program = g_curr_path;
  // An empty directory also gets its slash, so a program in the root becomes "/name".
  if (program.empty() || program.back() != '/') program += '/';
  program += name;
  // PATH_MAX counts the terminating zero, so the longest usable path has PATH_MAX - 1 characters.
  if (program.size() >= PATH_MAX) {
    AppDebug(-1, "%s: the path of %s is longer than %d bytes; not started\n", caller, name, PATH_MAX - 1);
    return 0;
  }
  BoardCommand command(program);
  command.Args(args);
  if (Seam().StartProgram(command) <= 0) {
    AppDebug(-1, "%s: %s could not be started\n", caller, command.Text().c_str());
    return 0;
  }
  AppDebug(0, "%s\n", command.Text().c_str());
  return 1;
}

}  // namespace

// Returns 1 when the directory is set and -1 when it is refused. A null argv0 is treated as an
// empty name and ends up with the default directory.
int SetCurrPath(const char* argv0) {
  std::string program = argv0 ? argv0 : "";
  std::string cwd = WorkingDir();
  // Taken at once, because later calls may change errno. It has a meaning only when cwd came back
  // empty.
  int cwd_error = errno;
  std::string dir;
  size_t slash = program.rfind('/');
  // A bare name, as when the shell found the program through PATH, says nothing of its directory,
  // so the fixed default is used.
  if (slash == std::string::npos) {
    dir = kDefaultProgramDir;
  } else {
    dir = program.substr(0, slash);
    if (!dir.empty() && dir[0] != '/') {
      // "./name" is the working directory itself; every other relative
      // directory lies below it.
      if (cwd.empty()) {
        // A refusal also drops a path set earlier, so the starters refuse to run instead of using
        // an old directory.
        g_curr_path.clear();
        g_curr_path_set = false;
        AppDebug(-1, "SetCurrPath: %s is relative and the working directory is unknown (%s); refused\n",
                 program.c_str(), strerror(cwd_error));
        return -1;
      }
      // With the working directory "/mnt", "./roadctl" gives "/mnt", while "./bin/roadctl" and
      // "bin/roadctl" both give "/mnt/bin". The substr(1) drops the dot and keeps the slash.
      if (dir == ".")
        dir = cwd;
      else if (dir.compare(0, 2, "./") == 0)
        dir = cwd + dir.substr(1);
      else
        dir = cwd + "/" + dir;
    }
    dir = BoardDirOfHost(dir);
  }
  // Checked for the finished directory, since joining it to the working directory can make a short
  // argument too long.
  if (dir.size() >= PATH_MAX) {
    g_curr_path.clear();
    g_curr_path_set = false;
    AppDebug(-1, "SetCurrPath: the program directory of %.200s... is longer than %d bytes; refused\n",
             program.c_str(), PATH_MAX - 1);
    return -1;
  }
  g_curr_path = dir;
  g_curr_path_set = true;
  AppDebug(0, "App Curr Path:%s(%s, %s)\n", dir.c_str(), program.c_str(), cwd.c_str());
  return 1;
}

const std::string& GetCurrPath() { return g_curr_path; }

int AppCallRecord() { return StartProgram("AppCallRecord", kProgRoadRec, {}); }

int AppCallFactoryRecord() { return StartProgram("AppCallFactoryRecord", kProgRoadRec, {"-r2", "-c2", "-f1"}); }

int AppCallConnect() {
  AppSeam& seam = Seam();
  if (seam.HasWifiDriver()) {
    ROADCTL_INFO* info = GetBlackBoxAppInfo();
    // The snapshot's Wi-Fi fields are cleared and the module is powered off before the program is
    // looked for, so this happens even when it turns out to be running.
    info->wifiModule = 0;
    info->wifiOn = 0;
    seam.WifiPowerOff();
    if (seam.HasLedDriver()) seam.WifiLedOff();
  } else {
    AppDebug(-1, "wifiDrv is NULL, call DeviceDrvInit() first!\n");
  }
  int pid = AppIsRunning(kProgRoadLink);
  // A running program counts as success and is not started a second time.
  if (pid > 0) {
    AppDebug(0, "AppCallConnect: %s runs already (pid %d)\n", kProgRoadLink, pid);
    return 1;
  }
  return StartProgram("AppCallConnect", kProgRoadLink, {});
}

int AppCallPlayer() { return StartProgram("AppCallPlayer", kProgRoadPlay, {}); }

int AppCallGui() {
  return StartProgram("AppCallGui", kProgRoadUi, {std::string("-n") + GetModelName(), "-sPOWERON"});
}

int AppKillProgram(const char* name) {
  int pid = AppIsRunning(name);
  // 0 means that the program was not running; otherwise the result is KillApp's.
  return pid > 0 ? KillApp(name, pid) : 0;
}
