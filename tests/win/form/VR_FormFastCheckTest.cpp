// The fast check ("FastCheck" 1) against the one-message-at-a-time check:
// two main windows, one of each, check the same mailbox through the same
// random history (messages added, deleted by another client, without a
// Message-ID, with a Message-ID another message has, fetched whole, given
// a new unique id), and after every check they must hold the same kept
// mailbox and list, show the same status and raise the same alerts. Against
// the scripted server of support/ with every set of capabilities, refused
// CAPA and contradicting listings; and against a Dovecot of the test's own
// (the dovecot-diff fixture), which always pipelines and keeps its ids.
// Then the message commands: the id answered by UIDL n decides.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "pop3/VR_POP3.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "support/MailboxServer.h"

namespace {

using Platform::Application;
using TestForm::Cp;
using TestMail::TLines;
using TestMail::TListingFault;

// One of the two checks: its kept mailbox between its checks, and what it
// did outside the window. The single-instance rule allows one main window,
// so the two take turns in one window, each with its own kept mailbox.
struct TSide {
  bool FastCheck = false;
  VR_Mail::TMailBox Box;
  std::vector<std::string> Alerts;
};

class FastCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Services.Box = [this](const std::string& Text, const std::string& Caption, unsigned Flags) {
      Current->Alerts.push_back("box " + Text + "|" + Caption + "|" + std::to_string(Flags));
      return IDOK;
    };
    Services.Sound = [this](LPCWSTR Sound, HMODULE, DWORD Flags) {
      Current->Alerts.push_back("sound " + Platform::FromWide(Sound ? Sound : L"") + " " + std::to_string(Flags));
      return TRUE;
    };
    Services.Shell = [this](HWND, LPCWSTR, LPCWSTR File, LPCWSTR, LPCWSTR, INT Show) {
      Current->Alerts.push_back("shell " + Platform::FromWide(File ? File : L"") + " " + std::to_string(Show));
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    ExecuteOptions = [](TOptions&) { return false; };
    Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
    Key = TestForm::FreshKey("FastCheckTest");
    Fast.FastCheck = true;
  }
  void TearDown() override {
    if (Form) Application().FreeForm(*Form);
    Form = nullptr;
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    for (TSide* S : {&Slow, &Fast}) {
      S->Box.Clear();
      S->Alerts.clear();
    }
    Checks = 0;
  }

  void Create(const std::string& Port, const std::string& User, const std::string& Password) {
    ASSERT_TRUE(TestForm::WriteSettings(Key,
                                        {{"Host", "127.0.0.1"},
                                         {"Port", Port},
                                         {"UserName", User},
                                         {"CheckOnStartup", "0"},
                                         {"Visible", "0"},
                                         {"TimeOut", "10"},
                                         {"ShowReader", "1"},
                                         {"MailReader", "C:\\reader.exe"}},
                                        Password.c_str()));
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    Form = Made.get();
    Application().AdoptForm(std::move(Made));
  }

  // The window takes the side's kept mailbox and setting; the list shows it.
  void Enter(TSide& S) {
    Current = &S;
    Form->Options().FastCheck = S.FastCheck;
    Form->MailBox().Assign(S.Box);
    Form->ViewRefreshItem->Click();
  }
  void Leave(TSide& S) { S.Box.Assign(Form->MailBox()); }
  // The same view on both sides before a check: a sort of two column
  // clicks (the second's ties in the first's order), a selected row, the
  // focus and the selection mark on others.
  void SetView() {
    TVestrelForm& F = *Form;
    F.MailViewColumnClick(F.MailView, Checks % 4);
    F.MailViewColumnClick(F.MailView, (Checks * 3 + 1) % 4);
    if (const int Rows = F.MailView.Count(); Rows > 0) {
      F.MailView.SetSelected(Checks % Rows, true);
      F.MailView.SetFocusedItem((Checks * 7 + 3) % Rows);
      SendMessageW(F.MailView.Handle(), LVM_SETSELECTIONMARK, 0, (Checks * 5 + 1) % Rows);
    }
  }

