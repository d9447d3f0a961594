// Start, stop and finalize: dictionaries, the kit's failures, frames while
// the kit is released, memory over stop/start cycles, one plug-in a process.
#include <unistd.h>

#include "doruvizizi/doruvizizi.h"
#include "gazewatch_fixture.h"

namespace gwt {
namespace {

using GazeLife = GazeTest;

std::string Dict(const char* name) { return std::string("/mnt/mmc/dms/") + name; }

// Frames handed straight to the filter's chain, as its upstream would, from a
// pool of two buffers; the pool must get each back.
void ChainDirectly(pvx_plugin* filter, int frames) {
  // One memory for the whole picture: 3072 bytes of luma and 1536 of chroma, 4608 in all.
  uint32_t size = 64 * 48 * 3 / 2;
  pvx_pool* pool = pvx_pool_new(nullptr, 2, 1, &size);
  ASSERT_NE(pool, nullptr);
  auto* base = static_cast<pvx_plugin_base*>(pvx_plugin_get_instance(filter));
  for (int i = 0; i < frames; ++i) {
    // With only two buffers, a filter that kept a reference to each frame would leave none for the
    // third.
    pvx_buffer* b = pvx_pool_acquire(pool, 0);
    ASSERT_NE(b, nullptr) << "frame " << i << ": the pool starved";
    // The reference from the pool stays with this loop, as it does with the source, which also
    // drops its own after the push.
    EXPECT_EQ(base->chain(base, b), 0);
    pvx_buffer_unref(b);
  }
  EXPECT_EQ(pvx_pool_get_free(pool), 2);
  pvx_pool_release(pool);
}

// One way to spoil a dictionary. what becomes the test's name, file is the one removed or emptied.
struct MissingCase {
  const char* what;
  const char* file;
  bool empty;  // the file is there, with no bytes
};

class GazeMissingDict : public GazeTest, public testing::WithParamInterface<MissingCase> {};

// SetUp has written all four files, so each case spoils just one and leaves the rest good. The
// pipe does not play after the failed start, so the frames go to the filter by hand; each must be
// accepted with 0, given back to its pool, and reach neither kit, callback nor sink.
TEST_P(GazeMissingDict, StartFailsAndFramesAreNotPassedOn) {
  std::string host = Host(Dict(GetParam().file));
  if (GetParam().empty)
    ASSERT_EQ(truncate(host.c_str(), 0), 0);
  else
    ASSERT_EQ(unlink(host.c_str()), 0);
  Build(3);
  testing::internal::CaptureStdout();
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ChainDirectly(filter_, 5);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PFID_Init() = -3"), std::string::npos) << out;
  EXPECT_NE(out.find("PFID already released!"), std::string::npos) << out;
  GazewatchTestState st = State();
  EXPECT_FALSE(st.has_dicts);
  EXPECT_FALSE(st.has_work);
  EXPECT_EQ(sunk_.Count(), 0u);
  EXPECT_TRUE(Deliveries().empty());
  pfid_fake_counts c;
  pfid_fake_counts_get(&c);
  EXPECT_EQ(c.detect, 0u);
}

INSTANTIATE_TEST_SUITE_P(Dicts, GazeMissingDict,
                         testing::Values(MissingCase{"missing detect", "PFID_dict_detect_dms.bin", false},
                                         MissingCase{"missing feature", "PFID_dict_feature_dms.bin", false},
                                         MissingCase{"empty gaze", "PFID_dict_gaze_dms.bin", true}),
                         [](const testing::TestParamInfo<MissingCase>& i) {
                           std::string n = i.param.what;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "empty gaze" becomes "empty_gaze".
                           for (char& ch : n) ch = ch == ' ' ? '_' : ch;
                           return n;
                         });

// The kit reports success here but a size of 0, so the result code alone must not let the start go
// on.
TEST_F(GazeLife, WorkSizeFailureFailsTheStart) {
  pfid_fake_set_work_size(0, 0);
  Build(1);
  testing::internal::CaptureStdout();
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("PFID_GetWorkSize() (0) - workSize = 0"), std::string::npos) << out;
  EXPECT_FALSE(State().has_dicts);
  // Once the kit answers again the same plug-in starts.
  pfid_fake_set_work_size(0, 4096);
  EXPECT_EQ(Run({pfid_fake_face()}).size(), 1u);
}

// The scripted result is returned only after the kit has accepted work buffer and dictionaries, so
// this start fails later than the one above, with more already set up. The second start has to go
// through the whole initialisation again.
TEST_F(GazeLife, StartAfterAFailedStartWorks) {
  pfid_fake_set_init_rc(-6);
  Build(1);
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  pfid_fake_set_init_rc(0);
  EXPECT_EQ(Run({pfid_fake_face()}).size(), 1u);
}

TEST_F(GazeLife, StopStartCyclesAndFinalizeLeaveNoBlock) {
  // Taken before Build, so blocks allocated while the plug-ins are made and configured count as
  // well.
  int baseline = JNX_MemTrace(0);
  Build(4);
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::vector<pfid_fake_frame> frames = Repeat(pfid_fake_face(), 4);
    EXPECT_EQ(Run(frames).size(), 4u);
    // Stopped: only the plug-in's own nothing is left (the head goes at stop).
    EXPECT_EQ(JNX_MemTrace(0), baseline) << "cycle " << cycle;
    // The state can be read after the stop too; it then shows that head, dictionaries and work
    // buffer are gone.
    GazewatchTestState st = State();
    EXPECT_FALSE(st.has_head);
    EXPECT_FALSE(st.has_dicts);
    EXPECT_FALSE(st.has_work);
  }
  testing::internal::CaptureStdout();
  pvx_object_delete(pipe_);  // finalize after stop
  // Keeps TearDown from deleting the pipe a second time.
  pipe_ = nullptr;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(JNX_MemTrace(0), baseline);
  // Finalize comes after a stop that has released everything, and must get through without a
  // JNX_Free message in the output.
  EXPECT_EQ(out.find("JNX_Free"), std::string::npos) << out;
}

