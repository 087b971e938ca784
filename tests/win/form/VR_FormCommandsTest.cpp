// The message commands of the main window, in-process with the real window,
// loop and registry, against the loopback mailbox server of support/ on a
// thread of its own (every command line recorded, DELE carried out only by
// QUIT). The
// message box, the tray's shell call and the file dialogs are answered by
// the test; the save dialog and the print dialog are also driven for real,
// the latter on a PostScript printer that prints to a file.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox
#include <commdlg.h>
#include <dlgs.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "app/VR_FormCommands.h"
#include "mail/VR_CharSet.h"
#include "mail/VR_Readable.h"
#include "mail/VR_Unicode.h"
#include "platform/Cursor.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "support/MailboxServer.h"
#include "windows/VR_Properties.h"
#include "windows/VR_Source.h"

namespace {

using Platform::Application;
using TestMail::TLines;

using TestForm::Cp;
using TestForm::TBox;
using TestForm::WhenReady;

// The properties dialog once it is shown; none before.
VR_Properties::TPropertiesForm* ShownProperties() {
  // Walks the application's open forms and tests each by its dynamic type, so it needs no window
  // title. The visibility check matters because a form may exist before it is shown, and WhenReady
  // polls this function to learn when the dialog can be driven.
  for (Platform::TForm* W : Application().Forms())
    if (auto* P = dynamic_cast<VR_Properties::TPropertiesForm*>(W); P && IsWindowVisible(W->Handle())) return P;
  return nullptr;
}

// "Привет" in KOI8-R.
const std::string KoiHello = "\xF0\xD2\xC9\xD7\xC5\xD4";

// Builds the smallest message the tests need. An empty Id leaves the Message-ID line out
// altogether. Body goes in as given, so it must bring its own line ends. Message("<q@x>", "hi")
// gives the lines From, Subject and Message-ID, an empty line, then "body".
std::string Message(const std::string& Id, const std::string& Subject, const std::string& Body = "body\r\n",
                    const std::string& From = "sender@example.org") {
  return "From: " + From + "\r\nSubject: " + Subject + "\r\n" + (Id.empty() ? "" : "Message-ID: " + Id + "\r\n") +
         "\r\n" + Body;
}

// The header block as TOP n 0 gives it (with the empty line after it).
std::string TopText(const std::string& Source) { return Source.substr(0, Source.find("\r\n\r\n") + 4); }

// A visible system dialog of this process (class "#32770").
HWND FindDialog() {
  // The callback of EnumWindows must be a plain function, so its lambda can capture nothing. The
  // result travels through this struct, whose address goes in as the LPARAM.
  struct TFind {
    HWND Found = nullptr;
  } Find;
  EnumWindows(
      [](HWND W, LPARAM P) -> BOOL {
        DWORD Pid = 0;
        GetWindowThreadProcessId(W, &Pid);
        wchar_t Class[16] = {};
        GetClassNameW(W, Class, 16);
        // The process check keeps out dialogs of other programs on the same desktop. A class name
        // longer than the buffer is cut, which cannot make it equal to the six characters wanted.
        // Returning FALSE stops the enumeration at the first match.
        if (Pid == GetCurrentProcessId() && IsWindowVisible(W) && std::wstring(Class) == L"#32770") {
          reinterpret_cast<TFind*>(P)->Found = W;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Find));
  return Find.Found;
}

// The source viewers now on screen, in the order of the application's form list. Tests compare the
// size to prove that a second open made no second viewer.
std::vector<VR_Source::TSourceForm*> Viewers() {
  std::vector<VR_Source::TSourceForm*> V;
  for (Platform::TForm* F : Application().Forms())
    if (auto* S = dynamic_cast<VR_Source::TSourceForm*>(F); S && IsWindowVisible(S->Handle())) V.push_back(S);
  return V;
}

// Binary mode keeps CR LF and any other byte as written, which the byte for byte comparisons need.
// A file that cannot be opened gives an empty string, so the comparison fails rather than the
// helper.
std::string ReadFile(const std::wstring& Path) {
  std::ifstream In(Path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

std::wstring TempPath(const wchar_t* Name) {
  // GetTempPathW ends the folder with a backslash, so the name is appended directly.
  wchar_t Dir[MAX_PATH];
  GetTempPathW(MAX_PATH, Dir);
  return std::wstring(Dir) + Name;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = TestForm::FreshKey("CommandsTest");
    // No viewer of an earlier test stays open.
    VR_Source::CloseSourceForms();
    Application().ProcessMessages();
    // The hook reads Answer when the box is asked for, not now, so a test can set it at any time
    // before the command. The text, caption and flags are kept for the checks.
    Services.Box = [this](const std::string& Text, const std::string& Caption, unsigned Flags) {
      Boxes.push_back({Text, Caption, Flags});
      return Answer;
    };
    // Keeps the history of tray tips that TipsInclude searches. Calls that remove the icon or
    // carry no tip are passed over, and a text set twice in a row is recorded once, so a mere
    // refresh of the icon does not disturb the list.
    Services.NotifyIcon = [this](DWORD Message, const NOTIFYICONDATAW& Data) {
      if (Message != NIM_DELETE && (Data.uFlags & NIF_TIP)) {
        std::string Tip = Platform::FromWide(Data.szTip);
        if (Tips.empty() || Tips.back() != Tip) Tips.push_back(Tip);
      }
      return TRUE;
    };
    ExecuteOptions = [](TOptions&) { return false; };
    Services.Sound = [](LPCWSTR, HMODULE, DWORD) { return TRUE; };
    // ShellExecute reports success by a value above 32, so 42 makes the caller believe the program
    // started. The file name is recorded instead of anything being run.
    Services.Shell = [this](HWND, LPCWSTR, LPCWSTR File, LPCWSTR, LPCWSTR, INT) {
      Started.push_back(Platform::FromWide(File ? File : L""));
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    // By default a save or print dialog is a test failure and counts as cancelled. A test that
    // expects one replaces the hook, so a dialog opened by mistake cannot block the run.
    Services.SaveDialog = [](Platform::TSaveDialog&, HWND) {
      ADD_FAILURE() << "save dialog";
      return false;
    };
    Services.PrintDialog = [](Platform::TPrintDialog&, HWND) {
      ADD_FAILURE() << "print dialog";
      return false;
    };
  }
  // The form is freed here, while the hooks and the server it works with still exist as members of
  // the fixture. Tests that free a form themselves set Form to null, otherwise it would be freed a
  // second time.
  void TearDown() override {
    TestForm::CancelPending();
    if (Form) Application().FreeForm(*Form);
    Application().ProcessMessages();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  // The server's messages, and the kept mailbox as a check would leave it.
  TVestrelForm& Start(const std::vector<std::string>& Messages, const std::string& Port = "") {
    // Brings the server and the form to the state after a finished check without any connection:
    // the startup check is off and the mailbox is filled by hand. Tests can therefore count
    // connections from 0. A given Port replaces the server's own, which lets a test aim the form
    // at a dead port.
    Server.SetMessages(Messages);
    EXPECT_TRUE(TestForm::WriteSettings(Key,
                                        {{"Host", "127.0.0.1"},
                                         {"Port", Port.empty() ? Server.Port() : Port},
                                         {"UserName", "alice"},
                                         {"CheckOnStartup", "0"},
                                         {"Visible", "1"},
                                         {"TimeOut", "10"}},
                                        "secret"));
    Form = &TestForm::CreateForm(Services, Key, ExecuteOptions);
    Form->Show();
    // Message numbers start at 1 while the vector starts at 0. Each entry gets the size of the
    // whole source but only the header block as its text, so the first open, save or print still
    // has to fetch it.
    for (std::size_t I = 0; I < Messages.size(); ++I)
      Form->MailBox().Add(static_cast<int>(I) + 1, static_cast<int>(Messages[I].size()), TopText(Messages[I]));
    Form->FillList();
    // Texts shown while the form was created are dropped, so Tips holds only what the tested
    // command causes.
    Tips.clear();
    return *Form;
  }

  // Selects the rows of the messages with these numbers (nothing else).
  void Select(std::initializer_list<int> Numbers) {
    // Rows are found by the data they carry, not by position, because the sort order of the list
    // need not follow the message numbers. A failed ASSERT leaves only this helper: the test goes
    // on with the rows selected so far.
    Form->MailView.ClearSelection();
    for (int N : Numbers) {
      const int Index = Form->MailBox().IndexOfNumber(N);
      ASSERT_NE(Index, -1) << N;
      Form->MailView.SetSelected(Form->MailView.FindData(TestForm::RowDataOf(Form->MailBox().Items(Index))),
                                 true);
    }
  }
  // Calls the key handler directly instead of posting a message, so the command has run to its end
  // when this returns and the checks can follow at once.
  void PressKey(WORD Pressed) {
    WORD K = Pressed;
    Form->MailViewKeyDown(Form->MailView, K, 0);
  }
  std::vector<std::string> KeptSubjects() {
    std::vector<std::string> S;
    for (int I = 0; I < Form->MailBox().Count(); ++I) S.push_back(Form->MailBox().Items(I).Subject());
    return S;
  }
  std::vector<int> KeptNumbers() {
    std::vector<int> S;
    for (int I = 0; I < Form->MailBox().Count(); ++I) S.push_back(Form->MailBox().Items(I).Number);
    return S;
  }
  // Reads what the server really holds. As DELE takes effect only at QUIT, this list shows
  // confirmed deletions, and comparing it with KeptSubjects shows whether both sides agree.
  std::vector<std::string> ServerSubjects() {
    std::vector<std::string> S;
    for (const auto& M : Server.Messages()) S.push_back(VR_Mail::HeaderValue(M, "Subject:"));
    return S;
  }
  // Whether the tips went through these texts in this order.
  bool TipsInclude(const std::vector<std::string>& Want) {
    // Looks for the wanted texts as a subsequence: others may lie between them. With the tips a,
    // b, c, the wanted a, c is found but c, a is not. The search resumes at the entry just found,
    // so one entry also satisfies the same text wanted twice in a row.
    auto It = Tips.begin();
    for (const auto& W : Want) {
      It = std::find(It, Tips.end(), W);
      if (It == Tips.end()) return false;
    }
    return true;
  }

  TestMail::TMailboxServer Server;
  std::string Key;
  // Null until Start, and again after a test has freed the form itself.
  TVestrelForm* Form = nullptr;
  std::vector<TBox> Boxes;
  int Answer = IDOK;
  std::vector<std::string> Tips;
  std::vector<std::string> Started;

  // Handed to the form by Start. Tests replace single hooks in it, mostly after the form exists.
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
};

const TLines Login = {"USER alice", "PASS secret"};
// Wire({"RETR 1"}) gives USER alice, PASS secret, RETR 1, QUIT. Sessions are compared with this
// list for equality, so an extra command, a missing one or another order fails the test.
TLines Wire(std::initializer_list<std::string> Commands) {
  TLines W = Login;
  W.insert(W.end(), Commands.begin(), Commands.end());
  W.push_back("QUIT");
  return W;
}

// ---------------------------------------------------------------- open

TEST_F(CommandsTest, OpenFetchesOnceShowsTheViewerAndLaterOnlyBringsItForward) {
  const std::string One = Message("<one@x>", "one", "first body\r\n"), Two = Message("<two@x>", "two");
  TVestrelForm& F = Start({One, Two});
  // A double click without a single selection does nothing.
  F.MailView.OnDblClick(F.MailView);
  EXPECT_EQ(Server.Connections(), 0);

  Select({1});
  PressKey(VK_RETURN);
  ASSERT_EQ(Server.Connections(), 1);
  // A fetch needs a single RETR: the message's identity is judged from the source that arrives,
  // without a TOP before it.
  EXPECT_EQ(Server.LastSession(), Wire({"RETR 1"}));
  EXPECT_TRUE(TipsInclude({Cp("Соединение с сервером..."), Cp("Проверка имени пользователя и пароля..."),
                           Cp("Сообщений: 2")}));
  EXPECT_EQ(Tips.back(), Cp("Сообщений: 2"));
  EXPECT_EQ(F.StatusIcon(), "MBOX2");
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(F.Busy(), 0);
  const VR_Mail::TMailMessage& M = F.MailBox().Items(0);
  EXPECT_TRUE(M.Retrieved);
  EXPECT_EQ(M.Text(), One);
  ASSERT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(Viewers()[0]->Source(), One);

  // Again, with the main window in front: no server contact, the same
  // viewer comes forward.
  SetForegroundWindow(F.Handle());
  F.MailView.OnDblClick(F.MailView);
  EXPECT_EQ(Server.Connections(), 1);
  ASSERT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(GetForegroundWindow(), Viewers()[0]->Handle());

  // A later check carries the source over.
  Tips.clear();
  EXPECT_TRUE(F.CheckMail(false));
  ASSERT_EQ(Server.Connections(), 2);
  // The check rebuilds what is known of the mailbox, so the message is looked up by its Message-ID
  // and its number read afresh, not assumed to be 1 still. The reference M from before the check
  // is not used again.
  const int Index = F.MailBox().IndexOfMessageID("<one@x>");
  ASSERT_NE(Index, -1);
  EXPECT_TRUE(F.MailBox().Items(Index).Retrieved);
  EXPECT_EQ(F.MailBox().Items(Index).Text(), One);
  Select({F.MailBox().Items(Index).Number});
  // The third way to open, by the menu. The count stays at the 2 connections made by the fetch and
  // the check, which proves that the source carried over is used.
  F.FileOpenItem->Click();
  EXPECT_EQ(Server.Connections(), 2);
}

TEST_F(CommandsTest, OpenFailuresShowTheStatusOnlyAndFetchNothing) {
  const std::string One = Message("<one@x>", "one"), Other = Message("<other@x>", "someone else's");
  // Each case breaks one step of the fetch. The kept message is the same in all of them, so the
  // expected status depends on that step alone.
  struct {
    const char* Name;
    bool DeadServer;
    const char* Refuse;
    bool Replaced;  // another client changed the mailbox since the check
    int Security;
    const char* Status;
  } Cases[] = {
      {"no server", true, "", false, 1, "Нет связи"},
      {"login refused", false, "PASS secret", false, 1, "Сбой проверки имени пользователя и пароля"},
      {"RETR refused", false, "RETR 1", false, 1, "Сбой открытия сообщения"},
      {"number now another message", false, "", true, 1, "Сбой открытия сообщения"},
      // The server offers no STLS: neither USER nor PASS is sent.
      {"STLS required", false, "", false, 2, "Сервер не поддерживает защищённое соединение"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A port where nobody listens: the server's, for a moment closed.
    std::string Port;
    if (C.DeadServer) {
      // Port 0 in the zeroed address lets the system choose a free port, and getsockname reads
      // which one it chose. The socket never listens and is closed before use, so connecting to
      // that port fails.
      SOCKET S = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      sockaddr_in Addr{};
      Addr.sin_family = AF_INET;
      Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(S, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr));
      int Len = sizeof(Addr);
      getsockname(S, reinterpret_cast<sockaddr*>(&Addr), &Len);
      closesocket(S);
      Port = std::to_string(ntohs(Addr.sin_port));
    }
    TVestrelForm& F = Start({One}, Port);
    // Set on the running form after Start, so it applies to the next connection without the
    // settings being read again.
    F.Options().Security = C.Security;
    Server.RefuseOn(C.Refuse);
    // The kept mailbox still holds <one@x> as number 1, while the server now gives <other@x> under
    // that number. RETR succeeds, and only the comparison of the two messages can reveal the
    // change.
    if (C.Replaced) Server.SetMessages({Other});
    EXPECT_FALSE(F.OpenMessage(1));
    if (C.Security == 2) {
      // rfind with position 0 looks only at the start of the line and gives 0 exactly when the
      // line begins with USER. Without USER there is no login at all, so the name and password
      // stay off an unprotected connection.
      for (const auto& Line : Server.LastSession()) EXPECT_NE(Line.rfind("USER", 0), 0u) << Line;
    }
    EXPECT_EQ(F.StatusText(), Cp(C.Status));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
    EXPECT_FALSE(F.MailBox().Items(0).Retrieved);
    // A failed fetch must leave the kept entry as it was, with the header block only and not
    // marked as retrieved. Otherwise a later open would show the wrong or incomplete source
    // without asking the server.
    EXPECT_EQ(F.MailBox().Items(0).Text(), TopText(One));
    EXPECT_TRUE(Viewers().empty());
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(F.Busy(), 0);
    // Start makes a new form for each case and overwrites the pointer, so the old form has to go
    // first. The server lives through all cases, which is why its refusal is taken back too.
    Application().FreeForm(F);
    Form = nullptr;
    Server.RefuseOn("");
  }
}

TEST_F(CommandsTest, ANumberNotInTheMailboxFailsWithoutServerContact) {
  TVestrelForm& F = Start({Message("<one@x>", "one")});
  EXPECT_FALSE(F.OpenMessage(-1));  // no single selection: nothing at all
  EXPECT_TRUE(Tips.empty());
  // The three commands have the same signature, so one loop of member pointers covers them. The
  // mailbox holds one message, so number 7 cannot be found. The status is blanked before each
  // call, otherwise the text left by the command before would satisfy the check.
  for (auto Command : {&TVestrelForm::OpenMessage, &TVestrelForm::SaveMessage, &TVestrelForm::PrintMessage}) {
    F.SetStatus("", 1);
    EXPECT_FALSE((F.*Command)(7));
    EXPECT_EQ(F.StatusText(), Cp("Сбой открытия сообщения"));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  }
  // Busy (a check against another server runs): a fetch does not start.
  TestMail::TMailboxServer Other;
  // The check runs against a second server, so that a connection counted on the fixture's own
  // server could come only from the fetch that must not start.
  TestForm::WhileChecking(F, Other, [&] { EXPECT_FALSE(F.LoadMessage(1)); });
  EXPECT_EQ(Server.Connections(), 0);
}

// ---------------------------------------------------------------- save

TEST_F(CommandsTest, SaveProposesTheConvertedSubjectAndWritesTheConvertedSourceUnchanged) {
  // Subject and body hold raw KOI8-R bytes, so both the proposed name and the file content show
  // whether the conversion took place.
  const std::string Source = Message("<k@x>", KoiHello + ": a?", KoiHello + "\r\nline two\r\n");
  TVestrelForm& F = Start({Source, Message("<q@x>", "Re: what?")});
  F.ViewKOIItem->Click();

  std::vector<std::string> Proposed;
  Platform::TSaveDialog Seen;
  bool Confirm = false;
  const std::wstring Path = TempPath(L"vestrel-save-test.txt");
  // One hook plays both outcomes: it holds Confirm by reference, and the test flips it later. The
  // dialog is copied to Seen before the file name is replaced, so Seen keeps the program's own
  // proposal.
  Services.SaveDialog = [&](Platform::TSaveDialog& D, HWND Owner) {
    EXPECT_EQ(Owner, F.Handle());
    Proposed.push_back(D.FileName);
    Seen = D;
    D.FileName = Platform::FromWide(Path);
    return Confirm;
  };
  // Cancelled: no server contact at all.
  Select({1});
  F.FileSaveItem->Click();
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_EQ(Seen.Filter, Cp("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*"));
  EXPECT_EQ(Seen.Options, static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY));
  EXPECT_EQ(F.SaveMessage(2), false);
  // The two entries come from the menu click and from the direct call for message 2. Characters
  // not allowed in file names become underscores: in "Re: what?" the colon and the question mark
  // change, the space stays, and ".txt" is added.
  EXPECT_EQ(Proposed, (std::vector<std::string>{Cp("Привет_ a_.txt"), "Re_ what_.txt"}));

  // Saved over a longer file, which is emptied first.
  { std::ofstream(Path.c_str(), std::ios::binary) << std::string(500, 'z'); }
  Confirm = true;
  EXPECT_TRUE(F.SaveMessage(1));
  EXPECT_EQ(Server.LastSession(), Wire({"RETR 1"}));
  EXPECT_EQ(ReadFile(Path), VR_CharSet::ConvertCharSet(Source, 2, 1));
  // The comparison above uses the program's own conversion on both sides, so an error in it would
  // go unnoticed. This one checks against text written out in the test.
  EXPECT_NE(ReadFile(Path).find(Cp("Привет\r\nline two\r\n")), std::string::npos);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));
  // The cursor is checked after the whole command, since a shape left over from the fetch or the
  // writing would stay on the screen.
  EXPECT_EQ(Platform::ScreenCursor(), Platform::TCursorShape::Default);
  // Fetched once: a second save writes without the server.
  EXPECT_TRUE(F.SaveMessage(1));
  EXPECT_EQ(Server.Connections(), 1);
  // A file that cannot be made reaches the error handler.
  Services.SaveDialog = [](Platform::TSaveDialog& D, HWND) {
    D.FileName = "Z:\\no\\such\\folder\\x.txt";
    return true;
  };
  // Sent as a menu command through the window, because the error is turned into a message box on
  // that path. Sending, unlike posting, returns only after the command has been handled, so the
  // box is already recorded.
  SendMessageW(F.Handle(), WM_COMMAND, F.FileSaveItem->Command(), 0);
  ASSERT_EQ(Boxes.size(), 1u);
  // Only the start of the text is compared; what follows it is shown if the check fails.
  EXPECT_EQ(Boxes[0].Text.rfind(Cp("Неожиданная ошибка. Cannot create file"), 0), 0u) << Boxes[0].Text;
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));
  DeleteFileW(Path.c_str());
}

