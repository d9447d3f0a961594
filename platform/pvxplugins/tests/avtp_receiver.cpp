/*
 * Collects one AVTP stream from a raw packet socket on a thread of its own. Start opens and binds
 * the socket and then launches Run, which passes over foreign packets, joins payloads into the
 * current frame and files it when its last fragment comes. Frames and counters are shared with the
 * callers under one mutex, and WaitForFrames sleeps until Run signals a new frame.
 */
#include "avtp_receiver.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "avtp_packet.h"

namespace mediat {

// The loopback interface has an all-zero hardware address, so its stream ids differ only by
// channel.
uint64_t LoopbackStreamId(uint16_t channel) {
  const uint8_t zero[6] = {};
  return pvxmedia::AvtpStreamId(zero, channel);
}

AvtpReceiver::~AvtpReceiver() { Stop(); }

bool AvtpReceiver::Start(const std::string& interface, uint64_t stream_id, std::string* error,
                         bool* no_permission) {
  *no_permission = false;
  stream_id_ = stream_id;
  fd_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(pvxmedia::kAvtpEthertype));
  if (fd_ < 0) {
    *no_permission = errno == EPERM || errno == EACCES;
    *error = std::string("raw packet socket: ") + strerror(errno);
    return false;
  }
  int size = 16 * 1024 * 1024;
  // SO_RCVBUFFORCE may exceed the system's limit but needs CAP_NET_ADMIN; without it the plain
  // option gives what the limit allows.
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  struct sockaddr_ll at;
  memset(&at, 0, sizeof at);
  at.sll_family = AF_PACKET;
  at.sll_protocol = htons(pvxmedia::kAvtpEthertype);
  // Index 0 binds to all interfaces, so an unknown name, which also gives 0, has to be refused
  // below.
  at.sll_ifindex = interface.empty() ? 0 : int(if_nametoindex(interface.c_str()));
  if ((!interface.empty() && at.sll_ifindex == 0) ||
      bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    *error = "bind to " + interface + ": " + strerror(errno);
    close(fd_);
    fd_ = -1;
    return false;
  }
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Joining before the close keeps Run from polling a closed descriptor. A repeated call, as from
// the destructor, finds nothing left to do.
void AvtpReceiver::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void AvtpReceiver::Run() {
  std::vector<uint8_t> packet(65536);
  while (!stop_) {
    struct pollfd p = {fd_, POLLIN, 0};
    // The 50 ms limit lets the loop notice stop_ when no packets arrive.
    if (poll(&p, 1, 50) <= 0) continue;
    struct sockaddr_ll from;
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // On loopback each packet shows twice: going out and coming in.
    if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING) continue;
    pvxmedia::AvtpFragment f;
    if (!pvxmedia::ParseAvtp(packet.data(), size_t(n), &f) || f.stream_id != stream_id_) continue;
    std::lock_guard<std::mutex> lk(lock_);
    ++packets_;
    if (have_sequence_ && f.sequence != uint8_t(last_sequence_ + 1)) {
      // Counted in 8 bits: with 254 before and 1 now, 1 - 254 - 1 gives 2, for the missed 255 and
      // 0.
      gaps_ += uint8_t(f.sequence - last_sequence_ - 1);
      current_.clear();  // a frame with a hole is not kept
    }
    have_sequence_ = true;
    last_sequence_ = f.sequence;
    current_.insert(current_.end(), f.payload, f.payload + f.size);
    if (f.last) {
      frames_.push_back(std::move(current_));
      current_.clear();
      cv_.notify_all();
    }
  }
}

bool AvtpReceiver::WaitForFrames(size_t n) {
  std::unique_lock<std::mutex> lk(lock_);
  return cv_.wait_for(lk, std::chrono::seconds(60), [&] { return frames_.size() >= n; });
}

std::vector<std::vector<uint8_t>> AvtpReceiver::Frames() {
  std::lock_guard<std::mutex> lk(lock_);
  return frames_;
}

size_t AvtpReceiver::packets() {
  std::lock_guard<std::mutex> lk(lock_);
  return packets_;
}

size_t AvtpReceiver::gaps() {
  std::lock_guard<std::mutex> lk(lock_);
  return gaps_;
}

}  // namespace mediat
