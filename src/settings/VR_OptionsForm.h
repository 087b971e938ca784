// The options dialog of unit VR_Options: TOptionsForm, the dialog that edits
// a TOptions object, its file-open dialog for the mail reader, and the
// arithmetic behind its controls.
//
// TOptions::Execute (VR_Options.h) is the one way to open it: it makes the
// dialog, names it in OptionsForm while it is open, and brings the open one
// to the front instead of opening a second. This header is part of that
// unit and is included by VR_Options.h.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/ComCtrls.h"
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

// --- The file-open dialog --------------------------------------------------------

// A file-open dialog: the system's, or whatever FileOpenDialogProc puts in
// its place (tests answer it without a window).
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
  // Runs the dialog over Owner; true when the user picked a file.
  bool Execute(HWND Owner);
};

using TFileOpenDialogProc = std::function<bool(TFileOpenDialog& Dialog, HWND Owner)>;
// The dialog behind TFileOpenDialog::Execute; by default ExecuteFileOpenDialog.
extern TFileOpenDialogProc FileOpenDialogProc;
// The system's file-open dialog (GetOpenFileNameW).
bool ExecuteFileOpenDialog(TFileOpenDialog& Dialog, HWND Owner);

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
  TOptionsForm();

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

  TFileOpenDialog ReaderDialog;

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

  TOptions* FOptions = nullptr;  // not owned
};

// The options dialog that is open at the moment, or nullptr.
extern TOptionsForm* OptionsForm;
