// TNetworkChangeNotice: posts a message to a window whenever the system
// reports a change of its IP interfaces (an adapter connected or dropped,
// its addresses changed).
//
// The system's notification (iphlpapi's NotifyIpInterfaceChange) is looked
// up at run time; where it is missing or refuses, the notice stays inactive
// and nothing is ever posted. It calls back on a thread of the system, so
// the callback does nothing but post. The destructor cancels it
// (CancelMibChangeNotify2, which returns once no callback runs any more):
// destroy the notice before its window.
#pragma once

#include <windows.h>

#include "platform/win32/Handles.h"

namespace Platform {

class TNetworkChangeNotice {
 public:
  TNetworkChangeNotice(HWND Window, UINT Message);
  TNetworkChangeNotice(const TNetworkChangeNotice&) = delete;
  TNetworkChangeNotice& operator=(const TNetworkChangeNotice&) = delete;
  ~TNetworkChangeNotice();

  // The system took the notification.
  bool Active() const { return FHandle != nullptr; }
  // What the callback does: posts the message to the window (with WParam and
  // LParam 0).
  void Post() const;

 private:
  using TCancel = DWORD(WINAPI*)(HANDLE NotificationHandle);

  HWND FWindow;
  UINT FMessage;
  TUniqueModule FLibrary;
  TCancel FCancel = nullptr;
  HANDLE FHandle = nullptr;
};

}  // namespace Platform
