// The program directory, from which the GUI starts the player.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "roadui/gui.h"
#include "roadui/gui_log.h"

namespace {

// Derives the directory that the GUI starts programs from and keeps it in one string for the whole
// process. SetCurrPath cuts a program path at its last slash, resolves a leading dot against the
// working folder and stores the result. GetCurrPath hands that string out, and it is empty before
// the first call and after a refusal.
constexpr const char kDefaultProgramDir[] = "/mnt/blackbox/bin/";

std::string g_curr_path;

// The working folder, or "" with errno set.
std::string WorkingDir() {
  std::vector<char> buf(PATH_MAX + 1);
  return getcwd(buf.data(), buf.size()) ? buf.data() : "";
}

int Refuse(const std::string& program, const std::string& why) {
  g_curr_path.clear();
  GuiDebugPrint(-1, "SetCurrPath: %.200s%s: %s; refused\n", program.c_str(), program.size() > 200 ? "..." : "",
                why.c_str());
  return -1;
}

}  // namespace

int SetCurrPath(const char* path) {
  std::string program = path ? path : "";
  size_t slash = program.rfind('/');
  if (slash == std::string::npos) {
    g_curr_path = kDefaultProgramDir;
    GuiDebugPrint(-1, "Gui Curr Path:%s(%s, %s)\n", g_curr_path.c_str(), "", program.c_str());
    return 1;
  }
  std::string cut = program.substr(0, slash);
  std::string cwd = WorkingDir();
  // Copied at once, because later library calls may change errno before the refusal prints it.
  int cwd_error = errno;
  std::string dir = cut;
  // Started in "/home", "./bin/roadui" is cut to "./bin" and stored as "/home/bin".
  if (!cut.empty() && cut[0] == '.') {
    if (cwd.empty()) return Refuse(program, std::string("the working folder is unknown (") + strerror(cwd_error) + ")");
    if (cut == ".")
      dir = cwd;
    else if (cut.compare(0, 2, "./") == 0)
      dir = cwd + cut.substr(1);
    else
      dir = cwd + "/" + cut;  // "../b", ".hidden": below the working folder as they are
  }
  if (dir.size() >= PATH_MAX) return Refuse(program, "the program directory is longer than " + std::to_string(PATH_MAX - 1) + " bytes");
  g_curr_path = dir;
  GuiDebugPrint(-1, "Gui Curr Path:%s(%s, %s)\n", dir.c_str(), cwd.c_str(), cut.c_str());
  return 1;
}

// The pointer leads into g_curr_path, so it holds only until the next SetCurrPath.
const char* GetCurrPath() { return g_curr_path.c_str(); }
