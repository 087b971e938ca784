// TForm.
#include "platform/win32/Forms.h"

#include <vector>

#include "platform/Cursor.h"
#include "platform/win32/Application.h"
#include "platform/win32/Menus.h"
#include "platform/win32/StdCtrls.h"

namespace Platform {

namespace {

// Disables the thread's visible, enabled top-level windows but one, and
// enables them again with itself.
class TWindowsDisabler {
 public:
  // Lists only windows that were enabled until now, so nested modal forms undo just their own
  // work. If A has disabled the main form and B then runs over A, B's list holds A alone, and the
  // main form stays disabled when B ends.
  explicit TWindowsDisabler(HWND Except) : FExcept(Except) {
    EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(this));
    for (HWND W : FWindows) EnableWindow(W, FALSE);
  }
  TWindowsDisabler(const TWindowsDisabler&) = delete;
  TWindowsDisabler& operator=(const TWindowsDisabler&) = delete;
  ~TWindowsDisabler() {
    // A listed window may have been destroyed in the meantime, hence the test of each handle.
    for (HWND W : FWindows)
      if (IsWindow(W)) EnableWindow(W, TRUE);
  }

 private:
  static BOOL CALLBACK Collect(HWND W, LPARAM Self) {
    auto* This = reinterpret_cast<TWindowsDisabler*>(Self);
    if (W != This->FExcept && IsWindowVisible(W) && IsWindowEnabled(W)) This->FWindows.push_back(W);
    return TRUE;
  }
  HWND FExcept;
  std::vector<HWND> FWindows;
};

// Searches depth first: a control comes before its own children, and they come before its next
// sibling. The first match wins; Parent itself is not compared. Null when no name matches.
TWinControl* FindByName(const TWinControl& Parent, std::string_view Name) {
  for (TWinControl* C : Parent.Controls()) {
    if (C->Name == Name) return C;
    if (TWinControl* Inner = FindByName(*C, Name)) return Inner;
  }
  return nullptr;
}

// A hidden or disabled control is passed over with everything inside it. A control that matches
// but declines in DoAccelerator does not end the search, so several controls can share a
// character. Char is expected in upper case, as PreTranslate delivers it.
bool ActOnAccelerator(const TWinControl& Parent, wchar_t Char) {
  for (TWinControl* C : Parent.Controls()) {
    if (!IsWindowVisible(C->Handle()) || !IsWindowEnabled(C->Handle())) continue;
    if (C->Accelerator() == Char && C->DoAccelerator()) return true;
    if (ActOnAccelerator(*C, Char)) return true;
  }
  return false;
}

}  // namespace

TForm::TForm(TBorderStyle Border, const wchar_t* WindowClass) : TWinControl(nullptr), FBorder(Border) {
  DWORD Style = 0, ExStyle = WS_EX_CONTROLPARENT;
  if (Border == TBorderStyle::Sizeable) {
    Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  } else {
    Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
    ExStyle |= WS_EX_DLGMODALFRAME;
  }
  // Owned by the application's window (no task bar button of its own); the
  // position is the system's default until the form sets one.
  CreateOwnWindow(WindowClass, Style, ExStyle, Application().Handle(), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, GetSysColorBrush(COLOR_BTNFACE));
  SetFont(Application().DefaultFont());
  if (Border == TBorderStyle::Sizeable) SetIcon(Application().Icon());
  Application().AddForm(*this);
}

TForm::~TForm() {
  Application().RemoveForm(*this);
  if (FMenu) {
    FMenu->DetachForm();
    // Destroying a window destroys the menu still assigned to it, so the menu is taken off while
    // the handle is valid.
    if (Handle()) ::SetMenu(Handle(), nullptr);
  }
}

void TForm::BecomeMain() {
  // The main form stands on the task bar by itself.
  LONG_PTR Ex = GetWindowLongPtrW(Handle(), GWL_EXSTYLE);
  SetWindowLongPtrW(Handle(), GWL_EXSTYLE, Ex | WS_EX_APPWINDOW);
}

