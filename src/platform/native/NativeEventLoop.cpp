// The event loop of the native (non-Windows) build. The native build has no
// network layer: it runs the portable tools and tests, which bring their own
// sockets. Posted messages are queued and delivered by ProcessMessages, time
// comes from the steady clock, and waiting sleeps until the deadline since
// nothing outside this thread can post to it.
#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/WSocket.h"

namespace {

class TNativeEventLoop;

struct TPosted {
  std::shared_ptr<TMessageHandler> Target;  // empty once the window is gone
  TMessage Message;
};

class TNativeWindow final : public TMessageWindow {
 public:
  TNativeWindow(std::deque<TPosted>& Queue, TMessageHandler Handler)
      : FQueue(Queue), FHandler(std::make_shared<TMessageHandler>(std::move(Handler))) {}
  ~TNativeWindow() override { *FHandler = nullptr; }
  void Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) override {
    FQueue.push_back({FHandler, {Msg, WParam, LParam}});
  }

 private:
  std::deque<TPosted>& FQueue;
  std::shared_ptr<TMessageHandler> FHandler;
};

class TNativeEventLoop final : public TEventLoop {
 public:
  std::unique_ptr<TMessageWindow> CreateMessageWindow(TMessageHandler Handler) override {
    return std::make_unique<TNativeWindow>(FQueue, std::move(Handler));
  }
  std::unique_ptr<TWSocket> CreateSocket() override { throw ESocketException("No network in the native build"); }
  void ProcessMessages() override {
    while (ProcessMessage()) {
    }
  }
  bool ProcessMessage() override {
    if (FQueue.empty()) return false;
    TPosted P = std::move(FQueue.front());
    FQueue.pop_front();
    if (P.Target && *P.Target) (*P.Target)(P.Message);
    return true;
  }
  void WaitForMessage(std::uint32_t TimeoutMs) override {
    // Nothing can arrive while this thread sleeps, so an unlimited wait
    // would never end: it returns at once instead.
    if (!FQueue.empty() || FTerminated || TimeoutMs == Infinite) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(TimeoutMs));
  }
  bool Terminated() const override { return FTerminated; }
  void Terminate() override { FTerminated = true; }
  std::uint32_t TickCount() override {
    const auto Ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Ms.count()));
  }

 private:
  std::deque<TPosted> FQueue;
  bool FTerminated = false;
};

}  // namespace

TEventLoop& DefaultEventLoop() {
  static TNativeEventLoop Loop;
  return Loop;
}
