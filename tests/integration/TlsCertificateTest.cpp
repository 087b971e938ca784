// The certificate check of the TLS socket on the system's own chain engine,
// with the chains of the tests' certificate authority (tlsca.py), whose root
// the tls-ca fixture trusted in this prefix (VESTREL_TLS_DIR); and the TLS
// socket under an owner that holds back, against the scripted server over
// TLS (fakepop3.py as a Linux program).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/EventLoop.h"
#include "platform/win32/TlsSocket.h"
#include "support/LinuxSide.h"

namespace {

std::string TlsDir() {
  const char* Dir = std::getenv("VESTREL_TLS_DIR");
  return Dir ? Dir : "";
}

// The certificates of a PEM file in one memory store; the first is the
// leaf, the others its intermediates (as a server would send them).
class TPemChain {
 public:
  explicit TPemChain(const std::string& Path) {
    FStore = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    const std::string All = Text.str();
    const std::string Begin = "-----BEGIN CERTIFICATE-----", End = "-----END CERTIFICATE-----";
    for (std::size_t At = All.find(Begin); At != std::string::npos; At = All.find(Begin, At + 1)) {
      const std::size_t Stop = All.find(End, At);
      if (Stop == std::string::npos) break;
      const std::string Block = All.substr(At, Stop + End.size() - At);
      DWORD Size = 0;
      CryptStringToBinaryA(Block.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &Size, nullptr, nullptr);
      std::vector<BYTE> Der(Size);
      CryptStringToBinaryA(Block.c_str(), 0, CRYPT_STRING_BASE64HEADER, Der.data(), &Size, nullptr, nullptr);
      PCCERT_CONTEXT Added = nullptr;
      CertAddEncodedCertificateToStore(FStore, X509_ASN_ENCODING, Der.data(), Size, CERT_STORE_ADD_ALWAYS,
                                       Leaf ? nullptr : &Added);
      if (!Leaf) Leaf = Added;
    }
  }
  ~TPemChain() {
    if (Leaf) CertFreeCertificateContext(Leaf);
    CertCloseStore(FStore, 0);
  }
  TPemChain(const TPemChain&) = delete;
  TPemChain& operator=(const TPemChain&) = delete;

  PCCERT_CONTEXT Leaf = nullptr;

