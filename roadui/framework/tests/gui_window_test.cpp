// CWindowBase's logic, seen through redraw callbacks that record what is
// drawn (kind, index, state, update flag): adding, the draw orders and
// errors, per-id updates, the touch hit test and key navigation. The window
// has no surface, so its window update prints GuiUpdateArea's null-surface
// line, which the tests count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "roadui/gui_window.h"
#include "gui_testkit.h"

namespace {

using guitest::Lines;
using guitest::MissingInOrder;

// One call of a redraw callback. Equality covers all four fields, so comparing two vectors checks
// the order of the draws as well as their content.
struct Draw {
  int kind, index, state, update;
  bool operator==(const Draw& o) const {
    return kind == o.kind && index == o.index && state == o.state && update == o.update;
  }
};

// Lets a failed vector comparison print the draws in readable form.
std::ostream& operator<<(std::ostream& os, const Draw& d) {
  return os << "{" << d.kind << "," << d.index << "," << d.state << "," << d.update << "}";
}

// Global because Record is a plain callback without a context pointer. SetUp empties it, and tests
// with several phases clear it again between them.
std::vector<Draw> g_draws;
std::vector<const void*> g_seen;  // the descriptor each draw was handed

// The word the window does not read carries kind * 100 + index.
int Record(SDL_Surface*, TTF_Font**, void* descriptor, int state, int update) {
  // Reads reserved through the rectangle type whatever the kind, so it works only while the
  // descriptor structs hold that field at the same offset. A tag of 201 splits into kind 2, index
  // 1, which also means that an index must stay below 100.
  int tag = static_cast<const COMPONENT_RECT_INFO*>(descriptor)->reserved;
  g_draws.push_back(Draw{tag / 100, tag % 100, state, update});
  g_seen.push_back(descriptor);
  return 7;
}

// Fills the fields that the descriptor types have in common. The rest stay zero from the
// value-initialisation, and redraw always points to Record, so no built-in drawing takes place.
template <typename T>
T Desc(int kind, int index, int id, int event, int x = 0, int y = 0, int w = 10, int h = 10) {
  T d{};
  d.id = id;
  d.x = x;
  d.y = y;
  d.w = w;
  d.h = h;
  d.reserved = kind * 100 + index;
  d.event = event;
  d.redraw = Record;
  return d;
}

// Adds one recording component of the kind; its index follows the count.
int AddOne(CWindowBase& win, int kind, int index, int id, int event, int x = 0, int y = 0, int w = 10, int h = 10) {
  // Each kind needs its own struct, as the window reads the descriptor according to the kind. The
  // local goes out of scope on return, so this helper depends on AddComponent taking a copy, which
  // DescriptorsAreCopied checks. Passing an index other than the real one would put a wrong tag
  // into the recorded draws.
  switch (kind) {
    case COMPONENT_TYPE_RECT: {
      auto d = Desc<COMPONENT_RECT_INFO>(kind, index, id, event, x, y, w, h);
      return win.AddComponent(kind, &d);
    }
    case COMPONENT_TYPE_STRING: {
      auto d = Desc<COMPONENT_STRING_INFO>(kind, index, id, event, x, y, w, h);
      return win.AddComponent(kind, &d);
    }
    case COMPONENT_TYPE_IMAGE: {
      auto d = Desc<COMPONENT_IMAGE_INFO>(kind, index, id, event, x, y, w, h);
      return win.AddComponent(kind, &d);
    }
    case COMPONENT_TYPE_BUTTON: {
      auto d = Desc<COMPONENT_BUTTON_INFO>(kind, index, id, event, x, y, w, h);
      return win.AddComponent(kind, &d);
    }
    default: {
      auto d = Desc<COMPONENT_BGBUTTON_INFO>(kind, index, id, event, x, y, w, h);
      return win.AddComponent(kind, &d);
    }
  }
}

// Moves on by one character after a hit, so overlapping matches would be counted too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Printed once for each window update that reaches GuiUpdateArea, so its count is the number of
// updates.
constexpr char kUpdateLine[] = "GuiUpdateArea - Null surface";

// The variable is removed before and after each test, so a level set in the shell or left by
// another test cannot add trace lines to the captured output. Tests that want traces set it before
// they build their window.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("BB_DEBUG_DRAW");
    g_draws.clear();
    g_seen.clear();
  }
  void TearDown() override { unsetenv("BB_DEBUG_DRAW"); }
  void Capture() { ::testing::internal::CaptureStdout(); }
  std::string Captured() { return ::testing::internal::GetCapturedStdout(); }
};

// Level 2 is enough to print the lines for building and destroying. The destructor announces
// itself before the Exit line, and the list checks that order.
TEST_F(WindowTest, LifeCycleLines) {
  setenv("BB_DEBUG_DRAW", "2", 1);
  Capture();
  auto* win = new CWindowBase(7, "main wnd", 10, 20, 300, 200, nullptr, nullptr);
  EXPECT_EQ(win->GetId(), 7);
  EXPECT_STREQ(win->GetName(), "main wnd");
  delete win;
  std::string out = Captured();
  EXPECT_EQ(MissingInOrder(Lines(out), {"[CWindowBase] main wnd, ID:7, Dbg:2, x:10, y:20, width:300, height:200",
                                        "[CWindowBase] main wnd Init", "[CWindowBase] ~main wnd",
                                        "[CWindowBase] main wnd Exit"}),
            "")
      << out;

  // Of the 200 characters, the first 127 are kept.
  std::string longName(200, 'n');
  CWindowBase cut(1, longName.c_str(), 0, 0, 1, 1, nullptr, nullptr);
  EXPECT_EQ(std::string(cut.GetName()), longName.substr(0, 127));
}

