// Repairs of recordings cut short, checked with the test reader.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "avi_builder.h"
#include "avi_reader.h"
#include "clipmend/avi_file.h"
#include "clipmend/repair.h"
#include "repair_expect.h"
#include "test_support.h"

namespace {

using avikit::ChunkInfo;
using avikit::Image;
using avikit::Layout;
using avikit::OldData;
using avikit::Plan;
using cmtest::BoardRootTest;
using cmtest::Bytes;
using cmtest::HasLine;
using cmtest::KeptChunks;

const char kPath[] = "/mnt/mmc/Normal/20240101-120000s_FO_N.tmp";
const char kFailed[] = "\33[33mRECOVERY FAILED\33[0m";

// Index of the n-th chunk with this id.
size_t Nth(const Image& img, const std::string& id, int n) {
  // n only counts down on chunks whose id matches, as && skips the rest otherwise: n = 2 passes
  // two of them and returns the third.
  for (size_t i = 0; i < img.chunks.size(); ++i)
    if (img.chunks[i].id == id && n-- == 0) return i;
  ADD_FAILURE() << "no " << id;
  return 0;
}

// A chunk at 1000 with 301 data bytes gives 1000 + 8 + 150 = 1158: behind a valid header, before
// the end of its data.
int64_t MidData(const ChunkInfo& c) { return c.pos + 8 + c.size / 2; }

// One interrupted recording: setup changes the builder's defaults (null leaves them), cut picks
// where the writing stopped, and the rest says what lies behind. With extra at 0 the file ends at
// the cut, and old and olderRecording are not looked at; olderRecording takes precedence over old.
struct RepairCase {
  const char* name;
  std::function<void(Layout*, Plan*)> setup;
  // Where the written data stops, in the open image.
  std::function<int64_t(const Image&)> cut;
  // Bytes behind the cut: none, or old data up to the given total.
  int64_t extra = 0;
  OldData old = OldData::kZeros;
  bool olderRecording = false;  // the old data is an older recording
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class RepairTest : public BoardRootTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairTest, RebuildsIndexLengthsAndTail) {
  const RepairCase& c = GetParam();
  Layout layout;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = 90;
  if (c.setup) c.setup(&layout, &plan);
  Image img = avikit::Build(layout, plan, false);
  int64_t cut = c.cut(img);
  ASSERT_LE(cut, static_cast<int64_t>(img.bytes.size()));
  Bytes file(img.bytes.begin(), img.bytes.begin() + cut);
  if (c.extra > 0) {
    // Counted from the full image, not from the cut, so the old bytes also fill the room of the
    // part that was not written.
    size_t total = img.bytes.size() + static_cast<size_t>(c.extra);
    if (c.olderRecording) {
      Plan older = plan;
      // Another seed and twice the frames give different content. The older file is laid down from
      // the same start and its bytes from cut on stay, as when a new recording overwrites an old
      // one in place.
      older.seed = 99;
      older.frames = plan.frames * 2;
      Image prev = avikit::Build(layout, older, true);
      prev.bytes.resize(std::max(prev.bytes.size(), total));
      file.insert(file.end(), prev.bytes.begin() + cut, prev.bytes.begin() + static_cast<long>(total));
    } else {
      file = avikit::Preallocated(file, total, c.old);
    }
  }
  Write(kPath, file);

  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes after = Read(kPath);
  cmtest::Behind behind = c.extra > 0 ? cmtest::Behind::kOther : cmtest::Behind::kFileEnd;
  cmtest::ExpectRepaired(file, after, KeptChunks(img.chunks, cut, behind), kPath, r.out);

  // The repaired file passes the good-file test and stays as it is.
  cmtest::RunResult again = RunInProcess({kPath});
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(HasLine(again.out, "This is a good file")) << again.out;
  EXPECT_EQ(Read(kPath), after);
}

// The offset from a chunk's start decides the outcome. At + 5 its 8-byte header is incomplete, so
// the chunk before is the last one and, with the file ending behind its data, kept. At + 10 the
// header is whole with 2 bytes of data, so this chunk is dropped and the one before it kept.
INSTANTIATE_TEST_SUITE_P(
    Files, RepairTest,
    ::testing::Values(
        RepairCase{"cut inside a key frame", nullptr,
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "00dc", 60)]); }},
        RepairCase{"cut inside a frame of stream 01", nullptr,
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "01dc", 47)]); }},
        RepairCase{"cut at a chunk end", nullptr,
                   [](const Image& i) { return i.chunks[Nth(i, "02wb", 20)].pos; }},
        RepairCase{"cut inside a chunk header", nullptr,
                   [](const Image& i) { return i.chunks[Nth(i, "00dc", 33)].pos + 5; }},
        RepairCase{"cut inside the five key bytes", nullptr,
                   [](const Image& i) { return i.chunks[Nth(i, "00dc", 30)].pos + 10; }},
        RepairCase{"cut after the last sample", nullptr,
                   [](const Image& i) { return static_cast<int64_t>(i.bytes.size()); }},
        RepairCase{"one channel without sound and data",
                   [](Layout* l, Plan*) {
                     // With sound and data off each chunk is a "00dc" frame, so the cut in
                     // chunks[50] leaves 50 frames and one stream.
                     l->channels = 1;
                     l->audio = l->data = false;
                   },
                   [](const Image& i) { return MidData(i.chunks[50]); }},
        RepairCase{"three channels", [](Layout* l, Plan*) { l->channels = 3; },
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "02dc", 70)]); }},
        RepairCase{"H.265 key frames", [](Layout*, Plan* p) { p->h265 = true; },
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "00dc", 75)]); }},
        RepairCase{"odd sizes with pad bytes",
                   [](Layout*, Plan* p) {
                     // Without jitter the sizes stay odd, so the movie list size and the chunk
                     // positions come out wrong if pad bytes are missed.
                     p->keyBytes = 1501;
                     p->frameBytes = 301;
                     p->dataBytes = 71;
                     p->audioBytes = 3199;
                     p->jitterPercent = 0;
                   },
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "01dc", 40)]); }},
        RepairCase{"main header flags 0 at open", [](Layout* l, Plan*) { l->avihFlags = 0; },
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "00dc", 10)]); }},
        RepairCase{"several read blocks long",
                   [](Layout*, Plan* p) {
                     p->frames = 80;
                     p->keyBytes = 150000;
                     p->frameBytes = 25000;
                   },
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "01dc", 75)]); }},
        RepairCase{"pre-allocated, zeros behind", nullptr,
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "00dc", 50)]); }, 200000,
                   OldData::kZeros},
        RepairCase{"pre-allocated, random old data", nullptr,
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "00dc", 50)]); }, 200000,
                   OldData::kRandom},
        RepairCase{"pre-allocated, an older recording behind", nullptr,
                   [](const Image& i) { return MidData(i.chunks[Nth(i, "01dc", 50)]); }, 200000,
                   OldData::kZeros, true}),
    cmtest::CaseName<RepairCase>);

