/*
 * Plays the file layer, the card check, the error report and the network start for tests of a
 * pipeline start. Each recording double takes g_lock, notes its arguments and answers from
 * g_behaviour, and the getters return copies made under the same lock. VvrStartDoublesReset
 * empties the notes and installs the two callbacks that the pipeline layer reaches through its
 * table. A test calls it first, then sets the behaviour through VvrStart, since the reset puts the
 * defaults back.
 */
#include "vvr_start_doubles.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "board/board_file.h"
#include "roadrec/record_vvr_callbacks.h"
#include "roadrec/record_control.h"
#include "roadrec/record_net.h"
#include "roadrec/record_vvr.h"

namespace {

std::mutex g_lock;
VvrStartBehaviour g_behaviour;
std::vector<VvrFileNote> g_named, g_opened, g_done, g_snapshots;
std::vector<int> g_errors;
std::vector<VvrHttpNote> g_http;
std::vector<void*> g_streams;
int g_cardChecks = 0, g_timelapseRequests = 0;
// Shared by video and snapshot names, so two files named within the same second still differ.
int g_counter = 0;
// Two bytes that lend their addresses as handles. Nothing here looks behind them, and code under
// test must not either, as there is no real file manager there.
char g_fileman[2];

// The kinds of the callbacks are the bits 1, 2, 4 and 8, not the indexes of the storage record's
// file array.
const char* Folder(int kind) {
  switch (kind) {
    case 1:
      return "Normal";
    case 2:
      return "Event";
    case 4:
      return "Motion";
    case 8:
      return "Camcorder";
    default:
      return "Other";
  }
}

char Letter(int kind) { return kind == 1 ? 'N' : kind == 2 ? 'E' : kind == 4 ? 'M' : kind == 8 ? 'C' : 'X'; }

// A null time becomes an all-zero one, which prints as 19000100-00h00m00s: year 0 + 1900, month 0
// + 1, day 0.
struct tm TimeOr(const struct tm* t) {
  struct tm v;
  memset(&v, 0, sizeof v);
  if (t) v = *t;
  return v;
}

// Called with g_lock held, so it must not take the lock again. The fast-stop flag is read here
// because a test wants its value at the moment of the callback, not after the stop. A null path is
// stored as an empty string.
VvrFileNote Note(void* handle, int kind, int channel, int bad, const char* path) {
  VvrFileNote n;
  n.kind = kind;
  n.channel = channel;
  n.bad = bad;
  n.path = path ? path : "";
  n.handle = handle;
  n.fastStop = RECORD_VVR_FastStopFlag();
  return n;
}

}  // namespace

JNX_FILEMAN* VvrFakeFileMan(int card) { return reinterpret_cast<JNX_FILEMAN*>(&g_fileman[card == 0 ? 0 : 1]); }

VvrStartBehaviour& VvrStart() { return g_behaviour; }

std::vector<VvrFileNote> VvrNamed() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_named;
}
std::vector<VvrFileNote> VvrOpened() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_opened;
}
std::vector<VvrFileNote> VvrDone() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_done;
}
std::vector<VvrFileNote> VvrSnapshots() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_snapshots;
}
std::vector<int> VvrErrorReports() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_errors;
}
std::vector<VvrHttpNote> VvrHttpStarts() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_http;
}
std::vector<void*> VvrStreamStarts() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_streams;
}
int VvrCardChecks() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_cardChecks;
}
int VvrTimelapseRequests() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_timelapseRequests;
}

// Only two entries of the callback table are replaced; the others, such as the rate setter of the
// set-up doubles, stay in place.
void VvrStartDoublesReset() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_behaviour = VvrStartBehaviour();
  g_named.clear();
  g_opened.clear();
  g_done.clear();
  g_snapshots.clear();
  g_errors.clear();
  g_http.clear();
  g_streams.clear();
  g_cardChecks = g_timelapseRequests = g_counter = 0;
  RecordVvrCallbacks up = RECORD_VVR_Callbacks();
  up.errorReport = RecordErrorReport;
  up.requestTimelapseNextFile = RecordRequestTimelapseNextFile;
  RECORD_VVR_SetCallbacks(up);
}

// ---- The file layer ----

JNX_FILEMAN* RECORD_VVR_FileMan_GetHandle(int card) {
  if (card == 0) return VvrFakeFileMan(0);
  // Card 1 has a handle only when the test asked for a second card; any number above 1 gives null.
  return card == 1 && g_behaviour.secondCard ? VvrFakeFileMan(1) : nullptr;
}

