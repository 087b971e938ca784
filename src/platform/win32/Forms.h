// TForm: the base of the program's windows and dialogs.
//
// A form is a top-level window of our own class, made hidden by the
// constructor; a derived class creates its controls in its own constructor
// (they are its members: the form owns them) and sets size and place.
//  - Show/Hide for a modeless form; ShowModal runs a loop of its own until
//    ModalResult is set (a button with a ModalResult, the close box: cancel,
//    Terminate: cancel), disabling the application's other windows meanwhile,
//    and returns the result.
//  - Close asks OnCloseQuery, then OnClose with an action: Hide (the default),
//    None, Minimize, or Free, which releases an application-owned form on the
//    next loop turn (Release), never inside its own handler. Closing the main
//    form terminates the application.
//  - Keyboard: before a key message is dispatched, the focused control's
//    OnKeyDown sees it; then Tab and Shift+Tab move the focus, Enter clicks
//    the focused push button or else the default button, Esc clicks the
//    cancel button, Alt plus a caption's accelerator acts on that control
//    (a label focuses its FocusControl). A control that asks for a key
//    (WM_GETDLGCODE, e.g. a multi-line edit) gets it instead.
//  - OnShow/OnHide run whenever the window is shown or hidden.
//  - The font is the application's default font (8-point "MS Sans Serif").
//  - A derived form that handles WM_DESTROY calls DestroyHandle() first in
//    its destructor, so that its WndProc still sees the message.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/Control.h"

namespace Platform {

class TButton;
class TMainMenu;

// Sizeable: the main window's border; Dialog: a fixed-size dialog frame
// with a title bar and a close box, no minimise or maximise box.
enum class TBorderStyle { Sizeable, Dialog };
enum class TCloseAction { None, Hide, Free, Minimize };

// Modal results: the button codes of the Windows message box.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = IDOK;
inline constexpr int mrCancel = IDCANCEL;
inline constexpr int mrAbort = IDABORT;
inline constexpr int mrRetry = IDRETRY;
inline constexpr int mrIgnore = IDIGNORE;
inline constexpr int mrYes = IDYES;
inline constexpr int mrNo = IDNO;

class TForm : public TWinControl {
 public:
  // WindowClass names the window class (one per form type is handy for
  // finding a window from outside).
  explicit TForm(TBorderStyle Border = TBorderStyle::Sizeable, const wchar_t* WindowClass = L"VestrelForm");
  ~TForm() override;

  TBorderStyle BorderStyle() const { return FBorder; }
  // Sets the outer size so that the client area is Width x Height.
  void SetClientSize(int Width, int Height);
  // Half the screen width minus half the form's outer width; the same
  // vertically.
  void CenterOnScreen();
  bool Minimized() const { return IsIconic(Handle()) != FALSE; }
  bool Maximized() const { return IsZoomed(Handle()) != FALSE; }
  // The outer rectangle in screen pixels, and the one the form takes when it
  // is neither minimised nor maximised, in screen pixels too.
  RECT ScreenRect() const;
  RECT NormalRect() const;
  // Moves the form, or sizes its outer frame, keeping the rest (no
  // activation, no change of the z-order).
  void MoveTo(int Left, int Top);
  void SetOuterSize(int Width, int Height);

  void Show();
  void Hide();
  // Shows the form maximised or minimised (its normal place stays).
  void ShowMaximized();
  void ShowMinimized();
  // Shows a minimised or maximised form in its normal place.
  void Restore();
  void SetVisible(bool Value) override;
  void BringToFront();
  void Close();
  // Frees an application-owned form on the next loop turn (hides it now).
  void Release();

  int ShowModal();
  bool Modal() const { return FModal; }
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }

  void SetMenu(TMainMenu* Menu);
  TMainMenu* Menu() const { return FMenu; }
  TButton* DefaultButton() const { return FDefaultButton; }
  TButton* CancelButton() const { return FCancelButton; }
  void SetDefaultButton(TButton* Button);
  void SetCancelButton(TButton* Button) { FCancelButton = Button; }
  // The control that gets the focus when the form is activated.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Control);
  // The icon of the title bar and task bar (shared, not owned).
  void SetIcon(HICON Icon);
  // A control of this form by Name, at any depth.
  TWinControl* FindControl(std::string_view ControlName) const;

  std::function<void(TForm& Sender)> OnShow;
  std::function<void(TForm& Sender)> OnHide;
  std::function<void(TForm& Sender)> OnResize;
  std::function<void(TForm& Sender, bool& CanClose)> OnCloseQuery;
  std::function<void(TForm& Sender, TCloseAction& Action)> OnClose;

  // The creation handler, run by TApplication::AdoptForm once the object is
  // complete.
  virtual void DoCreate() {}

  // Used by the application and the controls.
  bool PreTranslate(MSG& Message);
  void NoteFocus(TWinControl* Control);
  void ForgetControl(TWinControl* Control);
  void BecomeMain();

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  bool CloseQuery();
  void CloseModal(bool& FreeAfter);
  void FocusFirst();
  bool DialogKey(MSG& Message);
  bool DialogChar(wchar_t Char);
  // The push button with the focus is drawn as the default one; the
  // default button is whenever the focus is elsewhere.
  void ShowDefaultLook(TButton* Button);

  TBorderStyle FBorder;
  bool FModal = false;
  int FModalResult = mrNone;
  TMainMenu* FMenu = nullptr;
  TButton* FDefaultButton = nullptr;
  TButton* FCancelButton = nullptr;
  TWinControl* FActiveControl = nullptr;
  TButton* FDefaultLook = nullptr;
};

}  // namespace Platform
