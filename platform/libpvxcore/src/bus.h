// The bus of one pipe: messages in posting order to the handler, on one
// thread of the bus's own, with no lock held while the handler runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "libpvxcore/libpvxcore.h"

namespace pvx {

class Bus {
 public:
  Bus() = default;
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Starts the thread; pipe is what the handler is given.
  bool Start(pvx_pipe* pipe, const std::string& name);
  void SetHandler(pvx_bus_handler handler, void* user);
  void Post(uint32_t param, const std::string& text, int32_t code, const std::string& str);
  // Delivers what is queued and ends the thread. Not from the bus thread.
  void Shutdown();

 private:
  struct Message {
    uint32_t param;
    std::string text;
    int32_t code;
    std::string str;
  };
  void Main();
  void Deliver(const Message& m, pvx_bus_handler handler, void* user);

  pvx_pipe* pipe_ = nullptr;
  std::string name_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<Message> queue_;
  pvx_bus_handler handler_ = nullptr;
  void* user_ = nullptr;
  bool quit_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace pvx
