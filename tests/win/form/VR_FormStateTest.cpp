// The main window's state across runs, in-process with the real window:
// each test in a registry key of its own, a "run" being one window made,
// used and destroyed as the exit does.
#include <windows.h>
#include <commctrl.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "support/WinText.h"

namespace {

using Platform::Application;

using TestText::Cp;

// Fixture whose tests pass data between runs only through registry strings: a test seeds values,
// starts a window that loads them, changes it, ends the run and reads back what was stored. Ending
// the run is what writes the state, so stored values are checked only after Exit. One window
// exists at a time, and each Start after the first needs an Exit before it.
class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name makes the key, so no test reads another's values. It is deleted
    // first in case an interrupted run left some behind.
    Key = std::string("Software\\Vestrel\\StateTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    // Boxes are recorded and answered with IDOK, since a real modal one would stall the test.
    Services.Box = [this](const std::string& Text, const std::string&, unsigned) {
      Boxes.push_back(Text);
      return IDOK;
    };
    Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    ExecuteOptions = [](TOptions&) { return false; };
    // Counted instead of ending the process, so the test carries on after the window asks to exit.
    Services.Exit = [this](UINT) { ++Exits; };
    // A configured server, not checked at start-up, shown.
    Write({{"Host", "127.0.0.1"}, {"CheckOnStartup", "0"}, {"Visible", "1"}});
  }
  // The window goes first: its exit still writes to the key, so deleting the key earlier would
  // leave values behind.
  void TearDown() override {
    Exit();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  // Adds to or overwrites what the key holds, always as strings; values not named stay from the
  // previous run.
  void Write(std::initializer_list<std::pair<const char*, const char*>> Values) {
    Platform::TRegistry R;
    ASSERT_TRUE(R.OpenKey(Key, true));
    for (const auto& V : Values) R.WriteString(V.first, V.second);
  }
  // The two markers tell an absent key from an absent value, and both from an empty string.
  std::string Read(const char* Name) {
    Platform::TRegistry R;
    if (!R.OpenKey(Key, false)) return "<no key>";
    return R.ReadString(Name).value_or("<missing>");
  }

  // A start: the window is made (FormCreate runs) and shown as the message
  // loop shows it.
  TVestrelForm& Start(bool Show = true) {
    Form = &TestForm::CreateForm(Services, Key, ExecuteOptions);
    if (Show) Form->Show();
    return *Form;
  }
  // Clearing the pointer makes a second call harmless: TearDown calls this again after tests that
  // ended their last run themselves. References returned by Start are dead from here on.
  void Exit() {
    if (Form) Application().FreeForm(*Form);
    Form = nullptr;
  }

  std::string Key;
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
  TVestrelForm* Form = nullptr;
  std::vector<std::string> Boxes;
  int Exits = 0;
};

std::vector<int> Widths(TVestrelForm& F) {
  std::vector<int> W;
  for (int I = 0; I < F.MailView.ColumnCount(); ++I) W.push_back(F.MailView.ColumnWidth(I));
  return W;
}

TEST_F(WindowStateTest, FirstRunHasTheDesignValuesAndExitWritesThemAll) {
  TVestrelForm& F = Start();
  const RECT R = F.BoundsRect();
  EXPECT_EQ(R.left, 0);
  EXPECT_EQ(R.top, 109);
  EXPECT_EQ(R.right - R.left, 650);
  EXPECT_EQ(R.bottom - R.top, 300);
  EXPECT_FALSE(IsZoomed(F.Handle()));
  EXPECT_EQ(F.SortColumn(), 0);
  EXPECT_EQ(F.SortDirect(), -1);
  EXPECT_EQ(F.CharSet(), -1);
  // No menu is opened here, so its handler is called directly before the check mark is read.
  F.ViewCharSetMenuClick(*F.ViewCharSetMenu);
  EXPECT_TRUE(F.ViewNoItem->Checked());
  EXPECT_TRUE(F.StatusBar.Visible());
  EXPECT_EQ(Widths(F), (std::vector<int>{250, 250, 120, 65}));
  Exit();
  const std::pair<const char*, const char*> Want[] = {
      {"Left", "0"},          {"Top", "109"},      {"Width", "650"},   {"Height", "300"},
      {"State", "0"},         {"SortColumn", "0"}, {"SortDirect", "-1"}, {"CharSet", "-1"},
      {"StatusBar", "1"},     {"Column0", "250"},  {"Column1", "250"},   {"Column2", "120"},
      {"Column3", "65"}};
  for (const auto& W : Want) EXPECT_EQ(Read(W.first), W.second) << W.first;
  // The settings are still there beside them.
  EXPECT_EQ(Read("Host"), "127.0.0.1");
}

TEST_F(WindowStateTest, MaximisedComesBackMaximisedAndRestoresToTheNormalRectangle) {
  TVestrelForm& F = Start();
  F.SetBounds(100, 120, 500, 250);
  // Maximised only after SetBounds, so the window has a normal rectangle, 500 by 250 at (100,
  // 120), distinct from the maximised one. That rectangle is what the exit must store.
  SendMessageW(F.Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(IsZoomed(F.Handle()));
  // Hidden to the tray before the exit: the state and rectangle still count.
  F.HideToTray();
  Exit();
  EXPECT_EQ(Read("State"), "2");
  EXPECT_EQ(Read("Left"), "100");
  EXPECT_EQ(Read("Top"), "120");
  EXPECT_EQ(Read("Width"), "500");
  EXPECT_EQ(Read("Height"), "250");

  // Started hidden, it is maximised once shown.
  TVestrelForm& G = Start(false);
  EXPECT_FALSE(IsWindowVisible(G.Handle()));
  EXPECT_EQ(G.WindowState(), 2);
  G.Show();
  EXPECT_TRUE(IsZoomed(G.Handle()));
  EXPECT_EQ(G.WindowState(), 2);
  SendMessageW(G.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(G.Handle()));
  const RECT R = G.BoundsRect();
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.top, 120);
  EXPECT_EQ(R.right - R.left, 500);
  EXPECT_EQ(R.bottom - R.top, 250);
  Exit();
  EXPECT_EQ(Read("State"), "0");

  // A run that never shows the window keeps a stored state as it was.
  Write({{"State", "2"}});
  // The previous run left "0", so "2" is written afresh; an exit that stored the state of the
  // never-shown window as normal would lose it.
  Start(false);
  Exit();
  EXPECT_EQ(Read("State"), "2");
}

TEST_F(WindowStateTest, HiddenStatusBarStaysHidden) {
  TVestrelForm& F = Start();
  F.ViewMenuClick(*F.ViewMenu);
  F.ViewStatusBarItem->Click();
  ASSERT_FALSE(F.StatusBar.Visible());
  Exit();
  EXPECT_EQ(Read("StatusBar"), "0");
  TVestrelForm& G = Start();
  EXPECT_FALSE(G.StatusBar.Visible());
  G.ViewMenuClick(*G.ViewMenu);
  EXPECT_FALSE(G.ViewStatusBarItem->Checked());
}

TEST_F(WindowStateTest, SortAndCharacterSetAreStoredAsTextAndReadByTheSettingsRules) {
  TVestrelForm& F = Start();
  // Three choices away from the defaults: column 0 becomes 3, the direction flips from -1 to 1,
  // and the character set goes from -1 to 2.
  F.ViewSortSizeItem->Click();
  F.ViewSortDirectItem->Click();
  F.ViewKOIItem->Click();
  Exit();
  EXPECT_EQ(Read("SortColumn"), "3");
  EXPECT_EQ(Read("SortDirect"), "1");
  EXPECT_EQ(Read("CharSet"), "2");

  // Decimal, "0x", "0X" and "$" hexadecimal and a leading blank are accepted. Empty text, letters
  // or anything trailing give the default: "12a" leaves the width at 650, and "2 " leaves the
  // character set at -1.
  struct {
    const char *Width, *CharSet, *SortColumn;
    int WantWidth, WantCharSet, WantSortColumn;
  } Cases[] = {
      {"abc", "0x2", "3", 650, 2, 3},
      {"640", "$1", " 2", 640, 1, 2},
      {"", "0X0", "7", 650, 0, 7},  // no range check: a column that compares nothing
      {"12a", "2 ", "-1", 650, -1, -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("Width '") + C.Width + "' CharSet '" + C.CharSet + "' SortColumn '" + C.SortColumn + "'");
    // Rewritten for each case because the previous case's exit stored its own values over them.
    Write({{"Left", "0"}, {"Top", "109"}, {"Height", "300"}, {"State", "0"}, {"Width", C.Width},
           {"CharSet", C.CharSet}, {"SortColumn", C.SortColumn}});
    TVestrelForm& G = Start();
    EXPECT_EQ(G.Width(), C.WantWidth);
    EXPECT_EQ(G.CharSet(), C.WantCharSet);
    EXPECT_EQ(G.SortColumn(), C.WantSortColumn);
    Exit();
  }
}

TEST_F(WindowStateTest, ColumnWidthsRoundTrip) {
  TVestrelForm& F = Start();
  F.MailView.SetColumnWidth(0, 180);
  F.MailView.SetColumnWidth(3, 90);
  Exit();
  EXPECT_EQ(Read("Column0"), "180");
  EXPECT_EQ(Read("Column3"), "90");
  // "zz" is no number, so column 2 falls back to 120 while column 1 takes 77; columns 0 and 3 keep
  // the widths stored by the first run.
  Write({{"Column1", "77"}, {"Column2", "zz"}});
  TVestrelForm& G = Start();
  EXPECT_EQ(Widths(G), (std::vector<int>{180, 77, 120, 90}));
}

// On a monitor of another DPI (WM_DPICHANGED, which Wine never sends by
// itself): the size and the columns are stored in 96-DPI pixels, the place
// in the screen's own; a start at that DPI scales them back.
TEST_F(WindowStateTest, AtAnotherDpiSizeAndColumnsAreStoredIn96DpiPixels) {
  if (Platform::ScreenDpi() != 96) GTEST_SKIP() << "laid out for a 96-DPI session";
  TVestrelForm& F = Start();
  F.SetBounds(100, 120, 500, 250);
  F.MailView.SetColumnWidth(0, 180);
  // 144 DPI is 1.5 times 96, so 500 by 250 becomes 750 by 375, and columns of 180 and 120 become
  // 270 and 180. The exit divides sizes back, 750 * 96 / 144 = 500, but stores 90 and 110
  // unscaled.
  RECT Suggested{90, 110, 90 + 750, 110 + 375};
  SendMessageW(F.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&Suggested));
  RECT R{};
  GetWindowRect(F.Handle(), &R);
  EXPECT_TRUE(EqualRect(&R, &Suggested));
  EXPECT_EQ(F.MailView.Perform(LVM_GETCOLUMNWIDTH, 0), 270);
  EXPECT_EQ(F.MailView.Perform(LVM_GETCOLUMNWIDTH, 2), 180);
  Exit();
  EXPECT_EQ(Read("Left"), "90");
  EXPECT_EQ(Read("Top"), "110");
  EXPECT_EQ(Read("Width"), "500");
  EXPECT_EQ(Read("Height"), "250");
  EXPECT_EQ(Read("Column0"), "180");
  EXPECT_EQ(Read("Column2"), "120");
}

