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
// Coordinates are 96-DPI pixels in the parent's client area, scaled to the
// DPI of the window's monitor (Dpi()) on the way to the system and back; a
// form's Left and Top alone are the screen's own pixels. At 96 DPI both are
// the same. A form follows WM_DPICHANGED: it takes the suggested rectangle,
// its controls their fonts and places at the new DPI; at a DPI other than
// 96 a caption that does not fit widens its control to the right (FitText).
// Texts are byte strings in code page 1251 (see Text.h).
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

// The DPI that every layout of ours is written for.
inline constexpr UINT DesignDpi = 96;
// The screen's DPI (LOGPIXELSX of the screen).
UINT ScreenDpi();
// The DPI of a window: GetDpiForWindow where the system has it, else the
// screen's.
UINT WindowDpi(HWND Window);
// Value (96-DPI pixels) at Dpi, and back; ScaleUp rounds up, for measured
// sizes that must not shrink.
inline int ScaleTo(int Value, UINT Dpi) { return MulDiv(Value, static_cast<int>(Dpi), DesignDpi); }
inline int ScaleFrom(int Value, UINT Dpi) { return MulDiv(Value, DesignDpi, static_cast<int>(Dpi)); }
inline int ScaleFromUp(int Value, UINT Dpi) {
  return (Value * static_cast<int>(DesignDpi) + static_cast<int>(Dpi) - 1) / static_cast<int>(Dpi);
}

// The modifier keys held with a key.
using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
// The modifiers of the keyboard message being handled (GetKeyState).
TShiftState KeyShiftState();

// A font the program creates; controls share it through shared_ptr. Each
// window gets it at its own DPI (one handle per DPI, made on first use).
class TFont {
 public:
  // Height in 96-DPI pixels: negative is the character height (like LOGFONT).
  TFont(std::string_view Face, int Height, BYTE CharSet = RUSSIAN_CHARSET, int Weight = FW_NORMAL);
  // Height from points, at whatever DPI it is asked for.
  static std::shared_ptr<TFont> FromPoints(std::string_view Face, int Points, BYTE CharSet = RUSSIAN_CHARSET);
  // The font at the screen's DPI.
  HFONT Handle() const { return Handle(ScreenDpi()); }
  // The font at Dpi.
  HFONT Handle(UINT Dpi) const;
  // The face the system actually chose for it (the substitute when the
  // asked-for face is missing).
  std::string ActualFace() const;

 private:
  TFont(std::string_view Face, int Height, int Points, BYTE CharSet, int Weight);
  std::wstring FFace;
  int FHeight;  // 96-DPI pixels, when not from points
  int FPoints;  // 0: not from points
  BYTE FCharSet;
  int FWeight;
  mutable std::vector<std::pair<UINT, TUniqueFont>> FHandles;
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

  // In 96-DPI pixels (a form's Left and Top: screen pixels); remembered as
  // the control's place at every DPI.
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

  // A control that lies over a sibling: the sibling paints around it
  // (ClipSiblings on the one below) and it comes first in the z-order.
  void SetClipSiblings(bool Value) { SetStyleBit(WS_CLIPSIBLINGS, Value); }
  void BringControlToTop();
  // Makes the window the foreground one, hidden or not (a menu opened for a
  // hidden window closes on a click elsewhere only then).
  void TakeForeground() { SetForegroundWindow(FHandle); }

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

  // The DPI of the window (its form's).
  UINT Dpi() const;
  // 96-DPI pixels at the window's DPI, and back.
  int Scale(int Value) const { return ScaleTo(Value, Dpi()); }
  int Unscale(int Value) const { return ScaleFrom(Value, Dpi()); }
  // The form moved to a monitor of another DPI (WM_DPICHANGED): fonts and
  // places of every control at NewDpi, then the form in Suggested (screen
  // pixels; none keeps its place and scales its size).
  void ChangeDpi(UINT NewDpi, const RECT* Suggested);

 protected:
  explicit TWinControl(TWinControl* Parent);

  // Creates the window as a child of the parent, with a control id of its
  // own, the parent's font, and subclasses it.
  void CreateSystemControl(const wchar_t* ClassName, DWORD Style, DWORD ExStyle = 0);
  // Registers one of our own window classes (once per name) and creates a
  // window of it, attached to this object at WM_NCCREATE.
  void CreateOwnWindow(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, HWND ParentOrOwner, int X, int Y,
                       int Width, int Height, HBRUSH Background = nullptr);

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

  // The window's rectangle in its parent's client area (a form's: on the
  // screen), in the window's own pixels.
  RECT PixelRect() const;
  // Widens the control to the right when its caption does not fit (labels,
  // buttons, check boxes); nothing while LaidOutAsWritten.
  virtual void FitText() {}
  // At 96 DPI in a form made at 96 DPI: every place is the one written.
  bool LaidOutAsWritten() const;
  // The width Text takes in the control's font, in the window's pixels
  // (DrawText's with Format added, single line; with WrapWidth > 0
  // word-wrapped at that width, and the height in Height).
  int MeasureText(const std::wstring& Text, UINT Format = 0, int WrapWidth = 0, int* Height = nullptr) const;
  // After the fonts and places of a DPI change: what a control keeps in
  // pixels of its own (list columns, status bar parts, icons).
  virtual void DpiChanged(UINT OldDpi, UINT NewDpi);

 private:
  friend class TApplication;
  static LRESULT CALLBACK ClassWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  static LRESULT CALLBACK SubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam);
  void Attach(HWND Window);
  void Detach();
  bool Reflect(HWND Child, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
  void ApplyBounds();
  void ApplyDpi(UINT OldDpi, UINT NewDpi);

  HWND FHandle = nullptr;
  TWinControl* FParent;
  std::vector<TWinControl*> FControls;
  bool FSubclassed = false;
  WNDPROC FClassProc = nullptr;  // the system control's own procedure
  std::shared_ptr<TFont> FFont;
  TAlign FAlign = TAlign::None;
  TColor FColor = TColor::Default;
  UINT FDpi = 0;      // a top-level window's DPI (0: not known yet)
  UINT FMadeDpi = 0;  // and the one it was made at
  bool FHasDesign = false;
  RECT FDesign{};  // the place last set by SetBounds (left, top, width, height)
};

}  // namespace Platform
