/*
 * Runs simulated camera pipelines and checks what their file sinks leave on disk, and that a
 * filter's callback sees each frame. Simple cases link the source straight to a file sink, while
 * others put a tee in between, so that a branch into frames_ proves that pictures flowed while the
 * file branch wrote nothing or failed. Sinks report through bus messages, which the tests count in
 * order to know when a run has finished or gone wrong. Paths given to the plugins are device
 * paths, and Host() turns them into the real ones before a file is looked at. The file size limit
 * and the working folder belong to the whole process, so the tests that change them put them back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include "board/host_file.h"
#include "camera_fixture.h"

namespace {

using camt::CameraTest;

constexpr int32_t kDone = PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE);
constexpr int32_t kWriteFailed = PVX_ERROR(PVX_CAT_FILE, PVX_FILE_WRITE_FAILED);

// Takes a real path, so device paths go through Host() first. Any failure of stat counts as
// absent.
bool Exists(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0;
}

// Gives -1 when the file cannot be looked up, which keeps a missing file apart from an empty one.
off_t SizeOf(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(CameraTest, MultifileWritesNumberedJpegs) {
  SourceToFile({{"pixelformat", "MJPG"}, {"width", 320}, {"height", 240}},
               {{"filepath", "/mnt/mmc/out.jpg"}, {"count", 5}, {"multifile", 1}});
  RunUntilDone();
  tjhandle tj = tjInitDecompress();
  for (int i = 0; i < 5; ++i) {
    char name[64];
    // The number goes before the extension, in five digits from 0: a count of 5 gives
    // out_00000.jpg to out_00004.jpg.
    snprintf(name, sizeof name, "/mnt/mmc/out_%05d.jpg", i);
    std::string data = HostFileText(Host(name));
    int w = 0, h = 0, sub = 0, space = 0;
    EXPECT_EQ(tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(data.data()), data.size(), &w, &h, &sub,
                                  &space),
              0)
        << name;
    EXPECT_EQ(w, 320) << name;
  }
  tjDestroy(tj);
  // A sixth file would mean the count was overrun, and the plain name must stay unused when
  // numbering is on.
  EXPECT_FALSE(Exists(Host("/mnt/mmc/out_00005.jpg")));
  EXPECT_FALSE(Exists(Host("/mnt/mmc/out.jpg")));
}

TEST_F(CameraTest, AFolderGetsAFileNamedAfterTheInstance) {
  struct Case {
    const char* fourcc;
    const char* file;
  };
  // The extension follows the pixel format: yuv for raw YUV, 264 for H264 and raw for Bayer.
  for (const Case& c : {Case{"NV21", "/mnt/mmc/filesink.yuv"}, Case{"H264", "/mnt/mmc/filesink.264"},
                        Case{"RG12", "/mnt/mmc/filesink.raw"}}) {
    SCOPED_TRACE(c.fourcc);
    // Each round needs a fresh pipe, and the new one has to be given the bus handler again or its
    // notices would be lost.
    pvx_object_delete(pipe_);
    pipe_ = pvx_pipe_new("pipe");
    pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, &bus_);
    // bus_ keeps the messages of earlier rounds, so the wait below is for a count above this one.
    // If the first round left one notice, the second waits for two.
    size_t before = size_t(Count(kDone));
    SourceToFile({{"pixelformat", c.fourcc}, {"width", 320}, {"height", 240}},
                 {{"filepath", "/mnt/mmc"}, {"count", 2}});
    ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
    ASSERT_TRUE(pvxt::WaitUntil([&] { return size_t(Count(kDone)) > before; }));
    pvx_pipe_set_state(pipe_, PVX_STATE_NULL);
    EXPECT_GT(SizeOf(Host(c.file)), 0) << c.file;
  }
}

TEST_F(CameraTest, CountMinusOneWritesNothing) {
  SourceToFrames();
  // The pipe built by SourceToFrames() is thrown away and a branched one made in its place. Its
  // second branch matters: without frames arriving there, a missing file would prove nothing.
  pvx_object_delete(pipe_);
  pipe_ = pvx_pipe_new("pipe");
  pvx_pipe_set_bus_handler(pipe_, pvxt::BusLog::Handler, &bus_);
  pvx_plugin* src = AddSource();
  pvx_plugin* tee = Add("pvxtee", "tee");
  pvx_plugin* q1 = Add("pvxqueue", "q1");
  pvx_plugin* q2 = Add("pvxqueue", "q2");
  pvx_plugin* fs = Add("pvxfilesink", "none");
  Set(fs, "filefmt", {{"filepath", "/mnt/mmc/none.yuv"}, {"count", -1}});
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  pvx_structure* s = frames_.Properties();
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
  pvx_plugin_link(src, tee);
  pvx_plugin_link(tee, q1);
  pvx_plugin_link(q1, fs);
  pvx_plugin_link(tee, q2);
  pvx_plugin_link(q2, sink);
  RunFrames(5);
  EXPECT_FALSE(Exists(Host("/mnt/mmc/none.yuv")));
  EXPECT_EQ(Count(kDone), 0);
}

TEST_F(CameraTest, AFailedWriteStopsThatSinkOnlyAndLeavesWholeFrames) {
  // Files of this process may hold one and a half frames.
  signal(SIGXFSZ, SIG_IGN);
  // A frame is 115200 bytes and the limit 172800, so the first frame fits and the second breaks
  // off after 57600 bytes. With SIGXFSZ ignored, the write past the limit returns an error instead
  // of ending the process.
  const off_t frame = 320 * 240 * 3 / 2;
  struct rlimit lim{rlim_t(frame + frame / 2), rlim_t(frame + frame / 2)};
  pvx_plugin* src = AddSource({{"width", 320}, {"height", 240}});
  pvx_plugin* tee = Add("pvxtee", "tee");
  pvx_plugin* q1 = Add("pvxqueue", "q1");
  pvx_plugin* q2 = Add("pvxqueue", "q2");
  pvx_plugin* q3 = Add("pvxqueue", "q3");
  pvx_plugin* bad = Add("pvxfilesink", "bad");
  pvx_plugin* missing = Add("pvxfilesink", "missing");
  pvx_plugin* good = Add("pvxfakesink", "good");
  Set(bad, "filefmt", {{"filepath", "/mnt/mmc/bad.yuv"}, {"count", 0}});
  // This sink fails for another reason, a folder that does not exist, but has to report the same
  // code.
  Set(missing, "filefmt", {{"filepath", "/mnt/mmc/nofolder/x.yuv"}, {"count", 0}});
  pvx_structure* s = frames_.Properties();
  pvx_plugin_setformat(good, s);
  pvx_object_delete(s);
  pvx_plugin_link(src, tee);
  pvx_plugin_link(tee, q1);
  pvx_plugin_link(q1, bad);
  pvx_plugin_link(tee, q2);
  pvx_plugin_link(q2, missing);
  pvx_plugin_link(tee, q3);
  pvx_plugin_link(q3, good);
  // The limit applies to every file the process writes, so it is set just before the start and
  // lifted once the pipe is back in NULL.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_PLAYING), 0);
  ASSERT_TRUE(pvxt::WaitUntil([&] { return Count(kWriteFailed) >= 2; }));
  // Ten more frames after both failures show that the good branch still runs, and give the failed
  // sinks time to report again if they were going to.
  size_t seen = frames_.Frames().size();
  EXPECT_TRUE(frames_.WaitForCount(seen + 10)) << "the other branch goes on";
  ASSERT_EQ(pvx_pipe_set_state(pipe_, PVX_STATE_NULL), 0);
  struct rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &none);
  EXPECT_EQ(SizeOf(Host("/mnt/mmc/bad.yuv")), frame) << "the cut second frame was taken out";
  EXPECT_EQ(Count(kWriteFailed), 2) << "each failing sink reports once";
  // The message text carries the sink's name. The two sinks may fail in either order, so the names
  // are searched for rather than compared by position.
  std::vector<std::string> texts;
  for (const pvxt::BusMessage& m : bus_.Messages())
    if (m.code == kWriteFailed) texts.push_back(m.text);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "bad"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "missing"), texts.end());
}

TEST_F(CameraTest, AFilePathRelativeToTheWorkingFolder) {
  std::string work = Host("/work");
  ASSERT_EQ(HostMakeFolders(work, 0755), 1);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(work.c_str()), 0);
  // A relative path is resolved against the real working folder, so the file is looked for under
  // work, without the device path mapping. Two frames of 115200 bytes are expected.
  SourceToFile({{"width", 320}, {"height", 240}}, {{"filepath", "rel.yuv"}, {"count", 2}});
  RunUntilDone();
  EXPECT_EQ(SizeOf(work + "/rel.yuv"), 2 * 115200);
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(CameraTest, TheFakeFilterCallsItsCallbackOncePerFrame) {
  // The callback may run on another thread than the test, so the lock guards both fields. Callback
  // is static because it is handed over as a plain function pointer, and it finds its object again
  // through the user pointer.
  struct Calls {
    std::mutex lock;
    std::vector<uint32_t> sequences;
    void* user = nullptr;
    static int Callback(void* instance, void* user, pvx_buffer* b) {
      (void)instance;
      auto* c = static_cast<Calls*>(user);
      std::lock_guard<std::mutex> lk(c->lock);
      c->user = user;
      c->sequences.push_back(pvx_buffer_get_sequence(b));
      return 0;
    }
  } calls;
  pvx_plugin* src = AddSource({{"width", 320}, {"height", 240}});
  pvx_plugin* q = Add("pvxqueue", "queue");
  pvx_plugin* filter = Add("pvxfakefilter", "textfilter");
  pvx_plugin* sink = Add("pvxfakesink", "sink");
  pvx_structure* s = pvx_structure_new("textfmt");
  pvx_callback cb{reinterpret_cast<pvx_func>(&Calls::Callback), &calls};
  pvx_structure_putvar1(PVX_TYPE_CALLBACK, s, "data-callback", sizeof cb, &cb);
  pvx_plugin_setformat(filter, s);
  pvx_object_delete(s);
  s = frames_.Properties();
  pvx_plugin_setformat(sink, s);
  pvx_object_delete(s);
  pvx_plugin_link(src, q);
  pvx_plugin_link(q, filter);
  pvx_plugin_link(filter, sink);
  std::vector<camt::Frame> f = RunFrames(6);
  std::lock_guard<std::mutex> lk(calls.lock);
  EXPECT_EQ(calls.user, &calls);
  // Compared with all frames that reached the sink, not with the six asked for, so that a frame
  // passing after the sixth counts too. The loop below then needs no bounds check of its own.
  ASSERT_EQ(calls.sequences.size(), frames_.Frames().size()) << "once per frame that went on";
  for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(calls.sequences[i], f[i].sequence);
}

}  // namespace
