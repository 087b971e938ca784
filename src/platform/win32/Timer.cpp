// TTimer.
#include "platform/win32/Timer.h"

#include "platform/win32/Application.h"

namespace Platform {

TTimer::TTimer() : FWindow(CreateMessageOnlyWindow(*this)) { Restart(); }

// This body runs before FWindow is destroyed, so the timer stops while its window still exists.
TTimer::~TTimer() { KillTimer(FWindow.Get(), 1); }

void TTimer::SetEnabled(bool Value) {
  FEnabled = Value;
  Restart();
}

void TTimer::SetInterval(unsigned Milliseconds) {
  FInterval = Milliseconds;
  Restart();
}

void TTimer::Restart() {
  KillTimer(FWindow.Get(), 1);
  // An interval of 0 leaves the timer stopped; SetTimer would raise it to its minimum instead.
  if (FEnabled && FInterval > 0) SetTimer(FWindow.Get(), 1, FInterval, nullptr);
}

bool TTimer::HandleMessage(UINT Msg, WPARAM WParam, LPARAM, LRESULT& Result) {
  if (Msg != WM_TIMER || WParam != 1) return false;
  Result = 0;
  // No exception may unwind through the system's message dispatch.
  try {
    if (OnTimer) OnTimer(*this);
  } catch (...) {
    Application().HandleException(std::current_exception());
  }
  return true;
}

}  // namespace Platform
