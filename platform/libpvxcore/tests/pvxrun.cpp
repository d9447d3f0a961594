// pvxrun COUNT DUMP: runs the cached test source through a queue and a tee
// into two fake sinks for COUNT buffers, stops, writes the pipe's dump to the
// board path DUMP and says what each sink got and what came back to the
// pools. The plug-in cache is PVX_PLGCACHE_PATH. Exit status 0 when every
// sink got every buffer once, in order, and every buffer is back.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "board/board.h"
#include "libpvxcore/libpvxcore.h"
#include "tee_pipe.h"

namespace {

struct Sink {
  uint32_t count = 0;
  bool in_order = true;
};

std::mutex g_lock;
std::condition_variable g_changed;
bool g_eos = false;

int OnBuffer(void*, void* user, pvx_buffer* buffer) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lk(g_lock);
  if (pvx_buffer_get_sequence(buffer) != sink->count) sink->in_order = false;
  ++sink->count;
  g_changed.notify_all();
  return 0;
}

int OnBus(pvx_pipe*, void*, uint32_t, const char* text, int32_t code, const char* str) {
  if (code < 0) printf("bus: [%s] error %d:%d %s\n", text, PVX_ERROR_CATEGORY(code), PVX_ERROR_DETAIL(code), str);
  std::lock_guard<std::mutex> lk(g_lock);
  if (code == PVX_MSG_EOS) g_eos = true;
  g_changed.notify_all();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s COUNT DUMP\n", argv[0]);
    return 2;
  }
  BoardInit();
  uint32_t count = static_cast<uint32_t>(strtoul(argv[1], nullptr, 10));
  pvx_init(getenv("PVX_PLGCACHE_PATH"));
  Sink got[2];
  pvxt::TeePipeParts t = pvxt::MakeTeePipe("pipe", reinterpret_cast<pvx_func>(&OnBuffer), &got[0], &got[1]);
  pvx_pipe* pipe = t.pipe;
  pvx_pipe_set_bus_handler(pipe, OnBus, nullptr);
  pvxt::SetSourceProperties(t.source, count, 3, 1024);

  int ok = pvx_pipe_set_state(pipe, PVX_STATE_PLAYING) == 0;
  {
    std::unique_lock<std::mutex> lk(g_lock);
    ok = ok && g_changed.wait_for(lk, std::chrono::seconds(60),
                                  [&] { return g_eos && got[0].count >= count && got[1].count >= count; });
  }
  pvx_pipe_set_state(pipe, PVX_STATE_NULL);
  if (pvx_pipe_dump(pipe, argv[2]) != 0) ok = 0;
  pvx_buffer_stats st{};
  pvx_buffer_get_stats(&st);
  for (int i = 0; i < 2; ++i) {
    printf("sink%d %u buffers%s\n", i + 1, got[i].count, got[i].in_order ? " in order" : " OUT OF ORDER");
    ok = ok && got[i].count == count && got[i].in_order;
  }
  printf("pools %u buffers %u free %u\n", st.pools, st.buffers, st.free);
  ok = ok && st.buffers > 0 && st.free == st.buffers;
  pvx_object_delete(pipe);
  pvx_buffer_get_stats(&st);
  printf("after the pipe: pools %u\n", st.pools);
  pvx_deinit();
  return ok && st.pools == 0 ? 0 : 1;
}
