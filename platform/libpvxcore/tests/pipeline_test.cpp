/*
 * Plays a source through a queue and a tee into two recording sinks and checks delivery, buffer
 * accounting and stopping; two tests drive pools and buffers by hand instead. Sink flags and
 * source properties are set before the pipe plays, because they shape the run. The framework's
 * threads fill the bus and sink logs, so a test waits on a log before it reads it. Buffer totals
 * come from Stats(), and the pool count drops to 0 only after the pipe is deleted and the last
 * held buffer is released.
 */
#include <gtest/gtest.h>

#include <string>

#include "libpvxcore/libpvxcore.h"
#include "pvx_test_support.h"

namespace {

using pvxt::BusLog;
using pvxt::BusMessage;
using pvxt::SinkLog;
using pvxt::SetSourceProperties;
using pvxt::Stats;
using pvxt::TeePipe;
using pvxt::WaitUntil;

// The pipe keeps raw pointers to these three logs. As fixture members they are still alive when
// TearDown ends the framework, even if a failed ASSERT left a test before it deleted its pipe.
class PvxPipeline : public pvxt::PvxRootTest {
 protected:
  void SetUp() override {
    PvxRootTest::SetUp();
    ASSERT_EQ(pvx_init(kCache), 0);
  }
  int StateMessages(int32_t code) {
    int n = 0;
    for (const BusMessage& m : bus_.Messages()) n += m.code == code;
    return n;
  }
  BusLog bus_;
  SinkLog sink1_;
  SinkLog sink2_;
};

TEST_F(PvxPipeline, EachSinkGetsEveryBufferOnceInOrder) {
  TeePipe t(&bus_, &sink1_, &sink2_);
  SetSourceProperties(t.source, 200, 3);
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  EXPECT_EQ(pvx_pipe_get_state(t.pipe), PVX_STATE_PLAYING);
  ASSERT_TRUE(bus_.WaitForCode(PVX_MSG_EOS));
  // The end message comes from the source and says nothing about buffers still on their way, so
  // each sink is waited for separately.
  ASSERT_TRUE(sink1_.WaitForCount(200));
  ASSERT_TRUE(sink2_.WaitForCount(200));
  for (SinkLog* sink : {&sink1_, &sink2_}) {
    std::vector<pvxt::SinkRecord> got = sink->Records();
    ASSERT_EQ(got.size(), 200u);
    for (uint32_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sequence, i);
      // Timestamps start at 1000 and step by 40: buffer 7 carries 1000 + 40 * 7 = 1280.
      EXPECT_EQ(got[i].timestamp, 1000u + 40u * i);
      EXPECT_EQ(got[i].first_word, i);
    }
  }
  EXPECT_EQ(sink1_.Records()[7].buffer, sink2_.Records()[7].buffer) << "one buffer for both branches, no copy";
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_NULL), 0);
  // Read after the stop, when no buffer is in flight any more; while the pipe plays the free count
  // changes constantly.
  pvx_buffer_stats st = Stats();
  EXPECT_EQ(st.pools, 1u);
  EXPECT_EQ(st.buffers, 3u);
  EXPECT_EQ(st.free, 3u) << "every buffer is back in its pool";
  EXPECT_EQ(pvx_object_delete(t.pipe), 0);
  EXPECT_EQ(Stats().pools, 0u) << "the source let its pool go";
  std::vector<BusMessage> m = bus_.Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].code, PVX_MSG_STATE_PLAYING);
  EXPECT_EQ(m[1].code, PVX_MSG_EOS);
  EXPECT_EQ(m[1].text, "source");
  EXPECT_EQ(m[2].code, PVX_MSG_STATE_NULL);
}

TEST_F(PvxPipeline, AThousandBuffersThroughAPoolOfThree) {
  TeePipe t(&bus_, &sink1_, &sink2_);
  SetSourceProperties(t.source, 1000, 3);
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(sink1_.WaitForCount(1000));
  ASSERT_TRUE(sink2_.WaitForCount(1000));
  // Numbering starts at 0, so the last of 1000 is 999. With three buffers each one goes round
  // about 333 times, so a single lost reference per round would soon stall the run.
  EXPECT_EQ(sink1_.Records().back().sequence, 999u);
  pvx_pipe_set_state(t.pipe, PVX_STATE_NULL);
  EXPECT_EQ(Stats().buffers, 3u);
  EXPECT_EQ(Stats().free, 3u);
  pvx_object_delete(t.pipe);
}

