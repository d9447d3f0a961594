// The stream server over GStreamer's RTSP server library. Each client gets
// its own pipeline (appsrc -> rtph264pay, and appsrc -> audioconvert ->
// rtpL16pay with sound); the live feeder takes the recorder's tap and hands
// each unit to every client, a file feeder per client reads the recording's
// chunks through its index with times from the stream rates. The listening
// socket comes from the board (BoardListenTcp); accepted connections are
// handed to the server. No lock is held while pushing into a pipeline or
// calling the list callback.
#include "streaming.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bbmedia/avi_reader.h"
#include "bbmedia/recorder.h"
#include "bbmedia/result.h"
#include "bbmedia/stream_tap.h"
#include "board/board.h"
#include "board/board_file.h"
#include "board/board_net.h"

using bbmedia::kMediaLog;

namespace pvxbb_internal {

namespace {

constexpr int kMaxClients = 2;
// Live clients past this limit lose units until a key frame, while file feeders already pause at
// half of it, 1 MiB. The appsrc elements are set not to block, so these checks, not the push, keep
// a slow client's queue bounded.
constexpr guint64 kClientBacklogBytes = 2u << 20;  // a client further behind waits for a key frame
constexpr int kAudioRate = 16000;
constexpr int64_t kNsPerSec = 1000000000;

// Explicit ASCII ranges keep the test independent of the locale. A slash is not among them, so a
// mount that passes ValidMount is a single path segment.
bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// The text of a 16-byte field: false when it is not ended within it.
bool Field16(const char* p, std::string* out) {
  // strnlen stops at 16, so an unterminated field is never read past its end. The longest accepted
  // text has 15 characters. An empty field counts as valid here, which is why both callers reject
  // the empty text themselves.
  if (!p) return false;
  size_t n = strnlen(p, 16);
  if (n == 16) return false;
  out->assign(p, n);
  return true;
}

std::once_flag g_gst_once;

void InitGst() {
  std::call_once(g_gst_once, [] {
    gst_init(nullptr, nullptr);
    kMediaLog.Print(1, "PVXBB streaming: GStreamer %s\n", gst_version_string());
  });
}

// True for an H.264 access unit that holds an IDR picture.
bool HoldsIdr(const std::vector<uint8_t>& d) {
  // Looks for the start code 00 00 01 followed by a NAL header whose low five bits are 5. In 00 00
  // 00 01 65 the match is at i = 1, since 0x65 & 0x1f is 5, so four-byte start codes are found
  // too. Adding to i instead of subtracting from size() keeps units shorter than four bytes from
  // wrapping around.
  for (size_t i = 0; i + 3 < d.size(); ++i)
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (d[i + 3] & 0x1f) == 5) return true;
  return false;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // A format block too short for the field reads as 0. OpenRecording relies on this for the sound
  // rate, where 0 keeps the default.
  if (b.size() < at + 4) return 0;
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A recording's streams as the feeder reads them.
struct Recording {
  std::string host;
  bbmedia::AviFileInfo info;
  std::vector<int> video;  // stream numbers of the video streams, in order
  int audio = -1;
  // These lists and frame_ns run parallel to video and are indexed by a track's place in it, not
  // by its stream number. With streams video, sound, video, the list video is {0, 2} and the
  // second track's size is width[1].
  std::vector<int> width, height;
  std::vector<double> frame_ns;
  int audio_rate = kAudioRate;
  int audio_align = 2;
};

// Reads and checks a recording: false when it is none (logged).
bool OpenRecording(const std::string& host, Recording* r) {
  r->host = host;
  if (bbmedia::ReadAviFile(host, &r->info) != 1 || !r->info.riff || !r->info.hdrl || !r->info.movi ||
      !r->info.idx1 || r->info.index.empty()) {
    kMediaLog.Print(-1, "PVXBB streaming: %s is no finished recording\n", host.c_str());
    return false;
  }
  for (size_t s = 0; s < r->info.streams.size(); ++s) {
    const bbmedia::AviStreamInfo& st = r->info.streams[s];
    if (st.type == "vids") {
      r->video.push_back(int(s));
      // The format of a video stream is a BITMAPINFOHEADER, with the width at byte 4 and the
      // height at byte 8.
      r->width.push_back(int(Le32(st.format, 4)));
      r->height.push_back(int(Le32(st.format, 8)));
      uint32_t scale = st.scale ? st.scale : 1;
      // A frame lasts scale / rate seconds: 1 / 25 gives 40,000,000 ns and 1001 / 30000 about
      // 33,366,666.7 ns. The double keeps the fraction, so rounding does not add up over many
      // frames. A rate of 0 is taken as 30 frames a second.
      r->frame_ns.push_back(st.rate ? double(kNsPerSec) * scale / st.rate : double(kNsPerSec) / 30);
    } else if (st.type == "auds" && r->audio < 0) {
      r->audio = int(s);
      if (uint32_t rate = Le32(st.format, 4)) r->audio_rate = int(rate);
      // In the wave format the block alignment is the 16-bit value at bytes 12 and 13, hence the
      // 14 bytes needed. The lower limit of 1 matters because FeedFile divides by it.
      if (st.format.size() >= 14) r->audio_align = std::max(1, st.format[12] | st.format[13] << 8);
    }
  }
  if (r->video.empty()) {
    kMediaLog.Print(-1, "PVXBB streaming: %s holds no video\n", host.c_str());
    return false;
  }
  return true;
}

// One client's pipeline.
struct Client {
  GstAppSrc* video = nullptr;
  GstAppSrc* audio = nullptr;
  // Set by OnUnprepared and polled by the feeders, which run on other threads, hence the atomic.
  std::atomic<bool> gone{false};
  std::atomic<bool> done{true};  // its file feeder has ended (or it has none)
  std::thread feeder;
  // Live feeder only.
  bool started = false;
  bool need_key = false;
  // Timestamp of the key unit this client started with. It is subtracted from later units, so each
  // client's own timeline begins at 0 however long the recorder has been running.
  int64_t base = 0;

