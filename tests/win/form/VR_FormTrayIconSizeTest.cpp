// The picture the main window hands the notification area: loaded at the
// size of the system's small icons for the DPI of the tray's window (16 at
// 96 DPI, 24 at 144), checked with GetIconInfo. The thread is made
// per-monitor DPI aware for the test, as the program's manifest makes the
// program, so that a session at another DPI shows the size of that DPI.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "support/FormTest.h"

namespace {

using Platform::Application;

// The thread's DPI awareness for the life of the object, where the system
// has it (Windows 10 1607 and later, Wine).
class TDpiAware {
 public:
  TDpiAware() {
    const HMODULE User = GetModuleHandleW(L"user32.dll");
    FSet = reinterpret_cast<TSet>(reinterpret_cast<void*>(GetProcAddress(User, "SetThreadDpiAwarenessContext")));
    if (FSet) FOld = FSet(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (FSet && !FOld) FOld = FSet(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  ~TDpiAware() {
    if (FSet && FOld) FSet(FOld);
  }
  TDpiAware(const TDpiAware&) = delete;
  TDpiAware& operator=(const TDpiAware&) = delete;

 private:
  using TSet = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  TSet FSet = nullptr;
  DPI_AWARENESS_CONTEXT FOld = nullptr;
};

UINT WindowDpi(HWND Window) {
  using TGet = UINT(WINAPI*)(HWND);
  const auto Get = reinterpret_cast<TGet>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return Get ? Get(Window) : 96;
}

int IconWidth(HICON Icon) {
  ICONINFO Info{};
  if (!GetIconInfo(Icon, &Info)) return 0;
  BITMAP Bm{};
  GetObjectW(Info.hbmColor ? Info.hbmColor : Info.hbmMask, sizeof Bm, &Bm);
  if (Info.hbmColor) DeleteObject(Info.hbmColor);
  DeleteObject(Info.hbmMask);
  return Bm.bmWidth;
}

TEST(TrayIconSize, TheTrayGetsThePictureOfTheSmallIconSizeOfItsDpi) {
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
  const std::string Key = TestForm::FreshKey("TrayIconSize");
  ASSERT_TRUE(TestForm::WriteSettings(Key, {{"Host", "127.0.0.1"}, {"CheckOnStartup", "0"}, {"Visible", "0"}}));
  std::vector<int> Handed;  // the width of every picture handed to the shell
  Services.NotifyIcon = [&Handed](DWORD, const NOTIFYICONDATAW& Data) {
    if (Data.uFlags & NIF_ICON) Handed.push_back(IconWidth(Data.hIcon));
    return TRUE;
  };
  ExecuteOptions = [](TOptions&) { return false; };
  Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
  TDpiAware Aware;
  {
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    TVestrelForm& F = *Made;
    Application().AdoptForm(std::move(Made));
    const UINT Dpi = WindowDpi(F.TrayIcon().Handle());
    const std::map<UINT, int> Sizes = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
    ASSERT_TRUE(Sizes.count(Dpi)) << "a session at " << Dpi << " DPI";
    const int Want = Sizes.at(Dpi);
    std::cout << "DPI " << Dpi << ": small icons " << Want << " pixels\n";
    EXPECT_EQ(F.TrayIcon().SmallIconSize(), Want);
    // Each status's picture, from the first one on.
    for (const auto& [Text, Code] : std::vector<std::pair<std::string, int>>{{"x", -1}, {"y", -2}, {"", 3}, {"", 12}})
      F.SetStatus(Text, Code);
    ASSERT_GE(Handed.size(), 5u);
    for (int W : Handed) EXPECT_EQ(W, Want);
    EXPECT_EQ(IconWidth(F.TrayIcon().Icon()), Want);
    Application().FreeForm(F);
  }
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
}

}  // namespace