TEST_F(WindowTest, TraceLinesAreCutAt1023Bytes) {
  CWindowBase win(1, "w", 0, 0, 1, 1, nullptr, nullptr);
  Capture();
  std::string big(3000, 'x');
  // The limit covers the whole line: the prefix takes 14 of the 1023 bytes, which leaves at most
  // 1009 for the text.
  win.WinDebug(0, "%s\n", big.c_str());
  // Level 0 prints without the variable set, while level 1 does not. If this line were printed,
  // the size check would fail as well.
  win.WinDebug(1, "hidden\n");
  std::string out = Captured();
  EXPECT_EQ(out.size(), 1023u);
  EXPECT_EQ(out.rfind("[CWindowBase] xxx", 0), 0u);
  EXPECT_EQ(Count(out, "hidden"), 0);
}

// Runs the same steps for each kind in a new window, because the limit of 50 applies to a kind and
// not to the window.
TEST_F(WindowTest, AddingFillsEachKindToFifty) {
  for (int kind = 0; kind < kComponentTypeCount; ++kind) {
    SCOPED_TRACE(kind);
    CWindowBase win(1, "add", 0, 0, 800, 480, nullptr, nullptr);
    // The returned index is the number of components of that kind added before.
    for (int i = 0; i < 49; ++i) ASSERT_EQ(AddOne(win, kind, i, i, 1), i);
    EXPECT_EQ(AddOne(win, kind, 49, 49, 1), 49);
    Capture();
    EXPECT_EQ(AddOne(win, kind, 50, 50, 1), -1);
    std::string out = Captured();
    EXPECT_NE(out.find("[CWindowBase] add : Component overflow " + std::to_string(kind) + "\n"), std::string::npos)
        << out;
    // Still 50: index 50 does not exist, 49 does.
    Capture();
    // The refused component must not have raised the count: the line shows the index asked for and
    // then the count, 50/50.
    win.DrawComponent(kind, 50, 3, 0);
    out = Captured();
    EXPECT_NE(out.find("DrawComponent id overflow - 50/50"), std::string::npos) << out;
    g_draws.clear();
    win.DrawComponent(kind, 49, 3, 0);
    EXPECT_EQ(g_draws, (std::vector<Draw>{{kind, 49, 3, 0}}));
    // Another kind is unaffected.
    int other = (kind + 1) % kComponentTypeCount;
    EXPECT_EQ(AddOne(win, other, 0, 1, 1), 0);
  }
}

TEST_F(WindowTest, UnknownKindsAndNullDescriptorsAreRefused) {
  CWindowBase win(1, "add", 0, 0, 800, 480, nullptr, nullptr);
  COMPONENT_RECT_INFO d{};
  Capture();
  // An unknown kind returns 0, which is also the index of a first component, so the printed line
  // is what tells the two apart.
  EXPECT_EQ(win.AddComponent(5, &d), 0);
  EXPECT_EQ(win.AddComponent(-1, &d), 0);
  // A null descriptor returns -1 but prints the same type error line, here with kind 0.
  EXPECT_EQ(win.AddComponent(COMPONENT_TYPE_RECT, nullptr), -1);
  std::string out = Captured();
  EXPECT_EQ(Count(out, "add : Component type error 5\n"), 1) << out;
  EXPECT_EQ(Count(out, "add : Component type error -1\n"), 1) << out;
  EXPECT_EQ(Count(out, "add : Component type error 0\n"), 1) << out;
  // Nothing was added: the first rectangle gets index 0.
  EXPECT_EQ(AddOne(win, COMPONENT_TYPE_RECT, 0, 1, 1), 0);
}

TEST_F(WindowTest, DescriptorsAreCopied) {
  CWindowBase win(1, "copy", 0, 0, 800, 480, nullptr, nullptr);
  auto d = Desc<COMPONENT_BUTTON_INFO>(COMPONENT_TYPE_BUTTON, 0, 5, 50, 0, 0, 100, 100);
  ASSERT_EQ(win.AddComponent(COMPONENT_TYPE_BUTTON, &d), 0);
  // Changes the caller's struct after adding. The touch at (10, 10) must still hit the old place
  // and return 50, not 99.
  d.event = 99;
  d.x = 500;
  MOUSE_MESSAGE down{211, 10, 10, 0, {}};
  EXPECT_EQ(win.onMouseEvent(&down), 50);
  ASSERT_EQ(g_seen.size(), 1u);
  // The callback receives the window's stored copy, not the caller's struct.
  EXPECT_NE(g_seen[0], &d);
  EXPECT_EQ(static_cast<const COMPONENT_BUTTON_INFO*>(g_seen[0])->event, 50);
}

