// The mail check of the main window, in-process with the real window, loop,
// registry and timer, against the scripted POP3 server of support/ on a
// thread of its own (every command line recorded, any reply refused or held
// back), and one check against the Dovecot that the dovecot-read fixture
// started. The message box, the sound and the shell are recorded instead of
// shown, and each is used for real once.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/EventLoop.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "support/MailboxServer.h"

namespace {

using Platform::Application;

using TestForm::Cp;
using TestForm::TBox;
using TestForm::WhenReady;

using TestMail::TLines;

// ---------------------------------------------------------------- the server

// A message of the scripted server: a header block (its lines and the
// empty line after them, nothing more) and the size the server claims.
TestMail::TMessage Msg(const std::string& Id, const std::string& Subject, int Size = 1000) {
  return {"From: sender@example.org\r\nSubject: " + Subject + "\r\n" +
              (Id.empty() ? "" : "Message-ID: " + Id + "\r\n") + "\r\n",
          static_cast<std::size_t>(Size)};
}

using TestNet::DeadPort;

// The wire of a check of Count messages.
TLines CheckWire(int Count) {
  TLines W = {"USER alice", "PASS secret", "STAT"};
  for (int I = 1; I <= Count; ++I) {
    W.push_back("TOP " + std::to_string(I) + " 0");
    W.push_back("LIST " + std::to_string(I));
  }
  W.push_back("QUIT");
  return W;
}

// ---------------------------------------------------------------- running code inside a check

// Dispatches messages for Ms milliseconds.
void PumpFor(DWORD Ms) {
  const DWORD Start = GetTickCount();
  while (GetTickCount() - Start < Ms) {
    Application().ProcessMessages();
    Sleep(2);
  }
}

// ---------------------------------------------------------------- the fixture

struct TShellOpen {
  HWND Parent;
  bool DefaultVerb, NoParameters, NoDirectory;
  std::string File;
  INT Show;
};

class CheckMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = TestForm::FreshKey("CheckTest");
    Services.Box = [this](const std::string& Text, const std::string& Caption, unsigned Flags) {
      Boxes.push_back({Text, Caption, Flags});
      return IDOK;
    };
    Services.Sound = [this](LPCWSTR Sound, HMODULE Module, DWORD Flags) {
      Sounds.push_back(Platform::FromWide(Sound ? Sound : L"") + (Module ? " module" : "") + " " +
                       std::to_string(Flags));
      return TRUE;
    };
    Services.Shell = [this](HWND Parent, LPCWSTR Operation, LPCWSTR File, LPCWSTR Parameters, LPCWSTR Directory,
                              INT Show) {
      Opened.push_back({Parent, Operation == nullptr, Parameters == nullptr, Directory == nullptr,
                        Platform::FromWide(File ? File : L""), Show});
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    ExecuteOptions = [](TOptions&) {
      ADD_FAILURE() << "options dialog";
      return false;
    };
    Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
  }
  void TearDown() override {
    TestForm::CancelPending();
    if (Form) Application().FreeForm(*Form);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  void Write(std::initializer_list<std::pair<const char*, std::string>> Values) {
    ASSERT_TRUE(TestForm::WriteSettings(Key, Values));
  }
  // The scripted server, no check at start-up, every notification on.
  void Configure(const std::string& Port, const char* CheckOnStartup = "0") {
    ASSERT_TRUE(TestForm::WriteSettings(Key,
                                        {{"Host", "127.0.0.1"},
                                         {"Port", Port},
                                         {"UserName", "alice"},
                                         {"CheckOnStartup", CheckOnStartup},
                                         {"Visible", "0"},
                                         {"TimeOut", "10"}},
                                        "secret"));
  }
  TVestrelForm& Create() {
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    Form = Made.get();
    Application().AdoptForm(std::move(Made));
    return *Form;
  }
  void Forget() {
    Boxes.clear();
    Sounds.clear();
    Opened.clear();
  }
  // A window whose first check listed <a@x>, <b@x> and <c@x>, the third
  // then fetched whole; gives its source.
  std::string CheckThreeAndFetchTheThird() {
    Server.SetMessages({Msg("<a@x>", "one", 10), Msg("<b@x>", "two", 20), Msg("<c@x>", "three", 30)});
    Configure(Server.Port());
    TVestrelForm& F = Create();
    EXPECT_TRUE(F.CheckMail(false));
    const std::string Source = Msg("<c@x>", "three").Text + "The body.\r\n";
    F.MailBox().Items(2).SetText(Source);
    F.MailBox().Items(2).Retrieved = true;
    return Source;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> T;
    for (const auto& B : Boxes) T.push_back(B.Text);
    return T;
  }
  // The list's subjects, in row order, and the kept mailbox's Message-IDs.
  std::vector<std::string> Rows() {
    std::vector<std::string> R;
    for (int I = 0; I < Form->MailView.Count(); ++I) R.push_back(Form->MailView.ItemText(I, 1));
    return R;
  }
  std::vector<std::string> KeptIds() {
    std::vector<std::string> R;
    for (int I = 0; I < Form->MailBox().Count(); ++I) R.push_back(Form->MailBox().Items(I).MessageID());
    return R;
  }

  TestMail::TMailboxServer Server;
  std::string Key;
  TVestrelForm* Form = nullptr;
  std::vector<TBox> Boxes;
  std::vector<std::string> Sounds;
  std::vector<TShellOpen> Opened;
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
};

const std::string kMailBeep = "MailBeep " + std::to_string(SND_ALIAS | SND_ASYNC);

// ---------------------------------------------------------------- a complete check

TEST_F(CheckMailTest, FirstCheckSendsTheExactSequenceAndCountsEveryMessageAsNew) {
  Server.SetMessages({Msg("<a@x>", "one", 120), Msg("<b@x>", "two", 3400), Msg("<c@x>", "three", 56)});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_TRUE(F.CheckMail(false));
  ASSERT_EQ(Server.Sessions(), std::vector<TLines>{CheckWire(3)});
  EXPECT_EQ(Sounds, std::vector<std::string>{kMailBeep});
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, Cp("Получено новое сообщение."));
  EXPECT_EQ(Boxes[0].Caption, "Vestrel 1.7");
  EXPECT_EQ(Boxes[0].Flags, 48u);
  EXPECT_TRUE(Opened.empty());  // ShowReader is off
  // The kept mailbox in server order, numbers and sizes as the server said.
  ASSERT_EQ(F.MailBox().Count(), 3);
  EXPECT_EQ(KeptIds(), (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(F.MailBox().Items(I).Number, I + 1);
    EXPECT_FALSE(F.MailBox().Items(I).Retrieved);
  }
  EXPECT_EQ(F.MailBox().Items(1).Size, 3400);
  EXPECT_EQ(F.MailBox().Items(0).Text(), Msg("<a@x>", "one").Text);
  EXPECT_EQ(F.MailView.Count(), 3);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 3"));
  EXPECT_EQ(F.TrayIcon().Hint(), Cp("Сообщений: 3"));
  EXPECT_EQ(F.StatusIcon(), "MBOX3");
  EXPECT_EQ(F.Busy(), 0);
}

TEST_F(CheckMailTest, NothingNewAlertsOnlyTheCommand) {
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two"), Msg("<c@x>", "three")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  Forget();
  // A timer check: nothing to say.
  F.TimerTimer(F.Timer);
  EXPECT_EQ(Server.Connections(), 2);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_TRUE(Sounds.empty());
  // The command says so, even with the boxes switched off.
  F.Options().MessageBox = false;
  F.MailCheckItem->Click();
  EXPECT_EQ(Server.Connections(), 3);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Нет новых сообщений.")});
  EXPECT_TRUE(Sounds.empty());
  // The tray's item is the same command.
  Forget();
  F.TrayCheckItem->Click();
  EXPECT_EQ(Server.Connections(), 4);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Нет новых сообщений.")});
  // New mail with the boxes off: the sound only, for a timer check.
  Forget();
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two"), Msg("<c@x>", "three"), Msg("<d@x>", "four")});
  EXPECT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Sounds, std::vector<std::string>{kMailBeep});
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(CheckMailTest, IdentityIsTheMessageIdWithCaseIgnored) {
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<Mixed.Case@Example.org>", "two"), Msg("<c@x>", "three")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  Forget();
  // Another letter case, another subject, number and size: the same
  // message. The first one was removed on the server: it simply goes.
  Server.SetMessages({Msg("<MIXED.case@example.ORG>", "two again", 77), Msg("<c@x>", "three")});
  EXPECT_TRUE(F.CheckMail(false));
  EXPECT_TRUE(Sounds.empty());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(KeptIds(), (std::vector<std::string>{"<MIXED.case@example.ORG>", "<c@x>"}));
  EXPECT_EQ(F.MailBox().Items(0).Number, 1);
  EXPECT_EQ(F.MailBox().Items(0).Size, 77);
  EXPECT_EQ(F.MailView.Count(), 2);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));
  EXPECT_EQ(F.StatusIcon(), "MBOX2");
  // An empty mailbox: STAT and nothing more; the list empties.
  Server.SetMessages({});
  F.MailCheckItem->Click();
  EXPECT_EQ(Server.LastSession(), CheckWire(0));
  EXPECT_EQ(F.MailBox().Count(), 0);
  EXPECT_EQ(F.MailView.Count(), 0);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 0"));
  EXPECT_EQ(F.StatusIcon(), "MBOX0");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Нет новых сообщений.")});
  EXPECT_TRUE(Sounds.empty());
}