// A complete file whose tail does not name it keeps its old index directly
// behind the movie list: the scan stops there, and the index shows the last
// chunk whole.
TEST_F(BoardRootTest, CompleteFileUnderAnotherNameKeepsEveryChunk) {
  Layout layout;  // tail names kPath
  Image img = avikit::Build(layout, Plan{}, true);
  const std::string other = "/mnt/mmc/Normal/20240101-120500s_FO_N.avi";
  Write(other, img.bytes);
  cmtest::RunResult r = RunInProcess({other});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(HasLine(r.out, "file path is not same. is a broken file. in(" + layout.logicalPath +
                                 ") f(" + other + ")"))
      << r.out;
  cmtest::ExpectRepaired(img.bytes, Read(other), KeptChunks(img.chunks, img.idx1Pos, cmtest::Behind::kIndex), other,
                         r.out);
}

// One header that must end the scan: patch gets a copy of the file and the chunk whose 8 header
// bytes it may spoil.
struct StopCase {
  const char* name;
  std::function<void(Bytes*, const ChunkInfo&)> patch;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class MovieStopTest : public BoardRootTest, public ::testing::WithParamInterface<StopCase> {};

void PutLe32(Bytes* b, int64_t pos, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[static_cast<size_t>(pos) + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST_P(MovieStopTest, HeaderStopsTheScanAndDropsTheChunkBefore) {
  Layout layout;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = 60;
  Image img = avikit::Build(layout, plan, false);
  const ChunkInfo& at = img.chunks[Nth(img, "00dc", 40)];
  Bytes file = img.bytes;
  GetParam().patch(&file, at);
  Write(kPath, file);
  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  // The stop is the start of the patched chunk, so the chunk before is the last with a header and
  // kOther drops it, complete as it is. The intact chunks behind the patch are not picked up
  // again.
  cmtest::ExpectRepaired(file, Read(kPath), KeptChunks(img.chunks, at.pos, cmtest::Behind::kOther), kPath, r.out);
}

// 0x500001 is one above the largest size still accepted, and 0xfffffff0 is -16 as a signed number.
// The patched "idx1" keeps the frame's size field, which does not fit 16 bytes for each chunk
// before it, so it does not prove the last chunk whole as a real index would.
INSTANTIATE_TEST_SUITE_P(
    Headers, MovieStopTest,
    ::testing::Values(
        StopCase{"size 0", [](Bytes* b, const ChunkInfo& c) { PutLe32(b, c.pos + 4, 0); }},
        StopCase{"size above 0x500000", [](Bytes* b, const ChunkInfo& c) { PutLe32(b, c.pos + 4, 0x500001); }},
        StopCase{"negative size", [](Bytes* b, const ChunkInfo& c) { PutLe32(b, c.pos + 4, 0xfffffff0u); }},
        StopCase{"stream number 10", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "10dc", 4); }},
        StopCase{"stream number not digits", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "0adc", 4); }},
        StopCase{"another kind", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "00db", 4); }},
        StopCase{"kind in capitals", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "00DC", 4); }},
        StopCase{"JUNK inside movi", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "JUNK", 4); }},
        StopCase{"idx1 inside movi", [](Bytes* b, const ChunkInfo& c) { memcpy(b->data() + c.pos, "idx1", 4); }}),
    cmtest::CaseName<StopCase>);