  // Everything of the window that a check decides.
  std::string Picture(TSide& S, bool Result) {
    TVestrelForm& F = *Form;
    std::ostringstream O;
    O << "result " << Result << "\nstatus " << F.StatusText() << " | " << F.StatusIcon() << " | "
      << F.TrayIcon().Hint() << "\n";
    for (int I = 0; I < F.MailBox().Count(); ++I) {
      const VR_Mail::TMailMessage& M = F.MailBox().Items(I);
      O << "kept " << M.Number << " " << M.Size << " " << M.Retrieved << " [" << M.Text() << "]\n";
    }
    for (int Row = 0; Row < F.MailView.Count(); ++Row) {
      O << "row";
      for (int C = 0; C < F.MailView.ColumnCount(); ++C) O << " | " << F.MailView.ItemText(Row, C);
      O << "\n";
    }
    O << "selected";
    for (int Row = F.MailView.FirstSelected(); Row != -1; Row = F.MailView.NextSelected(Row)) O << " " << Row;
    const HWND List = F.MailView.Handle();
    O << "\nfocused " << SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_FOCUSED, 0))
      << " mark " << SendMessageW(List, LVM_GETSELECTIONMARK, 0, 0) << "\n";
    for (const std::string& A : S.Alerts) O << A << "\n";
    S.Alerts.clear();
    return O.str();
  }

  // Both check; they must agree. ShowResult alternates, as the menu
  // command and the timer do.
  void CheckBoth(bool ShowResult, const std::string& Step) {
    SCOPED_TRACE(Step);
    std::string Pictures[2];
    int I = 0;
    for (TSide* S : {&Slow, &Fast}) {
      Enter(*S);
      SetView();
      const bool Result = Form->CheckMail(ShowResult);
      Pictures[I++] = Picture(*S, Result);
      Leave(*S);
    }
    EXPECT_EQ(Pictures[0], Pictures[1]);
    ++Checks;
  }
  // Both fetch the message of a number whole.
  void FetchBoth(int Number) {
    for (TSide* S : {&Slow, &Fast}) {
      Enter(*S);
      Form->LoadMessage(Number);
      Leave(*S);
    }
  }

  std::string Key;
  TVestrelForm* Form = nullptr;
  TSide Slow, Fast;
  TSide* Current = &Slow;
  int Checks = 0;
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
};

// ---------------------------------------------------------------- random histories

// A message of the history: its Message-ID ("" for none) and a serial
// number that makes its header block its own.
std::string MessageText(const std::string& Id, int Serial) {
  return "From: s" + std::to_string(Serial % 3) + "@example.org\r\nSubject: message " + std::to_string(Serial) +
         "\r\n" + (Id.empty() ? "" : "Message-ID: " + Id + "\r\n") + "Date: 1 Jan 2026 10:00:" +
         std::to_string(10 + Serial % 50) + " +0000\r\n\r\nBody of " + std::to_string(Serial) + ".\r\n";
}

class THistory {
 public:
  explicit THistory(unsigned Seed) : FRandom(Seed) {}

  int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(FRandom); }
  // A new message: a Message-ID of its own, none, or one that a message of
  // the mailbox (or an earlier one) has too.
  std::string NewText() {
    const int Serial = ++FSerial;
    const int Kind = Pick(6);
    std::string Id = "<m" + std::to_string(Serial) + "@example.org>";
    if (Kind == 0) Id.clear();
    if (Kind == 1 && !FIds.empty()) Id = FIds[static_cast<std::size_t>(Pick(static_cast<int>(FIds.size())))];
    if (!Id.empty()) FIds.push_back(Id);
    return MessageText(Id, Serial);
  }

 private:
  std::mt19937 FRandom;
  int FSerial = 0;
  std::vector<std::string> FIds;
};

struct TCapabilities {
  const char* What;
  std::string Lines;
};

