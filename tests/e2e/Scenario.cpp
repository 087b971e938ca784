// What the scenarios share (see Scenario.h).
#include "e2e/Scenario.h"

#include <commctrl.h>

#include <algorithm>

#include "app/VR_Commands.h"
#include "settings/EncryptIt.h"

namespace E2E {

// Prepares a run of Vestrel.exe, operates it through its windows and compares what it shows with
// what was mailed. The mail builders produce each message in two forms, the raw text for the
// server and the decoded fields expected in the list, which RowOf turns into a row. SetUp clears
// the settings key, Configure fills it, and Start launches the program and finds Main, on which
// the window helpers depend. Exit ends the program by a menu command and checks the result, while
// TearDown ends whatever still runs.
std::wstring StoredPassword(const std::string& Plain) {
  const std::string Scrambled = EncryptIt::Encrypt(Plain, EncryptIt::PasswordKey);
  std::wstring Stored;
  for (char C : Scrambled) {
    const auto B = static_cast<unsigned char>(C);
    wchar_t W = static_cast<wchar_t>(B);
    if (B == 0) {
      // A zero character would end the registry string early, so the zero byte is stored as U+E000
      // instead.
      W = L'\xE000';
    } else if (B >= 0x80 && B != 0x98) {
      // Bytes from 0x80 up are stored as the character they stand for in code page 1251: 0xC0
      // becomes U+0410. 0x98 has no character there and keeps its own number, as the bytes below
      // 0x80 do.
      MultiByteToWideChar(1251, 0, &C, 1, &W, 1);
    }
    Stored += W;
  }
  return Stored;
}

namespace {

// Code page 20127 is US-ASCII. Other characters would be lost, so names in Cyrillic go through
// EncodedWord instead.
std::string Ascii(const std::wstring& Text) { return ToCodePage(Text, 20127); }

// Writes every byte outside printable ASCII, and "=" itself, as "=" and two hex digits: 0xC4
// becomes "=C4". Line breaks pass through and no soft ones are added, so the lines passed in
// should be short.
std::string QuotedPrintable(const std::string& Bytes) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out;
  for (char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (C == '\r' || C == '\n' || (B >= 33 && B < 127 && C != '=') || C == ' ') {
      Out += C;
    } else {
      Out += '=';
      Out += Hex[B >> 4];
      Out += Hex[B & 15];
    }
  }
  return Out;
}

std::string Size(const std::string& Text) { return std::to_string(Text.size()); }

}  // namespace

// N counts from 1; zero would index before the arrays. Names and subjects repeat after five, but
// the number appended to the subject keeps it distinct: 6 gives the first name again and "Встреча
// в пятницу 6".
TMail CyrillicMail(int N) {
  static const wchar_t* const Names[] = {L"Мария Иванова", L"Пётр Сидоров", L"Анна Кузнецова", L"Олег Смирнов",
                                         L"Юлия Орлова"};
  static const wchar_t* const Subjects[] = {L"Встреча в пятницу", L"Отчёт за март", L"Счёт № 17",
                                            L"Поздравляю!", L"Фотографии с отпуска"};
  TMail M;
  const std::wstring Name = Names[(N - 1) % 5];
  const std::wstring Subject = std::wstring(Subjects[(N - 1) % 5]) + L" " + std::to_wstring(N);
  const std::wstring Address = L"<user" + std::to_wstring(N) + L"@example.ru>";
  M.From = Name + L" " + Address;
  M.Subject = Subject;
  // Only the last digit of N goes into the minutes, so 12 gives 10:02 and the dates do not rise
  // with N beyond 9.
  M.Date = L"Tue, 2 Jan 2024 10:0" + std::to_wstring(N % 10) + L":00 +0300";
  M.Text = "From: " + EncodedWord(Name, 1251, "windows-1251") + " " + Ascii(Address) +
           "\r\n"
           "To: vestrel@example.org\r\n"
           "Subject: " +
           EncodedWord(Subject, 1251, "windows-1251") +
           "\r\n"
           "Date: " +
           Ascii(M.Date) +
           "\r\n"
           "Message-ID: <e2e-cyr-" +
           std::to_string(N) +
           "@example.ru>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"windows-1251\"\r\n"
           "Content-Transfer-Encoding: quoted-printable\r\n"
           "\r\n" +
           QuotedPrintable(ToCodePage(L"Добрый день!\r\nПисьмо номер " + std::to_wstring(N) + L".\r\n", 1251));
  return M;
}

