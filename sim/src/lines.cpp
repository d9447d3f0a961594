// The GPIO lines under /sys/class/gpio: export, unexport, direction and
// value, as every device that sits on a line sees them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/host_file.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

// ---------------------------------------------------------------- lines

void Board::Impl::InitLines() {
  // Fills the line table from the board data. Whether a line starts exported depends on its folder
  // being in the root, so InitRoot has to run first for the lines to start that way.
  for (const LineInfo& info : BoardLines()) {
    LineState st;
    st.number = info.number;
    st.name = info.name;
    st.role = info.dir;
    st.declared = true;
    st.direction = info.dir == LineDir::kIn ? "in" : "out";
    st.value = info.idle;
    struct stat sb;
    st.exported = stat(HostOf(GpioDir(info.number)).c_str(), &sb) == 0;
    lines[info.number] = st;
    if (st.exported) {
      // Both files are set to the starting state before the watch is added, so a value left by an
      // earlier run does not stay.
      WriteSim(GpioDir(info.number) + "/direction", st.direction + "\n");
      WriteSim(GpioDir(info.number) + "/value", std::to_string(st.value) + "\n");
      AddWatch(GpioDir(info.number));
    }
  }
  UpdateAcc(nullptr);
}

// -1 tells an unknown line from a low one. A line that is not exported still has its value.
int Board::Impl::LineValue(int number) const {
  auto it = lines.find(number);
  if (it == lines.end() || !it->second.declared) return -1;
  return it->second.value;
}

void Board::Impl::SetLineValue(int number, int value, const char* by, bool write) {
  auto it = lines.find(number);
  if (it == lines.end()) return;
  LineState& st = it->second;
  bool changed = st.value != value;
  // Stored before the devices are told, so one that asks LineValue from OnLine gets the new level.
  // Setting the level a line already has tells no device and emits no event.
  st.value = value;
  // Without an export there is no file to write; OnExport later creates it from the stored value.
  if (st.exported && write) WriteSim(GpioDir(number) + "/value", std::to_string(value) + "\n");
  if (changed)
    for (auto& d : devices) d->OnLine(number, value);
  if (by && changed) {
    Json f;
    f.Set("line", number).Set("name", st.name).Set("file", "value").Set("value", value).Set("by", by);
    Emit("gpio", std::move(f));
  }
}

void Board::Impl::OnExport(const std::string& text, bool unexport) {
  const char* file = unexport ? "unexport" : "export";
  long n;
  Json f;
  f.Set("file", file);
  if (!ParseNumber(Trim(text), &n) || n < 0 || n > 100000) {
    f.Set("bad", text);
    Emit("gpio", std::move(f));
    return;
  }
  int number = static_cast<int>(n);
  f.Set("line", number);
  auto it = lines.find(number);
  bool known = it != lines.end() && it->second.declared;
  // Has to be the first case, since the later ones use it, which may be the end of the map.
  if (!known) {
    f.Set("result", "no such line");
  } else if (!unexport && it->second.exported) {
    f.Set("result", "busy");
  } else if (unexport && !it->second.exported) {
    f.Set("result", "not exported");
  } else if (!unexport) {
    // Laid out under a hidden name and renamed, so the folder appears whole.
    LineState& st = it->second;
    std::string tmp = std::string(kGpioBase) + "/.gpio" + std::to_string(number) + ".sim";
    HostMakeFolders(HostOf(tmp), 0755);
    HostWriteWhole(HostOf(tmp + "/direction"), st.direction + "\n", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    HostWriteWhole(HostOf(tmp + "/value"), std::to_string(st.value) + "\n", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Watched before the rename, so no write to the new folder is missed.
    AddWatch(tmp, GpioDir(number));
    // The watch was registered under the final folder name, so RemoveWatch takes that name if the
    // rename fails.
    if (rename(HostOf(tmp).c_str(), HostOf(GpioDir(number)).c_str()) == 0) {
      st.exported = true;
      f.Set("result", "exported");
    } else {
      // errno is read before RemoveWatch, which could change it.
      f.Set("result", strerror(errno));
      RemoveWatch(GpioDir(number));
    }
  } else {
    // Only the folder goes: direction and value stay in the table, and the next export writes them
    // out again.
    RemoveLineFolder(number);
    it->second.exported = false;
    f.Set("result", "unexported");
  }
  Emit("gpio", std::move(f));
}

// Handles what the board wrote to a line's file; any file name but "value" is treated as
// direction. A refused write puts the kept state back into the file and returns before CheckPower.
void Board::Impl::OnLineWrite(int number, const std::string& file, const std::string& text) {
  auto it = lines.find(number);
  if (it == lines.end() || !it->second.exported) return;
  LineState& st = it->second;
  std::string v = Trim(text);
  Json f;
  f.Set("line", number).Set("name", st.name).Set("file", file);
  if (file == "value") {
    if (v != "0" && v != "1") {
      f.Set("bad", text);
      Emit("gpio", std::move(f));
      kSimLog.Print(-1, "gpio%d/value: bad value \"%s\" written, kept %d\n", number, text.c_str(), st.value);
      WriteSim(GpioDir(number) + "/value", std::to_string(st.value) + "\n");
      return;
    }
    int value = v[0] - '0';
    f.Set("value", value);
    if (st.direction == "in") {
      f.Set("refused", "input line");
      Emit("gpio", std::move(f));
      WriteSim(GpioDir(number) + "/value", std::to_string(st.value) + "\n");
      return;
    }
    // Emitted first, so the board's write stands in the log ahead of the events that devices cause
    // in OnLine. The null passed below keeps SetLineValue from reporting the same change twice.
    Emit("gpio", std::move(f));
    // The file stays as the board wrote it: a rewrite could undo its next write.
    SetLineValue(number, value, nullptr, false);
  } else {
    if (v != "in" && v != "out" && v != "high" && v != "low") {
      f.Set("bad", text);
      Emit("gpio", std::move(f));
      kSimLog.Print(-1, "gpio%d/direction: bad direction \"%s\" written\n", number, text.c_str());
      WriteSim(GpioDir(number) + "/direction", st.direction + "\n");
      return;
    }
    f.Set("value", v);
    Emit("gpio", std::move(f));
    // "high" and "low" are kept as "out", so a later bad write puts "out" back into the file.
    st.direction = v == "in" ? "in" : "out";
    // "high" and "low" set the level too; the board writes the value next.
    if (v == "high" || v == "low") SetLineValue(number, v == "high" ? 1 : 0, nullptr, false);
  }
  CheckPower();
}

void Board::Impl::RemoveLineFolder(int number) {
  // The watch goes first, so the removals below are not watched. rmdir() needs an empty folder, so
  // both files go before it.
  RemoveWatch(GpioDir(number));
  RemoveSim(GpioDir(number) + "/direction");
  RemoveSim(GpioDir(number) + "/value");
  rmdir(HostOf(GpioDir(number)).c_str());
}

}  // namespace sim
