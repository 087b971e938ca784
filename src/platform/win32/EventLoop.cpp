// The user-interface thread's message loop on Win32.
#include "platform/win32/EventLoop.h"

#include <utility>

#include "platform/win32/TlsSocket.h"
#include "platform/win32/WSocket.h"

namespace Platform {

namespace {

constexpr wchar_t WindowClassName[] = L"VestrelMessageWindow";
constexpr UINT WM_LOOKUP_DONE = WM_USER + 1;

LRESULT CALLBACK MessageWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Create->lpCreateParams));
  }
  auto* Receiver = reinterpret_cast<TWindowReceiver*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (Receiver) {
    // The same guard as every other window procedure of ours: what escapes
    // a receiver goes to the error handler and the message counts as
    // handled.
    try {
      LRESULT Result = 0;
      if (Receiver->HandleMessage(Msg, WParam, LParam, Result)) return Result;
    } catch (...) {
      Win32EventLoop().HandleException(std::current_exception());
      return 0;
    }
  }
  return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

ATOM RegisterMessageWindowClass() {
  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = MessageWindowProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.lpszClassName = WindowClassName;
  return RegisterClassExW(&Class);
}

// A TMessageWindow whose posts are window messages.
class TWin32MessageWindow final : public TMessageWindow, private TWindowReceiver {
 public:
  explicit TWin32MessageWindow(TMessageHandler Handler)
      : FHandler(std::move(Handler)), FWindow(CreateMessageOnlyWindow(*this)) {
    FReady = true;
  }
  // Messages still queued for the window die with it.
  ~TWin32MessageWindow() override = default;
  void Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) override {
    if (!PostMessageW(FWindow.Get(), Msg, static_cast<WPARAM>(WParam), static_cast<LPARAM>(LParam)))
      throw ESocketException("PostMessage failed");
  }

 private:
  // The handler sees no message of the window's creation: only those that
  // arrive once the window exists.
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override {
    if (!FReady || !FHandler) return false;
    Result = 0;
    return FHandler(TMessage{Msg, static_cast<std::uintptr_t>(WParam), static_cast<std::intptr_t>(LParam)});
  }

  TMessageHandler FHandler;
  bool FReady = false;
  TUniqueWindow FWindow;  // destroyed first, detached from this object first
};

}  // namespace

TUniqueWindow CreateMessageOnlyWindow(TWindowReceiver& Receiver) {
  static const ATOM Class = RegisterMessageWindowClass();
  (void)Class;
  HWND Wnd = CreateWindowExW(0, WindowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                             &Receiver);
  if (!Wnd) throw ESocketException("Cannot create a message window");
  return TUniqueWindow(Wnd);
}

TWin32EventLoop::TWin32EventLoop() {
  WSADATA Data;
  WSAStartup(MAKEWORD(2, 2), &Data);
}

TWin32EventLoop::~TWin32EventLoop() {
  // The system may still write into the buffers of lookups whose answer has
  // not come back: those records are left to the end of the process.
  for (auto& Entry : FLookups) Entry.second.release();
  if (FLookups.empty()) FLookupWindow.Reset();
  else FLookupWindow.Release();
}

std::unique_ptr<TMessageWindow> TWin32EventLoop::CreateMessageWindow(TMessageHandler Handler) {
  return std::make_unique<TWin32MessageWindow>(std::move(Handler));
}

std::unique_ptr<TWSocket> TWin32EventLoop::CreateSocket() {
  // Every socket can switch to TLS; until it does, it is the plain one.
  return std::make_unique<TTlsSocket>(std::make_unique<TWSocketWin32>(*this));
}

bool TWin32EventLoop::DispatchOne(MSG& Message) {
  if (Message.message == WM_QUIT) {
    FTerminated = true;
    return false;
  }
  if (OnPreTranslate && OnPreTranslate(Message)) return true;
  TranslateMessage(&Message);
  DispatchMessageW(&Message);
  return true;
}

void TWin32EventLoop::ProcessMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchOne(Message);
}

bool TWin32EventLoop::ProcessMessage() {
  MSG Message;
  if (!PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) return false;
  DispatchOne(Message);
  return true;
}

void TWin32EventLoop::WaitForMessage(std::uint32_t TimeoutMs) {
  if (FTerminated) return;
  // Input-available semantics: a message that an earlier peek has seen but
  // left in the queue also ends the wait.
  MsgWaitForMultipleObjectsEx(0, nullptr, TimeoutMs == Infinite ? INFINITE : TimeoutMs, QS_ALLINPUT,
                              MWMO_INPUTAVAILABLE);
}

void TWin32EventLoop::HandleException(std::exception_ptr Error) noexcept {
  try {
    if (OnException) OnException(Error);
  } catch (...) {
    // An error while reporting an error is dropped.
  }
}

TLookupRecord* TWin32EventLoop::StartLookup(const char* HostName, TWSocketWin32& Owner, int& Error) {
  if (!FLookupWindow.Get()) FLookupWindow = CreateMessageOnlyWindow(*this);
  auto Record = std::make_unique<TLookupRecord>();
  HANDLE Task =
      WSAAsyncGetHostByName(FLookupWindow.Get(), WM_LOOKUP_DONE, HostName, Record->Buffer, sizeof(Record->Buffer));
  if (!Task) {
    Error = WSAGetLastError();
    return nullptr;
  }
  // The completion cannot overtake this: it is dispatched by this thread.
  Record->Owner = &Owner;
  TLookupRecord* Result = Record.get();
  FLookups[Task] = std::move(Record);
  Error = 0;
  return Result;
}

bool TWin32EventLoop::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg != WM_LOOKUP_DONE) return false;
  Result = 0;
  auto It = FLookups.find(reinterpret_cast<HANDLE>(WParam));
  if (It == FLookups.end()) return true;
  std::unique_ptr<TLookupRecord> Record = std::move(It->second);
  FLookups.erase(It);
  if (Record->Owner) Record->Owner->LookupDone(*Record, WSAGETASYNCERROR(LParam));
  return true;
}

TWin32EventLoop& Win32EventLoop() {
  static TWin32EventLoop Loop;
  return Loop;
}

}  // namespace Platform

TEventLoop& DefaultEventLoop() { return Platform::Win32EventLoop(); }
