// The pattern of every server operation against the scripted socket: the
// busy count, the steps reported, and QUIT however the work ends.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pop3/VR_ServerWork.h"
#include "support/Cp1251.h"
#include "support/ScriptedSocket.h"

namespace {

using TestText::Cp1251;
using TSteps = std::vector<std::pair<std::string, int>>;
using TLines = std::vector<std::string>;

const std::string FailText = "the operation's failure";

TServerAccount Account(std::string Port = "110", int Security = secPort995) {
  return {"127.0.0.1", std::move(Port), 15, Security, "bob", "pw"};
}

struct TWorkRig {
  TManualEventLoop Loop;
  std::int32_t Busy = 0;
  TSteps Steps;
  // The lines sent by the last session made, kept after its socket is gone.
  TLines Sent;
  TServerWork::TReport Report = [this](const std::string& Text, int Code) { Steps.emplace_back(Text, Code); };

  // The socket of the work's session, with a login that succeeds, the
  // replies Between, and a QUIT that the server confirms (or not).
  TScriptedSocket& Script(bool ConfirmQuit = true, std::vector<TScriptedSocket::TReply> Between = {}) {
    TScriptedSocket& S = *Loop.LastSocket;
    S.Transcript = &Sent;
    S.Reply("USER bob", {"+OK\r\n"});
    S.Reply("PASS pw", {"+OK\r\n"});
    for (auto& Reply : Between) S.Replies.push_back(std::move(Reply));
    S.Reply("QUIT", {ConfirmQuit ? "+OK bye\r\n" : "-ERR not now\r\n"}, true);
    return S;
  }
};

const std::pair<std::string, int> Connecting{Cp1251("Соединение с сервером..."), -1};
const std::pair<std::string, int> LoggingIn{Cp1251("Проверка имени пользователя и пароля..."), -1};

}  // namespace

TEST(ServerWork, StepsReportedAndQuitAsTheWorkEnds) {
  TWorkRig R;
  {
    TServerWork Work(R.Busy, R.Report, FailText, R.Loop);
    ASSERT_TRUE(Work.Started());
    EXPECT_EQ(R.Busy, 1);
    R.Script(true, {{"STAT", {"+OK 0 0\r\n"}}});
    ASSERT_TRUE(Work.OpenAndLogin(Account()));
    int Count = -1;
    EXPECT_TRUE(Work.Session().GetMessageCount(Count));
    EXPECT_EQ(R.Sent, (TLines{"USER bob", "PASS pw", "STAT"}));
    EXPECT_EQ(R.Busy, 1);
  }
  EXPECT_EQ(R.Sent, (TLines{"USER bob", "PASS pw", "STAT", "QUIT"}));
  EXPECT_EQ(R.Busy, 0);
  EXPECT_EQ(R.Steps, (TSteps{Connecting, LoggingIn}));
  // The session and its socket went with the work.
  EXPECT_EQ(R.Loop.LastSocket, nullptr);
}

TEST(ServerWork, RefusedWhileAnotherRunsAndNothingChanges) {
  TWorkRig R;
  TServerWork Outer(R.Busy, R.Report, FailText, R.Loop);
  ASSERT_TRUE(Outer.Started());
  TScriptedSocket* OuterSocket = R.Loop.LastSocket;
  {
    TServerWork Nested(R.Busy, R.Report, FailText, R.Loop);
    EXPECT_FALSE(Nested.Started());
    EXPECT_EQ(R.Busy, 1);
    // No session of its own was made.
    EXPECT_EQ(R.Loop.LastSocket, OuterSocket);
  }
  EXPECT_EQ(R.Busy, 1);
  EXPECT_TRUE(R.Steps.empty());
  // A count that is not 0 for any other reason refuses as well.
  std::int32_t Other = -1;
  {
    TServerWork Refused(Other, R.Report, FailText, R.Loop);
    EXPECT_FALSE(Refused.Started());
  }
  EXPECT_EQ(Other, -1);
}

