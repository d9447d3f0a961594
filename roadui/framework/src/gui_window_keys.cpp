// CWindowBase: the key table and key navigation over vertical lists,
// horizontal lists and the two matrix types.
#include <cstdio>
#include <cstring>

#include "roadui/gui_window.h"

namespace {

bool IsMatrix(int type) { return type == KEY_ARRAY_MATRIX || type == KEY_ARRAY_MATRIX_COLUMN; }

// The grid's used part by type: rows and columns.
void UsedArea(const KEY_ATTRIBUTE& t, int* rows, int* columns) {
  *rows = *columns = 0;
  // A vertical list with arrayVSize 5 gives 5 x 1 whatever arrayHSize holds. An unknown type keeps
  // 0 x 0, so loops over the area do nothing.
  if (t.arrayType == KEY_ARRAY_VERTICAL) {
    *rows = t.arrayVSize;
    *columns = 1;
  } else if (t.arrayType == KEY_ARRAY_HORIZONTAL) {
    *rows = 1;
    *columns = t.arrayHSize;
  } else if (IsMatrix(t.arrayType)) {
    *rows = t.arrayVSize;
    *columns = t.arrayHSize;
  }
}

// Sizes within the grid, used cells empty or of a kind.
bool TableFits(const KEY_ATTRIBUTE& t) {
  if (t.arrayVSize < 0 || t.arrayVSize > kKeyArraySize || t.arrayHSize < 0 || t.arrayHSize > kKeyArraySize)
    return false;
  int rows = 0, columns = 0;
  UsedArea(t, &rows, &columns);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // -1 marks an empty cell and passes. The index is not looked at here; Usable checks it when
      // the cell is drawn or entered.
      int kind = t.matrixComponent[r][c].type;
      if (kind < -1 || kind >= kComponentTypeCount) return false;
    }
  return true;
}

}  // namespace

// Takes over the whole table or none of it. The result is 0 on both paths, so a refusal shows only
// in the log and in the cleared table.
int CWindowBase::KeyAttribute(const KEY_ATTRIBUTE* attribute) {
  if (!attribute || !TableFits(*attribute)) {
    if (attribute)
      WinDebug(-1, "%s : KeyAttribute refused. type:%d, vsize:%d, hsize:%d\n", name, attribute->arrayType,
               attribute->arrayVSize, attribute->arrayHSize);
    else
      WinDebug(-1, "%s : KeyAttribute null table\n", name);
    // Clearing drops the former table and its focus too. With both sizes 0 and no key handler,
    // onKeyEvent then stops at its array check, whichever type a zero arrayType is.
    memset(&keyAttribute, 0, sizeof keyAttribute);
    return 0;
  }
  keyAttribute = *attribute;
  TraceKeyTable();
  return 0;
}

void CWindowBase::TraceKeyTable() const {
  if (debugLevel < 3) return;
  const KEY_ATTRIBUTE& t = keyAttribute;
  WinDebug(3, "arrayType        : %x\n", t.arrayType);
  WinDebug(3, "arrayVSize       : %x\n", t.arrayVSize);
  WinDebug(3, "arrayHSize       : %x\n", t.arrayHSize);
  int rows = 0, columns = 0;
  UsedArea(t, &rows, &columns);
  if (t.arrayType == KEY_ARRAY_VERTICAL) WinDebug(3, "vComponent       : \n");
  if (t.arrayType == KEY_ARRAY_HORIZONTAL) WinDebug(3, "hComponent       : \n");
  if (IsMatrix(t.arrayType)) WinDebug(3, "matrixComponent       : \n");
  // One row of used cells a line.
  for (int r = 0; r < rows; ++r) {
    char line[1024];
    size_t len = 0;
    line[0] = '\0';
    // snprintf returns the length it wanted, not what it wrote, so a cut row can push len to 1024
    // or past it. Testing len first ends the row there and keeps sizeof line - len from wrapping
    // round to a huge size.
    for (int c = 0; c < columns && len < sizeof line; ++c) {
      int n = snprintf(line + len, sizeof line - len, "%x[%x], ", static_cast<unsigned>(t.matrixComponent[r][c].type),
                       static_cast<unsigned>(t.matrixComponent[r][c].index));
      if (n > 0) len += static_cast<size_t>(n);
    }
    WinDebug(3, "%s\n", line);
  }
  WinDebug(3, "enableKeys       : %x\n", t.enableKeys);
  WinDebug(3, "upKeys           : %x\n", t.upKeys);
  WinDebug(3, "downKeys         : %x\n", t.downKeys);
  WinDebug(3, "leftKeys         : %x\n", t.leftKeys);
  WinDebug(3, "rightKeys        : %x\n", t.rightKeys);
  WinDebug(3, "enterKeys        : %x\n", t.enterKeys);
  WinDebug(3, "currentVComponent: %x\n", t.currentVComponent);
  WinDebug(3, "currentHComponent: %x\n", t.currentHComponent);
}

