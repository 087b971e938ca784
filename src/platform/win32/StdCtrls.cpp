// The standard controls.
#include "platform/win32/StdCtrls.h"

#include <algorithm>

#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Grows the window to the right (and down) so that its client area is at
// least ClientWidth (and ClientHeight) pixels.
void WidenClient(HWND Window, int ClientWidth, int ClientHeight = 0) {
  // Adds what the client area lacks to the outer size, so borders keep their thickness: a client
  // width of 80 in a window of 84, asked for 100, makes the window 104. It never shrinks a window,
  // and leaves one that is large enough untouched.
  RECT Client{}, Outer{};
  GetClientRect(Window, &Client);
  const int Wider = std::max(0, ClientWidth - static_cast<int>(Client.right));
  const int Taller = std::max(0, ClientHeight - static_cast<int>(Client.bottom));
  if (!Wider && !Taller) return;
  GetWindowRect(Window, &Outer);
  SetWindowPos(Window, nullptr, 0, 0, Outer.right - Outer.left + Wider, Outer.bottom - Outer.top + Taller,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Room beside a caption, in 96-DPI pixels: the static control drops a last
// character that fits only just; a button's text keeps off its edges; a
// check box's text stands right of the box (13) and a gap.
constexpr int LabelSpare = 4;
constexpr int ButtonSpare = 8;
constexpr int CheckSpare = 13 + 6;

}  // namespace

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TWinControl& Parent, std::string_view Caption) : TWinControl(&Parent) {
  CreateSystemControl(L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP);
  SetCaption(Caption);
}

void TLabel::SetWordWrap(bool Value) {
  FWordWrap = Value;
  // The type bits hold one number, not separate flags, so the old type must be cleared before the
  // new one is put in.
  const DWORD S = (Style() & ~static_cast<DWORD>(SS_TYPEMASK)) | (Value ? SS_LEFT : SS_LEFTNOWORDWRAP);
  SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(S));
  Invalidate();
}

void TLabel::SetAutoSize(bool Value) {
  FAutoSize = Value;
  AdjustSize();
}

void TLabel::SetText(std::string_view Value) {
  // The base sets the text first, because AdjustSize reads it back through Text().
  TWinControl::SetText(Value);
  AdjustSize();
}

void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  const std::wstring W = ToWide(Text());
  TWindowDC Screen(nullptr);
  // Declared after the device context, so the old font is selected back before the context is
  // released.
  TSelectObject Select(Screen.Get(), FontHandle());
  // Wrapped text keeps the label's present width as its limit and only the height is found; a
  // single line starts from 0 and DrawTextW widens the rectangle to the text.
  RECT R{0, 0, FWordWrap ? PixelRect().right - PixelRect().left : 0, 0};
  UINT Format = DT_CALCRECT | DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(Screen.Get(), W.c_str(), static_cast<int>(W.size()), &R, Format);
  SetWindowPos(Handle(), nullptr, 0, 0, R.right - R.left, R.bottom - R.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::FitText() {
  // A self-sizing label already takes its size from its text in AdjustSize.
  if (LaidOutAsWritten() || FAutoSize) return;
  const std::wstring W = ToWide(Text());
  if (W.empty()) return;
  // Without SS_NOPREFIX an ampersand marks the underlined letter and takes no width, so measuring
  // has to follow the label's style.
  const UINT Format = (Style() & SS_NOPREFIX) ? DT_NOPREFIX : 0;
  const int Single = MeasureText(W, Format) + Scale(LabelSpare);
  if (!FWordWrap) {
    WidenClient(Handle(), Single);
    return;
  }
  // Wrapped: as wide as it takes for the lines to fit its height, within
  // its parent; when even that takes more lines (a font whose height grew
  // by more than the DPI), as many lines taller.
  RECT Client{}, Area{};
  GetClientRect(Handle(), &Client);
  GetClientRect(GetParent(Handle()), &Area);
  const RECT Own = PixelRect();
  // The present width plus the room up to the parent's right edge, but no more than a single line
  // needs. With a client width of 100, a right edge at 110 and a parent 300 wide, the limit is
  // 290; a line of 250 lowers it to 250. It never falls below the present width.
  const int Widest = std::max(static_cast<int>(Client.right),
                              std::min(Single, static_cast<int>(Client.right + Area.right - Own.right)));
  int Least = 0;
  MeasureText(W, Format, Widest, &Least);
  // Least is the height needed at the greatest width. Where that exceeds the label's own height,
  // it becomes the goal, as no allowed width does better.
  const int Target = std::max(static_cast<int>(Client.bottom), Least);
  // Tries widths from the present one upwards and stops at the first that fits. The last step is
  // cut to Widest, where the loop ends whatever the height: from 100 to 110 in steps of 4 it tries
  // 100, 104, 108, 110.
  for (int Width = Client.right;; Width = std::min(Widest, Width + Scale(4))) {
    int Height = 0;
    MeasureText(W, Format, Width, &Height);
    if (Height <= Target || Width >= Widest) {
      WidenClient(Handle(), Width, Height);
      return;
    }
  }
}

int TLabel::CaptionWidth() const {
  // The bare text, without LabelSpare, converted from the window's pixels by its DPI.
  return ScaleFromUp(MeasureText(ToWide(Text()), (Style() & SS_NOPREFIX) ? DT_NOPREFIX : 0), Dpi());
}

bool TLabel::DoAccelerator() {
  // A label takes no focus itself; without a control that can, the key counts as not handled.
  if (!FocusControl || !FocusControl->CanFocus()) return false;
  FocusControl->SetFocus();
  return true;
}

// ---------------------------------------------------------------- TButton

TButton::TButton(TWinControl& Parent, std::string_view Caption) : TWinControl(&Parent) {
  CreateSystemControl(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON);
  SetCaption(Caption);
}

void TButton::SetDefault(bool Value) {
  if (TForm* Form = ParentForm()) {
    if (Value) Form->SetDefaultButton(this);
    else if (Form->DefaultButton() == this) Form->SetDefaultButton(nullptr);
  }
}

bool TButton::Default() const {
  const TForm* Form = ParentForm();
  return Form && Form->DefaultButton() == this;
}

// Works as SetDefault does, on the form's other role; one button may hold both.
void TButton::SetCancel(bool Value) {
  if (TForm* Form = ParentForm()) {
    if (Value) Form->SetCancelButton(this);
    else if (Form->CancelButton() == this) Form->SetCancelButton(nullptr);
  }
}

bool TButton::Cancel() const {
  const TForm* Form = ParentForm();
  return Form && Form->CancelButton() == this;
}

void TButton::Click() {
  // Set before OnClick runs, so the handler finds the form's result in place and can still change
  // it.
  if (ModalResult != mrNone)
    if (TForm* Form = ParentForm()) Form->SetModalResult(ModalResult);
  if (OnClick) OnClick(*this);
}

void TButton::FitText() {
  if (LaidOutAsWritten()) return;
  const std::wstring W = ToWide(Text());
  if (!W.empty()) WidenClient(Handle(), MeasureText(W) + Scale(ButtonSpare));
}

bool TButton::DoAccelerator() {
  SetFocus();
  // Calls Click directly, since setting the focus by itself presses nothing.
  Click();
  return true;
}

bool TButton::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  // The click comes as a WM_COMMAND sent to the parent and handed back here; other notifications
  // go on to the base class.
  if (Msg == WM_COMMAND && HIWORD(WParam) == BN_CLICKED) {
    Click();
    Result = 0;
    return true;
  }
  return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TWinControl& Parent, std::string_view Caption) : TWinControl(&Parent) {
  // Not an automatic check box: the state changes in one place, SetChecked.
  CreateSystemControl(L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_CHECKBOX);
  SetCaption(Caption);
}

