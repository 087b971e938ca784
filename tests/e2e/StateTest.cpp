// Scenario of the window state across runs: what one run changes is in the
// registry after its exit, and the next run starts with it; hidden in the
// tray, since the window was hidden at that exit.
#include <windows.h>
#undef MessageBox

#include <commctrl.h>

#include <algorithm>

#include "app/VR_Commands.h"
#include "e2e/Scenario.h"

namespace E2E {
namespace {

using VestrelState = VestrelTest;

// The sizes of the rows, top to bottom, as numbers.
std::vector<int> Sizes(const std::vector<TRow>& Rows) {
  std::vector<int> S;
  for (const TRow& R : Rows) S.push_back(std::stoi(R[3]));
  return S;
}

TEST_F(VestrelState, ExitStoresTheWindowStateAndTheNextStartRestoresIt) {
  // Sizes apart from each other; one message in KOI8-R (without Ё).
  const std::vector<TMail> Mails = {AsciiMail(1), Koi8Base64Mail(L"Привет из Москвы", L"Длинный текст письма. " L"Еще строка.\r\n"),
                                    CyrillicMail(3)};
  Server.Reset(Texts(Mails));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  ASSERT_TRUE(WaitStatus(L"Сообщений: 3"));
  // The first run's design state: 0,109 650x300, sorted by "От" descending,
  // no conversion, the status bar shown, the columns 250 250 120 65.
  RECT R{};
  GetWindowRect(Main, &R);
  EXPECT_EQ(R.left, 0);
  EXPECT_EQ(R.top, 109);
  EXPECT_EQ(R.right - R.left, 650);
  EXPECT_EQ(R.bottom - R.top, 300);
  EXPECT_EQ(ListColumnWidth(List(), 0), 250);
  EXPECT_EQ(ListColumnWidth(List(), 3), 65);

  // Sorted by "&Размер" ascending, shown in KOI8-R, no status bar, moved,
  // resized, a wider subject column, then maximised.
  Command(Main, VR_Commands::ViewSortSize);
  Command(Main, VR_Commands::ViewSortDirect);
  Command(Main, VR_Commands::ViewKOI);
  Command(Main, VR_Commands::ViewStatusBar);
  ASSERT_TRUE(WaitFor([&] { return RowOfSubject(L"Привет из Москвы") != -1; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return !Visible(StatusBar()); }, 5000));
  auto Ascending = [](std::vector<int> S) { return std::is_sorted(S.begin(), S.end()); };
  EXPECT_TRUE(Ascending(Sizes(Rows())));
  SetWindowPos(Main, nullptr, 100, 120, 700, 350, SWP_NOZORDER | SWP_NOACTIVATE);
  ListView_SetColumnWidth(List(), 1, 300);
  ShowWindow(Main, SW_MAXIMIZE);
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(Main) != FALSE; }, 5000));

  // Hidden to the tray with the close button, then "В&ыход" from the tray
  // menu.
  PostMessageW(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_TRUE(WaitGone(Main));
  Exit(VR_Commands::TrayExit);
  auto Stored = RegistryValues(SettingsKey);
  const std::pair<const wchar_t*, const char*> Want[] = {
      {L"Left", "100"},      {L"Top", "120"},        {L"Width", "700"},    {L"Height", "350"},
      {L"State", "2"},       {L"SortColumn", "3"},   {L"SortDirect", "1"}, {L"CharSet", "2"},
      {L"StatusBar", "0"},   {L"Column0", "250"},    {L"Column1", "300"},  {L"Column2", "120"},
      {L"Column3", "65"},    {L"Visible", "0"},      {L"Host", "127.0.0.1"}};
  for (const auto& [Name, Value] : Want) EXPECT_EQ(Narrow(Stored[Name]), Value) << Narrow(Name);

  // The next start: hidden in the tray, checking; shown from the tray as it
  // was left.
  Start();
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 3"));
  EXPECT_FALSE(Visible(Main));
  Command(Main, VR_Commands::TrayVestrel);
  ASSERT_TRUE(WaitFor([&] { return Visible(Main); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(Main) != FALSE; }, 5000));
  EXPECT_FALSE(Visible(StatusBar()));
  EXPECT_EQ(ListColumnWidth(List(), 1), 300);
  EXPECT_NE(RowOfSubject(L"Привет из Москвы"), -1) << "the list is not in KOI8-R";
  EXPECT_TRUE(Ascending(Sizes(Rows())));
  // Restoring gives the place and size it had before it was maximised.
  // (Read from the window itself: Wine answers GetWindowPlacement for
  // another process's window with its current rectangle.)
  ShowWindow(Main, SW_RESTORE);
  ASSERT_TRUE(WaitFor([&] { return !IsZoomed(Main); }, 5000));
  GetWindowRect(Main, &R);
  EXPECT_EQ(R.left, 100);
  EXPECT_EQ(R.top, 120);
  EXPECT_EQ(R.right - R.left, 700);
  EXPECT_EQ(R.bottom - R.top, 350);
  Exit();
}

}  // namespace
}  // namespace E2E
