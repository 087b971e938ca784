// The main window's texts for a connection that TLS refused, in-process with
// the real window, loop and registry: the check and the message commands
// against the scripted server (tests/integration/fakepop3.py), started from
// here as a Linux process with a self-signed certificate made for it. The
// certificate is refused as untrusted, a server without STLS is refused when
// STLS is required, and one that speaks only TLS 1.0 fails the handshake;
// either way nothing of the login is ever sent.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "support/LinuxSide.h"

namespace {

using Platform::Application;
using TLines = std::vector<std::string>;

using TestForm::Cp;

// The scripted server for one connection in a folder of its own under the
// test's working folder, with the certificate "selfsigned" (for localhost
// and 127.0.0.1, signed by itself) made there first. It ends after its
// dialogue, or after 30 s; the destructor ends it by its process id if it
// still runs.
class TScriptedServer : public TestLinux::TFakePop3 {
 public:
  TScriptedServer(const std::string& Name, const std::string& Dialogue) : TFakePop3(Start(Name, Dialogue)) {}

  // What the client sent, once the server has ended ("<eof>" when the
  // client closed).
  TLines Transcript() const {
    EXPECT_TRUE(WaitEnded(10000)) << "the scripted server still runs";
    return TFakePop3::Transcript();
  }

 private:
  static TStart Start(const std::string& Name, const std::string& Dialogue) {
    wchar_t Here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, Here);
    const char* Source = std::getenv("VESTREL_SOURCE_DIR");
    if (!Source) throw std::runtime_error("VESTREL_SOURCE_DIR is not set");
    TStart S;
    S.Work = TestLinux::UnixPath(std::wstring(Here) + L"\\form-tls-" + TestLinux::Wide(Name));
    S.Dialogue = Dialogue;
    S.Python = "python3";
    S.Source = Source;
    S.LimitSeconds = 30;
    // Its output is the server's log when it fails (the server does not start then).
    // An RSA key, as for every certificate of the tests: Wine 8's check
    // refuses about one valid P-256 ECDSA signature in 128 (r or s shorter
    // than 32 bytes), see tests/integration/tlsca.py.
    S.Prepare = "openssl req -x509 -newkey rsa:2048 -nodes"
                " -keyout selfsigned.key -out selfsigned.pem -subj /CN=localhost -days 30"
                " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 >server.log 2>&1 && ";
    S.Arguments = " --certs " + S.Work;
    S.Made = {"selfsigned.pem", "selfsigned.key"};
    return S;
  }
};

// ---------------------------------------------------------------- the fixture

class FailureTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key = TestForm::FreshKey("FailureTextTest");
    Services.Box = [this](const std::string& Text, const std::string&, unsigned) {
      Boxes.push_back(Text);
      return IDYES;
    };
    Services.NotifyIcon = [](DWORD, const NOTIFYICONDATAW&) { return TRUE; };
    ExecuteOptions = [](TOptions&) {
      ADD_FAILURE() << "options dialog";
      return false;
    };
    Services.Sound = [](LPCWSTR, HMODULE, DWORD) {
      ADD_FAILURE() << "a sound";
      return TRUE;
    };
    Services.Shell = [](HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
      ADD_FAILURE() << "the mail reader";
      return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    };
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };

    ASSERT_TRUE(TestForm::WriteSettings(
        Key, {{"Host", "127.0.0.1"}, {"UserName", "alice"}, {"CheckOnStartup", "0"}, {"Visible", "0"}, {"TimeOut", "10"}},
        "secret"));
    Form = &TestForm::CreateForm(Services, Key, ExecuteOptions);
  }
  void TearDown() override {
    if (Form) Application().FreeForm(*Form);
    Application().ProcessMessages();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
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
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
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
  const std::string Connection = Cp("Нет связи");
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
      // A server that speaks only TLS 1.0 fails the handshake: no connection.
      {"stls-tls1.0", 2,
       CapaDialogue("USER\\r\\nSTLS\\r\\n") + "expect STLS\nsend +OK begin TLS\ntls-refused selfsigned only 1.0\n",
       {"CAPA", "STLS", "<eof>"}, Connection},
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
