// The check after the computer woke from sleep and after the network came
// back, in-process with the real window, loop and timers, against the
// scripted POP3 server. Wine never reports a change of the network and never
// sleeps: the tests post what the system would send, and the notice's own
// callback runs from a thread as the system's would.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/NetworkChange.h"
#include "platform/win32/Registry.h"
#include "support/FormTest.h"
#include "support/MailboxServer.h"

namespace {

using Platform::Application;
using TestForm::Cp;

// Dispatches messages until Done() holds or Ms milliseconds passed.
bool PumpUntil(const std::function<bool()>& Done, DWORD Ms) {
  const DWORD Start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - Start >= Ms) return false;
    Application().ProcessMessages();
    Sleep(2);
  }
  return true;
}
void PumpFor(DWORD Ms) { PumpUntil([] { return false; }, Ms); }

class WakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = TestForm::FreshKey("WakeTest");
    Services.Box = [](const std::string&, const std::string&, unsigned) { return IDOK; };
    Services.Sound = [](LPCWSTR, HMODULE, DWORD) { return TRUE; };
    ExecuteOptions = [](TOptions&) {
      ADD_FAILURE() << "options dialog";
      return false;
    };
    Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
    Server.SetMessages({TestMail::TMessage{"From: a@x\r\nMessage-ID: <a@x>\r\n\r\n", 100}});
  }
  void TearDown() override {
    if (Form) Application().FreeForm(*Form);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  // The window with the scripted server (or nobody) behind Port, no check
  // at start-up, a schedule of 7 minutes, on or off.
  TVestrelForm& Create(const std::string& Port, bool Checking) {
    EXPECT_TRUE(TestForm::WriteSettings(Key,
                                        {{"Host", "127.0.0.1"},
                                         {"Port", Port},
                                         {"UserName", "alice"},
                                         {"CheckOnStartup", "0"},
                                         {"Checking", Checking ? "1" : "0"},
                                         {"CheckInterval", "7"},
                                         {"Visible", "0"},
                                         {"TimeOut", "10"}},
                                        "secret"));
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    Form = Made.get();
    Application().AdoptForm(std::move(Made));
    return *Form;
  }

  // The checks that Post causes: what it posts is handled (in 300 ms), the
  // delay (shortened) runs out and its check ends.
  int ChecksAfter(const std::function<void()>& Post) {
    const int Before = Server.Connections();
    Form->WakeTimer.SetInterval(30);
    Post();
    const DWORD Start = GetTickCount();
    EXPECT_TRUE(PumpUntil(
        [&] { return GetTickCount() - Start >= 300 && !Form->WakeTimer.Enabled() && Form->Busy() == 0; }, 10000));
    return Server.Connections() - Before;
  }
  void PostResume(HWND Window) { PostMessageW(Window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0); }
  void PostNetworkChange() { PostMessageW(Form->Handle(), WM_VR_NETWORKCHANGE, 0, 0); }

  TestMail::TMailboxServer Server;
  std::string Key;
  TVestrelForm* Form = nullptr;
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
};

