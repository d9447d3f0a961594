// Play control, position, zoom, capture and frame requests.
#include <cstdlib>
#include <cstring>

#include "player_vp_state.h"
#include "roadplay/player_vp.h"

namespace {

// The result of a library call, its error line logged.
int Checked(int result, const char* name) {
  // A failure adds a log line and nothing more; the code passes through unchanged, so callers can
  // return it as their own result.
  if (result != PVXPLAYER_OK) PLAYER_VP_Log(-1, "Play - %s error\n", name);
  return result;
}

// |ms| as the library takes it, and as the log shows it.
uint64_t Magnitude(int ms) { return static_cast<uint64_t>(std::llabs(static_cast<long long>(ms))); }
// The log prints with %d, so the value is capped at the int maximum. The one int that needs it is
// -2147483648: its magnitude 2147483648 goes to the library whole and is shown as 2147483647.
int Shown(uint64_t magnitude) { return magnitude > 2147483647u ? 2147483647 : static_cast<int>(magnitude); }

// A control without arguments between its start and end lines.
int Control(const char* what, const char* library, int (*call)(PVXPLAYER_HANDLE)) {
  PLAYER_VP_Log(3, "%s - Start\n", what);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  // PlayerVpHandle has already logged the missing player. The End line is skipped, so a Start
  // without an End in the log marks this path.
  if (!handle) return PVXPLAYER_ERR_INVALID;
  int ret = Checked(call(handle), library);
  PLAYER_VP_Log(3, "%s - End(%d)\n", what, ret);
  return ret;
}

// A jump by |ms| forward or back; type and sync are only logged.
int Step(const char* what, const char* library, int (*jump)(PVXPLAYER_HANDLE, uint64_t), int type, int ms,
         int sync) {
  // The sign of ms is dropped here because the direction comes from the function passed as jump:
  // Rewind with 5000 and with -5000 both go back 5000.
  uint64_t step = Magnitude(ms);
  PLAYER_VP_Log(0, "%s ++ (type:%d, duration:%d, sync:%d)\n", what, type, Shown(step), sync);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return PVXPLAYER_ERR_INVALID;
  int ret = Checked(jump(handle, step), library);
  PLAYER_VP_Log(0, "%s --\n", what);
  return ret;
}

}  // namespace

// The layout is handed over before playback starts, and only for a positive display; otherwise the
// tracks keep the places they last had. The return value is that of PVXPLAYER_Play alone, not of
// the layout step.
int PLAYER_VP_Play(int trackCount, int layout, int display) {
  PLAYER_VP_Log(3, "Play - Start(chnum:%d,pip:%d,display:%d)\n", trackCount, layout, display);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return PVXPLAYER_ERR_INVALID;
  if (display > 0) PLAYER_VP_SetDisplay(trackCount, layout);
  int ret = Checked(PVXPLAYER_Play(handle), "PVXPLAYER_Play");
  PLAYER_VP_Log(3, "Play - End(%d)\n", ret);
  return ret;
}

int PLAYER_VP_Stop() {
  // Control takes a function with the handle as its sole argument, so a lambda without captures,
  // which converts to a plain function pointer, fixes the second argument of PVXPLAYER_Stop at 0.
  return Control("Stop", "PVXPLAYER_Stop", [](PVXPLAYER_HANDLE h) { return PVXPLAYER_Stop(h, 0); });
}

int PLAYER_VP_Reset() {
  // The handle is read directly instead of through PlayerVpHandle, so a reset without a player
  // returns the error code without logging a line.
  PVXPLAYER_HANDLE handle = PlayerVp().handle;
  return handle ? PVXPLAYER_Reset(handle) : PVXPLAYER_ERR_INVALID;
}

int PLAYER_VP_Pause() { return Control("Pause", "PVXPLAYER_Pause", PVXPLAYER_Pause); }

int PLAYER_VP_Resume() { return Control("Resume", "PVXPLAYER_Resume", PVXPLAYER_Resume); }

int PLAYER_VP_Seek(int ms) {
  PLAYER_VP_Log(0, "Seek ++ (type:%d, pos:%d)\n", 1, ms);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return PVXPLAYER_ERR_INVALID;
  // Before the start is the start, not a position past the end.
  uint64_t target = ms < 0 ? 0 : static_cast<uint64_t>(ms);
  // Cast straight to uint64_t, a position of -1 would become 18446744073709551615, hence the clamp
  // to 0 above. The type argument is fixed at 1, the same value the log line shows.
  int ret = Checked(PVXPLAYER_Seek(handle, 1, target), "PVXPLAYER_Seek");
  PLAYER_VP_Log(0, "Seek --\n");
  return ret;
}

// The library function behind this is PVXPLAYER_Forward, but its error line in the log carries the
// name PVXPLAYER_FF.
int PLAYER_VP_FF(int type, int ms, int sync) { return Step("FF", "PVXPLAYER_FF", PVXPLAYER_Forward, type, ms, sync); }

