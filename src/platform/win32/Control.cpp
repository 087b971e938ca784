// TWinControl and TFont.
#include "platform/win32/Control.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Menus.h"
#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Routes each window message to the object that stands for its HWND, and keeps the tree of
// controls in step with the DPI. ClassWndProc and SubclassProc look the object up in ControlTable,
// which Attach fills and Detach clears, and enter Dispatch; from there WndProc offers a child's
// notification to that child through Reflect and leaves the rest to DefaultHandler. The DPI is
// stored on the topmost control and read by walking up FParent, so a change begins there in
// ChangeDpi and runs down through ApplyDpi. Places set by SetBounds are kept unscaled in FDesign
// and turned into pixels anew each time.
constexpr wchar_t ControlProperty[] = L"Vestrel.Control";

// Control ids: unique in the process, so that no control ever has the ids
// of the dialog commands IDOK and IDCANCEL.
int NextControlId() {
  static int Id = 100;
  // The first id is 101, and after 0x7FFF the count goes back to 101. An id thus fits the low word
  // of WM_COMMAND's WParam.
  if (++Id > 0x7FFF) Id = 101;
  return Id;
}

// Default would give the button face too, but HandleReflected returns before asking for it.
int SysColorIndex(TColor Color) { return Color == TColor::Window ? COLOR_WINDOW : COLOR_BTNFACE; }

}  // namespace

TShiftState KeyShiftState() {
  TShiftState S = 0;
  // GetKeyState sets the top bit while the key is down, which makes the result negative; the low
  // bit is just the toggle state.
  if (GetKeyState(VK_SHIFT) < 0) S |= ssShift;
  if (GetKeyState(VK_MENU) < 0) S |= ssAlt;
  if (GetKeyState(VK_CONTROL) < 0) S |= ssCtrl;
  return S;
}

// ---------------------------------------------------------------- DPI

UINT ScreenDpi() {
  TWindowDC Screen(nullptr);
  const int Dpi = GetDeviceCaps(Screen.Get(), LOGPIXELSX);
  return Dpi > 0 ? static_cast<UINT>(Dpi) : DesignDpi;
}

UINT WindowDpi(HWND Window) {
  // Windows 10 1607 and later; older systems have one DPI, the screen's.
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  // Looked up at run time, once: importing the function directly would keep the program from
  // starting on a system without it.
  static const auto GetDpi = reinterpret_cast<TGetDpiForWindow>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  // Zero stands for a missing function, a null window or a failed call alike, and each falls back
  // to the screen's DPI.
  const UINT Dpi = GetDpi && Window ? GetDpi(Window) : 0;
  return Dpi ? Dpi : ScreenDpi();
}

// ---------------------------------------------------------------- TFont

TFont::TFont(std::string_view Face, int Height, BYTE CharSet, int Weight) : TFont(Face, Height, 0, CharSet, Weight) {}

// The face is cut to LF_FACESIZE - 1 = 31 bytes, so that Handle can copy it into lfFaceName and
// still leave a terminating zero. Asking for a handle at once, at the screen's DPI, turns a font
// that cannot be made into an exception here.
TFont::TFont(std::string_view Face, int Height, int Points, BYTE CharSet, int Weight)
    : FFace(ToWide(Face.substr(0, LF_FACESIZE - 1))),
      FHeight(Height),
      FPoints(Points),
      FCharSet(CharSet),
      FWeight(Weight) {
  if (!Handle()) throw std::runtime_error("Cannot create a font");
}

std::shared_ptr<TFont> TFont::FromPoints(std::string_view Face, int Points, BYTE CharSet) {
  // The constructor taking points is private, out of reach of std::make_shared, hence the plain
  // new.
  return std::shared_ptr<TFont>(new TFont(Face, 0, Points, CharSet, FW_NORMAL));
}

