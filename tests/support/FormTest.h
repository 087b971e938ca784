// What the in-process tests of the main window share: texts of this file's
// UTF-8 literals in the program's code page, a registry key of each test's
// own with the server settings in it, the double of the services through
// which the window reaches the outside world (support/TestServices.h), and
// code run from inside a loop that dispatches messages.
#pragma once

#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "app/VR_Form.h"
#include "app/VR_Tray.h"
#include "platform/win32/Application.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "settings/VR_Options.h"
#include "support/MailboxServer.h"
#include "support/TestServices.h"
#include "support/WinText.h"

namespace TestForm {

using TestText::Cp;

// A message box as the window asked for it.
struct TBox {
  std::string Text, Caption;
  unsigned Flags;
};

// The list's data of a kept message's row (its number), and the kept
// message a row names (nullptr for none).
inline LPARAM RowDataOf(const VR_Mail::TMailMessage& Message) { return static_cast<LPARAM>(Message.Number); }
inline const VR_Mail::TMailMessage* RowMessage(TVestrelForm& F, int Row) {
  const int Index = F.MailBox().IndexOfNumber(static_cast<int>(F.MailView.ItemData(Row)));
  return Index == -1 ? nullptr : &F.MailBox().Items(Index);
}

// The key of the running test, under Software\Vestrel\Suite; emptied.
inline std::string FreshKey(const std::string& Suite) {
  const std::string Key =
      "Software\\Vestrel\\" + Suite + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  return Key;
}

// Writes these settings (as text) into Key, and the password when one is
// given (it is stored scrambled: set through the settings). False when the
// key cannot be opened.
inline bool WriteSettings(const std::string& Key, std::initializer_list<std::pair<const char*, std::string>> Values,
                          const char* Password = nullptr) {
  {
    Platform::TRegistry R;
    if (!R.OpenKey(Key, true)) return false;
    for (const auto& V : Values) R.WriteString(V.first, V.second);
  }
  if (Password) {
    TOptions O(Key);
    O.Password = Password;
  }
  return true;
}

// Makes the main window over Services, with the options dialog replaced by
// ExecuteOptions when that is set, and hands it to the application (which
// runs its creation handler).
inline TVestrelForm& CreateForm(Platform::TSystemServices& Services, const std::string& Key,
                                const std::function<bool(TOptions& Options)>& ExecuteOptions) {
  auto Made = std::make_unique<TVestrelForm>(Services, Key);
  if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
  TVestrelForm& Form = *Made;
  Platform::Application().AdoptForm(std::move(Made));
  return Form;
}

// Runs Action once, on this thread, from inside whatever loop dispatches
// messages (a check's or a command's waits, a dialog's loop), as soon as
// Ready() holds; polled every 10 ms. CancelPending drops one not yet run.
inline std::function<bool()> PendingReady;
inline std::function<void()> PendingAction;
inline void CALLBACK PollPending(HWND, UINT, UINT_PTR Id, DWORD) {
  if (!PendingAction || !PendingReady()) return;
  KillTimer(nullptr, Id);
  auto Action = std::move(PendingAction);
  PendingAction = nullptr;
  Action();
}
inline void WhenReady(std::function<bool()> Ready, std::function<void()> Action) {
  PendingReady = std::move(Ready);
  PendingAction = std::move(Action);
  SetTimer(nullptr, 0, 10, PollPending);
}
inline void CancelPending() { PendingAction = nullptr; }

// Runs Body while F is busy with a server operation of its own: nested in a
// check against Server that waits there for the reply to STAT; the check
// then goes on and ends, and the kept mailbox takes Server's messages. The
// settings' server is F's again afterwards.
inline void WhileChecking(TVestrelForm& F, TestMail::TMailboxServer& Server, const std::function<void()>& Body) {
  const std::string Host = F.Options().Host, Port = F.Options().Port;
  F.Options().Host = "127.0.0.1";
  F.Options().Port = Server.Port();
  Server.HoldOn("STAT");
  bool Ran = false;
  WhenReady([&Server] { return Server.Holding(); },
            [&] {
              Ran = true;
              EXPECT_EQ(F.Busy(), 1);
              Body();
              Server.Release();
            });
  F.CheckMail(false);
  CancelPending();
  F.Options().Host = Host;
  F.Options().Port = Port;
  EXPECT_TRUE(Ran) << "the check ended before the server held it";
}

}  // namespace TestForm
