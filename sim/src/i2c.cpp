// The I2C buses (i2c.h): the bus nodes, the thread that serves them, the
// transfer through the chips, failures on demand, events and status.
#include "i2c.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_i2c.h"
#include "board/board_sim_i2c.h"
#include "board/host_file.h"
#include "device.h"
#include "sim_log.h"

namespace sim {

namespace {

// Names the errors that a transfer sets itself; a chip may return others, which show up as
// "error".
const char* ErrnoName(int err) {
  switch (err) {
    case ENXIO: return "ENXIO";
    case EIO: return "EIO";
    case EINVAL: return "EINVAL";
    default: return "error";
  }
}

// The messages of a transfer as text: "w0x32[01 02] r0x32(7)".
std::string Shape(const std::vector<SimI2cWireMsg>& msgs, const uint8_t* written) {
  // The data of all write messages lies back to back in written, so only a write moves the pointer
  // on; a read has just its length to show.
  std::string s;
  for (const SimI2cWireMsg& m : msgs) {
    if (!s.empty()) s += ' ';
    if (m.flags & kBoardI2cRead) {
      s += "r" + HexByte(m.addr) + "(" + std::to_string(m.len) + ")";
      continue;
    }
    s += "w" + HexByte(m.addr) + "[" + HexBytes(written, m.len) + "]";
    written += m.len;
  }
  return s;
}

// Packs the head as raw bytes, followed by the data only on success: after an error the client
// gets no half-filled read buffer.
std::string Answer(int error, int done, const std::vector<uint8_t>& bytes = {}) {
  SimI2cAnswerHead h{kSimI2cMagic, error, done};
  std::string a(reinterpret_cast<const char*>(&h), sizeof(h));
  if (error == 0) a.append(bytes.begin(), bytes.end());
  return a;
}

// An address as "0x32" or decimal, 0 to 127.
bool ParseAddress(const std::string& text, int* out) {
  // strtol would also take blanks or a sign, as in "0x-5", so the first character after the prefix
  // must be a hex digit. The test of *end refuses trailing text.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    char* end = nullptr;
    long v = strtol(text.c_str() + 2, &end, 16);
    if (*end || v < 0 || v > 127 || !isxdigit(static_cast<unsigned char>(text[2]))) return false;
    *out = static_cast<int>(v);
    return true;
  }
  return ToInt(text, 0, 127, out);
}

// Resetting to -1 makes a second call harmless, even if the number has since been given to another
// file.
void Close(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

std::string I2cNode(int bus) { return "/dev/i2c-" + std::to_string(bus); }

// Builds the bus list afresh, so chips attached earlier are gone. After a failure the sockets
// opened so far stay in i2c_buses and the pipe in i2c_wake, where StopI2c finds and closes them.
bool Board::Impl::StartI2c() {
  i2c_buses.clear();
  for (int n : kI2cBusNumbers) {
    I2cBus b;
    b.number = n;
    i2c_buses.push_back(b);
  }
  if (pipe2(i2c_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot serve the I2C buses: ") + strerror(errno);
    return false;
  }
  HostMakeFolders(HostOf("/dev"), 0755);
  for (I2cBus& b : i2c_buses) {
    std::string path = HostOf(I2cNode(b.number));
    struct sockaddr_un addr;
    int dir_fd = -1;
    // A socket file left from an earlier run would make bind fail with "address in use".
    unlink(path.c_str());
    // SOCK_SEQPACKET keeps packet borders, so one recv yields one whole request and no framing is
    // needed.
    b.listen_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    bool ok = b.listen_fd >= 0 && SimI2cAddress(path, &addr, &dir_fd) &&
              bind(b.listen_fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == 0 &&
              listen(b.listen_fd, 16) == 0;
    // Saved at once, since the close below may change errno before the message is built.
    int saved = errno;
    if (dir_fd >= 0) close(dir_fd);
    if (!ok) {
      error = "cannot serve " + path + ": " + strerror(saved);
      return false;
    }
  }
  return true;
}

// The order matters: wake the thread, join it, and only then close the descriptors it polls and
// clear the lists it walks. A repeated call finds nothing left to close or join.
void Board::Impl::StopI2c() {
  if (i2c_wake[1] >= 0) {
    ssize_t w = write(i2c_wake[1], "x", 1);
    (void)w;
  }
  if (i2c_thread.joinable()) i2c_thread.join();
  for (I2cClient& c : i2c_clients) Close(&c.fd);
  i2c_clients.clear();
  for (I2cBus& b : i2c_buses) {
    // A bus that got no socket keeps its path untouched.
    if (b.listen_fd < 0) continue;
    Close(&b.listen_fd);
    unlink(HostOf(I2cNode(b.number)).c_str());
  }
  for (int& fd : i2c_wake) Close(&fd);
}

// Only the low 7 bits of the address count, so 0xB2 lands on 0x32, and a second chip there
// replaces the first. The bus stores the bare pointer: the chip must stay alive as long as
// transfers can reach it.
void Board::Impl::AttachI2c(int bus, int addr, I2cChip* chip) {
  for (I2cBus& b : i2c_buses) {
    if (b.number != bus) continue;
    b.chips[addr & 0x7f] = chip;
    return;
  }
  kSimLog.Print(-1, "AttachI2c: the board has no I2C bus %d\n", bus);
}

void Board::Impl::I2cLoop() {
  std::vector<uint8_t> packet(kSimI2cMaxPacket + 1);
  while (!stopping.load()) {
    std::vector<struct pollfd> fds;
    // The order is wake pipe, listeners, clients, and the index sums below depend on it: with two
    // buses, client 0 is fds[3].
    fds.push_back({i2c_wake[0], POLLIN, 0});
    for (const I2cBus& b : i2c_buses) fds.push_back({b.listen_fd, POLLIN, 0});
    for (const I2cClient& c : i2c_clients) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      kSimLog.Print(-1, "I2cLoop: poll: %s\n", strerror(errno));
      return;
    }
    // The wake byte is never read; any event on the pipe ends the thread.
    if (fds[0].revents) return;
    for (size_t i = 0; i < i2c_buses.size(); ++i) {
      if (!fds[1 + i].revents) continue;
      int fd = accept4(i2c_buses[i].listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) i2c_clients.push_back({fd, i});
    }
    // The clients polled this round; those accepted just now come next round.
    size_t polled = fds.size() - 1 - i2c_buses.size();
    std::vector<I2cClient> kept;
    for (size_t i = 0; i < i2c_clients.size(); ++i) {
      I2cClient c = i2c_clients[i];
      short ev = i < polled ? fds[1 + i2c_buses.size() + i].revents : 0;
      if (!ev) {
        kept.push_back(c);
        continue;
      }
      // MSG_TRUNC returns the packet's real length even if it didn't fit the buffer, which lets
      // TransferI2c refuse it by size before looking inside.
      ssize_t n = recv(c.fd, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        kept.push_back(c);
        continue;
      }
      // Zero means that the client has hung up; dropping it from kept forgets it.
      if (n <= 0) {
        close(c.fd);
        continue;
      }
      std::string answer = TransferI2c(c.bus, packet.data(), static_cast<size_t>(n));
      // MSG_NOSIGNAL turns a vanished client into an error instead of SIGPIPE. With MSG_DONTWAIT a
      // client that doesn't collect its answers is dropped rather than holding up the other buses.
      if (send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
        close(c.fd);
        continue;
      }
      kept.push_back(c);
    }
    i2c_clients.swap(kept);
  }
}

// A packet is the head, then head.count message records, then the bytes of all writes. Everything
// is measured before the lock is taken and before a chip is called, so a malformed request changes
// no state. bus_index is the position in i2c_buses, not the bus number.
std::string Board::Impl::TransferI2c(size_t bus_index, const uint8_t* packet, size_t size) {
  SimI2cRequestHead head;
  if (size > kSimI2cMaxPacket || size < sizeof(head)) return Answer(EINVAL, 0);
  memcpy(&head, packet, sizeof(head));
  size_t at = sizeof(head);
  if (head.magic != kSimI2cMagic || head.count < 1 || head.count > static_cast<uint32_t>(kSimI2cMaxMessages) ||
      size < at + head.count * sizeof(SimI2cWireMsg))
    return Answer(EINVAL, 0);
  std::vector<SimI2cWireMsg> msgs(head.count);
  size_t wrote = 0, read = 0;
  for (SimI2cWireMsg& m : msgs) {
    memcpy(&m, packet + at, sizeof(m));
    at += sizeof(m);
    (m.flags & kBoardI2cRead ? read : wrote) += m.len;
  }
  // The write bytes must fill the rest of the packet exactly, and the read total is capped before
  // it sizes a buffer.
  if (size != at + wrote || read > kSimI2cMaxBytes) return Answer(EINVAL, 0);
  const uint8_t* written = packet + at;
  std::string shape = Shape(msgs, written);
  std::vector<uint8_t> bytes(read);

  // Held to the end, so messages of two transfers never mix; the chips are therefore called with
  // mu locked.
  std::lock_guard<std::mutex> lock(mu);
  I2cBus& bus = i2c_buses[bus_index];
  int error = 0;
  size_t done = 0, in = 0, out = 0;
  // done also steps past the message that failed, so its index is done - 1: if the second of two
  // fails, the loop ends with done at 2 and reports 1.
  for (; done < msgs.size() && error == 0; ++done) {
    const SimI2cWireMsg& m = msgs[done];
    auto f = bus.failing.find(m.addr);
    auto chip = bus.chips.find(m.addr);
    if (f != bus.failing.end()) {
      error = EIO;
      // A count of 3 fails three messages and then removes the entry. The -1 set without a count
      // is not counted down and lasts until "off".
      if (f->second > 0 && --f->second == 0) bus.failing.erase(f);
    } else if (chip == bus.chips.end()) {
      error = ENXIO;
    } else if (m.flags & kBoardI2cRead) {
      error = chip->second->I2cRead(bus.number, m.addr, bytes.data() + out, m.len);
      out += m.len;
    } else {
      // The last argument tells the chip whether another message of the same transfer follows.
      error = chip->second->I2cWrite(bus.number, m.addr, written + in, m.len, done + 1 < msgs.size());
      in += m.len;
    }
  }
  bus.last = shape;
  // The last message decides: a register write followed by a read counts as a read. Successful
  // reads leave here without an event; writes and failures emit one.
  bool reading = msgs.back().flags & kBoardI2cRead;
  if (error == 0 && reading) {
    ++bus.reads;
    return Answer(0, static_cast<int>(done), bytes);
  }
  Json f;
  f.Set("bus", bus.number).Set("msgs", shape);
  if (error != 0) {
    ++bus.fails;
    f.Set("what", "fail").Set("error", ErrnoName(error)).Set("at", static_cast<int>(done - 1));
  } else {
    ++bus.writes;
    f.Set("what", "write");
  }
  Emit("i2c", std::move(f));
  return error ? Answer(error, static_cast<int>(done - 1)) : Answer(0, static_cast<int>(done), bytes);
}

Reply Board::Impl::I2cCommand(const std::vector<std::string>& w) {
  const char kUsage[] = "usage: i2c | i2c fail BUS ADDR [N|off]";
  if (w.size() == 1) {
    SIM_COMMAND_LOCK(*this);
    return Reply::Data("i2c", I2cStatus().Text());
  }
  // The count stays -1 when the command gives none, which means failing until "off".
  int bus = 0, addr = 0, count = -1;
  if (w.size() < 4 || w.size() > 5 || w[1] != "fail" || !ToInt(w[2], 0, 1000, &bus) || !ParseAddress(w[3], &addr))
    return Reply::Fail(kUsage);
  bool off = w.size() == 5 && w[4] == "off";
  if (w.size() == 5 && !off && !ToInt(w[4], 1, 1000000, &count)) return Reply::Fail(kUsage);
  // Covers the search and the change, since transfers on the I2C thread use the same failing
  // table.
  SIM_COMMAND_LOCK(*this);
  for (I2cBus& b : i2c_buses) {
    if (b.number != bus) continue;
    std::string text = "i2c fail " + std::to_string(bus) + " " + HexByte(addr);
    if (w.size() == 5) text += " " + w[4];
    // Logged only once the bus is found, with the address in hex form: a decimal 50 appears as
    // 0x32.
    LogCommand(text);
    if (off)
      b.failing.erase(addr);
    else
      b.failing[addr] = count;
    return Reply();
  }
  return Reply::Fail("i2c: the board has no bus " + std::to_string(bus));
}

// Takes no lock itself, so the caller must hold it. Under "failing" each address shows the
// failures still to come, or -1 for no limit.
Json Board::Impl::I2cStatus() const {
  Json all;
  for (const I2cBus& b : i2c_buses) {
    Json j;
    Json chips = Json::Array();
    for (const auto& c : b.chips) chips.Push(HexByte(c.first));
    Json failing;
    for (const auto& f : b.failing) failing.Set(HexByte(f.first).c_str(), f.second);
    j.Set("node", I2cNode(b.number)).Set("chips", std::move(chips)).Set("failing", std::move(failing));
    j.Set("reads", b.reads).Set("writes", b.writes).Set("fails", b.fails).Set("last", b.last);
    all.Set(std::to_string(b.number).c_str(), std::move(j));
  }
  return all;
}

}  // namespace sim
