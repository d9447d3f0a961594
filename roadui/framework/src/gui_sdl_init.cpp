// The display set-up SDLInit and its tear-down SDLDestroy.
#include <SDL/SDL_image.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/board_fb.h"
#include "gui_display_state.h"
#include "gui_font_table.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui.h"
#include "roadui/gui_display.h"
#include "roadui/gui_log.h"
#include "roadui/gui_surface.h"

namespace {

// Brings up SDL, SDL_image, the video mode, an off-screen drawing surface and the font table, and
// takes them down again. SDLInit picks a video driver, passes it to SDL through environment
// variables, reads the frame buffer's mode and opens the screen in that mode. What has been set up
// is recorded in the shared GuiDisplay() state, and SDLDestroy uses this record to undo just those
// steps, so it also fits an SDLInit that stopped halfway. Drawing code gets its surface and fonts
// from the same state.
constexpr char kFrameBuffer[] = "/dev/fb0";
// Full screen, hardware surface, no frame (no double buffer).
constexpr Uint32 kVideoFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_NOFRAME;
// Fails the build if the SDL headers give these three flags other values: 0x80000000 | 0x00000001
// | 0x00000020 = 0x80000021.
static_assert(kVideoFlags == 0x80000021, "the frame buffer's video flags");

// Which SDL video driver shows the GUI.
struct VideoChoice {
  const char* driver = nullptr;  // null: refused
  std::string fbdev;             // host path of the frame buffer for SDL
  bool windowed = false;         // x11: a window, no full screen
  std::string refusal;
};

// On the board the frame buffer itself. Under a root the dummy driver (the
// commit writes the frame into the root's file), or a window on DISPLAY when
// BB_GUI_VIDEO is "x11". A development build without a root never touches
// the host's frame buffer.
VideoChoice ChooseVideo() {
  VideoChoice v;
  if (!BoardHasRoot()) {
    if (!BoardIsTargetBuild()) {
      v.refusal = "fbcon refused: no board root (BB_ROOT) on a development machine";
      return v;
    }
    v.driver = "fbcon";
    v.fbdev = kFrameBuffer;
    return v;
  }
  const char* want = getenv("BB_GUI_VIDEO");
  // Stays false when the variable is unset, so only the exact text "x11" asks for a window.
  v.windowed = want && strcmp(want, "x11") == 0;
  // An unset or empty variable selects the dummy driver silently; only an unknown text is logged.
  if (want && *want && !v.windowed) GuiDebugPrint(-1, "BB_GUI_VIDEO \"%s\" unknown: the dummy driver\n", want);
  // An empty DISPLAY counts as unset. Refusing here gives a clear reason instead of a failure
  // inside SDL.
  if (v.windowed && !(getenv("DISPLAY") && *getenv("DISPLAY"))) {
    v.refusal = "BB_GUI_VIDEO is x11 but DISPLAY is not set";
    return v;
  }
  v.driver = v.windowed ? "x11" : "dummy";
  // The path is translated to the host's, because SDL gets it through the environment and opens
  // files without the board layer.
  v.fbdev = BoardPath(kFrameBuffer);
  return v;
}

void PrintVersions() {
  GuiDebugPrint(0, "%s\n", kGuiDashLine);
  GuiDebugPrint(0, " SDL Version\n");
  GuiDebugPrint(0, "%s\n", kGuiDashLine);
  SDL_version compiled;
  SDL_VERSION(&compiled);
  // SDL_VERSION gives the headers' version and SDL_Linked_Version that of the library loaded at
  // run time. The two can differ, so both are logged.
  const SDL_version* linked = SDL_Linked_Version();
  GuiDebugPrint(0, "compile SDL version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
  GuiDebugPrint(0, "linked\tSDL version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
  SDL_IMAGE_VERSION(&compiled);
  linked = IMG_Linked_Version();
  GuiDebugPrint(0, "compile SDL image version %d.%d.%d\n", compiled.major, compiled.minor, compiled.patch);
  GuiDebugPrint(0, "linked\tSDL image version %d.%d.%d\n", linked->major, linked->minor, linked->patch);
}

// The frame buffer's mode: 1, or 0 (logged).
int ReadMode(BoardFbMode* mode) {
  BoardFrameBuffer fb;
  fb_var_screeninfo var;
  // The mode query runs only after a successful open, and either failure ends in the same log
  // line.
  if (fb.Open(kFrameBuffer) <= 0 || fb.GetVarScreenInfo(&var) <= 0) {
    GuiDebugPrint(-1, "Video mode error : %s %s\n", kFrameBuffer, strerror(errno));
    return 0;
  }
  mode->width = static_cast<int>(var.xres);
  mode->height = static_cast<int>(var.yres);
  mode->bits_per_pixel = static_cast<int>(var.bits_per_pixel);
  return 1;
}

void TraceField(const char* name, unsigned value, bool hex) {
  // Both formats take the same arguments, a string and an unsigned, so one call serves the two.
  // The name is padded to 14 columns to line the values up.
  GuiDebugPrint(3, hex ? "SDL video info %-14s- 0x%x\n" : "SDL video info %-14s- %u\n", name, value);
}

void TraceVideo(const GuiDisplayState& d) {
  char name[64] = "";
  SDL_VideoDriverName(name, sizeof(name));
  GuiDebugPrint(3, "SDL video driver name        - %s\n", name);
  const SDL_PixelFormat* f = SDL_GetVideoInfo()->vfmt;
  TraceField("palette", static_cast<unsigned>(reinterpret_cast<uintptr_t>(f->palette)), true);
  // Only palette formats have a color count; for direct color the pointer is null.
  if (f->palette) TraceField("ncolors", static_cast<unsigned>(f->palette->ncolors), false);
  TraceField("BitsPerPixel", f->BitsPerPixel, false);
  TraceField("BytesPerPixel", f->BytesPerPixel, false);
  TraceField("Rloss", f->Rloss, false);
  TraceField("Gloss", f->Gloss, false);
  TraceField("Bloss", f->Bloss, false);
  TraceField("Aloss", f->Aloss, false);
  TraceField("Rshift", f->Rshift, false);
  TraceField("Gshift", f->Gshift, false);
  TraceField("Bshift", f->Bshift, false);
  TraceField("Ashift", f->Ashift, false);
  TraceField("Rmask", f->Rmask, true);
  TraceField("Gmask", f->Gmask, true);
  TraceField("Bmask", f->Bmask, true);
  TraceField("Amask", f->Amask, true);
  TraceField("colorkey", f->colorkey, true);
  TraceField("alpha", f->alpha, true);
  if (d.drawing) TraceField("pitch", d.drawing->pitch, true);
}

// The drawing surface over a pixel buffer of the layer's own, in the
// screen's format (its masks, alpha mask included).
void MakeDrawingSurface(GuiDisplayState& d, GuiPixel key) {
  SDL_Surface* s = d.screen;
  int bytes = s->format->BytesPerPixel;
  // Rows are packed, with no padding: 800 x 480 pixels of 4 bytes take 1,536,000 bytes. The pitch
  // passed to SDL below has to match this.
  size_t size = static_cast<size_t>(s->w) * static_cast<size_t>(s->h) * static_cast<size_t>(bytes);
  void* pixels = bbMemAlloc(size);
  // SDL only borrows the pixel buffer here, and SDL_FreeSurface will not free it. That is why it
  // is freed by hand on failure and otherwise remembered in drawingPixels for SDLDestroy.
  d.drawing = SDL_CreateRGBSurfaceFrom(pixels, s->w, s->h, s->format->BitsPerPixel, s->w * bytes, s->format->Rmask,
                                       s->format->Gmask, s->format->Bmask, s->format->Amask);
  if (!d.drawing) {
    GuiDebugPrint(-1, "CreateRGBSurface failed: %s\n", SDL_GetError());
    bbMemFree(pixels);
    return;
  }
  d.drawingPixels = pixels;
  GuiSetAlpha(d.drawing, 255);
  GuiSetColorKey(d.drawing, key);
  GuiSetOriginSurface(d.screen);
}

}  // namespace

// Returns 1 when the display is up, also when it already was, and 0 on failure. A failure after
// SDL_Init leaves the finished steps recorded in the state, and SDLDestroy is what releases them.
int SDLInit() {
  GuiDisplayState& d = GuiDisplay();
  if (d.sdlStarted) {
    GuiDebugPrint(-1, "SDLInit: already set up\n");
    return 1;
  }
  VideoChoice video = ChooseVideo();
  if (video.driver) {
    // SDL reads these variables while it starts its video part, so they must be set before
    // SDL_Init. The last argument overwrites values inherited from the environment.
    setenv("SDL_VIDEODRIVER", video.driver, 1);
    setenv("SDL_FBDEV", video.fbdev.c_str(), 1);
    setenv("SDL_NOMOUSE", "1", 1);
    if (video.windowed) setenv("SDL_VIDEO_WINDOW_POS", "0,0", 1);
  }
  PrintVersions();

  // No parachute: SDL must leave the GUI's signal handling alone.
  if (!video.driver || SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) != 0) {
    GuiDebugPrint(-1, "SDL_Init() Error : %s\n", video.driver ? SDL_GetError() : video.refusal.c_str());
    // Clears up whatever SDL_Init had begun. sdlStarted is still false at this point, so
    // SDLDestroy would not call SDL_Quit.
    if (video.driver) SDL_Quit();
    return 0;
  }
  d.sdlStarted = true;
  GuiDebugPrint(0, "SDL_Init() OK\n");

  // IMG_Init returns the set of formats that are ready, so the PNG bit is tested rather than the
  // whole value.
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    GuiDebugPrint(-1, "IMG_Init() Error : %s\n", IMG_GetError());
    return 0;
  }
  d.imageStarted = true;
  GuiDebugPrint(0, "IMG_Init() OK\n");

