// TSystemServices: the system calls the program's windows make beyond their
// own windows, in one interface that the main window, the settings (for the
// options dialog) and the tray icon are given when they are made.
//
//   PlaySystemSound   the new-mail sound (PlaySoundW)
//   ShellOpen         the mail reader, opened through the shell (ShellExecuteW)
//   EndProcess        the end of a second instance (ExitProcess)
//   ShowMessageBox    the program's own message box (VR_MsgBox)
//   the dialogs       the common file-open, file-save and print dialogs
//   ShellNotifyIcon   the notification area (Shell_NotifyIconW)
//
// The program hands the system's implementation (platform/win32/
// SystemServices.h); the tests hand a double that answers and records the
// calls without showing anything. Only Windows code uses it, so the calls
// keep the arguments of the system functions they stand for.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace Platform {

class TFileOpenDialog;
class TSaveDialog;
class TPrintDialog;

class TSystemServices {
 public:
  TSystemServices() = default;
  TSystemServices(const TSystemServices&) = delete;
  TSystemServices& operator=(const TSystemServices&) = delete;
  virtual ~TSystemServices() = default;

  // With the arguments of PlaySoundW; the program plays "MailBeep"
  // asynchronously.
  virtual BOOL PlaySystemSound(LPCWSTR Sound, HMODULE Module, DWORD Flags) = 0;
  // With the arguments of ShellExecuteW.
  virtual HINSTANCE ShellOpen(HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                              INT ShowCmd) = 0;
  // Ends the process with ExitCode; the system's never returns.
  virtual void EndProcess(UINT ExitCode) = 0;
  // The program's message box: the flags and results of the Windows message
  // box, texts in Windows-1251.
  virtual int ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) = 0;
  // The common dialogs, run modally over Owner; true when the user confirmed.
  virtual bool ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner) = 0;
  virtual bool ExecuteSaveDialog(TSaveDialog& Dialog, HWND Owner) = 0;
  virtual bool ExecutePrintDialog(TPrintDialog& Dialog, HWND Owner) = 0;
  // With the arguments of Shell_NotifyIconW (the record is not changed).
  virtual BOOL ShellNotifyIcon(DWORD Message, const NOTIFYICONDATAW& Data) = 0;
};

}  // namespace Platform