TEST_F(CheckMailTest, AFetchedSourceStaysWithItsMessageUnderItsNewNumber) {
  const std::string Source = CheckThreeAndFetchTheThird();
  TVestrelForm& F = *Form;
  Server.SetMessages({Msg("<b@x>", "two", 21), Msg("<c@x>", "three", 31)});
  ASSERT_TRUE(F.CheckMail(false));
  ASSERT_EQ(F.MailBox().Count(), 2);
  const VR_Mail::TMailMessage& C = F.MailBox().Items(1);
  EXPECT_EQ(C.Number, 2);
  EXPECT_EQ(C.Size, 31);
  EXPECT_TRUE(C.Retrieved);
  EXPECT_EQ(C.Text(), Source);
  // One that had not been fetched carries nothing over.
  EXPECT_FALSE(F.MailBox().Items(0).Retrieved);
  EXPECT_EQ(F.MailBox().Items(0).Text(), Msg("<b@x>", "two").Text);
  // And the source survives a further check.
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(F.MailBox().Items(1).Text(), Source);
}

TEST_F(CheckMailTest, MessagesWithoutMessageIdAreMatchedByTheirHeaderBlock) {
  const auto A = Msg("", "first without id", 10), B = Msg("", "second without id", 20);
  Server.SetMessages({A, B});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Sounds.size(), 1u);
  // B was fetched whole.
  const std::string Source = B.Text + "body of B\r\n";
  F.MailBox().Items(1).SetText(Source);
  F.MailBox().Items(1).Retrieved = true;
  Forget();
  // The same two, B first now: nothing new, B keeps its own source and A
  // takes nobody's.
  Server.SetMessages({B, A});
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_TRUE(Sounds.empty());
  EXPECT_EQ(F.MailBox().Items(0).Text(), Source);
  EXPECT_TRUE(F.MailBox().Items(0).Retrieved);
  EXPECT_FALSE(F.MailBox().Items(1).Retrieved);
  // A third one without a Message-ID is new, though the kept mailbox holds
  // messages without one, and it takes no source.
  Server.SetMessages({Msg("", "third without id", 30), B});
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Sounds, std::vector<std::string>{kMailBeep});
  EXPECT_FALSE(F.MailBox().Items(0).Retrieved);
  EXPECT_EQ(F.MailBox().Items(0).Text(), Msg("", "third without id").Text);
  EXPECT_EQ(F.MailBox().Items(1).Text(), Source);
}