TEST_F(PvxPipeline, ABufferReturnsOnceBothBranchesReleasedIt) {
  // Set before the pipe plays, since the test writes the flags without the log's lock while the
  // callback reads them.
  sink1_.hold = true;
  sink2_.hold = true;
  TeePipe t(&bus_, &sink1_, &sink2_);
  SetSourceProperties(t.source, 1, 3);
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(sink1_.WaitForCount(1));
  ASSERT_TRUE(sink2_.WaitForCount(1));
  pvx_buffer* b = sink1_.Records()[0].buffer;
  // The sinks record a buffer before their callback returns, so upstream references may still
  // exist when WaitForCount succeeds. The count is therefore polled until only the two held
  // references remain.
  ASSERT_TRUE(WaitUntil([&] { return pvx_buffer_get_refcount(b) == 2; })) << "the queue let go, the sinks hold it";
  EXPECT_EQ(Stats().free, 2u);
  sink1_.ReleaseHeld();
  EXPECT_EQ(pvx_buffer_get_refcount(b), 1);
  EXPECT_EQ(Stats().free, 2u) << "the second branch still holds it";
  sink2_.ReleaseHeld();
  EXPECT_EQ(Stats().free, 3u);
  pvx_object_delete(t.pipe);
}

TEST_F(PvxPipeline, ABufferHeldPastTheEndKeepsItsPool) {
  sink1_.hold = true;
  TeePipe t(&bus_, &sink1_, &sink2_);
  SetSourceProperties(t.source, 2, 3);
  pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING);
  ASSERT_TRUE(sink1_.WaitForCount(2));
  ASSERT_TRUE(sink2_.WaitForCount(2));
  EXPECT_EQ(pvx_object_delete(t.pipe), 0) << "deleting a running pipe stops it first";
  EXPECT_EQ(bus_.Messages().back().code, PVX_MSG_STATE_NULL);
  pvx_buffer_stats st = Stats();
  EXPECT_EQ(st.pools, 1u) << "two buffers are still out";
  // Three buffers less the two held by sink1_ leaves one free; sink2_ keeps none.
  EXPECT_EQ(st.free, 1u);
  // The records hold bare pointers. They can be used here only because sink1_ still owns a
  // reference to each buffer, so this must come before ReleaseHeld.
  std::vector<pvxt::SinkRecord> held = sink1_.Records();
  EXPECT_EQ(pvx_buffer_get_sequence(held[1].buffer), 1u) << "still readable";
  sink1_.ReleaseHeld();
  EXPECT_EQ(Stats().pools, 0u) << "freed with its last buffer";
}

// The sink blocks while it runs, so the one-place queue fills and the source
// blocks on it: the stop must wake both.
TEST_F(PvxPipeline, StopWakesAnUpstreamBlockedOnAFullQueue) {
  sink1_.gate = true;
  TeePipe t(&bus_, &sink1_, &sink2_);
  // A count of 0 sets no end: the source goes on until the pipe stops.
  SetSourceProperties(t.source, 0, 3);
  pvx_structure* q = pvx_structure_new("queuefmt");
  // One place in the queue makes it fill after a single waiting buffer, which forces the source to
  // block with only three buffers in play.
  int32_t one = 1;
  pvx_structure_putvar1(PVX_TYPE_INT, q, "size", 4, &one);
  EXPECT_EQ(pvx_plugin_setformat(t.queue, q), 0);
  pvx_object_delete(q);
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(WaitUntil([] { return Stats().free == 0; })) << "one in the sink, one queued, one pushed";
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_NULL), 0);
  EXPECT_EQ(Stats().free, 3u);
  EXPECT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_NULL), 0) << "a second stop changes nothing";

  // It runs again after the stop.
  sink1_.Open();
  // Taken while the pipe is stopped, so the wait below counts only buffers of the second run. The
  // gate stays open from here on, so sink1_ no longer blocks.
  size_t before = sink2_.Count();
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(sink2_.WaitForCount(before + 20));
  ASSERT_EQ(pvx_object_delete(t.pipe), 0);
  // Two, not three: the first stop and the one made by the delete each post a message, the
  // repeated stop posts none.
  EXPECT_EQ(StateMessages(PVX_MSG_STATE_NULL), 2);
  EXPECT_EQ(StateMessages(PVX_MSG_STATE_PLAYING), 2);
  EXPECT_EQ(Stats().pools, 0u);
}

TEST_F(PvxPipeline, StopWakesASourceWaitingForAFreeBuffer) {
  sink1_.hold = true;
  TeePipe t(&bus_, &sink1_, &sink2_);
  SetSourceProperties(t.source, 0, 3);
  pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING);
  ASSERT_TRUE(sink1_.WaitForCount(3)) << "the sink holds every buffer";
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_NULL), 0);
  // A fourth record would need a fourth buffer, and all three are held, so the count cannot have
  // moved.
  EXPECT_EQ(sink1_.Count(), 3u);
  sink1_.ReleaseHeld();
  EXPECT_EQ(Stats().free, 3u);
  pvx_object_delete(t.pipe);
}

TEST_F(PvxPipeline, SourcePacedByItsWaitStopsAtOnce) {
  TeePipe t(&bus_, &sink1_, &sink2_);
  // The interval is far longer than the test may take, so only a wait that the stop can interrupt
  // lets it finish promptly.
  SetSourceProperties(t.source, 0, 3, 64, false, 60000);  // one buffer a minute
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_PLAYING), 0);
  ASSERT_EQ(pvx_pipe_set_state(t.pipe, PVX_STATE_NULL), 0) << "the wait ends with the stop";
  EXPECT_EQ(sink1_.Count(), 0u);
  pvx_object_delete(t.pipe);
}

