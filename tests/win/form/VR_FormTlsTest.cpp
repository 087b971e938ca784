// The main window's texts for a connection that TLS refused, in-process with
// the real window, loop and registry: the check and the message commands
// against the scripted server (tests/integration/fakepop3.py), started from
// here as a Linux process with a self-signed certificate made for it. The
// certificate is refused as untrusted, and a server without STLS is refused
// when STLS is required; either way nothing of the login is ever sent.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"

namespace {

using Platform::Application;
using TLines = std::vector<std::string>;

std::string Cp(const char* Utf8) {
  const int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, W.data(), N);
  W.resize(static_cast<size_t>(N - 1));
  return Platform::FromWide(W);
}

bool WaitFor(const std::function<bool()>& Done, DWORD TimeoutMs) {
  const DWORD Start = GetTickCount();
  while (!Done()) {
    if (GetTickCount() - Start > TimeoutMs) return false;
    Sleep(20);
  }
  return true;
}

// --------------------------------------------------------- the Linux side

// The Linux path of a path of this process (Wine's own conversion).
std::string UnixPath(const std::wstring& Path) {
  using TProc = char*(CDECL*)(LPCWSTR);
  const auto Proc =
      reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                                     "wine_get_unix_file_name")));
  if (!Proc) throw std::runtime_error("not running under Wine");
  char* Unix = Proc(Path.c_str());
  if (!Unix) throw std::runtime_error("no Linux path for " + Platform::FromWide(Path));
  std::string Result = Unix;
  HeapFree(GetProcessHeap(), 0, Unix);
  return Result;
}

// A Linux path as this process opens it (drive Z: is the root).
std::wstring DosPath(const std::string& Unix) {
  std::wstring P = L"Z:" + Platform::ToWide(Unix);
  std::replace(P.begin(), P.end(), L'/', L'\\');
  return P;
}