  ~Client() {
    // The feeder works with a raw pointer to this Client and with both sources, so it must have
    // ended before the references are dropped. Those references are the ones AppSrc got from
    // gst_bin_get_by_name.
    if (feeder.joinable()) feeder.join();
    if (video) gst_object_unref(video);
    if (audio) gst_object_unref(audio);
  }
};

// Pushes a copy; the buffer's time is pts (ns). False when the pipeline
// takes no more.
bool Push(GstAppSrc* src, const uint8_t* data, size_t size, int64_t pts, int64_t duration) {
  // The data is copied into the buffer, so callers may reuse their vector at once.
  // gst_app_src_push_buffer takes over the buffer even when it fails, so it must not be
  // unreferenced here.
  GstBuffer* b = gst_buffer_new_allocate(nullptr, size, nullptr);
  gst_buffer_fill(b, 0, data, size);
  GST_BUFFER_PTS(b) = GstClockTime(pts);
  GST_BUFFER_DTS(b) = GstClockTime(pts);
  if (duration > 0) GST_BUFFER_DURATION(b) = GstClockTime(duration);
  return gst_app_src_push_buffer(src, b) == GST_FLOW_OK;
}

// True once the pipeline has started its source: before, appsrc takes nothing.
bool Started(GstAppSrc* src) {
  GST_OBJECT_LOCK(src);
  bool r = GST_STATE(src) >= GST_STATE_PAUSED;
  GST_OBJECT_UNLOCK(src);
  return r;
}

}  // namespace

bool ValidMount(const char* mount) {
  std::string m;
  if (!Field16(mount, &m)) return false;
  // One leading slash is optional: "/live" and "live" both pass, while "/", "//live" and "a/b"
  // fail. The slash counts towards the 15 characters of the field.
  if (!m.empty() && m[0] == '/') m.erase(0, 1);
  if (m.empty()) return false;
  for (char c : m)
    if (!NameChar(c)) return false;
  return true;
}

bool ValidInterface(const char* name) {
  std::string n;
  if (!Field16(name, &n) || n.empty()) return false;
  for (char c : n)
    if (!NameChar(c)) return false;
  return true;
}

std::string CardFile(const char* path) {
  if (!path || !*path || path[0] != '/') return std::string();
  std::string resolved;
  // The path is resolved before it is compared, so links and ".." are judged by where they lead.
  // The card directories are resolved as well, since either may itself be a link.
  if (BoardRealPath(path, &resolved) != 1) return std::string();
  for (const char* card : {"/mnt/mmc", "/mnt/mmc1"}) {
    std::string root;
    if (BoardRealPath(card, &root) != 1) continue;
    // The closing slash makes the match end at a directory name. Without it, a file under
    // /mnt/mmc1 would also match the root /mnt/mmc.
    std::string prefix = root + "/";
    if (resolved.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat st;
    if (BoardStat(resolved, &st) != 1 || !S_ISREG(st.st_mode)) return std::string();
    return BoardPath(resolved);
  }
  return std::string();
}

// ---- The server ----

struct Streamer::Impl {
  // Not owned. It must outlive this object, because ending a live stream, also from the
  // destructor, calls SetTap on it.
  bbmedia::Recorder* rec;
  GMainContext* ctx = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  // The stream; written on the calling thread while the loop thread does
  // nothing with it (Invoke), read by the loop thread's handlers.
  struct Stream {
    int command = 0;  // 1 live, 2 file
    std::string mount;
    int port = 0;
    int fd = -1;
    GSource* accept = nullptr;
    GstRTSPServer* server = nullptr;
    bool audio = false;
    // Live.
    std::shared_ptr<bbmedia::StreamTap> tap;
    std::thread live_feeder;
    // File.
    std::string first;  // host path
    PvxListCallback list = nullptr;
    // Place in the recording's list of video tracks, counted from 0. Change writes it while file
    // feeders read it for each video chunk, so a switch needs no lock and reaches all clients.
    std::atomic<int> track{0};
    int width = 0, height = 0;
    std::vector<int> track_width, track_height;
    int live_width[PVXBB_MAX_CHANNELS] = {}, live_height[PVXBB_MAX_CHANNELS] = {};
    int channels = 0;
    std::atomic<bool> stop{false};
    // Clients connected; shared with the signal handlers, which may outlive the stream.
    std::shared_ptr<std::atomic<int>> connected = std::make_shared<std::atomic<int>>(0);
    std::mutex mu;  // clients
    std::vector<std::shared_ptr<Client>> clients;
  };
  // Held only for short reads and updates. EndStream moves the pointer out under it and then joins
  // threads without it, so Size and Change do not wait for a stream to shut down.
  std::mutex mu;  // stream (the pointer and the sizes)
  std::unique_ptr<Stream> stream;

  explicit Impl(bbmedia::Recorder* r) : rec(r) {
    InitGst();
    ctx = g_main_context_new();
    loop = g_main_loop_new(ctx, FALSE);
    thread = std::thread([this] {
      // Makes ctx the default of this thread, which is how Start finds it again when it attaches
      // the accept source from inside Invoke.
      g_main_context_push_thread_default(ctx);
      g_main_loop_run(loop);
      g_main_context_pop_thread_default(ctx);
    });
  }

  ~Impl() {
    // The stream must end while the loop still runs, because EndStream tears the server down
    // through Invoke and would otherwise wait forever. Only then may the loop be told to quit and
    // its thread be joined.
    EndStream();
    Invoke([this] { g_main_loop_quit(loop); });
    thread.join();
    // What the clients left on the context (their watches) goes with it.
    while (g_main_context_iteration(ctx, FALSE)) {
    }
    g_main_loop_unref(loop);
    g_main_context_unref(ctx);
  }

  // Runs fn on the loop thread and waits for it.
  void Invoke(std::function<void()> fn) {
    // The record lives on the caller's stack, which works because Invoke does not return before
    // done is set. Called on the loop thread itself, g_main_context_invoke runs the function at
    // once and the wait below finds done already true.
    struct Call {
      std::function<void()> fn;
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
    } call;
    call.fn = std::move(fn);
    g_main_context_invoke(
        ctx,
        [](gpointer p) -> gboolean {
          Call* c = static_cast<Call*>(p);
          c->fn();
          // The lock is held across the notify. The waiter can therefore not return and destroy
          // the condition variable while notify_all is still using it.
          std::lock_guard<std::mutex> lk(c->mu);
          c->done = true;
          c->cv.notify_all();
          return G_SOURCE_REMOVE;
        },
        &call);
    std::unique_lock<std::mutex> lk(call.mu);
    call.cv.wait(lk, [&] { return call.done; });
  }

  // ---- Loop thread ----

  static gboolean OnAccept(GSocket*, GIOCondition, gpointer p) {
    Stream* s = static_cast<Stream*>(p);
    // One wakeup may stand for several waiting connections, so they are taken until accept4 fails.
    // This needs a non-blocking listener; see the dup in Start.
    for (;;) {
      struct sockaddr_in peer;
      socklen_t len = sizeof peer;
      int fd = accept4(s->fd, reinterpret_cast<struct sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) break;
      // The count rises in OnClientConnected and falls when a client's "closed" signal arrives.
      // With two clients connected, a third is accepted and closed straight away instead of being
      // left in the queue.
      if (s->stop || s->connected->load() >= kMaxClients) {
        kMediaLog.Print(0, "PVXBB streaming: %s: client refused (%d connected)\n", s->mount.c_str(),
                        s->connected->load());
        close(fd);
        continue;
      }
      GError* err = nullptr;
      GSocket* sock = g_socket_new_from_fd(fd, &err);
      if (!sock) {
        kMediaLog.Print(-1, "PVXBB streaming: socket: %s\n", err ? err->message : "?");
        if (err) g_error_free(err);
        // The descriptor still belongs to this function when the GSocket could not be made. Once
        // it is made, the socket owns it and is itself handed over to the server.
        close(fd);
        continue;
      }
      char ip[INET_ADDRSTRLEN] = "0.0.0.0";
      inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
      if (!gst_rtsp_server_transfer_connection(s->server, sock, ip, ntohs(peer.sin_port), nullptr))
        kMediaLog.Print(-1, "PVXBB streaming: client %s not taken\n", ip);
      else
        kMediaLog.Print(1, "PVXBB streaming: client %s:%d on %s\n", ip, ntohs(peer.sin_port), s->mount.c_str());
    }
    return G_SOURCE_CONTINUE;
  }

  using Counter = std::shared_ptr<std::atomic<int>>;
  // Each signal connection owns its own heap copy of the shared pointer, and this frees it
  // together with the closure. A client that closes late thus still finds a live counter.
  static void DropCounter(gpointer p, GClosure*) { delete static_cast<Counter*>(p); }

  static void OnClientClosed(GstRTSPClient*, gpointer p) { (**static_cast<Counter*>(p))--; }

  static void OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer p) {
    Counter& n = *static_cast<Counter*>(p);
    (*n)++;
    g_signal_connect_data(client, "closed", G_CALLBACK(OnClientClosed), new Counter(n), DropCounter, GConnectFlags(0));
  }

  static GstAppSrc* AppSrc(GstElement* bin, const char* name, const char* caps) {
    GstElement* e = gst_bin_get_by_name(GST_BIN(bin), name);
    if (!e) return nullptr;
    GstCaps* c = gst_caps_from_string(caps);
    // With block off, a push returns without waiting for room, so the feeders check the queue
    // level themselves. The time format matches the nanosecond timestamps that Push sets. The
    // element keeps its own reference to the caps.
    g_object_set(e, "caps", c, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE, "max-bytes",
                 guint64(4u << 20), nullptr);
    gst_caps_unref(c);
    return GST_APP_SRC(e);
  }

  static void OnUnprepared(GstRTSPMedia*, gpointer p) { static_cast<Client*>(p)->gone = true; }

  static void OnMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer p) {
    Stream* s = static_cast<Stream*>(p);
    GstElement* bin = gst_rtsp_media_get_element(media);
    auto c = std::make_shared<Client>();
    c->video = AppSrc(bin, "v", "video/x-h264,stream-format=byte-stream,alignment=au");
    if (s->audio) c->audio = AppSrc(bin, "a", "audio/x-raw,format=S16LE,rate=16000,channels=1,layout=interleaved");
    gst_object_unref(bin);
    // The client keeps its record alive as long as the media lives.
    g_object_set_data_full(G_OBJECT(media), "pvxbb-client", new std::shared_ptr<Client>(c),
                           [](gpointer q) { delete static_cast<std::shared_ptr<Client>*>(q); });
    g_signal_connect(media, "unprepared", G_CALLBACK(OnUnprepared), c.get());
    std::lock_guard<std::mutex> lk(s->mu);
    // Reap the file feeders that have ended.
    for (auto it = s->clients.begin(); it != s->clients.end();)
      if ((*it)->gone && (*it)->done) it = s->clients.erase(it);
      else ++it;
    s->clients.push_back(c);
    if (s->command == 2) {
      // Cleared before the thread starts, so the reaping loop above cannot drop a client whose
      // feeder is still running. Dropping it would join that thread while s->mu is held.
      c->done = false;
      c->feeder = std::thread(&Impl::FileFeed, s, c.get());
    }
  }