 private:
  HCERTSTORE FStore = nullptr;
};

struct TCase {
  const char* Chain;
  const wchar_t* Name;
  std::uint16_t Error;
};

TEST(TlsCertificate, OnlyATrustedChainForTheTypedNamePasses) {
  ASSERT_FALSE(TlsDir().empty()) << "VESTREL_TLS_DIR is not set";
  const TCase Cases[] = {
      {"localhost", L"localhost", 0},
      {"localhost", L"LocalHost", 0},
      {"localhost", L"127.0.0.1", 0},
      {"localhost", L"127.0.0.2", WSocketCertNameInvalid},
      {"localhost", L"other.example", WSocketCertNameInvalid},
      {"other", L"other.example", 0},
      {"other", L"localhost", WSocketCertNameInvalid},
      {"other", L"127.0.0.1", WSocketCertNameInvalid},
      {"expired", L"localhost", WSocketCertDateInvalid},
      {"selfsigned", L"localhost", WSocketCertUntrusted},
      {"partial", L"localhost", WSocketCertUntrusted},
      {"nochain", L"localhost", WSocketCertUntrusted},
  };
  for (const TCase& C : Cases) {
    TPemChain Chain(TlsDir() + "/" + C.Chain + ".pem");
    ASSERT_NE(Chain.Leaf, nullptr) << C.Chain;
    const Platform::TCertificateVerdict V = Platform::VerifyServerCertificate(Chain.Leaf, C.Name);
    EXPECT_EQ(V.Error, C.Error) << C.Chain << " for " << std::string(C.Name, C.Name + wcslen(C.Name))
                                << ": trust status 0x" << std::hex << V.TrustStatus << ", policy error 0x"
                                << V.PolicyError;
  }
}

TEST(TlsCertificate, APartialChainNeedsTheTrustStatusAsWellAsThePolicy) {
  // The chain is refused on its trust status whatever the policy says (on
  // some systems the SSL policy lets a partial chain pass).
  for (const char* Name : {"partial", "nochain"}) {
    TPemChain Chain(TlsDir() + "/" + Name + ".pem");
    ASSERT_NE(Chain.Leaf, nullptr);
    const Platform::TCertificateVerdict V = Platform::VerifyServerCertificate(Chain.Leaf, L"localhost");
    EXPECT_NE(V.TrustStatus & CERT_TRUST_IS_PARTIAL_CHAIN, 0u) << Name;
    EXPECT_EQ(V.Error, WSocketCertUntrusted) << Name;
    std::printf("%s: trust status 0x%lx, policy error 0x%lx\n", Name, V.TrustStatus, V.PolicyError);
  }
}

TEST(TlsCertificate, NoCertificateOrNoNameIsRefused) {
  EXPECT_EQ(Platform::VerifyServerCertificate(nullptr, L"localhost").Error, WSocketCertInvalid);
  TPemChain Chain(TlsDir() + "/localhost.pem");
  ASSERT_NE(Chain.Leaf, nullptr);
  EXPECT_EQ(Platform::VerifyServerCertificate(Chain.Leaf, L"").Error, WSocketCertInvalid);
}

// The source tree, from this file's own path.
std::string SourceDir() {
  const std::string Here = __FILE__;
  return Here.substr(0, Here.rfind("/tests/integration/"));
}

TEST(TlsSocket, AnOwnerThatHoldsBackGetsEveryByteOnceItReads) {
  // While the owner leaves the plain bytes unread the socket stops reading
  // records beyond about 1 MB of them; once the owner reads, the socket reads
  // on by itself (the system announces nothing until it does) and every
  // byte arrives, in order.
  ASSERT_FALSE(TlsDir().empty()) << "VESTREL_TLS_DIR is not set";
  const std::string Line = "0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopq";
  const int Lines = 100000;  // 6.5 MB
  TestLinux::TFakePop3::TStart Start;
  Start.Work = TlsDir() + "/../tls-socket-holdback";
  Start.Dialogue = "tls localhost\nsend {{" + std::to_string(Lines) + "*" + Line + "\\r\\n}}\npause 2000\n";
  Start.Python = "python3";
  Start.Source = SourceDir();
  Start.LimitSeconds = 40;
  Start.Arguments = " --certs " + TlsDir();
  TestLinux::TFakePop3 Server(Start);

  Platform::TWin32EventLoop Loop;
  std::unique_ptr<TWSocket> Socket = Loop.CreateSocket();
  bool Secure = false, Ended = false, Reading = false;
  int Offered = 0;
  std::string Got;
  Socket->OnSessionConnected = [&](TWSocket* S, std::uint16_t Error) {
    if (Error == 0) S->StartTls("127.0.0.1");
    else Ended = true;
  };
  Socket->OnTlsDone = [&](TWSocket*, std::uint16_t Error) {
    Secure = Error == 0;
    Ended = Error != 0;
  };
  Socket->OnDataAvailable = [&](TWSocket* S, std::uint16_t) {
    ++Offered;
    if (!Reading) return;
    char Buffer[16384];
    for (int N; (N = S->Receive(Buffer, sizeof(Buffer))) > 0;) Got.append(Buffer, static_cast<std::size_t>(N));
  };
  Socket->OnSessionClosed = [&](TWSocket*, std::uint16_t) { Ended = true; };
  auto Pump = [&](DWORD Ms, const std::function<bool()>& Done) {
    const ULONGLONG End = GetTickCount64() + Ms;
    while (!Done() && GetTickCount64() < End)
      if (!Loop.ProcessMessage()) Loop.WaitForMessage(50);
  };
  Socket->Addr = "127.0.0.1";
  Socket->Port = Server.Port();
  Socket->Proto = "tcp";
  Socket->Connect();
  Pump(15000, [&] { return Secure || Ended; });
  ASSERT_TRUE(Secure);
  // The first records may take a while on a busy machine (the server makes
  // its 6.5 MB first); then the owner holds back for a second.
  Pump(15000, [&] { return Offered > 0 || Ended; });
  ASSERT_GT(Offered, 0);
  Pump(1000, [] { return false; });
  EXPECT_FALSE(Ended);
  Reading = true;
  std::string Want;
  for (int I = 0; I < Lines; ++I) Want += Line + "\r\n";
  Want += "\r\n";  // the line end of the directive itself
  Pump(20000, [&] { return Got.size() >= Want.size() || Ended; });
  EXPECT_EQ(Got.size(), Want.size());
  EXPECT_TRUE(Got == Want);
  Socket->Abort();
}

}  // namespace
