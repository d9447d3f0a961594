// A receiver of one stream's IEEE 1722 packets on a raw packet socket, for
// the tests and the acceptance program: it joins the fragments of each frame
// by sequence and M bit and counts the gaps in the sequence.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mediat {

class AvtpReceiver {
 public:
  AvtpReceiver() = default;
  ~AvtpReceiver();
  AvtpReceiver(const AvtpReceiver&) = delete;
  AvtpReceiver& operator=(const AvtpReceiver&) = delete;

  // Listens on the host interface (empty: all of them) for the stream id.
  // false with *error set; *no_permission when raw sockets are not allowed.
  bool Start(const std::string& interface, uint64_t stream_id, std::string* error, bool* no_permission);
  void Stop();

  // Waits up to 60 s for n whole frames.
  bool WaitForFrames(size_t n);
  std::vector<std::vector<uint8_t>> Frames();
  size_t packets();  // of the stream
  size_t gaps();     // sequence numbers missed

 private:
  void Run();

  int fd_ = -1;
  uint64_t stream_id_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<uint8_t> current_;
  size_t packets_ = 0, gaps_ = 0;
  bool have_sequence_ = false;
  uint8_t last_sequence_ = 0;
};

// The stream id a sink with that channel gets on the loopback interface.
uint64_t LoopbackStreamId(uint16_t channel);

}  // namespace mediat