TEST_F(WakeTest, AResumeChecksOnceAfterAShortDelayAndTheCountdownStartsAgain) {
  TVestrelForm& F = Create(Server.Port(), true);
  // The delay is real: a few seconds pass before the check.
  PostResume(F.Handle());
  PumpFor(200);
  EXPECT_TRUE(F.WakeTimer.Enabled());
  EXPECT_GE(F.WakeTimer.Interval(), 2000u);
  EXPECT_LE(F.WakeTimer.Interval(), 10000u);
  EXPECT_EQ(Server.Connections(), 0);
  // The schedule as it stands before the check: a countdown that the
  // check's UpdateTimer puts back to the setting's 7 minutes.
  F.Timer.SetInterval(12345);
  EXPECT_EQ(ChecksAfter([] {}), 1);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 1"));
  EXPECT_TRUE(F.Timer.Enabled());
  EXPECT_EQ(F.Timer.Interval(), 7u * 60000u);
  EXPECT_FALSE(F.WakeTimer.Enabled());

  // The system tells the application's window and may tell the main one
  // too, more than once: one check each time it wakes.
  struct {
    const char* Name;
    std::function<void()> Post;
  } Cases[] = {
      {"the main window", [&] { PostResume(F.Handle()); }},
      {"the application's window", [&] { PostResume(Application().Handle()); }},
      {"both, twice", [&] {
         for (int I = 0; I < 2; ++I) {
           PostResume(F.Handle());
           PostResume(Application().Handle());
         }
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ChecksAfter(C.Post), 1);
  }
  // Other power events do nothing.
  EXPECT_EQ(ChecksAfter([&] {
              for (WPARAM Event : {WPARAM{PBT_APMSUSPEND}, WPARAM{PBT_APMRESUMESUSPEND}, WPARAM{PBT_APMPOWERSTATUSCHANGE}})
                PostMessageW(F.Handle(), WM_POWERBROADCAST, Event, 0);
            }),
            0);
}

TEST_F(WakeTest, WithCheckingOffAResumeAndANetworkChangeDoNothing) {
  TVestrelForm& F = Create(TestNet::DeadPort(), false);
  EXPECT_FALSE(F.CheckMail(false));
  ASSERT_EQ(F.StatusText(), Cp("Нет связи"));
  F.Options().Port = Server.Port();
  EXPECT_EQ(ChecksAfter([&] { PostResume(F.Handle()); }), 0);
  EXPECT_EQ(ChecksAfter([&] { PostNetworkChange(); }), 0);
  EXPECT_FALSE(F.Timer.Enabled());
  // Switched off while the delay runs: nothing when it is over.
  F.Options().Checking = true;
  F.WakeTimer.SetInterval(30);
  PostResume(F.Handle());
  PumpUntil([&] { return F.WakeTimer.Enabled(); }, 1000);
  F.Options().Checking = false;
  PumpFor(300);
  EXPECT_EQ(Server.Connections(), 0);
  EXPECT_FALSE(F.WakeTimer.Enabled());
}

TEST_F(WakeTest, ANetworkChangeChecksOnceAfterACheckFoundNoConnection) {
  TVestrelForm& F = Create(TestNet::DeadPort(), true);
  // Awake and online (no check yet, or the last one reached the server):
  // changes of the network do nothing.
  EXPECT_EQ(ChecksAfter([&] { PostNetworkChange(); }), 0);
  // The server reached but the login refused is no "Нет связи" either.
  F.Options().Port = Server.Port();
  Server.RefuseOn("PASS secret");
  EXPECT_FALSE(F.CheckMail(false));
  ASSERT_EQ(F.StatusText(), Cp("Сбой проверки имени пользователя и пароля"));
  EXPECT_EQ(ChecksAfter([&] { PostNetworkChange(); }), 0);
  Server.RefuseOn("");

  // A check that found no connection, then the network comes back with a
  // burst of changes: one check, and the countdown starts again from it.
  F.Options().Port = TestNet::DeadPort();
  EXPECT_FALSE(F.CheckMail(false));
  ASSERT_EQ(F.StatusText(), Cp("Нет связи"));
  F.Options().Port = Server.Port();
  F.Timer.SetInterval(12345);
  EXPECT_EQ(ChecksAfter([&] {
              for (int I = 0; I < 5; ++I) PostNetworkChange();
            }),
            1);
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 1"));
  EXPECT_EQ(F.Timer.Interval(), 7u * 60000u);
  // Online again: the next change does nothing.
  EXPECT_EQ(ChecksAfter([&] { PostNetworkChange(); }), 0);

  // The notice's callback, from a thread of its own as the system calls
  // it, reaches the window the same way.
  F.Options().Port = TestNet::DeadPort();
  EXPECT_FALSE(F.CheckMail(false));
  F.Options().Port = Server.Port();
  Platform::TNetworkChangeNotice Notice(F.Handle(), WM_VR_NETWORKCHANGE);
  EXPECT_EQ(ChecksAfter([&] { std::thread([&] { Notice.Post(); }).join(); }), 1);
  std::cout << "the system's notification of network changes is "
            << (F.WatchingNetwork() ? "taken" : "not available") << " here\n";
}

}  // namespace
