// The options dialog of unit VR_Options: TOptionsForm, the dialog that edits
// a TOptions object, its file-open dialog for the mail reader, and the
// arithmetic behind its controls.
//
// TOptions::Execute (VR_Options.h) is the one way to open it: it makes the
// dialog with the settings' system services, holds it as its OptionsForm
// while it is open, and brings an open one to the front instead of opening a
// second. This header is part of that unit and is included by VR_Options.h.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemServices.h"
#include "platform/win32/ComCtrls.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"
#include "settings/VR_TimeoutText.h"

class TOptions;

// --- What the controls show and store ------------------------------------------

// The interval scroll bar runs opposite to the number: position 0 is 120
// minutes, position 119 is one minute.
inline constexpr int IntervalMin = 1, IntervalMax = 120;
inline constexpr int IntervalBarMax = IntervalMax - IntervalMin;  // range 0..119
// The bar position of an interval, limited to the bar's range.
int IntervalToBarPosition(long long Interval);
int BarPositionToInterval(int Position);
// The bar position a scroll action leads to when the edit holds the number
// Typed: the up arrow asks for Typed + 1, the down arrow for Typed - 1,
// every other action for Typed itself; limited to the bar's range.
int IntervalScrollPosition(int Typed, Platform::TScrollCode Code);
// The stored interval: Value within 1..120.
int ClampInterval(int Value);

// A text without the leading and trailing spaces and control characters
// (every byte up to and including the space).
std::string TrimText(std::string_view Text);

// A character the key filter of the port and interval edits lets through:
// a digit or backspace.
bool IntervalKeyAllowed(char Key);

// The port check of the dialog: Text converts to an integer (the settings'
// reading rule) within 1..65535. A port of 0 is refused as well: the
// dialog's message asks for a number greater than zero.
bool ValidPortText(const std::string& Text);

// --- The dialog -----------------------------------------------------------------

// A group box that fills its background with the button face: the system's
// group box leaves its inside to the parent, and the controls made on it
// would stand on whatever was on the screen before.
class TFilledGroupBox : public Platform::TGroupBox {
 public:
  using Platform::TGroupBox::TGroupBox;

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

class TOptionsForm : public Platform::TForm {
 public:
  // Services: the input errors' message box and the reader's file-open
  // dialog.
  explicit TOptionsForm(Platform::TSystemServices& Services);

  // Fills the controls from Options, shows the dialog modally and returns
  // true when it was closed with OK (Options then holds the new settings and
  // has been saved).
  bool EditOptions(TOptions& Options);

  // The check box of ExtraGroup named BoxName; throws std::out_of_range for
  // none.
  Platform::TCheckBox& ExtraBox(std::string_view BoxName) const;

  // The controls, in tab order.
  TFilledGroupBox ServerGroup;
  Platform::TLabel HostLabel, UserLabel, PasswordLabel;
  Platform::TBevel ServerBevel;
  Platform::TLabel PortLabel, TimeoutLabel, TimeoutLabel2;
  Platform::TEdit HostEdit, UserEdit, PasswordEdit, PortEdit;
  Platform::TTrackBar TimeoutTrackBar;
  TFilledGroupBox CheckGroup;
  Platform::TCheckBox IntervalCheck;
  Platform::TEdit IntervalEdit;
  Platform::TScrollBar IntervalBar;
  Platform::TLabel IntervalLabel;
  Platform::TCheckBox StartupCheck, MessageBoxCheck, MessageBeepCheck, ShowReaderCheck;
  Platform::TLabel ReaderLabel;
  Platform::TEdit ReaderEdit;
  Platform::TButton ReaderButton;
  // Settings of ours, one check box a row, made from the table ExtraChecks
  // of VR_OptionsForm.cpp (top to bottom, also the tab order).
  TFilledGroupBox ExtraGroup;
  std::vector<std::unique_ptr<Platform::TCheckBox>> ExtraBoxes;
  // Ticked: STLS is required (Security 2); unticked: Security 1. A stored 0
  // or 3 shows unticked and stays as it is while the box is left so.
  Platform::TCheckBox& StlsCheck;
  Platform::TButton OKButton, CancelButton;

  Platform::TFileOpenDialog ReaderDialog;

 private:
  void OptionsToControls();
  void ControlsToOptions();
  bool CheckInput();
  // Shows an input error and moves the focus to Field (when it can take it).
  void InputError(UINT MessageId, Platform::TWinControl& Field);

  void IntervalCheckClick(Platform::TWinControl& Sender);
  void IntervalEditKeyPress(Platform::TWinControl& Sender, char& Key);
  void TimeoutTrackBarChange(Platform::TWinControl& Sender);
  void IntervalBarChange(Platform::TWinControl& Sender);
  void IntervalBarScroll(Platform::TWinControl& Sender, Platform::TScrollCode Code, int& ScrollPos);
  void ShowReaderCheckClick(Platform::TWinControl& Sender);
  void ReaderButtonClick(Platform::TWinControl& Sender);
  void OKButtonClick(Platform::TWinControl& Sender);

  Platform::TSystemServices& FServices;
  TOptions* FOptions = nullptr;  // not owned
};