  SDL_ShowCursor(SDL_DISABLE);
  SDL_GetVideoInfo();
  GuiDebugPrint(0, "SDL_HWSURFACE(Double Buffer) init.\n");

  BoardFbMode mode;
  if (ReadMode(&mode) <= 0) return 0;
  // The screen takes the frame buffer's own size and depth. A window drops only the full-screen
  // flag and keeps the others.
  d.screen = SDL_SetVideoMode(mode.width, mode.height, mode.bits_per_pixel,
                              video.windowed ? kVideoFlags & ~SDL_FULLSCREEN : kVideoFlags);
  if (!d.screen) {
    GuiDebugPrint(-1, "SDL_SetVideoMode() Error : %s\n", SDL_GetError());
    return 0;
  }
  d.windowed = video.windowed;
  // The key color is encoded in the screen's pixel format, so this has to wait for the video mode.
  // The drawing surface shares that format and can use the same value.
  GuiPixel key = GuiGetColor(d.screen, kGuiColorKeyRgb);
  GuiSetAlpha(d.screen, 255);
  GuiSetColorKey(d.screen, key);
  GuiDebugPrint(0, "Video Info. w = %d, h = %d, pixel = %d\n", mode.width, mode.height, mode.bits_per_pixel);
  GuiDebugPrint(0, "Surface Info. w = %d, h = %d, pixel = %d\n", d.screen->w, d.screen->h,
                d.screen->format->BitsPerPixel);

