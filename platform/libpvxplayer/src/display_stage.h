// Where presented frames go. The player hands every presented frame of every
// track to one stage and passes the display calls through to it; the stage
// owns the layout, zoom and capture. The counting stage below stands in until
// the display is built: it keeps the records and counts the frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "libpvxplayer/libpvxplayer.h"

struct AVFrame;

namespace pvxplayer {

class DisplayStage {
 public:
  virtual ~DisplayStage() = default;
  // The tracks of new media with their picture sizes; count 0 when the media
  // are forgotten. On the caller's thread, with no play running.
  virtual void SetTracks(int count, const int* widths, const int* heights) = 0;
  // A decoded frame of a track, on the play thread. The stage may keep a
  // reference (av_frame_ref); the picture is not changed after the call.
  virtual void Present(int track, int64_t index, const AVFrame* picture) = 0;
  // The display calls, on the caller's thread while frames arrive.
  virtual int SetDisplay(const PVXPLAYER_DISPLAY& record) = 0;
  virtual int Zoom(const PVXPLAYER_ZOOM& zoom) = 0;
  virtual int Capture(const std::string& path, int quality) = 0;
};

std::unique_ptr<DisplayStage> MakeDisplayStage();

}  // namespace pvxplayer
