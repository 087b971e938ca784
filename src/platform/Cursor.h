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
// ends, also when it ends by an exception. Nested in another one (work made
// of many conversions), it leaves the cursor to the outer one: the
// hourglass stays up for the whole work, and the cursor is set twice, not
// twice per piece (each setting is a call into the system).
class THourglassCursor {
 public:
  THourglassCursor() {
    if (Depth()++ == 0) SetScreenCursor(TCursorShape::Hourglass);
  }
  ~THourglassCursor() {
    if (--Depth() == 0) SetScreenCursor(TCursorShape::Default);
  }
  THourglassCursor(const THourglassCursor&) = delete;
  THourglassCursor& operator=(const THourglassCursor&) = delete;

 private:
  static int& Depth() {
    thread_local int D = 0;
    return D;
  }
};

}  // namespace Platform