std::string ReadText(const std::string& Unix) {
  std::ifstream In(DosPath(Unix).c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// Runs a Linux command line through /bin/sh (no double quotes in it),
// without waiting for it.
void Spawn(const std::string& Script) {
  std::wstring Line = L"/bin/sh -c \"" + Platform::ToWide(Script) + L"\"";
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(L"/bin/sh", Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Startup, &Info))
    throw std::runtime_error("cannot start /bin/sh, error " + std::to_string(GetLastError()));
  CloseHandle(Info.hThread);
  CloseHandle(Info.hProcess);
}

// The scripted server for one connection in a folder of its own under the
// test's working folder, with the certificate "selfsigned" (for localhost
// and 127.0.0.1, signed by itself) made there first. It ends after its
// dialogue, or after 30 s; the destructor ends it by its process id if it
// still runs.
class TScriptedServer {
 public:
  TScriptedServer(const std::string& Name, const std::string& Dialogue) {
    wchar_t Here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, Here);
    const std::wstring Dir = std::wstring(Here) + L"\\form-tls-" + Platform::ToWide(Name);
    CreateDirectoryW(Dir.c_str(), nullptr);
    FWork = UnixPath(Dir);
    for (const char* F : {"/pid", "/port", "/transcript", "/selfsigned.pem", "/selfsigned.key"})
      DeleteFileW(DosPath(FWork + F).c_str());
    {
      std::ofstream Out(DosPath(FWork + "/dialogue.txt").c_str(), std::ios::binary);
      Out << Dialogue;
    }
    const char* Source = std::getenv("VESTREL_SOURCE_DIR");
    if (!Source) throw std::runtime_error("VESTREL_SOURCE_DIR is not set");
    // The shell writes its own id and then becomes the server (exec), so the
    // id is the server's.
    Spawn("PATH=/usr/local/bin:/usr/bin:/bin && cd " + FWork + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes" +
          " -keyout selfsigned.key -out selfsigned.pem -subj /CN=localhost -days 30" +
          " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 >openssl.log 2>&1" +
          " && echo $$ > pid.tmp && mv pid.tmp pid && exec python3 " + Source +
          "/tests/integration/fakepop3.py " + FWork + "/dialogue.txt " + FWork + "/transcript --limit 30 --certs " +
          FWork + " > " + FWork + "/port 2>server.log");
    if (!WaitFor([&] { return ReadText(FWork + "/port").find('\n') != std::string::npos; }, 15000))
      throw std::runtime_error("the scripted server did not start: " + ReadText(FWork + "/openssl.log") +
                               ReadText(FWork + "/server.log"));
    FPid = ReadText(FWork + "/pid");
    FPid.erase(FPid.find_last_not_of("\r\n") + 1);
    const std::string PortLine = ReadText(FWork + "/port");
    if (PortLine.rfind("PORT ", 0) != 0) throw std::runtime_error("the scripted server said " + PortLine);
    FPort = PortLine.substr(5, PortLine.find('\n') - 5);
  }
  ~TScriptedServer() {
    if (FPid.empty() || Ended()) return;
    // Only while that id still is this server.
    if (ReadText("/proc/" + FPid + "/cmdline").find(FWork + "/dialogue.txt") != std::string::npos)
      Spawn("kill " + FPid);
    WaitFor([&] { return Ended(); }, 5000);
  }
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  const std::string& Port() const { return FPort; }
  bool Ended() const {
    // Gone from Linux's process table, or ended and not yet collected.
    const std::string Stat = ReadText("/proc/" + FPid + "/stat");
    const auto Close = Stat.rfind(") ");
    return Stat.empty() || Close == std::string::npos || Stat.compare(Close + 2, 1, "Z") == 0;
  }
  // What the client sent, once the server has ended ("<eof>" when the
  // client closed).
  TLines Transcript() const {
    EXPECT_TRUE(WaitFor([&] { return Ended(); }, 10000)) << "the scripted server still runs";
    TLines Lines;
    std::istringstream In(ReadText(FWork + "/transcript"));
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    return Lines;
  }

 private:
  std::string FWork, FPid, FPort;
};

// ---------------------------------------------------------------- the fixture

class FailureTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SavedBox = MessageBoxProc;
    SavedTray = ShellNotifyIconProc;
    SavedOptions = ExecuteOptionsProc;
    SavedSound = PlaySoundProc;
    SavedShell = ShellExecuteProc;
    Key = std::string("Software\\Vestrel\\FailureTextTest\\") +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    MessageBoxProc = [this](const std::string& Text, const std::string&, unsigned) {
      Boxes.push_back(Text);
      return IDYES;
    };
    ShellNotifyIconProc = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    ExecuteOptionsProc = [](TOptions&) {
      ADD_FAILURE() << "options dialog";
      return false;
    };
    PlaySoundProc = [](LPCWSTR, HMODULE, DWORD) {
      ADD_FAILURE() << "a sound";
      return TRUE;
    };
    ShellExecuteProc = [](HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
      ADD_FAILURE() << "the mail reader";
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    ExitProcessProc = [](UINT) { FAIL() << "a second instance in a test"; };

    Platform::TRegistry R;
    ASSERT_TRUE(R.OpenKey(Key, true));
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("UserName", "alice");
    R.WriteString("CheckOnStartup", "0");
    R.WriteString("Visible", "0");
    R.WriteString("TimeOut", "10");
    {
      TOptions O(Key);  // the password is stored scrambled
      O.Password = "secret";
    }
    Form = &Application().CreateForm<TVestrelForm>(Key);
  }
  void TearDown() override {
    if (Form) Application().FreeForm(*Form);
    Application().ProcessMessages();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    MessageBoxProc = SavedBox;
    ShellNotifyIconProc = SavedTray;
    ExecuteOptionsProc = SavedOptions;
    PlaySoundProc = SavedSound;
    ShellExecuteProc = SavedShell;
  }

  // Two messages in the kept mailbox, as an earlier check left them.
  void KeepTwo() {
    for (int N : {1, 2})
      Form->MailBox().Add(N, 100, "From: a@example.org\r\nSubject: kept " + std::to_string(N) +
                                      "\r\nMessage-ID: <" + std::to_string(N) + "@x>\r\n\r\n");
    Form->FillList();
  }

  std::string Key;
  TVestrelForm* Form = nullptr;
  std::vector<std::string> Boxes;
  TMessageBoxProc SavedBox;
  TShellNotifyIconProc SavedTray;
  TExecuteOptionsProc SavedOptions;
  TPlaySoundProc SavedSound;
  TShellExecuteProc SavedShell;
};