// Width and Height are unscaled and mean the client area; the frame, the caption and one menu row
// are added. A menu has to be set before this call to be counted.
void TForm::SetClientSize(int Width, int Height) {
  RECT R{0, 0, Scale(Width), Scale(Height)};
  const DWORD ExStyle = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
  // The frame at the window's DPI where that is not the screen's (Windows
  // 10 1607 and later).
  using TAdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto AdjustForDpi = reinterpret_cast<TAdjustForDpi>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (AdjustForDpi && Dpi() != ScreenDpi()) AdjustForDpi(&R, Style(), FMenu ? TRUE : FALSE, ExStyle, Dpi());
  else AdjustWindowRectEx(&R, Style(), FMenu ? TRUE : FALSE, ExStyle);
  // The adjusted rectangle begins left of and above zero, so the outer size is the difference of
  // its edges.
  SetWindowPos(Handle(), nullptr, 0, 0, R.right - R.left, R.bottom - R.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::CenterOnScreen() {
  // Centres on the primary monitor: on a screen 1920 wide, a form 800 wide gets X = 960 - 400 =
  // 560.
  const RECT Own = PixelRect();
  const int X = GetSystemMetrics(SM_CXSCREEN) / 2 - (Own.right - Own.left) / 2;
  const int Y = GetSystemMetrics(SM_CYSCREEN) / 2 - (Own.bottom - Own.top) / 2;
  SetWindowPos(Handle(), nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
  if (!IsWindowVisible(Handle())) ShowWindow(Handle(), SW_SHOW);
  BringToFront();
}

void TForm::Hide() { ShowWindow(Handle(), SW_HIDE); }

void TForm::ShowMaximized() { ShowWindow(Handle(), SW_SHOWMAXIMIZED); }

void TForm::ShowMinimized() { ShowWindow(Handle(), SW_SHOWMINIMIZED); }

void TForm::Restore() { ShowWindow(Handle(), SW_RESTORE); }

RECT TForm::ScreenRect() const {
  RECT R{};
  GetWindowRect(Handle(), &R);
  return R;
}

// Gives the place the window returns to when restored, even while it is minimised or maximised.
RECT TForm::NormalRect() const {
  WINDOWPLACEMENT Placement{};
  Placement.length = sizeof(Placement);
  if (!GetWindowPlacement(Handle(), &Placement)) return BoundsRect();
  // The placement is in workspace coordinates, which differ from the screen's
  // by the place of the work area on its monitor (a task bar at the top or
  // the left).
  RECT Normal = Placement.rcNormalPosition;
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  // With a task bar 40 pixels high at the top, a placement top of 100 becomes 140 on the screen.
  if (GetMonitorInfoW(MonitorFromRect(&Normal, MONITOR_DEFAULTTONEAREST), &Info))
    OffsetRect(&Normal, Info.rcWork.left - Info.rcMonitor.left, Info.rcWork.top - Info.rcMonitor.top);
  return Normal;
}

void TForm::MoveTo(int Left, int Top) {
  SetWindowPos(Handle(), nullptr, Left, Top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// In pixels and with the frame included, unlike SetClientSize, which scales and adds the frame.
void TForm::SetOuterSize(int Width, int Height) {
  SetWindowPos(Handle(), nullptr, 0, 0, Width, Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetVisible(bool Value) {
  if (Value) Show();
  else Hide();
}

void TForm::BringToFront() {
  if (IsWindowVisible(Handle())) SetForegroundWindow(Handle());
}

void TForm::Release() { Application().ScheduleRelease(*this); }

void TForm::SetMenu(TMainMenu* Menu) {
  if (FMenu) FMenu->DetachForm();
  FMenu = Menu;
  ::SetMenu(Handle(), Menu ? Menu->Handle() : nullptr);
  if (Menu) Menu->AttachForm(*this);
}

// The control is remembered even when it cannot take the focus now; WM_ACTIVATE hands it over once
// the form becomes active.
void TForm::SetActiveControl(TWinControl* Control) {
  FActiveControl = Control;
  if (Control && GetActiveWindow() == Handle() && Control->CanFocus()) Control->SetFocus();
}

void TForm::SetIcon(HICON Icon) {
  Perform(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Icon));
  Perform(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Icon));
}

TWinControl* TForm::FindControl(std::string_view ControlName) const { return FindByName(*this, ControlName); }

void TForm::SetDefaultButton(TButton* Button) {
  FDefaultButton = Button;
  auto* Focused = dynamic_cast<TButton*>(FromHandle(GetFocus()));
  // A focused button of this form keeps the default look, because Enter clicks it before the
  // default button. Button gets the look when the focus moves to something other than a button
  // (NoteFocus).
  ShowDefaultLook(Focused && Focused->ParentForm() == this ? Focused : Button);
}

void TForm::NoteFocus(TWinControl* Control) {
  FActiveControl = Control;
  auto* Button = dynamic_cast<TButton*>(Control);
  ShowDefaultLook(Button ? Button : FDefaultButton);
}

// At most one button carries the look, and FDefaultLook remembers which: the old one loses it
// before the new one gets it.
void TForm::ShowDefaultLook(TButton* Button) {
  if (Button == FDefaultLook) return;
  if (FDefaultLook) FDefaultLook->Perform(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  if (Button) Button->Perform(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  FDefaultLook = Button;
}

// Drops a control from each pointer the form keeps to one. A pointer left behind would be used by
// the next change of focus, activation, Enter or Escape.
void TForm::ForgetControl(TWinControl* Control) {
  if (FDefaultLook == Control) FDefaultLook = nullptr;
  if (FActiveControl == Control) FActiveControl = nullptr;
  if (FDefaultButton == Control) FDefaultButton = nullptr;
  if (FCancelButton == Control) FCancelButton = nullptr;
}

bool TForm::CloseQuery() {
  bool CanClose = true;
  if (OnCloseQuery) OnCloseQuery(*this, CanClose);
  return CanClose;
}

// A modal form only records mrCancel here; OnCloseQuery and OnClose are then asked by CloseModal.
// Otherwise OnCloseQuery may refuse first, and OnClose may change the action, which starts as
// Hide.
void TForm::Close() {
  if (FModal) {
    // The modal loop closes the form.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction Action = TCloseAction::Hide;
  if (OnClose) OnClose(*this, Action);
  if (Action == TCloseAction::None) return;
  // For the main form, every action but None ends the program.
  if (Application().MainForm() == this) {
    Application().Terminate();
    return;
  }
  switch (Action) {
    case TCloseAction::Hide: Hide(); break;
    case TCloseAction::Minimize: ShowWindow(Handle(), SW_MINIMIZE); break;
    case TCloseAction::Free: Release(); break;
    case TCloseAction::None: break;
  }
}

// Asks the handlers whether the modal result may stand. A refusal by OnCloseQuery and the action
// None from OnClose both set the result back to mrNone, which keeps ShowModal's loop running. Free
// is only reported through FreeAfter, because ShowModal still needs the form.
void TForm::CloseModal(bool& FreeAfter) {
  TCloseAction Action = TCloseAction::None;
  if (CloseQuery()) {
    Action = TCloseAction::Hide;
    if (OnClose) OnClose(*this, Action);
  }
  if (Action == TCloseAction::None) FModalResult = mrNone;
  if (Action == TCloseAction::Free) FreeAfter = true;
}

int TForm::ShowModal() {
  // This also rejects a second ShowModal on a form that is already modal.
  if (FModal || IsWindowVisible(Handle())) throw std::logic_error("Cannot make a visible window modal");
  // Over the window that is active now, so that it stays above it.
  HWND Previous = GetActiveWindow();
  // For a top-level window GWLP_HWNDPARENT changes the owner, and an owned window stays above its
  // owner.
  if (Previous && Previous != Handle() && FromHandle(Previous))
    SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Previous));
  // A window that still held the mouse capture would keep mouse input away from the form.
  ReleaseCapture();
  FModal = true;
  FModalResult = mrNone;
  bool FreeAfter = false;
  Application().NoteModal(this, true);
  // Ends the modal state even when an exception leaves the loop. Being declared before Disabled,
  // it is destroyed after it, so the other windows are enabled first; FModal stays set until the
  // function returns.
  struct TModalEnd {
    TForm& Form;
    ~TModalEnd() {
      Application().NoteModal(&Form, false);
      Form.FModal = false;
    }
  } End{*this};
  {
    TWindowsDisabler Disabled(Handle());
    Show();
    for (;;) {
      if (Application().Terminated()) FModalResult = mrCancel;
      // Tested before waiting for a message, so that a result set in OnShow ends the loop at once.
      if (FModalResult != mrNone) {
        CloseModal(FreeAfter);
        if (FModalResult != mrNone) break;
      }
      Application().HandleMessage();
    }
    // The other windows are enabled again before this one hides, so that
    // the activation goes back to them and not to another program.
  }
  Hide();
  if (Previous && IsWindow(Previous) && IsWindowVisible(Previous)) SetActiveWindow(Previous);
  // Back to the application's window, which outlives every form.
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(Application().Handle()));
  const int Result = FModalResult;
  // The form must outlive this call: End still writes to it as the function returns.
  if (FreeAfter) Release();
  return Result;
}

void TForm::FocusFirst() {
  HWND First = GetNextDlgTabItem(Handle(), nullptr, FALSE);
  ::SetFocus(First ? First : Handle());
}

// Returns true when the message is used up and must not be dispatched. OnKeyDown may change the
// key: 0 swallows it, another value replaces it for the steps that follow.
bool TForm::PreTranslate(MSG& Message) {
  try {
    switch (Message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        TWinControl* C = FromHandle(Message.hwnd);
        if (C && C->OnKeyDown) {
          WORD Key = static_cast<WORD>(Message.wParam);
          C->OnKeyDown(*C, Key, KeyShiftState());
          if (Key == 0) return true;
          Message.wParam = Key;
        }
        // WM_SYSKEYDOWN goes to OnKeyDown only; combinations with Alt do not navigate.
        return Message.message == WM_KEYDOWN && DialogKey(Message);
      }
      case WM_SYSCHAR:
        // CharUpperW converts a single character when it is passed in the low word with the rest
        // zero, and returns it the same way: 0x6E (n) gives 0x4E (N).
        return DialogChar(static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(
            CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(Message.wParam & 0xFFFF))))));
      default: return false;
    }
  } catch (...) {
    Application().HandleException(std::current_exception());
    // An error in a handler is reported and the message counts as handled.
    return true;
  }
}

bool TForm::DialogKey(MSG& Message) {
  const WPARAM Key = Message.wParam;
  if (Key != VK_TAB && Key != VK_RETURN && Key != VK_ESCAPE) return false;
  if (KeyShiftState() & (ssCtrl | ssAlt)) return false;
  // The focused control is asked first, with the message itself, so that it can claim this very
  // key, as a multi-line edit does with Enter.
  const LRESULT Code = SendMessageW(Message.hwnd, WM_GETDLGCODE, Key, reinterpret_cast<LPARAM>(&Message));
  if (Code & DLGC_WANTMESSAGE) return false;
  switch (Key) {
    case VK_TAB: {
      if (Code & DLGC_WANTTAB) return false;
      // The search wraps round at the ends and goes backwards with Shift.
      HWND Next = GetNextDlgTabItem(Handle(), Message.hwnd, (KeyShiftState() & ssShift) ? TRUE : FALSE);
      if (Next) {
        ::SetFocus(Next);
        // Arriving by Tab selects the whole text of an edit control, as in the system's own
        // dialogs.
        if (SendMessageW(Next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(Next, EM_SETSEL, 0, -1);
      }
      return true;
    }
    case VK_RETURN: {
      TButton* Target = dynamic_cast<TButton*>(FromHandle(Message.hwnd));
      if (!Target) Target = FDefaultButton;
      // False lets the key go on to the focused control as an ordinary message.
      if (!Target || !Target->CanFocus()) return false;
      Target->Click();
      return true;
    }
    default:  // VK_ESCAPE
      if (!FCancelButton || !FCancelButton->CanFocus()) return false;
      FCancelButton->Click();
      return true;
  }
}

bool TForm::DialogChar(wchar_t Char) { return Char && ActOnAccelerator(*this, Char); }

LRESULT TForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    // Answered here, because the default handling would destroy the window without asking Close.
    case WM_CLOSE: Close(); return 0;
    case WM_ACTIVATE:
      if (LOWORD(WParam) != WA_INACTIVE) {
        Application().NoteActive(this);
        // The high word is set while the window is minimised; the focus is not moved then.
        if (!HIWORD(WParam)) {
          if (FActiveControl && FActiveControl->CanFocus()) FActiveControl->SetFocus();
          else FocusFirst();
        }
        // The default handling would put the focus on the form itself and undo the choice just
        // made.
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      // Not for the hiding and showing that comes with the owner's
      // minimising (LParam tells that).
      if (LParam == 0) {
        // The message comes before the window changes, so OnShow runs while the form is still
        // hidden.
        if (WParam && OnShow) OnShow(*this);
        if (!WParam && OnHide) OnHide(*this);
      }
      break;
    case WM_SIZE:
      // Controls are aligned first, so that OnResize finds them in their new places.
      AlignControls();
      if (OnResize) OnResize(*this);
      return 0;
    case WM_DPICHANGED: ChangeDpi(LOWORD(WParam), reinterpret_cast<const RECT*>(LParam)); return 0;
    case WM_SETCURSOR:
      // A child's default handling offers this message to its parent first, so the hourglass also
      // holds over such controls. TRUE stops further handling, which would set another cursor.
      if (ScreenCursor() == TCursorShape::Hourglass) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    default: break;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}

}  // namespace Platform