TMail AsciiMail(int N) {
  TMail M;
  M.From = L"Alice <alice" + std::to_wstring(N) + L"@example.org>";
  M.Subject = L"Hello " + std::to_wstring(N);
  M.Date = L"Wed, 3 Jan 2024 11:0" + std::to_wstring(N % 10) + L":00 +0000";
  M.Text = "From: " + Ascii(M.From) + "\r\nTo: vestrel@example.org\r\nSubject: " + Ascii(M.Subject) +
           "\r\nDate: " + Ascii(M.Date) + "\r\nMessage-ID: <e2e-ascii-" + std::to_string(N) +
           "@example.org>\r\n\r\nPlain text, line one.\r\nLine two.\r\n";
  return M;
}

// Subject and Body must consist of characters that KOI8-R (code page 20866) has, or the program
// cannot show them as given. The Message-ID is fixed, so two mails built here share it.
TMail Koi8Base64Mail(const std::wstring& Subject, const std::wstring& Body) {
  TMail M;
  M.From = L"Иван Петров <ivan@example.ru>";
  M.Subject = Subject;
  M.Date = L"Thu, 4 Jan 2024 12:00:00 +0300";
  const std::string Encoded = Base64(ToCodePage(Body, 20866));
  std::string Lines;
  // MIME allows at most 76 characters on an encoded line. An empty body yields no lines at all.
  for (size_t I = 0; I < Encoded.size(); I += 76) Lines += Encoded.substr(I, 76) + "\r\n";
  M.Text = "From: " + EncodedWord(L"Иван Петров", 20866, "koi8-r") +
           " <ivan@example.ru>\r\n"
           "To: vestrel@example.org\r\n"
           "Subject: " +
           EncodedWord(Subject, 20866, "koi8-r") +
           "\r\n"
           "Date: " +
           Ascii(M.Date) +
           "\r\n"
           "Message-ID: <e2e-koi8@example.ru>\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"koi8-r\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           Lines;
  return M;
}

// Keeps the order, so that after Reset the server's message numbers follow the positions in Mails.
std::vector<std::string> Texts(const std::vector<TMail>& Mails) {
  std::vector<std::string> T;
  for (const TMail& M : Mails) T.push_back(M.Text);
  return T;
}

// The size is that of the raw message in bytes, headers included. The order of the fields is the
// order of the list's columns, which Rows and RowOfSubject rely on.
TRow RowOf(const TMail& Mail) { return {Mail.From, Mail.Subject, Mail.Date, Widen(Size(Mail.Text)) + L" байт"}; }

// --- The fixture ------------------------------------------------------------------

void VestrelTest::SetUp() {
  // A program left running by someone else would answer in our place.
  ASSERT_TRUE(AllTopWindows(L"TVestrelForm").empty()) << "another Vestrel is running on this desktop";
  DeleteRegistryKey(SettingsKey);
}

void VestrelTest::TearDown() {
  // Ends the program if the scenario did not (by its own handle).
  Program.reset();
  DeleteRegistryKey(SettingsKey);
}

void VestrelTest::Configure(bool CheckOnStartup, bool Visible) {
  // Every setting is written as a string, flags as "1" or "0". Only the password needs a
  // conversion of its own, see StoredPassword.
  auto Set = [](const wchar_t* Name, const std::wstring& Value) { SetRegistryString(SettingsKey, Name, Value); };
  Set(L"Host", L"127.0.0.1");
  Set(L"Port", Widen(Server.Port()));
  Set(L"UserName", Widen(Server.User()));
  Set(L"Password", StoredPassword(Server.Password()));
  Set(L"Checking", L"1");
  Set(L"CheckInterval", L"120");
  Set(L"CheckOnStartup", CheckOnStartup ? L"1" : L"0");
  Set(L"TimeOut", L"15");
  Set(L"MessageBox", L"1");
  Set(L"MessageBeep", L"0");
  Set(L"Visible", Visible ? L"1" : L"0");
}