// The state is kept in the control alone, so there is no copy to fall out of step.
bool TCheckBox::Checked() const { return Perform(BM_GETCHECK) == BST_CHECKED; }

void TCheckBox::SetChecked(bool Value) {
  // OnClick follows a real change, whether by mouse, key or code. A handler that sets the same
  // state again ends here instead of calling itself.
  if (Value == Checked()) return;
  Perform(BM_SETCHECK, Value ? BST_CHECKED : BST_UNCHECKED);
  if (OnClick) OnClick(*this);
}

void TCheckBox::FitText() {
  if (LaidOutAsWritten()) return;
  const std::wstring W = ToWide(Text());
  if (!W.empty()) WidenClient(Handle(), MeasureText(W) + Scale(CheckSpare));
}

bool TCheckBox::DoAccelerator() {
  SetFocus();
  SetChecked(!Checked());
  return true;
}

bool TCheckBox::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == BN_CLICKED) {
    // The control does not toggle by itself, so its mark moves only through this call.
    SetChecked(!Checked());
    Result = 0;
    return true;
  }
  return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
}

// ---------------------------------------------------------------- TEdit, TMemo

TEdit::TEdit(TWinControl& Parent) : TEdit(Parent, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE) {}

TEdit::TEdit(TWinControl& Parent, DWORD Style, DWORD ExStyle) : TWinControl(&Parent) {
  CreateSystemControl(L"EDIT", Style, ExStyle);
}

void TEdit::SetPasswordChar(char Char) {
  // Through unsigned char, so that a character above 127 is not sign-extended: 0x95 stays 0x95. 0
  // shows the text in clear.
  Perform(EM_SETPASSWORDCHAR, Char ? static_cast<WPARAM>(static_cast<unsigned char>(Char)) : 0);
  Invalidate();
}

// For the control 0 means its largest limit, not an empty edit, and a negative Length is turned
// into that.
void TEdit::SetMaxLength(int Length) { Perform(EM_LIMITTEXT, static_cast<WPARAM>(std::max(Length, 0))); }
void TEdit::SetReadOnly(bool Value) { Perform(EM_SETREADONLY, Value ? TRUE : FALSE); }
void TEdit::SelectAll() { Perform(EM_SETSEL, 0, -1); }

int TEdit::SelStart() const {
  DWORD Start = 0, End = 0;
  // Read through the pointers because the message's return value has only 16 bits for each
  // position.
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
  return static_cast<int>(Start);
}

