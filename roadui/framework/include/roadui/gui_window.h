// The GUI's window: a screen rectangle with up to 50 components of each of
// five kinds, drawn into the drawing surface in a draw state, a touch turned
// into the event id of the component under it, and a key focus moved over a
// navigation table. Not polymorphic; owned by its application through a
// pointer. Not thread-safe: a window is used by one thread at a time.
//
// Trace lines go to standard output as "[CWindowBase] " lines at the level
// of "BB_DEBUG_DRAW" (read at construction): life cycle at 0, errors at -1,
// component, hit and key traces at 3.
#pragma once

#include <cstdint>

#include "roadui/gui_event.h"
#include "roadui/gui_types.h"

// Component kinds: the kind argument of every per-kind operation.
enum COMPONENT_TYPE : int {
  COMPONENT_TYPE_RECT = 0,
  COMPONENT_TYPE_STRING = 1,
  COMPONENT_TYPE_IMAGE = 2,
  COMPONENT_TYPE_BUTTON = 3,
  COMPONENT_TYPE_BGBUTTON = 4,
};
constexpr int kComponentTypeCount = 5;
constexpr int kMaxComponents = 50;

// Draw states: up to 9 the normal set, 10 and 11 the pressed set, 12 and up
// the key-focus set.
enum COMPONENT_STATE : int {
  COMPONENT_STATE_NORMAL = 1,       // a touch released on the component
  COMPONENT_STATE_OUT_OF_FOCUS = 2, // a touch released elsewhere
  COMPONENT_STATE_INIT = 3,         // full and per-id redraws
  COMPONENT_STATE_KEY_PRESS = 10,   // key enter
  COMPONENT_STATE_PRESS = 11,       // touch held
  COMPONENT_STATE_FOCUS = 12,       // key focus
};

// A component's own redraw: (drawing surface, font table, the window's copy
// of the component's descriptor, draw state, update flag) -> result. When a
// descriptor holds one it draws the component instead of the built-in rule
// and decides itself whether to put its area on the screen.
typedef int (*COMPONENT_UPDATE_FUNC)(SDL_Surface* surface, TTF_Font** fonts, void* descriptor, int state, int update);

// Colour ids index the colour table, image ids the image table, string ids
// the warning-text table, font sizes are points (roadui/gui_resource.h).
// A negative colour, image or string id draws nothing of that part.
// `reserved` is not read by the window.
struct COMPONENT_RECT_INFO {
  int32_t id;  // what Update(kind, id) looks for; -1 when never addressed
  int32_t x, y, w, h;
  int32_t reserved;
  int32_t normalColor, focusColor, pressColor;
  int32_t event;  // returned for a touch or key enter; <= 0 is inert to touch
  COMPONENT_UPDATE_FUNC redraw;
};

struct COMPONENT_STRING_INFO {
  int32_t id;
  int32_t x, y, w, h;
  int32_t reserved;
  int32_t normalBgColor, focusBgColor, pressBgColor;
  int32_t valign, halign;  // 0 top / left, 2 bottom / right, else centre
  int32_t fontSize;
  int32_t normalTextColor, focusTextColor, pressTextColor;
  int32_t normalString, focusString, pressString;
  int32_t event;
  COMPONENT_UPDATE_FUNC redraw;
};

struct COMPONENT_IMAGE_INFO {
  int32_t id;
  int32_t x, y, w, h;
  int32_t reserved;
  int32_t normalBgColor, focusBgColor, pressBgColor;
  int32_t ix, iy;  // traced only: the image is drawn at (x, y)
  int32_t normalImage, focusImage, pressImage;
  int32_t event;
  COMPONENT_UPDATE_FUNC redraw;
};

