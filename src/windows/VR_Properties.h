// VR_Properties: the properties window, a small modal dialog that shows the
// header block of one message under its subject, both as received (no code
// page conversion).
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/ComCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"

namespace VR_Properties {

// The window class of the dialog.
inline constexpr const wchar_t* PropertiesFormClass = L"TPropertiesForm";

// Where the dialog goes: 20 pixels right of and below the main window's
// top-left corner, then kept inside the work area, with no margin at the
// sides and 5 pixels at the top and bottom. The second test of each pair
// wins, so a dialog larger than the work area meets its right (bottom)
// limit.
POINT DialogPlace(POINT MainTopLeft, SIZE Dialog, const RECT& WorkArea);

// The dialog "PropertiesForm": client area 354 x 414, fixed dialog border,
// caption "Свойства" until ShowMessageProperties sets the subject.
class TPropertiesForm : public Platform::TForm {
 public:
  TPropertiesForm();

  Platform::TPageControl PropertiesPage;
  Platform::TTabSheet PropertiesSheet;
  Platform::TLabel HeadersLabel;
  Platform::TMemo HeadersMemo;
  Platform::TButton OKButton;
  Platform::TButton CancelButton;

  // Places the dialog by DialogPlace against the main window and the
  // system's work area (run by the constructor).
  void FormCreate(Platform::TForm& Sender);
  void HeadersMemoKeyDown(Platform::TWinControl& Sender, WORD& Key, Platform::TShiftState Shift);
};

// Shows the dialog modally for a message text (the header block from TOP or
// the whole source) and frees it when it closes.
void ShowMessageProperties(const std::string& Text);
// With Unicode (the automatic character set): the caption is the Unicode
// subject and the header block is shown with its values decoded and
// unfolded.
void ShowMessageProperties(const std::string& Text, bool Unicode);

}  // namespace VR_Properties
