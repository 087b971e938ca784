// The properties window.
#include "windows/VR_Properties.h"

#include <memory>

#include "mail/VR_CharSet.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_Mail.h"
#include "platform/win32/Application.h"
#include "resources/VR_Strings.h"

namespace VR_Properties {

using namespace Platform;

POINT DialogPlace(POINT MainTopLeft, SIZE Dialog, const RECT& WorkArea) {
  // In 64 bits: a main window far off the screen cannot overflow the sums.
  long long X = static_cast<long long>(MainTopLeft.x) + 20;
  if (X < WorkArea.left) X = WorkArea.left;
  // This runs after the left limit and can push X back below it: a dialog 900 wide in a work area
  // from 0 to 800 ends at X = -100.
  if (X + Dialog.cx > WorkArea.right) X = static_cast<long long>(WorkArea.right) - Dialog.cx;
  long long Y = static_cast<long long>(MainTopLeft.y) + 20;
  if (Y < static_cast<long long>(WorkArea.top) + 5) Y = static_cast<long long>(WorkArea.top) + 5;
  // With a bottom of 1040, a main window at 700 and a dialog 450 high, Y starts at 720; 1170
  // passes 1035, so Y becomes 585.
  if (Y + Dialog.cy > static_cast<long long>(WorkArea.bottom) - 5)
    Y = static_cast<long long>(WorkArea.bottom) - 5 - Dialog.cy;
  return POINT{static_cast<LONG>(X), static_cast<LONG>(Y)};
}

// Members are built in the header's order, not this list's: the page control has to come before
// the sheet made on it, and the sheet before the label and memo.
TPropertiesForm::TPropertiesForm()
    : TForm(TBorderStyle::Dialog, PropertiesFormClass),
      PropertiesPage(*this),
      PropertiesSheet(PropertiesPage, LoadResString(IDS_PROP_SHEET)),
      HeadersLabel(PropertiesSheet, LoadResString(IDS_PROP_HEADERS_LABEL)),
      HeadersMemo(PropertiesSheet),
      OKButton(*this, LoadResString(IDS_OPT_OK)),
      CancelButton(*this, LoadResString(IDS_OPT_CANCEL)) {
  Name = "PropertiesForm";
  SetCaption(LoadResString(IDS_PROP_CAPTION));
  SetClientSize(354, 414);

  PropertiesPage.Name = "PropertiesPage";
  PropertiesPage.SetBounds(6, 8, 340, 366);
  PropertiesPage.SetTabStop(false);
  PropertiesPage.SetActivePage(&PropertiesSheet);
  PropertiesSheet.Name = "PropertiesSheet";
  HeadersLabel.Name = "HeadersLabel";
  HeadersLabel.SetBounds(12, 8, 308, 16);
  HeadersMemo.Name = "HeadersMemo";
  HeadersMemo.SetBounds(12, 28, 308, 295);
  HeadersMemo.SetReadOnly(true);
  // A read-only edit would take the dialog colour: keep the window's.
  HeadersMemo.SetColor(TColor::Window);
  // The handler captures this, which stays valid for it because the memo is a member of the form.
  HeadersMemo.OnKeyDown = [this](TWinControl& Sender, WORD& Key, TShiftState Shift) {
    HeadersMemoKeyDown(Sender, Key, Shift);
  };
  OKButton.Name = "OKButton";
  OKButton.SetBounds(190, 383, 75, 23);
  OKButton.ModalResult = mrOk;
  OKButton.SetDefault(true);
  CancelButton.Name = "CancelButton";
  CancelButton.SetBounds(271, 383, 75, 23);
  CancelButton.ModalResult = mrCancel;
  CancelButton.SetCancel(true);

  // Runs last because it measures the window with ScreenRect, and the size is only final after
  // SetClientSize above.
  FormCreate(*this);
}

void TPropertiesForm::FormCreate(TForm&) {
  RECT WorkArea{};
  // When the work area cannot be read, the whole primary screen stands in for it.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &WorkArea, 0)) {
    WorkArea = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  // Without a main window the dialog goes to the work area's corner.
  POINT Main{WorkArea.left - 20, WorkArea.top - 20};
  // The 20 taken off above cancels the 20 that DialogPlace adds, so X lands on the left edge while
  // Y still ends 5 pixels down.
  if (TForm* MainForm = Application().MainForm()) {
    const RECT R = MainForm->BoundsRect();
    Main = POINT{R.left, R.top};
  }
  const RECT Own = ScreenRect();  // screen pixels, as the work area
  const POINT At = DialogPlace(Main, SIZE{Own.right - Own.left, Own.bottom - Own.top}, WorkArea);
  MoveTo(At.x, At.y);
}

// Esc pressed in the memo closes the dialog from here. Clearing Key, which is passed by reference,
// tells the caller that the press is used up; other keys go through unchanged.
void TPropertiesForm::HeadersMemoKeyDown(TWinControl&, WORD& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  Key = 0;
  Close();
}

void ShowMessageProperties(const std::string& Text) {
  // Not owned by the application: freed here however the call ends.
  auto Form = std::make_unique<TPropertiesForm>();
  // As received, no code page conversion; raw where it cannot be decoded.
  Form->SetCaption(VR_Mail::ShownHeaderValue(Text, "Subject:", VR_CharSet::CharSetNone));
  Form->HeadersMemo.SetText(VR_Mail::HeaderBlock(Text));
  Form->ShowModal();
}

void ShowMessageProperties(const std::string& Text, bool Unicode) {
  if (!Unicode) {
    ShowMessageProperties(Text);
    return;
  }
  // The unique_ptr frees the form on return and also when decoding or ShowModal throws.
  auto Form = std::make_unique<TPropertiesForm>();
  Form->SetUnicodeText(VR_HeaderText::HeaderText(Text, "Subject:"));
  Form->HeadersMemo.SetUnicodeText(VR_HeaderText::DecodedHeaderBlock(Text));
  Form->ShowModal();
}

}  // namespace VR_Properties
