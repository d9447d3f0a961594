/*
 * Sets up a scratch board for each test, runs a three-plug-in pipe over scripted frames and
 * collects what the filter reports. Run pushes the frames to the scripted kit and plays the pipe;
 * the source calls OnFrame before the filter sees a buffer, and the filter calls OnData with its
 * record. The deliveries are shared between threads and guarded by lock_. The filter's internal
 * state is read through a function looked up in the loaded plug-in, and RunToEnd saves it before
 * the stop, which empties it. SetUp has to come before Build, and Build before a bare RunToEnd.
 */
#include "gazewatch_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>

#include "board/board.h"
#include "board/host_file.h"
#include "doruvizizi/doruvizizi.h"
#include "libion/ion_test.h"

namespace gwt {

namespace {
// The order counts: a file's index sets its size and content in WriteDictionaries, and the tests
// expect the kit to receive the sizes in this order.
const char* const kDicts[] = {"PFID_dict_detect_dms.bin", "PFID_dict_parts_dms.bin", "PFID_dict_gaze_dms.bin",
                              "PFID_dict_feature_dms.bin"};
}

void PutU32(pvx_structure* s, const char* key, uint32_t v) {
  pvx_structure_putvar1(PVX_TYPE_COUNTER, s, key, sizeof v, &v);
}

std::vector<pfid_fake_frame> Repeat(const pfid_fake_frame& f, size_t n) { return std::vector<pfid_fake_frame>(n, f); }

// Starts from pfid_fake_face, so one face, the 0x5a fill and zero result codes stay unless the
// caller changes them.
pfid_fake_frame Face(int32_t a0, int32_t b0, int32_t a1, int32_t b1, int32_t angle, int32_t direction) {
  pfid_fake_frame f = pfid_fake_face();
  f.a0 = a0;
  f.b0 = b0;
  f.a1 = a1;
  f.b1 = b1;
  f.angle = angle;
  f.direction = direction;
  return f;
}

void GazeTest::WriteDictionaries() {
  ASSERT_EQ(HostMakeFolders(Host("/mnt/mmc/dms"), 0755), 1);
  for (int i = 0; i < 4; ++i) {
    const char* name = kDicts[i];
    // Each file gets its own size and letter, from 100 times 'a' for the first to 130 times 'd'
    // for the last, so a mix-up shows in the sizes the kit saw.
    std::string bytes(size_t(100 + 10 * i), char('a' + i));
    ASSERT_EQ(HostWriteWhole(Host(std::string("/mnt/mmc/dms/") + name), bytes, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
  }
}

void GazeTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  // The root is redirected before anything touches a board path, and the plug-ins are in place
  // before pvx_init is given their folder.
  BoardSetRootForTest(root_.path());
  pvxt::PlaceFile(root_, GW_PLUGIN_SO, std::string(kCache) + "/libgazewatch.so", 0755);
  pvxt::PlaceFile(root_, GW_SOURCE_SO, std::string(kCache) + "/gwframesrc.so", 0755);
  WriteDictionaries();
  // The scripted kit and the ion counters live as long as the process, so what an earlier test
  // left in them has to go.
  pfid_fake_reset();
  ion_test_reset();
  JNX_TraceInit(0);
  JNX_TraceSet("gazewatch:2");
  ASSERT_EQ(pvx_init(kCache), 0);
  // RTLD_NOLOAD succeeds only for a library that is already loaded, so the function found belongs
  // to the very copy the pipe uses and not to a second one with its own state.
  void* lib = dlopen(Host(std::string(kCache) + "/libgazewatch.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "the plug-in is not loaded";
  state_fn_ = reinterpret_cast<GazewatchTestStateFn>(dlsym(lib, GAZEWATCH_TEST_STATE_SYMBOL));
  // Gives back only the reference taken just above; the load that was there before keeps state_fn_
  // valid.
  dlclose(lib);
  ASSERT_NE(state_fn_, nullptr);
  pipe_ = pvx_pipe_new("pipe");
  pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, &bus_);
}

void GazeTest::TearDown() {
  // The pipe goes while the framework is still up. A test that deletes it itself sets pipe_ to
  // null, so it is not deleted twice here.
  if (pipe_) pvx_object_delete(pipe_);
  pvx_deinit();
  JNX_TraceDeinit();
  BoardSetRootForTest("");
}

int GazeTest::OnData(void* instance, void* user, DsmFrameResult* result, pvx_buffer* buffer) {
  auto* self = static_cast<GazeTest*>(user);
  std::lock_guard<std::mutex> lk(self->lock_);
  // The record is copied, so a later frame cannot change what this one delivered.
  self->deliveries_.push_back({instance, user, *result, pvx_buffer_get_sequence(buffer)});
  return 0;
}

void GazeTest::OnFrame(void* user, uint32_t index, pvx_buffer* buffer) {
  auto* self = static_cast<GazeTest*>(user);
  // Calling an empty std::function would throw. on_frame is read here without a lock, so a test
  // sets it before the pipe plays.
  if (self->on_frame) self->on_frame(index, buffer);
}

void GazeTest::Build(uint32_t count, bool with_callback) {
  // The plug-ins are made and linked on the first call only; a later call just hands over the
  // properties again.
  if (!source_) {
    source_ = pvx_plugin_new("gwframesrc", "src");
    filter_ = pvx_plugin_new("dsmfilter", "dsm");
    sink_ = pvx_plugin_new("pvxfakesink", "sink");
    for (pvx_plugin* p : {source_, filter_, sink_}) ASSERT_EQ(pvx_pipe_add_plugin(pipe_, p), 0);
    ASSERT_EQ(pvx_plugin_link(source_, filter_), 0);
    ASSERT_EQ(pvx_plugin_link(filter_, sink_), 0);
    pvx_structure* s = sunk_.Properties();
    pvx_plugin_setformat(sink_, s);
    pvx_object_delete(s);
  }
  pvx_structure* s = pvx_structure_new("srcfmt");
  PutU32(s, "count", count);
  pvx_callback cb{reinterpret_cast<pvx_func>(&GazeTest::OnFrame), this};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "frame-callback", sizeof cb, &cb);
  pvx_plugin_setformat(source_, s);
  pvx_object_delete(s);
  s = pvx_structure_new("dsmfmt");
  PutU32(s, "pixelformat", 0);
  PutU32(s, "width", 64);
  PutU32(s, "height", 48);
  PutU32(s, "detectMode", 0);
  PutU32(s, "minfaceWidth", 40);
  if (with_callback) {
    // Going through a DsmDataCallback variable lets the compiler check OnData's signature before
    // the cast erases it.
    DsmDataCallback fn = &GazeTest::OnData;
    pvx_callback data{reinterpret_cast<pvx_func>(fn), this};
    pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof data, &data);
  }
  EXPECT_EQ(pvx_plugin_setformat(filter_, s), 0);
  pvx_object_delete(s);
}

bool GazeTest::RunToEnd() {
  auto eos = [&] {
    size_t n = 0;
    for (const pvxt::BusMessage& m : bus_.Messages()) n += m.code == PVX_MSG_EOS;
    return n;
  };
  // The bus log keeps the messages of earlier runs, so the wait is for one more than before: a
  // second run starts at 1 and waits for 2. Counting after the start could miss a quick end.
  size_t before = eos();
  if (pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING) != 0) return false;
  bool ended = pvxt::WaitUntil([&] { return eos() > before; });
  // The source has ended: the last frame is through, the history still there.
  end_state_ = State(&end_nodes_);
  pvx_pipe_set_state(pipe_, PVX_STATE_NULL);
  return ended;
}

