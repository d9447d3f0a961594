// GpsProcess over the reads of sim/gps/drive_loop.nmea, one sentence a read,
// against a plain reference that splits the same text with strtok and only
// checks each "$...*hh" checksum; both over the clean file and over a mix in
// which every second read is malformed. Rates in sentences per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "drivers/gps/gps.h"

namespace {

std::vector<std::string> LoadReads() {
  std::vector<std::string> reads;
  std::ifstream in(std::string(BB_SOURCE_DIR) + "/sim/gps/drive_loop.nmea");
  std::string line;
  while (std::getline(in, line)) reads.push_back(line + "\n");
  return reads;
}

// Every second read spoilt, in turn: a flipped checksum, cut before its
// star, a byte of line noise, lower-case hex.
std::vector<std::string> MixReads() {
  std::vector<std::string> reads = LoadReads();
  for (size_t i = 1; i < reads.size(); i += 2) {
    std::string& r = reads[i];
    size_t star = r.find('*');
    if (star == std::string::npos) continue;
    switch ((i / 2) % 4) {
      case 0: r[star + 1] = r[star + 1] == '0' ? '1' : '0'; break;
      case 1: r.resize(star); break;
      case 2: r[star / 2] = static_cast<char>(0xb5); break;
      default: r[star + 1] = 'a'; r[star + 2] = 'b'; break;
    }
  }
  return reads;
}

// The driver's rejection lines go to /dev/null while it runs.
class QuietStdout {
 public:
  QuietStdout() {
    fflush(stdout);
    saved_ = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

void RunGps(benchmark::State& state, const std::vector<std::string>& reads) {
  if (reads.empty()) {
    state.SkipWithError("no sim/gps/drive_loop.nmea");
    return;
  }
  CGps gps(3, "GPS Driver");
  gps.Disable();
  QuietStdout quiet;
  int rmc = 0;
  for (auto _ : state) {
    for (const std::string& r : reads) rmc += gps.GpsProcess(r.data(), static_cast<int>(r.size()));
  }
  benchmark::DoNotOptimize(rmc);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * reads.size()));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The reference: strtok over one copy of each read, then the checksum alone.
void RunStrtok(benchmark::State& state, const std::vector<std::string>& reads) {
  if (reads.empty()) {
    state.SkipWithError("no sim/gps/drive_loop.nmea");
    return;
  }
  char buf[kGpsBufferSize];
  int good = 0;
  for (auto _ : state) {
    for (const std::string& r : reads) {
      size_t n = r.size() < sizeof(buf) - 1 ? r.size() : sizeof(buf) - 1;
      memcpy(buf, r.data(), n);
      buf[n] = '\0';
      char* save = nullptr;
      for (char* s = strtok_r(buf, "\r\n", &save); s; s = strtok_r(nullptr, "\r\n", &save)) {
        if (*s != '$') continue;
        char* star = strchr(s, '*');
        if (!star || HexDigit(star[1]) < 0 || HexDigit(star[2]) < 0) continue;
        unsigned x = 0;
        for (char* p = s + 1; p < star; ++p) x ^= static_cast<unsigned char>(*p);
        good += x == static_cast<unsigned>(HexDigit(star[1]) * 16 + HexDigit(star[2]));
      }
    }
  }
  benchmark::DoNotOptimize(good);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * reads.size()));
}

void BM_GpsProcess_DriveLoop(benchmark::State& state) { RunGps(state, LoadReads()); }
void BM_StrtokChecksum_DriveLoop(benchmark::State& state) { RunStrtok(state, LoadReads()); }
void BM_GpsProcess_HalfMalformed(benchmark::State& state) { RunGps(state, MixReads()); }
void BM_StrtokChecksum_HalfMalformed(benchmark::State& state) { RunStrtok(state, MixReads()); }

BENCHMARK(BM_GpsProcess_DriveLoop);
BENCHMARK(BM_StrtokChecksum_DriveLoop);
BENCHMARK(BM_GpsProcess_HalfMalformed);
BENCHMARK(BM_StrtokChecksum_HalfMalformed);

}  // namespace

BENCHMARK_MAIN();