TEST_F(CheckMailTest, TheMailReaderStartsThroughTheShellOnNewMail) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  Write({{"ShowReader", "1"}, {"MailReader", Cp("C:\\Программы\\reader.exe")}, {"MessageBeep", "0"}});
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_TRUE(Sounds.empty());
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0].Parent, F.Handle());
  EXPECT_TRUE(Opened[0].DefaultVerb);
  EXPECT_TRUE(Opened[0].NoParameters);
  EXPECT_TRUE(Opened[0].NoDirectory);
  EXPECT_EQ(Opened[0].File, Cp("C:\\Программы\\reader.exe"));
  EXPECT_EQ(Opened[0].Show, SW_SHOWNORMAL);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  // Nothing new: no reader.
  Forget();
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_TRUE(Opened.empty());
}

// ---------------------------------------------------------------- failures

TEST_F(CheckMailTest, AFailureAtEachStepKeepsTheListAndAlertsAsItsRowSays) {
  const std::string ClosedPort = DeadPort();
  const std::string FailCheck = Cp("Сбой проверки наличия новых сообщений");
  struct {
    const char* Name;
    const char* FailOn;  // nullptr: nobody listens
    int Security;
    std::string Status;
    TLines Wire;
    bool Box, Sound;
  } Cases[] = {
      {"connection", nullptr, 1, Cp("Нет связи"), {}, false, false},
      // STLS required and not offered: nothing after CAPA, not even QUIT.
      {"no STLS", "", 2, Cp("Сервер не поддерживает защищённое соединение"), {"CAPA"}, false, false},
      {"USER", "USER alice", 1, Cp("Сбой проверки имени пользователя и пароля"), {"USER alice", "QUIT"}, false, false},
      {"PASS", "PASS secret", 1, Cp("Сбой проверки имени пользователя и пароля"),
       {"USER alice", "PASS secret", "QUIT"}, false, false},
      {"STAT", "STAT", 1, FailCheck, {"USER alice", "PASS secret", "STAT", "QUIT"}, true, false},
      // Message 1 is new: it was seen before the failure.
      {"TOP 2 of 5", "TOP 2 0", 1, FailCheck,
       {"USER alice", "PASS secret", "STAT", "TOP 1 0", "LIST 1", "TOP 2 0", "QUIT"}, true, true},
      // The size of message 1 fails: it was never added, so nothing is new.
      {"LIST 1", "LIST 1", 1, FailCheck, {"USER alice", "PASS secret", "STAT", "TOP 1 0", "LIST 1", "QUIT"}, true, false},
  };
  Server.SetMessages({Msg("<a@x>", "kept one"), Msg("<b@x>", "kept two")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  for (const auto& C : Cases) {
    // The command with the boxes off, the timer with them on, and off.
    for (const auto& [ShowResult, MessageBox] : {std::pair{true, false}, {false, true}, {false, false}}) {
      SCOPED_TRACE(::testing::Message() << C.Name << (ShowResult ? " by the command" : " by the timer")
                                        << " MessageBox " << MessageBox);
      Forget();
      Server.SetMessages({Msg("<new@x>", "new"), Msg("<a@x>", "kept one"), Msg("<b@x>", "kept two"),
                          Msg("<d@x>", "four"), Msg("<e@x>", "five")});
      Server.RefuseOn(C.FailOn ? C.FailOn : "");
      F.Options().Port = C.FailOn ? Server.Port() : ClosedPort;
      F.Options().MessageBox = MessageBox;
      F.Options().Security = C.Security;
      const int Before = Server.Connections();
      EXPECT_FALSE(F.CheckMail(ShowResult));
      if (C.FailOn) {
        EXPECT_EQ(Server.Connections(), Before + 1);
        EXPECT_EQ(Server.LastSession(), C.Wire);
      } else {
        EXPECT_EQ(Server.Connections(), Before);
      }
      EXPECT_EQ(F.StatusText(), C.Status);
      EXPECT_EQ(F.TrayIcon().Hint(), C.Status);
      EXPECT_EQ(F.StatusBar.ShownText(), C.Status);
      EXPECT_EQ(F.StatusIcon(), "MBOX0E");
      EXPECT_EQ(KeptIds(), (std::vector<std::string>{"<a@x>", "<b@x>"}));
      EXPECT_EQ(Rows(), (std::vector<std::string>{"kept one", "kept two"}));
      EXPECT_EQ(Sounds, C.Sound ? std::vector<std::string>{kMailBeep} : std::vector<std::string>{});
      const bool Box = C.Box && (ShowResult || MessageBox);
      EXPECT_EQ(BoxTexts(), Box ? std::vector<std::string>{C.Status + "."} : std::vector<std::string>{});
      EXPECT_EQ(F.Busy(), 0);
    }
  }
  // The next good check replaces the list again.
  Server.RefuseOn("");
  F.Options().Security = 1;
  F.Options().Port = Server.Port();
  EXPECT_TRUE(F.CheckMail(false));
  EXPECT_EQ(F.MailBox().Count(), 5);
  EXPECT_EQ(F.StatusIcon(), "MBOX5");
}

// A header value with a word that cannot be decoded (a malformed "U" word)
// in one message among normal ones: every check completes, the message is
// listed with that value raw and counts as new once.
TEST_F(CheckMailTest, AMessageWithAValueThatCannotBeDecodedIsListedRawAndNewOnce) {
  const std::string Bad = "Re: =?koi8-r?Q?=F0?= =?x?U?abc?=";
  struct {
    const char* Field;
    int Column;  // where the list shows it; -1 nowhere
  } Cases[] = {{"Message-ID", -1}, {"From", 0}, {"Subject", 1}, {"Date", 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Field);
    std::string Header;
    for (const std::string Field : {"From", "Subject", "Date", "Message-ID"})
      Header += Field + ": " + (Field == C.Field ? Bad : "bad-" + Field) + "\r\n";
    Server.SetMessages({Msg("<a@x>", "one", 10), {Header + "\r\n", 20}, Msg("<c@x>", "three", 30)});
    Configure(Server.Port());
    TVestrelForm& F = Create();
    F.SetSortColumn(3);  // by size, ascending: the server's order
    F.SetSortDirect(1);
    for (int Check = 1; Check <= 3; ++Check) {
      SCOPED_TRACE("check " + std::to_string(Check));
      Forget();
      // The third check is the command's, which says that nothing came.
      if (Check < 3) EXPECT_TRUE(F.CheckMail(false));
      else F.MailCheckItem->Click();
      EXPECT_EQ(Server.LastSession(), CheckWire(3));
      EXPECT_EQ(Sounds, Check == 1 ? std::vector<std::string>{kMailBeep} : std::vector<std::string>{});
      std::vector<std::string> Said;
      if (Check == 1) Said = {Cp("Получено новое сообщение.")};
      if (Check == 3) Said = {Cp("Нет новых сообщений.")};
      EXPECT_EQ(BoxTexts(), Said);
      EXPECT_EQ(F.StatusText(), Cp("Сообщений: 3"));
      EXPECT_EQ(F.StatusIcon(), "MBOX3");
      EXPECT_EQ(F.Busy(), 0);
      ASSERT_EQ(F.MailView.Count(), 3);
      for (int Col = 0; Col < 3; ++Col)
        EXPECT_EQ(F.MailView.ItemText(1, Col), Col == C.Column ? Bad
                                               : Col == 0       ? "bad-From"
                                               : Col == 1       ? "bad-Subject"
                                                                : "bad-Date")
            << "column " << Col;
      EXPECT_EQ(F.MailView.ItemData(1), TestForm::RowDataOf(F.MailBox().Items(1)));
      if (Check == 1) {
        // Fetched whole: the source is carried over by the header block.
        F.MailBox().Items(1).SetText(Header + "\r\nThe body.\r\n");
        F.MailBox().Items(1).Retrieved = true;
      } else {
        EXPECT_TRUE(F.MailBox().Items(1).Retrieved);
        EXPECT_EQ(F.MailBox().Items(1).Text(), Header + "\r\nThe body.\r\n");
      }
    }
    Application().FreeForm(F);
    Form = nullptr;
  }
}

// A "CharSet" outside -1..3 (a value a newer build may store): the check
// lists the texts as received, and the value is stored again as it was.
TEST_F(CheckMailTest, AStoredCharSetTheProgramDoesNotKnowShowsTheTextsAsReceivedAndStays) {
  const std::string Koi = "\xF0\xD2\xC9\xD7\xC5\xD4";  // "Привет" in KOI8-R
  Server.SetMessages({Msg("<a@x>", Koi), Msg("<b@x>", "=?koi8-r?B?8NLJ18XU?=")});
  Configure(Server.Port());
  Write({{"CharSet", "4"}});  // 3 is the automatic one
  TVestrelForm& F = Create();
  EXPECT_TRUE(F.CheckMail(true));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  EXPECT_EQ(F.CharSet(), 4);
  EXPECT_EQ(Rows(), (std::vector<std::string>{Koi, Koi}));
  F.ViewCharSetMenuClick(*F.ViewCharSetMenu);
  for (Platform::TMenuItem* Item : {F.ViewDOSItem, F.ViewWINItem, F.ViewKOIItem, F.ViewNoItem, F.ViewAutoItem})
    EXPECT_FALSE(Item->Checked()) << Item->Name;
  Forget();
  EXPECT_TRUE(F.CheckMail(true));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Нет новых сообщений.")});
  Application().FreeForm(F);
  Form = nullptr;
  Platform::TRegistry R;
  ASSERT_TRUE(R.OpenKey(Key, false));
  EXPECT_EQ(R.ReadString("CharSet").value_or(""), "4");
}

// An error that nothing expects ends the check (here the tray's shell call
// fails as the working text is shown): the session still ends with QUIT,
// the status shows the check's failure with the error icon, and the error
// goes on to the caller; from a tick of the schedule it reaches the
// application's handler, and the next check goes on as usual.
TEST_F(CheckMailTest, AnUnexpectedErrorEndsTheCheckWithTheFailureStatus) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two")});
  // Fails once when armed; shared with the hook, which the form still
  // calls when it is freed.
  const auto Armed = std::make_shared<bool>(true);
  Services.NotifyIcon = [Armed](DWORD, const NOTIFYICONDATAW& Data) {
    const std::string Tip = Data.uFlags & NIF_TIP ? Platform::FromWide(Data.szTip) : std::string();
    if (*Armed && Tip == Cp("Проверка наличия новых сообщений...")) {
      *Armed = false;
      throw std::runtime_error("tray");
    }
    return TRUE;
  };
  Forget();
  EXPECT_THROW(F.CheckMail(false), std::runtime_error);
  const TLines Wire = {"USER alice", "PASS secret", "QUIT"};
  EXPECT_EQ(Server.LastSession(), Wire);
  const std::string Failure = Cp("Сбой проверки наличия новых сообщений");
  EXPECT_EQ(F.StatusText(), Failure);
  EXPECT_EQ(F.TrayIcon().Hint(), Failure);
  EXPECT_EQ(F.StatusBar.ShownText(), Failure);
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  EXPECT_EQ(F.Busy(), 0);
  EXPECT_EQ(KeptIds(), std::vector<std::string>{"<a@x>"});
  EXPECT_TRUE(Sounds.empty());
  EXPECT_TRUE(Boxes.empty());

  // Each box stops the schedule, so that one tick is looked at at a time.
  Services.Box = [this, &F](const std::string& Text, const std::string& Caption, unsigned Flags) {
    Boxes.push_back({Text, Caption, Flags});
    F.Timer.SetEnabled(false);
    return IDOK;
  };
  auto TickUntilABox = [&] {
    Forget();
    F.Timer.SetInterval(20);
    F.Timer.SetEnabled(true);
    const DWORD Start = GetTickCount();
    while (Boxes.empty() && GetTickCount() - Start < 5000) {
      Application().ProcessMessages();
      Sleep(2);
    }
    F.Timer.SetEnabled(false);
  };
  F.SetStatus("", 1);
  *Armed = true;
  TickUntilABox();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, Cp("Неожиданная ошибка. tray. Исключение runtime_error."));
  EXPECT_EQ(Boxes[0].Caption, "Vestrel 1.7");
  EXPECT_EQ(Boxes[0].Flags, 16u);
  EXPECT_EQ(Server.LastSession(), Wire);
  EXPECT_EQ(F.StatusText(), Failure);
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  EXPECT_EQ(F.Busy(), 0);
  // The next tick checks again, as usual.
  TickUntilABox();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  EXPECT_EQ(Server.LastSession(), CheckWire(2));
  EXPECT_EQ(F.StatusIcon(), "MBOX2");
  EXPECT_EQ(F.Busy(), 0);
}

