// What the repair makes of the end of a recording: whether the last chunk
// before the cut is whole, and the data stream's time base.
#include <cstring>

#include "avi_builder.h"
#include "avi_reader.h"
#include "repair_expect.h"
#include "test_support.h"

namespace {

using namespace avikit;
using cmtest::BoardRootTest;

const char kPath[] = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";

// Odd sizes everywhere, so that every chunk has a pad byte.
Image OddRecording(bool closed) {
  Layout layout;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = 40;
  plan.keyBytes = 1501;
  plan.frameBytes = 301;
  plan.dataBytes = 71;
  plan.audioBytes = 3199;
  plan.jitterPercent = 0;
  return avikit::Build(layout, plan, closed);
}

size_t IndexOf(const Image& img, const std::string& id, int n) {
  for (size_t i = 0; i < img.chunks.size(); ++i)
    if (img.chunks[i].id == id && n-- == 0) return i;
  ADD_FAILURE() << "no " << id;
  return 0;
}

// Cuts around one chunk X (a frame of stream 01) and where they leave it.
struct CutCase {
  const char* name;
  int64_t (*cut)(const ChunkInfo& x, const ChunkInfo& next);
  bool keptExact;  // X kept when the file ends at the cut
  bool keptZeros;  // X kept when zeros follow the cut (a pre-allocated file)
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

int64_t DataEnd(const ChunkInfo& x) { return x.pos + 8 + x.size; }

const CutCase kCuts[] = {
    {"inside the data", [](const ChunkInfo& x, const ChunkInfo&) { return x.pos + 8 + x.size / 2; }, false, false},
    {"one byte of data missing", [](const ChunkInfo& x, const ChunkInfo&) { return DataEnd(x) - 1; }, false, false},
    {"on the pad byte", [](const ChunkInfo& x, const ChunkInfo&) { return DataEnd(x); }, true, false},
    {"at the chunk end", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos; }, true, false},
    {"1 byte into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 1; }, true, false},
    {"2 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 2; }, true, false},
    {"3 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 3; }, true, false},
    {"4 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 4; }, true, false},
    // From here on the next header with zeros behind is a valid one (of a
    // wrong size): it shows X whole.
    {"5 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 5; }, true, true},
    {"6 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 6; }, true, true},
    {"7 bytes into the next header", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 7; }, true, true},
    {"the next header whole", [](const ChunkInfo&, const ChunkInfo& n) { return n.pos + 8; }, true, true},
};

class CutTest : public BoardRootTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, LastWholeChunkCountsOnlyWhereTheFileEnds) {
  const CutCase& c = GetParam();
  Image img = OddRecording(false);
  size_t x = IndexOf(img, "01dc", 25);
  ASSERT_EQ(img.chunks[x].size % 2, 1u);
  ASSERT_NE(img.chunks[x + 1].size & 0xff, 0u);
  int64_t cut = c.cut(img.chunks[x], img.chunks[x + 1]);
  Bytes exact(img.bytes.begin(), img.bytes.begin() + cut);
  for (bool zeros : {false, true}) {
    SCOPED_TRACE(zeros ? "zeros behind" : "exact length");
    Bytes file = zeros ? avikit::Preallocated(exact, img.bytes.size() + 100000, OldData::kZeros) : exact;
    Write(kPath, file);
    cmtest::RunResult r = RunInProcess({kPath});
    ASSERT_EQ(r.status, 0) << r.out;
    // X and the chunks before it; the next one never (its data is not there).
    bool kept = zeros ? c.keptZeros : c.keptExact;
    std::vector<ChunkInfo> want(img.chunks.begin(), img.chunks.begin() + static_cast<long>(kept ? x + 1 : x));
    cmtest::ExpectRepaired(file, Read(kPath), want, kPath, r.out);
  }
}

INSTANTIATE_TEST_SUITE_P(AroundOneChunk, CutTest, ::testing::ValuesIn(kCuts), cmtest::CaseName<CutCase>);

// A closed recording whose tail does not name it, cut behind its last
// chunk: the index begins there, and shows that chunk whole, unless the
// index's size does not fit the chunks before it.
struct IndexCase {
  const char* name;
  int64_t (*cut)(const Image& img);
  uint32_t (*indexSize)(const Image& img);  // nullptr: as written
  bool lastKept;
};
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexFollowsTest : public BoardRootTest, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(IndexFollowsTest, IndexBehindTheLastChunkShowsItWhole) {
  const IndexCase& c = GetParam();
  Image img = OddRecording(true);
  Bytes file(img.bytes.begin(), img.bytes.begin() + c.cut(img));
  if (static_cast<int64_t>(file.size()) >= img.tailPos + 4) memcpy(file.data() + img.tailPos, "JUNQ", 4);
  if (c.indexSize) {
    uint32_t v = c.indexSize(img);
    for (int i = 0; i < 4; ++i) file[static_cast<size_t>(img.idx1Pos + 4 + i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  Write(kPath, file);
  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  size_t n = img.chunks.size() - (c.lastKept ? 0 : 1);
  cmtest::ExpectRepaired(file, Read(kPath), std::vector<ChunkInfo>(img.chunks.begin(), img.chunks.begin() + static_cast<long>(n)),
                         kPath, r.out);
}

uint32_t Entries(const Image& img) { return static_cast<uint32_t>(16 * img.chunks.size()); }

INSTANTIATE_TEST_SUITE_P(
    Cuts, IndexFollowsTest,
    ::testing::Values(
        IndexCase{"whole file, tail not naming it", [](const Image& i) { return int64_t(i.bytes.size()); }, nullptr,
                  true},
        IndexCase{"cut inside the index", [](const Image& i) { return i.idx1Pos + 8 + 16 * 3 + 5; }, nullptr, true},
        IndexCase{"cut inside the tail", [](const Image& i) { return i.tailPos + 4; }, nullptr, true},
        IndexCase{"index one entry short", [](const Image& i) { return int64_t(i.bytes.size()); },
                  [](const Image& i) { return Entries(i) - 16; }, false},
        IndexCase{"index size not of whole entries", [](const Image& i) { return int64_t(i.bytes.size()); },
                  [](const Image& i) { return Entries(i) + 3; }, false},
        IndexCase{"index size damaged", [](const Image& i) { return int64_t(i.bytes.size()); },
                  [](const Image&) { return 0xffffff00u; }, false}),
    cmtest::CaseName<IndexCase>);

// The data stream keeps the rate of its own header (the recorder's 20
// samples a second); a header without a rate gets 50.
TEST_F(BoardRootTest, DataStreamKeepsItsRate) {
  for (uint32_t rate : {20u, 0u}) {
    SCOPED_TRACE(rate);
    Layout layout;
    layout.logicalPath = kPath;
    Plan plan;
    plan.frames = 60;
    Image img = avikit::Build(layout, plan, false);
    int64_t txts = img.strhPos.back();
    ASSERT_EQ(memcmp(img.bytes.data() + txts, "txts", 4), 0);
    ASSERT_EQ(avikit::Le32(img.bytes, txts + 24), 20u);
    for (int i = 0; i < 4; ++i) img.bytes[static_cast<size_t>(txts + 24 + i)] = static_cast<uint8_t>(rate >> (8 * i));
    Write(kPath, img.bytes);
    cmtest::RunResult r = RunInProcess({kPath});
    ASSERT_EQ(r.status, 0) << r.out;
    Bytes after = Read(kPath);
    EXPECT_EQ(avikit::Le32(after, txts + 20), 1u);
    EXPECT_EQ(avikit::Le32(after, txts + 24), rate ? rate : 50u);
    cmtest::ExpectRepaired(img.bytes, after,
                           cmtest::KeptChunks(img.chunks, int64_t(img.bytes.size()), cmtest::Behind::kFileEnd), kPath,
                           r.out);
  }
}

}  // namespace
