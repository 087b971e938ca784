// Scenarios of the check: the first start without settings, new mail
// arriving between checks, a malformed message among normal ones, a
// refused login, and a second start.
#include <windows.h>
#undef MessageBox

#include <commctrl.h>

#include "app/VR_Commands.h"
#include "e2e/FakeServer.h"
#include "e2e/Scenario.h"

namespace E2E {
namespace {

using VestrelCheck = VestrelTest;

// No settings at all: the window comes up with the options dialog over it;
// the server typed in is checked at once, the messages are listed and the
// settings are stored (the password scrambled) when the program ends.
TEST_F(VestrelCheck, FirstStartAsksForTheServerThenListsTheMessages) {
  const std::vector<TMail> Mails = {CyrillicMail(1), AsciiMail(2), CyrillicMail(3)};
  Server.Reset(Texts(Mails));
  Start();

  HWND Options = WaitWindow(Program->Pid(), L"TOptionsForm");
  ASSERT_NE(Options, nullptr) << "no options dialog";
  EXPECT_EQ(Narrow(TextOf(Options)), "Параметры");
  EXPECT_TRUE(Visible(Main)) << "the main window is shown under the dialog";
  EXPECT_EQ(Narrow(Status()), "Сообщений: 0");
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 0"));

  // The edits top to bottom: server, user, password, port, interval, reader.
  const auto Edits = Descendants(Options, L"Edit");
  ASSERT_EQ(Edits.size(), 6u);
  EXPECT_EQ(Narrow(TextOf(Edits[3])), "110");
  EXPECT_NE(GetWindowLongW(Edits[2], GWL_STYLE) & ES_PASSWORD, 0);
  SetTextOf(Edits[0], L"127.0.0.1");
  SetTextOf(Edits[1], Widen(Server.User()));
  SetTextOf(Edits[2], Widen(Server.Password()));
  SetTextOf(Edits[3], Widen(Server.Port()));
  HWND Ok = FindButton(Options, L"OK");
  ASSERT_NE(Ok, nullptr);
  Click(Ok);
  EXPECT_TRUE(WaitGone(Options));

  // The first check finds three messages, all of them new.
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 3"));
  std::vector<TRow> Expected;
  for (const TMail& M : Mails) Expected.push_back(RowOf(M));
  std::sort(Expected.begin(), Expected.end());
  const auto Got = SortedRows();
  ASSERT_EQ(Got.size(), 3u);
  for (size_t I = 0; I < Got.size(); ++I)
    for (size_t C = 0; C < 4; ++C) EXPECT_EQ(Narrow(Got[I][C]), Narrow(Expected[I][C])) << "row " << I << " column " << C;

  Exit();
  auto Stored = RegistryValues(SettingsKey);
  EXPECT_EQ(Narrow(Stored[L"Host"]), "127.0.0.1");
  EXPECT_EQ(Narrow(Stored[L"Port"]), Server.Port());
  EXPECT_EQ(Narrow(Stored[L"UserName"]), Server.User());
  EXPECT_NE(Narrow(Stored[L"Password"]), Server.Password()) << "the password is stored in the clear";
  EXPECT_EQ(Stored[L"Password"], StoredPassword(Server.Password()));
  EXPECT_EQ(Narrow(Stored[L"Checking"]), "1");
  EXPECT_EQ(Narrow(Stored[L"CheckInterval"]), "5");
  EXPECT_EQ(Narrow(Stored[L"CheckOnStartup"]), "1");
  EXPECT_EQ(Narrow(Stored[L"MessageBox"]), "1");
  // The server saw one session, the check, which ended with QUIT after TOP
  // for each of the three messages.
  const auto Sessions = Server.Sessions();
  ASSERT_EQ(Sessions.size(), 1u);
  EXPECT_NE(Sessions[0].find("Logged out top=3/"), std::string::npos) << Sessions[0];
}

// The options dialog of the first start cancelled: the check still runs,
// with no server to ask, and fails quietly.
TEST_F(VestrelCheck, FirstStartCancelledChecksNoServer) {
  Server.Reset({});
  Start();
  HWND Options = WaitWindow(Program->Pid(), L"TOptionsForm");
  ASSERT_NE(Options, nullptr) << "no options dialog";
  HWND Cancel = FindButton(Options, L"Отмена");
  ASSERT_NE(Cancel, nullptr);
  Click(Cancel);
  EXPECT_TRUE(WaitGone(Options));
  EXPECT_TRUE(WaitStatus(L"Нет связи"));
  EXPECT_TRUE(WaitTrayTip(L"Нет связи"));
  ExpectNoBox();
  Exit();
  // Nothing was typed in: the stored server stays empty.
  auto Stored = RegistryValues(SettingsKey);
  EXPECT_EQ(Stored.count(L"Host"), 1u);
  EXPECT_EQ(Narrow(Stored[L"Host"]), "");
}

// Mail delivered while the program runs: the next check alerts once, the one
// after it finds nothing new; the list follows the server.
TEST_F(VestrelCheck, NewMailOnTheServerAlertsOnce) {
  std::vector<TMail> Mails = {CyrillicMail(1), CyrillicMail(2)};
  Server.Reset(Texts(Mails));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 2"));

  Command(Main, VR_Commands::MailCheck);
  ExpectBox(L"Нет новых сообщений.");

  Mails.push_back(AsciiMail(3));
  Server.Deliver(Mails.back().Text);
  Command(Main, VR_Commands::MailCheck);
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 3"));
  EXPECT_NE(RowOfSubject(L"Hello 3"), -1);

  Command(Main, VR_Commands::TrayCheck);
  ExpectBox(L"Нет новых сообщений.");
  EXPECT_EQ(Rows().size(), 3u);
  Exit();
}

// One message whose Subject and Message-ID hold a malformed "U" word among
// normal ones: the first check lists all three (that subject raw) and alerts
// once, the next finds nothing new and shows no error.
TEST_F(VestrelCheck, AMalformedMessageBreaksNoCheck) {
  TMail Bad;
  Bad.From = L"Mallory <mallory@example.org>";
  Bad.Subject = L"Re: =?koi8-r?U?abc?=";
  Bad.Date = L"Thu, 4 Jan 2024 12:00:00 +0000";
  Bad.Text =
      "From: Mallory <mallory@example.org>\r\nSubject: Re: =?koi8-r?U?abc?=\r\n"
      "Date: Thu, 4 Jan 2024 12:00:00 +0000\r\nMessage-ID: =?x?U?abc?=\r\n\r\nBody.\r\n";
  const std::vector<TMail> Mails = {AsciiMail(1), Bad, AsciiMail(3)};
  Server.Reset(Texts(Mails));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  std::vector<TRow> Expected;
  for (const TMail& M : Mails) Expected.push_back(RowOf(M));
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(SortedRows(), Expected);

  Command(Main, VR_Commands::MailCheck);
  ExpectBox(L"Нет новых сообщений.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 3"));
  EXPECT_EQ(SortedRows(), Expected);
  Exit();
}

// The options command: "Только защищённое соединение (STARTTLS)" ticked
// and confirmed; the check that follows at once runs over TLS after STLS
// (the server's certificate is signed by the test authority that the
// prefix trusts), and the setting is stored.
TEST_F(VestrelCheck, OptionsCommandSwitchesToStlsAndChecksAtOnce) {
  std::vector<TMail> Mails = {AsciiMail(1), CyrillicMail(2)};
  Server.Reset(Texts(Mails));
  Configure();
  Start();
  ExpectBox(L"Получено новое сообщение.");
  ASSERT_TRUE(WaitStatus(L"Сообщений: 2"));
  ASSERT_EQ(Server.LogLines("Login: user=").size(), 1u);
  EXPECT_EQ(Server.LogLines(", TLS").size(), 0u) << "plain unless asked";

  Command(Main, VR_Commands::MailOptions);
  HWND Options = WaitWindow(Program->Pid(), L"TOptionsForm");
  ASSERT_NE(Options, nullptr) << "no options dialog";
  HWND Stls = FindButton(Options, L"Только защищённое соединение (STARTTLS)");
  ASSERT_NE(Stls, nullptr);
  EXPECT_EQ(SendMessageW(Stls, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Click(Stls);
  EXPECT_TRUE(WaitFor([&] { return SendMessageW(Stls, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
  Mails.push_back(AsciiMail(3));
  Server.Deliver(Mails.back().Text);
  Click(FindButton(Options, L"OK"));
  EXPECT_TRUE(WaitGone(Options));

  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitStatus(L"Сообщений: 3"));
  const auto Logins = Server.LogLines("Login: user=");
  ASSERT_EQ(Logins.size(), 2u);
  EXPECT_NE(Logins[1].find(", TLS"), std::string::npos) << Logins[1];
  Exit();
  EXPECT_EQ(Narrow(RegistryValues(SettingsKey)[L"Security"]), "2");
}

// A password the server refuses (the scripted server, whose transcript
// shows what the program sent): the status bar and the tray tip say so, no
// message box is shown even for the command, and the program still quits
// the session.
TEST_F(VestrelCheck, RefusedLoginShowsInTheStatusAndTheTrayTipOnly) {
  TFakeServer Fake("refused-login",
                   "send +OK fake POP3 ready\n"
                   "expect USER e2e-user\n"
                   "send +OK\n"
                   "expect PASS not-the-password\n"
                   "send -ERR [AUTH] Authentication failed.\n"
                   "expect QUIT\n"
                   "send +OK Bye\n"
                   "expect-close\n");
  Configure(false);
  SetRegistryString(SettingsKey, L"Port", Widen(Fake.Port()));
  SetRegistryString(SettingsKey, L"UserName", L"e2e-user");
  SetRegistryString(SettingsKey, L"Password", StoredPassword("not-the-password"));
  Start();
  EXPECT_EQ(Narrow(Status()), "Сообщений: 0");

  Command(Main, VR_Commands::MailCheck);
  const std::wstring Failure = L"Сбой проверки имени пользователя и пароля";
  EXPECT_TRUE(WaitStatus(Failure));
  EXPECT_TRUE(WaitTrayTip(Failure));
  // The server ends once the client has closed the connection after QUIT:
  // then the check is over.
  EXPECT_TRUE(Fake.WaitEnded(15000));
  EXPECT_EQ(Fake.Transcript(),
            (std::vector<std::string>{"USER e2e-user", "PASS not-the-password", "QUIT", "<eof>"}));
  ExpectNoBox();
  EXPECT_EQ(Narrow(Status()), Narrow(Failure));
  EXPECT_EQ(ListCount(List()), 0);
  Exit();
}

// A second start while the program runs hidden in the tray: the new process
// ends at once and the running one shows its window, in front.
TEST_F(VestrelCheck, SecondStartBringsTheRunningProgramToTheFront) {
  Server.Reset(Texts({AsciiMail(1), AsciiMail(2)}));
  Configure(true, false);
  Start();
  ExpectBox(L"Получено новое сообщение.");
  EXPECT_TRUE(WaitTrayTip(L"Сообщений: 2"));
  EXPECT_FALSE(Visible(Main)) << "started hidden in the tray";

  TProcess Second(OwnFolder() + L"\\Vestrel.exe");
  ASSERT_TRUE(Second.Wait(10000)) << "the second instance keeps running";
  EXPECT_EQ(Second.ExitCode(), 0u);
  EXPECT_TRUE(WaitFor([&] { return Visible(Main); })) << "the first instance did not show its window";
  EXPECT_TRUE(WaitFor([&] {
    HWND Front = GetForegroundWindow();
    DWORD Pid = 0;
    GetWindowThreadProcessId(Front, &Pid);
    return Pid == Program->Pid();
  })) << "the first instance is not in front";
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(TopWindows(0, L"TVestrelForm", false).size(), 1u);
  Exit();
}

}  // namespace
}  // namespace E2E
