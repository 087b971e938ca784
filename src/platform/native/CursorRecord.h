// The native double of the screen cursor keeps every shape it is given, so
// tests can check the order of the cursor changes.
#pragma once

#include <vector>

#include "platform/Cursor.h"

namespace Platform {

// Every shape passed to SetScreenCursor since the last ClearCursorRecord.
const std::vector<TCursorShape>& CursorRecord();
void ClearCursorRecord();

}  // namespace Platform
