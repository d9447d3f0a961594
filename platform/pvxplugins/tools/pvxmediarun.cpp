// pvxmediarun: the media plug-ins on a board root, for the acceptance check
// and for trying by hand (plug-ins from the cache that PVX_PLGCACHE_PATH
// names).
//   pvxmediarun stream ETHNAME COUNT FILE RECEIVED
//       camera 0 -> queue -> H.264 1280x720 encoder -> tee -> queue -> file
//       sink of COUNT frames, and -> queue -> stream sink on ETHNAME; a
//       receiver on the host's loopback interface writes the first COUNT
//       frames it joined to the host file RECEIVED and prints
//       "received N frames, G gaps". Exit 3 without CAP_NET_RAW.
//   pvxmediarun display COUNT X Y W H
//       camera 0 (640x480) -> queue -> display sink in the rectangle, until
//       COUNT frames were shown
//   pvxmediarun shotcheck SHOT X Y W H
//       the mean brightness of a panel shot inside and outside the
//       rectangle: "inside 93.1 outside 0.4"
#include <fcntl.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avtp_receiver.h"
#include "board/board_display.h"
#include "board/host_file.h"
#include "libpvxcore/libpvxcore.h"

namespace {

// Written by the bus handler and waited on by the main thread, so the flags are read and set under
// the lock.
struct Bus {
  std::mutex lock;
  std::condition_variable cv;
  bool done = false;
  bool failed = false;
};

int OnBus(pvx_pipe*, void* user, uint32_t param, const char* text, int32_t code, const char* str) {
  auto* bus = static_cast<Bus*>(user);
  // Only errors and codes above PVX_MSG_EOS are printed, which keeps the routine messages off
  // stderr.
  if (code > PVX_MSG_EOS || code < 0)
    fprintf(stderr, "bus: %s: %s (code %d, %u)\n", text ? text : "", str ? str : "", code, param);
  std::lock_guard<std::mutex> lk(bus->lock);
  // The file sink's notice that it has written its COUNT frames is what ends the wait in Stream.
  if (code == PVX_NOTICE(PVX_CAT_FILE, PVX_FILE_DONE)) bus->done = true;
  if (code < 0) bus->failed = true;
  bus->cv.notify_all();
  return 0;
}

void PutInt(pvx_structure* s, const char* key, int32_t v) { pvx_structure_putvar1(PVX_TYPE_INT, s, key, sizeof v, &v); }
void PutText(pvx_structure* s, const char* key, const char* v) { pvx_structure_putvar1(PVX_TYPE_STRING, s, key, 0, v); }

// The handler keeps the address of the bus member, so a Pipe must stay where it was made and not
// be copied. The destructor's body deletes the pipe while the bus still exists, as members are
// destroyed after it.
struct Pipe {
  pvx_pipe* pipe = pvx_pipe_new("pipe");
  Bus bus;
  Pipe() { pvx_pipe_set_bus_handler(pipe, OnBus, &bus); }
  ~Pipe() { pvx_object_delete(pipe); }
  // Adds the plug-in to the pipe before linking it behind after. Since it returns the new plug-in,
  // calls can be nested: the inner one, the upstream end, runs first.
  pvx_plugin* Add(const char* kind, const char* name, pvx_plugin* after = nullptr) {
    pvx_plugin* p = pvx_plugin_new(kind, name);
    pvx_pipe_add_plugin(pipe, p);
    if (after) pvx_plugin_link(after, p);
    return p;
  }
};

pvx_plugin* Camera(Pipe* p, int w, int h) {
  pvx_plugin* src = p->Add("pvxv4l2src", "v4l2src");
  pvx_structure* s = pvx_structure_new("v4l2fmt");
  PutText(s, "device", "/dev/video0");
  PutInt(s, "width", w);
  PutInt(s, "height", h);
  PutInt(s, "fps_d", 30);
  PutInt(s, "fps_n", 1);
  PutInt(s, "buffers", 4);
  PutText(s, "pixelformat", "NV21");
  pvx_plugin_setformat(src, s);
  pvx_object_delete(s);
  return src;
}

int Stream(char** argv) {
  const int kW = 1280, kH = 720;
  int count = atoi(argv[3]);
  // The process id keeps runs at the same time on separate streams. Only its low 16 bits are kept:
  // 70000 becomes 4464. The sink below gets the same number, or the receiver would wait for
  // another stream.
  uint16_t channel = uint16_t(getpid());
  mediat::AvtpReceiver receiver;
  std::string error;
  bool no_permission = false;
  // The receiver listens before the pipe exists, so the first frames are not missed. Missing
  // permission has its own exit code, 3, so a caller can tell it from a failed run.
  if (!receiver.Start("lo", mediat::LoopbackStreamId(channel), &error, &no_permission)) {
    fprintf(stderr, "%s\n", error.c_str());
    return no_permission ? 3 : 1;
  }
  pvx_init(getenv("PVX_PLGCACHE_PATH"));
  bool ok = false;
  {
    // The inner block makes the destructor delete the pipe before pvx_deinit runs.
    Pipe p;
    pvx_plugin* q = p.Add("pvxqueue", "capqueue", Camera(&p, kW, kH));
    pvx_plugin* enc = p.Add("pvxvideoenc", "videoencoder", q);
    pvx_structure* s = pvx_structure_new("encfmt");
    for (auto [k, v] : {std::pair<const char*, int>{"index", 0}, {"width", kW}, {"height", kH}, {"encwidth", kW},
                        {"encheight", kH}, {"profile", 2}, {"level", 41}, {"fps_d", 30}, {"fps_n", 1},
                        {"min_qp", 25}, {"max_qp", 50}, {"bitrate", 4000000}, {"gop", 30}})
      PutInt(s, k, v);
    PutText(s, "infourcc", "NV21");
    PutText(s, "encfourcc", "H264");
    pvx_plugin_setformat(enc, s);
    pvx_object_delete(s);
    pvx_plugin* tee = p.Add("pvxtee", "tee", enc);
    // Each branch behind the tee has its own queue, so the file sink and the stream sink are fed
    // separately.
    pvx_plugin* fs = p.Add("pvxfilesink", "filesink", p.Add("pvxqueue", "queue1", tee));
    s = pvx_structure_new("filefmt");
    PutText(s, "filepath", argv[4]);
    PutInt(s, "count", count);
    pvx_plugin_setformat(fs, s);
    pvx_object_delete(s);
    pvx_plugin* avb = p.Add("pvxavbsink", "avbsink", p.Add("pvxqueue", "queue2", tee));
    s = pvx_structure_new("avbfmt");
    PutText(s, "ethname", argv[2]);
    PutInt(s, "channel", channel);
    pvx_plugin_setformat(avb, s);
    pvx_object_delete(s);
    if (pvx_pipe_set_state(p.pipe, PVX_STATE_PLAYING) == 0) {
      std::unique_lock<std::mutex> lk(p.bus.lock);
      // The wait ends with the file sink's notice or after 120 seconds, in which case ok stays
      // false.
      ok = p.bus.cv.wait_for(lk, std::chrono::seconds(120), [&] { return p.bus.done; });
    }
    // The receiver is asked first, so its wait runs even if the file branch has failed. The pipe
    // is still playing here, so frames can keep arriving until it has enough.
    ok = receiver.WaitForFrames(size_t(count)) && ok;
    pvx_pipe_set_state(p.pipe, PVX_STATE_NULL);
  }
  pvx_deinit();
  receiver.Stop();
  std::vector<std::vector<uint8_t>> frames = receiver.Frames();
  std::string joined;
  // The file gets at most COUNT frames, while the line printed below gives the number received,
  // which may be higher. Gaps are printed too, but do not change the exit code.
  for (size_t i = 0; i < frames.size() && i < size_t(count); ++i) joined.append(frames[i].begin(), frames[i].end());
  HostWriteWhole(argv[5], joined, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  printf("received %zu frames, %zu gaps\n", frames.size(), receiver.gaps());
  return ok ? 0 : 1;
}

int Display(char** argv) {
  int count = atoi(argv[2]);
  pvx_init(getenv("PVX_PLGCACHE_PATH"));
  bool ok = false;
  {
    Pipe p;
    pvx_plugin* disp = p.Add("pvxdispsink", "disp_00", p.Add("pvxqueue", "que_00", Camera(&p, 640, 480)));
    pvx_structure* s = pvx_structure_new("dispfmt");
    pvx_rect r = {atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6])};
    pvx_structure_putvar1(PVX_TYPE_RECT, s, "disprect", sizeof r, &r);
    for (auto [k, v] : {std::pair<const char*, int>{"channel", 0}, {"enable", 1}, {"dispzorder", 1}, {"imgw", 640},
                        {"imgh", 480}, {"flip", 0}, {"rotation", 90}})
      PutInt(s, k, v);
    PutText(s, "device", "/dev/fb0");
    PutText(s, "infourcc", "NV21");
    pvx_plugin_setformat(disp, s);
    pvx_object_delete(s);
    // If the start fails, the polling is skipped and ok stays false.
    if (pvx_pipe_set_state(p.pipe, PVX_STATE_PLAYING) == 0) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ok && std::chrono::steady_clock::now() < until) {
        BoardLayer layer;
        // Progress is read from the board's layer and not from the bus: the run succeeds once the
        // layer's frame counter reaches COUNT, checked every 20 milliseconds for up to 60 seconds.
        ok = BoardReadLayer("", 1, &layer) == 1 && layer.header.frames >= uint32_t(count);
        if (!ok) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    pvx_pipe_set_state(p.pipe, PVX_STATE_NULL);
  }
  pvx_deinit();
  printf("%s\n", ok ? "shown" : "not shown");
  return ok ? 0 : 1;
}