// Handles stay in FHandles as long as the font object lives, so windows may keep using one. A
// failure is returned as null and not stored, so the next call tries again.
HFONT TFont::Handle(UINT Dpi) const {
  for (const auto& [At, Font] : FHandles)
    if (At == Dpi) return Font.Get();
  LOGFONTW Log{};
  // A negative height asks for the character height, a positive one for the cell height. At 144
  // DPI, 9 points give -MulDiv(9, 144, 72) = -18, and a FHeight of -12 gives -18 as well.
  Log.lfHeight = FPoints ? -MulDiv(FPoints, static_cast<int>(Dpi), 72) : ScaleTo(FHeight, Dpi);
  Log.lfWeight = FWeight;
  Log.lfCharSet = FCharSet;
  Log.lfOutPrecision = OUT_DEFAULT_PRECIS;
  Log.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  Log.lfQuality = DEFAULT_QUALITY;
  Log.lfPitchAndFamily = DEFAULT_PITCH;
  FFace.copy(Log.lfFaceName, FFace.size());
  TUniqueFont Font(CreateFontIndirectW(&Log));
  const HFONT Result = Font.Get();
  if (Result) FHandles.emplace_back(Dpi, std::move(Font));
  return Result;
}

std::string TFont::ActualFace() const {
  TWindowDC Screen(nullptr);
  TSelectObject Select(Screen.Get(), Handle());
  wchar_t Name[LF_FACESIZE] = {};
  const int N = GetTextFaceW(Screen.Get(), LF_FACESIZE, Name);
  // The count includes the terminating zero, which N - 1 drops; a failed call gives an empty name.
  return FromWide(std::wstring_view(Name, N > 0 ? static_cast<std::size_t>(N - 1) : 0));
}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TWinControl* Parent) : FParent(Parent) {
  // The parent keeps a bare pointer, which the destructor takes out again. The order of
  // construction decides the order in FControls, and with it the order of alignment.
  if (FParent) FParent->FControls.push_back(this);
}

TWinControl::~TWinControl() {
  // Done while FParent is still set, because ParentForm finds the form by walking up from it.
  if (FParent)
    if (TForm* Form = ParentForm()) Form->ForgetControl(this);
  // A child may outlive its parent: with FParent cleared, its own destructor does not reach into
  // the parent's list.
  for (TWinControl* Child : FControls) Child->FParent = nullptr;
  if (FParent) std::erase(FParent->FControls, this);
  if (FHandle) {
    // Detached first: the messages of the destruction must not reach an
    // object that is half gone.
    TUniqueOwnWindow Window(FHandle);
    // Window has its own copy of the handle, so Detach can clear FHandle here while the window
    // itself is destroyed at the closing brace.
    Detach();
  }
}

namespace {

// The objects of our windows, and the own procedures of the subclassed
// system controls; kept here rather than in window properties, which are a
// wineserver request each time under Wine. The second table outlives the
// object: a control's messages may still arrive after it let go of its
// window, and they go to the class's procedure.
std::unordered_map<HWND, TWinControl*>& ControlTable() {
  static std::unordered_map<HWND, TWinControl*> Table;
  return Table;
}
std::unordered_map<HWND, WNDPROC>& ClassProcTable() {
  static std::unordered_map<HWND, WNDPROC> Table;
  return Table;
}

}  // namespace

TWinControl* TWinControl::FromHandle(HWND Window) {
  if (!Window) return nullptr;
  const auto& Table = ControlTable();
  const auto It = Table.find(Window);
  return It == Table.end() ? nullptr : It->second;
}

TForm* TWinControl::ParentForm() const {
  const TWinControl* C = this;
  while (C->FParent) C = C->FParent;
  // The topmost control need not be a form; the result is then null, and callers test for it.
  return dynamic_cast<TForm*>(const_cast<TWinControl*>(C));
}

void TWinControl::Attach(HWND Window) {
  FHandle = Window;
  // Children leave both fields at 0 and read the topmost control's. FMadeDpi keeps the first value
  // when FDpi changes later, which LaidOutAsWritten relies on.
  if (!FParent) FDpi = FMadeDpi = WindowDpi(Window);
  ControlTable()[Window] = this;
  // Also visible from outside the process's table, for tools that look.
  SetPropW(Window, ControlProperty, this);
}