TEST_F(FastCheckTest, BothChecksAgreeOverRandomHistoriesOnTheScriptedServer) {
  const TCapabilities Sets[] = {
      {"UIDL and PIPELINING", "TOP\r\nUIDL\r\nPIPELINING\r\n"},
      {"UIDL only", "UIDL\r\n"},
      {"PIPELINING only", "PIPELINING\r\n"},
      {"neither", "TOP\r\n"},
      {"CAPA refused", ""},
  };
  for (const auto& Set : Sets) {
    for (unsigned Seed = 1; Seed <= 2; ++Seed) {
      SCOPED_TRACE(std::string(Set.What) + " seed " + std::to_string(Seed));
      TearDown();
      SetUp();
      TestMail::TMailboxServer Server;
      Server.SetCapabilities(Set.Lines);
      THistory History(Seed * 7919u);
      std::vector<TestMail::TMessage> Box;
      int Uids = 0;
      auto Add = [&](int N) {
        for (int I = 0; I < N; ++I) {
          const std::string Text = History.NewText();
          ++Uids;
          Box.push_back({Text, Text.size() + static_cast<std::size_t>(Uids) * 7, "uid-" + std::to_string(Uids)});
        }
      };
      auto Serve = [&] { Server.SetMessagesFrom(Box); };
      Add(5);
      Serve();
      Create(Server.Port(), "alice", "secret");
      CheckBoth(false, "first check");
      for (int Step = 0; Step < 12; ++Step) {
        const int Action = History.Pick(6);
        std::string What;
        if (Action == 0 || Box.empty()) {
          What = "added";
          Add(1 + History.Pick(3));
        } else if (Action == 1) {
          What = "deleted by another client";
          Box.erase(Box.begin() + History.Pick(static_cast<int>(Box.size())));
        } else if (Action == 2) {
          What = "a new id";
          Box[static_cast<std::size_t>(History.Pick(static_cast<int>(Box.size())))].Uid = "uid-" + std::to_string(++Uids);
        } else if (Action == 3) {
          What = "fetched whole";
          FetchBoth(1 + History.Pick(static_cast<int>(Box.size())));
        } else if (Action == 4) {
          What = "nothing changed";
        } else {
          What = "added and deleted";
          Box.erase(Box.begin());
          Add(1);
        }
        Serve();
        CheckBoth(Step % 2 == 0, "step " + std::to_string(Step) + ": " + What);
      }
    }
  }
}

TEST_F(FastCheckTest, ContradictingListingsFallBackInTheSameSession) {
  const std::pair<TListingFault, const char*> Faults[] = {
      {TListingFault::UidTwice, "an id listed twice"},
      {TListingFault::ListShort, "LIST shorter than STAT"},
      {TListingFault::UidlShort, "UIDL shorter than STAT"},
  };
  for (const auto& [Fault, What] : Faults) {
    SCOPED_TRACE(What);
    TearDown();
    SetUp();
    TestMail::TMailboxServer Server;
    Server.SetCapabilities("UIDL\r\nPIPELINING\r\n");
    Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"},
                            {MessageText("", 2), 400, "ub"},
                            {MessageText("<c@x>", 3), 500, "uc"}});
    Create(Server.Port(), "alice", "secret");
    CheckBoth(false, "a clean check first");
    Server.SetListingFault(Fault);
    CheckBoth(true, "the listings at odds");
    // One session: the listings, then the one-at-a-time dialogue.
    const TLines Last = Server.LastSession();
    const TLines Want = {"CAPA", "USER alice", "PASS secret", "STAT", "UIDL", "LIST", "STAT", "TOP 1 0",
                         "LIST 1", "TOP 2 0", "LIST 2", "TOP 3 0", "LIST 3", "QUIT"};
    EXPECT_EQ(Last, Want);
    // Such a check keeps no ids: the next clean one asks for every header.
    Server.SetListingFault(TListingFault::None);
    CheckBoth(true, "clean again");
    EXPECT_EQ(Server.LastSession(), (TLines{"CAPA", "USER alice", "PASS secret", "STAT", "UIDL", "LIST", "TOP 1 0",
                                            "TOP 2 0", "TOP 3 0", "QUIT"}));
  }
}

TEST_F(FastCheckTest, TheFastWireAndAFailedCheck) {
  TestMail::TMailboxServer Server;
  Server.SetCapabilities("UIDL\r\nPIPELINING\r\n");
  Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"}, {MessageText("<b@x>", 2), 400, "ub"}});
  Create(Server.Port(), "alice", "secret");
  CheckBoth(false, "first");
  // Nothing new: the listings and no TOP.
  CheckBoth(true, "again");
  EXPECT_EQ(Server.LastSession(), (TLines{"CAPA", "USER alice", "PASS secret", "STAT", "UIDL", "LIST", "QUIT"}));
  // A header refused: both fail alike and keep what they had.
  Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"}, {MessageText("<c@x>", 3), 500, "uc"}});
  Server.RefuseOn("TOP 2 0");
  CheckBoth(true, "a TOP refused");
  EXPECT_EQ(Form->StatusIcon(), "MBOX0E");
  EXPECT_EQ(Form->MailBox().Count(), 2);
  EXPECT_EQ(Form->MailBox().Items(1).MessageID(), "<b@x>");
  // The connection dropped at STAT.
  Server.RefuseOn("-");
  Server.DropOn("STAT");
  CheckBoth(false, "dropped at STAT");
  EXPECT_EQ(Form->StatusIcon(), "MBOX0E");
}