// ---- The focus ----

const KEY_COMPONENT* CWindowBase::FocusCell() const {
  // Positions count from 1, so 0 means no focus and gives null, as does a position past the size.
  // A list tests its own direction alone; a matrix needs both.
  const KEY_ATTRIBUTE& t = keyAttribute;
  int row = t.currentVComponent, column = t.currentHComponent;
  bool rowOk = row >= 1 && row <= t.arrayVSize;
  bool columnOk = column >= 1 && column <= t.arrayHSize;
  if (t.arrayType == KEY_ARRAY_VERTICAL) return rowOk ? &t.vComponent(row - 1) : nullptr;
  if (t.arrayType == KEY_ARRAY_HORIZONTAL) return columnOk ? &t.hComponent(column - 1) : nullptr;
  if (IsMatrix(t.arrayType)) return rowOk && columnOk ? &t.matrixComponent[row - 1][column - 1] : nullptr;
  return nullptr;
}

// A cell that names an existing component; empty cells and cells past
// their kind's count are not.
bool CWindowBase::Usable(const KEY_COMPONENT& cell) const {
  return cell.type >= 0 && cell.type < kComponentTypeCount && Exists(cell.type, cell.index);
}

void CWindowBase::DrawCell(const KEY_COMPONENT* cell, int state) {
  if (cell && Usable(*cell)) DrawByKind(cell->type, cell->index, state, 1);
}

int CWindowBase::UsableInRow(int row) const {
  int n = 0;
  for (int c = 0; c < keyAttribute.arrayHSize; ++c) n += Usable(keyAttribute.matrixComponent[row][c]);
  return n;
}

int CWindowBase::UsableInColumn(int column) const {
  int n = 0;
  for (int r = 0; r < keyAttribute.arrayVSize; ++r) n += Usable(keyAttribute.matrixComponent[r][column]);
  return n;
}

// Searches from (row, column) on, positions counted from 1: the first usable
// cell, or row or column 1 when the search ends there.
int CWindowBase::SearchLeft(int row, int column) const {
  for (int c = column; c > 1; --c)
    if (Usable(keyAttribute.matrixComponent[row - 1][c - 1])) return c;
  return 1;
}

// Running off the end wraps to column 1: of 4 columns with 1 and 2 usable, a right move from 2
// starts at 3, finds 3 and 4 empty and returns 1.
int CWindowBase::SearchRight(int row, int column) const {
  for (int c = column; c <= keyAttribute.arrayHSize; ++c)
    if (Usable(keyAttribute.matrixComponent[row - 1][c - 1])) return c;
  return 1;
}

int CWindowBase::SearchUp(int row, int column) const {
  for (int r = row; r > 1; --r)
    if (Usable(keyAttribute.matrixComponent[r - 1][column - 1])) return r;
  return 1;
}

int CWindowBase::SearchDown(int row, int column) const {
  for (int r = row; r <= keyAttribute.arrayVSize; ++r)
    if (Usable(keyAttribute.matrixComponent[r - 1][column - 1])) return r;
  return 1;
}

namespace {

// One step with wrapping: back from 1 (or less) to size, on from size (or
// more) to 1.
int Step(int position, int size, bool back) {
  // With size 5, back from 1 gives 5 and on from 5 gives 1. An unset position 0 gives 5 or 1, so a
  // list's first key sets a focus. The size must be at least 1, which onKeyEvent checks
  // beforehand.
  if (back) return position <= 1 ? size : position - 1;
  return position >= size ? 1 : position + 1;
}

}  // namespace

// ---- Moves ----

// The first of up, down, left, right and enter whose mask holds the key.
auto CWindowBase::KeyOf(const KEY_ATTRIBUTE& t, uint32_t key) -> KeyMove {
  if (key & t.upKeys) return KeyMove::kUp;
  if (key & t.downKeys) return KeyMove::kDown;
  if (key & t.leftKeys) return KeyMove::kLeft;
  if (key & t.rightKeys) return KeyMove::kRight;
  if (key & t.enterKeys) return KeyMove::kEnter;
  return KeyMove::kInvalid;
}

int CWindowBase::MoveVertical(KeyMove k) {
  // The old cell must be drawn before the position changes, since FocusCell reads the current one.
  // A left or right key leaves the position alone, and the cell ends in the focus state again.
  DrawCell(FocusCell(), COMPONENT_STATE_INIT);
  if (k == KeyMove::kUp || k == KeyMove::kDown)
    keyAttribute.currentVComponent = Step(keyAttribute.currentVComponent, keyAttribute.arrayVSize, k == KeyMove::kUp);
  DrawCell(FocusCell(), COMPONENT_STATE_FOCUS);
  return 0;
}