TEST_F(BoardRootTest, ChunkOfTheLargestSizeCounts) {
  Layout layout;
  layout.channels = 1;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = 3;
  // Each frame is a key frame, so keyBytes applies to all three; without jitter they are exactly
  // 0x500000 bytes, the upper limit.
  plan.gop = 1;
  plan.keyBytes = 0x500000;
  plan.jitterPercent = 0;
  Image img = avikit::Build(layout, plan, false);
  Write(kPath, img.bytes);
  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  auto kept = KeptChunks(img.chunks, static_cast<int64_t>(img.bytes.size()), cmtest::Behind::kFileEnd);
  EXPECT_EQ(kept.size(), img.chunks.size());
  cmtest::ExpectRepaired(img.bytes, Read(kPath), kept, kPath, r.out);
}

class TailCoverTest : public BoardRootTest, public ::testing::WithParamInterface<int> {};

// Old data behind the new tail: covered by a "JUNK" header only above 128 bytes.
TEST_P(TailCoverTest, OldDataBehindTheTail) {
  Layout layout;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = 40;
  Image img = avikit::Build(layout, plan, false);
  size_t j = Nth(img, "00dc", 35);
  // The header and 2 bytes of data: chunk j is seen but dropped, so the new index begins at its
  // position.
  int64_t cut = img.chunks[j].pos + 8 + 2;
  auto kept = KeptChunks(img.chunks, cut, cmtest::Behind::kOther);
  ASSERT_EQ(kept.size(), j);
  // The end the new tail must have: index header 8, 16 for each of the j kept chunks, then 328 for
  // the tail (8 + 320). With j = 100 this is 1936 bytes behind the start of chunk j.
  int64_t tailEnd = img.chunks[j].pos + 8 + 16 * static_cast<int64_t>(j) + 328;
  ASSERT_LE(cut, tailEnd);
  Bytes file(img.bytes.begin(), img.bytes.begin() + cut);
  file = avikit::Preallocated(file, static_cast<size_t>(tailEnd + GetParam()), OldData::kRandom);
  Write(kPath, file);
  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  Bytes after = Read(kPath);
  cmtest::ExpectRepaired(file, after, kept, kPath, r.out);
  ASSERT_EQ(static_cast<int64_t>(after.size()), tailEnd + GetParam());
  bool junk = GetParam() > 128;
  EXPECT_EQ(memcmp(after.data() + tailEnd, "JUNK", 4) == 0, junk);
  if (junk) {
    // The size leaves out the 8 bytes of the header itself: 129 old bytes give 121, 100000 give
    // 99992.
    EXPECT_EQ(avikit::Le32(after, tailEnd + 4), static_cast<uint32_t>(GetParam() - 8));
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, TailCoverTest, ::testing::Values(0, 7, 128, 129, 100000));

// Files that cannot be repaired: the message, the failure line, status 1,
// the file untouched.
struct BadCase {
  const char* name;
  std::function<Bytes()> make;
  const char* message;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public BoardRootTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFileTest, FailsAndLeavesTheFile) {
  const BadCase& c = GetParam();
  Bytes file = c.make();
  Write(kPath, file);
  cmtest::RunResult r = RunInProcess({kPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  EXPECT_EQ(cmtest::Lines(r.out).back(), kFailed) << r.out;
  // Compared byte for byte: the repair must find out that it cannot go on before its first write.
  EXPECT_EQ(Read(kPath), file);
}

Bytes OpenImage(int frames = 30) {
  Layout layout;
  layout.logicalPath = kPath;
  Plan plan;
  plan.frames = frames;
  return avikit::Build(layout, plan, false).bytes;
}

// The length comes from s, so zero bytes survive when the caller passes a length to std::string,
// as the cases with 11 and 12 bytes do; a plain literal would end at its first zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Eleven bytes hold the RIFF size but only three of the four characters of "AVI ". Twelve pass
// both checks and fail only because no movie list follows. Offset 16 is the size field of the
// first list, behind 12 bytes of RIFF header and the list's own code.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadFileTest,
    ::testing::Values(
        BadCase{"empty", [] { return Bytes(); }, "[parse_riff:"},
        BadCase{"no RIFF size", [] { return Text("RIFF\x01\x02"); }, "read_long failed pos("},
        BadCase{"eleven bytes", [] { return Text(std::string("RIFF\0\0\0\0AVI", 11)); }, "Not an AVI file."},
        BadCase{"not RIFF", [] { Bytes b = OpenImage(); memcpy(b.data(), "RIFX", 4); return b; }, "Not a RIFF file."},
        BadCase{"not AVI", [] { Bytes b = OpenImage(); memcpy(b.data() + 8, "WAVE", 4); return b; }, "Not an AVI file."},
        BadCase{"header only", [] { return Text(std::string("RIFF\0\0\0\0AVI ", 12)); }, "invalid movi parsing data"},
        BadCase{"negative chunk size",
                [] { Bytes b = OpenImage(); PutLe32(&b, 16, 0xfffffff0u); return b; },
                "[parse_riff:"},
        BadCase{"header list cut short",
                [] { Bytes b = OpenImage(); b.resize(200); return b; }, "invalid movi parsing data"},
        BadCase{"no complete frame of stream 00",
                [] {
                  Layout l;
                  Image i = avikit::Build(l, Plan{}, false);
                  i.bytes.resize(static_cast<size_t>(i.chunks[0].pos + 8 + i.chunks[0].size / 2));
                  return i.bytes;
                },
                "invalid movi parsing data"},
        BadCase{"stream 00 missing",
                [] {
                  Layout l;
                  Image i = avikit::Build(l, Plan{}, false);
                  // Only the stream number changes; sizes and positions stay. Frames of stream 01
                  // are still there, yet without one of stream 00 the repair is refused.
                  for (const ChunkInfo& c : i.chunks)
                    if (c.id == "00dc") memcpy(i.bytes.data() + c.pos, "05dc", 4);
                  return i.bytes;
                },
                "invalid movi parsing data"}),
    cmtest::CaseName<BadCase>);

TEST_F(BoardRootTest, NegativeSizeIsNamed) {
  Bytes b = OpenImage();
  PutLe32(&b, 16, 0xfffffff0u);
  Write(kPath, b);
  cmtest::RunResult r = RunInProcess({kPath});
  EXPECT_NE(r.out.find("invalid chunk size (-16)"), std::string::npos) << r.out;
}

TEST_F(BoardRootTest, CodesAtTheTopCompareInAnyCase) {
  Layout layout;
  layout.logicalPath = kPath;
  Image img = avikit::Build(layout, Plan{}, false);
  Bytes file = img.bytes;
  memcpy(file.data(), "riff", 4);
  memcpy(file.data() + 8, "avi ", 4);
  memcpy(file.data() + 12, "list", 4);
  memcpy(file.data() + 20, "HDRL", 4);
  // The two codes of the movie list are not put back below: the repair has to write them in their
  // usual form, or the test reader would not take them.
  memcpy(file.data() + img.moviListPos, "List", 4);
  memcpy(file.data() + img.moviListPos + 8, "MOVI", 4);
  Write(kPath, file);
  cmtest::RunResult r = RunInProcess({kPath});
  ASSERT_EQ(r.status, 0) << r.out;
  // The codes the repair does not write stay as they were; the test reader
  // wants them in capitals.
  Bytes after = Read(kPath);
  memcpy(after.data(), "RIFF", 4);
  memcpy(after.data() + 8, "AVI ", 4);
  memcpy(after.data() + 12, "LIST", 4);
  memcpy(after.data() + 20, "hdrl", 4);
  cmtest::ExpectRepaired(file, after,
                         KeptChunks(img.chunks, static_cast<int64_t>(file.size()), cmtest::Behind::kFileEnd), kPath,
                         r.out);
}

// Repairs a whole open recording whose header list was patched; returns the
// file after and the kept frames per video stream.
struct HeaderPatchResult {
  Image img;
  Bytes after;
  int frames[2] = {0, 0};
};

class HeaderListTest : public BoardRootTest {
 protected:
  // Checks with EXPECT, since ASSERT needs a function that returns void. The frame counts come
  // from the media chunks, which a patch has to leave alone, and cover streams 00 and 01 only.
  HeaderPatchResult Repair(const std::function<void(Bytes*, const Image&)>& patch) {
    HeaderPatchResult res;
    Layout layout;
    layout.logicalPath = kPath;
    res.img = avikit::Build(layout, Plan{}, false);
    Bytes file = res.img.bytes;
    patch(&file, res.img);
    Write(kPath, file);
    cmtest::RunResult r = RunInProcess({kPath});
    EXPECT_EQ(r.status, 0) << r.out;
    res.after = Read(kPath);
    for (const auto& c : KeptChunks(res.img.chunks, static_cast<int64_t>(file.size()), cmtest::Behind::kFileEnd))
      if (c.id == "00dc" || c.id == "01dc") ++res.frames[c.id[1] - '0'];
    return res;
  }
};

// Inside the header list "JUNK" compares exactly: "junk" is walked as a
// stream list, "JUNK" hides one.
TEST_F(HeaderListTest, JunkComparesExactly) {
  HeaderPatchResult lower = Repair([](Bytes* b, const Image& i) {
    // strhPos is the start of the header's data: 8 back is its chunk header, 12 more the "LIST"
    // code, in front of size and "strl".
    memcpy(b->data() + i.strhPos[1] - 8 - 12, "junk", 4);  // stream 01's "LIST"
  });
  // Offset 32 in a stream header is its length. The right count there shows that the list was
  // walked.
  EXPECT_EQ(avikit::Le32(lower.after, lower.img.strhPos[1] + 32), static_cast<uint32_t>(lower.frames[1]));

  // Hidden stream 00: stream 01's header becomes video header 0.
  HeaderPatchResult exact = Repair([](Bytes* b, const Image& i) {
    memcpy(b->data() + i.strhPos[0] - 8 - 12, "JUNK", 4);
  });
  // The hidden header keeps its length of 0, while the frames of stream 00 are counted in stream
  // 01's header.
  EXPECT_EQ(avikit::Le32(exact.after, exact.img.strhPos[0] + 32), 0u);
  EXPECT_EQ(avikit::Le32(exact.after, exact.img.strhPos[1] + 32), static_cast<uint32_t>(exact.frames[0]));
}

// Video header v is numbered by the formats met: without stream 00's format
// the next video header takes number 0 again.
TEST_F(HeaderListTest, VideoHeadersAreNumberedByFormats) {
  HeaderPatchResult res = Repair([](Bytes* b, const Image& i) {
    // The stream header is 56 bytes long, so its format chunk begins right behind it. ASSERT
    // leaves only this lambda, not the test.
    ASSERT_EQ(memcmp(b->data() + i.strhPos[0] + 56, "strf", 4), 0);
    memcpy(b->data() + i.strhPos[0] + 56, "xxxx", 4);
  });
  EXPECT_EQ(avikit::Le32(res.after, res.img.strhPos[0] + 32), 0u);
  EXPECT_EQ(avikit::Le32(res.after, res.img.strhPos[1] + 32), static_cast<uint32_t>(res.frames[0]));
}

// Positions and index offsets are 32-bit: a file of 2 GiB or more is refused.
TEST_F(BoardRootTest, FilesOf2GiBOrMoreAreRefused) {
  Bytes image = OpenImage(60);
  Write(kPath, image);
  // 0x80000000 is 2147483648, one more than a signed 32-bit number holds. The added part reads as
  // zeros and takes next to no disk space.
  ASSERT_EQ(truncate(Real(kPath).c_str(), INT64_C(0x80000000)), 0);  // sparse
  cmtest::RunResult r = RunInProcess({kPath});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(cmtest::Lines(r.out).back(), kFailed) << r.out;
  EXPECT_NE(r.out.find("File too large (2147483648 bytes)"), std::string::npos) << r.out;
  FILE* fp = fopen(Real(kPath).c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  Bytes head(image.size());
  ASSERT_EQ(fread(head.data(), 1, head.size(), fp), head.size());
  fseeko(fp, 0, SEEK_END);
  EXPECT_EQ(ftello(fp), INT64_C(0x80000000));
  fclose(fp);
  EXPECT_EQ(head, image);

  // One byte less is still repaired.
  ASSERT_EQ(truncate(Real(kPath).c_str(), INT64_C(0x7fffffff)), 0);
  r = RunInProcess({kPath});
  EXPECT_EQ(r.status, 0) << r.out;
}

// Allows blocks up to one growth step and refuses any larger one. Like realloc it leaves the old
// block valid when it returns null.
void* FailIndexGrowth(void* block, size_t size) {
  return size > clipmend::kIndexGrowBytes ? nullptr : realloc(block, size);
}

TEST_F(BoardRootTest, IndexThatCannotGrowFailsBeforeAnyWrite) {
  // 400 frames in two video streams are already 800 chunks, which take 800 * 16 = 12800 bytes of
  // index.
  Bytes file = OpenImage(400);  // more than 640 chunks
  Write(kPath, file);
  clipmend::SetReallocForTest(FailIndexGrowth);
  cmtest::RunResult r = RunInProcess({kPath});
  // The hook is global to the process, so it is taken back at once, before the checks and before
  // other tests run.
  clipmend::SetReallocForTest(nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("index buffer cannot grow"), std::string::npos) << r.out;
  EXPECT_EQ(cmtest::Lines(r.out).back(), kFailed);
  // The index is built in full before the first write, so a failure here cannot leave a half
  // repaired file.
  EXPECT_EQ(Read(kPath), file);
}

TEST_F(BoardRootTest, FailedWriteEndsInFailure) {
  Layout layout;
  layout.logicalPath = kPath;
  Image img = avikit::Build(layout, Plan{}, false);
  Write(kPath, img.bytes);  // ends after a whole chunk: the new tail lies beyond
  // Going over the size limit raises SIGXFSZ, which would end the test program; ignored, the write
  // fails with an error instead.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old, small;
  getrlimit(RLIMIT_FSIZE, &old);
  small = old;
  // Only the soft limit drops, to the present length: writes inside the file succeed, the first
  // byte behind it fails, and the old limit can be set again.
  small.rlim_cur = img.bytes.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  cmtest::RunResult r = RunInProcess({kPath});
  // Set back before the checks, because the limit holds for the whole test process.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("write failed"), std::string::npos) << r.out;
  EXPECT_EQ(cmtest::Lines(r.out).back(), kFailed);
  EXPECT_FALSE(HasLine(r.out, "fsync done. recovery finished."));
}

// "fsync done" is only printed once the repair is flushed and on the medium.
std::string g_realPath;
int g_syncCalls = 0;
bool g_flushedBeforeSync = false;

// Runs in place of fsync and opens the file a second time. That stream shares no buffer with the
// repair's, so it finds the tail only if the repair has flushed; the open image has no tail that
// could be mistaken for it. If the file cannot be opened the flag stays false and the test fails.
int WatchingFsync(int fd) {
  ++g_syncCalls;
  // What the file holds for a reader now: the tail must be there already.
  FILE* fp = fopen(g_realPath.c_str(), "rb");
  if (fp) {
    // The first MiB only, so the recording used has to be small enough for its tail to lie within
    // it.
    Bytes b(1 << 20);
    size_t n = fread(b.data(), 1, b.size(), fp);
    fclose(fp);
    b.resize(n);
    g_flushedBeforeSync = std::search(b.begin(), b.end(), std::begin("HASHENC3"),
                                      std::end("HASHENC3") - 1) != b.end();
  }
  return fsync(fd);
}

TEST_F(BoardRootTest, RepairIsFlushedAndSyncedBeforeItsLastLine) {
  Bytes file = OpenImage();
  Write(kPath, file);
  g_realPath = Real(kPath);
  clipmend::SetFsyncForTest(WatchingFsync);
  cmtest::RunResult r = RunInProcess({kPath});
  clipmend::SetFsyncForTest(nullptr);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(g_syncCalls, 1);
  EXPECT_TRUE(g_flushedBeforeSync);
  EXPECT_EQ(cmtest::Lines(r.out).back(), "fsync done. recovery finished.");
}

TEST_F(BoardRootTest, FailedFsyncIsAFailure) {
  Bytes file = OpenImage();
  Write(kPath, file);
  clipmend::SetFsyncForTest([](int) {
    // EIO is 5 on Linux, the number the message must show.
    errno = EIO;
    return -1;
  });
  cmtest::RunResult r = RunInProcess({kPath});
  clipmend::SetFsyncForTest(nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("fsync failed (errno 5"), std::string::npos) << r.out;
  EXPECT_FALSE(HasLine(r.out, "fsync done. recovery finished."));
  EXPECT_EQ(cmtest::Lines(r.out).back(), kFailed);
}

TEST(SyncAndClose, ReportsAStreamThatCannotBeSynced) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* fp = fdopen(fds[1], "w");
  ASSERT_NE(fp, nullptr);
  // The byte waits in the stream's buffer. The read end is still open, so writing it out works and
  // fsync is the step that fails.
  fputs("x", fp);
  testing::internal::CaptureStdout();
  EXPECT_EQ(clipmend::SyncAndClose(fp), 0);  // fsync of a pipe fails
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("fsync failed"), std::string::npos);
  close(fds[0]);
}

}  // namespace
