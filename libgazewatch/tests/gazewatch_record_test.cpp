// The frame record handed to the data callback, and what the filter does
// with each buffer: the kit's image, the cache flush, the push.
#include <string.h>

#include "gazewatch_fixture.h"
#include "libion/ion_test.h"
#include "libpfid/pfid.h"

namespace gwt {
namespace {

using GazeRecord = GazeTest;

// Lets a test check the record by byte offset, as a reader that knows only the layout would.
const uint8_t* Bytes(const DsmFrameResult& r) { return reinterpret_cast<const uint8_t*>(&r); }

TEST_F(GazeRecord, FaceFrameCarriesTheKitsValues) {
  // The four eye measures all differ, so two swapped fields would fail the checks below.
  pfid_fake_frame f = Face(90, 30, 80, 20, -4, 1);
  f.fill = 0x3c;
  std::vector<Delivery> got = Run({f});
  ASSERT_EQ(got.size(), 1u);
  const DsmFrameResult& r = got[0].record;
  EXPECT_EQ(r.time_stamp, 1000u);
  EXPECT_EQ(r.second_word, 0u);
  EXPECT_EQ(r.angle, -4);
  EXPECT_EQ(r.gaze_value[0], -4);  // the fake's yaw
  EXPECT_EQ(r.gaze_value[1], -3);  // and pitch
  EXPECT_EQ(r.eye0_a, 90);
  EXPECT_EQ(r.eye0_b, 30);
  EXPECT_EQ(r.eye1_a, 80);
  EXPECT_EQ(r.eye1_b, 20);
  int32_t direction;
  // Byte 188 is byte 116 of the kit's block, whose start is copied to byte 72 of the record.
  // memcpy avoids reading an int32_t through a byte pointer.
  memcpy(&direction, Bytes(r) + 188, 4);
  EXPECT_EQ(direction, 1);
  // The face box at 4 (the face result from its byte 4).
  int32_t box[5];
  memcpy(box, Bytes(r) + 4, sizeof box);
  EXPECT_EQ(box[0], 100);
  EXPECT_EQ(box[2], 200);
  // The word after the four of the box, which the fake sets to 7 for each face.
  EXPECT_EQ(box[4], 7);
  // The kit's block as written: its fill around the named fields.
  pfid_parts_result parts;
  memcpy(&parts, r.kit_block, sizeof parts);
  EXPECT_EQ(parts.angle, -4);
  EXPECT_EQ(parts.measure[1].b, 20);
  EXPECT_EQ(parts.face.width, 200);
  // From byte 212 on the fake's calls set no field, so the fill must come through unchanged.
  for (size_t i = 212; i < sizeof parts; ++i) ASSERT_EQ(r.kit_block[i], 0x3c) << "byte " << 292 + i;
  // 72-291 is the block's first 220 bytes.
  EXPECT_EQ(memcmp(Bytes(r) + 72, r.kit_block, 220), 0);
}

// The face frame goes first to put values into every part of the record; the second one has to
// clear them.
TEST_F(GazeRecord, FacelessFrameAfterAFaceShowsNothingStale) {
  pfid_fake_frame f = Face(90, 30, 80, 20, 30, 2);
  std::vector<Delivery> got = Run({f, pfid_fake_no_face()});
  ASSERT_EQ(got.size(), 2u);
  const DsmFrameResult& r = got[1].record;
  EXPECT_EQ(r.state, 255);
  EXPECT_EQ(r.time_stamp, 1100u);
  EXPECT_EQ(r.second_word, 1u);
  for (size_t i = 4; i < sizeof r; ++i) {
    // The state, the stamp and the sequence are not zero here. They lie in bytes 0 to 3 and 64 to
    // 71, which the loop leaves out, and are checked by name above.
    if (i >= 64 && i < 72) continue;
    ASSERT_EQ(Bytes(r)[i], 0) << "byte " << i;
  }
}

TEST_F(GazeRecord, CallbackGetsInstanceUserRecordAndBuffer) {
  std::vector<Delivery> got = Run(Repeat(pfid_fake_face(), 3));
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].instance, pvx_plugin_get_instance(filter_));
    EXPECT_EQ(got[i].user, this);
    EXPECT_EQ(got[i].sequence, i);
    // The record's second word is the buffer's sequence number, which the source counts from 0.
    EXPECT_EQ(got[i].record.second_word, i);
  }
  EXPECT_EQ(sunk_.Count(), 3u);
}