int CWindowBase::MoveHorizontal(KeyMove k) {
  DrawCell(FocusCell(), COMPONENT_STATE_INIT);
  if (k == KeyMove::kLeft || k == KeyMove::kRight)
    keyAttribute.currentHComponent = Step(keyAttribute.currentHComponent, keyAttribute.arrayHSize, k == KeyMove::kLeft);
  DrawCell(FocusCell(), COMPONENT_STATE_FOCUS);
  return 0;
}

int CWindowBase::MoveMatrix(KeyMove k) {
  KEY_ATTRIBUTE& t = keyAttribute;
  int row = t.currentVComponent, column = t.currentHComponent;
  // Without a focus there is nothing to move from.
  if (row < 1 || row > t.arrayVSize || column < 1 || column > t.arrayHSize) return 0;
  bool vertical = k == KeyMove::kUp || k == KeyMove::kDown;
  // The count includes the focused cell when it is usable, so 1 or less means no other cell to go
  // to along that column or row, and nothing is redrawn.
  if ((vertical ? UsableInColumn(column - 1) : UsableInRow(row - 1)) <= 1) return 0;

  DrawCell(FocusCell(), COMPONENT_STATE_INIT);
  if (vertical) {
    row = Step(row, t.arrayVSize, k == KeyMove::kUp);
    // KEY_ARRAY_MATRIX takes the neighbouring row and slides left there: from (1, 3), with (2, 3)
    // empty and (2, 2) usable, down gives (2, 2). The column type keeps the column and passes over
    // rows: with (2, 3) empty and (3, 3) usable, down gives (3, 3).
    if (t.arrayType == KEY_ARRAY_MATRIX)
      column = SearchLeft(row, column);
    else
      row = k == KeyMove::kUp ? SearchUp(row, column) : SearchDown(row, column);
  } else {
    column = Step(column, t.arrayHSize, k == KeyMove::kLeft);
    column = k == KeyMove::kLeft ? SearchLeft(row, column) : SearchRight(row, column);
  }
  t.currentVComponent = row;
  t.currentHComponent = column;
  DrawCell(FocusCell(), COMPONENT_STATE_FOCUS);
  return 0;
}

int CWindowBase::onKeyEvent(KEY_MESSAGE* msg) {
  if (!msg) {
    WinDebug(-1, "%s : onKeyEvent null message\n", name);
    return 0;
  }
  const KEY_ATTRIBUTE& t = keyAttribute;
  WinDebug(3, "onKeyEvent key:%x\n", static_cast<unsigned>(msg->key));
  // A table's own handler replaces the navigation: sizes, enableKeys and focus are not looked at
  // for it.
  if (t.keyHandler) return t.keyHandler(msg);

  // KeyAttribute accepts sizes of 0, so they are caught here, before Step or FocusCell work with
  // them.
  bool fits = (t.arrayType == KEY_ARRAY_VERTICAL && t.arrayVSize != 0) ||
              (t.arrayType == KEY_ARRAY_HORIZONTAL && t.arrayHSize != 0) ||
              (IsMatrix(t.arrayType) && t.arrayVSize != 0 && t.arrayHSize != 0);
  if (!fits) {
    WinDebug(-1, "onKeyEvent array error. type:%d, hsize:%d, vsize:%d\n", t.arrayType, t.arrayHSize, t.arrayVSize);
    return 0;
  }
  uint32_t key = static_cast<uint32_t>(msg->key);
  // Keys are bits, and one outside enableKeys is dropped even if the mask of a move holds it.
  if (!(key & t.enableKeys)) {
    WinDebug(3, "disable key:%x/%x\n", key, t.enableKeys);
    return 0;
  }
  KeyMove k = KeyOf(t, key);
  if (k == KeyMove::kInvalid) {
    WinDebug(3, "invalid key:%x/%x\n", key, t.enableKeys);
    return 0;
  }
  if (k == KeyMove::kEnter) {
    const KEY_COMPONENT* cell = FocusCell();
    if (!cell || !Usable(*cell)) return 0;
    // The pressed state is drawn before the component's event runs; the result of that event
    // becomes the result of the key.
    DrawByKind(cell->type, cell->index, COMPONENT_STATE_KEY_PRESS, 1);
    return ComponentEvent(cell->type, cell->index);
  }
  if (t.arrayType == KEY_ARRAY_VERTICAL) return MoveVertical(k);
  if (t.arrayType == KEY_ARRAY_HORIZONTAL) return MoveHorizontal(k);
  return MoveMatrix(k);
}
