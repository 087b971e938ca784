// The screen cursor on Windows. The shape is kept so that the windowing
// layer can answer WM_SETCURSOR with it while long work runs.
#include <windows.h>

#include "platform/Cursor.h"

namespace Platform {

namespace {
TCursorShape Current = TCursorShape::Default;
}  // namespace

void SetScreenCursor(TCursorShape Shape) {
  Current = Shape;
  // Shared system cursors: never destroyed.
  SetCursor(LoadCursorW(nullptr, Shape == TCursorShape::Hourglass ? IDC_WAIT : IDC_ARROW));
}

TCursorShape ScreenCursor() { return Current; }

}  // namespace Platform
