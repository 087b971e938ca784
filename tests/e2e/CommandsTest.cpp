// Scenarios of the message commands: opening a message in the viewer and
// decoding its body there, and deleting messages on the server.
#include <windows.h>
#undef MessageBox

#include <algorithm>

#include "app/VR_Commands.h"
#include "e2e/Scenario.h"

namespace E2E {
namespace {

using VestrelCommands = VestrelTest;

// Presses keys in the open context menu of process Pid: the menu's loop
// takes the keys of its thread whatever window they are posted to.
bool PressInMenu(DWORD Pid, const std::vector<WORD>& Keys) {
  HWND Menu = WaitWindow(Pid, L"#32768", 5000);
  if (!Menu) return false;
  for (WORD Key : Keys) {
    PostMessageW(Menu, WM_KEYDOWN, Key, 1);
    PostMessageW(Menu, WM_KEYUP, Key, static_cast<LPARAM>(0xC0000001u));
  }
  return WaitGone(Menu, 5000);
}

std::wstring MemoText(HWND Viewer) {
  const auto Memos = Descendants(Viewer, L"Edit");
  return Memos.empty() ? std::wstring() : TextOf(Memos.front());
}

// The text a viewer shows for a message whose bytes convert one to one:
// header block, an empty line, the body as Body says.
std::wstring HeaderBlock(const std::string& Text) { return Widen(Text.substr(0, Text.find("\r\n\r\n"))); }
// The same for a text in Windows-1251.
std::wstring HeaderBlock1251(const std::string& Text) {
  const std::string Block = Text.substr(0, Text.find("\r\n\r\n"));
  std::wstring W(Block.size(), L'\0');
  MultiByteToWideChar(1251, 0, Block.data(), static_cast<int>(Block.size()), W.data(), static_cast<int>(W.size()));
  return W;
}

// A message of KOI8-R texts with a Base64 body: the list and the viewer show
// it in Cyrillic once "Кириллица (KOI8-R)" is chosen (texts without Ё, which
// the conversion leaves alone); the viewer fetches it
// once, decodes the body on request from its context menu, and is one per
// message; hiding the main window closes it.
TEST_F(VestrelCommands, OpenShowsTheSourceInTheViewerAndDecodesItsBody) {
  const std::wstring Body = L"Добрый день!\r\nОтчет во вложении.\r\n";
  const TMail Koi = Koi8Base64Mail(L"Отчет за март", Body);
  Server.Reset(Texts({AsciiMail(1), Koi}));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  ASSERT_TRUE(WaitStatus(L"Сообщений: 2"));

  Command(Main, VR_Commands::ViewKOI);
  ASSERT_TRUE(WaitFor([&] { return RowOfSubject(L"Отчет за март") != -1; }, 5000)) << "the list is not in KOI8-R";
  const int Row = RowOfSubject(L"Отчет за март");
  EXPECT_EQ(Narrow(Rows()[static_cast<size_t>(Row)][0]), "Иван Петров <ivan@example.ru>");
  const size_t SessionsBefore = Server.Sessions().size();
  ListSelect(List(), {Row});
  Command(Main, VR_Commands::FileOpen);
  HWND Viewer = WaitWindow(Program->Pid(), L"TSourceForm");
  ASSERT_NE(Viewer, nullptr) << "no viewer";
  EXPECT_EQ(Narrow(TextOf(Viewer)), "Отчет за март");
  // As received: the header block is never decoded, the body not yet.
  const std::wstring Source = MemoText(Viewer);
  EXPECT_EQ(Narrow(Source.substr(0, Source.find(L"\r\n\r\n"))), Narrow(HeaderBlock(Koi.Text)));
  EXPECT_NE(Source.find(Widen(Base64(ToCodePage(Body, 20866)).substr(0, 40))), std::wstring::npos);
  EXPECT_TRUE(WaitStatus(L"Сообщений: 2"));
  // One session fetched it, and ended with QUIT.
  const auto Sessions = Server.Sessions();
  ASSERT_EQ(Sessions.size(), SessionsBefore + 1);
  EXPECT_NE(Sessions.back().find("Logged out top=0/0, retr=1/"), std::string::npos) << Sessions.back();

  // "&Формат сообщения" > "&Base 64" from the viewer's context menu, opened
  // from the keyboard.
  const auto Memos = Descendants(Viewer, L"Edit");
  ASSERT_EQ(Memos.size(), 1u);
  PostMessageW(Memos.front(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Memos.front()), static_cast<LPARAM>(-1));
  ASSERT_TRUE(PressInMenu(Program->Pid(), {VK_DOWN, VK_RIGHT, VK_DOWN, VK_DOWN, VK_RETURN}));
  const std::wstring Decoded = HeaderBlock(Koi.Text) + L"\r\n\r\n" + Body;
  EXPECT_TRUE(WaitFor([&] { return MemoText(Viewer).rfind(Decoded, 0) == 0; }, 5000))
      << Narrow(MemoText(Viewer));

  // Opening it again, with the main window in front, brings the same viewer
  // up, without the server.
  SetForegroundWindow(Main);
  ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == Main; }, 5000));
  Command(Main, VR_Commands::PopupOpen);
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == Viewer; }, 5000));
  EXPECT_EQ(TopWindows(Program->Pid(), L"TSourceForm", true).size(), 1u);
  EXPECT_EQ(Server.Sessions().size(), SessionsBefore + 1);

  // The close button hides the main window to the tray, and the viewer with
  // it; the tray icon stays.
  PostMessageW(Main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(WaitGone(Main));
  EXPECT_TRUE(WaitGone(Viewer));
  EXPECT_TRUE(Program->Running());
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 2"));
  Exit();
}

