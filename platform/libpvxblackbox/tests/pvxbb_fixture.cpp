/*
 * Supplies a fake recorder: parameter records filled with callback pointers, and the callbacks
 * behind them. A test builds the card, sets run options, then starts a run with the records from
 * Media and Param. While the run goes on, the naming callbacks hand out paths and the reporting
 * callbacks store notes, reaching the card through current_ and guarding the shared lists and the
 * name counter with mu_. Tests read these notes back as copies. The helpers at the end set the
 * pace of runs and read finished recordings.
 */
#include "pvxbb_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "bbmedia/avi_reader.h"
#include "board/board.h"
#include "board/board_file.h"
#include "common/records_userdata.h"
#include "test_support.h"

namespace pvxbbt {

// The callbacks are plain functions and their fileman argument is a mere marker, so this pointer
// is their way to the object. It holds one card: a second one alive at the same time would take
// over the reports.
FakeCard* FakeCard::current_ = nullptr;

namespace {

// The names must match the folders the constructor makes, or the paths from FileName point into a
// missing directory. A kind is a single bit here, so a combination such as 3 lands in "Other".
const char* Folder(int kind) {
  switch (kind) {
    case 1: return "Normal";
    case 2: return "Event";
    case 4: return "Motion";
    case 8: return "Camcorder";
    default: return "Other";
  }
}

char Letter(int kind) { return kind == 1 ? 'N' : kind == 2 ? 'E' : kind == 4 ? 'M' : kind == 8 ? 'C' : 'X'; }

// Takes a host path, not a board path. A file that parses but lacks its index or tail counts as
// incomplete.
bool Complete(const std::string& host) {
  bbmedia::AviFileInfo f;
  return bbmedia::ReadAviFile(host, &f) == 1 && f.idx1 && f.tail;
}

}  // namespace

FakeCard::FakeCard() {
  current_ = this;
  // The root has to be set before the folders are made, so that they land in this card's temporary
  // directory.
  BoardSetRootForTest(root_.path());
  for (const char* d : {"/mnt/mmc/Normal", "/mnt/mmc/Event", "/mnt/mmc/Motion", "/mnt/mmc/Camcorder",
                        "/mnt/mmc/Jpg", "/mnt/mmc/Ejpg", "/mnt/mmc/Other", "/sim"})
    BoardMkdirs(d);
  pvxbb_test::Clear();
  // Run options are global, so a pace or tick hook left by an earlier test would otherwise carry
  // over into this one.
  pvxbb_test::SetRunOptions(pvxbb_test::RunOptions());
}

FakeCard::~FakeCard() {
  // Drops the tick hook along with whatever its closure captured.
  pvxbb_test::SetRunOptions(pvxbb_test::RunOptions());
  current_ = nullptr;
}

std::string FakeCard::Host(const std::string& board) const { return BoardPath(board); }

VvrMediaConfig FakeCard::Media(int channels, int w, int h, int fps) const {
  VvrMediaConfig m;
  memset(&m, 0, sizeof m);
  m.totalvideo = channels;
  m.f4 = 1;
  m.f8 = 1;
  // Two capture devices exist, so channels beyond 2 would count entries with a null device. All
  // five entries get the other settings regardless of the count.
  static const char* devices[] = {"/dev/video0", "/dev/video2", nullptr, nullptr, nullptr};
  for (int k = 0; k < 5; ++k) {
    VvrChannelConfig& c = m.channels[k];
    c.captureDevice = devices[k];
    c.displayDevice = k == 0 ? "/dev/video1" : nullptr;
    c.captureWidth = c.encodeWidth = w;
    c.captureHeight = c.encodeHeight = h;
    c.previewWidth = 800;
    c.previewHeight = 480;
    c.channel = k;
    c.bitrate = 500000;
    c.captureFramerate = c.encodeFramerate = fps;
    // Copies four characters without a terminator; any room left in the field is zero from the
    // memset.
    memcpy(c.captureFormat, "NV21", 4);
    memcpy(c.encodeFormat, "H264", 4);
    c.motionCallback = &FakeCard::Motion;
    c.jpeg = 1;
    c.textoverlay = 1;
    c.fontSize = 20;
    c.textY = 4;
    c.drawDirect = 1;
  }
  m.channels[0].laneCallback = &FakeCard::Lane;
  m.channels[0].stopngoCallback = &FakeCard::StopNGo;
  m.audio.device = "default";
  m.audio.sampleRate = 16000;
  m.audio.bits = 16;
  m.audio.channels = 1;
  m.audio.bitrate = 256000;
  m.audio.dumpCallback = &FakeCard::AudioDump;
  return m;
}

Recordparam FakeCard::Param(int startrtype, int infdur) const {
  Recordparam p;
  memset(&p, 0, sizeof p);
  RecordStorageParam& s = p.storage[0];
  snprintf(s.name, sizeof s.name, "SD-1");
  s.enable = 1;
  s.infdur = infdur;
  s.prvevt = 2000;
  s.evtdur = 2000;
  s.prvprk = 1000;
  s.prkdur = 2000;
  s.prvusr = 1000;
  s.usrdur = 2000;
  s.margin = 10000;
  for (auto& f : s.getFileName) f = &FakeCard::FileName;
  for (auto& f : s.jpgGetFileName) f = &FakeCard::JpgFileName;
  s.fileOpened = &FakeCard::FileOpened;
  for (auto& f : s.recDone) f = &FakeCard::RecDone;
  for (auto& f : s.jpegDone) f = &FakeCard::JpegDone;
  // A marker value, not an object: the callbacks ignore it and it must not be dereferenced. The
  // same goes for p.handle below, which Stop notes as its context for tests to compare.
  s.fileman = reinterpret_cast<void*>(0x5d1);
  // A mask of the four kinds that Folder knows; startrtype is the single status the run begins in.
  s.rtype = 1 | 2 | 4 | 8;
  s.startrtype = startrtype;
  s.f132 = 1;
  s.f168 = 209715200;
  s.nooverfile = 1;
  memcpy(s.brand, "ROVA", 4);
  s.startCallback = &FakeCard::CardCheck;
  // Cards 2 and 3 get a brand but enable stays 0. A test that wants card 2 copies the whole entry
  // of card 1 over it.
  memcpy(p.storage[1].brand, "ROVA", 4);
  snprintf(p.storage[1].name, sizeof p.storage[1].name, "SD-2");
  memcpy(p.storage[2].brand, "ROVA", 4);
  p.parkcontrol = 1;
  p.usemd = 1;
  p.stopCallback = &FakeCard::Stop;
  p.handle = reinterpret_cast<void*>(0xc0);
  p.network = 1;
  p.f1768 = 1000;
  return p;
}

VvrJpegRequest FakeCard::ThumbRequest(const std::string& path) {
  VvrJpegRequest r;
  memset(&r, 0, sizeof r);
  r.width = 320;
  r.height = 180;
  r.quality = 50;
  r.maxSize = 16384;
  snprintf(r.path, sizeof r.path, "%s", path.c_str());
  r.callback = &FakeCard::Thumb;
  return r;
}

std::vector<FileNote> FakeCard::Done(int kind) {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<FileNote> r;
  // Kind 0 selects everything: after files of kinds 1, 2 and 1, Done(1) gives two notes and Done()
  // three. The copy does not grow with later reports, so a waiting test must call again.
  for (const FileNote& f : done_)
    if (kind == 0 || f.kind == kind) r.push_back(f);
  return r;
}

std::vector<FileNote> FakeCard::Opened() {
  std::lock_guard<std::mutex> lk(mu_);
  return opened_;
}

std::vector<FileNote> FakeCard::Snapshots() {
  std::lock_guard<std::mutex> lk(mu_);
  return snaps_;
}

std::vector<StopNote> FakeCard::Stops() {
  std::lock_guard<std::mutex> lk(mu_);
  return stops_;
}

std::vector<ThumbNote> FakeCard::Thumbs() {
  std::lock_guard<std::mutex> lk(mu_);
  return thumbs_;
}

int FakeCard::FileName(void*, int channel, int kind, struct tm* t, char* out) {
  FakeCard* c = current_;
  // A refusal leaves out untouched. The default empty_name_kind of 0 matches none of the record
  // kinds.
  if (!c || kind == c->empty_name_kind) return -1;
  if (!c->fixed_name.empty()) {
    snprintf(out, PVXBB_PATH_MAX, "%s", c->fixed_name.c_str());
    return 0;
  }
  int n;
  {
    std::lock_guard<std::mutex> lk(c->mu_);
    // The counter keeps names apart when several files start within the same second; JpgFileName
    // draws from it too.
    n = c->counter_++;
  }
  // Kind 2 on channel 1 at 2024-03-01 09:05:07 with counter 3 gives
  // /mnt/mmc/Event/20240301-09h05m07s_003_FO_E.tmp. tm_year counts from 1900 and tm_mon from 0,
  // hence the additions.
  snprintf(out, PVXBB_PATH_MAX, "/mnt/mmc/%s/%04d%02d%02d-%02dh%02dm%02ds_%03d_%s_%c.tmp", Folder(kind),
           t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, n,
           channel == 1 ? "FO" : "FR", Letter(kind));
  return 0;
}

int FakeCard::JpgFileName(void*, int channel, int kind, struct tm* t, char* out) {
  FakeCard* c = current_;
  // Snapshots have names for event (2) and manual (8) alone; other kinds are refused without using
  // up a number.
  if (!c || c->empty_snapshot_name || (kind != 2 && kind != 8)) return -1;
  int n;
  {
    std::lock_guard<std::mutex> lk(c->mu_);
    n = c->counter_++;
  }
  snprintf(out, PVXBB_PATH_MAX, "/mnt/mmc/%s/%04d%02d%02d-%02dh%02dm%02ds_%03d_%d_%c.jpg", kind == 2 ? "Ejpg" : "Jpg",
           t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec, n, channel,
           kind == 2 ? 'E' : 'C');
  return 0;
}

int FakeCard::FileOpened(void*, int kind, int channel, const char* path) {
  FakeCard* c = current_;
  if (!c) return -1;
  {
    std::lock_guard<std::mutex> lk(c->mu_);
    FileNote n;
    n.kind = kind;
    n.path = path;
    n.channel = channel;
    c->opened_.push_back(n);
  }
  // Runs after the lock is released: Thumb takes mu_ as well, and an answer on this same thread
  // would deadlock. The test must have set handle beforehand.
  if (c->thumb_on_open) {
    VvrJpegRequest r = ThumbRequest(path);
    PVXBB_CaptureJpegCustom(c->handle, 0, &r);
  }
  return 0;
}

int FakeCard::RecDone(void*, int kind, const char* path, int channel, int bad) {
  FakeCard* c = current_;
  if (!c) return -1;
  FileNote n;
  n.kind = kind;
  n.path = path;
  n.channel = channel;
  n.bad = bad;
  // Has to come before the delete or rename, while the file is still at the reported path.
  n.complete = Complete(c->Host(path));
  if (c->delete_on_done) {
    BoardUnlink(path);
  } else if (c->rename_on_done) {
    std::string to = n.path;
    // Turns "a.tmp" into "a.avi"; a name with another ending stays as it is. The note takes the
    // new path once the rename has succeeded, so tests can open what it names.
    if (to.size() > 4 && to.compare(to.size() - 4, 4, ".tmp") == 0) to.replace(to.size() - 4, 4, ".avi");
    if (BoardRename(n.path, to) == 1) n.path = to;
  }
  // Locked and noted last, so a test that sees the note finds the file already moved or deleted,
  // and reading the file does not hold up the getters.
  std::lock_guard<std::mutex> lk(c->mu_);
  c->done_.push_back(n);
  return 0;
}

int FakeCard::JpegDone(void*, int kind, const char* path, int channel, int bad) {
  FakeCard* c = current_;
  if (!c) return -1;
  std::lock_guard<std::mutex> lk(c->mu_);
  // The complete flag keeps its default of false, as no AVI check applies to a picture.
  FileNote n;
  n.kind = kind;
  n.path = path;
  n.channel = channel;
  n.bad = bad;
  c->snaps_.push_back(n);
  return 0;
}

int FakeCard::CardCheck() { return current_ ? current_->card_check_result : 0; }

int FakeCard::Stop(void* context, int code, const char* text) {
  FakeCard* c = current_;
  if (!c) return -1;
  std::lock_guard<std::mutex> lk(c->mu_);
  // A null text is noted as empty, because a std::string cannot be built from a null pointer.
  c->stops_.push_back({context, code, text ? text : ""});
  return 0;
}

int FakeCard::Thumb(int value, unsigned char* jpeg, int length, VvrJpegRequest* request) {
  FakeCard* c = current_;
  if (!c) return -1;
  std::lock_guard<std::mutex> lk(c->mu_);
  ThumbNote t;
  t.value = value;
  // The bytes are copied, so the note does not depend on the caller's buffer after the return.
  t.jpeg.assign(jpeg, jpeg + length);
  t.path = request ? request->path : "";
  c->thumbs_.push_back(t);
  return 0;
}

int FakeCard::Motion(void*, int, unsigned int) { return 0; }
int FakeCard::Lane(void*, int, int) { return 0; }
int FakeCard::StopNGo(void*, void*, int, int) { return 0; }
int FakeCard::AudioDump(void*, int) { return 0; }
int FakeCard::TextOverlay(void*, unsigned char* frame, int, int width, int) {
  // Overwrites the first eight rows at one byte per pixel, for example 2560 bytes at width 320,
  // which gives a visible mark in the picture.
  memset(frame, 235, size_t(width) * 8);
  return 0;
}

// Replaces the options as a whole, so omitting tick removes an earlier hook. They stay in force
// for later runs until set again. At kFastSpeed, 4000 ms of media take about half a second.
void FastRuns(int64_t run_ms, std::function<void(PVXBB_HANDLE, int64_t)> tick) {
  pvxbb_test::RunOptions o;
  o.speed = kFastSpeed;
  o.run_ms = run_ms;
  o.tick = std::move(tick);
  pvxbb_test::SetRunOptions(o);
}

// Leaves run_ms at its default, so the test has to end the run with PVXBB_Stop.
void PacedRuns(double speed, std::function<void(PVXBB_HANDLE, int64_t)> tick) {
  pvxbb_test::RunOptions o;
  o.speed = speed;
  o.tick = std::move(tick);
  pvxbb_test::SetRunOptions(o);
}

std::vector<int64_t> BlockCodes(const std::string& host, int stream) {
  std::vector<int64_t> c;
  bbtest::DecodeBlockCodes(host, stream, &c);
  return c;
}

std::vector<uint32_t> SampleTimes(const std::string& host, int streams) {
  bbmedia::AviFileInfo f;
  std::vector<uint32_t> r;
  if (bbmedia::ReadAviFile(host, &f) != 1) return r;
  char id[16];
  // streams counts the video streams; sound follows them and the data stream comes after that.
  // With 2 video streams the id is "03tx".
  snprintf(id, sizeof id, "%02dtx", (streams + 1) % 100);
  for (const auto& c : bbtest::ChunksOf(f, id)) {
    std::vector<uint8_t> d;
    // Unreadable chunks and those of another size are skipped, so the result can be shorter than
    // the number of chunks.
    if (bbmedia::ReadAviChunk(host, c, &d) != 1 || d.size() != sizeof(UserDataSample)) continue;
    UserDataSample s;
    memcpy(&s, d.data(), sizeof s);
    r.push_back(s.time);
  }
  return r;
}

}  // namespace pvxbbt
