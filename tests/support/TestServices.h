// TTestServices: the system services (platform/SystemServices.h) as the
// tests hand them to the main window, the settings and the tray icon. Each
// service is a function the test sets to record and answer the calls; one
// left unset is the system's own, as the program has it (the real message
// box and dialogs, the shell, the sound, the end of the process).
#pragma once

#include <windows.h>
#undef MessageBox

#include <functional>
#include <string>

#include "platform/SystemServices.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/SystemServices.h"
#include "settings/VR_MsgBox.h"

namespace TestServices {

class TTestServices final : public Platform::TSystemServices {
 public:
  std::function<BOOL(LPCWSTR Sound, HMODULE Module, DWORD Flags)> Sound;
  std::function<HINSTANCE(HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                          INT ShowCmd)>
      Shell;
  std::function<void(UINT ExitCode)> Exit;
  std::function<int(const std::string& Text, const std::string& Caption, unsigned Flags)> Box;
  std::function<bool(Platform::TFileOpenDialog& Dialog, HWND Owner)> OpenDialog;
  std::function<bool(Platform::TSaveDialog& Dialog, HWND Owner)> SaveDialog;
  std::function<bool(Platform::TPrintDialog& Dialog, HWND Owner)> PrintDialog;
  std::function<BOOL(DWORD Message, const NOTIFYICONDATAW& Data)> NotifyIcon;

  BOOL PlaySystemSound(LPCWSTR Name, HMODULE Module, DWORD Flags) override {
    return Sound ? Sound(Name, Module, Flags) : FSystem.PlaySystemSound(Name, Module, Flags);
  }
  HINSTANCE ShellOpen(HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                      INT ShowCmd) override {
    return Shell ? Shell(Parent, Operation, File, Parameters, Directory, ShowCmd)
                 : FSystem.ShellOpen(Parent, Operation, File, Parameters, Directory, ShowCmd);
  }
  void EndProcess(UINT ExitCode) override {
    if (Exit) Exit(ExitCode);
    else FSystem.EndProcess(ExitCode);
  }
  int ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) override {
    return Box ? Box(Text, Caption, Flags) : FSystem.ShowMessageBox(Text, Caption, Flags);
  }
  bool ExecuteFileOpenDialog(Platform::TFileOpenDialog& Dialog, HWND Owner) override {
    return OpenDialog ? OpenDialog(Dialog, Owner) : FSystem.ExecuteFileOpenDialog(Dialog, Owner);
  }
  bool ExecuteSaveDialog(Platform::TSaveDialog& Dialog, HWND Owner) override {
    return SaveDialog ? SaveDialog(Dialog, Owner) : FSystem.ExecuteSaveDialog(Dialog, Owner);
  }
  bool ExecutePrintDialog(Platform::TPrintDialog& Dialog, HWND Owner) override {
    return PrintDialog ? PrintDialog(Dialog, Owner) : FSystem.ExecutePrintDialog(Dialog, Owner);
  }
  BOOL ShellNotifyIcon(DWORD Message, const NOTIFYICONDATAW& Data) override {
    return NotifyIcon ? NotifyIcon(Message, Data) : FSystem.ShellNotifyIcon(Message, Data);
  }

  // The system's own services, for a test that passes a call on.
  Platform::TWin32Services& System() { return FSystem; }

 private:
  Platform::TWin32Services FSystem{ExecuteMessageBox};
};

}  // namespace TestServices
