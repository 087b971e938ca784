// The tray's notification of new mail, in-process with the real window and
// loop against the scripted POP3 server: the record each check hands the
// shell (title, text, flags), its place before the message box, none with
// "Notify" off or after a failed check, and its click.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "support/FormTest.h"
#include "support/MailboxServer.h"

namespace {

using Platform::Application;
using TestForm::Cp;

// A message of the scripted server: its header block only.
TestMail::TMessage Msg(const std::string& Id, const std::string& From, const std::string& Subject) {
  return {"From: " + From + "\r\nSubject: " + Subject + "\r\nMessage-ID: " + Id + "\r\n\r\n", 100};
}

class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = TestForm::FreshKey("NoticeTest");
    Services.Box = [this](const std::string& Text, const std::string&, unsigned) {
      Log.push_back("box " + Text);
      return IDOK;
    };
    Services.Sound = [](LPCWSTR, HMODULE, DWORD) { return TRUE; };
    ExecuteOptions = [](TOptions&) {
      ADD_FAILURE() << "options dialog";
      return false;
    };
    Services.NotifyIcon = [this](DWORD Message, const NOTIFYICONDATAW& Data) {
      Records.push_back({Message, Data});
      if (Data.uFlags & NIF_INFO)
        Log.push_back("notice " + Platform::FromWide(Data.szInfoTitle) + " | " + Platform::FromWide(Data.szInfo));
      return TRUE;
    };
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
  }
  void TearDown() override {
    if (Form) Application().FreeForm(*Form);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  TVestrelForm& Create(std::initializer_list<std::pair<const char*, std::string>> More = {}) {
    EXPECT_TRUE(TestForm::WriteSettings(Key,
                                        {{"Host", "127.0.0.1"},
                                         {"Port", Server.Port()},
                                         {"UserName", "alice"},
                                         {"CheckOnStartup", "0"},
                                         {"Visible", "0"},
                                         {"TimeOut", "10"}},
                                        "secret"));
    EXPECT_TRUE(TestForm::WriteSettings(Key, More));
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    Form = Made.get();
    Application().AdoptForm(std::move(Made));
    return *Form;
  }

  // The records of the notifications among the shell calls.
  std::vector<NOTIFYICONDATAW> Notices() const {
    std::vector<NOTIFYICONDATAW> N;
    for (const auto& R : Records)
      if (R.second.uFlags & NIF_INFO) N.push_back(R.second);
    return N;
  }

  TestMail::TMailboxServer Server;
  std::string Key;
  TVestrelForm* Form = nullptr;
  std::vector<std::pair<DWORD, NOTIFYICONDATAW>> Records;
  std::vector<std::string> Log;  // notifications and boxes, in order
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
};

// Windows-1251 "Привет", B-encoded; the list shows it decoded.
const std::string kEncoded = "=?windows-1251?B?z/Do4uXy?=";

