// The PVXPLAYER_ calls: a handle around one Player.
#include <new>

#include "libpvxplayer/libpvxplayer.h"
#include "libpvxplayer/pvxplayer_test.h"
#include "player.h"
#include "player_log.h"

// The handle callers hold is a pointer to this object, which is why the player can be given this
// as the handle it passes to the callback.
struct PVXPLAYER_Context {
  PVXPLAYER_Context(PVXPLAYER_CALLBACK callback, void* user) : player(callback, user, this) {}
  pvxplayer::Player player;
};

namespace {

using pvxplayer::kPlayerLog;

// A null handle is logged under the call's name and gives null, which the calls below turn into
// PVXPLAYER_ERR_INVALID. Only null is detected.
pvxplayer::Player* Get(PVXPLAYER_HANDLE h, const char* call) {
  if (!h) kPlayerLog.Print(-1, "%s: no handle\n", call);
  return h ? &h->player : nullptr;
}

}  // namespace

extern "C" {

// The log routing is set up before the first player exists. Null is returned when the context
// cannot be allocated.
PVXPLAYER_HANDLE PVXPLAYER_Init(PVXPLAYER_CALLBACK callback, void* user) {
  pvxplayer::RouteAvLog();
  PVXPLAYER_HANDLE h = new (std::nothrow) PVXPLAYER_Context(callback, user);
  if (!h) kPlayerLog.Print(-1, "PVXPLAYER_Init: no memory\n");
  return h;
}

int PVXPLAYER_Deinit(PVXPLAYER_HANDLE h) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Deinit");
  if (!p) return PVXPLAYER_ERR_INVALID;
  int r = p->Deinit();
  // The handle is freed only when the player really ended. Refused from the play thread, the call
  // leaves it valid, to be ended later from another thread. The Deinit in the destructor then
  // finds nothing left to end.
  if (r == PVXPLAYER_OK) delete h;
  return r;
}

int PVXPLAYER_SetMedia(PVXPLAYER_HANDLE h, const PVXPLAYER_MEDIA* media) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_SetMedia");
  if (!p || !media) return PVXPLAYER_ERR_INVALID;
  return p->SetMedia(*media);
}

int PVXPLAYER_GetMediaInfo(PVXPLAYER_HANDLE h, int index, PVXPLAYER_MEDIA_INFO* info) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_GetMediaInfo");
  return p ? p->GetMediaInfo(index, info) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Play(PVXPLAYER_HANDLE h) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Play");
  return p ? p->Play() : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Pause(PVXPLAYER_HANDLE h) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Pause");
  return p ? p->Pause() : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Resume(PVXPLAYER_HANDLE h) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Resume");
  return p ? p->Resume() : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Stop(PVXPLAYER_HANDLE h, int mode) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Stop");
  return p ? p->Stop(mode) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Reset(PVXPLAYER_HANDLE h) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Reset");
  return p ? p->Reset() : PVXPLAYER_ERR_INVALID;
}

// Seek type 1 is the only one accepted. Success means the request was recorded, not that the
// position has been reached.
int PVXPLAYER_Seek(PVXPLAYER_HANDLE h, int type, uint64_t ms) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Seek");
  if (!p) return PVXPLAYER_ERR_INVALID;
  if (type != 1) {
    kPlayerLog.Print(-1, "PVXPLAYER_Seek: seek type %d is not known\n", type);
    return PVXPLAYER_ERR_INVALID;
  }
  return p->Seek(ms);
}

// Counts from the target of a seek still waiting, or else from the present position, so quick
// repeated calls add up.
int PVXPLAYER_Forward(PVXPLAYER_HANDLE h, uint64_t ms) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Forward");
  return p ? p->Jump(ms, true) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_Rewind(PVXPLAYER_HANDLE h, uint64_t ms) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Rewind");
  return p ? p->Jump(ms, false) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_GetDuration(PVXPLAYER_HANDLE h, uint64_t* ms) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_GetDuration");
  return p ? p->GetDuration(ms) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_GetPlayPos(PVXPLAYER_HANDLE h, uint64_t* ms) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_GetPlayPos");
  return p ? p->GetPlayPos(ms) : PVXPLAYER_ERR_INVALID;
}

int PVXPLAYER_SetDisplay(PVXPLAYER_HANDLE h, const PVXPLAYER_DISPLAY* display) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_SetDisplay");
  if (!p || !display) return PVXPLAYER_ERR_INVALID;
  return p->SetDisplay(*display);
}

// Goes straight to the stage without looking at the play state, and unlike SetDisplay does not
// resume a paused play.
int PVXPLAYER_Zoom(PVXPLAYER_HANDLE h, const PVXPLAYER_ZOOM* zoom) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Zoom");
  if (!p || !zoom) return PVXPLAYER_ERR_INVALID;
  return p->Zoom(*zoom);
}

// An empty path is refused just like a null one, before the stage is asked.
int PVXPLAYER_Capture(PVXPLAYER_HANDLE h, const char* path, int quality) {
  pvxplayer::Player* p = Get(h, "PVXPLAYER_Capture");
  if (!p || !path || !*path) return PVXPLAYER_ERR_INVALID;
  return p->Capture(path, quality);
}

// A null handle gives PVXPLAYER_ERR_INVALID; with a handle the answer is PVXPLAYER_ERR_GENERAL
// whatever the request holds.
int PVXPLAYER_ExtractFrame(PVXPLAYER_HANDLE h, const PVXPLAYER_FRAME_REQUEST* request) {
  (void)request;
  if (!Get(h, "PVXPLAYER_ExtractFrame")) return PVXPLAYER_ERR_INVALID;
  kPlayerLog.Print(-1, "PVXPLAYER_ExtractFrame: frame extraction is not offered\n");
  return PVXPLAYER_ERR_GENERAL;
}

}  // extern "C"

namespace pvxplayer_test {

// The test calls pass over a null handle silently, without the log line that Get writes.
void SetFrameHook(PVXPLAYER_HANDLE h, FrameHook hook) {
  if (h) h->player.SetFrameHook(std::move(hook));
}

void SetUnpaced(PVXPLAYER_HANDLE h, bool unpaced) {
  if (h) h->player.SetUnpaced(unpaced);
}

// Set it before Play: tracks that are already open keep their thread count.
void SetDecoderThreads(PVXPLAYER_HANDLE h, int threads) {
  if (h) h->player.SetDecoderThreads(threads);
}

// The CPU and wall times are filled in when the play thread ends, so read them after Stop; the
// next Play clears them.
Stats GetStats(PVXPLAYER_HANDLE h) { return h ? h->player.GetStats() : Stats(); }

}  // namespace pvxplayer_test
