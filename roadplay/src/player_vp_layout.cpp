// The display layouts of one to four tracks and their hand-over to the
// library.
#include <cstring>

#include "player_vp_state.h"
#include "roadplay/player_vp.h"

namespace {

// One track's place in a layout: the whole screen, the small picture at the
// top right, or nothing.
enum Place : uint8_t { kNone, kFull, kSmall };
// One track's entry in the tables below. top is the stacking number: a small picture with 2 lies
// over a full one with 1. shown ends up as the enable field of the library's record.
struct Cell {
  Place place;
  int8_t top;
  int8_t shown;
};

constexpr Cell F(int top) { return {kFull, int8_t(top), 1}; }
constexpr Cell S(int top) { return {kSmall, int8_t(top), 1}; }
// Unlike N, which is zero throughout, an Off track keeps a full-screen rectangle and its stacking
// number and is merely not enabled.
constexpr Cell Off(int top) { return {kFull, int8_t(top), 0}; }
constexpr Cell N = {kNone, 0, 0};

// A group of layouts: the tracks for two, three and four tracks.
struct LayoutRow {
  // The first index is the track count minus 2. Rows for two or three tracks leave their last
  // cells zero-initialised, which equals N because kNone is 0.
  Cell tracks[3][PVXPLAYER_MAX_TRACK];
};

constexpr LayoutRow kPipFront = {{{F(1), S(2)}, {F(1), S(2), N}, {F(1), S(2), N, N}}};       // 0, 4, 9, 12
constexpr LayoutRow kPipRear = {{{S(2), F(1)}, {S(2), F(1), N}, {S(2), F(1), N, N}}};        // 1, 5, 6
constexpr LayoutRow kFirst = {{{F(2), F(1)}, {F(3), F(1), F(2)}, {F(4), F(1), F(3), F(2)}}};  // 2
// With three tracks, track 1 has the top number 3 and covers track 0 at 1, while track 2 keeps
// number 2 but is not shown.
constexpr LayoutRow kSecond = {{{F(1), F(2)}, {F(1), F(3), Off(2)}, {F(1), F(4), Off(2), Off(3)}}};  // 3
constexpr LayoutRow kThird = {{{F(1), F(2)}, {F(1), F(2), F(3)}, {F(1), F(2), F(4), Off(3)}}};      // 7
constexpr LayoutRow kSecondOverPip = {{{S(1), F(2)}, {S(1), F(2), N}, {S(1), F(2), N, N}}};  // 8, 11, 13
constexpr LayoutRow kFourth = {{{F(1), F(3)}, {F(1), F(3), F(2)}, {F(1), F(3), F(2), F(4)}}};  // 10

// Any number without a case of its own, negative ones included, gets kPipFront, so callers need
// not check the layout first.
const LayoutRow& RowOf(int layout) {
  switch (layout) {
    case 1:
    case 5:
    case 6:
      return kPipRear;
    case 2:
      return kFirst;
    case 3:
      return kSecond;
    case 7:
      return kThird;
    case 8:
    case 11:
    case 13:
      return kSecondOverPip;
    case 10:
      return kFourth;
    default:
      return kPipFront;
  }
}

VIDEO_SETTING SettingOf(const Cell& cell) {
  VIDEO_SETTING s = {};
  if (cell.place == kNone) return s;
  if (cell.place == kFull) {
    s.width = kPlayerVpScreenWidth;
    s.height = kPlayerVpScreenHeight;
  } else {
    // starty stays 0 from the initialiser, which puts the small picture in the top right quarter:
    // on a 1000x600 screen it would be x 500, y 0, 500 wide and 300 high.
    s.startx = kPlayerVpScreenWidth / 2;
    s.width = kPlayerVpScreenWidth / 2;
    s.height = kPlayerVpScreenHeight / 2;
  }
  s.top = cell.top;
  s.enable = cell.shown;
  return s;
}

PVXPLAYER_DISPLAY RecordOf(const VIDEO_SETTING& s, int track) {
  PVXPLAYER_DISPLAY d;
  // Fields that are not set below reach the library as zero instead of stack leftovers.
  memset(&d, 0, sizeof d);
  d.screenWidth = kPlayerVpScreenWidth;
  d.screenHeight = kPlayerVpScreenHeight;
  d.x = s.startx;
  d.y = s.starty;
  d.width = s.width;
  d.height = s.height;
  d.top = s.top;
  d.enable = s.enable;
  d.rotation = kPlayerVpRotation;
  d.flip = s.flip;
  d.track = track;
  return d;
}

void HandOver(PVXPLAYER_HANDLE handle, const PVXPLAYER_DISPLAY& d) {
  PLAYER_VP_Log(3, "SetDisplay - track:%d, x:%d, y:%d, w:%d, h:%d, top:%d, enable:%d\n", d.track, d.x, d.y, d.width,
                d.height, d.top, d.enable);
  // A refused track is logged and the caller goes on with the remaining ones.
  if (PVXPLAYER_SetDisplay(handle, &d) != PVXPLAYER_OK) PLAYER_VP_Log(-1, "Play - PVXPLAYER_SetDisplay error\n");
}

}  // namespace

