/*
 * Drives a player against recordings in a temporary board root and keeps what it reports in one
 * log. NewPlayer routes the event callback and the frame hook into log_, where both end in Add,
 * which appends under a mutex and wakes waiters. Tests then block in WaitFor or read copies of the
 * entries. The file helpers take board paths, map them to host paths with Host, and share counter_
 * for the names they create. SetUp has to create the folders before those helpers can write.
 */
#include "player_fixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "bbmedia/avi_reader.h"
#include "bbmedia/synth_camera.h"
#include "board/board.h"
#include "board/board_file.h"
#include "recording.h"
#include "recsynth_run.h"

namespace pvxtest {

void PlayLog::OnEvent(void* user, PVXPLAYER_HANDLE, int64_t value, int event) {
  PlayLog* log = static_cast<PlayLog*>(user);
  // Called with the log's mutex free, so the hook may query the log, but it won't find this event
  // there yet.
  if (log->on_event) log->on_event(event);
  Entry e;
  e.event = event;
  e.value = value;
  log->Add(e);
}

void PlayLog::OnFrame(int track, int64_t index, const pvxplayer_test::Picture& picture) {
  Entry e;
  e.track = track;
  e.index = index;
  e.width = picture.width;
  e.height = picture.height;
  e.code = bbmedia::ReadBlockCode(picture.plane[0], picture.stride[0], picture.width, picture.height);
  Add(e);
  // The entry is already stored and the lock released, so the hook can read the log and find its
  // own frame.
  if (on_frame) on_frame(e);
}

void PlayLog::Add(const Entry& e) {
  std::lock_guard<std::mutex> lk(mu_);
  entries_.push_back(e);
  cv_.notify_all();
}

std::vector<Entry> PlayLog::Entries() const {
  std::lock_guard<std::mutex> lk(mu_);
  return entries_;
}

size_t PlayLog::Count(int event) const {
  std::lock_guard<std::mutex> lk(mu_);
  size_t n = 0;
  for (const Entry& e : entries_) n += e.event == event;
  return n;
}

bool PlayLog::WaitFor(const std::function<bool(const std::vector<Entry>&)>& pred, int timeout_ms) const {
  std::unique_lock<std::mutex> lk(mu_);
  // On timeout the predicate is evaluated once more, so a condition met at the last moment still
  // gives true.
  return cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return pred(entries_); });
}

// Counts from the start of the log, so events logged before the call satisfy it too; Clear first
// to wait for new ones. The tally is done here because Count would lock the mutex that WaitFor
// already holds.
bool PlayLog::WaitForEvent(int event, size_t count, int timeout_ms) const {
  return WaitFor(
      [&](const std::vector<Entry>& es) {
        size_t n = 0;
        for (const Entry& e : es) n += e.event == event;
        return n >= count;
      },
      timeout_ms);
}

std::vector<Entry> PlayLog::Frames(int track, size_t from) const {
  std::lock_guard<std::mutex> lk(mu_);
  return FramesOf(entries_, track, from);
}

// Searches and filters under one lock, so a Clear can't slip in between and make pos stale.
std::vector<Entry> PlayLog::FramesAfterPos(int track) const {
  std::lock_guard<std::mutex> lk(mu_);
  long pos = Find(entries_, PVX_EVT_POS);
  return pos < 0 ? std::vector<Entry>() : FramesOf(entries_, track, size_t(pos));
}

std::vector<Entry> PlayLog::FramesOf(const std::vector<Entry>& entries, int track, size_t from) {
  std::vector<Entry> r;
  for (size_t i = from; i < entries.size(); ++i)
    if (entries[i].event == kFrameEvent && entries[i].track == track) r.push_back(entries[i]);
  return r;
}

long PlayLog::Find(const std::vector<Entry>& entries, int event, size_t from) {
  for (size_t i = from; i < entries.size(); ++i)
    if (entries[i].event == event) return long(i);
  return -1;
}

void PlayLog::Poke() {
  std::lock_guard<std::mutex> lk(mu_);
  cv_.notify_all();
}

void PlayLog::Clear() {
  std::lock_guard<std::mutex> lk(mu_);
  entries_.clear();
}

void PlayerTest::SetUp() {
  ASSERT_TRUE(root_.ok());
  BoardSetRootForTest(root_.path());
  // Parents come before children, since mkdir creates one level only.
  for (const char* d : {"/mnt", "/mnt/mmc", "/mnt/mmc/Normal", "/sim"})
    ASSERT_EQ(mkdir(Host(d).c_str(), 0755), 0) << d;
}

// Runs before the fixture's members are destroyed: the player holds a pointer to log_ and a hook
// that captures this.
void PlayerTest::TearDown() {
  if (player_) {
    EXPECT_EQ(PVXPLAYER_Deinit(player_), PVXPLAYER_OK);
  }
  player_ = nullptr;
}

std::string PlayerTest::Record(int channels, int seconds, int width, int height) {
  char name[64];
  snprintf(name, sizeof name, "/mnt/mmc/Normal/rec%02d_FO_N", counter_++);
  // The bit rate grows with the picture but has a floor: 640 x 360 gives 1382400, while 320 x 180
  // would give 345600 and gets 1000000.
  if (!RecordFile(name, channels, seconds, width, height, std::max(1000000, width * height * 6))) return "";
  return std::string(name) + ".avi";
}