void TWinControl::Detach() {
  // Both the destructor and WM_NCDESTROY lead here, so a second call must find nothing to do.
  if (!FHandle) return;
  RemovePropW(FHandle, ControlProperty);
  ControlTable().erase(FHandle);
  // Unhooked only when nobody subclassed the control after us; otherwise
  // SubclassProc stays in the chain and hands everything to the class.
  if (FSubclassed && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(FHandle, GWLP_WNDPROC)) == SubclassProc) {
    SetWindowLongPtrW(FHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FClassProc));
    ClassProcTable().erase(FHandle);
  }
  FSubclassed = false;
  FHandle = nullptr;
}

void TWinControl::DestroyHandle() {
  // The window detaches itself at WM_NCDESTROY.
  if (FHandle) TUniqueOwnWindow(FHandle).Reset();
}

void TWinControl::CreateSystemControl(const wchar_t* ClassName, DWORD Style, DWORD ExStyle) {
  HWND ParentWindow = FParent ? FParent->Handle() : nullptr;
  HWND Window = CreateWindowExW(ExStyle, ClassName, L"", Style | WS_CHILD, 0, 0, 0, 0, ParentWindow,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())),
                                GetModuleHandleW(nullptr), nullptr);
  if (!Window) throw std::runtime_error("Cannot create a control");
  Attach(Window);
  // The messages of creation have already gone to the class's procedure, so WndProc does not see
  // them. FSubclassed is set after FClassProc is known, because from then on DefaultHandler calls
  // through it.
  FClassProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)));
  ClassProcTable()[Window] = FClassProc;
  FSubclassed = true;
  SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
}

void TWinControl::CreateOwnWindow(const wchar_t* ClassName, DWORD Style, DWORD ExStyle, HWND ParentOrOwner, int X,
                                  int Y, int Width, int Height, HBRUSH Background) {
  static std::set<std::wstring> Registered;
  // Registration happens at the first use of a name, so the Background of that first call holds
  // for every later window of the class.
  if (Registered.insert(ClassName).second) {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_DBLCLKS;
    Class.lpfnWndProc = ClassWndProc;
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = Background;
    Class.lpszClassName = ClassName;
    RegisterClassExW(&Class);
  }
  // For a child window this argument is the control id, for a top-level one a menu handle, which
  // is why the latter gets null.
  HMENU Id = (Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())) : nullptr;
  // Passing this lets ClassWndProc attach the object during the call, so FHandle is already set
  // when WM_CREATE reaches WndProc.
  HWND Window = CreateWindowExW(ExStyle, ClassName, L"", Style, X, Y, Width, Height, ParentOrOwner, Id,
                                GetModuleHandleW(nullptr), this);
  if (!Window) throw std::runtime_error("Cannot create a window");
  if (Style & WS_CHILD) SendMessageW(Window, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
}

LRESULT CALLBACK TWinControl::ClassWndProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    auto* Create = reinterpret_cast<const CREATESTRUCTW*>(LParam);
    if (auto* Self = static_cast<TWinControl*>(Create->lpCreateParams)) Self->Attach(Window);
  }
  TWinControl* Self = FromHandle(Window);
  if (!Self) return DefWindowProcW(Window, Msg, WParam, LParam);
  return Self->Dispatch(Msg, WParam, LParam);
}

LRESULT CALLBACK TWinControl::SubclassProc(HWND Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
  TWinControl* Self = FromHandle(Window);
  if (Self && Self->FSubclassed) return Self->Dispatch(Msg, WParam, LParam);
  // Let go of by its object: the class's procedure alone.
  auto& Table = ClassProcTable();
  const auto It = Table.find(Window);
  const WNDPROC Proc = It == Table.end() ? DefWindowProcW : It->second;
  // This is the window's last message, and the system may give the same HWND value to a new window
  // later. Proc was copied before, so the entry can go ahead of the call.
  if (Msg == WM_NCDESTROY && It != Table.end()) Table.erase(It);
  return CallWindowProcW(Proc, Window, Msg, WParam, LParam);
}