TEST_F(WindowTest, DrawAllOrderFocusAndOneUpdate) {
  CWindowBase win(1, "all", 0, 0, 800, 480, nullptr, nullptr);
  // Adds the kinds in numeric order, so the different order expected below must come from DrawAll
  // itself.
  for (int kind = 0; kind < kComponentTypeCount; ++kind)
    for (int i = 0; i < 2; ++i) AddOne(win, kind, i, 1, 1);
  KEY_ATTRIBUTE keys{};
  keys.arrayType = KEY_ARRAY_VERTICAL;
  keys.arrayVSize = 2;
  keys.vComponent(0) = {COMPONENT_TYPE_IMAGE, 0};
  keys.vComponent(1) = {COMPONENT_TYPE_IMAGE, 1};
  // The position counts from 1 while vComponent counts from 0, so 2 means vComponent(1), image 1.
  // DrawAll gives that component state 12 and the others state 3.
  keys.currentVComponent = 2;
  win.KeyAttribute(&keys);

  Capture();
  win.DrawAll(1);
  std::string out = Captured();
  // Strings, kind 1, come after all other kinds. Each draw has update flag 0, since one window
  // update at the end covers them all when DrawAll gets 1 and none follows when it gets 0.
  EXPECT_EQ(g_draws, (std::vector<Draw>{{0, 0, 3, 0},
                                        {0, 1, 3, 0},
                                        {2, 0, 3, 0},
                                        {2, 1, 12, 0},
                                        {3, 0, 3, 0},
                                        {3, 1, 3, 0},
                                        {4, 0, 3, 0},
                                        {4, 1, 3, 0},
                                        {1, 0, 3, 0},
                                        {1, 1, 3, 0}}));
  EXPECT_EQ(Count(out, kUpdateLine), 1) << out;

  Capture();
  win.DrawAll(0);
  out = Captured();
  EXPECT_EQ(Count(out, kUpdateLine), 0) << out;
}

TEST_F(WindowTest, DrawComponentAndDrawTypeErrors) {
  CWindowBase win(1, "dc", 0, 0, 800, 480, nullptr, nullptr);
  // Plain and background buttons share the same "btn" text, so this line alone does not tell which
  // of the two kinds was meant.
  struct Row {
    int kind;
    const char* line;
  } rows[] = {
      {COMPONENT_TYPE_RECT, "dc : rect DrawComponent id overflow - 1/1\n"},
      {COMPONENT_TYPE_STRING, "dc : str DrawComponent id overflow - 1/1\n"},
      {COMPONENT_TYPE_IMAGE, "dc : img DrawComponent id overflow - 1/1\n"},
      {COMPONENT_TYPE_BUTTON, "dc : btn DrawComponent id overflow - 1/1\n"},
      {COMPONENT_TYPE_BGBUTTON, "dc : btn DrawComponent id overflow - 1/1\n"},
  };
  for (const Row& row : rows) AddOne(win, row.kind, 0, 1, 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    g_draws.clear();
    Capture();
    win.DrawComponent(row.kind, 1, 3, 1);
    // A negative index is refused like one past the end. It prints no second copy of the 1/1 line
    // and draws nothing.
    win.DrawComponent(row.kind, -1, 3, 1);
    std::string out = Captured();
    EXPECT_EQ(Count(out, row.line), 1) << out;
    EXPECT_TRUE(g_draws.empty());
    // A valid index hands state and update flag to the callback unchanged.
    win.DrawComponent(row.kind, 0, 11, 1);
    EXPECT_EQ(g_draws, (std::vector<Draw>{{row.kind, 0, 11, 1}}));
  }
  Capture();
  win.DrawComponent(5, 0, 3, 0);
  // DrawType reports an unknown kind under the name DrawComponent, so the expected text is the
  // same for both calls.
  win.DrawType(-2, 1);
  std::string out = Captured();
  EXPECT_EQ(Count(out, "dc : DrawComponent type error 5\n"), 1) << out;
  EXPECT_EQ(Count(out, "dc : DrawComponent type error -2\n"), 1) << out;

  AddOne(win, COMPONENT_TYPE_BUTTON, 1, 1, 1);
  g_draws.clear();
  Capture();
  // The components are drawn in state 3 with update flag 0. The argument only decides whether one
  // window update follows, hence four draws but a single update line.
  win.DrawType(COMPONENT_TYPE_BUTTON, 1);
  win.DrawType(COMPONENT_TYPE_BUTTON, 0);
  out = Captured();
  EXPECT_EQ(g_draws, (std::vector<Draw>{{3, 0, 3, 0}, {3, 1, 3, 0}, {3, 0, 3, 0}, {3, 1, 3, 0}}));
  EXPECT_EQ(Count(out, kUpdateLine), 1) << out;
}

TEST_F(WindowTest, UpdateOfAWindowWithoutArea) {
  // Zero or negative width or height ends the update before GuiUpdateArea is reached, so the null
  // surface line must not appear.
  for (auto size : {std::pair<int, int>{0, 10}, {10, 0}, {-5, 10}}) {
    CWindowBase win(1, "flat", 0, 0, size.first, size.second, nullptr, nullptr);
    Capture();
    win.Update();
    std::string out = Captured();
    EXPECT_EQ(Count(out, "[CWindowBase] flat : There is no update area\n"), 1) << out;
    EXPECT_EQ(Count(out, kUpdateLine), 0) << out;
  }
}

