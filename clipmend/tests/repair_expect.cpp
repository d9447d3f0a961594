/*
 * Works out which chunks a repair must keep and checks a repaired file against that list.
 * KeptChunks makes the list from the chunks of a built recording; ExpectRepaired adds up frames,
 * bytes and streams over it and compares the sums with the headers, movie list, index, tail and
 * printed counts. The file before supplies the old length, the data stream's time base and the
 * bytes that must survive behind the tail. A failed ASSERT leaves ExpectRepaired only, so the
 * calling test goes on.
 */
#include "repair_expect.h"

#include <cstring>
#include <map>
#include <set>

namespace cmtest {

using avikit::ChunkInfo;

std::vector<ChunkInfo> KeptChunks(const std::vector<ChunkInfo>& chunks, int64_t stop, Behind behind) {
  size_t headers = 0;  // chunks whose header lies wholly before stop
  while (headers < chunks.size() && chunks[headers].pos + 8 <= stop) ++headers;
  if (headers == 0) return {};
  const ChunkInfo& last = chunks[headers - 1];
  // The pad byte does not count: a chunk at 1000 with 301 data bytes is whole for a file end of
  // 1309, not of 1308. With kOther even complete data is dropped, as nothing proves it.
  bool whole = behind == Behind::kIndex ||
               (behind == Behind::kFileEnd && last.pos + 8 + static_cast<int64_t>(last.size) <= stop);
  return std::vector<ChunkInfo>(chunks.begin(), chunks.begin() + static_cast<long>(whole ? headers : headers - 1));
}

void ExpectRepaired(const Bytes& before, const Bytes& after, const std::vector<ChunkInfo>& kept,
                    const std::string& tailPath, const std::string& output) {
  avikit::ParsedAvi p = avikit::ParseAvi(after);
  ASSERT_TRUE(p.ok) << p.error;

  std::map<int, int> frames;  // per video stream
  int64_t audioBytes = 0, moviBytes = 0;
  int video = 0, audio = 0, data = 0;
  for (const ChunkInfo& c : kept) {
    std::string kind = c.id.substr(2);
    if (kind == "dc") {
      ++frames[std::stoi(c.id.substr(0, 2))];
      ++video;
    } else if (kind == "wb") {
      audioBytes += c.size;
      ++audio;
    } else {
      ++data;
    }
    // An odd size takes a pad byte that the size field leaves out: 301 data bytes occupy 310.
    moviBytes += 8 + c.size + (c.size & 1);
  }
  // Must come before frames[0] is read below: that read adds stream 0 to the map when it has no
  // frame, and the count would be one too high.
  int present = static_cast<int>(frames.size()) + (audio > 0) + (data > 0);

  EXPECT_EQ(p.avih[3], 0x110u) << "avih flags";
  EXPECT_EQ(p.avih[4], static_cast<uint32_t>(frames[0])) << "total frames of stream 00";
  EXPECT_EQ(p.avih[6], static_cast<uint32_t>(present)) << "streams";
  for (int k = 0; k < p.StreamsOfType("vids"); ++k) {
    EXPECT_EQ(p.Stream("vids", k)->length, static_cast<uint32_t>(frames[k])) << "video stream " << k;
  }
  if (const avikit::StreamHeader* a = p.Stream("auds", 0)) {
    EXPECT_EQ(a->length, static_cast<uint32_t>(audioBytes / 2));
  }
  if (const avikit::StreamHeader* t = p.Stream("txts", 0)) {
    uint32_t scale = avikit::Le32(before, t->pos + 20), rate = avikit::Le32(before, t->pos + 24);
    // Scale is kept only when both values are set: 1/0 becomes 1/50, and 0/20 becomes 1/20.
    EXPECT_EQ(t->scale, rate && scale ? scale : 1u);
    EXPECT_EQ(t->rate, rate ? rate : 50u);
    EXPECT_EQ(t->start, 0u);
    EXPECT_EQ(t->length, static_cast<uint32_t>(data));
  }

  EXPECT_EQ(p.moviSize, static_cast<uint32_t>(moviBytes + 4));
  ASSERT_EQ(p.chunks.size(), kept.size());
  ASSERT_EQ(p.index.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(p.chunks[i].pos, kept[i].pos) << i;
    EXPECT_EQ(p.index[i].id, kept[i].id) << i;
    // Offsets count from the start of the file, not from the movie list.
    EXPECT_EQ(p.index[i].offset, static_cast<uint32_t>(kept[i].pos)) << i;
    EXPECT_EQ(p.index[i].size, kept[i].size) << i;
    EXPECT_EQ(p.index[i].flags, kept[i].key ? 0x10u : 0u) << i << " " << kept[i].id;
  }

  EXPECT_EQ(p.tailPath, tailPath.substr(0, 255));
  // The path field has 256 bytes, of which the text fills at most 255; then 20 + 38 + 6 bytes make
  // up the 320.
  ASSERT_EQ(p.tailPayload.size(), 320u);
  EXPECT_EQ(std::string(p.tailPayload.begin() + 256, p.tailPayload.begin() + 276), "HASHENC3ENC3ENC3ENC3");
  EXPECT_EQ(std::string(p.tailPayload.begin() + 276, p.tailPayload.begin() + 314), std::string(38, '\0'));
  EXPECT_EQ(std::string(p.tailPayload.begin() + 314, p.tailPayload.end()), "repair");

  // Behind the tail: the old length, a "JUNK" header over more than 128 old bytes.
  int64_t tailEnd = static_cast<int64_t>(p.riffSize) + 8;
  int64_t oldLen = static_cast<int64_t>(before.size());
  EXPECT_EQ(static_cast<int64_t>(after.size()), std::max(oldLen, tailEnd)) << "never shortened";
  if (oldLen > tailEnd + 128) {
    EXPECT_TRUE(p.coverJunk);
    // 129 old bytes give 129 - 8 = 121; only the 8 bytes of the header replace old data.
    EXPECT_EQ(p.coverSize, static_cast<uint32_t>(oldLen - tailEnd - 8));
    EXPECT_TRUE(std::equal(after.begin() + tailEnd + 8, after.end(), before.begin() + tailEnd + 8));
  } else if (oldLen > tailEnd) {
    EXPECT_TRUE(std::equal(after.begin() + tailEnd, after.end(), before.begin() + tailEnd))
        << "128 old bytes or fewer are left alone";
  }

  EXPECT_TRUE(HasLine(output, "recovery frame information")) << output;
  EXPECT_TRUE(HasLine(output, "video frame : " + std::to_string(video))) << output;
  EXPECT_TRUE(HasLine(output, "audio frame : " + std::to_string(audio))) << output;
  EXPECT_TRUE(HasLine(output, "data frame : " + std::to_string(data))) << output;
  EXPECT_TRUE(HasLine(output, "parse done"));
  EXPECT_TRUE(HasLine(output, "recovery done"));
  EXPECT_EQ(Lines(output).back(), "fsync done. recovery finished.");
}

}  // namespace cmtest