// ---------------------------------------------------------------- while a check runs

TEST_F(CheckMailTest, TicksAndCommandsDuringACheckDoNothing) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  Server.HoldOn("STAT");
  int Ticks = 0;
  bool Ran = false;
  F.Timer.OnTimer = [&](Platform::TTimer& T) {
    ++Ticks;
    F.TimerTimer(T);
  };
  WhenReady([&] { return Server.Holding(); }, [&] {
    Ran = true;
    EXPECT_EQ(F.Busy(), 1);
    EXPECT_EQ(F.StatusText(), Cp("Проверка наличия новых сообщений..."));
    EXPECT_EQ(F.StatusIcon(), "MBOX0W");
    EXPECT_FALSE(F.CheckMail(true));
    F.MailCheckItem->Click();
    F.TrayCheckItem->Click();
    // Real ticks of the schedule, nested in the check's wait.
    F.Timer.SetInterval(20);
    F.Timer.SetEnabled(true);
    PumpFor(300);
    F.Timer.SetEnabled(false);
    // The menus show the commands disabled.
    F.MailMenuClick(*F.MailMenu);
    F.TrayMenuPopup(F.TrayMenu);
    EXPECT_FALSE(F.MailCheckItem->Enabled());
    EXPECT_FALSE(F.MailOptionsItem->Enabled());
    EXPECT_FALSE(F.TrayCheckItem->Enabled());
    EXPECT_FALSE(F.TrayOptionsItem->Enabled());
    // The list still shows the old contents.
    EXPECT_EQ(F.MailView.Count(), 0);
    EXPECT_EQ(Server.Connections(), 1);
    EXPECT_TRUE(Boxes.empty());
    Server.Release();
  });
  F.MailCheckItem->Click();
  EXPECT_TRUE(Ran);
  EXPECT_GT(Ticks, 0);
  EXPECT_EQ(Server.Connections(), 1);
  EXPECT_EQ(F.MailView.Count(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  EXPECT_EQ(F.Busy(), 0);
  F.MailMenuClick(*F.MailMenu);
  EXPECT_TRUE(F.MailCheckItem->Enabled());
  EXPECT_TRUE(F.MailOptionsItem->Enabled());
}

TEST_F(CheckMailTest, ChecksDoNotShiftTheSchedulesTicks) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  // A schedule of 800 ms (ticks at 800, 1600, 2400); a command check from
  // 400 ms to about 1450 ms. Had the check restarted the countdown at its
  // start, the ticks would come at 1200 and 2000; at its end, at 2250.
  constexpr DWORD Interval = 800;
  std::vector<DWORD> Ticks;  // since the start, and whether a check opened
  std::vector<int> Checked;
  DWORD Start = 0;
  F.Timer.OnTimer = [&](Platform::TTimer& T) {
    Ticks.push_back(GetTickCount() - Start);
    const int Before = Server.Connections();
    F.TimerTimer(T);
    Checked.push_back(Server.Connections() - Before);
  };
  F.Options().MessageBox = false;
  Server.HoldOn("STAT", 1000);
  Start = GetTickCount();
  F.Timer.SetInterval(Interval);
  F.Timer.SetEnabled(true);
  DWORD CheckStart = 0, CheckEnd = 0;
  WhenReady([&] { return GetTickCount() - Start >= Interval / 2; }, [&] {
    CheckStart = GetTickCount() - Start;
    F.MailCheckItem->Click();
    CheckEnd = GetTickCount() - Start;
  });
  while (GetTickCount() - Start < 2700) {
    Application().ProcessMessages();
    Sleep(2);
  }
  F.Timer.SetEnabled(false);
  ASSERT_GT(CheckEnd, CheckStart + 900);
  // Ticks during the check did nothing; the first one after it came on the
  // schedule's own beat, not a whole interval after the check's end nor
  // shifted to the check's start.
  bool During = false;
  DWORD FirstAfter = 0;
  for (std::size_t I = 0; I < Ticks.size(); ++I) {
    if (Ticks[I] > CheckStart && Ticks[I] < CheckEnd) {
      During = true;
      EXPECT_EQ(Checked[I], 0) << "tick at " << Ticks[I];
    }
    if (Ticks[I] > CheckEnd && !FirstAfter) {
      FirstAfter = Ticks[I];
      EXPECT_EQ(Checked[I], 1) << "tick at " << Ticks[I];
    }
  }
  EXPECT_TRUE(During);
  ASSERT_NE(FirstAfter, 0u);
  EXPECT_LT(FirstAfter - CheckEnd, Interval / 2) << "check " << CheckStart << " to " << CheckEnd;
  // On the beat: less than 250 ms late (a tick comes no earlier than due).
  EXPECT_LT(FirstAfter % Interval, 250u) << "tick at " << FirstAfter;
}