struct COMPONENT_BUTTON_INFO {
  int32_t id;
  int32_t x, y, w, h;  // hit area, the area filled and updated
  int32_t reserved;
  int32_t normalBgColor, focusBgColor, pressBgColor;
  int32_t ix, iy;  // where the image is drawn
  int32_t normalImage, focusImage, pressImage;
  int32_t sx, sy, sw, sh;  // the text rectangle
  int32_t valign, halign;
  int32_t fontSize;
  int32_t normalTextColor, focusTextColor, pressTextColor;
  int32_t normalString, focusString, pressString;
  int32_t event;
  COMPONENT_UPDATE_FUNC redraw;
};

// The button's layout; (x, y) is also where the background image is drawn,
// and the background image ids take the place of the colours.
struct COMPONENT_BGBUTTON_INFO {
  int32_t id;
  int32_t x, y, w, h;
  int32_t reserved;
  int32_t normalBgImage, focusBgImage, pressBgImage;
  int32_t ix, iy;
  int32_t normalImage, focusImage, pressImage;
  int32_t sx, sy, sw, sh;
  int32_t valign, halign;
  int32_t fontSize;
  int32_t normalTextColor, focusTextColor, pressTextColor;
  int32_t normalString, focusString, pressString;
  int32_t event;
  COMPONENT_UPDATE_FUNC redraw;
};

// Key navigation types (arrayType).
enum KEY_ARRAY_TYPE : int {
  KEY_ARRAY_NONE = 0,
  KEY_ARRAY_VERTICAL = 1,
  KEY_ARRAY_HORIZONTAL = 2,
  KEY_ARRAY_MATRIX = 3,         // after a row move: left along the row
  KEY_ARRAY_MATRIX_COLUMN = 4,  // after a row move: along the column
};
constexpr int kKeyArraySize = 50;

// A grid cell: the component by kind (-1 an empty cell) and index.
struct KEY_COMPONENT {
  int32_t type;
  int32_t index;
};

typedef int (*KEY_HANDLER_FUNC)(KEY_MESSAGE* msg);

// A window's key-navigation table, copied whole by KeyAttribute. Positions
// count from 1; 0 is no key focus. The focused cell is (row - 1, 0) for a
// vertical list, (0, column - 1) for a horizontal list and (row - 1,
// column - 1) for a matrix. A matrix key while the focus row or column is 0
// answers 0 and changes nothing.
struct KEY_ATTRIBUTE {
  int32_t arrayType;
  int32_t arrayVSize;  // used rows, 1-50
  int32_t arrayHSize;  // used columns, 1-50
  KEY_COMPONENT matrixComponent[kKeyArraySize][kKeyArraySize];  // [row][column]
  // Masks over the key codes: a key acts when key & mask is not 0.
  uint32_t enableKeys, upKeys, downKeys, leftKeys, rightKeys, enterKeys;
  int32_t currentVComponent;  // focused row
  int32_t currentHComponent;  // focused column
  KEY_HANDLER_FUNC keyHandler;  // when set, takes every key instead of the table

  // A vertical list's cells are the first column, a horizontal list's the
  // first row.
  KEY_COMPONENT& vComponent(int row) { return matrixComponent[row][0]; }
  KEY_COMPONENT& hComponent(int column) { return matrixComponent[0][column]; }
  const KEY_COMPONENT& vComponent(int row) const { return matrixComponent[row][0]; }
  const KEY_COMPONENT& hComponent(int column) const { return matrixComponent[0][column]; }
};

class CWindowBase {
 public:
  // Logs "%s, ID:%d, Dbg:%d, x:%d, y:%d, width:%d, height:%d" and runs Init.
  // The surface and the font table are not owned.
  CWindowBase(int id, const char* name, int x, int y, int w, int h, SDL_Surface* surface, TTF_Font** fonts);
  ~CWindowBase();
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  // Empties the components (without freeing them: use on a fresh window),
  // the key table and the pressed component.
  void Init();
  // Deletes every component.
  void Exit();

  int GetId() const { return id; }
  const char* GetName() const { return name; }

