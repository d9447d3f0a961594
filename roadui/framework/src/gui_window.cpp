// CWindowBase: life cycle, trace, components, updates and the touch hit test.
#include "roadui/gui_window.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "libcomponent/libcomponent.h"
#include "roadui/gui_msg_ids.h"
#include "roadui/gui_update.h"

namespace {

// Holds a window's components in one array per kind and runs their drawing, updating and touch
// handling. AddComponent copies a descriptor into the array of its kind, and from then on kind and
// index together name the component. Drawing goes through DrawByKind to the draw method of that
// kind. onMouseEvent finds the component under the touch, remembers it in hitType and hitComponent
// while it is pressed, and returns its event to the caller. Init sets up the empty state and Exit
// frees the copies.
constexpr size_t kNameBlock = 128;
// Includes the terminator, so a window name keeps at most 127 characters.
constexpr size_t kMessageBlock = 1024;
constexpr char kPrefix[] = "[CWindowBase] ";

// Both tables are indexed by the component type, so their order has to follow the COMPONENT_TYPE
// values and a new kind needs an entry in each.
const char* const kAddNames[kComponentTypeCount] = {"Rect", "String", "Image", "Button", "BGButton"};
const char* const kShortNames[kComponentTypeCount] = {"rect", "str", "img", "btn", "bgbtn"};

}  // namespace

// The surface and the font table are only borrowed: the window stores the pointers and its
// destructor does not free them.
CWindowBase::CWindowBase(int windowId, const char* windowName, int wx, int wy, int ww, int wh,
                         SDL_Surface* drawSurface, TTF_Font** fontTable)
    : id(windowId),
      name(static_cast<char*>(bbMemAlloc(kNameBlock))),
      debugLevel(bb::ReadDebugLevel("BB_DEBUG_DRAW")),
      message(static_cast<char*>(bbMemAlloc(kMessageBlock))),
      reserved(0),
      surface(drawSurface),
      fonts(fontTable),
      x(wx),
      y(wy),
      w(ww),
      h(wh) {
  memset(name, 0, kNameBlock);
  // Copies at most 127 bytes into the zeroed block, so a longer name is cut and still terminated.
  if (windowName) strncpy(name, windowName, kNameBlock - 1);
  memset(message, 0, kMessageBlock);
  // WinDebug stays silent while message is null, so this trace has to follow the allocation.
  WinDebug(0, "%s, ID:%d, Dbg:%d, x:%d, y:%d, width:%d, height:%d\n", name, id, debugLevel, x, y, w, h);
  Init();
}

// Exit still traces the name, so both buffers are freed after it.
CWindowBase::~CWindowBase() {
  WinDebug(0, "~%s\n", name);
  Exit();
  bbMemFree(name);
  bbMemFree(message);
  name = nullptr;
  message = nullptr;
}

// Overwrites the pointers without deleting them. On a window that already holds components Exit
// has to run first, or their copies are lost.
void CWindowBase::Init() {
  WinDebug(0, "%s Init\n", name);
  for (int i = 0; i < kMaxComponents; ++i) {
    rectComponent[i] = nullptr;
    stringComponent[i] = nullptr;
    imageComponent[i] = nullptr;
    buttonComponent[i] = nullptr;
    bgButtonComponent[i] = nullptr;
  }
  rectCount = stringCount = imageCount = buttonCount = bgButtonCount = 0;
  memset(&keyAttribute, 0, sizeof keyAttribute);
  // -1 in both fields means that nothing is pressed.
  hitType = -1;
  hitComponent = -1;
}

// Walks the full arrays, not just the counts; deleting null does nothing. The pointers are nulled
// afterwards, so the destructor may call this again after an earlier Exit.
void CWindowBase::Exit() {
  WinDebug(0, "%s Exit\n", name);
  for (int i = 0; i < kMaxComponents; ++i) {
    delete rectComponent[i];
    delete stringComponent[i];
    delete imageComponent[i];
    delete buttonComponent[i];
    delete bgButtonComponent[i];
    rectComponent[i] = nullptr;
    stringComponent[i] = nullptr;
    imageComponent[i] = nullptr;
    buttonComponent[i] = nullptr;
    bgButtonComponent[i] = nullptr;
  }
  rectCount = stringCount = imageCount = buttonCount = bgButtonCount = 0;
  hitType = -1;
  hitComponent = -1;
}