// ---------------------------------------------------------------- schedule and options

TEST_F(CheckMailTest, UpdateTimerFollowsTheSettings) {
  Configure(Server.Port());
  Write({{"CheckInterval", "7"}});
  TVestrelForm& F = Create();
  // Set at start-up.
  EXPECT_TRUE(F.Timer.Enabled());
  EXPECT_EQ(F.Timer.Interval(), 420000u);
  struct {
    bool Checking;
    int Interval;
    bool Enabled;
    unsigned Ms;
  } Cases[] = {{true, 1, true, 60000u},         {true, 120, true, 7200000u}, {false, 5, false, 300000u},
               {true, 0, true, 0u},             {true, -3, true, 0u},        {true, 100000, true, 0x7FFFFFFFu},
               {true, 35791, true, 2147460000u}};
  for (const auto& C : Cases) {
    F.Options().Checking = C.Checking;
    F.Options().CheckInterval = C.Interval;
    F.UpdateTimer();
    EXPECT_EQ(F.Timer.Enabled(), C.Enabled) << C.Interval;
    EXPECT_EQ(F.Timer.Interval(), C.Ms) << C.Interval;
  }
  EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(CheckMailTest, ConfirmedOptionsRescheduleAndCheckWhenCheckingIsOn) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  std::vector<bool> ModalInDialog, ModalInCheck;
  Services.Sound = [&](LPCWSTR, HMODULE, DWORD) {
    ModalInCheck.push_back(F.Modal());
    return TRUE;
  };
  struct {
    bool Confirm, Checking;
    int Interval;
    bool Tray;
    int Checks;
    bool Enabled;
    unsigned Ms;
  } Cases[] = {
      {false, true, 9, false, 0, true, 300000u},  // cancelled: nothing changes
      {true, true, 3, false, 1, true, 180000u},
      {true, false, 4, true, 0, false, 240000u},
      {true, true, 2, true, 1, true, 120000u},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "confirm " << C.Confirm << " checking " << C.Checking);
    F.ExecuteOptions = [&](TOptions& O) {
      ModalInDialog.push_back(F.Modal());
      if (C.Confirm) {
        O.Checking = C.Checking;
        O.CheckInterval = C.Interval;
      }
      return C.Confirm;
    };
    // A new message each time, so that a check shows in the sound.
    Server.SetMessages({Msg("<" + std::to_string(Server.Connections()) + "@x>", "n")});
    ModalInDialog.clear();
    ModalInCheck.clear();
    const int Before = Server.Connections();
    (C.Tray ? F.TrayOptionsItem : F.MailOptionsItem)->Click();
    EXPECT_EQ(ModalInDialog, std::vector<bool>{true});
    EXPECT_EQ(Server.Connections(), Before + C.Checks);
    EXPECT_EQ(ModalInCheck, std::vector<bool>(static_cast<std::size_t>(C.Checks), true));
    EXPECT_EQ(F.Timer.Enabled(), C.Enabled);
    EXPECT_EQ(F.Timer.Interval(), C.Ms);
    EXPECT_FALSE(F.Modal());
  }
  // Another dialog of the window is open: the command does nothing.
  ASSERT_TRUE(F.EnterModal());
  ModalInDialog.clear();
  F.MailOptionsItem->Click();
  EXPECT_TRUE(ModalInDialog.empty());
  F.LeaveModal();
}