LRESULT TWinControl::Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam) {
  LRESULT Result = 0;
  // An exception must not travel through the system's code that called the window procedure, so it
  // ends here.
  try {
    Result = WndProc(Msg, WParam, LParam);
  } catch (...) {
    Application().HandleException(std::current_exception());
    Result = 0;
  }
  // After WndProc, so that handlers of this last message still have FHandle, and outside the try
  // block, so that it also happens after an exception.
  if (Msg == WM_NCDESTROY) Detach();
  return Result;
}

LRESULT TWinControl::DefaultHandler(UINT Msg, WPARAM WParam, LPARAM LParam) {
  // A window procedure obtained from SetWindowLongPtrW may be a special handle rather than an
  // address, so it has to go through CallWindowProcW.
  return FSubclassed ? CallWindowProcW(FClassProc, FHandle, Msg, WParam, LParam)
                     : DefWindowProcW(FHandle, Msg, WParam, LParam);
}

bool TWinControl::Reflect(HWND Child, UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  TWinControl* C = FromHandle(Child);
  // False lets the caller go on to the default handling. That covers windows without an object
  // here, and a message that names this very window as its source.
  return C && C != this && C->HandleReflected(Msg, WParam, LParam, Result);
}

bool TWinControl::HandleReflected(UINT Msg, WPARAM WParam, LPARAM, LRESULT& Result) {
  switch (Msg) {
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (FColor == TColor::Default) return false;
      // WParam is the child's device context. This colour goes behind the text and the returned
      // brush fills the rest, so both come from the same index.
      SetBkColor(reinterpret_cast<HDC>(WParam), GetSysColor(SysColorIndex(FColor)));
      // A shared system brush: never freed.
      Result = reinterpret_cast<LRESULT>(GetSysColorBrush(SysColorIndex(FColor)));
      return true;
    default: return false;
  }
}