// The automatic character set: the name proposed from the Unicode subject,
// the readable text as UTF-8 with a byte order mark, or the source byte for
// byte with the third filter; the path stays UTF-16.
TEST_F(CommandsTest, SaveWithTheAutomaticCharacterSet) {
  // In the encoded subject each =XX is one byte of UTF-8 and an underscore is a space, so "=C5=81"
  // becomes the single letter "Ł". The body holds plain UTF-8 bytes.
  const std::string Source =
      Message("<u@x>", "=?utf-8?Q?=C5=81=C3=B3d=C5=BA_=E2=98=83_=D0=BE=D1=82=D1=87=D1=91=D1=82?=",
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n");
  TVestrelForm& F = Start({Source});
  F.ViewAutoItem->Click();
  ASSERT_EQ(F.CharSet(), 3);
  Platform::TSaveDialog Seen;
  DWORD Filter = 1;
  // The name mixes Polish letters and a snowman, which the Cyrillic code page cannot hold. If the
  // path passed through a narrow string anywhere, the file would land under another name and
  // ReadFile would find nothing.
  const std::wstring Path = TempPath(L"vestrel-\x0141\x00F3\x0064\x017A-\x2603.txt");
  Services.SaveDialog = [&](Platform::TSaveDialog& D, HWND) {
    Seen = D;
    D.UnicodeFileName.assign(Path.begin(), Path.end());
    D.FilterIndex = Filter;
    return true;
  };
  Select({1});
  EXPECT_TRUE(F.SaveMessage(1));
  EXPECT_TRUE(Seen.Unicode);
  EXPECT_EQ(Seen.UnicodeFileName, u"Łódź ☃ отчёт.txt");
  EXPECT_EQ(Seen.Filter,
            Cp("Текстовые файлы (*.txt)|*.txt|Все файлы (*.*)|*.*|Исходный текст письма (*.eml)|*.eml"));
  const std::string Written = ReadFile(Path);
  // The first three bytes are the byte order mark; the text comparison starts behind them.
  EXPECT_EQ(Written.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(Written.substr(3), VR_Unicode::UnicodeToUtf8(VR_Readable::ReadableMessage(F.MailBox().Items(0).Text())));
  EXPECT_NE(Written.find("Subject: Łódź ☃ отчёт\r\n"), std::string::npos);
  EXPECT_NE(Written.find("\r\n\r\nПривет\r\n"), std::string::npos);
  // Filter indexes count from 1, so 3 is the .eml entry. The hook reads Filter by reference and
  // passes it on at the next call. The source is then expected without a byte order mark or any
  // conversion.
  Filter = 3;
  EXPECT_TRUE(F.SaveMessage(1));
  EXPECT_EQ(ReadFile(Path), F.MailBox().Items(0).Text());
  DeleteFileW(Path.c_str());
}

TEST_F(CommandsTest, SaveThroughTheSystemDialog) {
  const std::string Source = Message("<s@x>", "Re: what?", "saved through the dialog\r\n");
  TVestrelForm& F = Start({Source});
  Services.SaveDialog = Platform::ExecuteSaveDialog;
  const std::wstring Path = TempPath(L"vestrel-dialog-save.txt");
  // A file left from an earlier run would make the system ask whether to overwrite it, and nothing
  // here answers that second dialog.
  DeleteFileW(Path.c_str());
  std::wstring ShownName;
  // Has to be set up before SaveMessage, which does not return while the dialog is open. The
  // action runs once the dialog is visible, from inside that call.
  WhenReady([] { return FindDialog() != nullptr; },
            [&] {
              HWND Dialog = FindDialog();
              wchar_t Name[MAX_PATH] = {};
              // Reads the name the dialog shows before it is replaced. The CDM messages work with
              // the Explorer style dialog, and cmb13 is its file name box. IDOK is posted, not
              // sent, so this action can finish before the dialog closes.
              SendMessageW(Dialog, CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(Name));
              ShownName = Name;
              SendMessageW(Dialog, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(Path.c_str()));
              PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
            });
  EXPECT_TRUE(F.SaveMessage(1));
  EXPECT_EQ(ShownName, L"Re_ what_.txt");
  EXPECT_EQ(ReadFile(Path), Source);
  DeleteFileW(Path.c_str());
}

// ---------------------------------------------------------------- print


// A print-to-file PostScript printer in the test's prefix: the "Wine
// PostScript Driver" with the generic PPD that winspool.drv carries, on the
// port FILE:, the default printer while it exists.
class TTestPrinter {
 public:
  static constexpr const wchar_t* Name = L"Vestrel Test Printer";

  // Any step that fails returns early and leaves FReady false, which the tests check with
  // ASSERT_TRUE. The spooler functions are looked up by name at run time, so all of them are
  // tested for null before the first is called.
  TTestPrinter() : FSpool(LoadLibraryW(L"winspool.drv")) {
    if (!FSpool) return;
    auto DriverDir = Proc<BOOL(WINAPI*)(LPWSTR, LPWSTR, DWORD, LPBYTE, DWORD, LPDWORD)>("GetPrinterDriverDirectoryW");
    auto AddDriver = Proc<BOOL(WINAPI*)(LPWSTR, DWORD, LPBYTE, DWORD)>("AddPrinterDriverExW");
    auto AddPrinter = Proc<HANDLE(WINAPI*)(LPWSTR, DWORD, LPBYTE)>("AddPrinterW");
    auto Close = Proc<BOOL(WINAPI*)(HANDLE)>("ClosePrinter");
    auto GetDefault = Proc<BOOL(WINAPI*)(LPWSTR, LPDWORD)>("GetDefaultPrinterW");
    auto SetDefault = Proc<BOOL(WINAPI*)(LPCWSTR)>("SetDefaultPrinterW");
    if (!DriverDir || !AddDriver || !AddPrinter || !Close || !GetDefault || !SetDefault) return;
    wchar_t Previous[256] = {};
    DWORD Size = 256;
    // Remembered before the default is changed below. If there was no default printer, FPrevious
    // stays empty and the destructor restores nothing.
    if (GetDefault(Previous, &Size)) FPrevious = Previous;

    wchar_t Dir[MAX_PATH] = {};
    DWORD Needed = 0;
    // The function counts the buffer in bytes, hence sizeof and not MAX_PATH.
    if (!DriverDir(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(Dir), sizeof(Dir), &Needed)) return;
    // Loaded a second time as a data file, just to read its resources. The pointer from
    // LockResource is valid only while this handle is open, so FreeLibrary comes after the
    // writing.
    HMODULE Data = LoadLibraryExW(L"winspool.drv", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC Res = Data ? FindResourceW(Data, MAKEINTRESOURCEW(1), L"PPDFILE") : nullptr;
    if (!Res) return;
    const std::wstring Ppd = std::wstring(Dir) + L"\\vestrel-test.ppd";
    {
      // The inner block closes the stream, so the PPD is complete on disk before the driver that
      // names it is added.
      std::ofstream Out(Ppd.c_str(), std::ios::binary);
      Out.write(static_cast<const char*>(LockResource(LoadResource(Data, Res))), SizeofResource(Data, Res));
    }
    FreeLibrary(Data);
    DRIVER_INFO_3W Driver{};
    Driver.cVersion = 3;
    Driver.pName = const_cast<LPWSTR>(L"Wine PostScript Driver");
    Driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
    Driver.pDataFile = const_cast<LPWSTR>(Ppd.c_str());
    Driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
    Driver.pDefaultDataType = const_cast<LPWSTR>(L"RAW");
    if (!AddDriver(nullptr, 3, reinterpret_cast<LPBYTE>(&Driver), APD_COPY_NEW_FILES)) return;
    PRINTER_INFO_2W Info{};
    Info.pPrinterName = const_cast<LPWSTR>(Name);
    Info.pPortName = const_cast<LPWSTR>(L"FILE:");
    Info.pDriverName = Driver.pName;
    Info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
    Info.pDatatype = const_cast<LPWSTR>(L"RAW");
    Info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
    // Null may also mean that the printer is still there from an earlier run. That counts as
    // success, and the existing printer is used.
    HANDLE Printer = AddPrinter(nullptr, 2, reinterpret_cast<LPBYTE>(&Info));
    if (Printer) Close(Printer);
    else if (GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) return;
    // The last step, so Ready() means that driver, printer and default are all in place.
    FReady = SetDefault(Name) != FALSE;
  }
  // Deletes the printer first and then gives the former default back. The library is freed last,
  // because the function pointers used here point into it. Deleting needs full access, which the
  // handle has to ask for when it is opened.
  ~TTestPrinter() {
    if (!FSpool) return;
    auto Open = Proc<BOOL(WINAPI*)(LPWSTR, LPHANDLE, LPPRINTER_DEFAULTSW)>("OpenPrinterW");
    auto Delete = Proc<BOOL(WINAPI*)(HANDLE)>("DeletePrinter");
    auto Close = Proc<BOOL(WINAPI*)(HANDLE)>("ClosePrinter");
    auto SetDefault = Proc<BOOL(WINAPI*)(LPCWSTR)>("SetDefaultPrinterW");
    PRINTER_DEFAULTSW Access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE Printer = nullptr;
    if (Open && Delete && Close && Open(const_cast<LPWSTR>(Name), &Printer, &Access)) {
      Delete(Printer);
      Close(Printer);
    }
    if (SetDefault && !FPrevious.empty()) SetDefault(FPrevious.c_str());
    FreeLibrary(FSpool);
  }
  // A copy would delete the printer and free the library a second time.
  TTestPrinter(const TTestPrinter&) = delete;
  TTestPrinter& operator=(const TTestPrinter&) = delete;
  bool Ready() const { return FReady; }

 private:
  template <typename TFn>
  TFn Proc(const char* ProcName) {
    // The step through void* avoids the compiler's warning about a cast between unrelated function
    // types. The result is null if the library has no such name.
    return reinterpret_cast<TFn>(reinterpret_cast<void*>(GetProcAddress(FSpool, ProcName)));
  }
  HMODULE FSpool;
  bool FReady = false;
  std::wstring FPrevious;
};

// What a PostScript file of the printer draws: per page the text runs, each
// at the point of its "moveto", the glyph names read back as characters.
struct TPsRun {
  // Page counts from 0. X and Y are the operands of "moveto" in the printer's units, with Y
  // growing down the page, so the next line has the larger Y.
  int Page, X, Y;
  std::wstring Text;
};
struct TPostScript {
  std::string Title;
  int Pages = 0;
  std::vector<TPsRun> Runs;
};

// Covers only the glyph names these tests print. Anything else, digits included, comes back as a
// question mark, so expected texts must keep to letters and the marks listed here.
wchar_t GlyphChar(const std::string& Glyph) {
  if (Glyph.size() == 1) return static_cast<wchar_t>(Glyph[0]);
  if (Glyph == "uni00A0" || Glyph == "space") return L' ';
  const std::pair<const char*, wchar_t> Marks[] = {{"colon", L':'}, {"at", L'@'},     {"period", L'.'},
                                                   {"comma", L','}, {"hyphen", L'-'}, {"less", L'<'},
                                                   {"greater", L'>'}};
  for (const auto& M : Marks)
    if (Glyph == M.first) return M.second;
  if (Glyph.rfind("afii10", 0) == 0) {
    // The names run on from "afii10017", so what follows the six characters "afii10" is "017",
    // read as 17. The letters follow the alphabet, but Ё sits at 23 among the capitals while
    // Unicode keeps it apart, so the later ones move back by one. "afii10033" gives 33 - 17 - 1 =
    // 15, and 0x0410 + 15 is 0x041F, "П".
    const int N = std::atoi(Glyph.c_str() + 6);
    if (N == 23) return L'\x0401';
    if (N == 71) return L'\x0451';
    if (N >= 17 && N <= 49) return static_cast<wchar_t>(0x0410 + N - 17 - (N > 23 ? 1 : 0));
    if (N >= 65 && N <= 97) return static_cast<wchar_t>(0x0430 + N - 65 - (N > 71 ? 1 : 0));
  }
  return L'?';
}

// Reads the file line by line and remembers the last position. A "moveto" opens a new run, but the
// run is stored only when a glyph follows, so a move that draws nothing leaves no entry.
TPostScript ReadPostScript(const std::string& Ps) {
  TPostScript R;
  std::istringstream In(Ps);
  std::string Line;
  int X = 0, Y = 0;
  bool NewRun = true;
  while (std::getline(In, Line)) {
    // getline removes only the line feed. A carriage return left at the end would defeat the
    // comparisons of the line endings below.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind("%%Title: ", 0) == 0) R.Title = Line.substr(9);
    else if (Line.rfind("%%Page: ", 0) == 0) ++R.Pages;
    else if (Line.size() > 7 && Line.compare(Line.size() - 7, 7, " moveto") == 0) {
      std::istringstream(Line) >> X >> Y;
      NewRun = true;
    } else if (Line.size() > 11 && Line[0] == '/' && Line.compare(Line.size() - 10, 10, " glyphshow") == 0) {
      // NewRun is true at the start, so the first glyph always creates a run and back() below
      // never meets an empty vector. Page lines are counted before their glyphs, hence the minus 1
      // for an index from 0.
      if (NewRun) R.Runs.push_back({R.Pages - 1, X, Y, L""});
      NewRun = false;
      // Takes off the slash and the ten characters of " glyphshow". "/A glyphshow" has 12
      // characters, so 12 - 11 leaves one, the "A".
      R.Runs.back().Text += GlyphChar(Line.substr(1, Line.size() - 11));
    }
  }
  return R;
}

TEST_F(CommandsTest, PrintCancelledContactsNoServer) {
  TVestrelForm& F = Start({Message("<p@x>", "p")});
  // Starts as 0, so the check of the flag below also fails if the dialog was never asked for.
  DWORD Options = 0;
  Services.PrintDialog = [&](Platform::TPrintDialog& D, HWND) {
    Options = D.Options;
    return false;
  };
  Select({1});
  F.FilePrintItem->Click();
  EXPECT_TRUE(Options & PD_HIDEPRINTTOFILE);
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_FALSE(F.MailBox().Items(0).Retrieved);
}

TEST_F(CommandsTest, PrintThroughTheSystemDialogOnAPostScriptPrinter) {
  // Comes before the form, so it is the default printer by the time the dialog opens.
  TTestPrinter Printer;
  ASSERT_TRUE(Printer.Ready());
  std::wstring Long;
  // The letters repeat every 26 places, so the text shows where the line was broken and whether a
  // character was lost or doubled at the break.
  for (int I = 0; I < 150; ++I) Long += static_cast<wchar_t>(L'a' + I % 26);
  // One line for each thing to measure: conversion, tab stop, line break and form feed. The last
  // line has "C" before the form feed and "D" after it, to tell the two pages apart.
  const std::string Body = KoiHello + "\r\nA\tB\r\n" + Platform::FromWide(Long) + "\r\nC\fD\r\n";
  const std::string Source = Message("<p@x>", "Printed job", Body);
  TVestrelForm& F = Start({Source});
  F.ViewKOIItem->Click();
  const std::wstring Out = TempPath(L"vestrel-print-test.ps");
  DeleteFileW(Out.c_str());
  // The system's dialog, the job into a file.
  Services.PrintDialog = [&Out](Platform::TPrintDialog& D, HWND Owner) {
    // The output name is set before the system's dialog opens, so the job can be read back from a
    // known place.
    D.OutputFile = Out;
    return Platform::ExecutePrintDialog(D, Owner);
  };
  std::wstring DialogTitle;
  // Set up before the click, since the click returns only after the dialog has been closed and the
  // job printed.
  WhenReady([] { return FindDialog() != nullptr; },
            [&] {
              HWND Dialog = FindDialog();
              wchar_t T[64] = {};
              GetWindowTextW(Dialog, T, 64);
              DialogTitle = T;
              PostMessageW(Dialog, WM_COMMAND, IDOK, 0);
            });
  Select({1});
  F.FilePrintItem->Click();
  EXPECT_FALSE(DialogTitle.empty());
  EXPECT_EQ(Server.LastSession(), Wire({"RETR 1"}));
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 1"));
  EXPECT_EQ(Platform::ScreenCursor(), Platform::TCursorShape::Default);

  const TPostScript Ps = ReadPostScript(ReadFile(Out));
  EXPECT_EQ(Ps.Title, "Printed job");
  EXPECT_EQ(Ps.Pages, 2);  // the form feed
  // The printer's measures, as the program met them.
  HDC DC = CreateDCW(L"WINSPOOL", TTestPrinter::Name, nullptr, nullptr);
  ASSERT_NE(DC, nullptr);
  // Ten points in the printer's resolution; the minus sign asks for the character height without
  // internal leading. At 600 dots per inch 10 * 600 / 72 gives 83. This must match the font the
  // program prints with, or the measures below are not comparable.
  HFONT Font = CreateFontW(-MulDiv(10, GetDeviceCaps(DC, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                           RUSSIAN_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN, L"Courier New");
  HGDIOBJ Old = SelectObject(DC, Font);
  TEXTMETRICW Tm{};
  GetTextMetricsW(DC, &Tm);
  SIZE Char{};
  GetTextExtentPoint32W(DC, L"x", 1, &Char);
  const int PageWidth = GetDeviceCaps(DC, HORZRES);
  // The old font goes back first, because a font must not be deleted while a device context has it
  // selected.
  SelectObject(DC, Old);
  DeleteObject(Font);
  DeleteDC(DC);
  const int LineHeight = Tm.tmHeight + Tm.tmExternalLeading;
  // With a fixed pitch font one width serves for all characters, and the division drops the part
  // that does not fit. A page of 4958 units and characters of 50 gives 99 per line, leaving 51 of
  // the 150 for the next.
  const std::size_t PerLine = static_cast<std::size_t>(PageWidth / Char.cx);
  // Makes sure that the long line really has to break. The checks further down also expect the
  // rest to fit on one line.
  ASSERT_LT(PerLine, Long.size());

  auto Find = [&](const std::wstring& Text) -> const TPsRun* {
    // Compares the whole text of a run, so "A" does not match a line that merely contains it. The
    // result points into Ps.Runs, which no longer changes.
    for (const auto& R : Ps.Runs)
      if (R.Text == Text) return &R;
    return nullptr;
  };
  // The header lines first, each at the left edge, one line apart.
  ASSERT_GE(Ps.Runs.size(), 4u);
  EXPECT_EQ(Ps.Runs[0].Text, L"From: sender@example.org");
  EXPECT_EQ(Ps.Runs[0].X, 0);
  EXPECT_EQ(Ps.Runs[1].Y - Ps.Runs[0].Y, LineHeight);
  // Kept for the second page, whose first line has to start at the same height.
  const int Top = Ps.Runs[0].Y;
  // The Cyrillic line converted from KOI8-R.
  const TPsRun* Hello = Find(L"\x041F\x0440\x0438\x0432\x0435\x0442");
  ASSERT_NE(Hello, nullptr);
  // The tab: "B" at the first stop of eight average widths.
  const TPsRun *A = Find(L"A"), *B = Find(L"B");
  ASSERT_TRUE(A && B);
  EXPECT_EQ(B->Y, A->Y);
  EXPECT_EQ(A->X, 0);
  EXPECT_EQ(B->X, 8 * Tm.tmAveCharWidth);
  EXPECT_EQ(A->Y - Hello->Y, LineHeight);
  // The long line broken before the first character that does not fit.
  const TPsRun* First = Find(Long.substr(0, PerLine));
  const TPsRun* Rest = Find(Long.substr(PerLine));
  ASSERT_TRUE(First && Rest);
  EXPECT_EQ(First->X, 0);
  EXPECT_EQ(Rest->X, 0);
  EXPECT_EQ(Rest->Y - First->Y, LineHeight);
  // The form feed: "D" starts the second page at its top.
  const TPsRun *C = Find(L"C"), *D = Find(L"D");
  ASSERT_TRUE(C && D);
  EXPECT_EQ(C->Page, 0);
  EXPECT_EQ(D->Page, 1);
  EXPECT_EQ(D->X, 0);
  EXPECT_EQ(D->Y, Top);
  // After a failure the PostScript file stays, so it can be looked at.
  if (!HasFailure()) DeleteFileW(Out.c_str());
}

// ---------------------------------------------------------------- properties and the mail reader

TEST_F(CommandsTest, PropertiesShowTheKeptHeaderBlockWithoutServerContactAlsoWhileBusy) {
  const std::string Source = Message("<h@x>", "header only");
  TVestrelForm& F = Start({Source});
  // While a check against another server runs.
  TestMail::TMailboxServer Other;
  std::string Shown;
  TestForm::WhileChecking(F, Other, [&] {
    // Set up inside the running check and before the click, which waits until the dialog is
    // closed. The text is copied out before Cancel is pressed, because the dialog is not to be
    // touched after that.
    WhenReady([] { return ShownProperties() != nullptr; },
              [&] {
                VR_Properties::TPropertiesForm* P = ShownProperties();
                Shown = P->HeadersMemo.Text();
                P->CancelButton.Click();
              });
    Select({1});
    F.FileMenuClick(*F.FileMenu);
    F.FilePropertiesItem->Click();
  });
  EXPECT_EQ(Shown, VR_Mail::HeaderBlock(Source));
  // The check went to the other server, so a connection here could only come from the properties
  // command.
  EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(CommandsTest, MailReaderStartsTheConfiguredProgram) {
  TVestrelForm& F = Start({});
  F.Options().MailReader = "C:\\Program Files\\Mail\\mail.exe";
  F.MailMenuClick(*F.MailMenu);
  F.MailReaderItem->Click();
  // The path contains spaces and must reach the shell as one file name, neither split nor put in
  // quotes.
  EXPECT_EQ(Started, (std::vector<std::string>{"C:\\Program Files\\Mail\\mail.exe"}));
}

// ---------------------------------------------------------------- values that cannot be decoded

// A message whose subject and Message-ID hold a word that cannot be decoded
// takes every command; the subject shows raw wherever it is shown.
TEST_F(CommandsTest, AMessageWithValuesThatCannotBeDecodedTakesEveryCommand) {
  TTestPrinter Printer;
  ASSERT_TRUE(Printer.Ready());
  // Shaped like an encoded word, but its encoding letter is U where the standard knows only B and
  // Q, so it has no decoded form.
  const std::string Raw = "Re: =?x?U?abc?=";
  const std::string Bad =
      "From: sender@example.org\r\nSubject: " + Raw + "\r\nMessage-ID: =?x?U?abc?=\r\n\r\nThe body.\r\n";
  TVestrelForm& F = Start({Message("<one@x>", "one"), Bad});
  ASSERT_EQ(F.MailView.Count(), 2);
  // The undecodable Message-ID must still give row data by which the row can be found, since
  // Select depends on it.
  EXPECT_NE(F.MailView.FindData(TestForm::RowDataOf(F.MailBox().Items(1))), -1);

  // Open: fetched once; a second open brings the same viewer forward.
  Select({2});
  PressKey(VK_RETURN);
  EXPECT_EQ(Server.LastSession(), Wire({"RETR 2"}));
  ASSERT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(Viewers()[0]->Source(), Bad);
  EXPECT_EQ(Viewers()[0]->Caption(), Raw);
  EXPECT_TRUE(F.OpenMessage(2));
  EXPECT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(Server.Connections(), 1);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));

  // Save: the name proposed from the raw subject.
  const std::wstring Path = TempPath(L"vestrel-save-raw.txt");
  std::string Proposed;
  Services.SaveDialog = [&](Platform::TSaveDialog& D, HWND) {
    Proposed = D.FileName;
    D.FileName = Platform::FromWide(Path);
    return true;
  };
  EXPECT_TRUE(F.SaveMessage(2));
  // The colon and each question mark become underscores, while the equals signs and the space are
  // allowed and stay.
  EXPECT_EQ(Proposed, "Re_ =_x_U_abc_=.txt");
  EXPECT_EQ(ReadFile(Path), Bad);
  DeleteFileW(Path.c_str());

  // Print: the job named after the raw subject.
  const std::wstring Out = TempPath(L"vestrel-print-raw.ps");
  DeleteFileW(Out.c_str());
  Services.PrintDialog = [&Out](Platform::TPrintDialog& D, HWND) {
    D.OutputFile = Out;
    // The device context is made here and handed to the dialog object, so the job prints without a
    // dialog. If it cannot be made, the hook answers as if cancelled and PrintMessage fails the
    // test.
    D.SetDC(CreateDCW(L"WINSPOOL", TTestPrinter::Name, nullptr, nullptr));
    return D.DC() != nullptr;
  };
  EXPECT_TRUE(F.PrintMessage(2));
  const TPostScript Ps = ReadPostScript(ReadFile(Out));
  EXPECT_EQ(Ps.Title, Raw);
  ASSERT_FALSE(Ps.Runs.empty());
  EXPECT_EQ(Ps.Runs[0].Text, L"From: sender@example.org");
  DeleteFileW(Out.c_str());
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));

  // Properties: the caption raw.
  std::string Caption, Shown;
  WhenReady([] { return ShownProperties() != nullptr; },
            [&] {
              VR_Properties::TPropertiesForm* P = ShownProperties();
              Caption = P->Caption();
              Shown = P->HeadersMemo.Text();
              P->CancelButton.Click();
            });
  F.FilePropertiesItemClick(*F.FilePropertiesItem);
  EXPECT_EQ(Caption, Raw);
  EXPECT_EQ(Shown, VR_Mail::HeaderBlock(Bad));

  // Delete.
  Answer = IDYES;
  Select({2});
  PressKey(VK_DELETE);
  // TOP fetches the header to compare the message with the kept one before DELE. The comparison
  // has to work with the raw values as well, or this message could never be deleted.
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 2 0", "DELE 2"}));
  EXPECT_EQ(KeptSubjects(), std::vector<std::string>{"one"});
  EXPECT_EQ(ServerSubjects(), std::vector<std::string>{"one"});
  EXPECT_EQ(F.MailView.Count(), 1);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 1"));
}

// An error that nothing expects ends a fetch or a deletion (here the tray's
// shell call fails as a working text is shown): the session still ends
// with QUIT, the status shows that operation's failure with the error icon,
// and the error goes on to the caller.
TEST_F(CommandsTest, AnUnexpectedErrorEndsAFetchOrADeletionWithItsFailureStatus) {
  const std::string One = Message("<one@x>", "one");
  // The two cases fail at different points of the session. The text for the login appears before
  // USER is sent, so only QUIT is on the wire; the deletion text appears after the login, so USER
  // and PASS come before QUIT.
  struct {
    const char* Name;
    const char* FailOn;  // the tip at which the shell call fails
    TLines Wire;
    const char* Status;
  } Cases[] = {
      {"fetch", "Проверка имени пользователя и пароля...", {"QUIT"}, "Сбой открытия сообщения"},
      {"deletion", "Удаление сообщения...", Wire({}), "Сбой удаления сообщения"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVestrelForm& F = Start({One});
    Answer = IDYES;
    // Fails once; shared with the hook, which the form still calls when it
    // is freed.
    const auto FailOn = std::make_shared<std::string>(Cp(C.FailOn));
    Services.NotifyIcon = [FailOn](DWORD, const NOTIFYICONDATAW& Data) {
      if (!FailOn->empty() && (Data.uFlags & NIF_TIP) && Platform::FromWide(Data.szTip) == *FailOn) {
        // Cleared before the throw, because the failure status goes through this same hook and has
        // to get through.
        FailOn->clear();
        throw std::runtime_error("tray");
      }
      return TRUE;
    };
    // Called directly rather than through the window, so the error arrives at EXPECT_THROW and not
    // in the form's error handler.
    if (C.Name == std::string("fetch")) EXPECT_THROW(F.OpenMessage(1), std::runtime_error);
    else EXPECT_THROW(F.DeleteMessages({1}), std::runtime_error);
    EXPECT_EQ(Server.LastSession(), C.Wire);
    EXPECT_EQ(F.StatusText(), Cp(C.Status));
    EXPECT_EQ(F.TrayIcon().Hint(), Cp(C.Status));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
    EXPECT_EQ(F.Busy(), 0);
    EXPECT_EQ(F.MailBox().Count(), 1);
    EXPECT_FALSE(F.MailBox().Items(0).Retrieved);
    EXPECT_TRUE(Viewers().empty());
    EXPECT_EQ(ServerSubjects(), std::vector<std::string>{"one"});
    Application().FreeForm(F);
    Form = nullptr;
  }
}

// ---------------------------------------------------------------- delete

std::vector<std::string> Five() {
  // Number, Message-ID, subject and sender all carry the same digit: message 3 is <m3@x>, "m3",
  // from "a3". A list of subjects therefore shows at once which messages are left, whatever their
  // new numbers are.
  std::vector<std::string> M;
  for (int I = 1; I <= 5; ++I)
    M.push_back(Message("<m" + std::to_string(I) + "@x>", "m" + std::to_string(I), "b\r\n", "a" + std::to_string(I)));
  return M;
}

TEST_F(CommandsTest, DeleteAsksFirstAndNoMeansNothing) {
  TVestrelForm& F = Start(Five());
  Answer = IDNO;
  Select({2});
  PressKey(VK_DELETE);
  Select({1, 3, 5});
  PressKey(VK_DELETE);
  // One question for each command, not for each message: the first for one selected row, the
  // second for three.
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0].Text, Cp("Удалить выделенное сообщение с сервера?"));
  EXPECT_EQ(Boxes[1].Text, Cp("Удалить выделенные сообщения с сервера?"));
  for (const auto& B : Boxes) {
    // These flags ask for Yes and No with the focus on index 1, which is No, as the real box below
    // confirms. A stray Enter thus deletes nothing.
    EXPECT_EQ(B.Flags, 292u);
    EXPECT_EQ(B.Caption, "Vestrel 1.7");
  }
  // The real box: its focused button is "&Нет".
  auto Box = CreateMessageBox(Boxes[0].Text, Boxes[0].Caption, 292);
  EXPECT_EQ(MsgFocusButton(292), 1);
  EXPECT_EQ(MsgButtons(292), (std::vector<TMsgButtonKind>{TMsgButtonKind::Yes, TMsgButtonKind::No}));
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_EQ(F.MailBox().Count(), 5);
}

TEST_F(CommandsTest, DeletesFromTheBottomOfTheSelectionUpAndRenumbers) {
  TVestrelForm& F = Start(Five());
  Answer = IDYES;
  F.SetSortDirect(1);  // "a1".."a5" top to bottom: 2 above 4
  Select({2, 4});
  // The list shrinks row by row: while the second deletion waits, one row
  // is gone already.
  Server.HoldOn("TOP 2 0");
  int RowsMeanwhile = -1;
  // PressKey does not return while the server holds back its answer, but messages are still
  // handled in the meantime, so this action can count the rows and let the server go on. The -1
  // above would show that it never ran.
  WhenReady([&] { return Server.Holding(); },
            [&] {
              RowsMeanwhile = F.MailView.Count();
              Server.Release();
            });
  PressKey(VK_DELETE);
  EXPECT_EQ(RowsMeanwhile, 4);
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 4 0", "DELE 4", "TOP 2 0", "DELE 2"}));
  EXPECT_EQ(KeptSubjects(), (std::vector<std::string>{"m1", "m3", "m5"}));
  // Numbers 2 and 4 are gone, so m3 moves from 3 to 2 and m5 from 5 to 3, just as the server
  // counts in its next session.
  EXPECT_EQ(KeptNumbers(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ServerSubjects(), KeptSubjects());
  EXPECT_EQ(F.MailView.Count(), 3);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 3"));
  EXPECT_TRUE(TipsInclude({Cp("Соединение с сервером..."), Cp("Проверка имени пользователя и пароля..."),
                           Cp("Удаление сообщения..."), Cp("Сообщений: 3")}));
  ASSERT_EQ(Boxes.size(), 1u);  // the question only
  EXPECT_EQ(F.Busy(), 0);
  // One message: its own session.
  Select({3});
  // Number 3 is m5 by now. The TOP and DELE of this new session must use that new number, not the
  // former 5.
  EXPECT_TRUE(F.DeleteMessages({3}));
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 3 0", "DELE 3"}));
  EXPECT_EQ(ServerSubjects(), (std::vector<std::string>{"m1", "m3"}));
}

// After the deletions the rows carry the numbers the server now gives: the
// row that showed message 5 opens and deletes what is message 3 now.
TEST_F(CommandsTest, TheRowsFollowTheRenumberingAfterADeletion) {
  const std::vector<std::string> Sources = Five();
  TVestrelForm& F = Start(Sources);
  Answer = IDYES;
  Select({2, 4});
  PressKey(VK_DELETE);
  ASSERT_EQ(KeptNumbers(), (std::vector<int>{1, 2, 3}));
  // The row is found by its subject in column 1, since its position depends on the sort order and
  // on the rows already removed.
  int Row = -1;
  for (int R = 0; R < F.MailView.Count(); ++R)
    if (F.MailView.ItemText(R, 1) == "m5") Row = R;
  ASSERT_NE(Row, -1);
  F.MailView.ClearSelection();
  F.MailView.SetSelected(Row, true);
  // Two messages with lower numbers were deleted, so the row must now carry 5 - 2 = 3. With the
  // old number the next command would not find its message.
  EXPECT_EQ(F.SelectedNumber(), 3);
  PressKey(VK_RETURN);
  EXPECT_EQ(Server.LastSession(), Wire({"RETR 3"}));
  ASSERT_EQ(Viewers().size(), 1u);
  EXPECT_EQ(Viewers()[0]->Source(), Sources[4]);
  F.MailView.ClearSelection();
  F.MailView.SetSelected(Row, true);
  PressKey(VK_DELETE);
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 3 0", "DELE 3"}));
  EXPECT_EQ(ServerSubjects(), (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(KeptSubjects(), ServerSubjects());
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));
}

TEST_F(CommandsTest, ARefusedDeleteStopsThereAndTheEarlierOnesStand) {
  for (const char* MessageBox : {"1", "0"}) {
    SCOPED_TRACE(std::string("MessageBox ") + MessageBox);
    TVestrelForm& F = Start(Five());
    // Without the #undef at the top, the Windows macro would turn this name into MessageBoxA or
    // MessageBoxW.
    F.Options().MessageBox = MessageBox[0] == '1';
    Answer = IDYES;
    Boxes.clear();
    Server.RefuseOn("DELE 2");
    // Works from the end of the list: 3 is deleted, 2 is refused, 1 is never tried. QUIT is sent
    // all the same, because it is what makes the deletion of 3 final on the server.
    EXPECT_FALSE(F.DeleteMessages({1, 2, 3}));
    EXPECT_EQ(Server.LastSession(), Wire({"TOP 3 0", "DELE 3", "TOP 2 0", "DELE 2"}));
    EXPECT_EQ(KeptSubjects(), (std::vector<std::string>{"m1", "m2", "m4", "m5"}));
    EXPECT_EQ(KeptNumbers(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ServerSubjects(), KeptSubjects());
    EXPECT_EQ(F.MailView.Count(), 4);
    EXPECT_EQ(F.StatusText(), Cp("Сбой удаления сообщения"));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
    // The option governs only the report of the failure. The question before the deletion comes in
    // both rounds, so the count is 2 or 1.
    if (F.Options().MessageBox) {
      ASSERT_EQ(Boxes.size(), 2u);
      EXPECT_EQ(Boxes[1].Text, Cp("Сбой удаления сообщения."));
      EXPECT_EQ(Boxes[1].Flags, 48u);
    } else {
      EXPECT_EQ(Boxes.size(), 1u);
    }
    Application().FreeForm(F);
    Form = nullptr;
    Server.RefuseOn("");
  }
}

TEST_F(CommandsTest, WithoutAConfirmedQuitNothingIsLost) {
  for (bool Drop : {true, false}) {
    SCOPED_TRACE(Drop ? "connection closed at QUIT" : "QUIT refused");
    TVestrelForm& F = Start(Five());
    Answer = IDYES;
    Boxes.clear();
    if (Drop) Server.DropOn("QUIT");
    else Server.RefuseOn("QUIT");
    EXPECT_FALSE(F.DeleteMessages({2, 4}));
    // Both deletions were acknowledged, yet they count for nothing until QUIT is confirmed. The
    // kept mailbox must therefore go back to all five messages, with their old numbers.
    EXPECT_EQ(Server.LastSession(), Wire({"TOP 4 0", "DELE 4", "TOP 2 0", "DELE 2"}));
    EXPECT_EQ(ServerSubjects(), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
    EXPECT_EQ(KeptSubjects(), ServerSubjects());
    EXPECT_EQ(KeptNumbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    // The rows taken out during the session are back in the list.
    EXPECT_EQ(F.MailView.Count(), 5);
    EXPECT_EQ(F.StatusText(), Cp("Сбой удаления сообщения"));
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Text, Cp("Сбой удаления сообщения."));
    // The list's rows are the kept messages again.
    Select({5});
    EXPECT_EQ(F.SelectedNumber(), 5);
    Application().FreeForm(F);
    Form = nullptr;
    Server.DropOn("");
    Server.RefuseOn("");
  }
}

TEST_F(CommandsTest, ANumberThatNowAddressesAnotherMessageIsNotDeleted) {
  const std::vector<std::string> All = Five();
  TVestrelForm& F = Start(All);
  Answer = IDYES;
  // Another client deleted message 1 since the check: number 2 is now m3.
  Server.SetMessages({All[1], All[2], All[3], All[4]});
  EXPECT_FALSE(F.DeleteMessages({2}));
  // TOP returns the header of m3 where the kept message is m2, so no DELE follows. The kept
  // mailbox stays as it was, stale, until the next check.
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 2 0"}));
  EXPECT_EQ(ServerSubjects(), (std::vector<std::string>{"m2", "m3", "m4", "m5"}));
  EXPECT_EQ(KeptSubjects(), (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));
  EXPECT_EQ(F.StatusText(), Cp("Сбой удаления сообщения"));
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1].Text, Cp("Сбой удаления сообщения."));
  // A mismatch further up the selection: the deletion acknowledged before
  // it stands (QUIT carries it out), the rest stays.
  Boxes.clear();
  Server.SetMessages({All[0], All[1], All[2], All[4]});  // m4 deleted elsewhere
  EXPECT_FALSE(F.DeleteMessages({4, 2}));
  // The list is worked through from its last entry, not by size, so 2 comes first. Number 4 is m5
  // on the server but m4 in the kept mailbox, and the deletion stops there. One deletion stands,
  // so the server keeps three messages and the kept mailbox four.
  EXPECT_EQ(Server.LastSession(), Wire({"TOP 2 0", "DELE 2", "TOP 4 0"}));
  EXPECT_EQ(ServerSubjects(), (std::vector<std::string>{"m1", "m3", "m5"}));
  EXPECT_EQ(KeptSubjects(), (std::vector<std::string>{"m1", "m3", "m4", "m5"}));
  EXPECT_EQ(KeptNumbers(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(F.StatusText(), Cp("Сбой удаления сообщения"));
  EXPECT_EQ(Boxes.size(), 2u);
}

TEST_F(CommandsTest, DeletePressedDuringACheckAsksNothing) {
  TVestrelForm& F = Start(Five());
  Answer = IDYES;
  Select({1});
  Server.HoldOn("STAT");
  bool Refused = false;
  // The check waits at STAT while this action tries both ways to delete, by key and by direct
  // call. Answer is Yes, so a question that did appear would lead to a real deletion.
  WhenReady([&] { return Server.Holding(); },
            [&] {
              PressKey(VK_DELETE);
              Refused = !F.DeleteMessages({1});
              Server.Release();
            });
  F.CheckMail(false);
  EXPECT_TRUE(Refused);
  // The check may show boxes of its own, so only the flags of the deletion question are ruled out,
  // not boxes in general. The loop below covers every session the server saw, not just the last
  // one.
  for (const auto& B : Boxes) EXPECT_NE(B.Flags, 292u) << B.Text;
  for (const auto& S : Server.Sessions())
    for (const auto& L : S) EXPECT_NE(L.rfind("DELE", 0), 0u) << L;
}

}  // namespace