// Ids need not be unique: images 1 and 2 and the button all carry 9. The search stays within the
// given kind and stops at the first match.
TEST_F(WindowTest, UpdateAndHighlightById) {
  CWindowBase win(1, "ids", 0, 0, 800, 480, nullptr, nullptr);
  AddOne(win, COMPONENT_TYPE_IMAGE, 0, 4, -1);
  AddOne(win, COMPONENT_TYPE_IMAGE, 1, 9, -1);
  AddOne(win, COMPONENT_TYPE_IMAGE, 2, 9, -1);
  AddOne(win, COMPONENT_TYPE_BUTTON, 0, 9, 9);
  win.Update(COMPONENT_TYPE_IMAGE, 9);
  EXPECT_EQ(g_draws, (std::vector<Draw>{{2, 1, 3, 1}})) << "only the first with the id";
  g_draws.clear();
  // Finds its component as Update does but draws it in state 12 instead of 3; both pass update
  // flag 1.
  win.Highlight(COMPONENT_TYPE_IMAGE, 9);
  EXPECT_EQ(g_draws, (std::vector<Draw>{{2, 1, 12, 1}}));
  g_draws.clear();
  // An id that is not found is passed over without a draw, whether the kind has other ids, as
  // here, or no components at all, as with the rectangle below.
  win.Update(COMPONENT_TYPE_IMAGE, 5);
  win.Highlight(COMPONENT_TYPE_RECT, 9);
  EXPECT_TRUE(g_draws.empty());
  Capture();
  win.Update(7, 9);
  std::string out = Captured();
  EXPECT_EQ(Count(out, "ids : Update type error 7\n"), 1) << out;
}

// ---- Touch ----

// Window (100, 100, 400, 200). At (100, 100, 50, 50) a rectangle (event 10)
// over a button (30); at (200, 100) an inert rectangle (event 0) over an
// image (20); buttons at (300, 100) (id and event 31) and (360, 100) (id -1,
// event 32).
void TouchLayout(CWindowBase& win) {
  AddOne(win, COMPONENT_TYPE_RECT, 0, 10, 10, 100, 100, 50, 50);
  AddOne(win, COMPONENT_TYPE_RECT, 1, 11, 0, 200, 100, 50, 50);
  AddOne(win, COMPONENT_TYPE_IMAGE, 0, 20, 20, 200, 100, 50, 50);
  AddOne(win, COMPONENT_TYPE_BUTTON, 0, 30, 30, 100, 100, 50, 50);
  AddOne(win, COMPONENT_TYPE_BUTTON, 1, 31, 31, 300, 100, 50, 50);
  // The id is -1 but the event is valid, so a press finds it, while a release elsewhere is handled
  // differently from that of button 1.
  AddOne(win, COMPONENT_TYPE_BUTTON, 2, -1, 32, 360, 100, 40, 40);
  // Covers the whole window. Its negative event keeps it from taking touches; otherwise no touch
  // would reach the images and buttons tested after it.
  AddOne(win, COMPONENT_TYPE_STRING, 0, 40, -3, 100, 100, 400, 200);
}

struct Touch {
  int event, x, y;
};

// The result belongs to the last touch alone, while draws gathers those of the whole sequence.
// hitKindAfter is the kind still remembered as pressed, or -1 for none.
struct TouchCase {
  const char* name;
  std::vector<Touch> touches;
  int result;  // of the last touch
  std::vector<Draw> draws;
  int hitKindAfter;
};

