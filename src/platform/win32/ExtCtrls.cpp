// TBevel and TImage.
#include "platform/win32/ExtCtrls.h"

namespace Platform {

// Wraps a system static control as an etched line or frame, and paints an icon in a window of its
// own. An image's icon is set through the two SetIcon overloads, which end in IconChanged to fit
// the window and repaint it. A standard icon is also remembered by its resource, so that
// DpiChanged can load it again; SetIcon clears that mark, which is why LoadStandardIcon sets it
// last.
TBevel::TBevel(TWinControl& Parent, TBevelShape Shape) : TWinControl(&Parent) {
  CreateSystemControl(L"STATIC", WS_VISIBLE | (Shape == TBevelShape::TopLine ? SS_ETCHEDHORZ : SS_ETCHEDFRAME));
}

// Measures the bitmaps behind the icon. Without a colour bitmap the mask holds both halves, so a
// mask of 32 by 64 means an icon of 32 by 32. A null icon or a failed query gives 0 by 0.
SIZE IconSize(HICON Icon) {
  SIZE Size{0, 0};
  ICONINFO Info{};
  if (!Icon || !GetIconInfo(Icon, &Info)) return Size;
  // Copies that GetIconInfo made for the caller.
  const TUniqueBitmap Color(Info.hbmColor), Mask(Info.hbmMask);
  BITMAP Bitmap{};
  if (Info.hbmColor && GetObjectW(Info.hbmColor, sizeof(Bitmap), &Bitmap)) {
    Size = {Bitmap.bmWidth, Bitmap.bmHeight};
  } else if (Info.hbmMask && GetObjectW(Info.hbmMask, sizeof(Bitmap), &Bitmap)) {
    Size = {Bitmap.bmWidth, Bitmap.bmHeight / 2};  // AND and XOR masks stacked
  }
  return Size;
}

TImage::TImage(TWinControl& Parent) : TWinControl(&Parent) {
  CreateOwnWindow(L"VestrelImage", WS_CHILD | WS_VISIBLE, 0, Parent.Handle(), 0, 0, 0, 0,
                  GetSysColorBrush(COLOR_BTNFACE));
}

void TImage::SetStandardIcon(HINSTANCE Instance, const wchar_t* Resource) {
  FInstance = Instance;
  // A numbered resource is an integer inside the pointer and must not be read as text. FNumber 0
  // means that FName holds the name.
  FNumber = IS_INTRESOURCE(Resource) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(Resource)) : 0;
  FName = IS_INTRESOURCE(Resource) ? std::wstring() : std::wstring(Resource);
  LoadStandardIcon();
}

void TImage::LoadStandardIcon() {
  const wchar_t* Resource = FNumber ? MAKEINTRESOURCEW(FNumber) : FName.c_str();
  if (Dpi() == DesignDpi) {
    SetIcon(LoadIconW(FInstance, Resource));
    FStandard = true;
    return;
  }
  // Never LoadImage with LR_SHARED here: the shared copy is whatever size
  // was loaded first.
  const int Size = Scale(32);
  HICON Icon = nullptr;
  // Version 6 of the common controls (the manifest's) scales down from the
  // next larger image; older ones have only LoadImage.
  using TLoadScaled = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
  static const auto LoadScaled = reinterpret_cast<TLoadScaled>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown")));
  if (!LoadScaled || FAILED(LoadScaled(FInstance, Resource, Size, Size, &Icon)) || !Icon)
    Icon = static_cast<HICON>(LoadImageW(FInstance, Resource, IMAGE_ICON, Size, Size, 0));
  // An icon loaded at its own size belongs to the image; the last resort is LoadIcon's shared one,
  // which must not be destroyed.
  if (Icon) SetIcon(TUniqueIcon(Icon));
  else SetIcon(LoadIconW(FInstance, Resource));
  FStandard = true;
}

void TImage::DpiChanged(UINT, UINT) {
  if (FStandard) LoadStandardIcon();
  else IconChanged();
}

void TImage::SetIcon(HICON Icon) {
  FStandard = false;
  FOwnedIcon.Reset();
  FIcon = Icon;
  IconChanged();
}

void TImage::SetIcon(TUniqueIcon Icon) {
  FStandard = false;
  // Read before the move empties Icon.
  FIcon = Icon.Get();
  FOwnedIcon = std::move(Icon);
  IconChanged();
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  IconChanged();
}

void TImage::IconChanged() {
  if (FAutoSize && FIcon) {
    const SIZE S = IconSize(FIcon);
    SetWindowPos(Handle(), nullptr, 0, 0, S.cx, S.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Invalidate();
}

LRESULT TImage::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_PAINT) {
    PAINTSTRUCT Paint;
    // Needed even without an icon: BeginPaint validates the window, and WM_PAINT would keep coming
    // otherwise.
    HDC DC = BeginPaint(Handle(), &Paint);
    if (FIcon) DrawIconEx(DC, 0, 0, FIcon, 0, 0, 0, nullptr, DI_NORMAL);
    EndPaint(Handle(), &Paint);
    return 0;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}

}  // namespace Platform