int PLAYER_VP_Rewind(int type, int ms, int sync) {
  return Step("Rewind", "PVXPLAYER_Rewind", PVXPLAYER_Rewind, type, ms, sync);
}

// Returns 1 on success and 0 on failure, the reverse of PLAYER_VP_GetPos, so the two results
// cannot be tested the same way.
int PLAYER_VP_GetLen(int* ms) {
  PLAYER_VP_Log(3, "GetLen - Start\n");
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  uint64_t value = 0;
  // The null test comes first, so the library is not asked without a player. Both failures share
  // this exit and leave *ms untouched.
  if (!handle || PVXPLAYER_GetDuration(handle, &value) != PVXPLAYER_OK) {
    PLAYER_VP_Log(-1, "GetLen Error - End\n");
    return 0;
  }
  PLAYER_VP_Log(3, "GetLen - %llu\n", static_cast<unsigned long long>(value));
  if (ms) *ms = static_cast<int>(static_cast<uint32_t>(value));
  return 1;
}

// Returns 0 on success and 1 on failure, the reverse of PLAYER_VP_GetLen. On failure *ms keeps
// what the caller had in it.
int PLAYER_VP_GetPos(int* ms) {
  PLAYER_VP_Log(4, "GetPos - Start\n");
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  uint64_t value = 0;
  if (!handle || PVXPLAYER_GetPlayPos(handle, &value) != PVXPLAYER_OK) {
    PLAYER_VP_Log(-1, "GetPos Error - End\n");
    return 1;
  }
  int pos = static_cast<int>(static_cast<uint32_t>(value));
  PLAYER_VP_Log(4, "GetPos : %d End\n", pos);
  if (ms) *ms = pos;
  return 0;
}

int PLAYER_VP_Zoom(const ROADPLAY_ZOOM* zoom) {
  if (!zoom) {
    PLAYER_VP_Log(-1, "PLAYER_VP_Zoom: no zoom request\n");
    return 0;
  }
  PLAYER_VP_Log(3, "PLAYER_VP_Zoom. step:%d,pip:%d,x:%d,y:%d,sw:%d,sh:%d,dw:%d,dh:%d,lw:%d,lh:%d\n", zoom->step,
                zoom->pip, zoom->x, zoom->y, zoom->sw, zoom->sh, zoom->dw, zoom->dh, zoom->lw, zoom->lh);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return 0;
  // A step of 0 or less hands over this all-zero window. A positive step takes its size from lw
  // and lh; sw, sh, dw and dh are only logged.
  PVXPLAYER_ZOOM window = {0, 0, 0, 0};
  if (zoom->step > 0) window = {zoom->x, zoom->y, zoom->lw, zoom->lh};
  Checked(PVXPLAYER_Zoom(handle, &window), "PVXPLAYER_Zoom");
  // 1 means the request reached the library; an error from PVXPLAYER_Zoom shows in the log alone.
  return 1;
}

int PLAYER_VP_Capture(const char* path, int quality) {
  // The empty string stands in for a null path in the log line only, as %s needs a valid pointer;
  // the library gets the pointer as it came.
  PLAYER_VP_Log(3, "Capture - Start(%s, %d)\n", path ? path : "", quality);
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return PVXPLAYER_ERR_INVALID;
  int ret = Checked(PVXPLAYER_Capture(handle, path, quality), "PVXPLAYER_Capture");
  PLAYER_VP_Log(3, "Capture - End(%d)\n", ret);
  return ret;
}

int PLAYER_VP_GetThumbnail(const void* request, int size) {
  // The request arrives as raw bytes, so an exact size match is what allows it to be read as a
  // PVXPLAYER_FRAME_REQUEST below.
  if (!request || size != static_cast<int>(sizeof(PVXPLAYER_FRAME_REQUEST))) {
    PLAYER_VP_Log(-1, "PLAYER_VP_GetThumbnail: Invalid argsize (%d)\n", size);
    return 0;
  }
  PLAYER_VP_Log(3, "GetThumbnail - Start\n");
  PVXPLAYER_HANDLE handle = PlayerVpHandle();
  if (!handle) return 0;
  // Working on a copy leaves the caller's const buffer unchanged when f172 is set, and memcpy puts
  // no alignment demand on the incoming pointer.
  PVXPLAYER_FRAME_REQUEST copy;
  memcpy(&copy, request, sizeof copy);
  copy.f172 = 1;
  int ret = Checked(PVXPLAYER_ExtractFrame(handle, &copy), "PVXPLAYER_ExtractFrame");
  PLAYER_VP_Log(3, "GetThumbnail - End(%d)\n", ret);
  return ret == PVXPLAYER_OK ? 1 : 0;
}