LRESULT TWinControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  LRESULT Result = 0;
  switch (Msg) {
    case WM_COMMAND:
      // LParam is the control's window for a notification and zero for a menu or an accelerator
      // key. The high word then tells them apart: 0 for a menu, 1 for an accelerator, which is
      // left to the default handler.
      if (LParam) {
        if (Reflect(reinterpret_cast<HWND>(LParam), Msg, WParam, LParam, Result)) return Result;
      } else if (HIWORD(WParam) == 0 && TMenuItem::DispatchCommand(LOWORD(WParam))) {
        return 0;
      }
      break;
    case WM_NOTIFY: {
      const auto* Header = reinterpret_cast<const NMHDR*>(LParam);
      if (Header && Reflect(Header->hwndFrom, Msg, WParam, LParam, Result)) return Result;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
      // A window's own scroll bars send LParam as zero; a scroll bar or track bar control sends
      // its HWND.
      if (LParam && Reflect(reinterpret_cast<HWND>(LParam), Msg, WParam, LParam, Result)) return Result;
      break;
    case WM_DRAWITEM: {
      const auto* Draw = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
      // For a menu item hwndItem holds a menu handle, not a window, so CtlType is tested before it
      // is used.
      if (Draw && Draw->CtlType != ODT_MENU && Reflect(Draw->hwndItem, Msg, WParam, LParam, Result)) return Result;
      break;
    }
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
      if (TMenuItem::HandleMenuMessage(Msg, WParam, LParam)) return 0;
      break;
    case WM_CONTEXTMENU:
      // Without a menu the message goes on to the default procedure, which hands it to the parent
      // window, so a parent's PopupMenu serves its children too.
      if (PopupMenu) {
        // The macros keep the sign: on a monitor left of the primary one X may be -100, which
        // LOWORD would read as 65436.
        int X = GET_X_LPARAM(LParam), Y = GET_Y_LPARAM(LParam);
        if (X == -1 && Y == -1) {  // from the keyboard: the control's corner
          POINT P{0, 0};
          ClientToScreen(FHandle, &P);
          X = P.x;
          Y = P.y;
        }
        PopupMenu->Popup(X, Y);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (TForm* Form = ParentForm(); Form && Form != this) Form->NoteFocus(this);
      break;
    case WM_SIZE: AlignControls(); break;
    case WM_CHAR:
      if (OnKeyPress) {
        unsigned char B = 0;
        // A character with no byte in the code page skips the handler and is passed on unchanged.
        if (WideToByte(static_cast<wchar_t>(WParam), B)) {
          char Key = static_cast<char>(B);
          OnKeyPress(*this, Key);
          if (Key == 0) return 0;
          // The cast keeps bytes above 127 from turning negative. U+0430 arrives as byte 0xE0, is
          // -32 as a signed char, and becomes 0xE0 and then U+0430 again.
          WParam = ByteToWide(static_cast<unsigned char>(Key));
        }
      }
      break;
    default: break;
  }
  return DefaultHandler(Msg, WParam, LParam);
}

std::string TWinControl::Text() const {
  const int N = GetWindowTextLengthW(FHandle);
  if (N <= 0) return {};
  // One place more for the terminating zero. The length reported beforehand may exceed the real
  // one, so the string is cut to what was copied.
  std::wstring W(static_cast<std::size_t>(N) + 1, L'\0');
  const int Got = GetWindowTextW(FHandle, W.data(), N + 1);
  W.resize(static_cast<std::size_t>(Got > 0 ? Got : 0));
  return FromWide(W);
}

void TWinControl::SetText(std::string_view Value) {
  SetWindowTextW(FHandle, ToWide(Value).c_str());
  FitText();
}

std::u16string TWinControl::UnicodeText() const {
  const int N = GetWindowTextLengthW(FHandle);
  if (N <= 0) return {};
  std::wstring W(static_cast<std::size_t>(N) + 1, L'\0');
  const int Got = GetWindowTextW(FHandle, W.data(), N + 1);
  W.resize(static_cast<std::size_t>(Got > 0 ? Got : 0));
  // wchar_t has 16 bits on Windows, so units are copied one for one, surrogate pairs included.
  return std::u16string(W.begin(), W.end());
}

void TWinControl::SetUnicodeText(std::u16string_view Value) {
  const std::wstring W(Value.begin(), Value.end());
  // This does not pass through the virtual SetText, so an override of it does not run for text set
  // here.
  SetWindowTextW(FHandle, W.c_str());
  FitText();
}

void TWinControl::SetBounds(int Left, int Top, int Width, int Height) {
  FHasDesign = true;
  FDesign = RECT{Left, Top, Width, Height};
  ApplyBounds();
  FitText();
}

void TWinControl::ApplyBounds() {
  const RECT& D = FDesign;
  // At 144 DPI, SetBounds(10, 20, 100, 30) puts a child at 15, 30 with 150 by 45 pixels; a form
  // gets the same size but stays at 10, 20.
  const bool Child = (Style() & WS_CHILD) != 0;
  SetWindowPos(FHandle, nullptr, Child ? Scale(D.left) : D.left, Child ? Scale(D.top) : D.top, Scale(D.right),
               Scale(D.bottom), SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT TWinControl::PixelRect() const {
  RECT R{};
  GetWindowRect(FHandle, &R);
  if (Style() & WS_CHILD) MapWindowPoints(HWND_DESKTOP, GetParent(FHandle), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

RECT TWinControl::BoundsRect() const {
  const RECT R = PixelRect();
  // Each edge is rounded by itself, so right minus left can differ by one from Width(). At 144 DPI
  // a child set to left 1, width 1 covers pixels 2 to 4, which read back as 1 and 3, while Width()
  // gives 1.
  if (Style() & WS_CHILD) return RECT{Unscale(R.left), Unscale(R.top), Unscale(R.right), Unscale(R.bottom)};
  return RECT{R.left, R.top, R.left + Unscale(R.right - R.left), R.top + Unscale(R.bottom - R.top)};
}

int TWinControl::Width() const {
  RECT R{};
  GetWindowRect(FHandle, &R);
  return Unscale(R.right - R.left);
}

int TWinControl::Height() const {
  RECT R{};
  GetWindowRect(FHandle, &R);
  return Unscale(R.bottom - R.top);
}

int TWinControl::ClientWidth() const {
  RECT R{};
  GetClientRect(FHandle, &R);
  return Unscale(R.right);
}

int TWinControl::ClientHeight() const {
  RECT R{};
  GetClientRect(FHandle, &R);
  return Unscale(R.bottom);
}

UINT TWinControl::Dpi() const {
  const TWinControl* C = this;
  while (C->FParent) C = C->FParent;
  // Before the topmost window exists FDpi is 0, and WindowDpi answers with the screen's DPI for a
  // null handle.
  return C->FDpi ? C->FDpi : WindowDpi(C->FHandle);
}

int TWinControl::MeasureText(const std::wstring& Text, UINT Format, int WrapWidth, int* Height) const {
  TWindowDC Dc(FHandle);
  // A fresh device context does not carry the control's font, so it is selected before measuring.
  TSelectObject Font(Dc.Get(), FontHandle());
  RECT R{0, 0, WrapWidth, 0};
  DrawTextW(Dc.Get(), Text.c_str(), static_cast<int>(Text.size()), &R,
            Format | DT_CALCRECT | DT_EXPANDTABS | (WrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  if (Height) *Height = R.bottom - R.top;
  return R.right - R.left;
}

void TWinControl::DpiChanged(UINT, UINT) {}

bool TWinControl::LaidOutAsWritten() const {
  const TWinControl* C = this;
  while (C->FParent) C = C->FParent;
  // Both are needed: a form made at 144 DPI and moved to a 96-DPI monitor has Dpi() 96, yet its
  // controls may have been widened.
  return Dpi() == DesignDpi && (C->FMadeDpi == 0 || C->FMadeDpi == DesignDpi);
}

void TWinControl::ApplyDpi(UINT OldDpi, UINT NewDpi) {
  // The font comes first because FitText measures with it. Places are then computed from FDesign
  // rather than from current pixels, so rounding does not add up over repeated changes.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  // Controls placed by others (aligned ones, tab sheets) are placed again
  // by their parents.
  if (FHasDesign && FAlign == TAlign::None) ApplyBounds();
  DpiChanged(OldDpi, NewDpi);
  FitText();
  for (TWinControl* Child : FControls) Child->ApplyDpi(OldDpi, NewDpi);
}

void TWinControl::ChangeDpi(UINT NewDpi, const RECT* Suggested) {
  const UINT OldDpi = Dpi();
  if (FParent || NewDpi == 0) return;
  RECT Was{};
  GetWindowRect(FHandle, &Was);
  // Set before any font is sent or child visited, since FontHandle and Scale read the DPI from
  // here; OldDpi was taken beforehand.
  FDpi = NewDpi;
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
  DpiChanged(OldDpi, NewDpi);
  for (TWinControl* Child : FControls) Child->ApplyDpi(OldDpi, NewDpi);
  // Without a suggestion the corner stays and the size is scaled: 400 pixels wide at 96 DPI
  // becomes 600 at 144.
  RECT To = Suggested
                ? *Suggested
                : RECT{Was.left, Was.top,
                       Was.left + MulDiv(Was.right - Was.left, static_cast<int>(NewDpi), static_cast<int>(OldDpi)),
                       Was.top + MulDiv(Was.bottom - Was.top, static_cast<int>(NewDpi), static_cast<int>(OldDpi))};
  SetWindowPos(FHandle, nullptr, To.left, To.top, To.right - To.left, To.bottom - To.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // WM_SIZE does not come when the size stays the same, yet the aligned children must still be
  // laid out.
  AlignControls();
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

bool TWinControl::Enabled() const { return IsWindowEnabled(FHandle) != FALSE; }
void TWinControl::SetEnabled(bool Value) { EnableWindow(FHandle, Value ? TRUE : FALSE); }
// The control's own style bit, true even while its parent is hidden. AlignControls can therefore
// lay out a form before it is shown.
bool TWinControl::Visible() const { return (Style() & WS_VISIBLE) != 0; }

void TWinControl::SetVisible(bool Value) {
  if (Value == Visible()) return;
  ShowWindow(FHandle, Value ? SW_SHOW : SW_HIDE);
  // A hidden control gives up its strip to its siblings, and takes it back when shown.
  if (FParent && FAlign != TAlign::None) FParent->AlignControls();
}

bool TWinControl::TabStop() const { return (Style() & WS_TABSTOP) != 0; }
void TWinControl::SetTabStop(bool Value) { SetStyleBit(WS_TABSTOP, Value); }

void TWinControl::SetStyleBit(DWORD Bit, bool On) {
  const DWORD Old = Style();
  const DWORD New = On ? (Old | Bit) : (Old & ~Bit);
  if (New != Old) SetWindowLongPtrW(FHandle, GWL_STYLE, static_cast<LONG_PTR>(New));
}

void TWinControl::BringControlToTop() {
  SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TWinControl::CanFocus() const {
  // IsWindowEnabled looks at one window alone, so a control inside a disabled parent is found by
  // walking up.
  for (const TWinControl* C = this; C; C = C->FParent)
    if (!IsWindowVisible(C->FHandle) || !IsWindowEnabled(C->FHandle)) return false;
  return true;
}

// GetFocus returns null when no window of this thread has the focus; without the first test a
// control without a window would then count as focused.
bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }
void TWinControl::SetFocus() { ::SetFocus(FHandle); }

void TWinControl::SetFont(std::shared_ptr<TFont> Font) {
  FFont = std::move(Font);
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), TRUE);
  FitText();
}

HFONT TWinControl::FontHandle() const {
  // The parent's font has the same size here, as both read their DPI from the same topmost
  // control. The stock font at the end of the chain is not scaled and must not be deleted.
  if (FFont) return FFont->Handle(Dpi());
  if (FParent) return FParent->FontHandle();
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void TWinControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent) FParent->AlignControls();
}

void TWinControl::SetColor(TColor Value) {
  // The new colour takes effect when the repaint makes the control ask for its colours and
  // HandleReflected answers.
  FColor = Value;
  Invalidate();
}

void TWinControl::Invalidate(bool Erase) { InvalidateRect(FHandle, nullptr, Erase ? TRUE : FALSE); }
void TWinControl::Update() { UpdateWindow(FHandle); }

wchar_t TWinControl::Accelerator() const {
  const std::wstring W = ToWide(Text());
  // A doubled ampersand is a literal one and is skipped as a pair: "A && &Quit" gives Q. A single
  // ampersand at the very end has no letter after it and is ignored.
  for (std::size_t I = 0; I + 1 < W.size(); ++I) {
    if (W[I] != L'&') continue;
    if (W[I + 1] == L'&') {
      ++I;
      continue;
    }
    // CharUpperW takes a single character in place of a pointer when the upper bits are zero, and
    // returns it the same way.
    return static_cast<wchar_t>(
        reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(W[I + 1])))));
  }
  return 0;
}

void TWinControl::AlignControls() {
  bool Any = false;
  for (TWinControl* C : FControls) Any = Any || C->FAlign != TAlign::None;
  if (!Any || !FHandle) return;
  RECT Area{};
  GetClientRect(FHandle, &Area);
  auto Place = [](TWinControl* C, int L, int T, int W, int H) {
    SetWindowPos(C->FHandle, nullptr, L, T, W < 0 ? 0 : W, H < 0 ? 0 : H, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  // The edges go first, then Client gets the rest. In a client area of 300 by 200, a Top control
  // 30 high and a Bottom one 20 high leave 300 by 150 at 0, 30. Within a pass, the control created
  // first lies outermost.
  for (TAlign Pass : {TAlign::Top, TAlign::Bottom, TAlign::Client}) {
    for (TWinControl* C : FControls) {
      if (C->FAlign != Pass || !C->Visible()) continue;
      const RECT Own = C->PixelRect();
      const int H = Own.bottom - Own.top;
      if (Pass == TAlign::Top) {
        Place(C, Area.left, Area.top, Area.right - Area.left, H);
        Area.top += H;
      } else if (Pass == TAlign::Bottom) {
        Place(C, Area.left, Area.bottom - H, Area.right - Area.left, H);
        Area.bottom -= H;
      } else {
        // Area is not reduced here, so several visible Client controls get the same rectangle, one
        // over the other. If the edges need more than there is, the height comes out negative and
        // Place makes it 0.
        Place(C, Area.left, Area.top, Area.right - Area.left, Area.bottom - Area.top);
      }
    }
  }
}

}  // namespace Platform