TEST_F(GazeLife, FinalizeWithoutStopFreesAll) {
  int baseline = JNX_MemTrace(0);
  Build(2);
  pfid_fake_push(Repeat(pfid_fake_face(), 2).data(), 2);
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  // RunToEnd would stop the pipe, so the test waits for the sink instead and deletes the pipe
  // while it is still playing.
  ASSERT_TRUE(pvxt::WaitUntil([&] { return sunk_.Count() == 2; }));
  pvx_object_delete(pipe_);  // stops, then finalizes
  pipe_ = nullptr;
  EXPECT_EQ(JNX_MemTrace(0), baseline);
}

// The state is one per process, so while the first filter plays a second must fail to start, and
// neither that failure nor its deletion may touch what the first one holds.
TEST_F(GazeLife, SecondInstanceInAProcessIsRefused) {
  Build(2);
  pfid_fake_push(Repeat(pfid_fake_face(), 2).data(), 2);
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  // Both frames have to be through before the second pipe is tried, so that the node count checked
  // below is settled at 2.
  ASSERT_TRUE(pvxt::WaitUntil([&] { return sunk_.Count() == 2; }));

  pvx_pipe* other = pvx_pipe_new("other");
  pvx_plugin* src = pvx_plugin_new("gwframesrc", "src2");
  pvx_plugin* dsm = pvx_plugin_new("dsmfilter", "dsm2");
  pvx_pipe_add_plugin(other, src);
  pvx_pipe_add_plugin(other, dsm);
  ASSERT_EQ(pvx_plugin_link(src, dsm), 0);
  pvx_structure* s = pvx_structure_new("dsmfmt");
  // The filter's setformat fails without minfaceWidth, so it is given here; the start is then
  // refused for the running instance and not for lack of settings.
  PutU32(s, "width", 64);
  PutU32(s, "height", 48);
  PutU32(s, "minfaceWidth", 40);
  pvx_plugin_setformat(dsm, s);
  pvx_object_delete(s);
  testing::internal::CaptureStdout();
  EXPECT_LT(pvx_pipe_set_state(other, PVX_STATE_PLAYING), 0);
  pvx_object_delete(other);  // the refused one's finalize frees nothing of the first's
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("another dsmfilter runs in this process"), std::string::npos) << out;
  GazewatchTestState st = State();
  EXPECT_TRUE(st.has_head);
  EXPECT_TRUE(st.has_dicts);
  EXPECT_TRUE(st.has_work);
  EXPECT_EQ(st.nodes, 2u);
  // The first pipe is still in the playing state, and Run needs it stopped to start it anew.
  pvx_pipe_set_state(pipe_, PVX_STATE_NULL);
  // The first runs again.
  EXPECT_EQ(Run(Repeat(pfid_fake_face(), 2)).size(), 2u);
}

}  // namespace
}  // namespace gwt