// ---------------------------------------------------------------- start-up and exit

TEST_F(CheckMailTest, TheFirstCheckRunsInsideTheWindowsCreation) {
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two")});
  Configure(Server.Port(), "1");
  Write({{"Visible", "1"}});
  TVestrelForm& F = Create();
  EXPECT_TRUE(IsWindowVisible(F.Handle()));
  EXPECT_EQ(Server.Sessions(), std::vector<TLines>{CheckWire(2)});
  EXPECT_EQ(F.MailView.Count(), 2);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 2"));
  EXPECT_EQ(Sounds, std::vector<std::string>{kMailBeep});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  EXPECT_TRUE(F.Timer.Enabled());
  EXPECT_EQ(F.Timer.Interval(), 300000u);
}

TEST_F(CheckMailTest, TheFirstStartChecksAfterTheConfirmedDialog) {
  Server.SetMessages({Msg("<a@x>", "one")});
  bool Asked = false;
  ExecuteOptions = [&](TOptions& O) {
    Asked = true;
    O.Host = "127.0.0.1";
    O.Port = Server.Port();
    O.UserName = "alice";
    O.Password = "secret";
    O.CheckInterval = 2;
    return true;
  };
  TVestrelForm& F = Create();
  EXPECT_TRUE(Asked);
  EXPECT_EQ(F.Timer.Interval(), 120000u);
  EXPECT_EQ(Server.Sessions(), std::vector<TLines>{CheckWire(1)});
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 1"));
}

namespace {

// A queue that never runs dry: a message window that posts itself the next
// message from each one it gets. It stops by itself 30 s after it began
// (Capped), so that a wait that does not hold fails instead of hanging.
struct TMessageStorm {
  static constexpr std::uint32_t Message = WM_USER + 77;
  std::unique_ptr<TMessageWindow> Window;
  bool Running = false, Capped = false;
  int Count = 0;
  DWORD Began = 0;

  TMessageStorm() {
    Window = DefaultEventLoop().CreateMessageWindow([this](const TMessage& M) {
      if (M.Msg != Message) return false;
      ++Count;
      if (Running && GetTickCount() - Began > 30000) {
        Running = false;
        Capped = true;
      }
      if (Running) Window->Post(Message, 0, 0);
      return true;
    });
  }
  void Start() {
    Running = true;
    Began = GetTickCount();
    Window->Post(Message, 0, 0);
  }
};

}  // namespace

