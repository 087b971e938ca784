// TVestrelForm: the status display (tray picture and tip, status bar) and
// the menu hints in the status bar.
#include "app/VR_Form.h"

#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"

std::string StatusIconName(int Code) {
  if (Code == -2) return "MBOX0E";
  if (Code == -1) return "MBOX0W";
  if (Code > 9) return "MBOX99";
  return "MBOX" + std::to_string(Code);
}

void TVestrelForm::SetStatus(const std::string& Text, int Code) {
  const std::string IconName = StatusIconName(Code);
  // At the size of the image stored in the resource, not stretched.
  HICON Icon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), Platform::ToWide(IconName).c_str(), IMAGE_ICON, 0, 0, LR_VGACOLOR));
  FStatusIcon = IconName;
  if (FTrayIcon) FTrayIcon->SetIconHandle(Icon);
  else if (Icon) DestroyIcon(Icon);
  SetStatusText(Text);
}

void TVestrelForm::SetStatusText(const std::string& Text) {
  FStatusText = Text;
  if (FStatusText.empty())
    FStatusText = FormatMessageText(LoadResString(IDS_STATUS_COUNT), {FMailBox ? FMailBox->Count() : 0});
  if (FTrayIcon) FTrayIcon->SetHint(FStatusText);
  StatusBar.SetSimpleText(FStatusText);
  // At once: a server request that follows keeps the loop busy.
  StatusBar.Repaint();
}

void TVestrelForm::AppHint(Platform::TApplication& Sender) {
  const std::string& Hint = Sender.Hint();
  if (!Hint.empty()) {
    StatusBar.SetSimplePanel(false);
    StatusBar.SetPanelText(0, Hint);
  } else {
    StatusBar.SetSimplePanel(true);
    StatusBar.SetSimpleText(FStatusText);
  }
}

void TVestrelForm::TrayIconPopup(TTrayIcon*, bool& AllowPopup) {
  AllowPopup = !FModal;
  if (FModal) {
    Platform::Application().Restore();
    Platform::Application().BringToFront();
  }
}

void TVestrelForm::ViewStatusBarItemClick(Platform::TMenuItem& Sender) { StatusBar.SetVisible(!Sender.Checked()); }