TEST_F(NoticeTest, NamesTheNewestNewMessageAsTheListShowsItBeforeTheBox) {
  Server.SetMessages({Msg("<a@x>", "Ann <ann@x>", "first"), Msg("<b@x>", "Bob <bob@x>", "second"),
                      Msg("<c@x>", "Cyril <c@x>", kEncoded)});
  TVestrelForm& F = Create();
  // Three new: the count in the title, the third message in the text.
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Log, (std::vector<std::string>{"notice " + Cp("Новых сообщений: 3 | Cyril <c@x>\nПривет"),
                                           "box " + Cp("Получено новое сообщение.")}));
  // One more, the list sorted so that its row is neither first nor last.
  Log.clear();
  F.SetSortColumn(1);
  Server.SetMessages({Msg("<a@x>", "Ann <ann@x>", "first"), Msg("<b@x>", "Bob <bob@x>", "second"),
                      Msg("<c@x>", "Cyril <c@x>", kEncoded), Msg("<d@x>", "Dora <d@x>", "b-subject")});
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Log, (std::vector<std::string>{"notice " + Cp("Получено новое сообщение. | Dora <d@x>\nb-subject"),
                                           "box " + Cp("Получено новое сообщение.")}));
  // Two new ones that come before a kept one: the higher number names them.
  Log.clear();
  Server.SetMessages({Msg("<e@x>", "Eve <e@x>", "fifth"), Msg("<f@x>", "Fay <f@x>", "sixth"),
                      Msg("<a@x>", "Ann <ann@x>", "first")});
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Log, (std::vector<std::string>{"notice " + Cp("Новых сообщений: 2 | Fay <f@x>\nsixth"),
                                           "box " + Cp("Получено новое сообщение.")}));
  // Nothing new: nothing to say.
  Log.clear();
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_TRUE(Log.empty());

  // Each notification is its own silent full-size record; the icon's
  // records stay those of the first version, and no version is ever set.
  const auto N = Notices();
  ASSERT_EQ(N.size(), 3u);
  for (const auto& R : Records) {
    EXPECT_NE(R.first, static_cast<DWORD>(NIM_SETVERSION));
    if (R.second.uFlags & NIF_INFO) {
      EXPECT_EQ(R.first, static_cast<DWORD>(NIM_MODIFY));
      EXPECT_EQ(R.second.cbSize, sizeof(NOTIFYICONDATAW));
      EXPECT_EQ(R.second.uFlags, static_cast<UINT>(NIF_INFO));
      EXPECT_EQ(R.second.hWnd, F.TrayIcon().Handle());
      EXPECT_EQ(R.second.dwInfoFlags, static_cast<DWORD>(NIIF_INFO | NIIF_NOSOUND));
    } else {
      EXPECT_EQ(R.second.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
      EXPECT_EQ(R.second.uFlags, 7u);
    }
  }
  EXPECT_EQ(F.TrayIcon().IconData().cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
}

// With the automatic character set the list holds UTF-16: the notification
// carries it whole, letters no code page has included.
TEST_F(NoticeTest, TheAutomaticCharacterSetNamesTheMessageInUnicode) {
  // "Ярослав" and "Привет 🎉" in UTF-8 words; the window's title texts stay.
  Server.SetMessages({Msg("<a@x>", "=?utf-8?B?0K/RgNC+0YHQu9Cw0LI=?= <y@x>", "=?UTF-8?B?0J/RgNC40LLQtdGCIPCfjok=?=")});
  TVestrelForm& F = Create({{"CharSet", "3"}});
  ASSERT_TRUE(F.CheckMail(false));
  const auto N = Notices();
  ASSERT_EQ(N.size(), 1u);
  EXPECT_EQ(std::wstring(N[0].szInfoTitle), Platform::ToWide(Cp("Получено новое сообщение.")));
  EXPECT_EQ(std::wstring(N[0].szInfo), L"\x042F\x0440\x043E\x0441\x043B\x0430\x0432 <y@x>\n"
                                       L"\x041F\x0440\x0438\x0432\x0435\x0442 \xD83C\xDF89");
}

TEST_F(NoticeTest, LongTextsAreCutToTheRecord) {
  const std::string Long(300, 's');
  Server.SetMessages({Msg("<a@x>", std::string(200, 'f'), Long)});
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  const auto N = Notices();
  ASSERT_EQ(N.size(), 1u);
  EXPECT_EQ(std::wstring(N[0].szInfo), std::wstring(200, L'f') + L"\n" + std::wstring(54, L's'));
}

TEST_F(NoticeTest, NoneWithNotifyOffNorAfterAFailedCheckAndTheBoxStaysAsItWas) {
  // "Notify" off: the box alone, as without the notification.
  Server.SetMessages({Msg("<a@x>", "Ann", "one")});
  TVestrelForm& F = Create({{"Notify", "0"}});
  EXPECT_FALSE(F.Options().Notify);
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Log, std::vector<std::string>{"box " + Cp("Получено новое сообщение.")});
  // A failed check that saw a new message before it failed: its box, no
  // notification.
  F.Options().Notify = true;
  Log.clear();
  Server.SetMessages({Msg("<b@x>", "Bob", "two"), Msg("<a@x>", "Ann", "one")});
  Server.RefuseOn("TOP 2 0");
  EXPECT_FALSE(F.CheckMail(false));
  EXPECT_EQ(Log, std::vector<std::string>{"box " + Cp("Сбой проверки наличия новых сообщений.")});
  // The box switched off: the notification alone.
  Server.RefuseOn("");
  F.Options().MessageBox = false;
  Log.clear();
  ASSERT_TRUE(F.CheckMail(false));
  EXPECT_EQ(Log, std::vector<std::string>{"notice " + Cp("Получено новое сообщение. | Bob\ntwo")});
}

TEST_F(NoticeTest, ClickingTheNotificationShowsTheMainWindow) {
  Server.SetMessages({Msg("<a@x>", "Ann", "one")});
  TVestrelForm& F = Create();
  ASSERT_TRUE(F.CheckMail(false));
  ASSERT_EQ(Notices().size(), 1u);
  ASSERT_FALSE(IsWindowVisible(F.Handle()));
  // What the shell posts for a click on it (no version set: the icon's
  // identifier and the event).
  PostMessageW(F.TrayIcon().Handle(), TTrayIcon::CallbackMessage, static_cast<WPARAM>(F.TrayIcon().IconID()),
               NIN_BALLOONUSERCLICK);
  const DWORD Start = GetTickCount();
  while (!IsWindowVisible(F.Handle()) && GetTickCount() - Start < 3000) {
    Application().ProcessMessages();
    Sleep(2);
  }
  EXPECT_TRUE(IsWindowVisible(F.Handle()));
  EXPECT_TRUE(F.Options().Visible);
}

}  // namespace