std::vector<std::string> PlayerTest::Recsynth(const std::vector<std::string>& args, const std::string& root) {
  return RunRecsynth(root.empty() ? root_.path() : root, args);
}

std::string PlayerTest::Copy(const std::string& board_path) {
  std::ifstream in(Host(board_path), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char name[64];
  snprintf(name, sizeof name, "/mnt/mmc/Normal/copy%02d_FO_N.avi", counter_++);
  std::ofstream out(Host(name), std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return out ? name : "";
}

// Field positions are taken from the intact source before the cut. With fraction 0.6, a 1000-byte
// file keeps its first 600 bytes.
std::string PlayerTest::CutCopy(const std::string& board_path, double fraction) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(Host(board_path), &info)) return "";
  std::ifstream in(Host(board_path), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes.resize(size_t(double(bytes.size()) * fraction));
  auto zero32 = [&](uint64_t at) {
    // A short cut may have removed the field itself: in a 50-byte copy the field at 48 would end
    // at 52, so it is skipped.
    if (at + 4 <= bytes.size()) memset(bytes.data() + at, 0, 4);
  };
  zero32(4);       // RIFF size
  zero32(32 + 16); // total frames of the main header
  for (const bbmedia::AviStreamInfo& s : info.streams) zero32(s.strh_offset + 32);  // lengths
  zero32(info.movi_offset + 4);  // movie list size
  char name[64];
  snprintf(name, sizeof name, "/mnt/mmc/Normal/cut%02d_FO_N.avi", counter_++);
  std::ofstream out(Host(name), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return out ? name : "";
}

// Gives -1 when the fork or wait fails or a signal ended the tool, and 127 when it could not be
// started.
int PlayerTest::Repair(const std::string& board_path) {
  std::string exe = std::string(BB_BIN_DIR) + "/clipmend";
  std::string env = "BB_ROOT=" + root_.path();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    // putenv keeps the pointer rather than a copy, so env must live until execl. Set in the child,
    // BB_ROOT leaves the test process's environment alone.
    putenv(const_cast<char*>(env.c_str()));
    execl(exe.c_str(), "clipmend", board_path.c_str(), static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t PlayerTest::Chunks(const std::string& board_path, const std::string& id) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(Host(board_path), &info)) return 0;
  size_t n = 0;
  for (const auto& c : info.chunks) n += c.id == id;
  return n;
}

// Decodes just the first readable chunk of the stream, so that chunk has to be decodable by
// itself. Stream 0 looks for "00dc". Gives -1 when no picture comes out.
int64_t PlayerTest::FirstCode(const std::string& board_path, int stream) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(Host(board_path), &info)) return -1;
  char id[8];
  snprintf(id, sizeof id, "%02ddc", stream);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t code = -1;
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    std::vector<uint8_t> data;
    for (const auto& c : info.chunks) {
      if (c.id != id || !bbmedia::ReadAviChunk(Host(board_path), c, &data)) continue;
      // The packet's own buffer carries the zeroed padding that the decoder may read past the
      // data; the vector has none.
      if (av_new_packet(pkt, int(data.size())) < 0) break;
      memcpy(pkt->data, data.data(), data.size());
      avcodec_send_packet(ctx, pkt);
      av_packet_unref(pkt);
      // A null packet starts draining, so a decoder that holds frames back for reordering still
      // releases this one.
      avcodec_send_packet(ctx, nullptr);
      if (avcodec_receive_frame(ctx, frame) == 0)
        code = bbmedia::ReadBlockCode(frame->data[0], frame->linesize[0], frame->width, frame->height);
      break;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return code;
}

PVXPLAYER_HANDLE PlayerTest::NewPlayer(bool unpaced) {
  player_ = PVXPLAYER_Init(&PlayLog::OnEvent, &log_);
  if (!player_) return nullptr;
  // Pacing and the frame hook are set before the handle is handed out, so they are in place before
  // a test sets any media.
  pvxplayer_test::SetUnpaced(player_, unpaced);
  pvxplayer_test::SetFrameHook(player_, [this](int track, int64_t index, const pvxplayer_test::Picture& p) {
    log_.OnFrame(track, index, p);
  });
  return player_;
}

PVXPLAYER_MEDIA PlayerTest::Media(const std::vector<std::string>& paths) {
  PVXPLAYER_MEDIA m;
  // Clears the unused path slots and the fields not set below.
  memset(&m, 0, sizeof m);
  for (size_t i = 0; i < paths.size() && i < PVXPLAYER_MAX_TRACK; ++i)
    snprintf(m.path[i], sizeof m.path[i], "%s", paths[i].c_str());
  m.count = int32_t(paths.size());
  m.multiDecoder = paths.size() > 1;
  m.reuseDecoder = m.zoomSupport = m.f278 = 1;
  return m;
}

int PlayerTest::SetMedia(const std::vector<std::string>& paths) {
  PVXPLAYER_MEDIA m = Media(paths);
  return PVXPLAYER_SetMedia(player_, &m);
}

uint64_t PlayerTest::Position() {
  // Starts at the largest value, so a position that was never written can't pass for 0.
  uint64_t ms = ~0ull;
  EXPECT_EQ(PVXPLAYER_GetPlayPos(player_, &ms), PVXPLAYER_OK);
  return ms;
}

int ThreadCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

}  // namespace pvxtest
