// The POP3 client on the Win32 socket and loop, in-process: the wait ended by
// the application terminating or by the time-out, and a session against the
// Dovecot that the dovecot-read fixture started (VESTREL_DOVECOT_DIR).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/LoopbackServer.h"
#include "platform/win32/EventLoop.h"
#include "pop3/Pop3Prot.h"
#include "pop3/VR_POP3.h"

using Platform::TWin32EventLoop;

namespace {

double CpuSeconds() {
  FILETIME C, E, K, U;
  GetProcessTimes(GetCurrentProcess(), &C, &E, &K, &U);
  auto Sec = [](const FILETIME& F) {
    return static_cast<double>((static_cast<std::uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime) / 1e7;
  };
  return Sec(K) + Sec(U);
}

TWin32EventLoop* TerminateTarget = nullptr;
void CALLBACK TerminateLater(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  if (TerminateTarget) TerminateTarget->Terminate();
}

// A server that accepts and never says a word; the client's end of the
// connection must be gone afterwards.
void ExpectClosedByClient(SOCKET Peer) {
  char Buf[16];
  EXPECT_LE(recv(Peer, Buf, sizeof(Buf), 0), 0);
  closesocket(Peer);
}

TEST(Pop3Wait, TheApplicationTerminatingEndsTheWaitAtOnce) {
  TWin32EventLoop Loop;  // its own loop: terminating is for good
  TestNet::TListener Silent;
  TSyncPop3Cli Client(Loop);
  Client.SetHost("127.0.0.1");
  Client.SetPort(Silent.PortText());
  Client.SetTimeout(15);
  TerminateTarget = &Loop;
  SetTimer(nullptr, 0, 300, TerminateLater);
  const DWORD Start = GetTickCount();
  EXPECT_FALSE(Client.ConnectSync());
  const DWORD Elapsed = GetTickCount() - Start;
  TerminateTarget = nullptr;
  EXPECT_GE(Elapsed, 250u);
  EXPECT_LT(Elapsed, 3000u);
  EXPECT_EQ(Client.ErrorMessage(), "426 Timeout");
  EXPECT_EQ(Client.StatusCode(), 426);
  EXPECT_EQ(Client.State(), csReady);
  EXPECT_FALSE(Client.Connected());
  ExpectClosedByClient(Silent.Accept());
  // Later operations give up at once as well.
  const DWORD Again = GetTickCount();
  EXPECT_FALSE(Client.ConnectSync());
  EXPECT_LT(GetTickCount() - Again, 1000u);
}

TEST(Pop3Wait, ASilentServerTimesOutWithoutBurningTheProcessor) {
  TWin32EventLoop Loop;
  TestNet::TListener Silent;
  TSyncPop3Cli Client(Loop);
  Client.SetHost("127.0.0.1");
  Client.SetPort(Silent.PortText());
  Client.SetTimeout(2);
  const double Cpu = CpuSeconds();
  const DWORD Start = GetTickCount();
  EXPECT_FALSE(Client.ConnectSync());
  const DWORD Elapsed = GetTickCount() - Start;
  const double Used = CpuSeconds() - Cpu;
  EXPECT_GE(Elapsed, 1900u);
  EXPECT_LT(Elapsed, 4000u);
  EXPECT_EQ(Client.ErrorMessage(), "426 Timeout");
  EXPECT_LT(Used, 0.1) << "CPU seconds during a 2 s wait";
  EXPECT_EQ(Client.ProtocolState(), pop3Disconnected);
  ExpectClosedByClient(Silent.Accept());
}

// An error that escapes a handler called from a socket's notification goes
// to the error handler of the program's loop, not through the system's
// dispatch; the request it interrupted then ends by its time-out, or at
// once when the server closes the connection.
TEST(Pop3Wait, AnErrorFromAHandlerReachesTheErrorHandlerAndTheRequestStillEnds) {
  for (const bool ServerCloses : {false, true}) {
    SCOPED_TRACE(ServerCloses ? "the server closes" : "the server stays");
    TWin32EventLoop Loop;
    TestNet::TListener Server;
    std::thread Peer([&] {
      const SOCKET S = Server.Accept();
      TestNet::SendAll(S, "+OK ready\r\n");
      if (!ServerCloses) TestNet::RecvToEnd(S);  // until the client lets go
      closesocket(S);
    });
    std::vector<std::string> Seen;
    Platform::Win32EventLoop().OnException = [&](std::exception_ptr Error) {
      try {
        std::rethrow_exception(Error);
      } catch (const std::exception& E) {
        Seen.push_back(E.what());
      }
    };
    TSyncPop3Cli Client(Loop);
    Client.SetHost("127.0.0.1");
    Client.SetPort(Server.PortText());
    Client.SetTimeout(ServerCloses ? 15 : 1);
    Client.OnResponse = [](TCustomPop3Cli*, const std::string&) { throw Pop3Exception("handler failed"); };
    const DWORD Start = GetTickCount();
    EXPECT_FALSE(Client.ConnectSync());
    const DWORD Elapsed = GetTickCount() - Start;
    Client.Abort();
    Peer.join();
    Platform::Win32EventLoop().OnException = nullptr;
    EXPECT_EQ(Seen, std::vector<std::string>{"handler failed"});
    EXPECT_FALSE(Client.Connected());
    if (ServerCloses) {
      EXPECT_LT(Elapsed, 10000u) << "the close ends the request, not the 15 s time-out";
    } else {
      EXPECT_EQ(Client.ErrorMessage(), "426 Timeout");
    }
  }
}

// ---- Against Dovecot --------------------------------------------------------

struct TFixture {
  std::map<std::string, std::string> State;
  std::vector<std::string> Files;  // the Maildir's files in message order
};

std::string WinPath(const std::string& UnixPath) { return "Z:" + UnixPath; }

std::string ReadFile(const std::string& Path) {
  std::ifstream In(WinPath(Path), std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

bool LoadFixture(TFixture& F) {
  const char* Dir = std::getenv("VESTREL_DOVECOT_DIR");
  if (!Dir) return false;
  std::istringstream State(ReadFile(std::string(Dir) + "/fixture.state"));
  for (std::string Line; std::getline(State, Line);) {
    const auto Eq = Line.find('=');
    if (Eq != std::string::npos) F.State[Line.substr(0, Eq)] = Line.substr(Eq + 1);
  }
  std::istringstream Files(ReadFile(std::string(Dir) + "/files.txt"));
  for (std::string Line; std::getline(Files, Line);)
    if (!Line.empty()) F.Files.push_back(Line);
  return !F.State["port"].empty() && !F.Files.empty();
}

// The message as the server sends it: every line end CR LF.
std::string WireForm(const std::string& Stored) {
  std::string Out;
  Out.reserve(Stored.size() + Stored.size() / 16);
  for (std::size_t I = 0; I < Stored.size(); ++I) {
    if (Stored[I] == '\n' && (I == 0 || Stored[I - 1] != '\r')) Out += '\r';
    Out += Stored[I];
  }
  return Out;
}

class Dovecot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadFixture(F)) GTEST_SKIP() << "VESTREL_DOVECOT_DIR does not name a running fixture";
  }
  TFixture F;
};

TEST_F(Dovecot, CheckSeesTheStoredHeaderBlocksSizesAndSources) {
  TPOP3Session Session;
  ASSERT_TRUE(Session.Open("localhost", F.State["port"], 15));
  ASSERT_TRUE(Session.Login(F.State["user"], F.State["password"]));
  int Count = -1;
  ASSERT_TRUE(Session.GetMessageCount(Count));
  ASSERT_EQ(Count, static_cast<int>(F.Files.size()));
  for (int I = 1; I <= Count; ++I) {
    const std::string Wire = WireForm(ReadFile(F.Files[static_cast<std::size_t>(I - 1)]));
    const std::string Header = Wire.substr(0, Wire.find("\r\n\r\n") + 4);
    std::string Text;
    int Size = -1;
    ASSERT_TRUE(Session.GetMessageHeader(I, Text)) << I;
    EXPECT_EQ(Text, Header) << I;
    ASSERT_TRUE(Session.GetMessageSize(I, Size)) << I;
    EXPECT_EQ(Size, static_cast<int>(Wire.size())) << I;
    ASSERT_TRUE(Session.GetMessageSource(I, Text)) << I;
    EXPECT_TRUE(Text == Wire) << "message " << I << " differs from " << F.Files[static_cast<std::size_t>(I - 1)];
  }
  EXPECT_TRUE(Session.Close());
}

TEST_F(Dovecot, AWrongPasswordFailsTheLogin) {
  TPOP3Session Session;
  ASSERT_TRUE(Session.Open("127.0.0.1", F.State["port"], 15));
  EXPECT_FALSE(Session.Login(F.State["user"], F.State["password"] + "x"));
  int Count = -1;
  EXPECT_FALSE(Session.GetMessageCount(Count));
  EXPECT_TRUE(Session.Close());
}

}  // namespace