TEST_F(WindowTest, TouchHitTest) {
  // Event 211 is a press, 212 a release. A press draws state 11 and remembers the component. A
  // release on it draws state 1; a release elsewhere draws state 2 and still returns 31 from the
  // pressed button, not 32 from the one under the finger. Either way it is forgotten. Bounds
  // include x but not x + w: with x 100 and w 50, 149 hits and 150 misses. With id -1, a release
  // elsewhere returns 0 and draws nothing.
  const TouchCase cases[] = {
      {"rectangle before button", {{211, 120, 120}}, 10, {{0, 0, 11, 1}}, 0},
      {"inert falls through", {{211, 220, 120}}, 20, {{2, 0, 11, 1}}, 2},
      {"x included", {{211, 100, 100}}, 10, {{0, 0, 11, 1}}, 0},
      {"last column included", {{211, 149, 149}}, 10, {{0, 0, 11, 1}}, 0},
      {"x + w excluded", {{211, 150, 120}}, 0, {}, -1},
      {"y + h excluded", {{211, 120, 150}}, 0, {}, -1},
      {"down and up on it", {{211, 310, 110}, {212, 320, 120}}, 31, {{3, 1, 11, 1}, {3, 1, 1, 1}}, -1},
      {"down on A, up on B", {{211, 310, 110}, {212, 370, 110}}, 31, {{3, 1, 11, 1}, {3, 1, 2, 1}}, -1},
      {"up outside the window", {{211, 310, 110}, {212, 600, 110}}, 31, {{3, 1, 11, 1}, {3, 1, 2, 1}}, -1},
      {"up left of the window", {{211, 310, 110}, {212, 99, 110}}, 31, {{3, 1, 11, 1}, {3, 1, 2, 1}}, -1},
      {"up with no down", {{212, 310, 110}}, 0, {}, -1},
      {"up outside with no down", {{212, 10, 10}}, 0, {}, -1},
      {"id <= 0 released elsewhere", {{211, 370, 110}, {212, 220, 120}}, 0, {{3, 2, 11, 1}}, -1},
      {"id <= 0 released on it", {{211, 370, 110}, {212, 370, 110}}, 32, {{3, 2, 11, 1}, {3, 2, 1, 1}}, -1},
      {"down outside the window", {{211, 600, 110}}, 0, {}, -1},
      {"gesture over a pressed one elsewhere", {{211, 310, 110}, {214, 370, 110}}, 0, {{3, 1, 11, 1}}, 3},
  };
  for (const TouchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each case, so a component still pressed at the end of one cannot affect the
    // next.
    CWindowBase win(1, "touch", 100, 100, 400, 200, nullptr, nullptr);
    TouchLayout(win);
    g_draws.clear();
    // A value that no case expects, so a result that was never set would stand out.
    int result = -99;
    for (const Touch& t : c.touches) {
      MOUSE_MESSAGE m{t.event, t.x, t.y, 0, {}};
      result = win.onMouseEvent(&m);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(g_draws, c.draws);
    // Both start at 0, so the -1 checked below must have been written by GetHitComponent.
    int kind = 0, index = 0;
    EXPECT_EQ(win.GetHitComponent(&kind, &index), c.hitKindAfter);
    if (c.hitKindAfter == -1) {
      EXPECT_EQ(index, -1);
    }
  }
}

TEST_F(WindowTest, OutOfFocusAndTheRememberedComponent) {
  CWindowBase win(1, "oof", 100, 100, 400, 200, nullptr, nullptr);
  TouchLayout(win);
  Capture();
  // Remembers a component without a touch or a draw and returns its kind.
  EXPECT_EQ(win.SetHitComponent(COMPONENT_TYPE_BUTTON, 1), COMPONENT_TYPE_BUTTON);
  std::string out = Captured();
  EXPECT_EQ(Count(out, "[CWindowBase] SetHitComponent. hitType:3, hitComponent:1\n"), 1) << out;
  // Acts like a release elsewhere: draws state 2, returns 31 and forgets the component, so the
  // next call finds nothing.
  EXPECT_EQ(win.OutOfFocus(), 31);
  EXPECT_EQ(g_draws, (std::vector<Draw>{{3, 1, 2, 1}}));
  EXPECT_EQ(win.OutOfFocus(), 0) << "forgotten";

  g_draws.clear();
  int kind = 0, index = 0;
  // SetHitComponent takes an index past the three buttons; OutOfFocus then draws nothing, returns
  // 0 and still clears the memory.
  win.SetHitComponent(COMPONENT_TYPE_BUTTON, 9);  // no such index
  EXPECT_EQ(win.OutOfFocus(), 0);
  EXPECT_EQ(win.GetHitComponent(&kind, &index), -1);
  // An unknown kind is reported only when OutOfFocus uses it, and it is forgotten in the same way.
  win.SetHitComponent(8, 0);
  Capture();
  EXPECT_EQ(win.OutOfFocus(), 0);
  out = Captured();
  EXPECT_EQ(Count(out, "oof : OutOfFocus type error 8 0\n"), 1) << out;
  EXPECT_EQ(win.GetHitComponent(&kind, &index), -1);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(g_draws.empty());
}

TEST_F(WindowTest, TouchTracesAtLevel3) {
  setenv("BB_DEBUG_DRAW", "3", 1);
  CWindowBase win(1, "tr", 100, 100, 400, 200, nullptr, nullptr);
  TouchLayout(win);
  Capture();
  // The point (220, 120) lies inside rectangle 1, the string and image 0. The trace shows the
  // order of the test, rectangles, strings, then images. The first two are passed over for events
  // 0 and -3, and the last line names kind 2, index 0.
  MOUSE_MESSAGE m{211, 220, 120, 0, {}};
  EXPECT_EQ(win.onMouseEvent(&m), 20);
  std::string out = Captured();
  EXPECT_EQ(MissingInOrder(Lines(out), {"0 rect - event:10,x:100,y:100,w:50,h:50(220,120)",
                                        "1 rect - event:0,x:200,y:100,w:50,h:50(220,120)",
                                        "0 str - event:-3,x:100,y:100,w:400,h:200(220,120)",
                                        "0 img - event:20,x:200,y:100,w:50,h:50(220,120)", "0 found object",
                                        "2 hit - 0"}),
            "")
      << out;
}

// ---- Keys ----

constexpr int kUp = 0x1, kDown = 0x2, kLeft = 0x4, kRight = 0x8, kEnter = 0x10, kOther = 0x20, kOff = 0x40;

// Builds a table with every cell empty, so a test fills in only what it needs. Row and column are
// the focus position counted from 1, with 0 for no focus.
KEY_ATTRIBUTE Table(int type, int rows, int columns, int row, int column) {
  KEY_ATTRIBUTE t{};
  t.arrayType = type;
  t.arrayVSize = rows;
  t.arrayHSize = columns;
  // Kind -1 marks an empty cell, which KeyAttribute accepts, unlike an unknown kind such as 5.
  for (auto& r : t.matrixComponent)
    for (auto& c : r) c = {-1, 0};
  // Leaves out kOff, so that key is disabled. kOther is enabled but belongs to no group below, so
  // it passes the first check and then matches nothing.
  t.enableKeys = kUp | kDown | kLeft | kRight | kEnter | kOther;
  t.upKeys = kUp;
  t.downKeys = kDown;
  t.leftKeys = kLeft;
  t.rightKeys = kRight;
  t.enterKeys = kEnter;
  t.currentVComponent = row;
  t.currentHComponent = column;
  return t;
}

// Returns what the window answers: the event of the focused component for Enter, 0 for a move or
// an ignored key.
int Key(CWindowBase& win, int key) {
  KEY_MESSAGE m{223, key};
  return win.onKeyEvent(&m);
}

// Buttons 0..n-1 with events 100 + index.
void Buttons(CWindowBase& win, int n) {
  // Events start at 100, so a returned event cannot be mistaken for an index or for the 0 of a
  // move.
  for (int i = 0; i < n; ++i) AddOne(win, COMPONENT_TYPE_BUTTON, i, 100 + i, 100 + i);
}

struct KeyStep {
  int key;
  int result;
  std::vector<Draw> draws;
};

// The focus carries over from one step to the next, so the order of the steps matters. The draws
// are cleared before each key, and every step lists only its own.
void RunSteps(CWindowBase& win, const std::vector<KeyStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    g_draws.clear();
    EXPECT_EQ(Key(win, steps[i].key), steps[i].result);
    EXPECT_EQ(g_draws, steps[i].draws);
  }
}

