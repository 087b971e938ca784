// TWin32Services: each service is the system call it stands for.
#include "platform/win32/SystemServices.h"

#include <mmsystem.h>

#include "platform/win32/Dialogs.h"

namespace Platform {

BOOL TWin32Services::PlaySystemSound(LPCWSTR Sound, HMODULE Module, DWORD Flags) {
  return PlaySoundW(Sound, Module, Flags);
}

// The result is a handle in type only: a value above 32 means success, anything else is an error
// code.
HINSTANCE TWin32Services::ShellOpen(HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                                    INT ShowCmd) {
  return ShellExecuteW(Parent, Operation, File, Parameters, Directory, ShowCmd);
}

// Does not return, and the callers' destructors do not run: whatever must be saved has to be saved
// before.
void TWin32Services::EndProcess(UINT ExitCode) { ExitProcess(ExitCode); }

// Throws std::bad_function_call if the services were made with an empty function.
int TWin32Services::ShowMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  return FMessageBox(Text, Caption, Flags);
}

// Platform:: reaches the free function; without it the name would find this method, which would
// call itself without end.
bool TWin32Services::ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner) {
  return Platform::ExecuteFileOpenDialog(Dialog, Owner);
}

bool TWin32Services::ExecuteSaveDialog(TSaveDialog& Dialog, HWND Owner) {
  return Platform::ExecuteSaveDialog(Dialog, Owner);
}

bool TWin32Services::ExecutePrintDialog(TPrintDialog& Dialog, HWND Owner) {
  return Platform::ExecutePrintDialog(Dialog, Owner);
}

BOOL TWin32Services::ShellNotifyIcon(DWORD Message, const NOTIFYICONDATAW& Data) {
  NOTIFYICONDATAW Copy = Data;  // the call takes a non-const record
  return Shell_NotifyIconW(Message, &Copy);
}

}  // namespace Platform
