// The standard controls of the program's dialogs, each a subclassed system
// control: TLabel, TButton, TCheckBox, TEdit, TMemo, TGroupBox, TScrollBar.
//
// Their notifications come back to them from the parent (HandleReflected):
// a button's click, a check box's toggle, an edit's change, a scroll bar's
// scrolling. Events are std::function members set by the owner; Sender is
// the control itself.
//
// Check boxes raise OnClick whenever their state changes, from the user or
// from SetChecked; a scroll bar raises OnChange whenever its position
// changes, from the user or from SetPosition.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/Control.h"
#include "platform/win32/Forms.h"

namespace Platform {

using TNotifyEvent = std::function<void(TWinControl& Sender)>;

// A static text. Its caption's accelerator ("&x") focuses FocusControl.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TWinControl& Parent, std::string_view Caption = {});
  TWinControl* FocusControl = nullptr;
  // Word wrap is off unless set: the text is one line, cut at the right.
  void SetWordWrap(bool Value);
  bool WordWrap() const { return FWordWrap; }
  // With automatic sizing the label takes the size of its caption in its
  // font whenever the caption changes (with word wrap: keeping its width).
  void SetAutoSize(bool Value);
  void AdjustSize();
  void SetText(std::string_view Value) override;
  bool DoAccelerator() override;
  // The caption's width in its font, in 96-DPI pixels (rounded up).
  int CaptionWidth() const;

 protected:
  void FitText() override;

 private:
  bool FWordWrap = false;
  bool FAutoSize = false;
};

// A push button. Clicking it sets the form's modal result to ModalResult
// (when that is not mrNone), then runs OnClick. The default button is
// clicked by Enter (unless another push button has the focus), the cancel
// button by Esc.
class TButton : public TWinControl {
 public:
  explicit TButton(TWinControl& Parent, std::string_view Caption = {});
  int ModalResult = mrNone;
  TNotifyEvent OnClick;
  void SetDefault(bool Value);
  bool Default() const;
  void SetCancel(bool Value);
  bool Cancel() const;
  // What a click by the user does.
  void Click();
  bool DoAccelerator() override;

 protected:
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  void FitText() override;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TWinControl& Parent, std::string_view Caption = {});
  bool Checked() const;
  // Raises OnClick when the state changes.
  void SetChecked(bool Value);
  TNotifyEvent OnClick;
  bool DoAccelerator() override;

 protected:
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  void FitText() override;
};

// A single-line edit. Typed characters pass OnKeyPress (of TWinControl)
// first, so it can serve as a key filter.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TWinControl& Parent);
  // Shows every character as Char; 0 shows the text.
  void SetPasswordChar(char Char);
  // At most Length characters from the keyboard (0: no limit); texts set by
  // the program are not cut.
  void SetMaxLength(int Length);
  void SetReadOnly(bool Value);
  void SelectAll();
  int SelStart() const;
  int SelLength() const;
  TNotifyEvent OnChange;

 protected:
  TEdit(TWinControl& Parent, DWORD Style, DWORD ExStyle);
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
};

// A multi-line text area with both scroll bars and no word wrap. Lines are
// separated by CR LF.
class TMemo : public TEdit {
 public:
  explicit TMemo(TWinControl& Parent);
  // Copies the selection to the clipboard.
  void CopyToClipboard();
};

// A frame with a caption; controls made with it as parent sit inside it,
// their positions relative to it.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TWinControl& Parent, std::string_view Caption = {});

 protected:
  // The system's group box leaves its inside unpainted; as a parent of its
  // controls it must paint it.
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;
};

enum class TScrollBarKind { Horizontal, Vertical };
enum class TScrollCode { LineUp, LineDown, PageUp, PageDown, Position, Track, Top, Bottom, EndScroll };

class TScrollBar : public TWinControl {
 public:
  TScrollBar(TWinControl& Parent, TScrollBarKind Kind);
  void SetRange(int Min, int Max);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // Limits Value to Min..Max; raises OnChange when the position changes.
  void SetPosition(int Value);
  int SmallChange = 1;
  int LargeChange = 1;
  TNotifyEvent OnChange;
  // Every scroll action, before the bar moves: ScrollPos holds the position
  // the action would give and may be changed.
  std::function<void(TWinControl& Sender, TScrollCode Code, int& ScrollPos)> OnScroll;

 protected:
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;

 private:
  void Apply();
  int FMin = 0, FMax = 100, FPosition = 0;
};

}  // namespace Platform
