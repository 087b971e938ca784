// TVestrelForm: the status display (tray picture and tip, status bar) and
// the menu hints in the status bar.
#include "app/VR_Form.h"

#include "app/VR_Notice.h"

#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"

HICON TVestrelForm::LoadStatusIcon(const std::string& IconName) const {
  // The image of the size the system uses for small icons (16 x 16 at 96
  // DPI, the 16-colour picture), so the shell never stretches one.
  const int Size = FTrayIcon ? FTrayIcon->SmallIconSize() : GetSystemMetrics(SM_CXSMICON);
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), Platform::ToWide(IconName).c_str(), IMAGE_ICON, Size, Size, LR_VGACOLOR));
}

void TVestrelForm::SetStatus(const std::string& Text, int Code) {
  const std::string IconName = StatusIconName(Code);
  Platform::TUniqueIcon Icon(LoadStatusIcon(IconName));
  FStatusIcon = IconName;
  // The fast check tells the shell the picture and the tip in one call (a
  // call costs the desktop a repaint of the tray): what the tray shows
  // after the status is the same.
  const std::string Shown = StatusTextOf(Text);
  if (FTrayIcon && FOptions && FOptions->FastCheck) {
    FTrayIcon->SetIconHandleAndHint(Icon.Release(), Shown);
  } else if (FTrayIcon) {
    FTrayIcon->SetIconHandle(Icon.Release());
  }
  SetStatusText(Shown);
}

std::string TVestrelForm::StatusTextOf(const std::string& Text) const {
  return Text.empty() ? FormatMessageText(LoadResString(IDS_STATUS_COUNT), {FMailBox ? FMailBox->Count() : 0}) : Text;
}

void TVestrelForm::SetStatusText(const std::string& Text) {
  FStatusText = StatusTextOf(Text);
  if (FTrayIcon) FTrayIcon->SetHint(FStatusText);
  StatusBar.SetSimpleText(FStatusText);
  // At once: a server request that follows keeps the loop busy.
  StatusBar.Repaint();
}

void TVestrelForm::ShowNewMailNotice(int Count, int Number) {
  if (!FTrayIcon || !FMailBox) return;
  // The list's own texts of the message's row: decoded and converted as
  // the list shows them.
  int Shown = -1;
  const int Index = FMailBox->IndexOfNumber(Number);
  if (Index >= 0) {
    for (int Row = 0; static_cast<std::size_t>(Row) < FList.Count() && Shown == -1; ++Row)
      if (RowData(Row) == Number) Shown = Row;
  }
  const std::string One = LoadResString(IDS_NEW_MAIL), Many = LoadResString(IDS_NEW_MAIL_MANY);
  if (FList.Unicode()) {
    // The automatic character set: the rows hold UTF-16, which no code
    // page can carry.
    const auto Wide = [](const std::string& Text) {
      const std::wstring W = Platform::ToWide(Text);
      return std::u16string(W.begin(), W.end());
    };
    const TUnicodeNewMailNotice Notice = NewMailNotice(Count, RowUnicodeText(Shown, 0).value_or(u""),
                                                       RowUnicodeText(Shown, 1).value_or(u""), Wide(One), Wide(Many));
    FTrayIcon->ShowNotice(Notice.Title, Notice.Text);
    return;
  }
  const TNewMailNotice Notice = NewMailNotice(Count, RowText(Shown, 0), RowText(Shown, 1), One, Many);
  FTrayIcon->ShowNotice(Notice.Title, Notice.Text);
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
