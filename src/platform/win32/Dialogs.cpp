// TFileOpenDialog, TSaveDialog and TPrintDialog.
#include "platform/win32/Dialogs.h"

#include <algorithm>

#include "platform/win32/Text.h"

namespace Platform {

// Runs the system's modal file and print dialogs and carries the answer back to the caller. Both
// file dialogs end in the wide RunFileDialog, which builds the filter list and the path buffer;
// the code around it converts names on the way in and out. The caller's name and filter index
// change only when the user confirmed. A print dialog's answer is a device context, handed to the
// component through SetDC.
bool RunFileDialog(std::string& FileName, const std::string& FilterList, DWORD Options, HWND Owner,
                   TFileDialogKind Kind) {
  std::wstring Wide = ToWide(FileName);
  DWORD FilterIndex = 1;
  if (!RunFileDialog(Wide, FilterList, Options, Owner, Kind, FilterIndex)) return false;
  FileName = FromWide(Wide);
  return true;
}

bool RunFileDialog(std::wstring& FileName, const std::string& FilterList, DWORD Options, HWND Owner,
                   TFileDialogKind Kind, DWORD& FilterIndex) {
  // "Name|pattern|..." becomes the system's "Name\0pattern\0...\0\0".
  std::wstring Filter = ToWide(FilterList);
  std::replace(Filter.begin(), Filter.end(), L'|', L'\0');
  // An empty string ends the list: "Text|*.txt" becomes "Text\0*.txt\0\0".
  Filter.append(2, L'\0');
  // Room for the longest path the system can give.
  std::wstring Name(32768, L'\0');
  // A longer start name is cut to 32767 characters, so that the zero-filled buffer still ends with
  // a null.
  const std::wstring Start = FileName.substr(0, Name.size() - 1);
  Start.copy(Name.data(), Start.size());

  OPENFILENAMEW Info{};
  Info.lStructSize = sizeof(Info);
  Info.hwndOwner = Owner;
  Info.lpstrFilter = Filter.c_str();
  Info.nFilterIndex = FilterIndex;
  Info.lpstrFile = Name.data();
  Info.nMaxFile = static_cast<DWORD>(Name.size());
  Info.Flags = Options | OFN_EXPLORER;
  if (!(Kind == TFileDialogKind::Save ? GetSaveFileNameW(&Info) : GetOpenFileNameW(&Info))) return false;
  // Up to the first null only, without the buffer's unused rest.
  FileName = Name.c_str();
  FilterIndex = Info.nFilterIndex;
  return true;
}

bool ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner) {
  return RunFileDialog(Dialog.FileName, Dialog.Filter, Dialog.Options, Owner, TFileDialogKind::Open);
}

bool ExecuteSaveDialog(TSaveDialog& Dialog, HWND Owner) {
  std::wstring Name = Dialog.Unicode ? std::wstring(Dialog.UnicodeFileName.begin(), Dialog.UnicodeFileName.end())
                                     : ToWide(Dialog.FileName);
  if (!RunFileDialog(Name, Dialog.Filter, Dialog.Options, Owner, TFileDialogKind::Save, Dialog.FilterIndex))
    return false;
  if (Dialog.Unicode) Dialog.UnicodeFileName.assign(Name.begin(), Name.end());
  else Dialog.FileName = FromWide(Name);
  return true;
}

void TPrintDialog::SetDC(HDC Value) {
  if (Value != FDC.Get()) FDC.Reset(Value);
}

bool ExecutePrintDialog(TPrintDialog& Dialog, HWND Owner) {
  PRINTDLGW Info{};
  Info.lStructSize = sizeof(Info);
  Info.hwndOwner = Owner;
  Info.Flags = Dialog.Options | PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE;
  Info.nCopies = 1;
  const BOOL Ok = PrintDlgW(&Info);
  // The system allocates these two blocks for the caller; they are taken over before Ok is tested,
  // so that both returns release them.
  const TUniqueGlobal DevMode(Info.hDevMode), DevNames(Info.hDevNames);
  if (!Ok) return false;
  Dialog.SetDC(Info.hDC);
  return Info.hDC != nullptr;
}

}  // namespace Platform
