// The frame commit: the pan of the frame buffer that shows the screen.
#include <cerrno>
#include <cstring>

#include "board/board_fb.h"
#include "gui_api_log.h"
#include "gui_display_state.h"
#include "roadui/gui_display.h"

namespace {

constexpr char kFrameBuffer[] = "/dev/fb0";

// Under a root the frame-buffer file receives the screen (on the board the
// screen is the frame buffer's memory, and nothing is written).
void WriteScreen(const BoardFrameBuffer& fb) {
  SDL_Surface* screen = GuiDisplay().screen;
  if (!screen) return;
  SDL_LockSurface(screen);
  int r = fb.WriteFrame(screen->pixels, screen->pitch, screen->w, screen->h, screen->format->BytesPerPixel);
  int error = errno;
  SDL_UnlockSurface(screen);
  if (r <= 0) GuiApiPrint("GuiPanDisplay - frame write failed: %s\n", strerror(error));
}

}  // namespace

int GuiPanDisplay() {
  BoardFrameBuffer fb;
  if (fb.Open(kFrameBuffer) <= 0) {
    GuiApiPlain("%s open failed\n", kFrameBuffer);
    return -1;
  }
  WriteScreen(fb);
  GuiDisplayState& d = GuiDisplay();
  if (d.windowed && d.screen) SDL_UpdateRect(d.screen, 0, 0, 0, 0);
  fb_var_screeninfo var;
  if (fb.GetVarScreenInfo(&var) <= 0) {
    GuiApiPlain("Failed FBIOGET_VSCREENINF\n");
    return -1;
  }
  // The update rectangle: x, y, width, height.
  var.reserved[0] = 0;
  var.reserved[1] = 0;
  var.reserved[2] = kGuiDisplayWidth;
  var.reserved[3] = kGuiDisplayHeight;
  if (fb.PanDisplay(var) <= 0) {
    if (errno != ESHUTDOWN) GuiApiPlain("Failed FBIOPAN_DISPLAY\n");
    return -1;
  }
  return 0;
}

int GuiDispUpdateLayer(int, int) { return GuiPanDisplay(); }