TEST_F(WindowTest, VerticalList) {
  CWindowBase win(1, "vlist", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 3);
  // Focus starts on row 1, button 0. Up wraps to row 3, drawing the old cell in state 3 and then
  // the new one in state 12. Enter draws state 10 and returns the event, so 101 stands for button
  // 1. Left and Right keep the row but still draw the same cell twice, first 3 and then 12.
  KEY_ATTRIBUTE t = Table(KEY_ARRAY_VERTICAL, 3, 0, 1, 0);
  for (int r = 0; r < 3; ++r) t.vComponent(r) = {COMPONENT_TYPE_BUTTON, r};
  win.KeyAttribute(&t);
  RunSteps(win, {
                    {kUp, 0, {{3, 0, 3, 1}, {3, 2, 12, 1}}},
                    {kDown, 0, {{3, 2, 3, 1}, {3, 0, 12, 1}}},
                    {kDown, 0, {{3, 0, 3, 1}, {3, 1, 12, 1}}},
                    {kEnter, 101, {{3, 1, 10, 1}}},
                    {kLeft, 0, {{3, 1, 3, 1}, {3, 1, 12, 1}}},
                    {kRight, 0, {{3, 1, 3, 1}, {3, 1, 12, 1}}},
                });
}

TEST_F(WindowTest, HorizontalListFromNoFocus) {
  CWindowBase win(1, "hlist", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 3);
  // Column 0 means no focus. Enter then does nothing, and Left goes straight to column 3 without
  // redrawing an old cell. From there Right wraps to column 1. Up and Down play the part that Left
  // and Right have in a vertical list.
  KEY_ATTRIBUTE t = Table(KEY_ARRAY_HORIZONTAL, 0, 3, 0, 0);
  for (int c = 0; c < 3; ++c) t.hComponent(c) = {COMPONENT_TYPE_BUTTON, c};
  win.KeyAttribute(&t);
  RunSteps(win, {
                    {kEnter, 0, {}},
                    {kLeft, 0, {{3, 2, 12, 1}}},
                    {kRight, 0, {{3, 2, 3, 1}, {3, 0, 12, 1}}},
                    {kUp, 0, {{3, 0, 3, 1}, {3, 0, 12, 1}}},
                    {kEnter, 100, {{3, 0, 10, 1}}},
                });
}

// A 3 x 3 grid of buttons, index row * 3 + column, leaving out the cells
// listed (row, column from 1).
KEY_ATTRIBUTE Grid(int type, int row, int column, std::vector<std::pair<int, int>> holes) {
  KEY_ATTRIBUTE t = Table(type, 3, 3, row, column);
  // Loops count from 0 but holes are given from 1, hence the -1 below. Cell (2, 3) holds button 1
  // * 3 + 2 = 5.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.matrixComponent[r][c] = {COMPONENT_TYPE_BUTTON, r * 3 + c};
  for (auto h : holes) t.matrixComponent[h.first - 1][h.second - 1] = {-1, 0};
  return t;
}

TEST_F(WindowTest, MatrixLooksLeftAfterARowMove) {
  CWindowBase win(1, "m3", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 9);
  // Focus starts on (1, 3), button 2. In this table type a move up or down that lands on an empty
  // cell searches to the left in the new row, so it can change the column as well. Left from (2,
  // 1) wraps to the empty (2, 3) and goes on to (2, 2), button 4.
  KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX, 1, 3, {{2, 3}});
  win.KeyAttribute(&t);
  RunSteps(win, {
                    // (1, 3) down: (2, 3) is empty, (2, 2) is not.
                    {kDown, 0, {{3, 2, 3, 1}, {3, 4, 12, 1}}},
                    {kEnter, 104, {{3, 4, 10, 1}}},
                    // Right from (2, 2) passes the empty (2, 3) and wraps to (2, 1).
                    {kRight, 0, {{3, 4, 3, 1}, {3, 3, 12, 1}}},
                    {kLeft, 0, {{3, 3, 3, 1}, {3, 4, 12, 1}}},
                    // Up from row 1 wraps to row 3.
                    {kUp, 0, {{3, 4, 3, 1}, {3, 1, 12, 1}}},
                    {kUp, 0, {{3, 1, 3, 1}, {3, 7, 12, 1}}},
                });
}

TEST_F(WindowTest, MatrixWithColumnSearch) {
  CWindowBase win(1, "m4", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 9);
  // This table type keeps the column and goes on in the direction of the move. From (1, 2), button
  // 1, Down skips the hole and reaches (3, 2), button 7.
  KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX_COLUMN, 1, 2, {{2, 2}});
  win.KeyAttribute(&t);
  RunSteps(win, {
                    // Down into the empty (2, 2) goes on to (3, 2).
                    {kDown, 0, {{3, 1, 3, 1}, {3, 7, 12, 1}}},
                    // Down from the last row wraps to row 1.
                    {kDown, 0, {{3, 7, 3, 1}, {3, 1, 12, 1}}},
                    {kUp, 0, {{3, 1, 3, 1}, {3, 7, 12, 1}}},
                    // Up into the empty (2, 2) goes on to (1, 2).
                    {kUp, 0, {{3, 7, 3, 1}, {3, 1, 12, 1}}},
                });
}

