// Native double of the screen cursor: records the shapes it is given.
#include "platform/native/CursorRecord.h"

namespace Platform {

namespace {
std::vector<TCursorShape>& Record() {
  static std::vector<TCursorShape> R;
  return R;
}
TCursorShape Current = TCursorShape::Default;
}  // namespace

void SetScreenCursor(TCursorShape Shape) {
  Current = Shape;
  Record().push_back(Shape);
}

TCursorShape ScreenCursor() { return Current; }

const std::vector<TCursorShape>& CursorRecord() { return Record(); }

void ClearCursorRecord() { Record().clear(); }

}  // namespace Platform
