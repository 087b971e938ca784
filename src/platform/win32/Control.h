// TWinControl: the base of every window of our windowing layer, and TFont.
//
// A TWinControl is a view of one HWND that it created and destroys with
// itself. Two kinds of windows come through here:
//  - windows of our own classes (forms, tab sheets, images), whose one
//    window procedure (ClassWndProc) attaches the object at WM_NCCREATE from
//    lpCreateParams and calls DefWindowProc for anything before that;
//  - system controls (BUTTON, EDIT, STATIC, trackbar...), subclassed right
//    after creation (their window procedure replaced), their default being
//    the class's own procedure.
// Either way every message goes to the virtual WndProc of the object: each
// class handles its messages in one switch there and passes the rest to its
// base. The object is found from the HWND through a table of this process
// (a window property or comctl32's subclass chain would cost a wineserver
// request for every message under Wine), so the
// parent can hand the notifications of a child (WM_COMMAND, WM_NOTIFY,
// WM_HSCROLL/WM_VSCROLL, WM_CTLCOLOR*, WM_DRAWITEM) back to that child's
// wrapper (HandleReflected): a button handles its own click, a track bar
// its own scrolling.
//
// Every call into the program's handlers from a window procedure is guarded:
// an exception goes to TApplication::HandleException and the message counts
// as handled.
//
// Coordinates are pixels in the parent's client area. Texts are byte strings
// in code page 1251 (see Text.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Handles.h"

namespace Platform {

class TForm;
class TPopupMenu;

// The modifier keys held with a key.
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
// The modifiers of the keyboard message being handled (GetKeyState).
TShiftState KeyShiftState();

// A font the program creates; controls share it through shared_ptr.
class TFont {
 public:
  // Height in pixels: negative is the character height (like LOGFONT).
  TFont(std::string_view Face, int Height, BYTE CharSet = RUSSIAN_CHARSET, int Weight = FW_NORMAL);
  // Height from points at the screen's resolution.
  static std::shared_ptr<TFont> FromPoints(std::string_view Face, int Points,
                                           BYTE CharSet = RUSSIAN_CHARSET);
  HFONT Handle() const { return FHandle.Get(); }
  // The face the system actually chose for it (the substitute when the
  // asked-for face is missing).
  std::string ActualFace() const;

 private:
  TUniqueFont FHandle;
};

// Where a control sits in its parent when the parent is resized: Top and
// Bottom span the width at that edge, Client fills what the others leave.
enum class TAlign { None, Top, Bottom, Client };

// Background colours of the program's controls.
enum class TColor { Default, Window, BtnFace };

class TWinControl {
 public:
  TWinControl(const TWinControl&) = delete;
  TWinControl& operator=(const TWinControl&) = delete;
  virtual ~TWinControl();

  HWND Handle() const { return FHandle; }
  TWinControl* Parent() const { return FParent; }
  // The form this control is on (the form itself for a form).
  TForm* ParentForm() const;
  // Child wrappers in creation order (which is also the tab order).
  const std::vector<TWinControl*>& Controls() const { return FControls; }
  static TWinControl* FromHandle(HWND Window);

  // The component's name ("OKButton", "Message"...), for lookups and tests.
  std::string Name;
  std::intptr_t Tag = 0;

  std::string Text() const;
  virtual void SetText(std::string_view Value);
  std::string Caption() const { return Text(); }
  void SetCaption(std::string_view Value) { SetText(Value); }
  // The text as UTF-16, for texts that are not in code page 1251 (the
  // automatic character set's).
  std::u16string UnicodeText() const;
  void SetUnicodeText(std::u16string_view Value);

  void SetBounds(int Left, int Top, int Width, int Height);
  RECT BoundsRect() const;  // in the parent's client area
  int Left() const { return BoundsRect().left; }
  int Top() const { return BoundsRect().top; }
  int Width() const;
  int Height() const;
  int ClientWidth() const;
  int ClientHeight() const;

  bool Enabled() const;
  void SetEnabled(bool Value);
  bool Visible() const;
  virtual void SetVisible(bool Value);
  bool TabStop() const;
  void SetTabStop(bool Value);
  bool CanFocus() const;
  bool Focused() const;
  void SetFocus();

  // The control's font; without one of its own it uses its parent's.
  void SetFont(std::shared_ptr<TFont> Font);
  HFONT FontHandle() const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  void SetColor(TColor Value);
  TColor Color() const { return FColor; }

  // The context menu shown on WM_CONTEXTMENU (right click, Shift+F10, the
  // menu key); not owned.
  TPopupMenu* PopupMenu = nullptr;

  void Invalidate(bool Erase = true);
  // Paints what is invalid now, without waiting for the loop.
  void Update();
  void Repaint() {
    Invalidate();
    Update();
  }
  LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0) const {
    return SendMessageW(FHandle, Msg, WParam, LParam);
  }

  // A key went down while this control had the focus. Runs before the
  // form's own key handling (Tab, Enter, Esc); setting Key to 0 consumes it.
  std::function<void(TWinControl& Sender, WORD& Key, TShiftState Shift)> OnKeyDown;
  // A character was typed into this control (as a 1251 byte). Setting Key
  // to 0 discards it; another value replaces it.
  std::function<void(TWinControl& Sender, char& Key)> OnKeyPress;

  // The caption's accelerator ("&x" gives X, upper case), 0 for none.
  wchar_t Accelerator() const;
  // Alt plus the accelerator was pressed; true when the control acted on it.
  virtual bool DoAccelerator() { return false; }

  // Lays the aligned children out in the client area again.
  void AlignControls();

 protected:
  explicit TWinControl(TWinControl* Parent);

  // Creates the window as a child of the parent, with a control id of its
  // own, the parent's font, and subclasses it.
  void CreateSystemControl(const wchar_t* ClassName, DWORD Style, DWORD ExStyle = 0);
  // Registers one of our own window classes (once per name) and creates a
  // window of it, attached to this object at WM_NCCREATE.
  void CreateOwnWindow(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, HWND ParentOrOwner,
                       int X, int Y, int Width, int Height, HBRUSH Background = nullptr);

  // The window procedure of this class; unhandled messages go to the base
  // class and finally to DefaultHandler.
  virtual LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam);
  // A notification of this control that its parent received (WM_COMMAND,
  // WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_CTLCOLOR*, WM_DRAWITEM).
  virtual bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);

  // Destroys the window while the whole object still exists, so that the
  // WM_DESTROY of a derived class's WndProc runs: call it first thing in the
  // destructor of a class that handles WM_DESTROY.
  void DestroyHandle();
  DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtrW(FHandle, GWL_STYLE)); }
  void SetStyleBit(DWORD Bit, bool On);

 private:
  friend class TApplication;
  static LRESULT CALLBACK ClassWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK SubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam);
  void Attach(HWND Window);
  void Detach();
  bool Reflect(HWND Child, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);

  HWND FHandle = nullptr;
  TWinControl* FParent;
  std::vector<TWinControl*> FControls;
  bool FSubclassed = false;
  WNDPROC FClassProc = nullptr;  // the system control's own procedure
  std::shared_ptr<TFont> FFont;
  TAlign FAlign = TAlign::None;
  TColor FColor = TColor::Default;
};

}  // namespace Platform