// Writes the message when its level is not above debugLevel, so errors use -1 and details 3. The
// message member only serves as a switch here; the text is built on the stack.
void CWindowBase::WinDebug(int level, const char* format, ...) const {
  if (!message || level > debugLevel) return;
  // Each call its own line: the calibration thread traces beside the
  // message thread.
  char line[kMessageBlock];
  int len = snprintf(line, sizeof line, "%s", kPrefix);
  va_list ap;
  va_start(ap, format);
  int more = vsnprintf(line + len, sizeof line - static_cast<size_t>(len), format, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had. With the 14 characters of the
  // prefix, a text of 2000 makes len 2014, which the next line cuts to the 1023 really stored. A
  // negative result leaves just the prefix.
  if (more > 0) len += more;
  if (len > static_cast<int>(sizeof line) - 1) len = static_cast<int>(sizeof line) - 1;
  const char* p = line;
  // write may take only part of the line, so the loop goes on with the rest.
  while (len > 0) {
    ssize_t n = write(STDOUT_FILENO, p, static_cast<size_t>(len));
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    len -= static_cast<int>(n);
  }
}

// ---- Components ----

int CWindowBase::Count(int kind) const {
  switch (kind) {
    case COMPONENT_TYPE_RECT: return rectCount;
    case COMPONENT_TYPE_STRING: return stringCount;
    case COMPONENT_TYPE_IMAGE: return imageCount;
    case COMPONENT_TYPE_BUTTON: return buttonCount;
    case COMPONENT_TYPE_BGBUTTON: return bgButtonCount;
    // An unknown kind has no components, which makes Exists false and the loops over Count run
    // zero times.
    default: return 0;
  }
}

// Has to hold before ComponentId, ComponentEvent, HitTest or TraceComponent is called, as those
// index the arrays unchecked.
bool CWindowBase::Exists(int kind, int index) const { return index >= 0 && index < Count(kind); }

namespace {

// What every kind has at the same names: rectangle, id and event.
struct Common {
  int id, x, y, w, h, event;
};

// The descriptors need no common base; the template only relies on the field names being the same.
template <typename T>
Common CommonOf(const T* d) {
  return Common{d->id, d->x, d->y, d->w, d->h, d->event};
}

// The descriptor must really be of the array's type, since a void pointer cannot be checked. The
// copy belongs to the window until Exit, so the caller's descriptor need not outlive the call. The
// caller makes sure that there is room.
template <typename T>
int Add(T* (&array)[kMaxComponents], int& count, const void* descriptor) {
  array[count] = new T(*static_cast<const T*>(descriptor));
  return count++;
}

}  // namespace

// Any kind not named in the switch is read as a background button, so the kind must be checked
// beforehand.
int CWindowBase::ComponentId(int kind, int index) const {
  switch (kind) {
    case COMPONENT_TYPE_RECT: return rectComponent[index]->id;
    case COMPONENT_TYPE_STRING: return stringComponent[index]->id;
    case COMPONENT_TYPE_IMAGE: return imageComponent[index]->id;
    case COMPONENT_TYPE_BUTTON: return buttonComponent[index]->id;
    default: return bgButtonComponent[index]->id;
  }
}

int CWindowBase::ComponentEvent(int kind, int index) const {
  switch (kind) {
    case COMPONENT_TYPE_RECT: return rectComponent[index]->event;
    case COMPONENT_TYPE_STRING: return stringComponent[index]->event;
    case COMPONENT_TYPE_IMAGE: return imageComponent[index]->event;
    case COMPONENT_TYPE_BUTTON: return buttonComponent[index]->event;
    default: return bgButtonComponent[index]->event;
  }
}

// Returns the new component's index within its kind. A null descriptor or a full array gives -1,
// an unknown kind gives 0.
int CWindowBase::AddComponent(int kind, const void* descriptor) {
  if (kind < 0 || kind >= kComponentTypeCount || !descriptor) {
    WinDebug(-1, "%s : Component type error %d\n", name, kind);
    return kind < 0 || kind >= kComponentTypeCount ? 0 : -1;
  }
  // Must come before Add, which writes at array[count] without looking at the limit.
  if (Count(kind) >= kMaxComponents) {
    WinDebug(-1, "%s : Component overflow %d\n", name, kind);
    return -1;
  }
  int index = 0;
  switch (kind) {
    case COMPONENT_TYPE_RECT: index = Add(rectComponent, rectCount, descriptor); break;
    case COMPONENT_TYPE_STRING: index = Add(stringComponent, stringCount, descriptor); break;
    case COMPONENT_TYPE_IMAGE: index = Add(imageComponent, imageCount, descriptor); break;
    case COMPONENT_TYPE_BUTTON: index = Add(buttonComponent, buttonCount, descriptor); break;
    default: index = Add(bgButtonComponent, bgButtonCount, descriptor); break;
  }
  // Traces the count after adding: the first rectangle shows 1 here while its returned index is 0.
  WinDebug(3, "%s add - %d\n", kAddNames[kind], Count(kind));
  TraceComponent(kind, index);
  return index;
}

// Values in groups of three stand for normal, focus and press, in that order.
void CWindowBase::TraceComponent(int kind, int index) const {
  // WinDebug would drop these lines anyway; leaving here saves the work.
  if (debugLevel < 3) return;
  switch (kind) {
    case COMPONENT_TYPE_RECT: {
      const COMPONENT_RECT_INFO* d = rectComponent[index];
      WinDebug(3, "id:%d, x:%d, y:%d, w:%d, h:%d, event:%d\n", d->id, d->x, d->y, d->w, d->h, d->event);
      WinDebug(3, "color:%d/%d/%d, redraw:%s\n", d->normalColor, d->focusColor, d->pressColor, d->redraw ? "yes" : "no");
      break;
    }
    case COMPONENT_TYPE_STRING: {
      const COMPONENT_STRING_INFO* d = stringComponent[index];
      WinDebug(3, "id:%d, x:%d, y:%d, w:%d, h:%d, event:%d\n", d->id, d->x, d->y, d->w, d->h, d->event);
      WinDebug(3, "bg:%d/%d/%d, align:%d/%d, size:%d, color:%d/%d/%d\n", d->normalBgColor, d->focusBgColor,
               d->pressBgColor, d->valign, d->halign, d->fontSize, d->normalTextColor, d->focusTextColor,
               d->pressTextColor);
      WinDebug(3, "string:%d/%d/%d, redraw:%s\n", d->normalString, d->focusString, d->pressString,
               d->redraw ? "yes" : "no");
      break;
    }
    case COMPONENT_TYPE_IMAGE: {
      const COMPONENT_IMAGE_INFO* d = imageComponent[index];
      WinDebug(3, "id:%d, x:%d, y:%d, w:%d, h:%d, event:%d\n", d->id, d->x, d->y, d->w, d->h, d->event);
      WinDebug(3, "bg:%d/%d/%d, ix:%d, iy:%d, image:%d/%d/%d, redraw:%s\n", d->normalBgColor, d->focusBgColor,
               d->pressBgColor, d->ix, d->iy, d->normalImage, d->focusImage, d->pressImage, d->redraw ? "yes" : "no");
      break;
    }
    case COMPONENT_TYPE_BUTTON: {
      const COMPONENT_BUTTON_INFO* d = buttonComponent[index];
      WinDebug(3, "id:%d, x:%d, y:%d, w:%d, h:%d, event:%d\n", d->id, d->x, d->y, d->w, d->h, d->event);
      WinDebug(3, "bg:%d/%d/%d, ix:%d, iy:%d, image:%d/%d/%d\n", d->normalBgColor, d->focusBgColor, d->pressBgColor,
               d->ix, d->iy, d->normalImage, d->focusImage, d->pressImage);
      WinDebug(3, "text:%d,%d,%d,%d, align:%d/%d, size:%d, color:%d/%d/%d, string:%d/%d/%d, redraw:%s\n", d->sx, d->sy,
               d->sw, d->sh, d->valign, d->halign, d->fontSize, d->normalTextColor, d->focusTextColor,
               d->pressTextColor, d->normalString, d->focusString, d->pressString, d->redraw ? "yes" : "no");
      break;
    }
    default: {
      const COMPONENT_BGBUTTON_INFO* d = bgButtonComponent[index];
      WinDebug(3, "id:%d, x:%d, y:%d, w:%d, h:%d, event:%d\n", d->id, d->x, d->y, d->w, d->h, d->event);
      WinDebug(3, "bgimage:%d/%d/%d, ix:%d, iy:%d, image:%d/%d/%d\n", d->normalBgImage, d->focusBgImage,
               d->pressBgImage, d->ix, d->iy, d->normalImage, d->focusImage, d->pressImage);
      WinDebug(3, "text:%d,%d,%d,%d, align:%d/%d, size:%d, color:%d/%d/%d, string:%d/%d/%d, redraw:%s\n", d->sx, d->sy,
               d->sw, d->sh, d->valign, d->halign, d->fontSize, d->normalTextColor, d->focusTextColor,
               d->pressTextColor, d->normalString, d->focusString, d->pressString, d->redraw ? "yes" : "no");
      break;
    }
  }
}

// ---- Drawing by kind, updates ----

int CWindowBase::DrawByKind(int kind, int index, int state, int update) {
  // The single way to the draw methods for whole-window drawing, updates and touch alike. Hands
  // back their result, or 0 for an unknown kind.
  switch (kind) {
    case COMPONENT_TYPE_RECT: return DrawRect(index, state, update);
    case COMPONENT_TYPE_STRING: return DrawString(index, state, update);
    case COMPONENT_TYPE_IMAGE: return DrawImage(index, state, update);
    case COMPONENT_TYPE_BUTTON: return DrawButton(index, state, update);
    case COMPONENT_TYPE_BGBUTTON: return DrawBGButton(index, state, update);
    default: return 0;
  }
}

// Checks kind and index before drawing, since both come from the caller, and traces what it
// refuses.
void CWindowBase::DrawComponent(int kind, int index, int state, int update) {
  if (kind < 0 || kind >= kComponentTypeCount) {
    WinDebug(-1, "%s : DrawComponent type error %d\n", name, kind);
    return;
  }
  if (!Exists(kind, index)) {
    // Buttons and background buttons share their line.
    const char* tag = kind >= COMPONENT_TYPE_BUTTON ? "btn" : kShortNames[kind];
    WinDebug(-1, "%s : %s DrawComponent id overflow - %d/%d\n", name, tag, index, Count(kind));
    return;
  }
  DrawByKind(kind, index, state, update);
}

void CWindowBase::DrawType(int kind, int update) {
  if (kind < 0 || kind >= kComponentTypeCount) {
    WinDebug(-1, "%s : DrawComponent type error %d\n", name, kind);
    return;
  }
  // Each component is drawn without its own update, so the display is refreshed once at the end
  // instead of once per component.
  for (int i = 0; i < Count(kind); ++i) DrawByKind(kind, i, COMPONENT_STATE_INIT, 0);
  if (update > 0) Update();
}

void CWindowBase::DrawAll(int update) {
  // Later kinds cover earlier ones: strings come last and stay readable on top of rectangles,
  // images and buttons. This differs from the order of the type values that the touch search
  // follows.
  static const int kOrder[] = {COMPONENT_TYPE_RECT, COMPONENT_TYPE_IMAGE, COMPONENT_TYPE_BUTTON,
                               COMPONENT_TYPE_BGBUTTON, COMPONENT_TYPE_STRING};
  // May be null when no cell has the focus; then everything is drawn in its initial state.
  const KEY_COMPONENT* focus = FocusCell();
  for (int kind : kOrder) {
    for (int i = 0; i < Count(kind); ++i) {
      bool focused = focus && focus->type == kind && focus->index == i;
      DrawByKind(kind, i, focused ? COMPONENT_STATE_FOCUS : COMPONENT_STATE_INIT, 0);
    }
  }
  if (update > 0) Update();
}

// Pushes the window's whole rectangle and, through GuiUpdateArea, copies it into the origin too.
void CWindowBase::Update() {
  if (w < 1 || h < 1) {
    WinDebug(-1, "%s : There is no update area\n", name);
    return;
  }
  GuiUpdateArea(surface, x, y, w, h);
}

// With duplicate ids the component added first wins. Returns -1 when none matches.
int CWindowBase::FindById(int kind, int componentId) const {
  for (int i = 0; i < Count(kind); ++i)
    if (ComponentId(kind, i) == componentId) return i;
  return -1;
}

// Redraws one component in its initial state and updates it at once. An id that is not found is
// ignored without a trace.
void CWindowBase::Update(int kind, int componentId) {
  if (kind < 0 || kind >= kComponentTypeCount) {
    WinDebug(-1, "%s : Update type error %d\n", name, kind);
    return;
  }
  int index = FindById(kind, componentId);
  if (index >= 0) DrawByKind(kind, index, COMPONENT_STATE_INIT, 1);
}

// Changes only what is on screen. The focus itself is not moved, so the next DrawAll goes by
// FocusCell again.
void CWindowBase::Highlight(int kind, int componentId) {
  if (kind < 0 || kind >= kComponentTypeCount) {
    WinDebug(-1, "%s : Highlight type error %d\n", name, kind);
    return;
  }
  int index = FindById(kind, componentId);
  if (index >= 0) DrawByKind(kind, index, COMPONENT_STATE_FOCUS, 1);
}

// ---- Touch ----

int CWindowBase::OutOfFocus() {
  // The press is copied and cleared first, so it is over on every path out of here, including the
  // early returns.
  int kind = hitType, index = hitComponent;
  hitType = -1;
  hitComponent = -1;
  if (kind == -1) return 0;
  if (kind < 0 || kind >= kComponentTypeCount) {
    WinDebug(-1, "%s : OutOfFocus type error %d %d\n", name, kind, index);
    return 0;
  }
  // A pressed component whose id is zero or negative is neither redrawn nor reported.
  if (!Exists(kind, index) || ComponentId(kind, index) <= 0) return 0;
  DrawByKind(kind, index, COMPONENT_STATE_OUT_OF_FOCUS, 1);
  // The event is returned although the release missed the component; the drawn state is what sets
  // this apart from a release on it.
  return ComponentEvent(kind, index);
}

// Either pointer may be null when the caller does not want that value. The result is the pressed
// kind, or -1 for none.
int CWindowBase::GetHitComponent(int* kind, int* index) const {
  if (kind) *kind = hitType;
  if (index) *index = hitComponent;
  return hitType;
}

// Stores the pair unchecked; OutOfFocus tests kind and index before it uses them. Passing -1 as
// the kind ends a press without drawing.
int CWindowBase::SetHitComponent(int kind, int index) {
  hitType = kind;
  hitComponent = index;
  WinDebug(-1, "SetHitComponent. hitType:%d, hitComponent:%d\n", hitType, hitComponent);
  return hitType;
}

// The point and the component's rectangle are both in surface coordinates: the window's x and y
// are not added. An event of 0 or less makes a component invisible to touch. With x 10 and w 20,
// the points 10 to 29 hit and 30 does not.
bool CWindowBase::HitTest(int kind, int index, int px, int py) const {
  Common c{};
  switch (kind) {
    case COMPONENT_TYPE_RECT: c = CommonOf(rectComponent[index]); break;
    case COMPONENT_TYPE_STRING: c = CommonOf(stringComponent[index]); break;
    case COMPONENT_TYPE_IMAGE: c = CommonOf(imageComponent[index]); break;
    case COMPONENT_TYPE_BUTTON: c = CommonOf(buttonComponent[index]); break;
    default: c = CommonOf(bgButtonComponent[index]); break;
  }
  WinDebug(3, "%d %s - event:%d,x:%d,y:%d,w:%d,h:%d(%d,%d)\n", index, kShortNames[kind], c.event, c.x, c.y, c.w, c.h,
           px, py);
  // 64-bit sums: a descriptor's x + w cannot overflow.
  return c.event > 0 && px >= c.x && px < static_cast<int64_t>(c.x) + c.w && py >= c.y &&
         py < static_cast<int64_t>(c.y) + c.h;
}

// Returns the event of the component concerned, or 0 when there is none. A press and its release
// both return it, so the caller tells them apart by the message.
int CWindowBase::onMouseEvent(const MOUSE_MESSAGE* msg) {
  if (!msg) {
    WinDebug(-1, "%s : onMouseEvent null message\n", name);
    return 0;
  }
  const bool down = msg->event == GUI_MSG_ID_UI_MOUSE_DOWN;
  const bool up = msg->event == GUI_MSG_ID_UI_MOUSE_UP;
  const bool pressed = hitType != -1;
  const int px = msg->x, py = msg->y;
  // Outside the window only a release matters, and only while something is pressed: it ends that
  // press. With x 100 and w 200, 299 is still inside and 300 is outside.
  if (px < x || py < y || px >= static_cast<int64_t>(x) + w || py >= static_cast<int64_t>(y) + h)
    return up && pressed ? OutOfFocus() : 0;

  // Search order: rectangles, strings, images, buttons, background buttons.
  for (int kind = 0; kind < kComponentTypeCount; ++kind) {
    for (int i = 0; i < Count(kind); ++i) {
      // Where components overlap, a press goes to the first match in search order. After a press
      // the search runs past other matches, so a pressed component lying under one of them is
      // still found.
      if (!HitTest(kind, i, px, py)) continue;
      WinDebug(3, "%d found object\n", i);
      if (down) {
        // Kept until the release, so that it can be matched against this component.
        hitType = kind;
        hitComponent = i;
        DrawByKind(kind, i, COMPONENT_STATE_PRESS, 1);
        WinDebug(3, "%d hit - %d\n", kind, i);
        return ComponentEvent(kind, i);
      }
      // On a release only the pressed component counts.
      if (kind == hitType && i == hitComponent) {
        hitType = -1;
        hitComponent = -1;
        DrawByKind(kind, i, COMPONENT_STATE_NORMAL, 1);
        return ComponentEvent(kind, i);
      }
    }
  }
  // Reached when the release is on another component or on empty space. If button 2 was pressed
  // and the finger lifts over button 3, button 3 gets nothing and OutOfFocus redraws button 2.
  return up && pressed ? OutOfFocus() : 0;
}