TProcess& VestrelTest::Start() {
  // An earlier process object is destroyed only after the new process has started, so a scenario
  // that restarts the program should call Exit first.
  Program = std::make_unique<TProcess>(OwnFolder() + L"\\Vestrel.exe");
  Main = nullptr;
  // The window exists before its controls; the tray icon's window comes
  // after both, while the window's creation handler runs.
  WaitFor([&] {
    // Hidden windows count too, since Configure can switch the main window's visibility off.
    const auto W = TopWindows(Program->Pid(), L"TVestrelForm", false);
    Main = W.empty() ? nullptr : W.front();
    // Main is set before this line because List and StatusBar search below it, and it is tested
    // first so that they are not asked about a null window.
    return Main && List() && StatusBar() && !TopWindows(Program->Pid(), L"VestrelTrayIcon", false).empty();
  });
  if (!Main) ADD_FAILURE() << "no main window";
  return *Program;
}

HWND VestrelTest::List() const {
  const auto L = Descendants(Main, WC_LISTVIEWW);
  return L.empty() ? nullptr : L.front();
}

HWND VestrelTest::StatusBar() const {
  const auto S = Descendants(Main, STATUSCLASSNAMEW);
  return S.empty() ? nullptr : S.front();
}

std::wstring VestrelTest::Status() const { return StatusText(StatusBar()); }

std::vector<TRow> VestrelTest::Rows() const { return ListRows(List(), 4); }

// Orders by sender, then subject, date and size, for comparisons that should not depend on the
// order on display.
std::vector<TRow> VestrelTest::SortedRows() const {
  auto R = Rows();
  std::sort(R.begin(), R.end());
  return R;
}

// The status bar is looked up and read anew at each poll, and the whole text must match, not a
// part of it.
bool VestrelTest::WaitStatus(const std::wstring& Text, DWORD TimeoutMs) const {
  return WaitFor([&] { return Status() == Text; }, TimeoutMs);
}

bool VestrelTest::WaitTrayTip(const std::wstring& Text, DWORD TimeoutMs) const {
  return WaitFor(
      [&] {
        const auto Tips = TrayTips();
        return std::find(Tips.begin(), Tips.end(), Text) != Tips.end();
      },
      TimeoutMs);
}

void VestrelTest::ExpectBox(const std::wstring& Text, const std::wstring& Button) {
  const TMessageBox Box = WaitMessageBox(Program->Pid(), 15000);
  // A failed ASSERT leaves only this helper; the scenario that called it goes on.
  ASSERT_NE(Box.Handle, nullptr) << "no message box \"" << Narrow(Text) << "\"";
  EXPECT_EQ(Narrow(Box.Caption), Narrow(AppTitle));
  EXPECT_EQ(Narrow(Box.Text), Narrow(Text));
  EXPECT_TRUE(Answer(Box, Button)) << "cannot press " << Narrow(Button);
}

void VestrelTest::ExpectNoBox() {
  // Twice: the first About box may open inside a wait that the operation
  // was still in; once it is closed the operation runs on to its end, and a
  // box it shows there is up before the second About box.
  for (int Round = 0; Round < 2; ++Round) {
    // The command is posted and takes effect when the program handles its messages, so the About
    // box marks a point the program has reached. Boxes are looked for then, hidden ones included.
    Command(Main, VR_Commands::HelpAbout);
    HWND About = WaitWindow(Program->Pid(), L"TAboutForm");
    ASSERT_NE(About, nullptr) << "no About box";
    EXPECT_TRUE(TopWindows(Program->Pid(), L"VestrelMessageBox", false).empty()) << "a message box is open";
    HWND Ok = FindButton(About, L"OK");
    ASSERT_NE(Ok, nullptr);
    Click(Ok);
    // Waits until the window is destroyed, so the next round cannot find the old About box.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(About); }));
  }
}

// Compares the subject column and returns the first match in display order, a position ListSelect
// accepts, or -1 when no row has it.
int VestrelTest::RowOfSubject(const std::wstring& Subject) const {
  const auto R = Rows();
  for (size_t I = 0; I < R.size(); ++I)
    if (R[I][1] == Subject) return static_cast<int>(I);
  return -1;
}

void VestrelTest::Exit(unsigned ExitCommand) {
  // Zero stands for the ordinary File Exit command; another id tests a different way out.
  Command(Main, ExitCommand ? ExitCommand : VR_Commands::FileExit);
  ASSERT_TRUE(Program->Wait(15000)) << "the program did not end";
  EXPECT_EQ(Program->ExitCode(), 0u);
  // The icon has left the notification area.
  EXPECT_TRUE(WaitFor([] { return TrayTips().empty(); }, 5000));
}

}  // namespace E2E
