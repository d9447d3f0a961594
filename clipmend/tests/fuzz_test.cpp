// Seeded random and mangled files: the tool never crashes, ends with 0 or 1
// and never shortens a file.
#include <random>

#include "avi_builder.h"
#include "test_support.h"

namespace {

using cmtest::BoardRootTest;
using cmtest::Bytes;

const char kPath[] = "/mnt/mmc/Normal/fuzz_FO_N.tmp";

class FuzzTest : public BoardRootTest {
 protected:
  void Check(const Bytes& file, uint32_t seed) {
    Write(kPath, file);
    cmtest::RunResult r = RunInProcess({kPath});
    ASSERT_TRUE(r.status == 0 || r.status == 1) << "seed " << seed;
    ASSERT_GE(Read(kPath).size(), file.size()) << "seed " << seed;
  }
};

TEST_F(FuzzTest, RandomBytes) {
  for (uint32_t seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed);
    Bytes file = avikit::RandomBytes(rng() % 6000, seed);
    if (seed % 2 && file.size() >= 12) {
      // Past the RIFF check, into the walk.
      memcpy(file.data(), "RIFF", 4);
      memcpy(file.data() + 8, "AVI ", 4);
    }
    Check(file, seed);
  }
}

TEST_F(FuzzTest, MangledRecordings) {
  avikit::Layout layout;
  layout.logicalPath = kPath;
  avikit::Plan plan;
  plan.frames = 20;
  avikit::Image img = avikit::Build(layout, plan, true);
  for (uint32_t seed = 1; seed <= 250; ++seed) {
    std::mt19937 rng(seed);
    Bytes file = img.bytes;
    int changes = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < changes; ++i) {
      size_t at = rng() % file.size();
      switch (rng() % 3) {
        case 0:  // a byte
          file[at] = static_cast<uint8_t>(rng());
          break;
        case 1: {  // a size field of some chunk
          const auto& c = img.chunks[rng() % img.chunks.size()];
          uint32_t v = rng() % 4 == 0 ? 0x80000000u | rng() : rng() % 0x600000;
          memcpy(file.data() + c.pos + 4, &v, 4);
          break;
        }
        default:  // the header area
          file[12 + rng() % 400] = static_cast<uint8_t>(rng());
          break;
      }
    }
    if (rng() % 2) file.resize(rng() % file.size());
    Check(file, seed);
  }
}

}  // namespace