TEST_F(WindowTest, MatrixSearchesEndOnRowOrColumnOne) {
  CWindowBase win(1, "m4e", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 9);
  // Column 3 holds only (3, 3) and (2, 3); from (3, 3) up lands on (2, 3),
  // then up again on (1, 3), which is empty and not drawn.
  KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX_COLUMN, 3, 3, {{1, 3}});
  win.KeyAttribute(&t);
  RunSteps(win, {
                    {kUp, 0, {{3, 8, 3, 1}, {3, 5, 12, 1}}},
                    {kUp, 0, {{3, 5, 3, 1}}},
                    {kEnter, 0, {}},
                });
}

TEST_F(WindowTest, MatrixLineWithOneCellIgnoresMoves) {
  CWindowBase win(1, "m1", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 9);
  // Row 1 holds only (1, 1); column 3 holds only (3, 3).
  KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX, 1, 1, {{1, 2}, {1, 3}, {2, 3}});
  win.KeyAttribute(&t);
  RunSteps(win, {{kLeft, 0, {}}, {kRight, 0, {}}, {kDown, 0, {{3, 0, 3, 1}, {3, 3, 12, 1}}}});
  // The same for a column. Ignored moves leave the focus where it was, so Enter still returns 108
  // for (3, 3).
  KEY_ATTRIBUTE c = Grid(KEY_ARRAY_MATRIX, 3, 3, {{1, 3}, {2, 3}});
  win.KeyAttribute(&c);
  RunSteps(win, {{kUp, 0, {}}, {kDown, 0, {}}, {kEnter, 108, {{3, 8, 10, 1}}}});
}

TEST_F(WindowTest, MatrixWithoutFocusChangesNothing) {
  CWindowBase win(1, "m0", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 9);
  // One coordinate at 0 is enough to mean no focus. Unlike in a list, a move does not enter the
  // grid from there.
  for (auto focus : {std::pair<int, int>{0, 1}, {1, 0}, {0, 0}}) {
    KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX, focus.first, focus.second, {});
    win.KeyAttribute(&t);
    RunSteps(win, {{kUp, 0, {}}, {kRight, 0, {}}, {kEnter, 0, {}}});
  }
}

TEST_F(WindowTest, KeyMasks) {
  setenv("BB_DEBUG_DRAW", "3", 1);
  CWindowBase win(1, "mask", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 3);
  KEY_ATTRIBUTE t = Table(KEY_ARRAY_VERTICAL, 3, 0, 1, 0);
  for (int r = 0; r < 3; ++r) t.vComponent(r) = {COMPONENT_TYPE_BUTTON, r};
  // Puts Up into two groups at once. The last step expects a move to button 2 and result 0, not
  // event 100, which shows that the move is tested before Enter.
  t.enterKeys = kEnter | kUp;  // up comes first
  win.KeyAttribute(&t);
  Capture();
  g_draws.clear();
  // Key 0x40 is missing from the enable mask 0x3f and is reported as disabled. Key 0x20 is in the
  // mask but in no group and is reported as invalid. Neither draws, and both lines need the trace
  // level set above.
  EXPECT_EQ(Key(win, kOff), 0);
  EXPECT_EQ(Key(win, kOther), 0);
  std::string out = Captured();
  EXPECT_TRUE(g_draws.empty());
  EXPECT_EQ(Count(out, "[CWindowBase] onKeyEvent key:40\n"), 1) << out;
  EXPECT_EQ(Count(out, "[CWindowBase] disable key:40/3f\n"), 1) << out;
  EXPECT_EQ(Count(out, "[CWindowBase] invalid key:20/3f\n"), 1) << out;
  RunSteps(win, {{kUp, 0, {{3, 0, 3, 1}, {3, 2, 12, 1}}}});
}