int ShotCheck(char** argv) {
  std::string data;
  // An unreadable and an empty file both end here.
  if (HostReadWhole(argv[2], &data) <= 0) return 1;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  const auto* jpeg = reinterpret_cast<const unsigned char*>(data.data());
  std::vector<unsigned char> gray;
  bool ok = tjDecompressHeader3(tj, jpeg, data.size(), &w, &h, &sub, &cs) == 0;
  if (ok) {
    // The size comes from the header just read, so the buffer can be made only after that call
    // succeeded.
    gray.resize(size_t(w) * h);
    ok = tjDecompress2(tj, jpeg, data.size(), gray.data(), w, w, h, TJPF_GRAY, 0) == 0;
  }
  tjDestroy(tj);
  if (!ok) return 1;
  // x1 and y1 lie one past the last column and row of the rectangle.
  int x0 = atoi(argv[3]), y0 = atoi(argv[4]), x1 = x0 + atoi(argv[5]), y1 = y0 + atoi(argv[6]);
  double in = 0, out = 0;
  size_t n_in = 0, n_out = 0;
  // A margin of 4 pixels around the edge, where the JPEG blurs.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // For X 100 and W 200, columns 104 to 295 can count as inside, and those below 96 or from
      // 304 on as outside. The pixels between belong to neither mean.
      bool inside = x >= x0 + 4 && x < x1 - 4 && y >= y0 + 4 && y < y1 - 4;
      bool outside = x < x0 - 4 || x >= x1 + 4 || y < y0 - 4 || y >= y1 + 4;
      if (inside) in += gray[size_t(y) * w + x], ++n_in;
      if (outside) out += gray[size_t(y) * w + x], ++n_out;
    }
  // A rectangle that covers the whole picture, or one too small for the margin, leaves a side
  // without pixels; its mean is printed as 0 instead of dividing by zero. The exit code says only
  // that the picture decoded, so the caller judges the brightness.
  printf("inside %.1f outside %.1f\n", n_in ? in / double(n_in) : 0, n_out ? out / double(n_out) : 0);
  return 0;
}

}  // namespace

// The argument counts include the program name and the verb, so stream with its four arguments
// needs 6. A wrong count or an unknown verb prints the usage and returns 2, apart from the 1 of a
// failed run.
int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "stream" && argc == 6) return Stream(argv);
  if (verb == "display" && argc == 7) return Display(argv);
  if (verb == "shotcheck" && argc == 7) return ShotCheck(argv);
  fprintf(stderr,
          "usage: pvxmediarun stream ETHNAME COUNT FILE RECEIVED\n"
          "       pvxmediarun display COUNT X Y W H\n"
          "       pvxmediarun shotcheck SHOT X Y W H\n");
  return 2;
}