TEST_F(CheckMailTest, TheCheckAndTheCommandsGiveUpAtTheirTimeWhileMessagesKeepComing) {
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two")});
  Configure(Server.Port());
  Write({{"TimeOut", "2"}});
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  TMessageStorm Storm;
  for (const bool Check : {true, false}) {
    SCOPED_TRACE(Check ? "the check" : "opening a message");
    Forget();
    const std::string Held = Check ? "TOP 2 0" : "RETR 2";
    Server.HoldOn(Held);
    Storm.Count = 0;
    // The reply is held back, and other messages keep coming meanwhile.
    WhenReady([&] { return Server.Holding(); }, [&] { Storm.Start(); });
    const bool Result = Check ? F.CheckMail(false) : F.OpenMessage(2);
    const bool StillComing = Storm.Running;
    Storm.Running = false;
    Application().ProcessMessages();  // the last one, which posts no other
    Server.Release();
    // The server forgets the held line once it lets it go: only then may
    // the next one be held.
    while (Server.Holding()) Sleep(1);
    EXPECT_FALSE(Result);
    EXPECT_TRUE(StillComing);
    EXPECT_FALSE(Storm.Capped);
    EXPECT_GT(Storm.Count, 100);
    EXPECT_EQ(F.StatusText(), Cp(Check ? "Сбой проверки наличия новых сообщений" : "Сбой открытия сообщения"));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
    // Given up on the dropped connection: nothing after the held command.
    ASSERT_FALSE(Server.LastSession().empty());
    EXPECT_EQ(Server.LastSession().back(), Held);
    EXPECT_EQ(F.Busy(), 0);
    EXPECT_FALSE(F.MailBox().Items(1).Retrieved);
  }
  // The next check goes on as usual.
  EXPECT_TRUE(F.CheckMail(false));
}

TEST_F(CheckMailTest, ALineEndInTheUserNameOrPasswordFailsTheLoginBeforeUser) {
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  TVestrelForm& F = Create();
  for (const auto& [User, Password] : {std::pair<std::string, std::string>{"alice", "secret\r\nDELE 1"},
                                       {"alice\r\nDELE 1", "secret"},
                                       {"alice", std::string("sec\0ret", 7)}}) {
    SCOPED_TRACE(User + " / " + Password);
    Forget();
    F.Options().UserName = User;
    F.Options().Password = Password;
    EXPECT_FALSE(F.CheckMail(true));
    // QUIT follows as after any failed login; USER never went out.
    EXPECT_EQ(Server.LastSession(), TLines{"QUIT"});
    EXPECT_EQ(F.StatusText(), Cp("Сбой проверки имени пользователя и пароля"));
    EXPECT_EQ(F.StatusIcon(), "MBOX0E");
    EXPECT_TRUE(Boxes.empty());
  }
  EXPECT_EQ(Server.Messages().size(), 1u);
}

TEST_F(CheckMailTest, ExitDuringAWaitingCheckEndsItWithoutAWord) {
  Server.SetMessages({Msg("<a@x>", "one"), Msg("<b@x>", "two")});
  Configure(Server.Port());
  Write({{"TimeOut", "30"}});
  TVestrelForm& F = Create();
  F.Options().ShowReader = true;
  F.Options().MailReader = "C:\\reader.exe";
  // Message 1 is new when the exit comes.
  Server.HoldOn("TOP 2 0");
  DWORD Asked = 0;
  WhenReady([&] { return Server.Holding(); }, [&] {
    Asked = GetTickCount();
    F.FileExitItem->Click();
  });
  F.MailCheckItem->Click();
  const DWORD Gone = GetTickCount();
  ASSERT_NE(Asked, 0u);
  EXPECT_LT(Gone - Asked, 2000u) << "the wait gives up at once";
  EXPECT_TRUE(Application().Terminated());
  EXPECT_TRUE(Sounds.empty());
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(F.MailBox().Count(), 0);
  EXPECT_EQ(F.Busy(), 0);
  // The program's loop ends at once, and the settings are saved.
  Application().Run();
  Server.Release();
  Application().FreeForm(F);
  Form = nullptr;
  Platform::TRegistry R;
  ASSERT_TRUE(R.OpenKey(Key, false));
  EXPECT_EQ(R.ReadString("MailReader").value_or(""), "C:\\reader.exe");
  EXPECT_EQ(R.ReadString("ShowReader").value_or(""), "1");
}

// ---------------------------------------------------------------- the real system calls

struct TFoundBox {
  HWND Window = nullptr;
  std::vector<std::string> Texts;
};

BOOL CALLBACK CollectText(HWND W, LPARAM P) {
  wchar_t Text[256] = {};
  GetWindowTextW(W, Text, 256);
  reinterpret_cast<TFoundBox*>(P)->Texts.push_back(Platform::FromWide(Text));
  return TRUE;
}

// The program's box: a visible window of ours titled "Vestrel 1.7" that is
// not the main window.
HWND FindBox() {
  HWND W = nullptr;
  while ((W = FindWindowExW(nullptr, W, nullptr, L"Vestrel 1.7")) != nullptr) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    wchar_t Class[64] = {};
    GetClassNameW(W, Class, 64);
    if (Pid == GetCurrentProcessId() && IsWindowVisible(W) && std::wstring(Class) != L"TVestrelForm") return W;
  }
  return nullptr;
}

TEST_F(CheckMailTest, TheRealSoundShellAndMessageBox) {
  // The system's own box, sound and shell.
  Services.Box = nullptr;
  Services.Sound = nullptr;
  Services.Shell = nullptr;
  Server.SetMessages({Msg("<a@x>", "one")});
  Configure(Server.Port());
  // A reader that does not exist: the shell fails at once and shows nothing.
  Write({{"ShowReader", "1"}, {"MailReader", "C:\\no such folder\\reader.exe"}});
  TVestrelForm& F = Create();
  TFoundBox Found;
  WhenReady([&] { return FindBox() != nullptr; }, [&] {
    Found.Window = FindBox();
    EnumChildWindows(Found.Window, CollectText, reinterpret_cast<LPARAM>(&Found));
    PostMessageW(Found.Window, WM_CLOSE, 0, 0);
  });
  const DWORD Start = GetTickCount();
  EXPECT_TRUE(F.CheckMail(false));
  EXPECT_LT(GetTickCount() - Start, 5000u);
  ASSERT_NE(Found.Window, nullptr);
  EXPECT_NE(std::find(Found.Texts.begin(), Found.Texts.end(), Cp("Получено новое сообщение.")), Found.Texts.end());
  EXPECT_EQ(FindBox(), nullptr);
  EXPECT_EQ(F.Busy(), 0);
}

