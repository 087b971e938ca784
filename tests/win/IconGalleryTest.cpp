// A window that shows every icon of the program, at its own size and
// magnified four times, for scripts/screenshots.sh (docs/icons.png).
// Disabled in test runs; the script runs it with
//   --gtest_also_run_disabled_tests --gtest_filter=DISABLED_IconGallery.*
// It writes the window's screen rectangle to the file named by
// VESTREL_SHOT_READY once the window is painted, then keeps it up until the
// file named by VESTREL_SHOT_DONE exists (at most 60 s).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include "support/Screenshot.h"

namespace {

struct TEntry {
  const wchar_t* Name;
  int Size;
};
const TEntry kIcons[] = {{L"MAINICON", 32}, {L"MAINICON", 16}, {L"MBOX0", 16},  {L"MBOX1", 16},
                         {L"MBOX2", 16},    {L"MBOX3", 16},    {L"MBOX4", 16},  {L"MBOX5", 16},
                         {L"MBOX6", 16},    {L"MBOX7", 16},    {L"MBOX8", 16},  {L"MBOX9", 16},
                         {L"MBOX99", 16},   {L"MBOX0W", 16},   {L"MBOX0E", 16}};
constexpr int kColumns = 5, kCellW = 180, kCellH = 165, kZoom = 4;

void Paint(HWND Wnd) {
  PAINTSTRUCT Ps;
  HDC Dc = BeginPaint(Wnd, &Ps);
  RECT Client;
  GetClientRect(Wnd, &Client);
  FillRect(Dc, &Client, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(Dc, TRANSPARENT);
  HGDIOBJ OldFont = SelectObject(Dc, GetStockObject(DEFAULT_GUI_FONT));
  for (int I = 0; I < static_cast<int>(std::size(kIcons)); ++I) {
    const TEntry& E = kIcons[I];
    const int X = (I % kColumns) * kCellW + 10, Y = (I / kColumns) * kCellH + 10;
    auto Icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), E.Name, IMAGE_ICON, E.Size, E.Size, LR_VGACOLOR));
    std::wstring Label = std::wstring(E.Name) + L" " + std::to_wstring(E.Size) + L"x" + std::to_wstring(E.Size);
    TextOutW(Dc, X, Y, Label.c_str(), static_cast<int>(Label.size()));
    // Actual size, then magnified without smoothing from a copy drawn at 1:1.
    DrawIconEx(Dc, X, Y + 20, Icon, E.Size, E.Size, 0, nullptr, DI_NORMAL);
    const int Big = 32 * kZoom;  // the same box for both sizes
    const int Z = Big / E.Size;
    HDC Mem = CreateCompatibleDC(Dc);
    HBITMAP Bmp = CreateCompatibleBitmap(Dc, E.Size, E.Size);
    HGDIOBJ Old = SelectObject(Mem, Bmp);
    RECT R{0, 0, E.Size, E.Size};
    FillRect(Mem, &R, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(Mem, 0, 0, Icon, E.Size, E.Size, 0, nullptr, DI_NORMAL);
    SetStretchBltMode(Dc, COLORONCOLOR);
    StretchBlt(Dc, X + 40, Y + 20, E.Size * Z, E.Size * Z, Mem, 0, 0, E.Size, E.Size, SRCCOPY);
    SelectObject(Mem, Old);
    DeleteObject(Bmp);
    DeleteDC(Mem);
    DestroyIcon(Icon);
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
