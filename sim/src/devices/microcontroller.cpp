// The companion microcontroller on the serial line "/dev/ttyAMA2": a
// pseudo-terminal whose slave the simulator holds open (raw) and links into
// the root; the simulator plays the master end.
//
// Command mode: 8-byte frames (id, cmd, reg, data, 3 result bytes, checksum
// = NOT of the 8-bit sum of bytes 0-6), answered with the request's id while
// the line is set without parity: version, register reads (register 3 from
// the board: bit 0 supply, bit 1 ignition, bit 3 event key pressed, byte 4
// the temperature), writes kept. Command 11 enters the boot loader, which
// answers only while the line is set to even parity: 0x7F -> 0x79, get, write
// memory (address and blocks checked by XOR), go; the image it received is
// kept until the next boot-loader entry.
//   micom version D.DD | micom debug TEXT
//   micom silent|badsum|wrongid|short [N]     the next N answers (1)
//   micom nack sync|get|write|address|data|go|goaddress   0x1F once there
//   micom image [FILE]                        length and SHA-256, or the bytes to FILE (a host path)
#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>

#include "board/board_serial.h"
#include "device.h"
#include "serial_pty.h"

namespace sim {

namespace {

constexpr char kPort[] = "/dev/ttyAMA2";
constexpr char kNote[] = "/sim/serial/ttyAMA2";  // board/board_serial.h
// This address is offset 0 of image_: a block written to 0x8A00 lands at offset 0x100.
constexpr unsigned kLoadAddress = 0x8900;
constexpr unsigned char kAck = 0x79, kNack = 0x1F;
constexpr size_t kImageMax = 1 << 20;
// The boot loader's command list: get, version, id, read, go, write, erase,
// write protect / unprotect, readout protect / unprotect.
const unsigned char kBootCommands[] = {0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x92};
// These must match the step names passed to Answer, which compares them with nack_. A name here
// that no Answer call uses would be accepted by "micom nack" and then wait forever.
const char* const kSteps[] = {"sync", "get", "write", "address", "data", "go", "goaddress"};

// Takes the seven bytes before the checksum. The cast keeps the low byte: a frame of 00 01 and
// five zeros sums to 1, so its checksum is 0xFE.
unsigned char Checksum(const unsigned char* f) {
  unsigned sum = 0;
  for (int i = 0; i < 7; ++i) sum += f[i];
  return static_cast<unsigned char>(~sum);
}

unsigned char Xor(const unsigned char* b, size_t n, unsigned char start = 0) {
  for (size_t i = 0; i < n; ++i) start ^= b[i];
  return start;
}

// Two lower-case digits a byte, high half first, so 64 characters. A failed digest gives an empty
// string.
std::string Sha256(const std::vector<unsigned char>& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

class Microcontroller : public Device {
 public:
  using Device::Device;
  // Open's text is kept for Status, which shows it as "error" when it is not empty.
  void Start() override { error_ = line_.Open(board_, kPort, kNote); }

  void Tick(double) override {
    if (line_.master() < 0) return;
    unsigned char buf[512];
    ssize_t n;
    while ((n = read(line_.master(), buf, sizeof(buf))) > 0) {
      // Before the bytes of each chunk, because Byte and BootByte accept or drop them by the
      // parity in settings_.
      ReadSettings();
      for (ssize_t i = 0; i < n; ++i) Byte(buf[i]);
    }
  }

  // Arguments are checked before the lock is taken, so a malformed command changes nothing and is
  // not logged.
  Reply Command(const Words& w) override {
    size_t n = w.size();
    int count = 1;
    if (n == 3 && w[1] == "version") {
      const std::string& v = w[2];
      // Exactly four characters, so that each part is one digit: "1.23" is kept as 1, 2 and 3. The
      // casts are needed because isdigit is undefined for a negative char.
      if (v.size() != 4 || !isdigit(static_cast<unsigned char>(v[0])) || v[1] != '.' ||
          !isdigit(static_cast<unsigned char>(v[2])) || !isdigit(static_cast<unsigned char>(v[3])))
        return Reply::Fail("micom version: D.DD");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("micom version " + v);
      version_[0] = static_cast<unsigned char>(v[0] - '0');
      version_[1] = static_cast<unsigned char>(v[2] - '0');
      version_[2] = static_cast<unsigned char>(v[3] - '0');
      return Reply();
    }
    if (n == 3 && w[1] == "debug") {
      if (w[2].empty() || w[2].size() > 60) return Reply::Fail("micom debug: a text of 1-60 bytes");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("micom debug " + w[2]);
      // Six bytes of text a frame, from byte 2 to the end.
      for (size_t at = 0; at < w[2].size(); at += 6) {
        // Text fills the frame up to byte 7, so a debug frame has no checksum. Unused bytes stay
        // 0: a text of 8 bytes makes two frames, the second with 2 bytes of text and 4 zeros.
        // These frames are not counted in answers_.
        unsigned char f[8] = {0, 12, 0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < 6 && at + i < w[2].size(); ++i) f[2 + i] = static_cast<unsigned char>(w[2][at + i]);
        Send(f, 8);
      }
      return Reply();
    }
    if ((n == 2 || n == 3) && (w[1] == "silent" || w[1] == "badsum" || w[1] == "wrongid" || w[1] == "short")) {
      if (n == 3 && !ToInt(w[2], 1, 1000000, &count)) return Reply::Fail("micom " + w[1] + " [N]: N 1-1000000");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("micom " + w[1] + " " + std::to_string(count));
      // Replaces a fault still running, its remaining count included.
      fault_ = w[1];
      faults_left_ = count;
      return Reply();
    }
    if (n == 3 && w[1] == "nack") {
      bool known = false;
      for (const char* s : kSteps) known = known || w[2] == s;
      if (!known) return Reply::Fail("micom nack: sync, get, write, address, data, go or goaddress");
      SIM_COMMAND_LOCK(board_);
      board_.LogCommand("micom nack " + w[2]);
      // One step is held at a time, and a later command replaces it. It stays until Answer reaches
      // that step, even across command mode.
      nack_ = w[2];
      return Reply();
    }
    if (n == 2 && w[1] == "image") {
      SIM_COMMAND_LOCK(board_);
      Json j;
      j.Set("length", static_cast<int>(image_.size())).Set("sha256", Sha256(image_));
      return Reply::Data("image", j.Text());
    }
    if (n == 3 && w[1] == "image") {
      if (w[2].empty() || w[2][0] != '/') return Reply::Fail("micom image FILE: an absolute host path");
      SIM_COMMAND_LOCK(board_);
      std::ofstream out(w[2], std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
      if (!out) return Reply::Fail("micom image: cannot write \"" + w[2] + "\"");
      return Reply();
    }
    return Reply::Fail(
        "usage: micom version D.DD | micom debug TEXT | micom silent|badsum|wrongid|short [N] | "
        "micom nack STEP | micom image [FILE]");
  }

  void Status(Json* status) const override {
    Json m;
    if (!error_.empty()) m.Set("error", error_);
    m.Set("mode", boot_ ? "bootloader" : "command");
    m.Set("port", settings_);
    m.Set("version", std::to_string(version_[0]) + "." + std::to_string(version_[1]) + std::to_string(version_[2]));
    m.Set("frames", frames_).Set("answers", answers_);
    Json regs;
    for (const auto& kv : regs_) regs.Set(std::to_string(kv.first).c_str(), static_cast<int>(kv.second));
    m.Set("registers", std::move(regs));
    // fault_ keeps its last name when the count runs out, so the count decides whether it is
    // shown.
    m.Set("fault", faults_left_ > 0 ? fault_ : std::string("none"));
    m.Set("image", static_cast<int>(image_.size()));
    status->Set("micom", std::move(m));
  }

 private:
  // The line's settings as the board set them: the pseudo-terminal's, with
  // the parity the board layer noted (a pseudo-terminal holds none).
  void ReadSettings() {
    std::string text = line_.Settings(board_);
    // With no settings to read, the last known ones stay in force.
    if (text.empty()) return;
    if (text != settings_) {
      settings_ = text;
      Json f;
      f.Set("what", "port").Set("settings", text);
      board_.Emit("micom", std::move(f));
    }
  }

  void Send(const unsigned char* bytes, size_t n) {
    // "micom debug" can get here although the line never opened.
    if (line_.master() < 0) return;
    ssize_t done = write(line_.master(), bytes, n);
    (void)done;
  }

  void Byte(unsigned char b) {
    // Looked up for each byte: a frame with command 11 switches the mode in the middle of a chunk,
    // and the bytes after it already go to the boot loader.
    if (boot_) return BootByte(b);
    // A frame on a line set with parity is garbage to the microcontroller.
    if (settings_.find('N') == std::string::npos) {
      // The search is for a capital N, so the initial "none" does not pass either: bytes are
      // dropped until real settings have been read.
      Ignored("frame byte with parity set");
      return;
    }
    in_.push_back(b);
    // Frames have no start mark. They are cut every 8 bytes, counted from when in_ was last empty.
    if (in_.size() < 8) return;
    unsigned char f[8];
    std::copy(in_.begin(), in_.begin() + 8, f);
    in_.clear();
    Frame(f);
  }

  void Ignored(const std::string& why) {
    // Called for each dropped byte, so a run of them makes one event. Accepted bytes do not reset
    // the reason: it is reported again only after the other one has been.
    if (why == last_ignored_) return;
    last_ignored_ = why;
    Json e;
    e.Set("what", "ignored").Set("why", why).Set("port", settings_);
    board_.Emit("micom", std::move(e));
  }

  void Frame(const unsigned char* f) {
    // Counts frames with a bad checksum or an unknown command too; answers_ counts only what was
    // sent.
    ++frames_;
    Json e;
    e.Set("what", "frame").Set("frame", HexBytes(f, 8));
    if (Checksum(f) != f[7]) {
      e.Set("answer", "none: bad checksum");
      board_.Emit("micom", std::move(e));
      return;
    }
    // The answer repeats the request's first four bytes, with the results at zero until the
    // command fills them in.
    unsigned char a[8] = {f[0], f[1], f[2], f[3], 0, 0, 0, 0};
    bool enter_boot = false;
    switch (f[1]) {
      case 1:
        a[4] = version_[0];
        a[5] = version_[1];
        a[6] = version_[2];
        break;
      case 2:
        // Register 3 is made from the board at each read. A write to it is kept in regs_ and shown
        // in the status, but never read back here.
        if (f[2] == 3) {
          a[3] = InputStatus();
          // A negative temperature goes out in two's complement: -5 is 0xFB.
          a[4] = static_cast<unsigned char>(static_cast<signed char>(Temperature()));
        } else {
          // Reading a register never written gives 0 and also creates its entry, so it appears in
          // the status from then on.
          a[3] = regs_[f[2]];
        }
        break;
      case 3:
        regs_[f[2]] = f[3];
        break;
      case 11:
        enter_boot = true;
        break;
      default:
        // Commands 4 to 10 and 12 fall through to a plain answer with zero results. Command 0 and
        // those above 12 get none, and return before a requested fault is used up.
        if (f[1] == 0 || f[1] > 12) {
          e.Set("answer", "none: unknown command");
          board_.Emit("micom", std::move(e));
          return;
        }
        break;
    }
    a[7] = Checksum(a);
    size_t len = 8;
    if (faults_left_ > 0) {
      --faults_left_;
      if (fault_ == "silent") len = 0;
      if (fault_ == "badsum") a[7] ^= 0x5A;
      if (fault_ == "wrongid") {
        // The checksum is made anew, so the id is the only thing wrong with the answer. Id 255
        // becomes 0.
        a[0] = static_cast<unsigned char>(a[0] + 1);
        a[7] = Checksum(a);
      }
      if (fault_ == "short") len = 4;
      e.Set("fault", fault_);
    }
    // The event first: whoever has the answer finds the frame logged.
    e.Set("answer", len ? HexBytes(a, len) : std::string("none"));
    board_.Emit("micom", std::move(e));
    if (len > 0) {
      Send(a, len);
      ++answers_;
    }
    // Only after the answer, which still belongs to command mode. The switch happens even when a
    // fault kept the answer back.
    if (enter_boot) {
      boot_ = true;
      boot_state_ = kWaitSync;
      image_.clear();
      in_.clear();
      Step("bootloader", "entered");
    }
  }

  int InputStatus() const {
    int s = 0;
    if (board_.supply_present) s |= 0x01;
    // Ignition counts only with the supply present. Supply, ignition and a pressed event key
    // together give 0x0B.
    if (board_.ign_switch && board_.supply_present) s |= 0x02;
    const KeyInfo* key = FindBoardKey("event");
    // The line is 0 while the key is pressed. An absent line reads below 0 and so counts as not
    // pressed.
    if (key && board_.LineValue(key->line) == 0) s |= 0x08;
    return s;
  }

  int Temperature() const {
    std::string text;
    long milli = 0;
    if (!board_.ReadBoardFile(kThermalZone0, &text) || !ParseNumber(Trim(text), &milli)) return 0;
    // The division drops the fraction towards zero, then the value is held to what one signed byte
    // can carry: 45300 gives 45, 150000 gives 127. An unreadable file gives 0.
    long c = milli / 1000;
    return static_cast<int>(c < -128 ? -128 : c > 127 ? 127 : c);
  }

  // ---- the boot loader ----
  enum BootState { kWaitSync, kWaitCommand, kWaitAddress, kWaitData, kWaitGoAddress };

  // A negative addr leaves the address out of the event.
  void Step(const std::string& step, const std::string& result, long addr = -1) {
    Json e;
    e.Set("what", "bootloader").Set("step", step).Set("result", result);
    if (addr >= 0) {
      char text[24];
      snprintf(text, sizeof(text), "0x%lx", addr);
      e.Set("address", text);
    }
    board_.Emit("micom", std::move(e));
  }

  // ACK, or NACK once when the step was asked to fail.
  bool Answer(const char* step, long addr = -1) {
    bool nack = nack_ == step;
    // Cleared at once, so the sender's next try at this step succeeds. Callers move to the next
    // state only when the result is true.
    if (nack) nack_.clear();
    unsigned char b = nack ? kNack : kAck;
    Step(step, nack ? "nack (asked)" : "ack", addr);
    Send(&b, 1);
    return !nack;
  }

  // For input that is really wrong. It drops what was collected and waits for a new command, and
  // leaves a refusal asked for by "micom nack" pending.
  void Refuse(const char* step, const std::string& why) {
    unsigned char b = kNack;
    Step(step, "nack: " + why);
    Send(&b, 1);
    boot_state_ = kWaitCommand;
    in_.clear();
  }

  void BootByte(unsigned char b) {
    if (settings_.find('E') == std::string::npos) {
      Ignored("boot-loader byte without even parity");
      return;
    }
    if (boot_state_ == kWaitSync) {
      if (b != 0x7F) return;
      // After a requested nack the state stays, so the sender can send 0x7F again.
      if (Answer("sync")) boot_state_ = kWaitCommand;
      return;
    }
    in_.push_back(b);
    switch (boot_state_) {
      case kWaitCommand: {
        if (in_.size() < 2) return;
        unsigned char c = in_[0], x = in_[1];
        in_.clear();
        if (c == 0x7F) return (void)Answer("sync");
        // A command comes with its complement: 0x31 must be followed by 0xCE.
        if (static_cast<unsigned char>(c ^ x) != 0xFF) return Refuse("command", "complement");
        if (c == 0x00) {
          if (!Answer("get")) return;
          // The leading 11 is one less than the 12 bytes it announces: 0x31 and the eleven
          // commands. The ACK before them came from Answer, and a second one closes the list.
          std::vector<unsigned char> out = {static_cast<unsigned char>(sizeof(kBootCommands)), 0x31};
          out.insert(out.end(), kBootCommands, kBootCommands + sizeof(kBootCommands));
          out.push_back(kAck);
          Send(out.data(), out.size());
        } else if (c == 0x31) {
          if (Answer("write")) boot_state_ = kWaitAddress;
        } else if (c == 0x21) {
          if (Answer("go")) boot_state_ = kWaitGoAddress;
        } else {
          Refuse("command", "unknown " + HexByte(c));
        }
        return;
      }
      case kWaitAddress:
      case kWaitGoAddress: {
        // Four address bytes, highest first, then their XOR: 00 00 89 00 is followed by 89.
        if (in_.size() < 5) return;
        bool go = boot_state_ == kWaitGoAddress;
        const char* step = go ? "goaddress" : "address";
        if (Xor(in_.data(), 4) != in_[4]) return Refuse(step, "address checksum");
        unsigned addr = (unsigned(in_[0]) << 24) | (unsigned(in_[1]) << 16) | (unsigned(in_[2]) << 8) | in_[3];
        in_.clear();
        // The first test also keeps the subtraction from wrapping below zero. Accepted are 0x8900
        // up to 0x1088FF.
        if (addr < kLoadAddress || addr - kLoadAddress >= kImageMax) return Refuse(step, "address " + std::to_string(addr));
        if (!Answer(step, static_cast<long>(addr))) {
          boot_state_ = kWaitCommand;
          return;
        }
        // Nothing is run: the address is only checked, and the device returns to command mode.
        // image_ stays, so "micom image" can still fetch it.
        if (go) {
          boot_ = false;
          Step("run", "image of " + std::to_string(image_.size()) + " bytes");
          return;
        }
        address_ = addr;
        boot_state_ = kWaitData;
        return;
      }
      case kWaitData: {
        // The count byte is one less than the number of data bytes, so 0xFF means 256. With the
        // count and the XOR that block takes 258 bytes.
        size_t len = size_t(in_[0]) + 1;
        if (in_.size() < len + 2) return;
        // The XOR covers the count byte as well as the data.
        if (Xor(in_.data(), len + 1) != in_[len + 1]) return Refuse("data", "block checksum");
        Json block;
        block.Set("what", "block").Set("bytes", static_cast<int>(len)).Set("xor", HexByte(in_[len + 1]));
        board_.Emit("micom", std::move(block));
        size_t off = address_ - kLoadAddress;
        // Tested before Answer clears nack_, so a block about to be refused is not stored.
        if (nack_ != "data") {
          // The image only grows. A gap is filled with zeros and a repeated block overwrites in
          // place: 256 bytes sent first to 0x8A00 make an image of 512, the first half zero.
          if (image_.size() < off + len) image_.resize(off + len, 0);
          std::copy(in_.begin() + 1, in_.begin() + 1 + static_cast<long>(len), image_.begin() + static_cast<long>(off));
        }
        in_.clear();
        // Each block needs its own write command and address, whether this one is acknowledged or
        // refused.
        boot_state_ = kWaitCommand;
        Answer("data", static_cast<long>(address_));
        return;
      }
      default:
        in_.clear();
        return;
    }
  }

  SerialPty line_;
  std::string error_;
  std::string settings_ = "none";
  std::string last_ignored_;
  // Bytes of the unfinished frame or boot-loader message. Both modes share it, so it is emptied
  // when the mode changes.
  std::vector<unsigned char> in_;
  unsigned char version_[3] = {1, 2, 3};
  std::map<int, unsigned char> regs_;
  std::string fault_ = "none";
  int faults_left_ = 0;
  std::string nack_;
  long frames_ = 0, answers_ = 0;
  // The boot loader.
  bool boot_ = false;
  BootState boot_state_ = kWaitSync;
  unsigned address_ = kLoadAddress;
  std::vector<unsigned char> image_;
};

const RegisterDevice kMicrocontroller({"micom", 96, nullptr, {"micom"}, &MakeDevice<Microcontroller>, {}});

}  // namespace

}  // namespace sim
