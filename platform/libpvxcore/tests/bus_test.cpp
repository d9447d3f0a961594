/*
 * Tests the rules for building, starting and deleting a pipe through the public C interface, by
 * returned codes and by the messages on the pipe's bus. The fixture makes one pipe whose handler
 * records messages in a log, and the tests add plug-ins, link them and change the state. Messages
 * arrive on another thread, so a test waits for a count or a code before it reads the log.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "libpvxcore/libpvxcore.h"
#include "pvx_test_support.h"

namespace {

using pvxt::BusLog;
using pvxt::BusMessage;
using pvxt::SinkLog;
using pvxt::SetSourceProperties;
using pvxt::Stats;
using pvxt::WaitUntil;

const char* Name(const pvx_plugin* p) { return p ? pvx_plugin_get_name(p) : "(null)"; }

class PvxBus : public pvxt::PvxRootTest {
 protected:
  void SetUp() override {
    PvxRootTest::SetUp();
    ASSERT_EQ(pvx_init(kCache), 0);
    pipe_ = pvx_pipe_new("pipe");
    // The handler is set before any plug-in is added, so faults from the adds are recorded too.
    pvx_pipe_set_bus_handler(pipe_, BusLog::Handler, &bus_);
  }
  void TearDown() override {
    // The pipe must go while bus_ still exists, since its handler writes there.
    pvx_object_delete(pipe_);
    PvxRootTest::TearDown();
  }
  // The add's result is dropped on purpose: several tests add plug-ins that the pipe refuses and
  // look for the fault on the bus instead. The pointer is returned either way.
  pvx_plugin* Add(const char* kind, const char* name) {
    pvx_plugin* p = pvx_plugin_new(kind, name);
    pvx_pipe_add_plugin(pipe_, p);
    return p;
  }
  pvx_pipe* pipe_ = nullptr;
  BusLog bus_;
};

TEST_F(PvxBus, FaultsArriveInOrderOnTheBusThread) {
  struct Fault {
    int detail;
    const char* text;
  };
  // Listed in the order the calls below cause them. The text is the name of the plug-in at fault,
  // and for the refused link that is the upstream one, src.
  const Fault want[] = {
      {PVX_CORE_UNKNOWN_KIND, "cam"},    {PVX_CORE_DUPLICATE_NAME, "q"}, {PVX_CORE_LINK_REFUSED, "src"},
      {PVX_CORE_SELF_LINK, "sink"},      {PVX_CORE_START_FAILED, "src"},
  };
  EXPECT_EQ(pvx_plugin_is_usable(Add("pvxcamera", "cam")), 0);
  pvx_plugin* src = Add("pvxtestsrc", "src");
  pvx_plugin* q = Add("pvxqueue", "q");
  Add("pvxqueue", "q");
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  EXPECT_EQ(pvx_plugin_link(src, q), 0);
  // Refused because src feeds q already and is not a tee.
  pvx_plugin_link(src, sink);
  pvx_plugin_link(sink, sink);
  EXPECT_EQ(pvx_plugin_link(q, sink), 0);
  // The last argument makes the source's start fail, which gives the fifth fault.
  SetSourceProperties(src, 10, 3, 64, true);
  EXPECT_LT(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);

  std::vector<BusMessage> got = bus_.WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_LT(got[i].code, 0) << i;
    EXPECT_EQ(PVX_ERROR_CATEGORY(got[i].code), PVX_CAT_CORE) << i;
    EXPECT_EQ(PVX_ERROR_DETAIL(got[i].code), want[i].detail) << i << " " << got[i].str;
    EXPECT_EQ(got[i].text, want[i].text) << i;
    EXPECT_NE(got[i].thread, std::this_thread::get_id()) << "on the bus thread";
    EXPECT_EQ(got[i].thread, got[0].thread) << "one bus thread";
  }
  // Position 0 means the message begins with these words; more may follow them.
  EXPECT_EQ(got[0].str.find("unknown kind pvxcamera"), 0u) << got[0].str;
}

// Starts a pipe whose source fails, checks that the other two plug-ins do not run afterwards, then
// starts the same pipe again with a source that works.
TEST_F(PvxBus, AFailedStartLeavesThePipeStopped) {
  pvx_plugin* src = Add("pvxtestsrc", "src");
  pvx_plugin* q = Add("pvxqueue", "q");
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  pvx_plugin_link(src, q);
  pvx_plugin_link(q, sink);
  SinkLog log;
  pvx_structure* s = log.Properties();
  pvx_plugin_setformat(sink, s);
  // The sink keeps its own copy, so the structure can be deleted at once.
  pvx_object_delete(s);
  SetSourceProperties(src, 5, 3, 64, true);
  int r = pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING);
  EXPECT_EQ(PVX_ERROR_DETAIL(r), PVX_CORE_START_FAILED);
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_NULL);
  EXPECT_EQ(pvx_plugin_is_running(pvx_plugin_get_instance(q)), 0) << "the queue was stopped again";
  EXPECT_EQ(pvx_plugin_is_running(pvx_plugin_get_instance(sink)), 0);

  // Started properly afterwards, everything runs: the queue's thread was joined.
  SetSourceProperties(src, 5, 3);
  // The second start needs no new links or sink format; only the source's properties were set
  // again.
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(log.WaitForCount(5));
  // Stop here, while log still exists: TearDown deletes the pipe only after this local is gone.
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
}

TEST_F(PvxBus, AHandlerMayNotChangeItsOwnPipe) {
  Add("pvxfakesink", "sink");
  // 1 stands for "not called yet", as both calls are expected to return a negative value.
  std::atomic<int> state_result{1};
  std::atomic<int> delete_result{1};
  bus_.on_message = [&](pvx_pipe* pipe, const BusMessage& m) {
    // Other messages are passed over. The refused state change posts an error on this same bus,
    // and without this test the handler would answer that with another refused call.
    if (m.code != PVX_MSG_STATE_PLAYING) return;
    state_result = pvx_pipe_set_state(pipe, PVX_STATE_NULL);
    // Set last, so once the test sees it change, state_result is filled in as well.
    delete_result = pvx_object_delete(pipe);
  };
  // The capture starts before the pipe does and ends after both calls have returned on the bus
  // thread, so the refusal's log line falls inside it.
  testing::internal::CaptureStdout();
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(WaitUntil([&] { return delete_result != 1; }));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_LT(state_result.load(), 0);
  EXPECT_EQ(delete_result.load(), -1);
  EXPECT_NE(out.find("pipe pipe: state change from its own bus or streaming thread refused"), std::string::npos)
      << out;
  EXPECT_EQ(pvx_pipe_get_state(pipe_), PVX_STATE_PLAYING);
  ASSERT_TRUE(bus_.WaitForCode(PVX_ERROR(PVX_CAT_CORE, PVX_CORE_STATE_REFUSED)));
  // The same change is accepted from the test's own thread.
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
}

// Links and adds are refused with PVX_CORE_BUSY while the pipe plays. A plug-in refused this way
// stays free, which the last add proves by taking the same c after the stop.
TEST_F(PvxBus, ChangesOfARunningPipeAreRefused) {
  pvx_plugin* a = Add("pvxqueue", "a");
  pvx_plugin* b = Add("pvxfakesink", "b");
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  EXPECT_EQ(PVX_ERROR_DETAIL(pvx_plugin_link(a, b)), PVX_CORE_BUSY);
  pvx_plugin* c = pvx_plugin_new("pvxtee", "c");
  EXPECT_EQ(PVX_ERROR_DETAIL(pvx_pipe_add_plugin(pipe_, c)), PVX_CORE_BUSY);
  // A state number the pipe does not accept has its own detail code, while asking for the state it
  // already has succeeds.
  EXPECT_EQ(PVX_ERROR_DETAIL(pvx_pipe_set_state(pipe_, 2)), PVX_CORE_STATE_REFUSED);
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0) << "the state it has";
  EXPECT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
  EXPECT_EQ(pvx_pipe_add_plugin(pipe_, c), 0) << "refused while running, taken when stopped";
}

TEST_F(PvxBus, LinkRules) {
  pvx_plugin* tee = Add("pvxtee", "tee");
  pvx_plugin* a = Add("pvxqueue", "a");
  pvx_plugin* b = Add("pvxqueue", "b");
  pvx_plugin* c = Add("pvxfakesink", "c");
  pvx_plugin* loose = pvx_plugin_new("pvxfakesink", "loose");
  pvx_pipe* other = pvx_pipe_new("other");
  pvx_plugin* far = pvx_plugin_new("pvxfakesink", "far");
  pvx_pipe_add_plugin(other, far);
  // The cases run in order on one graph and build on each other. For example, c to tee is a loop
  // only because tee to a and a to c were linked before it.
  struct Case {
    pvx_plugin* up;
    pvx_plugin* down;
    int detail;  // 0: linked
  } cases[] = {
      {tee, a, 0},
      {tee, b, 0},                          // a tee feeds several
      {tee, a, PVX_CORE_LINK_REFUSED},      // made already
      {a, c, 0},
      {b, c, 0},                            // fed by several
      {c, tee, PVX_CORE_LINK_REFUSED},      // a loop
      {a, loose, PVX_CORE_NOT_IN_PIPE},     // in no pipe
      {a, far, PVX_CORE_NOT_IN_PIPE},       // in another pipe
      {nullptr, c, PVX_CORE_BAD_ARGUMENT},
  };
  for (const Case& k : cases) {
    int r = pvx_plugin_link(k.up, k.down);
    // Where a link should succeed the whole result is compared with 0, so any error code shows up;
    // otherwise only the detail part is compared.
    EXPECT_EQ(k.detail ? PVX_ERROR_DETAIL(r) : r, k.detail) << Name(k.up) << " -> " << Name(k.down);
  }
  // loose is in no pipe either, so this also fixes which fault is reported first: the self link,
  // not the missing pipe.
  EXPECT_EQ(PVX_ERROR_DETAIL(pvx_plugin_link(loose, loose)), PVX_CORE_SELF_LINK);
  // The refused delete leaves far in place, and it goes when other is deleted below. loose has no
  // pipe and needs its own delete.
  EXPECT_EQ(pvx_object_delete(far), -1) << "its pipe owns it";
  pvx_object_delete(loose);
  pvx_object_delete(other);
}

TEST_F(PvxBus, NullsAndStrangersNeverCrash) {
  // Readable memory that was never made by the library, so these calls must tell it from a real
  // object.
  int junk[16] = {};
  void* stranger = junk;
  EXPECT_EQ(pvx_object_delete(nullptr), -1);
  EXPECT_EQ(pvx_object_delete(stranger), -1);
  EXPECT_EQ(pvx_pipe_set_bus_handler(nullptr, nullptr, nullptr), -1);
  EXPECT_LT(pvx_pipe_add_plugin(nullptr, nullptr), 0);
  EXPECT_LT(pvx_pipe_add_plugin(static_cast<pvx_pipe*>(stranger), nullptr), 0);
  EXPECT_LT(pvx_pipe_add_plugin(pipe_, nullptr), 0);
  EXPECT_LT(pvx_pipe_add_plugin(pipe_, static_cast<pvx_plugin*>(stranger)), 0);
  EXPECT_LT(pvx_pipe_set_state(nullptr, PVX_STATE_PLAYING), 0);
  EXPECT_EQ(pvx_pipe_get_state(nullptr), -1);
  EXPECT_EQ(pvx_pipe_dump(nullptr, "/mnt/mmc/x"), -1);
  EXPECT_EQ(pvx_pipe_dump(pipe_, nullptr), -1);
  EXPECT_LT(pvx_plugin_link(nullptr, nullptr), 0);
  EXPECT_LT(pvx_plugin_setformat(nullptr, nullptr), 0);
  pvx_plugin* p = Add("pvxfakesink", "p");
  EXPECT_LT(pvx_plugin_setformat(p, nullptr), 0);
  EXPECT_LT(pvx_plugin_setformat(p, static_cast<pvx_structure*>(stranger)), 0);
  // Creation without a kind still returns an object, one that is unusable and has no instance, and
  // it has to be deleted like any other.
  pvx_plugin* unnamed = pvx_plugin_new(nullptr, nullptr);
  EXPECT_EQ(pvx_plugin_is_usable(unnamed), 0);
  EXPECT_EQ(pvx_plugin_get_instance(unnamed), nullptr);
  EXPECT_LT(pvx_plugin_setformat(unnamed, nullptr), 0);
  pvx_object_delete(unnamed);
  EXPECT_EQ(pvx_plugin_get_name(nullptr), nullptr);
  EXPECT_EQ(pvx_plugin_is_usable(nullptr), 0);
  EXPECT_EQ(pvx_plugin_init(nullptr), -1);
  EXPECT_EQ(pvx_plugin_init(stranger), -1);
  EXPECT_LT(pvx_plugin_push_buffer(nullptr, nullptr), 0);
  EXPECT_LT(pvx_plugin_push_buffer(pvx_plugin_get_instance(p), nullptr), 0);
  EXPECT_EQ(pvx_plugin_post(nullptr, 0, -1, nullptr), -1);
  EXPECT_EQ(pvx_plugin_is_running(nullptr), 0);
  EXPECT_EQ(pvx_plugin_wait(nullptr, 5), 0);
  EXPECT_EQ(pvx_buffer_get_memory(nullptr, 0), nullptr);
  EXPECT_EQ(pvx_buffer_get_memcnt(nullptr), 0);
  EXPECT_EQ(pvx_buffer_sync(nullptr), -1);
  EXPECT_EQ(pvx_buffer_ref(nullptr), nullptr);
  // The calls without a result pass simply by returning.
  pvx_buffer_unref(nullptr);
  pvx_buffer_set_sync(nullptr, nullptr, nullptr);
  EXPECT_EQ(pvx_pool_acquire(nullptr, -1), nullptr);
  pvx_pool_release(nullptr);
  EXPECT_EQ(pvx_pool_get_free(nullptr), -1);
  pvx_buffer_get_stats(nullptr);
  // Only calls that name pipe_ or its plug-in p can post here, since a null or unknown pipe leads
  // to no bus.
  std::vector<BusMessage> got = bus_.WaitFor(5);
  ASSERT_GE(got.size(), 5u) << "the faults of this pipe's calls reached its bus";
  for (const BusMessage& m : got) EXPECT_EQ(PVX_ERROR_CATEGORY(m.code), PVX_CAT_CORE) << m.str;
}

TEST_F(PvxBus, PluginsPostTheirOwnCodes) {
  pvx_plugin* p = Add("pvxfakesink", "disp_00");
  int32_t timeout = PVX_ERROR(PVX_CAT_CAPTURE, PVX_CAPTURE_TIMEOUT);
  EXPECT_EQ(pvx_plugin_post(pvx_plugin_get_instance(p), 0x12, timeout, "no frame"), 0);
  std::vector<BusMessage> got = bus_.WaitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].param, 0x12u);
  // The post was given just the instance; the name comes from the plug-in it belongs to.
  EXPECT_EQ(got[0].text, "disp_00");
  EXPECT_EQ(got[0].str, "no frame");
  EXPECT_LT(got[0].code, 0);
  // Plain numbers are used here so that a changed value of either constant fails the test.
  EXPECT_EQ(PVX_ERROR_CATEGORY(got[0].code), 33);
  EXPECT_EQ(PVX_ERROR_DETAIL(got[0].code), 110);
  pvx_plugin* loose = pvx_plugin_new("pvxfakesink", "loose");
  // Without a pipe there is no bus to post on.
  EXPECT_EQ(pvx_plugin_post(pvx_plugin_get_instance(loose), 0, timeout, "x"), -1) << "in no pipe";
  pvx_object_delete(loose);
}

}  // namespace