// The fast check tells the shell each status in one call, a new picture
// with its tip; without it the picture goes first (with the tip before),
// then the tip.
TEST_F(FastCheckTest, EachStatusReachesTheTrayInOneCall) {
  TestMail::TMailboxServer Server;
  Server.SetCapabilities("UIDL\r\nPIPELINING\r\n");
  Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"}});
  Create(Server.Port(), "alice", "secret");
  std::vector<std::string> Calls;
  HICON Last = nullptr;
  Services.NotifyIcon = [&](DWORD Message, const NOTIFYICONDATAW& Data) {
    // Not the new-mail notice, which shows no tip.
    if (Message != NIM_MODIFY || !(Data.uFlags & NIF_TIP)) return TRUE;
    Calls.push_back((Data.hIcon != Last ? "picture | " : "") + Platform::FromWide(Data.szTip));
    Last = Data.hIcon;
    return TRUE;
  };
  const std::string Connecting = Cp("Соединение с сервером..."), Login = Cp("Проверка имени пользователя и пароля..."),
                    Checking = Cp("Проверка наличия новых сообщений..."), Count = Cp("Сообщений: 1");
  for (TSide* S : {&Slow, &Fast}) {
    SCOPED_TRACE(S->FastCheck ? "fast" : "one at a time");
    Enter(*S);
    Calls.clear();
    ASSERT_TRUE(Form->CheckMail(false));
    const std::vector<std::string> Want =
        S->FastCheck ? std::vector<std::string>{"picture | " + Connecting, "picture | " + Login,
                                                "picture | " + Checking, "picture | " + Count}
                     : std::vector<std::string>{"picture | " + Cp("Сообщений: 0"), Connecting,
                                                "picture | " + Connecting, Login,
                                                "picture | " + Login, Checking,
                                                "picture | " + Checking, Count};
    EXPECT_EQ(Calls, Want);
    EXPECT_EQ(Form->TrayIcon().Hint(), Count);
    EXPECT_EQ(Form->StatusIcon(), "MBOX1");
    Leave(*S);
  }
}

// ---------------------------------------------------------------- the message commands

TEST_F(FastCheckTest, CommandsAskTheIdOfTheNumberBeforeRetrAndDele) {
  TestMail::TMailboxServer Server;
  Server.SetCapabilities("UIDL\r\nPIPELINING\r\n");
  Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"},
                          {MessageText("<b@x>", 2), 400, "ub"},
                          {MessageText("<c@x>", 3), 500, "uc"}});
  Create(Server.Port(), "alice", "secret");
  Enter(Fast);
  TVestrelForm& F = *Form;
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(F.MailBox().Items(1).Uidl, "ub");

  // The id still answers: RETR without a header block compared.
  ASSERT_TRUE(F.LoadMessage(2));
  EXPECT_EQ(Server.LastSession(), (TLines{"USER alice", "PASS secret", "UIDL 2", "RETR 2", "QUIT"}));
  EXPECT_TRUE(F.MailBox().Items(1).Retrieved);

  // The number now addresses another message with the very header block:
  // the id tells them apart, and nothing is fetched.
  Server.SetMessagesFrom({{MessageText("<a@x>", 1), 300, "ua"},
                          {MessageText("<b@x>", 2), 400, "ub"},
                          {MessageText("<c@x>", 3), 500, "uc2"}});
  EXPECT_FALSE(F.LoadMessage(3));
  EXPECT_EQ(Server.LastSession(), (TLines{"USER alice", "PASS secret", "UIDL 3", "QUIT"}));
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");

  // DELE: UIDL n in place of TOP n 0; a wrong id stops before DELE.
  Services.Box = [](const std::string&, const std::string&, unsigned) { return IDYES; };
  F.Options().MessageBox = false;
  EXPECT_FALSE(F.DeleteMessages({3}));
  EXPECT_EQ(Server.LastSession(), (TLines{"USER alice", "PASS secret", "UIDL 3", "QUIT"}));
  EXPECT_TRUE(F.DeleteMessages({1}));
  EXPECT_EQ(Server.LastSession(), (TLines{"USER alice", "PASS secret", "UIDL 1", "DELE 1", "QUIT"}));
  EXPECT_EQ(Server.Messages().size(), 2u);

  // Without the setting, the header blocks decide as before, ids or not.
  F.Options().FastCheck = false;
  ASSERT_TRUE(F.LoadMessage(1));
  EXPECT_EQ(Server.LastSession(), (TLines{"USER alice", "PASS secret", "RETR 1", "QUIT"}));
}