// The server's greeting, then CAPA answered with these capabilities.
std::string CapaDialogue(const char* Capabilities) {
  return std::string("send +OK scripted POP3\nexpect CAPA\nsend +OK\\r\\n") + Capabilities + ".\n";
}

// Every way the connection is refused, for the check and for the two
// commands that connect (open and delete): the status text with the error
// icon, the kept mailbox as it was, nothing of the login on the wire.
TEST_F(FailureTextTest, RefusedCertificateAndMissingStlsHaveTheirOwnTexts) {
  const std::string Certificate = Cp("Сертификат сервера не прошёл проверку");
  const std::string NoTls = Cp("Сервер не поддерживает защищённое соединение");
  const struct {
    const char* Name;
    int Security;
    std::string Dialogue;
    TLines Wire;
    std::string Status;
  } Cases[] = {
      {"implicit", 3, "tls-refused selfsigned\n", {"<eof>"}, Certificate},
      {"stls", 2, CapaDialogue("USER\\r\\nSTLS\\r\\n") + "expect STLS\nsend +OK begin TLS\ntls-refused selfsigned\n",
       {"CAPA", "STLS", "<eof>"}, Certificate},
      {"no-stls", 2, CapaDialogue("USER\\r\\nTOP\\r\\n") + "expect-close\n", {"CAPA", "<eof>"}, NoTls},
      // STLS refused by the server counts as not offered.
      {"stls-err", 2, CapaDialogue("STLS\\r\\n") + "expect STLS\nsend -ERR not now\nexpect-close\n",
       {"CAPA", "STLS", "<eof>"}, NoTls},
  };
  KeepTwo();
  const struct {
    const char* Name;
    std::function<bool(TVestrelForm&)> Run;
  } Operations[] = {
      {"check", [](TVestrelForm& F) { return F.CheckMail(false); }},
      {"open", [](TVestrelForm& F) { return F.OpenMessage(1); }},
      {"delete", [](TVestrelForm& F) { return F.DeleteMessages({2}); }},
  };
  for (const auto& C : Cases) {
    for (const auto& Op : Operations) {
      SCOPED_TRACE(::testing::Message() << C.Name << " " << Op.Name);
      TScriptedServer Server(std::string(C.Name) + "-" + Op.Name, C.Dialogue);
      Form->Options().Port = Server.Port();
      Form->Options().Security = C.Security;
      Boxes.clear();
      EXPECT_FALSE(Op.Run(*Form));
      EXPECT_EQ(Form->StatusText(), C.Status);
      EXPECT_EQ(Form->TrayIcon().Hint(), C.Status);
      EXPECT_EQ(Form->StatusIcon(), "MBOX0E");
      EXPECT_EQ(Form->Busy(), 0);
      // A connection failure shows no box (delete asks its question first).
      EXPECT_EQ(Boxes.size(), std::string(Op.Name) == "delete" ? 1u : 0u);
      ASSERT_EQ(Form->MailBox().Count(), 2);
      EXPECT_FALSE(Form->MailBox().Items(0).Retrieved);
      EXPECT_EQ(Form->MailView.Count(), 2);
      EXPECT_EQ(Server.Transcript(), C.Wire);
    }
  }
}

}  // namespace