TEST_F(WindowStateTest, AValueOfAnotherTypeEndsTheLoadingThere) {
  Write({{"Left", "40"}, {"Width", "500"}, {"SortColumn", "2"}});
  {
    // Written through the raw API because Write stores only strings, and the test needs a number
    // under "Top".
    const DWORD Five = 5;
    HKEY Raw = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Platform::ToWide(Key).c_str(), 0, KEY_SET_VALUE, &Raw), ERROR_SUCCESS);
    RegSetValueExW(Raw, L"Top", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Five), sizeof(Five));
    RegCloseKey(Raw);
  }
  TVestrelForm& F = Start();
  // A single box: loading stops at the first bad value instead of reporting each one.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].find(Cp("Неверный тип данных для 'Top'")), std::string::npos) << Boxes[0];
  // Left was read before the error; nothing after it.
  EXPECT_EQ(F.Left(), 40);
  EXPECT_EQ(F.Width(), 650);
  EXPECT_EQ(F.SortColumn(), 0);
}

TEST_F(WindowStateTest, ASecondInstanceNeitherLoadsNorSaves) {
  Write({{"Width", "444"}});
  // Stands in for a running first instance. It must exist before Start, and is created unowned, so
  // its existence alone is the signal.
  HANDLE Mutex = CreateMutexW(nullptr, FALSE, InstanceName);
  ASSERT_NE(Mutex, nullptr);
  TVestrelForm& F = Start(false);
  EXPECT_EQ(Exits, 1);
  // The default, not the stored 444: nothing was loaded.
  EXPECT_EQ(F.Width(), 650);
  Exit();
  CloseHandle(Mutex);
  EXPECT_EQ(Read("Width"), "444");
  // An exit that saved would have created this value, even with the width unchanged.
  EXPECT_EQ(Read("Left"), "<missing>");
}

}  // namespace