TEST_F(PvxPipeline, PushesThatReachNoRunningPlugin) {
  TeePipe t(&bus_, &sink1_, &sink2_);
  uint32_t size = 16;
  // One buffer with one 16-byte memory, so a single acquire empties the pool and the free count
  // shows directly where the buffer is.
  pvx_pool* pool = pvx_pool_new(nullptr, 1, 1, &size);
  pvx_buffer* b = pvx_pool_acquire(pool, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pvx_pool_acquire(pool, 0), nullptr) << "empty";
  EXPECT_EQ(pvx_plugin_push_buffer(pvx_plugin_get_instance(t.source), b), PVX_FLOW_NOT_STARTED);
  EXPECT_EQ(pvx_buffer_get_refcount(b), 1) << "the caller's reference is untouched";
  pvx_buffer_unref(b);
  EXPECT_EQ(pvx_pool_get_free(pool), 1) << "so its release returns it";
  pvx_buffer_unref(b);  // one too many: logged, nothing else
  EXPECT_EQ(pvx_pool_get_free(pool), 1);
  pvx_pool_release(pool);
  pvx_object_delete(t.pipe);
  EXPECT_EQ(sink1_.Count(), 0u);
}

TEST_F(PvxPipeline, PoolsAndBuffers) {
  uint32_t sizes[2] = {100, 50};
  // The second argument is the number of buffers and the third the memories in each, with one
  // entry of sizes per memory. Zero of either, more than PVX_MAX_MEMORY memories or missing sizes
  // give no pool.
  EXPECT_EQ(pvx_pool_new(nullptr, 0, 1, sizes), nullptr);
  EXPECT_EQ(pvx_pool_new(nullptr, 2, 0, sizes), nullptr);
  EXPECT_EQ(pvx_pool_new(nullptr, 2, PVX_MAX_MEMORY + 1, sizes), nullptr);
  EXPECT_EQ(pvx_pool_new(nullptr, 2, 1, nullptr), nullptr);
  pvx_pool* pool = pvx_pool_new(nullptr, 2, 2, sizes);
  ASSERT_NE(pool, nullptr);
  pvx_buffer* b = pvx_pool_acquire(pool, -1);
  ASSERT_EQ(pvx_buffer_get_memcnt(b), 2);
  EXPECT_EQ(pvx_buffer_get_memory(b, 0)->size, 100u);
  EXPECT_EQ(pvx_buffer_get_memory(b, 1)->size, 50u);
  EXPECT_EQ(pvx_buffer_get_memory(b, 2), nullptr);
  EXPECT_EQ(pvx_buffer_get_memory(b, -1), nullptr);
  EXPECT_EQ(pvx_buffer_set_memory_size(b, 1, 20), 0);
  EXPECT_EQ(pvx_buffer_set_memory_size(b, 1, 51), -1) << "beyond the capacity";
  EXPECT_EQ(pvx_buffer_get_memory(b, 1)->size, 20u);
  int syncs = 0;
  // The hook counts its calls in the instance and returns the new count, so the 1 expected below
  // proves both that it ran once and that its result is passed on.
  pvx_buffer_sync_fn hook = [](void* instance, pvx_buffer*) { return ++*static_cast<int*>(instance); };
  EXPECT_EQ(pvx_buffer_sync(b), 0) << "no hook";
  pvx_buffer_set_sync(b, hook, &syncs);
  EXPECT_EQ(pvx_buffer_get_sync(b), hook);
  EXPECT_EQ(pvx_buffer_sync(b), 1);
  pvx_buffer_set_timestamp(b, 123);
  pvx_buffer_set_sequence(b, 9);
  pvx_buffer_unref(b);
  pvx_buffer* again = pvx_pool_acquire(pool, -1);
  pvx_buffer* other = pvx_pool_acquire(pool, -1);
  ASSERT_NE(other, nullptr);
  // Which buffer an acquire hands out first is left open. Both buffers of the pool are now out, so
  // one of the two must be b.
  pvx_buffer* reused = again == b ? again : other;
  EXPECT_EQ(pvx_buffer_get_timestamp(reused), 0u);
  EXPECT_EQ(pvx_buffer_get_sequence(reused), 0u);
  EXPECT_EQ(pvx_buffer_get_memory(reused, 1)->size, 50u) << "sizes back to the capacity";
  EXPECT_EQ(pvx_buffer_get_sync(reused), hook) << "the hook stays with the buffer";
  EXPECT_EQ(pvx_pool_acquire(pool, 10), nullptr) << "a time-out";
  pvx_pool_release(pool);
  // The pool pointer is still valid here only because two buffers are out; the last unref below
  // frees the pool.
  EXPECT_EQ(pvx_pool_acquire(pool, -1), nullptr) << "released: no wait";
  EXPECT_EQ(Stats().pools, 1u);
  pvx_buffer_unref(again);
  pvx_buffer_unref(other);
  EXPECT_EQ(Stats().pools, 0u);
}

}  // namespace