int TEdit::SelLength() const {
  DWORD Start = 0, End = 0;
  Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&Start), reinterpret_cast<LPARAM>(&End));
  // End is the position after the last selected character: 3 and 7 give a length of 4.
  return static_cast<int>(End - Start);
}

bool TEdit::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_COMMAND && HIWORD(WParam) == EN_CHANGE) {
    if (OnChange) OnChange(*this);
    Result = 0;
    return true;
  }
  return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
}

TMemo::TMemo(TWinControl& Parent)
    : TEdit(Parent,
            WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                ES_WANTRETURN | ES_NOHIDESEL,
            WS_EX_CLIENTEDGE) {
  Perform(EM_SETLIMITTEXT, 0);  // as much as the system allows
}

// WM_COPY takes the selection only; call SelectAll first to copy the whole text.
void TMemo::CopyToClipboard() { Perform(WM_COPY); }

// ---------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(TWinControl& Parent, std::string_view Caption) : TWinControl(&Parent) {
  // A control parent, so that Tab walks into it.
  CreateSystemControl(L"BUTTON", WS_VISIBLE | BS_GROUPBOX | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
  SetCaption(Caption);
}

LRESULT TGroupBox::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  // Painted here in the dialog colour, as a group box leaves its inside unpainted; 1 tells the
  // system that the background is done.
  if (Msg == WM_ERASEBKGND) {
    RECT R{};
    GetClientRect(Handle(), &R);
    FillRect(reinterpret_cast<HDC>(WParam), &R, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}

// ---------------------------------------------------------------- TScrollBar

TScrollBar::TScrollBar(TWinControl& Parent, TScrollBarKind Kind) : TWinControl(&Parent) {
  CreateSystemControl(L"SCROLLBAR", WS_VISIBLE | (Kind == TScrollBarKind::Vertical ? SBS_VERT : SBS_HORZ));
  Apply();
}

void TScrollBar::Apply() {
  SCROLLINFO Info{};
  Info.cbSize = sizeof(Info);
  // SIF_DISABLENOSCROLL greys the bar when there is nothing to scroll, where it would otherwise be
  // hidden.
  Info.fMask = SIF_RANGE | SIF_POS | SIF_DISABLENOSCROLL;
  Info.nMin = FMin;
  Info.nMax = FMax;
  Info.nPos = FPosition;
  SetScrollInfo(Handle(), SB_CTL, &Info, TRUE);
}

void TScrollBar::SetRange(int Min, int Max) {
  FMin = Min;
  // A Max below Min gives a range of the single value Min, which also keeps the bounds valid for
  // std::clamp.
  FMax = std::max(Min, Max);
  const int Old = FPosition;
  FPosition = std::clamp(FPosition, FMin, FMax);
  Apply();
  // A narrower range can move the position: 80 in a new range of 0..50 becomes 50 and raises
  // OnChange, after the control has been updated.
  if (FPosition != Old && OnChange) OnChange(*this);
}

void TScrollBar::SetPosition(int Value) {
  // Limited before the comparison, so pushing past an end that is already reached changes nothing
  // and raises nothing.
  Value = std::clamp(Value, FMin, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  Apply();
  if (OnChange) OnChange(*this);
}

bool TScrollBar::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg != WM_VSCROLL && Msg != WM_HSCROLL) return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
  TScrollCode Code = TScrollCode::EndScroll;
  int Pos = FPosition;
  switch (LOWORD(WParam)) {
    case SB_LINEUP:
      Code = TScrollCode::LineUp;
      Pos -= SmallChange;
      break;
    case SB_LINEDOWN:
      Code = TScrollCode::LineDown;
      Pos += SmallChange;
      break;
    case SB_PAGEUP:
      Code = TScrollCode::PageUp;
      Pos -= LargeChange;
      break;
    case SB_PAGEDOWN:
      Code = TScrollCode::PageDown;
      Pos += LargeChange;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      Code = LOWORD(WParam) == SB_THUMBTRACK ? TScrollCode::Track : TScrollCode::Position;
      SCROLLINFO Info{};
      Info.cbSize = sizeof(Info);
      Info.fMask = SIF_TRACKPOS;
      // The message carries only 16 bits of the position, so 70000 would arrive as 4464; nTrackPos
      // has all 32. The message's value serves only when the query fails.
      Pos = GetScrollInfo(Handle(), SB_CTL, &Info) ? Info.nTrackPos : static_cast<short>(HIWORD(WParam));
      break;
    }
    case SB_TOP:
      Code = TScrollCode::Top;
      Pos = FMin;
      break;
    case SB_BOTTOM:
      Code = TScrollCode::Bottom;
      Pos = FMax;
      break;
    // Any other code, such as the end of a scroll, keeps the present position: OnScroll hears of
    // it and SetPosition finds no change.
    default: break;
  }
  // Runs before the position is stored and with Pos not yet limited: a line up at 0 with a
  // SmallChange of 1 reports -1. SetPosition then limits it and raises OnChange if it moved.
  if (OnScroll) OnScroll(*this, Code, Pos);
  SetPosition(Pos);
  Result = 0;
  return true;
}

}  // namespace Platform
