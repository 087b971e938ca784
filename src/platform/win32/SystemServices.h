// TWin32Services: the system's own services (platform/SystemServices.h),
// the ones the program hands its windows.
//
// The message box is the program's own (VR_MsgBox), which lives above this
// layer: it is given when the services are made.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/SystemServices.h"

namespace Platform {

class TWin32Services : public TSystemServices {
 public:
  using TMessageBoxFunction = std::function<int(const std::string& Text, const std::string& Caption, unsigned Flags)>;

  explicit TWin32Services(TMessageBoxFunction MessageBox) : FMessageBox(std::move(MessageBox)) {}

  BOOL PlaySystemSound(LPCWSTR Sound, HMODULE Module, DWORD Flags) override;
  HINSTANCE ShellOpen(HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                      INT ShowCmd) override;
  void EndProcess(UINT ExitCode) override;
  int ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) override;
  bool ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner) override;
  bool ExecuteSaveDialog(TSaveDialog& Dialog, HWND Owner) override;
  bool ExecutePrintDialog(TPrintDialog& Dialog, HWND Owner) override;
  BOOL ShellNotifyIcon(DWORD Message, const NOTIFYICONDATAW& Data) override;

 private:
  TMessageBoxFunction FMessageBox;
};

}  // namespace Platform
