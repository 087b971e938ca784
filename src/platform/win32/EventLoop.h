// The Win32 side of TEventLoop: the user-interface thread's message queue,
// message-only windows, and the application's terminating flag.
//
// The terminating flag lives here and nowhere else: DefaultEventLoop()
// .Terminate() sets it (the application object's Terminate calls it), and
// DefaultEventLoop().Terminated() is what the application's loop and every
// blocking wait test. A WM_QUIT that ProcessMessages takes from the queue
// sets it too, as it would end the application's own loop.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/win32/Handles.h"

namespace Platform {

// The receiver of a message-only window's messages.
class TWindowReceiver {
 public:
  virtual ~TWindowReceiver() = default;
  // Returns true when handled; otherwise DefWindowProc answers.
  virtual bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) = 0;
};

// A message-only window (HWND_MESSAGE parent) of the calling thread whose
// messages go to Receiver. The receiver is attached at WM_NCCREATE and
// detached before the window is destroyed, so it is never called for a
// message that arrives after the window's owner has let it go
// (TUniqueWindow detaches it before destroying the window).
TUniqueWindow CreateMessageOnlyWindow(TWindowReceiver& Receiver);

class TWSocketWin32;

// A host-name lookup that WSAAsyncGetHostByName fills in. The system writes
// into Buffer until it posts its completion, so the record lives until that
// message arrives, whether or not anybody still waits for the answer.
struct TLookupRecord {
  char Buffer[MAXGETHOSTSTRUCT] = {};
  TWSocketWin32* Owner = nullptr;  // cleared on cancel and destruction
};

class TWin32EventLoop final : public TEventLoop, private TWindowReceiver {
 public:
  TWin32EventLoop();
  ~TWin32EventLoop() override;

  std::unique_ptr<TMessageWindow> CreateMessageWindow(TMessageHandler Handler) override;
  std::unique_ptr<TWSocket> CreateSocket() override;
  void ProcessMessages() override;
  bool ProcessMessage() override;
  void WaitForMessage(std::uint32_t TimeoutMs) override;
  bool Terminated() const override { return FTerminated; }
  // Sets the flag. It posts nothing: the application's own Terminate decides
  // whether to post WM_QUIT as well.
  void Terminate() override { FTerminated = true; }
  std::uint32_t TickCount() override { return GetTickCount(); }

  // A hook that sees each message ProcessMessages takes before it is
  // translated and dispatched (dialog navigation, accelerators); returning
  // true means the hook handled it.
  std::function<bool(MSG& Message)> OnPreTranslate;

  // Where an error goes that escapes a receiver called from a message-only
  // window (socket, TLS, lookup and posted completions), whichever loop
  // made the window: the application sets its error handler on the
  // program's loop (Win32EventLoop()). Without one the error is dropped. Either
  // way it never unwinds through the system's dispatch, and the request it
  // came from ends by its time-out or by its connection closing.
  std::function<void(std::exception_ptr Error)> OnException;
  void HandleException(std::exception_ptr Error) noexcept;

  // One message taken from the queue: WM_QUIT sets the terminating flag and
  // is not dispatched; anything else goes through OnPreTranslate, then
  // TranslateMessage and DispatchMessageW. Returns false for WM_QUIT.
  bool DispatchOne(MSG& Message);

  // Host-name lookups of this thread's sockets: started through the loop's
  // own window, so that a completion always finds its record.
  TLookupRecord* StartLookup(const char* HostName, TWSocketWin32& Owner, int& Error);

 private:
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

  bool FTerminated = false;
  TUniqueWindow FLookupWindow;
  std::map<HANDLE, std::unique_ptr<TLookupRecord>> FLookups;
};

// The program's loop, as its Win32 type.
TWin32EventLoop& Win32EventLoop();

}  // namespace Platform
