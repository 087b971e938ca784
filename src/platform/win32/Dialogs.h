// TFileOpenDialog, TSaveDialog and TPrintDialog: the system's common
// file-open, file-save and print dialogs as components of a form.
//
// The forms run them through their system services (platform/
// SystemServices.h), so that tests can answer them, or drive the real ones
// (ExecuteFileOpenDialog, ExecuteSaveDialog, ExecutePrintDialog) from a
// timer. Each runs the dialog modally over its owner and returns true when
// the user confirmed it.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <utility>

#include "platform/win32/Handles.h"

namespace Platform {

class TFileOpenDialog {
 public:
  // Pairs of description and pattern separated by "|", as in
  // "Все файлы (*.*)|*.*". Windows-1251.
  std::string Filter;
  // The chosen file's full path (Windows-1251); also the name the dialog
  // starts with.
  std::string FileName;
  // OFN_* flags given to the system's dialog.
  DWORD Options = 0;
};

// The system's file-open dialog (GetOpenFileNameW).
bool ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner);

class TSaveDialog {
 public:
  // "Name|pattern|Name|pattern" as the filter list shows it.
  std::string Filter;
  // In: the name proposed; out: the full path chosen. Code page 1251.
  std::string FileName;
  // OFN_ flags (OFN_EXPLORER is always added). No default extension is
  // appended to a name typed without one.
  DWORD Options = 0;
  // With Unicode set, UnicodeFileName takes FileName's place, in and out:
  // a path of any characters (the automatic character set's).
  bool Unicode = false;
  std::u16string UnicodeFileName;
  // In: the filter shown first; out: the filter chosen (1-based).
  DWORD FilterIndex = 1;
};

// The system's dialog (GetSaveFileNameW).
bool ExecuteSaveDialog(TSaveDialog& Dialog, HWND Owner);

// The system's file-save or file-open dialog (GetSaveFileNameW,
// GetOpenFileNameW): Filter as "Name|pattern|...", FileName the name it
// starts with and, when the user confirmed, the full path chosen (both code
// page 1251), Options the OFN_ flags (OFN_EXPLORER is always added).
enum class TFileDialogKind { Save, Open };
bool RunFileDialog(std::string& FileName, const std::string& Filter, DWORD Options, HWND Owner, TFileDialogKind Kind);
// The same with a UTF-16 name and the filter index (1-based, in and out).
bool RunFileDialog(std::wstring& FileName, const std::string& Filter, DWORD Options, HWND Owner, TFileDialogKind Kind,
                   DWORD& FilterIndex);

// The printer and the copies; on OK the chosen printer's device context is
// kept (the driver makes the copies, PD_USEDEVMODECOPIESANDCOLLATE).
class TPrintDialog {
 public:
  TPrintDialog() = default;
  TPrintDialog(const TPrintDialog&) = delete;
  TPrintDialog& operator=(const TPrintDialog&) = delete;

  // PD_ flags besides PD_RETURNDC and PD_USEDEVMODECOPIESANDCOLLATE, which
  // the system's dialog always adds.
  DWORD Options = 0;
  // Where print jobs go: empty for the chosen printer's own port, else a
  // file (DOCINFO's lpszOutput). The system's dialog leaves it as it is.
  std::wstring OutputFile;

  // The device context of the printer chosen last; null before that. Owned
  // by the dialog until TakeDC.
  HDC DC() const { return FDC.Get(); }
  void SetDC(HDC Value);
  TUniqueDC TakeDC() { return std::move(FDC); }

 private:
  TUniqueDC FDC;
};

// The system's dialog (PrintDlgW).
bool ExecutePrintDialog(TPrintDialog& Dialog, HWND Owner);

}  // namespace Platform