  // ---- Feeders ----

  static void LiveFeed(Stream* s) {
    bbmedia::TapUnit u;
    std::vector<std::shared_ptr<Client>> now;
    while (!s->stop) {
      if (!s->tap->Take(&u, 100)) continue;
      {
        std::lock_guard<std::mutex> lk(s->mu);
        // Copying the shared pointers keeps these clients valid while units are pushed without the
        // lock, even if OnMediaConfigure reaps one meanwhile.
        now = s->clients;
      }
      for (auto& c : now) {
        if (c->gone) continue;
        if (!u.audio) {
          if (!c->video || !Started(c->video)) continue;
          bool behind = gst_app_src_get_current_level_bytes(c->video) > kClientBacklogBytes;
          // A client that is new or has lost units can only resume at a key unit, since later
          // pictures depend on earlier ones. With 3 MiB queued, units are dropped until the queue
          // is down to 2 MiB and a key unit comes. The base is set only at the first start, so the
          // time of the gap stays in the timestamps.
          if (!c->started || c->need_key || behind) {
            if (behind) c->need_key = true;
            if (!u.key || behind) continue;
            if (!c->started) c->base = u.ts;
            c->started = true;
            c->need_key = false;
          }
          Push(c->video, u.data.data(), u.data.size(), u.ts - c->base, 0);
        } else if (c->audio && c->started && u.ts >= c->base &&
                   gst_app_src_get_current_level_bytes(c->audio) <= kClientBacklogBytes) {
          // Sound is 16-bit mono at 16000 Hz, 32000 bytes a second, so 640 bytes last 20,000,000
          // ns. Sound older than the client's first picture was held back above, as its time would
          // be negative.
          Push(c->audio, u.data.data(), u.data.size(), u.ts - c->base,
               int64_t(u.data.size()) * kNsPerSec / (2 * kAudioRate));
        }
      }
      now.clear();
    }
  }

