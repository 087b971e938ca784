// The screen cursor: long text work shows the hourglass and then sets the
// default cursor (not the one shown before). Implemented by the platform:
// the real cursor on Windows, a recording double in native builds.
#pragma once

namespace Platform {

enum class TCursorShape { Default, Hourglass };

// Sets the screen cursor to Shape.
void SetScreenCursor(TCursorShape Shape);

// The shape last set through SetScreenCursor (Default before any call).
TCursorShape ScreenCursor();

// Shows the hourglass for its lifetime and sets the default cursor when it
// ends, also when it ends by an exception.
class THourglassCursor {
 public:
  THourglassCursor() { SetScreenCursor(TCursorShape::Hourglass); }
  ~THourglassCursor() { SetScreenCursor(TCursorShape::Default); }
  THourglassCursor(const THourglassCursor&) = delete;
  THourglassCursor& operator=(const THourglassCursor&) = delete;
};

}  // namespace Platform