// The data callback is optional: without it the kit is still asked, the history still grows and
// the buffers still reach the sink.
TEST_F(GazeRecord, WithoutCallbackFramesAreAnalysedAndPassedOn) {
  Build(4, false);
  pfid_fake_push(std::vector<pfid_fake_frame>(4, Face(100, 14, 100, 14)).data(), 4);
  ASSERT_TRUE(RunToEnd());
  EXPECT_TRUE(Deliveries().empty());
  EXPECT_EQ(sunk_.Count(), 4u);
  pfid_fake_counts c;
  pfid_fake_counts_get(&c);
  EXPECT_EQ(c.detect, 4u);
  EXPECT_EQ(c.gaze, 4u);
  std::vector<GazewatchTestNode> nodes;
  ASSERT_EQ(EndState(&nodes).nodes, 4u);
  // Measures of 14 to 100 are stored as eye value 0, unlike the 2 that a frame without a face
  // leaves.
  EXPECT_EQ(nodes[3].eye[0], 0);
}

TEST_F(GazeRecord, KitReadsTheLumaInPlaceAndGetsTheConfiguration) {
  const void* luma = nullptr;
  on_frame = [&](uint32_t, pvx_buffer* b) { luma = pvx_buffer_get_memory(b, 0)->addr; };
  Run({pfid_fake_face()});
  pfid_fake_seen seen;
  pfid_fake_seen_get(&seen);
  // The same address means that the kit works on the buffer's own memory and not on a copy.
  EXPECT_EQ(seen.image_address, luma);
  EXPECT_EQ(seen.image_tag, 0x10000u);
  EXPECT_EQ(seen.image_width, 64u);
  EXPECT_EQ(seen.image_height, 48u);
  EXPECT_EQ(seen.image_time_stamp, 1000u);
  EXPECT_EQ(seen.width, 64u);
  EXPECT_EQ(seen.height, 48u);
  EXPECT_EQ(seen.detect_mode, 0u);
  EXPECT_EQ(seen.min_face_width, 40u);
  EXPECT_EQ(seen.max_faces, 1u);
  EXPECT_EQ(seen.eye_refine, 1u);  // detect mode is not 1
  EXPECT_EQ(seen.search[0], 11u);
  EXPECT_EQ(seen.search[1], 13u);
  EXPECT_EQ(seen.search[2], 11u);
  EXPECT_EQ(seen.search[3], 13u);
  EXPECT_EQ(seen.dict_count, 4u);
  // In the order of the files, whose sizes run from 100 to 130, so each kind is tied to its file.
  const uint32_t kinds[] = {1, 2, 5, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen.dict_kind[i], kinds[i]);
    EXPECT_EQ(seen.dict_size[i], 100u + 10u * i);
  }
  for (uint32_t o : seen.gaze_opts) EXPECT_EQ(o, 0u);
}

// Buffers of one and two memories: a flush per memory, with its size.
class GazeFlush : public GazeTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(GazeFlush, FlushesEveryMemoryOfEachBuffer) {
  Build(5);
  // Sent before the first start, because the source makes its pool only once and fixes the number
  // of memories there. No frames are scripted, so this also shows that the flush does not depend
  // on a face.
  pvx_structure* s = pvx_structure_new("srcfmt");
  PutU32(s, "memories", GetParam());
  pvx_plugin_setformat(source_, s);
  pvx_object_delete(s);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(sunk_.Count(), 5u);
  EXPECT_EQ(ion_test_flush_count(), 5u * GetParam());
  // The total is the same for both layouts, 5 times 4608 or 23040 bytes; only the number of
  // flushes doubles.
  EXPECT_EQ(ion_test_flush_bytes(), 5u * 64 * 48 * 3 / 2);
}

