// TNetworkChangeNotice.
#include <winsock2.h>
#include <windows.h>
#include <ws2ipdef.h>  // first: the interface rows of iphlpapi.h need it
#include <iphlpapi.h>

#include "platform/win32/NetworkChange.h"

#include <string>

namespace Platform {

namespace {

using TNotifyIpInterfaceChange = DWORD(WINAPI*)(ADDRESS_FAMILY Family, PIPINTERFACE_CHANGE_CALLBACK Callback,
                                                PVOID CallerContext, BOOLEAN InitialNotification,
                                                HANDLE* NotificationHandle);

// A pointer to a function of Library, typed.
template <typename TFunction>
TFunction Function(HMODULE Library, const char* Name) {
  // A missing function gives a null pointer, which the constructor tests for.
  return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(GetProcAddress(Library, Name)));
}

// iphlpapi.dll from the system folder, never from a folder a file was
// planted in.
HMODULE LoadIpHelper() {
  wchar_t Folder[MAX_PATH];
  const UINT N = GetSystemDirectoryW(Folder, MAX_PATH);
  // On success N is the length without the terminator; a buffer that is too small gives the size
  // needed instead, and Folder then holds no path.
  if (N == 0 || N >= MAX_PATH) return nullptr;
  const std::wstring Path = std::wstring(Folder, N) + L"\\iphlpapi.dll";
  return LoadLibraryW(Path.c_str());
}

void WINAPI InterfaceChanged(PVOID Context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
  // Context is the notice that registered itself; Post reads only the window and message, both set
  // before the registration.
  static_cast<const TNetworkChangeNotice*>(Context)->Post();
}

}  // namespace

TNetworkChangeNotice::TNetworkChangeNotice(HWND Window, UINT Message)
    : FWindow(Window), FMessage(Message), FLibrary(LoadIpHelper()) {
  if (!FLibrary) return;
  const auto Notify = Function<TNotifyIpInterfaceChange>(FLibrary.Get(), "NotifyIpInterfaceChange");
  FCancel = Function<TCancel>(FLibrary.Get(), "CancelMibChangeNotify2");
  if (!Notify || !FCancel) return;
  HANDLE Handle = nullptr;
  // AF_UNSPEC covers IPv4 and IPv6; FALSE asks for no first call that reports no change. FHandle
  // is set only on success, so a set FHandle implies a usable FCancel.
  if (Notify(AF_UNSPEC, InterfaceChanged, this, FALSE, &Handle) == NO_ERROR) FHandle = Handle;
}

TNetworkChangeNotice::~TNetworkChangeNotice() {
  // Must happen in the body: FLibrary, which holds FCancel's code, is released after it.
  if (FHandle) FCancel(FHandle);
}

void TNetworkChangeNotice::Post() const { PostMessageW(FWindow, FMessage, 0, 0); }

}  // namespace Platform
