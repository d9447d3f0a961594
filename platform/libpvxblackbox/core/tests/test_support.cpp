/*
 * Runs child programs and turns recordings back into data the tests can compare. ProbeStreams
 * finds ffprobe, runs it through RunProgram and splits its text into one map per stream.
 * DecodeBlockCodes and DecodeFirstFrame share DecodeStream, which parses the AVI file, feeds one
 * stream's chunks to the H.264 decoder and hands each frame to a callback that decides whether to
 * go on. Nothing is shared between calls; results go to the caller's outputs, which are cleared or
 * overwritten.
 */
#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "bbmedia/synth_camera.h"

namespace bbtest {

// Standard output goes through a pipe; standard error stays that of the test. The result is also
// -1 when the pipe or the fork fails.
int RunProgram(const std::vector<std::string>& argv, std::string* out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null; the other pointers borrow from argv,
    // which outlives the call.
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  // While the parent holds this write end, read never reports the end of the output and the loop
  // below would hang.
  close(fds[1]);
  out->clear();
  char buf[4096];
  ssize_t n;
  // Output is read to its end before waiting: a child that fills the pipe would block while the
  // parent waited for it.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) out->append(buf, size_t(n));
  close(fds[0]);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string FindFfprobe() {
  const char* path = getenv("PATH");
  std::string p = path && *path ? path : "/usr/bin:/bin";
  std::stringstream ss(p);
  std::string dir;
  while (std::getline(ss, dir, ':')) {
    std::string c = dir + "/ffprobe";
    if (access(c.c_str(), X_OK) == 0) return c;
  }
  return "";
}

int ProbeStreams(const std::string& file, std::vector<std::map<std::string, std::string>>* streams) {
  streams->clear();
  std::string out;
  // The compact format prints one stream per line, as in "index=0|codec_type=video", which becomes
  // a map of two entries. With no ffprobe the program name is empty, so the status is 127 and no
  // stream is listed.
  int st = RunProgram({FindFfprobe(), "-v", "error", "-count_packets", "-show_entries",
                       "stream=index,codec_type,codec_name,width,height,sample_rate,channels,nb_read_packets", "-of",
                       "compact=p=0", file},
                      &out);
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) {
    if (line.empty()) continue;
    std::map<std::string, std::string> m;
    std::stringstream ls(line);
    std::string kv;
    while (std::getline(ls, kv, '|')) {
      size_t eq = kv.find('=');
      if (eq != std::string::npos) m[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    streams->push_back(m);
  }
  return st;
}

std::vector<bbmedia::AviChunkInfo> ChunksOf(const bbmedia::AviFileInfo& f, const std::string& id) {
  std::vector<bbmedia::AviChunkInfo> r;
  for (const auto& c : f.chunks)
    if (c.id == id) r.push_back(c);
  return r;
}

namespace {

// Decodes the chunks of one stream; calls back with every frame.
template <typename Fn>
int DecodeStream(const std::string& file, int stream, Fn fn) {
  bbmedia::AviFileInfo info;
  if (!bbmedia::ReadAviFile(file, &info)) return 0;
  char id[8];
  // Stream 1 gives "01dc", the chunk id of its compressed pictures.
  snprintf(id, sizeof id, "%02ddc", stream);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return 0;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int ok = 1;
  std::vector<uint8_t> data;
  // Takes every frame the decoder has ready, as one packet may yield none or several; false means
  // the callback wants no more.
  auto drain = [&]() {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      bool more = fn(frame);
      av_frame_unref(frame);
      if (!more) return false;
    }
    return true;
  };
  bool go = true;
  for (const auto& c : info.chunks) {
    if (c.id != id || !go) continue;
    if (!bbmedia::ReadAviChunk(file, c, &data)) {
      ok = 0;
      break;
    }
    // av_new_packet adds the zeroed padding the decoder may read past the data, which the vector
    // lacks.
    av_new_packet(pkt, int(data.size()));
    memcpy(pkt->data, data.data(), data.size());
    // A refused packet makes the result 0, but decoding goes on, so the callback may still see
    // later frames.
    if (avcodec_send_packet(ctx, pkt) < 0) ok = 0;
    av_packet_unref(pkt);
    go = drain();
  }
  if (go) {
    // A null packet flushes the decoder, which then gives out frames it held back for reordering.
    avcodec_send_packet(ctx, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return ok;
}

}  // namespace

int DecodeBlockCodes(const std::string& file, int stream, std::vector<int64_t>* codes) {
  codes->clear();
  return DecodeStream(file, stream, [&](AVFrame* f) {
    codes->push_back(bbmedia::ReadBlockCode(f->data[0], f->linesize[0], f->width, f->height));
    return true;
  });
}

int DecodeFirstFrame(const std::string& file, int stream, int* width, int* height, std::vector<uint8_t>* y,
                     std::vector<uint8_t>* u, std::vector<uint8_t>* v) {
  bool got = false;
  int ok = DecodeStream(file, stream, [&](AVFrame* f) {
    *width = f->width;
    *height = f->height;
    y->clear();
    u->clear();
    v->clear();
    // Rows are copied one by one because linesize may be larger than the width. A 320x240 frame
    // gives 76800 bytes of Y and 19200 each of U and V.
    for (int r = 0; r < f->height; ++r) y->insert(y->end(), f->data[0] + r * f->linesize[0], f->data[0] + r * f->linesize[0] + f->width);
    for (int r = 0; r < f->height / 2; ++r) {
      u->insert(u->end(), f->data[1] + r * f->linesize[1], f->data[1] + r * f->linesize[1] + f->width / 2);
      v->insert(v->end(), f->data[2] + r * f->linesize[2], f->data[2] + r * f->linesize[2] + f->width / 2);
    }
    got = true;
    return false;
  });
  // A stream without any frame decodes without error, so got is needed to report it as 0.
  return ok && got ? 1 : 0;
}

bool CopyPrefix(const std::string& from, const std::string& to, uint64_t n) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) return false;
  FILE* out = fopen(to.c_str(), "wb");
  if (!out) {
    fclose(in);
    return false;
  }
  std::vector<char> buf(65536);
  uint64_t left = n;
  bool ok = true;
  while (left > 0) {
    // The minimum is taken in 64 bits, so a large n is not cut short where size_t has 32.
    size_t want = size_t(std::min<uint64_t>(left, buf.size()));
    size_t got = fread(buf.data(), 1, want, in);
    // A source shorter than n is copied whole and still counts as success.
    if (got == 0) break;
    if (fwrite(buf.data(), 1, got, out) != got) ok = false;
    left -= got;
  }
  fclose(in);
  // Buffered bytes may be written only now, so a full disk can first show here.
  if (fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace bbtest