// The properties of one message, then two of five messages selected and
// deleted: the plural question, answered
// Yes; the list shrinks, and after the session's QUIT the server holds the
// other three. A single deletion answered No changes nothing.
TEST_F(VestrelCommands, DeleteRemovesTheSelectedMessagesFromTheServer) {
  std::vector<TMail> Mails;
  for (int N = 1; N <= 5; ++N) Mails.push_back(CyrillicMail(N));
  Server.Reset(Texts(Mails));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  ASSERT_TRUE(WaitStatus(L"Сообщений: 5"));

  const size_t SessionsBefore = Server.Sessions().size();
  // "Сво&йства" shows the header block from the check, without the server.
  ListSelect(List(), {RowOfSubject(Mails[1].Subject)});
  Command(Main, VR_Commands::FileProperties);
  HWND Properties = WaitWindow(Program->Pid(), L"TPropertiesForm");
  ASSERT_NE(Properties, nullptr) << "no properties window";
  EXPECT_EQ(Narrow(TextOf(Properties)), Narrow(Mails[1].Subject));
  const auto Memos = Descendants(Properties, L"Edit");
  ASSERT_EQ(Memos.size(), 1u);
  EXPECT_EQ(Narrow(TextOf(Memos.front())), Narrow(HeaderBlock1251(Mails[1].Text)));
  Click(FindButton(Properties, L"OK"));
  EXPECT_TRUE(WaitGone(Properties));
  EXPECT_EQ(Server.Sessions().size(), SessionsBefore);

  ListSelect(List(), {RowOfSubject(Mails[1].Subject), RowOfSubject(Mails[3].Subject)});
  ASSERT_EQ(ListSelectedCount(List()), 2);
  Command(Main, VR_Commands::FileDelete);
  const TMessageBox Ask = WaitMessageBox(Program->Pid());
  ASSERT_NE(Ask.Handle, nullptr) << "no question";
  EXPECT_EQ(Narrow(Ask.Text), "Удалить выделенные сообщения с сервера?");
  EXPECT_EQ(Narrow(Ask.Caption), Narrow(AppTitle));
  ASSERT_EQ(Ask.Buttons.size(), 2u);
  EXPECT_EQ(Narrow(Ask.Buttons[0]), "&Да");
  EXPECT_EQ(Narrow(Ask.Buttons[1]), "&Нет");
  ASSERT_TRUE(Answer(Ask, L"&Да"));

  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 3"));
  std::vector<TRow> Expected = {RowOf(Mails[0]), RowOf(Mails[2]), RowOf(Mails[4])};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(SortedRows(), Expected);
  // Gone on the server: the session that deleted them ended with QUIT.
  ASSERT_TRUE(WaitFor([&] { return Server.Sessions().size() == SessionsBefore + 1; }, 5000));
  EXPECT_NE(Server.Sessions().back().find("del=2/5"), std::string::npos) << Server.Sessions().back();
  EXPECT_EQ(Server.Messages(), Texts({Mails[0], Mails[2], Mails[4]}));

  ListSelect(List(), {RowOfSubject(Mails[2].Subject)});
  Command(Main, VR_Commands::PopupDelete);
  const TMessageBox AskOne = WaitMessageBox(Program->Pid());
  ASSERT_NE(AskOne.Handle, nullptr) << "no question";
  EXPECT_EQ(Narrow(AskOne.Text), "Удалить выделенное сообщение с сервера?");
  ASSERT_TRUE(Answer(AskOne, L"&Нет"));
  // The next check finds the three and nothing new.
  Command(Main, VR_Commands::MailCheck);
  ExpectBox(L"Нет новых сообщений.");
  EXPECT_EQ(SortedRows(), Expected);
  EXPECT_EQ(Server.Messages().size(), 3u);
  Exit();
}

}  // namespace
}  // namespace E2E