// ---------------------------------------------------------------- against Dovecot

std::string ReadUnixFile(const std::string& Path) {
  std::ifstream In("Z:" + Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

std::string WireForm(const std::string& Stored) {
  std::string Out;
  for (std::size_t I = 0; I < Stored.size(); ++I) {
    if (Stored[I] == '\n' && (I == 0 || Stored[I - 1] != '\r')) Out += '\r';
    Out += Stored[I];
  }
  return Out;
}

// Its own test name, which only the run with the fixture selects.
class FormDovecotTest : public CheckMailTest {};

TEST_F(FormDovecotTest, ACheckReadsEveryStoredMessage) {
  const char* Dir = std::getenv("VESTREL_DOVECOT_DIR");
  if (!Dir) GTEST_SKIP() << "no Dovecot fixture (VESTREL_DOVECOT_DIR)";
  std::map<std::string, std::string> State;
  std::istringstream S(ReadUnixFile(std::string(Dir) + "/fixture.state"));
  for (std::string Line; std::getline(S, Line);)
    if (const auto Eq = Line.find('='); Eq != std::string::npos) State[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  std::vector<std::string> Files;
  std::istringstream L(ReadUnixFile(std::string(Dir) + "/files.txt"));
  for (std::string Line; std::getline(L, Line);)
    if (!Line.empty()) Files.push_back(Line);
  ASSERT_FALSE(Files.empty());
  Write({{"Host", "127.0.0.1"}, {"Port", State["port"]}, {"UserName", State["user"]}, {"CheckOnStartup", "0"},
         {"Visible", "0"}});
  {
    TOptions O(Key);
    O.Password = State["password"];
  }
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(true));
  ASSERT_EQ(F.MailBox().Count(), static_cast<int>(Files.size()));
  for (std::size_t I = 0; I < Files.size(); ++I) {
    const std::string Wire = WireForm(ReadUnixFile(Files[I]));
    const VR_Mail::TMailMessage& M = F.MailBox().Items(static_cast<int>(I));
    EXPECT_EQ(M.Number, static_cast<int>(I + 1));
    EXPECT_EQ(M.Text(), Wire.substr(0, Wire.find("\r\n\r\n") + 4)) << I;
    EXPECT_EQ(M.Size, static_cast<int>(Wire.size())) << I;
  }
  EXPECT_EQ(F.MailView.Count(), static_cast<int>(Files.size()));
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: ") + std::to_string(Files.size()));
  EXPECT_EQ(F.StatusIcon(), "MBOX99");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Получено новое сообщение.")});
  EXPECT_EQ(Sounds.size(), 1u);
  // Again: the same messages, nothing new.
  Forget();
  ASSERT_TRUE(F.CheckMail(true));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{Cp("Нет новых сообщений.")});
  EXPECT_TRUE(Sounds.empty());
}

// ---------------------------------------------------------------- the kept mailbox takes the fresh one over

// Until the listing is complete, whatever runs inside the check sees the
// kept mailbox and the list as they were; then the kept mailbox holds the
// fresh messages in server order, the carried-over source and flag with
// them, and its index finds them (and follows their changes).
TEST_F(CheckMailTest, TheKeptMailboxTakesTheFreshOneOverInOneStep) {
  const std::string Source = CheckThreeAndFetchTheThird();
  TVestrelForm& F = *Form;
  Forget();

  Server.SetMessages({Msg("<b@x>", "two", 21), Msg("<C@X>", "three", 31), Msg("<d@x>", "four", 41)});
  Server.HoldOn("LIST 3");  // the listing's last request
  std::vector<std::string> IdsMeanwhile, RowsMeanwhile;
  int FoundMeanwhile = -2;
  WhenReady([&] { return Server.Holding(); }, [&] {
    F.ViewRefreshItem->Click();  // a refill inside the check
    IdsMeanwhile = KeptIds();
    RowsMeanwhile = Rows();
    FoundMeanwhile = F.MailBox().IndexOfMessageID("<c@x>");
    Server.Release();
  });
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(IdsMeanwhile, (std::vector<std::string>{"<a@x>", "<b@x>", "<c@x>"}));
  auto Sorted = [](std::vector<std::string> V) {
    std::sort(V.begin(), V.end());
    return V;
  };
  EXPECT_EQ(Sorted(RowsMeanwhile), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(FoundMeanwhile, 2);

  // The second message's text is the source carried over.
  EXPECT_EQ(KeptIds(), (std::vector<std::string>{"<b@x>", "<c@x>", "<d@x>"}));
  EXPECT_EQ(Sorted(Rows()), (std::vector<std::string>{"four", "three", "two"}));
  VR_Mail::TMailBox& Kept = F.MailBox();
  EXPECT_EQ(Kept.Items(1).Number, 2);
  EXPECT_EQ(Kept.Items(1).Size, 31);
  EXPECT_TRUE(Kept.Items(1).Retrieved);
  EXPECT_EQ(Kept.Items(1).Text(), Source);
  EXPECT_FALSE(Kept.Items(0).Retrieved);
  EXPECT_FALSE(Kept.Items(2).Retrieved);
  EXPECT_EQ(Kept.IndexOfMessageID("<c@x>"), 1);
  EXPECT_EQ(Kept.IndexOfMessageID("<a@x>"), -1);
  EXPECT_EQ(Sounds, std::vector<std::string>{kMailBeep});  // "<d@x>" is new
  // A source fetched now is known to the kept mailbox's index.
  Kept.Items(2).SetText(Msg("<e@x>", "four").Text + "Body.\r\n");
  EXPECT_EQ(Kept.IndexOfMessageID("<E@x>"), 2);
  EXPECT_EQ(Kept.IndexOfMessageID("<d@x>"), -1);
}

}  // namespace
