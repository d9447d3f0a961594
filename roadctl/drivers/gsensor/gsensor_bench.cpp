// One sampling pass of the G-sensor (the 6-byte sample read through the
// simulator's bus socket, then the ring and the 100-sample evaluation)
// against a plain seqpacket socketpair round trip of the same sizes. Both
// report their share of the 10 ms sample period ("of_period").
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "board/board.h"
#include "drivers/base/driver.h"
#include "drivers/gsensor/gsensor.h"
#include "libcomponent/libcomponent.h"
#include "sim/board.h"

namespace {

// Measures what one G-sensor sample costs and sets it beside a bare socket round trip, so the
// driver's own share shows. Both loops run without the driver's thread and turn their time into a
// fraction of the sample period through OfPeriod.
constexpr double kPeriodSeconds = 0.010;

// The rate flag gives 0.010 x iterations / time, and the inversion makes that time per iteration
// over 10 ms: a 50 us pass reports 0.005.
benchmark::Counter OfPeriod() {
  return benchmark::Counter(kPeriodSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Starts a real thread that ends at once: the driver has something to join, but no Pass competes
// with the measured loop.
int IdleThread(pthread_t* t, const pthread_attr_t* a, void* (*)(void*), void*) {
  return pthread_create(t, a, [](void*) -> void* { return nullptr; }, nullptr);
}

void BM_SocketpairRoundTrip(benchmark::State& state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread peer([fd = fds[1]] {
    unsigned char in[64], out[16] = {};
    while (recv(fd, in, sizeof(in), 0) > 0)
      if (send(fd, out, sizeof(out), MSG_NOSIGNAL) < 0) break;
  });
  unsigned char request[32] = {}, answer[64];
  for (auto _ : state) {
    if (send(fds[0], request, sizeof(request), MSG_NOSIGNAL) < 0 || recv(fds[0], answer, sizeof(answer), 0) <= 0) {
      state.SkipWithError("round trip");
      break;
    }
  }
  // Ends the peer's blocking recv; without it the join would hang.
  shutdown(fds[0], SHUT_RDWR);
  peer.join();
  close(fds[0]);
  close(fds[1]);
  state.counters["of_period"] = OfPeriod();
}
// Real time, because the peer's work is not in this thread's CPU time.
BENCHMARK(BM_SocketpairRoundTrip)->UseRealTime();

void BM_GsensorSamplingPass(benchmark::State& state) {
  sim::BoardOptions o;
  o.serve_control = false;
  o.standin_exe = std::string(BB_BIN_DIR) + "/boardsim";
  auto board = std::make_unique<sim::Board>(o);
  if (!board->ok()) {
    state.SkipWithError(board->error().c_str());
    return;
  }
  BoardSetRootForTest(board->root());
  SystemMessageInit(43214321, "bench");
  // Must precede the constructor, which starts the thread.
  DriverSetThreadCreateForTest(IdleThread);
  {
    CGsensor gs(2, "Gsensor Driver");
    if (gs.Gsensor_Init() != CGsensor::kChipBMA253) state.SkipWithError("no BMA253");
    gs.Enable();
    gs.SetRecordMode(0);
    ACC acc{0, 0, 0};
    for (auto _ : state) {
      // The first 99 passes only fill the ring; evaluation starts with the 100th.
      if (gs.Gsensor_Read(&acc)) gs.TakeSample(acc);
    }
  }
  DriverSetThreadCreateForTest(nullptr);
  SystemMessageRemove();
  board.reset();
  BoardSetRootForTest("");
  state.counters["of_period"] = OfPeriod();
}
BENCHMARK(BM_GsensorSamplingPass)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