  // Waits until the client's pipeline has room: false when it is gone or
  // the stream ends.
  static bool Room(Stream* s, Client* c, GstAppSrc* src) {
    // A file can be read much faster than it plays, so this wait sets the pace. Unlike the live
    // feeder, it drops nothing.
    while (gst_app_src_get_current_level_bytes(src) > kClientBacklogBytes / 2) {
      if (s->stop || c->gone) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !s->stop && !c->gone;
  }

  // Plays one recording to the client from pts0 on: the end time, or -1
  // when the client or the stream ended.
  static int64_t FeedFile(Stream* s, Client* c, const Recording& r, int64_t pts0) {
    int fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      kMediaLog.Print(-1, "PVXBB streaming: %s: %s\n", r.host.c_str(), strerror(errno));
      // Returning the unchanged start time, not -1, lets FileFeed go on to the next recording of
      // the list.
      return pts0;
    }
    const auto& chunks = r.info.chunks;
    // Index entries can be matched to chunks by position only when there are equally many.
    // Otherwise key frames are recognised by searching the picture data.
    bool flags = r.info.index.size() == chunks.size();
    std::vector<uint64_t> frames(r.info.streams.size(), 0);
    uint64_t audio_bytes = 0;
    int track = -1;
    bool need_key = true;
    int64_t end = pts0;
    std::vector<uint8_t> data;
    for (size_t i = 0; i < chunks.size(); ++i) {
      const bbmedia::AviChunkInfo& ch = chunks[i];
      if (ch.id.size() != 4 || ch.id[0] < '0' || ch.id[0] > '9' || ch.id[1] < '0' || ch.id[1] > '9') continue;
      // The two digits of the chunk id give the stream: "01wb" is sound of stream 1, "12dc" a
      // picture of stream 12.
      size_t stream = size_t((ch.id[0] - '0') * 10 + (ch.id[1] - '0'));
      if (stream >= r.info.streams.size()) continue;
      bool video = ch.id.compare(2, 2, "dc") == 0;
      bool audio = int(stream) == r.audio && ch.id.compare(2, 2, "wb") == 0;
      int rank = -1;
      for (size_t v = 0; v < r.video.size(); ++v)
        if (r.video[v] == int(stream)) rank = int(v);
      int64_t pts;
      if (video && rank >= 0) {
        // Frames are counted for every video track, also those not sent, so a track switch
        // continues at the right time. At 40,000,000 ns a frame, frame 50 lies 2 s after pts0.
        pts = pts0 + int64_t(double(frames[stream]++) * r.frame_ns[size_t(rank)]);
        int want = s->track.load();
        // A later recording in the list may have fewer tracks than the one the choice was checked
        // against; its first track is played then.
        if (want >= int(r.video.size())) want = 0;
        if (rank != want) continue;
        if (want != track) need_key = true;
        track = want;
      } else if (audio && c->audio) {
        pts = pts0 + int64_t(audio_bytes * uint64_t(kNsPerSec) / uint64_t(r.audio_rate * r.audio_align));
        // Counted before the key frame test, so sound skipped while waiting still moves the clock
        // and later sound stays in step with the picture. At 32000 bytes a second, 64000 bytes put
        // the next chunk at 2 s.
        audio_bytes += ch.size;
        if (need_key) continue;
      } else {
        continue;
      }
      data.resize(ch.size);
      // The 8 bytes skipped are the chunk's id and size. A short read, as from a file cut off,
      // ends this recording but keeps the time reached, so the list can continue.
      if (pread(fd, data.data(), ch.size, off_t(ch.offset + 8)) != ssize_t(ch.size)) break;
      if (video) {
        // 0x10 is the key frame flag of an AVI index entry.
        bool key = flags ? (r.info.index[i].flags & 0x10) != 0 : HoldsIdr(data);
        if (need_key && !key) continue;
        need_key = false;
        if (!Room(s, c, c->video) || !Push(c->video, data.data(), data.size(), pts, 0)) {
          close(fd);
          return -1;
        }
        // The next recording starts one frame after the latest picture sent. Sound does not move
        // this end, and if no picture was sent it stays at pts0.
        end = std::max(end, pts + int64_t(r.frame_ns[size_t(rank)]));
      } else {
        int64_t dur = int64_t(ch.size) * kNsPerSec / (r.audio_rate * r.audio_align);
        if (!Room(s, c, c->audio) || !Push(c->audio, data.data(), data.size(), pts, dur)) {
          close(fd);
          return -1;
        }
      }
    }
    close(fd);
    return end;
  }

