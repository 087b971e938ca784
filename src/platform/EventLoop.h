// TEventLoop: what the portable core needs of the thread's message loop.
//
// There is one user-interface thread. Everything here is called on it, and
// everything it calls back (message window handlers, socket events) runs on
// it, from ProcessMessages (or from the loop that the application runs).
// On Win32 this is the thread's window-message queue; the tests use a manual
// double whose clock they move themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class TWSocket;

// One message for a message window, with the meaning of a window message's
// number and two parameters.
struct TMessage {
  std::uint32_t Msg = 0;
  std::uintptr_t WParam = 0;
  std::intptr_t LParam = 0;
};

// The handler of a message window: returns true when it handled the message;
// false hands it to the system's default handling.
using TMessageHandler = std::function<bool(const TMessage& Message)>;

// A private, invisible window (a message-only window on Win32) that receives
// the messages posted to it. Destroying it drops every message posted to it
// and not yet delivered: its handler is never called after the destructor.
class TMessageWindow {
 public:
  TMessageWindow() = default;
  TMessageWindow(const TMessageWindow&) = delete;
  TMessageWindow& operator=(const TMessageWindow&) = delete;
  virtual ~TMessageWindow() = default;

  // Queues the message and returns at once; the window's handler receives
  // it later, from the loop's dispatch, never inside this call. Messages are
  // delivered in the order they were posted.
  virtual void Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) = 0;
};

class TEventLoop {
 public:
  // WaitForMessage's "no time limit".
  static constexpr std::uint32_t Infinite = 0xFFFFFFFFu;

  TEventLoop() = default;
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;
  virtual ~TEventLoop() = default;

  // A new message window whose messages go to Handler.
  virtual std::unique_ptr<TMessageWindow> CreateMessageWindow(TMessageHandler Handler) = 0;

  // A new socket of this loop's thread, closed, with no event set.
  virtual std::unique_ptr<TWSocket> CreateSocket() = 0;

  // Dispatches every pending message of the thread (window messages, socket
  // notifications, posted messages), including those that arrive while it
  // runs, and returns when none is left. Returns at once when nothing is
  // pending. The handlers it calls may call it again (nested dispatch).
  virtual void ProcessMessages() = 0;

  // Dispatches the first pending message, if there is one, and returns true;
  // false when nothing was pending. A wait that must stop as soon as what it
  // waits for has happened dispatches one message at a time instead of
  // draining the queue, and so saves the look at the empty queue after the
  // message that ended it. By default: ProcessMessages, then false.
  virtual bool ProcessMessage() {
    ProcessMessages();
    return false;
  }

  // Blocks until a message is pending or TimeoutMs milliseconds have passed
  // (Infinite: no limit), then returns without dispatching anything. Returns
  // at once when a message is already pending, even one that an earlier
  // peek has seen but not removed (input-available semantics), and when the
  // application is terminating. Uses no CPU while it blocks.
  virtual void WaitForMessage(std::uint32_t TimeoutMs) = 0;

  // The application is terminating: the exit command has been given. Set
  // once by Terminate(), never cleared.
  virtual bool Terminated() const = 0;
  // Tells the application to terminate (its main loop ends when control
  // returns to it; blocking waits give up).
  virtual void Terminate() = 0;

  // A millisecond tick count that wraps around at 2^32 (like the system's
  // GetTickCount); compare two ticks by their signed difference.
  virtual std::uint32_t TickCount() = 0;
};

// The loop of the program's user-interface thread, provided by the platform
// library (the Win32 message loop; natively a loop without sockets).
TEventLoop& DefaultEventLoop();