// ---------------------------------------------------------------- against Dovecot

std::string ReadUnixFile(const std::string& Path) {
  std::ifstream In("Z:" + Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Its own test name, which only the run with the fixture selects.
class FastCheckDovecotTest : public FastCheckTest {};

TEST_F(FastCheckDovecotTest, BothChecksAgreeOverARandomHistory) {
  const char* Dir = std::getenv("VESTREL_DOVECOT_DIR");
  if (!Dir) GTEST_SKIP() << "no Dovecot fixture (VESTREL_DOVECOT_DIR)";
  std::map<std::string, std::string> State;
  std::istringstream S(ReadUnixFile(std::string(Dir) + "/fixture.state"));
  for (std::string Line; std::getline(S, Line);)
    if (const auto Eq = Line.find('='); Eq != std::string::npos) State[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  const std::string NewDir = std::string("Z:") + Dir + "/Maildir/new/";
  const std::string SpareDir = std::string("Z:") + Dir + "/spare/";
  ASSERT_NE(GetFileAttributesA(SpareDir.c_str()), INVALID_FILE_ATTRIBUTES) << SpareDir;

  THistory History(20261226u);
  int Files = 0;
  // Another mail program delivers: a spare file of Dovecot's user written
  // and moved into new/, names in increasing order.
  auto Deliver = [&](int N) {
    for (int I = 0; I < N; ++I) {
      ++Files;
      char Spare[16], Name[64];
      std::snprintf(Spare, sizeof(Spare), "%04d", Files);
      std::snprintf(Name, sizeof(Name), "%010d.M%dP1.vestrel", 1900000000 + Files, Files);
      {
        std::ofstream Out(SpareDir + Spare, std::ios::binary | std::ios::trunc);
        Out << History.NewText();
      }
      ASSERT_TRUE(MoveFileA((SpareDir + Spare).c_str(), (NewDir + Name).c_str())) << GetLastError();
    }
  };
  // Another client deletes message N.
  auto DeleteOnServer = [&](int N) {
    TPOP3Session Other;
    ASSERT_TRUE(Other.Open("127.0.0.1", State["port"], 10));
    ASSERT_TRUE(Other.Login(State["user"], State["password"]));
    EXPECT_TRUE(Other.DeleteMessage(N));
    EXPECT_TRUE(Other.Close());
  };
  Deliver(4);
  Create(State["port"], State["user"], State["password"]);
  const int Stored = std::atoi(State["count"].c_str());
  int Count = Stored + 4;
  CheckBoth(false, "first check");
  for (int Step = 0; Step < 14; ++Step) {
    const int Action = History.Pick(5);
    std::string What;
    if (Action == 0 || Count < 2) {
      What = "delivered";
      const int N = 1 + History.Pick(3);
      Deliver(N);
      Count += N;
    } else if (Action == 1) {
      What = "deleted by another client";
      DeleteOnServer(1 + History.Pick(Count));
      --Count;
    } else if (Action == 2) {
      What = "fetched whole";
      FetchBoth(1 + History.Pick(Count));
    } else if (Action == 3) {
      What = "nothing changed";
    } else {
      What = "delivered and deleted";
      DeleteOnServer(1);
      Deliver(1);
    }
    CheckBoth(Step % 2 == 1, "step " + std::to_string(Step) + ": " + What);
  }
  EXPECT_EQ(Form->MailBox().Count(), Count);
  EXPECT_FALSE(Form->MailBox().Items(0).Uidl.empty());
}

}  // namespace