  static void FileFeed(Stream* s, Client* c) {
    while (c->video && !Started(c->video) && !s->stop && !c->gone)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string path = s->first;
    int64_t pts = 0;
    for (int next = 1; !path.empty(); ++next) {
      Recording r;
      if (!OpenRecording(path, &r)) break;
      kMediaLog.Print(1, "PVXBB streaming: %s plays %s\n", s->mount.c_str(), path.c_str());
      pts = FeedFile(s, c, r, pts);
      if (pts < 0 || !s->list) break;
      // Runs on the feeder thread of one client, and each client counts from 1 by itself. Two
      // clients can therefore be in the callback at the same time, possibly at different places in
      // the list.
      const char* more = s->list(next);
      if (!more) break;
      path = CardFile(more);
      if (path.empty()) {
        kMediaLog.Print(-1, "PVXBB streaming: the list's %s is no file on a card: the stream ends\n", more);
        break;
      }
    }
    if (!c->gone && c->video) gst_app_src_end_of_stream(c->video);
    if (!c->gone && c->audio) gst_app_src_end_of_stream(c->audio);
    // Must stay the last step: from here on the client may be reaped, which joins this thread.
    c->done = true;
  }

  // ---- Calls ----

  // Ends the stream that runs: its feeders, its clients and its port.
  void EndStream() {
    std::unique_ptr<Stream> s;
    {
      std::lock_guard<std::mutex> lk(mu);
      s = std::move(stream);
    }
    if (!s) return;
    // Set before any join, since the feeders' loops poll it. The order below matters: first the
    // recorder lets go of the tap, then the feeders end, then the server goes, and the listening
    // port is closed last.
    s->stop = true;
    if (s->tap) {
      rec->SetTap(nullptr);
      s->tap->Close();
    }
    if (s->live_feeder.joinable()) s->live_feeder.join();
    std::vector<std::shared_ptr<Client>> clients;
    {
      std::lock_guard<std::mutex> lk(s->mu);
      clients.swap(s->clients);
    }
    for (auto& c : clients)
      if (c->feeder.joinable()) c->feeder.join();
    Stream* raw = s.get();
    // Done on the loop thread, where OnAccept runs, so no accept can be in progress while its
    // source and the server are removed.
    Invoke([raw] {
      if (raw->accept) {
        g_source_destroy(raw->accept);
        g_source_unref(raw->accept);
        raw->accept = nullptr;
      }
      gst_rtsp_server_client_filter(
          raw->server, [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
      g_object_unref(raw->server);
      raw->server = nullptr;
    });
    clients.clear();
    BoardCloseListen(s->fd, s->port);
    kMediaLog.Print(0, "PVXBB streaming: %s on port %d ended\n", s->mount.c_str(), s->port);
  }

  int Start(const StreamingRequest& q, const ChannelSizes& sizes) {
    std::string mount, ifname;
    // The results may be ignored because ValidMount and ValidInterface repeat the same test before
    // either text is used.
    Field16(q.mount, &mount);
    Field16(q.interface, &ifname);
    if (!ValidMount(q.mount) || q.port < 1 || q.port > 65535 || !ValidInterface(q.interface)) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: mount, port %d or interface refused\n", q.port);
      return -1;
    }
    if (mount[0] != '/') mount.insert(0, "/");
    auto s = std::make_unique<Stream>();
    s->command = q.command;
    s->mount = mount;
    s->port = q.port;
    if (q.command == 1) {
      if (sizes.count < 1 || q.video < 1 || q.video > sizes.count) {
        kMediaLog.Print(-1, "PVXBB_StreamingControl: live video %d of %d channels refused\n", q.video, sizes.count);
        return -1;
      }
      s->audio = q.audio != 0;
      s->channels = sizes.count;
      for (int k = 0; k < sizes.count; ++k) {
        s->live_width[k] = sizes.width[k];
        s->live_height[k] = sizes.height[k];
      }
      s->width = sizes.width[q.video - 1];
      s->height = sizes.height[q.video - 1];
      // The request counts channels from 1, the tap from 0: video 2 becomes channel 1.
      s->tap = std::make_shared<bbmedia::StreamTap>(q.video - 1);
    } else {
      s->first = CardFile(q.file);
      Recording r;
      if (s->first.empty() || !OpenRecording(s->first, &r)) {
        kMediaLog.Print(-1, "PVXBB_StreamingControl: %s is no recording on a card\n", q.file ? q.file : "(none)");
        return -1;
      }
      // 0 asks for the first track, the same as 1. With two tracks, 3 is refused.
      int video = q.fileVideo == 0 ? 1 : q.fileVideo;
      if (video < 1 || video > int(r.video.size())) {
        kMediaLog.Print(-1, "PVXBB_StreamingControl: video %d of %zu tracks refused\n", q.fileVideo,
                        r.video.size());
        return -1;
      }
      s->track = video - 1;
      s->track_width = r.width;
      s->track_height = r.height;
      s->width = r.width[size_t(video - 1)];
      s->height = r.height[size_t(video - 1)];
      s->audio = q.fileAudio != 0 && r.audio >= 0;
      s->list = q.list;
    }
    // The request has been checked by now, so a refused one leaves the running stream alone. The
    // old stream has to end before the listener is opened, as both may use the same port; if
    // opening fails, no stream is left.
    EndStream();
    s->fd = BoardListenTcp(ifname, q.port, 8);
    if (s->fd < 0) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: no listener on %s port %d\n", ifname.c_str(), q.port);
      return -1;
    }
    std::string address = "127.0.0.1";
    if (BoardIsTargetBuild() && !BoardHasRoot() && BoardInterfaceAddress(ifname, &address) != 1)
      address = "0.0.0.0";
    // The names pay0 and pay1 are how the RTSP server finds the streams to offer, and v and a are
    // what OnMediaConfigure looks up. A config-interval of -1 repeats the parameter sets with each
    // IDR picture, so a player can start at any of them. L16 sound is big-endian on the wire,
    // hence the conversion.
    std::string launch = "( appsrc name=v ! rtph264pay name=pay0 pt=96 config-interval=-1";
    if (s->audio) launch += " appsrc name=a ! audioconvert ! audio/x-raw,format=S16BE ! rtpL16pay name=pay1 pt=97";
    launch += " )";
    Stream* raw = s.get();
    Invoke([raw, launch, address] {
      raw->server = gst_rtsp_server_new();
      GstRTSPMediaFactory* f = gst_rtsp_media_factory_new();
      gst_rtsp_media_factory_set_launch(f, launch.c_str());
      // Without sharing, each client gets a media of its own and so its own OnMediaConfigure call,
      // Client record and feeder position.
      gst_rtsp_media_factory_set_shared(f, FALSE);
      // RTP over the RTSP connection, or UDP to the client's own address; no multicast.
      gst_rtsp_media_factory_set_protocols(
          f, GstRTSPLowerTrans(GST_RTSP_LOWER_TRANS_TCP | GST_RTSP_LOWER_TRANS_UDP));
      GstRTSPAddressPool* pool = gst_rtsp_address_pool_new();
      gst_rtsp_address_pool_add_range(pool, address.c_str(), address.c_str(), 20000, 60000, 0);
      gst_rtsp_media_factory_set_address_pool(f, pool);
      g_object_unref(pool);
      g_signal_connect(f, "media-configure", G_CALLBACK(OnMediaConfigure), raw);
      GstRTSPMountPoints* mp = gst_rtsp_server_get_mount_points(raw->server);
      gst_rtsp_mount_points_add_factory(mp, raw->mount.c_str(), f);
      g_object_unref(mp);
      g_signal_connect_data(raw->server, "client-connected", G_CALLBACK(OnClientConnected),
                            new Counter(raw->connected), DropCounter, GConnectFlags(0));
      // A GSocket closes its descriptor when it is freed, while EndStream closes raw->fd itself,
      // so the socket gets a duplicate. Wrapping it also turns on non-blocking mode, which both
      // descriptors share; this is what ends the accept loop once the queue is empty.
      int fd = dup(raw->fd);
      GSocket* ls = fd < 0 ? nullptr : g_socket_new_from_fd(fd, nullptr);
      if (!ls) {
        if (fd >= 0) close(fd);
        kMediaLog.Print(-1, "PVXBB streaming: port %d takes no connections\n", raw->port);
        return;
      }
      raw->accept = g_socket_create_source(ls, G_IO_IN, nullptr);
      g_object_unref(ls);
      g_source_set_callback(raw->accept, G_SOURCE_FUNC(OnAccept), raw, nullptr);
      g_source_attach(raw->accept, g_main_context_get_thread_default());
    });
    if (s->tap) {
      s->live_feeder = std::thread(&Impl::LiveFeed, raw);
      rec->SetTap(s->tap);
    }
    kMediaLog.Print(0, "PVXBB streaming: %s %s on port %d (%dx%d%s)\n", q.command == 1 ? "live" : "file",
                    s->mount.c_str(), q.port, s->width, s->height, s->audio ? ", sound" : "");
    std::lock_guard<std::mutex> lk(mu);
    // Published only when fully set up, so Change and Size see either a complete stream or none.
    stream = std::move(s);
    return 0;
  }