INSTANTIATE_TEST_SUITE_P(Memories, GazeFlush, testing::Values(1u, 2u));

// A global, because the hook is registered with a null user pointer and has nowhere else to count.
int g_own_syncs = 0;
int OwnSync(void*, pvx_buffer*) { return ++g_own_syncs, 0; }

TEST_F(GazeRecord, KeepsAHookTheBufferHasAlready) {
  g_own_syncs = 0;
  // The source's pool has three buffers; frame 0's buffer gets a hook of its own.
  pvx_buffer* hooked = nullptr;
  on_frame = [&](uint32_t i, pvx_buffer* b) {
    if (i == 0) {
      hooked = b;
      pvx_buffer_set_sync(b, OwnSync, nullptr);
    }
  };
  Run(Repeat(pfid_fake_no_face(), 6));
  EXPECT_EQ(sunk_.Count(), 6u);
  // Each frame synced once: the hooked buffer by its own hook, the others by a flush.
  ASSERT_NE(hooked, nullptr);
  // How often the pool hands out the hooked buffer again is left open, so only the sum of both
  // kinds of sync is fixed.
  EXPECT_GE(g_own_syncs, 1);
  EXPECT_EQ(uint64_t(g_own_syncs) + ion_test_flush_count(), 6u);
  EXPECT_EQ(pvx_buffer_get_sync(hooked), &OwnSync);
}

TEST_F(GazeRecord, ShortFrameIsNotReadAndStillPassedOn) {
  Build(2);
  // 64 * 47 is 3008 bytes, one row short of the 3072 that the configured size needs. The filter
  // has to notice this itself, before the kit is called, and still deliver a record with state
  // 255.
  on_frame = [](uint32_t, pvx_buffer* b) { pvx_buffer_set_memory_size(b, 0, 64 * 47); };
  pfid_fake_push(std::vector<pfid_fake_frame>(2, pfid_fake_face()).data(), 2);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(RunToEnd());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("less than a 64x48 luma plane"), std::string::npos) << out;
  pfid_fake_counts c;
  pfid_fake_counts_get(&c);
  EXPECT_EQ(c.detect, 0u);
  ASSERT_EQ(Deliveries().size(), 2u);
  EXPECT_EQ(Deliveries()[0].record.state, 255);
  EXPECT_EQ(sunk_.Count(), 2u);
}

TEST_F(GazeRecord, SetformatKeepsOnlyWhatIsPresent) {
  Build(1);
  pvx_structure* s = pvx_structure_new("dsmfmt");
  PutU32(s, "height", 40);
  // The call fails, yet the height it carried is kept, as the 40 seen by the kit below shows.
  EXPECT_EQ(pvx_plugin_setformat(filter_, s), -1);  // no minfaceWidth
  pvx_object_delete(s);
  s = pvx_structure_new("dsmfmt");
  PutU32(s, "detectMode", 1);
  PutU32(s, "minfaceWidth", 24);
  EXPECT_EQ(pvx_plugin_setformat(filter_, s), 0);
  pvx_object_delete(s);
  // The plug-ins exist already, so Run sets only the frame count and the properties given above
  // stay in force.
  Run({pfid_fake_face()});
  pfid_fake_seen seen;
  pfid_fake_seen_get(&seen);
  EXPECT_EQ(seen.width, 64u);  // kept from before
  EXPECT_EQ(seen.height, 40u);
  EXPECT_EQ(seen.detect_mode, 1u);
  EXPECT_EQ(seen.eye_refine, 0u);
  EXPECT_EQ(seen.min_face_width, 24u);
  EXPECT_EQ(Deliveries().size(), 1u);  // the callback stayed
}

}  // namespace
}  // namespace gwt
