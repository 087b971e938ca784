// TTimer: OnTimer every Interval milliseconds while Enabled, from the
// thread's message loop (a WM_TIMER of a message-only window of its own).
// Like the toolkit's timer it starts enabled with an interval of 1000 ms;
// changing Interval or Enabled starts the count anew. An error escaping
// OnTimer goes to the application's error handler.
#pragma once

#include <functional>

#include "platform/win32/EventLoop.h"

namespace Platform {

class TTimer final : private TWindowReceiver {
 public:
  TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  ~TTimer() override;

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned Milliseconds);
  std::function<void(TTimer& Sender)> OnTimer;

 private:
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  void Restart();

  bool FEnabled = true;
  unsigned FInterval = 1000;
  TUniqueWindow FWindow;
};

}  // namespace Platform
