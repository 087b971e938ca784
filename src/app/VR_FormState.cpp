// TVestrelForm: the window's place, size and state, the list's sort and
// character set, the status bar and the column widths, kept across runs in
// the settings' registry key.
#include <cstdio>

#include "app/VR_Form.h"
#include "platform/win32/Registry.h"
#include "resources/VR_Strings.h"

namespace {

std::string ColumnValueName(int Index) {
  char Name[24];
  std::snprintf(Name, sizeof(Name), "Column%d", Index);
  return Name;
}

}  // namespace

void TVestrelForm::LoadWindowState() {
  FStateLoaded = true;
  Platform::TRegistry Registry(HKEY_CURRENT_USER, LoadResString(IDS_REG_BAD_TYPE));
  Registry.OpenKey(FKeyPath, true);  // when it fails, every value reads as missing
  // Each value defaults to what the window has at that moment.
  const RECT R = BoundsRect();
  const int Left = ReadIntegerValue(Registry, "Left", R.left);
  SetBounds(Left, R.top, R.right - R.left, R.bottom - R.top);
  const int Top = ReadIntegerValue(Registry, "Top", R.top);
  SetBounds(Left, Top, R.right - R.left, R.bottom - R.top);
  const int Width = ReadIntegerValue(Registry, "Width", R.right - R.left);
  SetBounds(Left, Top, Width, R.bottom - R.top);
  const int Height = ReadIntegerValue(Registry, "Height", R.bottom - R.top);
  SetBounds(Left, Top, Width, Height);
  FPendingState = ReadIntegerValue(Registry, "State", WindowState());
  FStatePending = true;
  if (IsWindowVisible(Handle())) ApplyWindowState();

  FSortColumn = ReadIntegerValue(Registry, "SortColumn", 0);
  FSortDirect = ReadIntegerValue(Registry, "SortDirect", -1);
  FCharSet = ReadIntegerValue(Registry, "CharSet", -1);
  StatusBar.SetVisible(ReadIntegerValue(Registry, "StatusBar", 1) != 0);
  for (int I = 0; I < MailView.ColumnCount(); ++I)
    MailView.SetColumnWidth(I, ReadIntegerValue(Registry, ColumnValueName(I).c_str(), MailView.ColumnWidth(I)));
}

void TVestrelForm::SaveWindowState() {
  Platform::TRegistry Registry;
  if (!Registry.OpenKey(FKeyPath, true)) return;
  const RECT Normal = NormalRect();
  Registry.WriteString("Left", std::to_string(Normal.left));
  Registry.WriteString("Top", std::to_string(Normal.top));
  // The size in 96-DPI pixels, the place in the screen's.
  Registry.WriteString("Width", std::to_string(Unscale(Normal.right - Normal.left)));
  Registry.WriteString("Height", std::to_string(Unscale(Normal.bottom - Normal.top)));
  Registry.WriteString("State", std::to_string(WindowState()));
  Registry.WriteString("SortColumn", std::to_string(FSortColumn));
  Registry.WriteString("SortDirect", std::to_string(FSortDirect));
  Registry.WriteString("CharSet", std::to_string(FCharSet));
  Registry.WriteString("StatusBar", StatusBar.Visible() ? "1" : "0");
  for (int I = 0; I < MailView.ColumnCount(); ++I)
    Registry.WriteString(ColumnValueName(I), std::to_string(MailView.ColumnWidth(I)));
}

int TVestrelForm::WindowState() const {
  if (FStatePending) return FPendingState;
  if (Minimized()) return 1;
  if (Maximized()) return 2;
  return 0;
}

void TVestrelForm::ApplyWindowState() {
  if (!FStatePending) return;
  FStatePending = false;
  if (FPendingState == 2) ShowMaximized();
  else if (FPendingState == 1) ShowMinimized();
}

void TVestrelForm::HandleDestroy() {
  if (FStateLoaded) SaveWindowState();
}
