// A window that shows every icon of the program at each size it has (16,
// 20, 24, 32 and 48 pixels), and its 16 x 16 and 48 x 48 magnified, for
// scripts/screenshots.sh (docs/icons.png).
// Disabled in test runs; the script runs it with
//   --gtest_also_run_disabled_tests --gtest_filter=DISABLED_IconGallery.*
// It writes the window's screen rectangle to the file named by
// VESTREL_SHOT_READY once the window is painted, then keeps it up until the
// file named by VESTREL_SHOT_DONE exists (at most 60 s).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <cstdlib>
#include <string>
#include "support/Screenshot.h"

namespace {

const wchar_t* const kIcons[] = {L"MAINICON", L"MBOX0", L"MBOX1", L"MBOX2",  L"MBOX3",  L"MBOX4", L"MBOX5",
                                 L"MBOX6",    L"MBOX7", L"MBOX8", L"MBOX9", L"MBOX99", L"MBOX0W", L"MBOX0E"};
// Each icon at the sizes of 96 to 192 DPI and the large 32 x 32, as loaded
// for each size (16: the 16-colour picture shown at 96 DPI).
const int kSizes[] = {16, 20, 24, 32, 48};
constexpr int kColumns = 5, kCellW = 190, kCellH = 176;

// Draws Icon at Size, magnified Zoom times without smoothing from a copy
// drawn at 1:1 over the window's colour.
void DrawMagnified(HDC Dc, int X, int Y, HICON Icon, int Size, int Zoom) {
  HDC Mem = CreateCompatibleDC(Dc);
  HBITMAP Bmp = CreateCompatibleBitmap(Dc, Size, Size);
  HGDIOBJ Old = SelectObject(Mem, Bmp);
  RECT R{0, 0, Size, Size};
  FillRect(Mem, &R, GetSysColorBrush(COLOR_BTNFACE));
  DrawIconEx(Mem, 0, 0, Icon, Size, Size, 0, nullptr, DI_NORMAL);
  SetStretchBltMode(Dc, COLORONCOLOR);
  StretchBlt(Dc, X, Y, Size * Zoom, Size * Zoom, Mem, 0, 0, Size, Size, SRCCOPY);
  SelectObject(Mem, Old);
  DeleteObject(Bmp);
  DeleteDC(Mem);
}

void Paint(HWND Wnd) {
  PAINTSTRUCT Ps;
  HDC Dc = BeginPaint(Wnd, &Ps);
  RECT Client;
  GetClientRect(Wnd, &Client);
  FillRect(Dc, &Client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(Dc, TRANSPARENT);
  HGDIOBJ OldFont = SelectObject(Dc, GetStockObject(DEFAULT_GUI_FONT));
  for (int I = 0; I < static_cast<int>(std::size(kIcons)); ++I) {
    const wchar_t* Name = kIcons[I];
    const int X = (I % kColumns) * kCellW + 10, Y = (I / kColumns) * kCellH + 10;
    TextOutW(Dc, X, Y, Name, static_cast<int>(wcslen(Name)));
    // Actual sizes side by side on one baseline, then 16 x 16 magnified
    // four times and 48 x 48 twice.
    int Left = X;
    for (const int Size : kSizes) {
      auto Icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), Name, IMAGE_ICON, Size, Size, LR_VGACOLOR));
      DrawIconEx(Dc, Left, Y + 18 + 48 - Size, Icon, Size, Size, 0, nullptr, DI_NORMAL);
      if (Size == 16) DrawMagnified(Dc, X, Y + 72 + 32, Icon, Size, 4);
      if (Size == 48) DrawMagnified(Dc, X + 74, Y + 72, Icon, Size, 2);
      DestroyIcon(Icon);
      Left += Size + 6;
    }
  }
  SelectObject(Dc, OldFont);
  EndPaint(Wnd, &Ps);
}

LRESULT CALLBACK GalleryProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L) {
  if (Msg == WM_PAINT) {
    Paint(Wnd);
    return 0;
  }
  return DefWindowProcW(Wnd, Msg, W, L);
}

void Pump() {
  MSG M;
  while (PeekMessageW(&M, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&M);
    DispatchMessageW(&M);
  }
}

TEST(DISABLED_IconGallery, Show) {
  ASSERT_TRUE(TestShot::Requested()) << "run through scripts/screenshots.sh";
  WNDCLASSW C{};
  C.lpfnWndProc = GalleryProc;
  C.hInstance = GetModuleHandleW(nullptr);
  C.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  C.lpszClassName = L"VestrelIconGallery";
  C.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  RegisterClassW(&C);
  RECT R{0, 0, kColumns * kCellW, 3 * kCellH};
  const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRect(&R, Style, FALSE);
  HWND Wnd = CreateWindowW(L"VestrelIconGallery", L"Vestrel icons", Style | WS_VISIBLE, 20, 20, R.right - R.left,
                           R.bottom - R.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Wnd, nullptr);
  SetForegroundWindow(Wnd);
  UpdateWindow(Wnd);
  for (int I = 0; I < 20; ++I) {
    Pump();
    Sleep(25);
  }
  TestShot::Report(Wnd);
  for (int I = 0; I < 2400 && !TestShot::Done(); ++I) {  // up to 60 s for the screenshot
    Pump();
    Sleep(25);
  }
  DestroyWindow(Wnd);
}

}  // namespace