int RECORD_VVR_GetFileName(void* handle, int channel, int kind, struct tm* time, char* output) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Emptied first, so with naming off the caller finds an empty string along with the -1.
  output[0] = 0;
  if (g_behaviour.nameFiles) {
    struct tm t = TimeOr(time);
    // The first file of kind 1 on channel 0 with a null time becomes
    // /mnt/mmc/Normal/19000100-00h00m00s_000_FR_N.tmp. The buffer has to hold PVXBB_PATH_MAX
    // bytes.
    snprintf(output, PVXBB_PATH_MAX, "/mnt/mmc/%s/%04d%02d%02d-%02dh%02dm%02ds_%03d_%s_%c.tmp", Folder(kind),
             t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, g_counter++,
             channel == 1 ? "FO" : "FR", Letter(kind));
  }
  // Noted even when no name was given; the path is then empty.
  g_named.push_back(Note(handle, kind, channel, 0, output));
  return output[0] ? 0 : -1;
}

int RECORD_VVR_JPGGetFileName(void*, int channel, int kind, struct tm* time, char* output) {
  std::lock_guard<std::mutex> guard(g_lock);
  output[0] = 0;
  // Only kinds 2 and 8 have snapshot names; other kinds get -1. Unlike the video names, these
  // requests are not noted.
  if (g_behaviour.nameFiles && (kind == 2 || kind == 8)) {
    struct tm t = TimeOr(time);
    snprintf(output, PVXBB_PATH_MAX, "/mnt/mmc/%s/%04d%02d%02d-%02dh%02dm%02ds_%03d_%d_%c.jpg",
             kind == 2 ? "Ejpg" : "Jpg", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
             g_counter++, channel, kind == 2 ? 'E' : 'C');
  }
  return output[0] ? 0 : -1;
}

int RECORD_VVR_NewFileOpened(void* handle, int kind, int channel, const char* path) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_opened.push_back(Note(handle, kind, channel, 0, path));
  return 0;
}

int RECORD_VVR_RecDone(void* handle, int kind, const char* path, int channel, int bad) {
  std::string done = path ? path : "";
  // Turns x_N.tmp into x_N.avi. If the rename fails the note keeps the .tmp path, so the path a
  // test reads shows whether the file was moved. This is done before the lock is taken, so other
  // callbacks do not wait for the file system.
  if (done.size() > 4 && done.compare(done.size() - 4, 4, ".tmp") == 0) {
    std::string avi = done.substr(0, done.size() - 4) + ".avi";
    if (BoardRename(done, avi) == 1) done = avi;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_done.push_back(Note(handle, kind, channel, bad, done.c_str()));
  return 0;
}

int RECORD_VVR_JPEGEncDone(void* handle, int kind, const char* path, int channel, int bad) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_snapshots.push_back(Note(handle, kind, channel, bad, path));
  return 0;
}

int RECORD_VVR_SDStatusCheck(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_cardChecks;
  return g_behaviour.cardCheck;
}

int RECORD_VVR_StopCallback(void*, int, const char*) { return 0; }

// ---- The control layer, HTTP, streaming and the mode layer ----

int RecordErrorReport(int type) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_errors.push_back(type);
  return 0;
}

int RECORD_NET_HttpContextProc(void*, const char*) { return 400; }
void RECORD_NET_HttpSessionTimeoutCB(void) {}

int RECORD_NET_HttpStart(const RECORD_NET_HTTP_SETTINGS* settings) {
  std::lock_guard<std::mutex> guard(g_lock);
  VvrHttpNote n;
  // The settings have no initial values of their own, so a null argument leaves a zeroed note
  // instead of stray bytes.
  memset(&n.settings, 0, sizeof n.settings);
  if (settings) {
    n.settings = *settings;
    // The struct copy takes over just the pointer; the text is copied as well, because the
    // caller's string may be gone by the time a test reads the note.
    n.root = settings->root ? settings->root : "";
  }
  g_http.push_back(n);
  return g_behaviour.httpStart;
}

int RECORD_NET_StreamStart(PVXBB_Context* recorder) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_streams.push_back(recorder);
  return g_behaviour.streamStart;
}

int RecordRequestTimelapseNextFile(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_timelapseRequests;
  return 1;
}