void GetPlayPipPositionValue(int trackCount, int layout, VIDEO_SETTING settings[PVXPLAYER_MAX_TRACK]) {
  if (!settings) return;
  // All four entries are cleared before anything is filled, so those past the track count read as
  // disabled. PLAYER_VP_SetDisplay relies on this when it scans the whole array.
  memset(settings, 0, sizeof(VIDEO_SETTING) * PVXPLAYER_MAX_TRACK);
  int count = PlayerVpClampTracks(trackCount);
  if (count == 0) return;
  if (count == 1) {
    // With a single track the layout number has no effect: the track is shown full screen with
    // stacking number 2.
    settings[0] = SettingOf(F(2));
    return;
  }
  // count is 2 to 4 here, as 0 and 1 have returned and the clamp caps it, so the index stays
  // within 0 to 2.
  const Cell* cells = RowOf(layout).tracks[count - 2];
  for (int i = 0; i < count; ++i) settings[i] = SettingOf(cells[i]);
}

int PLAYER_VP_SetDisplay(int trackCount, int layout) {
  PLAYER_VP_Log(3, "SetDisplay - Start(chnum:%d,pip:%d)\n", trackCount, layout);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return 0;
  int count = PlayerVpClampTracks(trackCount);
  VIDEO_SETTING settings[PVXPLAYER_MAX_TRACK];
  GetPlayPipPositionValue(count, layout, settings);

  // The highest and the largest of the shown entries, the first on a tie.
  int topIndex = 0, largestIndex = 0;
  int32_t topValue = 0;
  int64_t largestArea = 0;
  for (int i = 0; i < PVXPLAYER_MAX_TRACK; ++i) {
    // Entries past count are disabled and skipped, so both indexes found here always point at a
    // record that is filled in below.
    if (settings[i].enable != 1) continue;
    if (settings[i].top > topValue) {
      topValue = settings[i].top;
      topIndex = i;
    }
    // Widening before the multiplication keeps the product from overflowing 32 bits.
    int64_t area = int64_t(settings[i].width) * settings[i].height;
    if (area > largestArea) {
      largestArea = area;
      largestIndex = i;
    }
  }

  PVXPLAYER_DISPLAY records[PVXPLAYER_MAX_TRACK];
  for (int i = 0; i < count; ++i) records[i] = RecordOf(settings[i], i);

  // One or two tracks go in track order. With more, the topmost goes first, then the largest
  // unless it is the same track, then the rest. Layout 0 with three tracks has the small track 1
  // on top and the full track 0 largest, so the order is 1, 0, 2; done keeps a track from being
  // sent twice.
  if (count <= 2) {
    for (int i = 0; i < count; ++i) HandOver(handle, records[i]);
  } else {
    bool done[PVXPLAYER_MAX_TRACK] = {};
    HandOver(handle, records[topIndex]);
    done[topIndex] = true;
    if (!done[largestIndex]) {
      HandOver(handle, records[largestIndex]);
      done[largestIndex] = true;
    }
    for (int i = 0; i < count; ++i)
      if (!done[i]) HandOver(handle, records[i]);
  }
  PLAYER_VP_Log(3, "SetDisplay - End\n");
  return 1;
}