TEST_F(WindowTest, NoUsableTableAndKeyHandler) {
  CWindowBase win(1, "nokeys", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 3);
  // A vertical table needs rows, a horizontal one columns, and a matrix both. Each row has a
  // missing size or a type that no key handling knows.
  struct Row {
    int type, rows, columns;
    const char* line;
  } rows[] = {
      {KEY_ARRAY_NONE, 0, 0, "onKeyEvent array error. type:0, hsize:0, vsize:0\n"},
      {KEY_ARRAY_VERTICAL, 0, 3, "onKeyEvent array error. type:1, hsize:3, vsize:0\n"},
      {KEY_ARRAY_HORIZONTAL, 3, 0, "onKeyEvent array error. type:2, hsize:0, vsize:3\n"},
      {KEY_ARRAY_MATRIX, 3, 0, "onKeyEvent array error. type:3, hsize:0, vsize:3\n"},
      {KEY_ARRAY_MATRIX_COLUMN, 0, 3, "onKeyEvent array error. type:4, hsize:3, vsize:0\n"},
      {7, 3, 3, "onKeyEvent array error. type:7, hsize:3, vsize:3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    KEY_ATTRIBUTE t = Table(row.type, row.rows, row.columns, 1, 1);
    // The table is not turned down here but when a key arrives, which is why the printed line
    // repeats its own type and sizes.
    win.KeyAttribute(&t);
    g_draws.clear();
    Capture();
    EXPECT_EQ(Key(win, kEnter), 0);
    std::string out = Captured();
    EXPECT_EQ(Count(out, row.line), 1) << out;
    EXPECT_TRUE(g_draws.empty());
  }
  // A fresh window has no table.
  CWindowBase fresh(2, "fresh", 0, 0, 10, 10, nullptr, nullptr);
  Capture();
  EXPECT_EQ(Key(fresh, kUp), 0);
  EXPECT_EQ(Count(Captured(), "onKeyEvent array error. type:0"), 1);

  // Static because the handler below must convert to a plain function pointer and so cannot
  // capture a local. It is cleared in case the test runs more than once in a process.
  static std::vector<int> handled;
  handled.clear();
  KEY_ATTRIBUTE t = Table(KEY_ARRAY_NONE, 0, 0, 0, 0);
  // The handler takes over before the masks and the table are looked at: it receives even the
  // disabled kOff, works with a table of type none, and its 77 becomes the result.
  t.keyHandler = [](KEY_MESSAGE* m) {
    handled.push_back(m->key);
    return 77;
  };
  win.KeyAttribute(&t);
  EXPECT_EQ(Key(win, kOff), 77);
  EXPECT_EQ(Key(win, kEnter), 77);
  EXPECT_EQ(handled, (std::vector<int>{kOff, kEnter}));
}

TEST_F(WindowTest, KeyTablesThatDoNotFitAreRefused) {
  CWindowBase win(1, "refuse", 0, 0, 800, 480, nullptr, nullptr);
  Buttons(win, 3);
  // Three reasons for a refusal: 51 rows, a negative size, and a cell whose kind does not exist.
  KEY_ATTRIBUTE big = Table(KEY_ARRAY_MATRIX, 51, 3, 1, 1);
  KEY_ATTRIBUTE negative = Table(KEY_ARRAY_VERTICAL, -1, 0, 1, 0);
  KEY_ATTRIBUTE badKind = Table(KEY_ARRAY_VERTICAL, 3, 0, 1, 0);
  badKind.vComponent(2) = {5, 0};
  for (KEY_ATTRIBUTE* t : {&big, &negative, &badKind}) {
    Capture();
    EXPECT_EQ(win.KeyAttribute(t), 0);
    std::string out = Captured();
    EXPECT_EQ(Count(out, "refuse : KeyAttribute refused."), 1) << out;
    Capture();
    EXPECT_EQ(Key(win, kDown), 0);
    // Type 0 in this line shows that a refused table leaves the window as if none had been set.
    EXPECT_EQ(Count(Captured(), "onKeyEvent array error. type:0"), 1) << "no table kept";
  }
  // Cells past their kind's count are neither drawn nor entered.
  KEY_ATTRIBUTE dangling = Table(KEY_ARRAY_VERTICAL, 3, 0, 1, 0);
  dangling.vComponent(0) = {COMPONENT_TYPE_BUTTON, 0};
  dangling.vComponent(1) = {COMPONENT_TYPE_BUTTON, 7};
  dangling.vComponent(2) = {COMPONENT_TYPE_RECT, 0};
  win.KeyAttribute(&dangling);
  // The focus still steps through the missing cells. The first Down redraws button 0 as normal and
  // moves to row 2, where Enter returns 0. The second goes to row 3 without a draw, and the third
  // wraps to row 1, where button 0 gets state 12.
  RunSteps(win, {{kDown, 0, {{3, 0, 3, 1}}}, {kEnter, 0, {}}, {kDown, 0, {}}, {kDown, 0, {{3, 0, 12, 1}}}});
  Capture();
  g_draws.clear();
  // With the focus back on row 1, button 0 is drawn in state 12 and the others in 3. The cells
  // without a component must not cause an overflow line.
  win.DrawAll(0);
  std::string out = Captured();
  EXPECT_EQ(g_draws, (std::vector<Draw>{{3, 0, 12, 0}, {3, 1, 3, 0}, {3, 2, 3, 0}}));
  EXPECT_EQ(Count(out, "overflow"), 0) << out;
}

TEST_F(WindowTest, KeyTableTrace) {
  setenv("BB_DEBUG_DRAW", "3", 1);
  CWindowBase win(1, "trace", 0, 0, 800, 480, nullptr, nullptr);
  // The hole at (1, 2) has kind -1, which the trace prints in hexadecimal as ffffffff. The masks
  // are hexadecimal too, so Enter shows as 10 and the enabled keys as 3f, while the position is
  // printed as given, 2 and 3.
  KEY_ATTRIBUTE t = Grid(KEY_ARRAY_MATRIX, 2, 3, {{1, 2}});
  Capture();
  win.KeyAttribute(&t);
  std::string out = Captured();
  EXPECT_EQ(MissingInOrder(Lines(out), {"arrayType        : 3", "arrayVSize       : 3", "arrayHSize       : 3",
                                        "matrixComponent       : ", "3[0], ffffffff[0], 3[2], ",
                                        "3[3], 3[4], 3[5], ", "3[6], 3[7], 3[8], ", "enableKeys       : 3f",
                                        "upKeys           : 1", "downKeys         : 2", "leftKeys         : 4",
                                        "rightKeys        : 8", "enterKeys        : 10", "currentVComponent: 2",
                                        "currentHComponent: 3"}),
            "")
      << out;
  unsetenv("BB_DEBUG_DRAW");
  // Built after the variable is removed, so the same table must now be taken over without any
  // output.
  CWindowBase quiet(1, "quiet", 0, 0, 800, 480, nullptr, nullptr);
  Capture();
  quiet.KeyAttribute(&t);
  EXPECT_EQ(Captured(), "");
}

}  // namespace