TEST(ServerWork, FailedOpenOrLoginLeavesItsTextAndTheCountDrops) {
  struct TCase {
    const char* Name;
    std::uint16_t ConnectError, TlsError;
    const char* Port;
    int Security;
    const char* Capa;  // the reply to CAPA; nullptr: none scripted
    const char* Pass;  // the reply to PASS
    const char* Failure;
    bool LoginStep;
    TLines Sent;  // QUIT included where the work sends it
  } Cases[] = {
      {"no connection", 10061, 0, "110", secPort995, nullptr, "+OK\r\n", "Нет связи", false, {}},
      {"certificate", 0, WSocketCertUntrusted, "995", secPort995, nullptr, "+OK\r\n",
       "Сертификат сервера не прошёл проверку", false, {}},
      {"no STLS", 0, 0, "110", secStls, "+OK\r\nTOP\r\n.\r\n", "+OK\r\n",
       "Сервер не поддерживает защищённое соединение", false, {"CAPA"}},
      {"password refused", 0, 0, "110", secPort995, nullptr, "-ERR no\r\n",
       "Сбой проверки имени пользователя и пароля", true, {"USER bob", "PASS pw", "QUIT"}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TWorkRig R;
    {
      TServerWork Work(R.Busy, R.Report, FailText, R.Loop);
      ASSERT_TRUE(Work.Started());
      TScriptedSocket& S = *R.Loop.LastSocket;
      S.Transcript = &R.Sent;
      S.ConnectError = C.ConnectError;
      S.TlsError = C.TlsError;
      if (C.Capa) S.Reply("CAPA", {C.Capa});
      S.Reply("USER bob", {"+OK\r\n"});
      S.Reply("PASS pw", {C.Pass});
      S.Reply("QUIT", {"+OK\r\n"});
      EXPECT_FALSE(Work.OpenAndLogin(Account(C.Port, C.Security)));
      EXPECT_EQ(R.Busy, 1);
    }
    EXPECT_EQ(R.Sent, C.Sent);
    EXPECT_EQ(R.Busy, 0);
    TSteps Want{Connecting};
    if (C.LoginStep) Want.push_back(LoggingIn);
    Want.emplace_back(Cp1251(C.Failure), -2);
    EXPECT_EQ(R.Steps, Want);
  }
}

TEST(ServerWork, AnErrorWhileTheSessionIsOpenQuitsAndLeavesTheFailureText) {
  TWorkRig R;
  EXPECT_THROW(
      {
        TServerWork Work(R.Busy, R.Report, FailText, R.Loop);
        R.Script();
        ASSERT_TRUE(Work.OpenAndLogin(Account()));
        throw std::runtime_error("a header that cannot be decoded");
      },
      std::runtime_error);
  EXPECT_EQ(R.Sent, (TLines{"USER bob", "PASS pw", "QUIT"}));
  EXPECT_EQ(R.Busy, 0);
  EXPECT_EQ(R.Steps, (TSteps{Connecting, LoggingIn, {FailText, -2}}));

  // Before Open as well: the session is there from the start.
  TWorkRig Early;
  EXPECT_THROW(
      {
        TServerWork Work(Early.Busy, Early.Report, FailText, Early.Loop);
        throw std::runtime_error("early");
      },
      std::runtime_error);
  EXPECT_EQ(Early.Busy, 0);
  EXPECT_EQ(Early.Steps, (TSteps{{FailText, -2}}));
}

TEST(ServerWork, CloseTellsWhetherQuitWasConfirmedAndTheCountWaitsForTheEnd) {
  for (const bool Confirm : {true, false}) {
    SCOPED_TRACE(Confirm);
    TWorkRig R;
    // An error after Close is no longer the session's: the status stays.
    EXPECT_THROW(
        {
          TServerWork Work(R.Busy, R.Report, FailText, R.Loop);
          R.Script(Confirm);
          ASSERT_TRUE(Work.OpenAndLogin(Account()));
          EXPECT_EQ(Work.Close(), Confirm);
          EXPECT_EQ(R.Loop.LastSocket, nullptr);
          // Still busy: what follows the session (the notification) is
          // part of the work.
          EXPECT_EQ(R.Busy, 1);
          throw std::runtime_error("after the session");
        },
        std::runtime_error);
    // One QUIT only.
    EXPECT_EQ(R.Sent, (TLines{"USER bob", "PASS pw", "QUIT"}));
    EXPECT_EQ(R.Busy, 0);
    EXPECT_EQ(R.Steps, (TSteps{Connecting, LoggingIn}));
  }
}

TEST(ServerWork, AFailedOpenSendsNoQuit) {
  // And an error after it still leaves the failure text of the work.
  TWorkRig R;
  EXPECT_THROW(
      {
        TServerWork Work(R.Busy, R.Report, FailText, R.Loop);
        R.Loop.LastSocket->Transcript = &R.Sent;
        R.Loop.LastSocket->ConnectError = 10061;
        EXPECT_FALSE(Work.OpenAndLogin(Account()));
        throw std::runtime_error("after the failure");
      },
      std::runtime_error);
  EXPECT_TRUE(R.Sent.empty());
  EXPECT_EQ(R.Busy, 0);
  EXPECT_EQ(R.Steps, (TSteps{Connecting, {Cp1251("Нет связи"), -2}, {FailText, -2}}));
}
