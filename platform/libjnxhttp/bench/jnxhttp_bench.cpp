// The HTTP server against its references in the same run:
// - a 1 GiB file of random bytes downloaded through the file answer by a
//   libcurl client on loopback, beside read(2) of the same file in 1 MiB
//   blocks (warm cache); with the growth of the process's peak RSS during
//   the downloads (the file is streamed, never loaded);
// - 1,000 small JSON requests, one after the other and from 8 clients at
//   once, through the library and through a bare libmicrohttpd responder.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"
#include "libjnxhttp/libjnxhttp.h"
#include "sim/temp_root.h"

namespace {

// The benchmarks share one Bench, built on first use before the timed loops, which writes the big
// file and starts both servers. BM_ReadFile and BM_DownloadFile move that same file, once by read
// and once over HTTP. BM_JsonLibrary and BM_JsonBare both run Requests and differ just in the base
// URL. Handler and BareHandler return the same JSON bytes, which keeps the two figures comparable.
// Inside Bench the order counts: the board root is set before the file is made and before the
// library's server starts.
constexpr uint64_t kFileBytes = 1ull << 30;
constexpr size_t kBlock = 1 << 20;
constexpr int kRequests = 1000;
// Lies under the document root given to JNX_HttpCreate; the file answer refuses a path outside it.
const char kFile[] = "/mnt/mmc/big.avi";

// A refused answer becomes -1, which the server sends as an empty 400, so BM_DownloadFile sees a
// short download.
int Handler(void* ctx, const char* path) {
  if (strcmp(path, "/file") == 0) return JNX_HttpCtxRespondFile(ctx, kFile, "big.avi") ? 0 : -1;
  return JNX_HttpCtxRespondJson(ctx, "{\"recmode\":1,\"gpsstatus\":0}") ? 0 : -1;
}

enum MHD_Result BareHandler(void*, struct MHD_Connection* c, const char*, const char*, const char*, const char*,
                            size_t*, void** state) {
  // Just its address matters: a non-null state marks the request as seen, so the next call answers
  // it.
  static int first;
  if (!*state) {  // headers only: the body (none) comes next
    *state = &first;
    return MHD_YES;
  }
  static const char kBody[] = "{\"recmode\":1,\"gpsstatus\":0}";
  // The body is static, so it need not be copied; the - 1 leaves out its NUL.
  struct MHD_Response* r =
      MHD_create_response_from_buffer(sizeof kBody - 1, const_cast<char*>(kBody), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
  enum MHD_Result q = MHD_queue_response(c, MHD_HTTP_OK, r);
  // Gives up this function's reference; the queued response keeps its own until it is sent.
  MHD_destroy_response(r);
  return q;
}

// The peak never falls, so a caller has to compare two readings to learn what a step added.
long PeakRssKiB() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The board root with the file, the library's server and the bare one.
struct Bench {
  sim::TempRoot root;
  JNX_HTTP_HANDLE server = nullptr;
  struct MHD_Daemon* bare = nullptr;
  std::string url, bare_url;

  Bench() {
    // Set before the server logs anything, so that the level 1 line per request stays out of the
    // timings.
    setenv("BB_DEBUG_HTTP", "-1", 1);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BoardSetRootForTest(root.path());
    BoardMkdirs("/mnt/mmc");
    MakeFile();
    JNX_HTTP_SETTINGS s = {80, 0, 120000, "/mnt/mmc", 0, 0, &Handler, nullptr};
    server = JNX_HttpCreate(&s);
    std::string address;
    BoardNetTcpAddress(80, &address);
    url = "http://" + address;
    struct sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which is read back below for the URL. One thread
    // per connection matches the library's server.
    bare = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL, 0,
                            nullptr, nullptr, &BareHandler, nullptr, MHD_OPTION_SOCK_ADDR, &sa, MHD_OPTION_END);
    const union MHD_DaemonInfo* info = bare ? MHD_get_daemon_info(bare, MHD_DAEMON_INFO_BIND_PORT) : nullptr;
    bare_url = "http://127.0.0.1:" + std::to_string(info ? info->port : 0);
  }
  ~Bench() {
    if (server) JNX_HttpDestroy(server);
    if (bare) MHD_stop_daemon(bare);
  }
  void MakeFile() {
    int fd = BoardOpen(kFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint32_t> block(kBlock / 4);
    // The fixed seed gives the same bytes in each run.
    std::mt19937 rng(1);
    // 1 GiB in blocks of 1 MiB makes 1024 rounds.
    for (uint64_t done = 0; done < kFileBytes; done += kBlock) {
      for (uint32_t& w : block) w = rng();
      if (write(fd, block.data(), kBlock) != ssize_t(kBlock)) break;
    }
    close(fd);
  }
};

// The local static is built once even when eight benchmark threads arrive together; the others
// wait for it.
Bench& TheBench() {
  static Bench bench;
  return bench;
}

// libcurl takes a return value other than the full size as an error and ends the transfer.
size_t Discard(char*, size_t size, size_t n, void* count) {
  *static_cast<uint64_t*>(count) += size * n;
  return size * n;
}

void BM_ReadFile(benchmark::State& state) {
  // Needed for its side effect: the first call creates the file.
  Bench& b = TheBench();
  std::vector<char> buf(kBlock);
  for (auto _ : state) {
    int fd = BoardOpen(kFile, O_RDONLY);
    uint64_t total = 0;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0) total += uint64_t(n);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
  (void)b;
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DownloadFile(benchmark::State& state) {
  Bench& b = TheBench();
  CURL* curl = curl_easy_init();
  uint64_t got = 0;
  std::string url = b.url + "/file";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
  // Keeps proxy settings of the environment away from the loopback transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Read after the fixture is built, so the memory used to make the file is not counted as growth.
  long before = PeakRssKiB();
  for (auto _ : state) {
    // Discard only adds, so the count starts again for each download.
    got = 0;
    curl_easy_perform(curl);
    if (got != kFileBytes) state.SkipWithError("short download");
  }
  state.counters["peak_rss_growth_MiB"] = double(PeakRssKiB() - before) / 1024.0;
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
  curl_easy_cleanup(curl);
}
// Real time, because the server's share of the work runs on other threads than the benchmark's.
BENCHMARK(BM_DownloadFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// kRequests requests in all, shared by the benchmark's threads; one
// keep-alive connection per thread.
void Requests(benchmark::State& state, const std::string& base) {
  CURL* curl = curl_easy_init();
  uint64_t got = 0;
  std::string url = base + "/getstatus";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // One thread sends all 1000 requests; eight threads send 125 each.
  int mine = kRequests / state.threads();
  for (auto _ : state) {
    for (int i = 0; i < mine; ++i) {
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("request failed");
    }
  }
  // Each thread reports its own share and the library adds them up: 8 times 125 is 1000 per
  // iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * mine);
  curl_easy_cleanup(curl);
}

void BM_JsonLibrary(benchmark::State& state) { Requests(state, TheBench().url); }
void BM_JsonBare(benchmark::State& state) { Requests(state, TheBench().bare_url); }
BENCHMARK(BM_JsonLibrary)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(BM_JsonBare)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(1)->Threads(8);

}  // namespace

BENCHMARK_MAIN();
