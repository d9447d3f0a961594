// The stand-in screen: log lines, guard and the placeholder frame.
#include "roadui/screens/standin_app.h"

#include <SDL/SDL.h>

#include <algorithm>

#include "roadui/gui_shape.h"
#include "roadui/gui_surface.h"
#include "roadui/gui_text.h"
#include "roadui/gui_update.h"
#include "roadui/gui_window.h"
#include "roadui/gui_msg_ids.h"

namespace {

// Logs the operations of a screen and draws a placeholder frame for it. Show is the way in: it
// clears exited, rebuilds the window, draws and updates the display. Leave is the way out, shared
// by Exit and the destructor: it sets exited and frees the window. The event handlers test exited
// first, so a screen that was left neither reacts nor draws. Reset only swaps surface and fonts;
// they take effect at the next Show.
constexpr int kFillColor = 26;  // behind the picture, should it be missing
constexpr int kTextFont = 5;
constexpr int kDotRadius = 6;
constexpr UI_COLOR kTextColor{255, 255, 255, 0};

// The casts are needed because brace initialisation refuses narrowing from int; values must fit 16
// bits.
UI_RECT Rect(int x, int y, int w, int h) {
  return UI_RECT{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(w),
                 static_cast<uint16_t>(h)};
}

}  // namespace

CStandInApp::CStandInApp(int appId, const char* appName, const char* envName, int imageId, SDL_Surface* s,
                         TTF_Font** f)
    : image(imageId) {
  Construct(appId, appName, envName, s, f);
}

CStandInApp::~CStandInApp() {
  AppDebug(0, "~%s\n", name);
  Leave();
  Destruct();
}

void CStandInApp::Init() { AppDebug(0, "stand-in %s Init\n", name); }

void CStandInApp::Reset(void* s, void** f) {
  surface = static_cast<SDL_Surface*>(s);
  fonts = reinterpret_cast<TTF_Font**>(f);
  AppDebug(0, "stand-in %s Reset\n", name);
}

void CStandInApp::Leave() {
  exited = 1;
  delete window;
  // Cleared so that the destructor can run Leave again after Exit without a double delete.
  window = nullptr;
}

void CStandInApp::Exit() {
  AppDebug(0, "stand-in %s Exit\n", name);
  Leave();
}

void CStandInApp::Update() { AppDebug(0, "stand-in %s Update\n", name); }

void CStandInApp::Reload() {
  AppDebug(0, "stand-in %s Reload\n", name);
  Show("Reload()");
}

void CStandInApp::Show(const char* how) {
  // Cleared before the surface test, so a screen without a surface still counts as entered and
  // takes events.
  exited = 0;
  delete window;
  window = nullptr;
  if (!surface) {
    AppDebug(-1, "stand-in %s: no drawing surface\n", name);
    return;
  }
  int w = surface->w, h = surface->h;
  window = new CWindowBase(id, name, 0, 0, w, h, surface, fonts);
  COMPONENT_RECT_INFO fill{};
  fill.id = -1, fill.w = w, fill.h = h;
  fill.normalColor = fill.focusColor = fill.pressColor = kFillColor;
  fill.event = -1;
  // Added ahead of the picture so that the colour lies behind it.
  window->AddComponent(COMPONENT_TYPE_RECT, &fill);
  COMPONENT_IMAGE_INFO picture{};
  picture.id = -1, picture.w = w, picture.h = h;
  picture.normalBgColor = picture.focusBgColor = picture.pressBgColor = -1;
  picture.normalImage = picture.focusImage = picture.pressImage = image;
  picture.event = -1;
  window->AddComponent(COMPONENT_TYPE_IMAGE, &picture);
  // Must come before the text, which the full-screen picture would otherwise cover.
  window->DrawAll(0);
  TTF_Font* font = fonts ? fonts[kTextFont] : nullptr;
  // On 480 rows the name takes rows 130 to 190 and the entry text 300 to 360, leaving the top and
  // bottom of the picture free.
  GuiDrawStringAlign(surface, Rect(0, h / 2 - 110, w, 60), font, name, kTextColor, 1, 1);
  GuiDrawStringAlign(surface, Rect(0, h / 2 + 60, w, 60), font, how, kTextColor, 1, 1);
  GuiUpdateArea(surface, 0, 0, w, h);
}

void CStandInApp::onKeyEvent(KEY_MESSAGE msg) {
  if (exited) {
    AppDebug(0, "onKeyEvent. Already exit. Skip\n");
    return;
  }
  AppDebug(0, "stand-in %s key %d %d\n", name, msg.event, msg.key);
}

void CStandInApp::onTimerEvent(TIMER_MESSAGE msg) {
  if (exited) {
    AppDebug(0, "onTimerEvent. Already exit. Skip\n");
    return;
  }
  AppDebug(0, "stand-in %s timer %d\n", name, msg.timerId);
}

void CStandInApp::onMouseEvent(MOUSE_MESSAGE msg) {
  if (exited) {
    AppDebug(0, "onMouseEvent. Already exit. Skip\n");
    return;
  }
  AppDebug(0, "stand-in %s mouse %d (%d, %d)\n", name, msg.event, msg.x, msg.y);
  if (msg.event != GUI_MSG_ID_UI_MOUSE_DOWN || !surface) return;
  // Right and bottom limits are exclusive: on a width of 800, x 799 is accepted and 800 refused.
  if (msg.x < 0 || msg.y < 0 || msg.x >= surface->w || msg.y >= surface->h) {
    AppDebug(-1, "stand-in %s: press outside the screen (%d, %d)\n", name, msg.x, msg.y);
    return;
  }
  GuiPixel dot = GuiGetColor(surface, OV_RGB{255, 255, 0});
  GuiDrawCircle(surface, msg.x, msg.y, kDotRadius, dot, dot, 1);
  int x0 = std::max(0, msg.x - kDotRadius), y0 = std::max(0, msg.y - kDotRadius);
  // The extra 1 makes the end exclusive. A press at x 600 updates 594 up to 607, 13 columns; at x
  // 2 the area is clipped to 0 up to 9, and at x 799 of 800 to 793 up to 800.
  int x1 = std::min(surface->w, msg.x + kDotRadius + 1), y1 = std::min(surface->h, msg.y + kDotRadius + 1);
  GuiUpdateArea(surface, x0, y0, x1 - x0, y1 - y0);
}

void CStandInApp::onUserEvent(USER_MESSAGE msg) {
  if (exited) {
    AppDebug(0, "onUserEvent. Already exit. Skip\n");
    return;
  }
  AppDebug(0, "stand-in %s user %d (%d, %d, %d, %d)\n", name, msg.event, msg.param[0], msg.param[1], msg.param[2],
           msg.param[3]);
}