  MakeDrawingSurface(d, key);
  TraceVideo(d);
  GuiFontTableOpen();
  return 1;
}

// Takes the parts down in reverse: fonts and surfaces first, then SDL_image, then SDL itself.
// Pointers and flags are reset on the way, so a later SDLInit starts afresh.
void SDLDestroy() {
  GuiDisplayState& d = GuiDisplay();
  GuiDebugPrint(0, "SDLDestroy Start.\n");
  // The applications are gone by now: the windows held the table.
  GuiFontTableClose();
  // Forgotten before the surfaces go, or origin would point to freed memory. An origin that is
  // some other surface is left alone.
  if (d.origin && (d.origin == d.screen || d.origin == d.drawing)) d.origin = nullptr;
  if (d.drawing) {
    // The surface goes before its pixel buffer, as it still refers to the buffer until it is
    // freed.
    SDL_FreeSurface(d.drawing);
    d.drawing = nullptr;
  }
  if (d.drawingPixels) {
    bbMemFree(d.drawingPixels);
    d.drawingPixels = nullptr;
  }
  // The screen is SDL's own video surface: SDL_Quit frees it.
  d.screen = nullptr;
  d.windowed = false;
  if (d.imageStarted) {
    IMG_Quit();
    d.imageStarted = false;
    GuiDebugPrint(0, "IMG_Quit\n");
  }
  if (d.sdlStarted) {
    SDL_Quit();
    d.sdlStarted = false;
  }
  GuiDebugPrint(0, "SDLDestroy End.\n");
}

SDL_Surface* GuiGetSurface() { return GuiDisplay().drawing; }

// Gives the font array inside the shared state itself, not a copy.
TTF_Font** GuiGetFont() { return GuiDisplay().fonts; }
