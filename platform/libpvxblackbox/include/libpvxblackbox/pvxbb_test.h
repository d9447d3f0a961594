// For tests of the pipeline's callers: the journal of every call and every
// callback, the last display layout, failures on demand, and how fast the
// next runs go.
//
// The journal is process-wide and always kept (the newest 100,000 entries of
// each list); Clear() empties it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbmedia/recorder.h"
#include "libpvxblackbox/libpvxblackbox.h"

namespace pvxbb_test {

struct Call {
  std::string name;                          // "PVXBB_SetMedia"
  std::vector<int64_t> args;                 // plain arguments after the handle
  int result = 0;
  std::vector<uint8_t> record;               // copy of the record handed over (empty: none)
  std::map<std::string, std::string> texts;  // texts the record points to, by field ("channels[0].fontPath")

  // The record as T; zeros when the copy has another size.
  template <typename T>
  T As() const {
    T t;
    std::memset(static_cast<void*>(&t), 0, sizeof t);
    if (record.size() == sizeof t) std::memcpy(static_cast<void*>(&t), record.data(), sizeof t);
    return t;
  }
  std::string Text(const std::string& field) const {
    auto it = texts.find(field);
    return it == texts.end() ? std::string() : it->second;
  }
};

// Callback names: "motion", "text_overlay", "font_overlay", "opd_debug",
// "lane", "stopngo", "audio_dump", "file_name", "file_opened", "rec_done",
// "jpg_file_name", "jpeg_done", "card_check", "stop", "thumbnail".
// args (file side): file_name/jpg_file_name {card 1-3, channel, kind},
// file_opened {card, kind, channel}, rec_done/jpeg_done {card, kind, channel,
// bad}, card_check {card}; (media side): motion {channel, level}, lane
// {channel, result}, stopngo {result, channel}, audio_dump {length},
// text_overlay/font_overlay/opd_debug {channel, width, height} / {channel,
// size}, stop {code}, thumbnail {value, length, width, height}. text: the path
// or the text handed over (the path a name callback gave).
struct Callback {
  std::string name;
  std::vector<int64_t> args;
  std::string text;
  int64_t result = 0;
};

std::vector<Call> Calls(const std::string& name = std::string());
std::vector<Callback> Callbacks(const std::string& name = std::string());
size_t CountCallbacks(const std::string& name);
// The layout of the last successful PVXBB_SetDisplay; false before one.
bool LastDisplay(VvrDisplayEntry layout[4], int* totalvideo);
void Clear();

// Polls until pred holds (every 10 ms) or timeout_ms passes; pred's result.
bool WaitFor(const std::function<bool()>& pred, int timeout_ms = 60000);

// The next `times` calls named `call` ("PVXBB_Start", "PVXBB_Init", ...)
// return result without acting (PVXBB_Init: null); they are journaled.
void FailNext(const std::string& call, int result, int times = 1);

// How the runs that start from now on go: speed 1 paced as a camera, 0 as
// fast as the machine goes (media time then only moves with the pictures);
// run_ms > 0 ends a run by itself after that much media time (its files are
// closed then; PVXBB_Stop still reports the end). tick is called on the tick
// thread at every picture time with the media milliseconds since the start:
// a test may call the library from it (PVXBB_Stop excepted).
struct RunOptions {
  double speed = 1.0;
  int64_t run_ms = 0;
  std::function<void(PVXBB_HANDLE h, int64_t ms)> tick;
};
void SetRunOptions(const RunOptions& options);
// Waits until a run with run_ms has ended by itself, or the run was stopped.
void WaitRunEnd(PVXBB_HANDLE h);

// Figures of the current or last run.
bbmedia::RecorderStats Stats(PVXBB_HANDLE h);
bbmedia::ChannelStats ChannelStats(PVXBB_HANDLE h, int channel);

}  // namespace pvxbb_test
