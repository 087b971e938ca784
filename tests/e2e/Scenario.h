// What the scenarios share: the program's registry key, its settings written
// as the program stores them, starting Vestrel.exe, its main window and the
// controls in it, the boxes it shows, and the mail the server holds.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/Driver.h"
#include "e2e/Mailbox.h"

namespace E2E {

inline const std::wstring SettingsKey = L"Software\\Vestrel\\1.0";
inline const std::wstring AppTitle = L"Vestrel 1.7";

// The scrambled password as the settings store it: EncryptIt's bytes as
// Windows-1251 text, a zero byte as U+E000.
std::wstring StoredPassword(const std::string& Plain);

// A message of the scenarios' mailbox.
struct TMail {
  std::wstring From, Subject, Date;  // as the list shows them
  std::string Text;                  // the source as stored, CR LF line ends
};

// Windows-1251 headers and a quoted-printable body; ASCII only; KOI8-R
// headers and a Base64 body (the viewer's test).
TMail CyrillicMail(int N);
TMail AsciiMail(int N);
TMail Koi8Base64Mail(const std::wstring& Subject, const std::wstring& Body);
std::vector<std::string> Texts(const std::vector<TMail>& Mails);

// A row of the list as the scenarios compare it: From, Subject, Date, Size.
using TRow = std::vector<std::wstring>;
TRow RowOf(const TMail& Mail);

class VestrelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The settings of a configured program against the suite's server; the
  // timer's interval is long enough never to tick during a scenario.
  void Configure(bool CheckOnStartup = true, bool Visible = true);

  // Starts Vestrel.exe and waits for its main window (shown or not).
  TProcess& Start();
  // The main window's parts.
  HWND List() const;
  HWND StatusBar() const;
  std::wstring Status() const;
  // The list's rows, sorted (the scenarios do not depend on the list's own
  // order unless they say so).
  std::vector<TRow> SortedRows() const;
  std::vector<TRow> Rows() const;
  // Waits until the status bar shows Text.
  bool WaitStatus(const std::wstring& Text, DWORD TimeoutMs = 15000) const;
  // The tray tips now shown, and a wait for one of them to be Text.
  bool WaitTrayTip(const std::wstring& Text, DWORD TimeoutMs = 15000) const;

  // Expects the program's message box with Text (and the main window's
  // caption) within the time-out, and presses its button Button.
  void ExpectBox(const std::wstring& Text, const std::wstring& Button = L"OK");
  // Expects that the operation just ended shows no message box: asks for
  // the About box, which comes up after any box shown before the program
  // took the request from its queue, checks, closes it, and once more.
  void ExpectNoBox();
  // The display position of the row whose subject is Subject, or -1.
  int RowOfSubject(const std::wstring& Subject) const;

  // "В&ыход" (the File menu's unless another command id is given); expects
  // the process to end with code 0 and its tray icon to go.
  void Exit(unsigned Command = 0);

  TMailbox Server;
  std::unique_ptr<TProcess> Program;
  HWND Main = nullptr;
};

}  // namespace E2E