  void WinDebug(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  // Copies the descriptor (of the kind's record type) and returns its index.
  // A kind already holding 50 components: "%s : Component overflow %d" and
  // -1; an unknown kind or a null descriptor: "%s : Component type error %d"
  // and 0 (-1 for a null descriptor of a known kind). Nothing is added then.
  int AddComponent(int kind, const void* descriptor);

  // One component in a state; a non-zero update puts its rectangle on the
  // screen. The callback's result, or 1 for the built-in rule; 0 for an
  // index that does not exist.
  int DrawRect(int index, int state, int update);
  int DrawString(int index, int state, int update);
  int DrawImage(int index, int state, int update);
  int DrawButton(int index, int state, int update);
  int DrawBGButton(int index, int state, int update);
  // The per-kind draw for an existing index; else the kind's overflow line
  // (or "%s : DrawComponent type error %d") and nothing drawn.
  void DrawComponent(int kind, int index, int state, int update);
  // Every component of the kind in state 3, then Update() when update > 0.
  void DrawType(int kind, int update);
  // Rectangles, images, buttons, background buttons, strings, each in state
  // 3 and the key focus in 12; then Update() when update > 0.
  void DrawAll(int update);
  // The window rectangle onto the screen.
  void Update();
  // Redraws the first component of the kind with that id in state 3 with
  // update; Highlight in state 12.
  void Update(int kind, int id);
  void Highlight(int kind, int id);

  // A touch released away from the pressed component: redraws it in state 2
  // and answers its event when its id is > 0; 0 otherwise. Always forgets it.
  int OutOfFocus();
  int GetHitComponent(int* kind, int* index) const;
  int SetHitComponent(int kind, int index);

  // Takes a copy of the table (traced at level 3); always 0. A table whose
  // sizes are outside 0-50 or whose used cells name a kind outside -1..4 is
  // refused (logged) and the window keeps no table.
  int KeyAttribute(const KEY_ATTRIBUTE* attribute);

  // The event id of the touched component, or 0.
  int onMouseEvent(const MOUSE_MESSAGE* msg);
  // Key navigation: the entered component's event id, or 0.
  int onKeyEvent(KEY_MESSAGE* msg);

 private:
  int Count(int kind) const;
  bool Exists(int kind, int index) const;
  int ComponentId(int kind, int index) const;
  int ComponentEvent(int kind, int index) const;
  int DrawByKind(int kind, int index, int state, int update);
  int FindById(int kind, int id) const;
  void TraceComponent(int kind, int index) const;
  bool HitTest(int kind, int index, int x, int y) const;
  void TraceKeyTable() const;

  // Key navigation (gui_window_keys.cpp).
  enum class KeyMove { kUp, kDown, kLeft, kRight, kEnter, kInvalid };
  static KeyMove KeyOf(const KEY_ATTRIBUTE& table, uint32_t key);
  const KEY_COMPONENT* FocusCell() const;
  bool Usable(const KEY_COMPONENT& cell) const;
  void DrawCell(const KEY_COMPONENT* cell, int state);
  int UsableInRow(int row) const;
  int UsableInColumn(int column) const;
  int MoveVertical(KeyMove move);
  int MoveHorizontal(KeyMove move);
  int MoveMatrix(KeyMove move);
  int SearchLeft(int row, int column) const;
  int SearchRight(int row, int column) const;
  int SearchUp(int row, int column) const;
  int SearchDown(int row, int column) const;

  int32_t id;
  char* name;
  int debugLevel;
  char* message;
  int32_t reserved;
  SDL_Surface* surface;
  TTF_Font** fonts;
  int hitType;
  int hitComponent;
  COMPONENT_RECT_INFO* rectComponent[kMaxComponents];
  COMPONENT_STRING_INFO* stringComponent[kMaxComponents];
  COMPONENT_IMAGE_INFO* imageComponent[kMaxComponents];
  COMPONENT_BUTTON_INFO* buttonComponent[kMaxComponents];
  COMPONENT_BGBUTTON_INFO* bgButtonComponent[kMaxComponents];
  int32_t x, y, w, h;
  int rectCount;
  int stringCount;
  int imageCount;
  int buttonCount;
  int bgButtonCount;
  KEY_ATTRIBUTE keyAttribute;
};