  // Counts from 0 for channels and tracks alike, unlike the numbers Start takes. A live switch
  // goes through the tap; a file switch is picked up by FeedFile at its next video chunk and shows
  // from that track's next key frame.
  int Change(int to) {
    std::lock_guard<std::mutex> lk(mu);
    if (!stream) {
      kMediaLog.Print(-1, "PVXBB_StreamingControl: change %d with no stream\n", to);
      return -1;
    }
    Stream* s = stream.get();
    if (s->command == 1) {
      if (to < 0 || to >= s->channels) {
        kMediaLog.Print(-1, "PVXBB_StreamingControl: channel %d of %d refused\n", to, s->channels);
        return -1;
      }
      s->tap->SetChannel(to);
      s->width = s->live_width[to];
      s->height = s->live_height[to];
    } else {
      if (to < 0 || to >= int(s->track_width.size())) {
        kMediaLog.Print(-1, "PVXBB_StreamingControl: track %d of %zu refused\n", to, s->track_width.size());
        return -1;
      }
      s->track = to;
      s->width = s->track_width[size_t(to)];
      s->height = s->track_height[size_t(to)];
    }
    kMediaLog.Print(0, "PVXBB streaming: %s now %s %d (%dx%d)\n", s->mount.c_str(),
                    s->command == 1 ? "channel" : "track", to, s->width, s->height);
    return 0;
  }
};

Streamer::Streamer(bbmedia::Recorder* rec) : impl_(new Impl(rec)) {}

Streamer::~Streamer() = default;

int Streamer::Control(const StreamingRequest& q, const ChannelSizes& sizes) {
  switch (q.command) {
    case 1:
    case 2:
      return impl_->Start(q, sizes);
    // The change command carries its target in fileVideo for live streams too.
    case 3:
      return impl_->Change(q.fileVideo);
    case 4:
      // Succeeds as well when no stream is running.
      impl_->EndStream();
      return 0;
    default:
      kMediaLog.Print(-1, "PVXBB_StreamingControl: unknown command %d\n", q.command);
      return -1;
  }
}

bool Streamer::Size(int* width, int* height) {
  std::lock_guard<std::mutex> lk(impl_->mu);
  // Without a stream the outputs are left untouched. Otherwise they hold the size chosen at the
  // start or by the latest Change.
  if (!impl_->stream) return false;
  *width = impl_->stream->width;
  *height = impl_->stream->height;
  return true;
}

}  // namespace pvxbb_internal
