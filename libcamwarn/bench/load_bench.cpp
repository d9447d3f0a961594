// Loading a database at the format's ceiling of 65,535 cameras: the whole
// load (read, CRC, conversion, two sorts and the grids) against reading the
// file alone and against the CRC alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "camdb_file.h"
#include "camwarn/camwarn.h"

namespace {

// A 65,535-camera file in a temporary folder, made once.
const std::string& CeilingFile() {
  // The lambda runs on the first call only, so the benchmarks share one file and later calls just
  // return its path.
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "camwarn-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and dir
    // holds the real name afterwards.
    if (!mkdtemp(dir.data())) abort();
    std::string file = dir + "/speedcam.bin";
    camdb::GenerateOptions o;
    o.cameras = 65535;
    o.seed = 1;
    std::string error;
    if (!camdb::WriteFile(file, camdb::Encode(camdb::Generate(o)), &error)) abort();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(CeilingFile()).parent_path()); });
    return file;
  }();
  return path;
}

void BM_LoadCeiling(benchmark::State& state) {
  // Fetched before the loop, so that generating and writing the file stays out of the measured
  // time.
  const std::string& file = CeilingFile();
  for (auto _ : state) {
    if (sfDriv_init(file.c_str(), nullptr) != CAMWARN_LOADED) {
      state.SkipWithError("load failed");
      break;
    }
    // The release belongs to the measured cycle: each pass has to start with nothing loaded.
    sfDriv_release();
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(file));
}
BENCHMARK(BM_LoadCeiling)->Unit(benchmark::kMillisecond);

void BM_ReadFileOnly(benchmark::State& state) {
  const std::string& file = CeilingFile();
  const size_t size = std::filesystem::file_size(file);
  for (auto _ : state) {
    // A new buffer in each pass puts its allocation and zero fill into the measured time, along
    // with open, read and close.
    std::vector<uint8_t> buffer(size);
    FILE* fp = fopen(file.c_str(), "rb");
    size_t got = fp ? fread(buffer.data(), 1, size, fp) : 0;
    if (fp) fclose(fp);
    // Covers a failed open as well, since got is then 0.
    if (got != size) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond);

void BM_CrcOnly(benchmark::State& state) {
  const std::string& file = CeilingFile();
  std::vector<uint8_t> buffer(std::filesystem::file_size(file));
  FILE* fp = fopen(file.c_str(), "rb");
  if (!fp || fread(buffer.data(), 1, buffer.size(), fp) != buffer.size()) abort();
  fclose(fp);
  // The file is already in memory here. The sum stops 28 bytes before the end, where the trailer
  // that stores the CRC begins.
  for (auto _ : state)
    benchmark::DoNotOptimize(host_crc32(static_cast<uint32_t>(buffer.size() - 28), buffer.data()));
  // Counts the whole file, as the other two benchmarks do, so the three rates can be compared
  // directly.
  state.SetBytesProcessed(state.iterations() * buffer.size());
}
BENCHMARK(BM_CrcOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
