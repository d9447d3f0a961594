// The media description handed to the library and the media information read
// back from it.
#include <cstring>

#include "player_vp_state.h"
#include "roadplay/player_vp.h"

namespace {

// Turning null into the empty string lets the length checks and copies below run without null
// tests of their own.
const char* PathOrEmpty(const char* path) { return path ? path : ""; }

// 1 when the path fits an entry with its NUL.
bool Fits(const char* path) { return strnlen(path, PVXPLAYER_PATH_SIZE) < PVXPLAYER_PATH_SIZE; }

// The first duration, starting from the largest the process shows.
constexpr uint32_t kNoDuration = 2147483647u;

}  // namespace

// Returns -1 for a missing player or a path that is too long, before anything is stored or handed
// over. If the library refuses the description, that is logged and the result is still 0.
int PLAYER_VP_SetParam(const char* path0, const char* path1, const char* path2, const char* path3, int fileCount,
                       int imageFlag) {
  PLAYER_VP_Log(3, "SetParam - Start\n");
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return -1;
  int count = fileCount;
  // The count is brought into 0 to 4: 6 becomes 4 with a log line, -1 becomes 0 without one.
  if (count > PVXPLAYER_MAX_TRACK) {
    PLAYER_VP_Log(-1, "filenum(%d) is over than PVXPLAYER_MAX_TRACK(%d)\n", fileCount, PVXPLAYER_MAX_TRACK);
    count = PVXPLAYER_MAX_TRACK;
  }
  if (count < 0) count = 0;

  const char* paths[PVXPLAYER_MAX_TRACK] = {PathOrEmpty(path0), PathOrEmpty(path1), PathOrEmpty(path2),
                                            PathOrEmpty(path3)};
  // A cut name could name another file: a path that does not fit is refused.
  const int used = count <= 1 ? 1 : count;
  // Path 0 is checked even for a count of 0, because it is copied in that case too. Paths past the
  // count are not copied and so not checked.
  for (int i = 0; i < used; ++i) {
    if (!Fits(paths[i])) {
      PLAYER_VP_Log(-1, "SetParam - path %d is too long (%d characters at most)\n", i, PVXPLAYER_PATH_SIZE - 1);
      return -1;
    }
  }

  PVXPLAYER_MEDIA media;
  memset(&media, 0, sizeof media);
  for (int i = 0; i < PVXPLAYER_MAX_TRACK; ++i) {
    // With a count of 0 or 1 all four entries receive path 0. With 3, entries 0 to 2 get their own
    // paths and entry 3 stays empty.
    const char* path = count <= 1 ? paths[0] : i < count ? paths[i] : "";
    // The terminating NUL is not copied; it comes from the memset above, and Fits has made sure
    // that there is room for it.
    memcpy(media.path[i], path, strlen(path));
  }
  media.count = count;
  media.multiDecoder = count > 1 ? 1 : PlayerVp().singleMultiDecoder;
  media.still = imageFlag == 1 ? 1 : 0;
  media.reuseDecoder = 1;
  media.zoomSupport = 1;
  media.f278 = 1;
  // Remembered before PVXPLAYER_SetMedia is called, so these values describe the last description
  // offered, accepted or not.
  PlayerVp().trackCount = count;
  PlayerVp().still = media.still;

  if (PVXPLAYER_SetMedia(handle, &media) != PVXPLAYER_OK) PLAYER_VP_Log(-1, "Play - PVXPLAYER_SetMedia error\n");
  PLAYER_VP_Log(3, "playerParam.media - multidec: %d, reusedec: %d, zoom-support: %d\n", media.multiDecoder,
                media.reuseDecoder, media.zoomSupport);
  PLAYER_VP_Log(3, "SetParam - End\n");
  return 0;
}

int PLAYER_VP_GetInfo(int fileCount, int* trackCount, int* widths, int* heights, int* duration) {
  PLAYER_VP_Log(3, "GetInfo - Start(filenum:%d)\n", fileCount);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return 0;
  int files = PlayerVpClampTracks(fileCount);
  int tracks = 0;
  int w[PVXPLAYER_MAX_TRACK] = {}, h[PVXPLAYER_MAX_TRACK] = {};
  uint32_t length = kNoDuration;
  PVXPLAYER_MEDIA_INFO info;

  // For a single file the tracks are the video streams inside file 0, and the duration is that of
  // the file as a whole.
  if (files <= 1) {
    memset(&info, 0, sizeof info);
    if (PVXPLAYER_GetMediaInfo(handle, 0, &info) != PVXPLAYER_OK) {
      PLAYER_VP_Log(-1, "Play - PVXPLAYER_GetMediaInfo error\n");
      return 0;
    }
    tracks = PlayerVpClampTracks(info.videoCount);
    for (int i = 0; i < tracks; ++i) {
      w[i] = info.stream[i].width;
      h[i] = info.stream[i].height;
    }
    length = info.duration;
  } else {
    // With several files each one supplies a single track, its stream 0. The duration is the
    // shortest of all these streams and of any audio: video of 60000 and 58000 with audio of 59000
    // gives 58000.
    for (int i = 0; i < files; ++i) {
      // Cleared for every file so that nothing from the previous one can remain in the record.
      memset(&info, 0, sizeof info);
      if (PVXPLAYER_GetMediaInfo(handle, i, &info) != PVXPLAYER_OK) {
        PLAYER_VP_Log(-1, "Play - PVXPLAYER_GetMediaInfo error\n");
        return 0;
      }
      w[i] = info.stream[0].width;
      h[i] = info.stream[0].height;
      if (info.stream[0].duration < length) length = info.stream[0].duration;
      if (info.hasAudio && info.audioDuration < length) length = info.audioDuration;
    }
    tracks = files;
  }

  for (int i = 0; i < tracks; ++i) PLAYER_VP_Log(3, "GetInfo - track %d: %dx%d\n", i, w[i], h[i]);
  // The outputs are written only now, after every query has succeeded, so a failed call leaves
  // them untouched. Each pointer may be null; widths and heights need room for up to four entries,
  // and those past the track count are not written.
  if (trackCount) *trackCount = tracks;
  for (int i = 0; i < tracks; ++i) {
    if (widths) widths[i] = w[i];
    if (heights) heights[i] = h[i];
  }
  if (duration) *duration = static_cast<int>(length);
  PLAYER_VP_Log(3, "GetInfo - End(tracks:%d, duration:%u)\n", tracks, length);
  return 1;
}