void GazeTest::SetCount(uint32_t count) {
  pvx_structure* s = pvx_structure_new("srcfmt");
  PutU32(s, "count", count);
  pvx_plugin_setformat(source_, s);
  pvx_object_delete(s);
}

std::vector<Delivery> GazeTest::Run(const std::vector<pfid_fake_frame>& frames) {
  // Build would send the filter's default properties again and undo what a test has changed, so
  // later runs touch only the count.
  if (source_)
    SetCount(uint32_t(frames.size()));
  else
    Build(uint32_t(frames.size()));
  if (!frames.empty()) pfid_fake_push(frames.data(), uint32_t(frames.size()));
  {
    std::lock_guard<std::mutex> lk(lock_);
    deliveries_.clear();
  }
  EXPECT_TRUE(RunToEnd());
  return Deliveries();
}

std::vector<Delivery> GazeTest::Deliveries() {
  std::lock_guard<std::mutex> lk(lock_);
  return deliveries_;
}

GazewatchTestState GazeTest::State(std::vector<GazewatchTestNode>* nodes) {
  GazewatchTestState st{};
  std::vector<GazewatchTestNode> room(8000);
  int n = state_fn_(&st, room.data(), uint32_t(room.size()));
  // The hook returns the full node count, which may exceed the room given, so the copy is bounded
  // by both.
  if (nodes) nodes->assign(room.begin(), room.begin() + std::min<int>(n, int(room.size())));
  return st;
}

}  // namespace gwt
