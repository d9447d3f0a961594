// For tests that step a driver's passes themselves: the driver's thread is
// created but returns at once, the driver's posts of type 100 are read from
// the private queue, and the board root is a fresh one of the test.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

#include "app_testkit.h"
#include "drivers/base/driver.h"
#include "libcomponent/libcomponent.h"

namespace drvtest {

inline int IdleThread(pthread_t* t, const pthread_attr_t* a, void* (*)(void*), void*) {
  return pthread_create(t, a, [](void*) -> void* { return nullptr; }, nullptr);
}

struct Post {
  int id;
  int p1;
  bool operator==(const Post& o) const { return id == o.id && p1 == o.p1; }
};

inline std::ostream& operator<<(std::ostream& os, const Post& p) {
  char text[48];
  snprintf(text, sizeof(text), "{%d, 0x%08x}", p.id, p.p1);
  return os << text;
}

class SteppedDriverTest : public ::testing::Test {
 protected:
  SteppedDriverTest() {
    DriverSetThreadCreateForTest(IdleThread);
    SystemMessageInit(43214321, "RoadCtl");
  }
  ~SteppedDriverTest() override {
    SystemMessageRemove();
    DriverSetThreadCreateForTest(nullptr);
  }
  // The posts since the last call.
  std::vector<Post> Posts() {
    std::vector<Post> out;
    SYSTEM_MESSAGE m;
    while (SystemMessageReceive(&m, 100, 1) > 0) {
      out.push_back({m.id, m.param1});
      bbMemFree(m.payload);
    }
    return out;
  }
  ctltest::AppTestBoard board_;
};

}  // namespace drvtest
