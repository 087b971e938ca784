// The Winsock socket and the Win32 loop, against plain servers on loopback
// in the test's own thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "integration/LoopbackServer.h"
#include "platform/win32/EventLoop.h"
#include "platform/win32/WSocket.h"

using Platform::TWin32EventLoop;
using TestNet::PumpFor;
using TestNet::PumpUntil;

namespace {

// A socket whose events are written down as "dns:E", "connected:E",
// "closed:E", "sent"; data is read ReadSize bytes per event into Received.
class SocketTest : public ::testing::Test {
 protected:
  // The handlers only write down what happened, in order. Tests then compare the whole list, so a
  // missing, repeated or misplaced event shows up as a difference.
  void SetUp() override {
    Socket = Loop.CreateSocket();
    Socket->OnDnsLookupDone = [this](TWSocket*, std::uint16_t E) { Note("dns:" + std::to_string(E)); };
    Socket->OnSessionConnected = [this](TWSocket*, std::uint16_t E) { Note("connected:" + std::to_string(E)); };
    Socket->OnSessionClosed = [this](TWSocket*, std::uint16_t E) { Note("closed:" + std::to_string(E)); };
    Socket->OnDataSent = [this](TWSocket*, std::uint16_t) { Note("sent"); };
    Socket->OnDataAvailable = [this](TWSocket* S, std::uint16_t) {
      ++DataEvents;
      // A data event after a recorded close is remembered here and judged by the tests at their
      // end, since the handler itself runs inside the dispatch.
      if (Closed()) DataAfterClose = true;
      // OnData replaces the default read. A test that sets it has to call ReadSome itself, or the
      // bytes stay unread in the socket.
      if (OnData) OnData();
      else ReadSome(*S);
    };
  }

  // A test sets InCall around a call on the socket. What lands in InCallEvents was therefore fired
  // before that call returned, not later from the loop.
  void Note(const std::string& E) {
    Events.push_back(E);
    if (InCall) InCallEvents.push_back(E);
  }
  bool Has(const std::string& E) const {
    for (const auto& X : Events)
      if (X == E) return true;
    return false;
  }
  // Matches the prefix, so a close with any code counts, "closed:0" as well as "closed:10054".
  bool Closed() const {
    for (const auto& X : Events)
      if (X.rfind("closed:", 0) == 0) return true;
    return false;
  }
  // Makes a single Receive of at most ReadSize bytes. What is left depends on the socket raising
  // another data event.
  void ReadSome(TWSocket& S) {
    std::vector<char> Buf(ReadSize);
    const int N = S.Receive(Buf.data(), static_cast<int>(Buf.size()));
    if (N > 0) Received.append(Buf.data(), static_cast<std::size_t>(N));
  }
  // Connects to the listener; returns the server's end.
  SOCKET ConnectTo(const TestNet::TListener& L) {
    // Accept can come before the pump because the system completes the TCP handshake without the
    // client's messages being dispatched; the client learns of it in PumpUntil. The caller owns
    // the returned handle and closes it.
    Socket->Addr = "127.0.0.1";
    Socket->Port = L.PortText();
    Socket->Connect();
    const SOCKET Peer = L.Accept();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(PumpUntil(Loop, [&] { return Has("connected:0"); }));
    return Peer;
  }

  // Declared before Socket so that it is destroyed after it: members go in reverse order, and the
  // socket was created by this loop.
  TWin32EventLoop Loop;
  std::unique_ptr<TWSocket> Socket;
  std::vector<std::string> Events, InCallEvents;
  bool InCall = false;
  std::size_t ReadSize = 4095;
  std::string Received;
  int DataEvents = 0;
  bool DataAfterClose = false;
  std::function<void()> OnData;
};

// Deterministic bytes from a linear congruential generator: equal sizes give equal strings, so a
// failure can be repeated. The arithmetic wraps modulo 2^32. From 12345 the first step gives
// 3554416254, whose top byte is 0xD3.
std::string Pattern(std::size_t Size) {
  std::string S(Size, '\0');
  std::uint32_t X = 12345;
  for (auto& C : S) {
    X = X * 1103515245u + 12345u;
    C = static_cast<char>(X >> 24);  // every byte value, NUL and CR LF included
  }
  return S;
}

TEST_F(SocketTest, DottedAddressIsReportedInsideTheCall) {
  InCall = true;
  Socket->DnsLookup("127.0.0.1");
  InCall = false;
  EXPECT_EQ(InCallEvents, std::vector<std::string>{"dns:0"});
  EXPECT_EQ(Socket->DnsResult, "127.0.0.1");
}

TEST_F(SocketTest, EmptyHostRaisesAndReportsNothing) {
  EXPECT_THROW(Socket->DnsLookup(""), ESocketException);
  // Gives an event that was wrongly posted, rather than fired in the call, the time to arrive.
  PumpFor(Loop, 50);
  EXPECT_TRUE(Events.empty());
}

TEST_F(SocketTest, NameLookupIsReportedLaterFromTheDispatch) {
  InCall = true;
  Socket->DnsLookup("localhost");
  InCall = false;
  EXPECT_TRUE(InCallEvents.empty());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return !Events.empty(); }));
  EXPECT_EQ(Events, std::vector<std::string>{"dns:0"});
  EXPECT_EQ(Socket->DnsResult, "127.0.0.1");
  // A second lookup may start once the first is done.
  Socket->DnsLookup("localhost");
  // The refused call must leave the running lookup alone: its answer still arrives as the second
  // event.
  EXPECT_THROW(Socket->DnsLookup("localhost"), ESocketException);
  EXPECT_TRUE(PumpUntil(Loop, [&] { return Events.size() == 2; }));
}

TEST_F(SocketTest, UnknownHostFailsWithTheLookupsCode) {
  Socket->DnsLookup(TestNet::UnknownHost());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return !Events.empty(); }));
  ASSERT_EQ(Events.size(), 1u);
  // The exact code is left open and just success is ruled out; the text for 11001 is checked
  // separately below.
  EXPECT_NE(Events[0], "dns:0");
  EXPECT_EQ(Socket->ErrorText(11001), "Host not found");
}

TEST_F(SocketTest, CancelReportsInterruptedOnceAndDropsTheAnswer) {
  Socket->DnsLookup("localhost");
  InCall = true;
  Socket->CancelDnsLookup();
  Socket->CancelDnsLookup();  // nothing runs any more: nothing to report
  InCall = false;
  // 10004 is WSAEINTR. The cancel itself fires the event, before it returns, and the second cancel
  // adds none.
  EXPECT_EQ(InCallEvents, std::vector<std::string>{"dns:10004"});
  PumpFor(Loop, 300);  // the system's answer comes back and is dropped
  EXPECT_EQ(Events, std::vector<std::string>{"dns:10004"});
  // The same socket can look up again, and the cancelled lookup's late answer must not be taken
  // for this one's.
  Socket->DnsLookup("localhost");
  EXPECT_TRUE(PumpUntil(Loop, [&] { return Events.size() == 2; }));
  EXPECT_EQ(Events.back(), "dns:0");
}

TEST_F(SocketTest, DestroyingTheSocketDuringALookupIsSafe) {
  Socket->DnsLookup("localhost");
  Socket.reset();
  // The handlers write to the fixture, which outlives the socket, so an answer still delivered
  // after the destruction would appear in Events.
  PumpFor(Loop, 300);
  EXPECT_TRUE(Events.empty());
}

TEST_F(SocketTest, RefusedConnectIsReportedOnceAndOpensNoSession) {
  std::string Port;
  { TestNet::TListener Gone; Port = Gone.PortText(); }  // nobody listens there now
  Socket->Addr = "127.0.0.1";
  Socket->Port = Port;
  InCall = true;
  Socket->Connect();
  InCall = false;
  EXPECT_TRUE(InCallEvents.empty());
  ASSERT_TRUE(PumpUntil(Loop, [&] { return !Events.empty(); }));
  // Keeps pumping after the first event, so that a second report of the same refusal would be
  // caught.
  PumpFor(Loop, 100);
  EXPECT_EQ(Events, std::vector<std::string>{"connected:10061"});
  EXPECT_EQ(Socket->State(), TSocketState::wsClosed);
  // No session was opened, so neither call may add a "closed" event.
  Socket->Close();
  Socket->Abort();
  EXPECT_EQ(Events.size(), 1u);
  EXPECT_EQ(Socket->ErrorText(10061), "Connection refused");
}

TEST_F(SocketTest, ConnectRaisesForWhatItCannotConvert) {
  // One fault per row: an unknown service, port 0, a port one above the largest (65535), an empty
  // port, a host name where Connect wants a dotted address, and a protocol other than tcp.
  const struct { const char* Addr; const char* Port; const char* Proto; } Cases[] = {
      {"127.0.0.1", "no-such-service", "tcp"}, {"127.0.0.1", "0", "tcp"},
      {"127.0.0.1", "65536", "tcp"},          {"127.0.0.1", "", "tcp"},
      {"localhost", "110", "tcp"},            {"127.0.0.1", "110", "udp"},
  };
  for (const auto& C : Cases) {
    Socket->Addr = C.Addr;
    Socket->Port = C.Port;
    Socket->Proto = C.Proto;
    EXPECT_THROW(Socket->Connect(), ESocketException) << C.Addr << ":" << C.Port << "/" << C.Proto;
    // Each row reuses the socket, so a failed Connect has to leave it closed and ready for the
    // next.
    EXPECT_EQ(Socket->State(), TSocketState::wsClosed);
  }
  PumpFor(Loop, 50);
  EXPECT_TRUE(Events.empty());
}

TEST_F(SocketTest, ServiceNamePop3IsPort110) {
  // Nothing listens on port 110 here: the connect is made and refused.
  Socket->Addr = "127.0.0.1";
  Socket->Port = "pop3";
  Socket->Connect();
  ASSERT_TRUE(PumpUntil(Loop, [&] { return !Events.empty(); }));
  // Just the prefix is compared. What matters is that Connect accepted the service name instead of
  // raising.
  EXPECT_EQ(Events[0].rfind("connected:", 0), 0u);
}

TEST_F(SocketTest, BytesArriveWholeInTheSizesAskedForAndThenTheClose) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  // 3145745 bytes, not a multiple of ReadSize: at 4095 bytes per event it takes at least 769
  // events, the last ones after the peer has closed.
  const std::string Data = Pattern(3 * 1024 * 1024 + 17);
  TestNet::SendAll(Peer, Data);
  closesocket(Peer);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Closed(); }));
  EXPECT_EQ(Received.size(), Data.size());
  EXPECT_TRUE(Received == Data);
  EXPECT_EQ(Events, (std::vector<std::string>{"connected:0", "closed:0"}));
  EXPECT_FALSE(DataAfterClose);
  PumpFor(Loop, 100);
  EXPECT_EQ(Events.size(), 2u);
}

TEST_F(SocketTest, HeldBytesAreOfferedAgainWhenLeftUnread) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  int Skipped = 0;
  OnData = [&] {
    // Returning without a Receive leaves the bytes where they are. The peer sends nothing more, so
    // the test ends well only if the socket offers them again by itself.
    if (Skipped++ == 0) return;  // leave them once
    ReadSome(*Socket);
  };
  TestNet::SendAll(Peer, "+OK hello\r\n");
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Received.size() == 11; }));
  EXPECT_EQ(Received, "+OK hello\r\n");
  EXPECT_GE(DataEvents, 2);
  closesocket(Peer);
}

TEST_F(SocketTest, SendQueuesWhatTheNetworkCannotTakeAndReportsWhenAllIsOut) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  const std::string Data = Pattern(24 * 1024 * 1024);
  InCall = true;
  // Two calls of 12 MB each: the second half has to queue behind the first, and one "sent" covers
  // both.
  Socket->SendStr(Data.substr(0, Data.size() / 2));
  Socket->SendStr(Data.substr(Data.size() / 2));
  InCall = false;
  EXPECT_TRUE(InCallEvents.empty());
  // The peer is read on the thread that also runs the client's loop. A blocking recv would stop
  // the loop that has to send the rest, and both ends would wait for each other.
  u_long NonBlocking = 1;
  ioctlsocket(Peer, FIONBIO, &NonBlocking);
  std::string Got;
  std::vector<char> Buf(1 << 16);
  // The condition does the peer's reading: each pass empties what has arrived, which makes room
  // for the socket to send more. Both parts are needed, since "sent" may be dispatched before or
  // after the last bytes are read.
  ASSERT_TRUE(PumpUntil(Loop, [&] {
    for (;;) {
      const int N = recv(Peer, Buf.data(), static_cast<int>(Buf.size()), 0);
      if (N <= 0) break;
      Got.append(Buf.data(), static_cast<std::size_t>(N));
    }
    return Got.size() == Data.size() && Has("sent");
  }, 20000));
  EXPECT_TRUE(Got == Data);
  PumpFor(Loop, 50);
  EXPECT_EQ(Events, (std::vector<std::string>{"connected:0", "sent"}));
  closesocket(Peer);
}

TEST_F(SocketTest, GracefulCloseAndAbortEachReportTheCloseOnceInsideTheCall) {
  // Both rounds use the same socket, which also shows that it can connect again after a close.
  for (const bool Hard : {false, true}) {
    Events.clear();
    TestNet::TListener L;
    const SOCKET Peer = ConnectTo(L);
    Socket->SendStr("QUIT\r\n");
    InCall = true;
    InCallEvents.clear();
    if (Hard) Socket->Abort();
    else Socket->Close();
    // The session is over by now, so these further calls must report nothing.
    Socket->Close();
    Socket->Abort();
    InCall = false;
    EXPECT_EQ(InCallEvents, std::vector<std::string>{"closed:0"}) << Hard;
    EXPECT_EQ(Socket->State(), TSocketState::wsClosed);
    // Data from the peer after the close must not bring up another event.
    TestNet::SendAll(Peer, "+OK late\r\n");
    PumpFor(Loop, 100);
    EXPECT_EQ(Events, (std::vector<std::string>{"connected:0", "closed:0"})) << Hard;
    char Buf[64];
    const int N = recv(Peer, Buf, sizeof(Buf), 0);
    if (!Hard) {
      // The queued command went out before the orderly end.
      EXPECT_EQ(std::string(Buf, N > 0 ? static_cast<std::size_t>(N) : 0u), "QUIT\r\n");
      EXPECT_EQ(recv(Peer, Buf, sizeof(Buf), 0), 0);
    } else {
      // The command is 6 bytes long; a reset makes recv return -1 instead.
      EXPECT_LE(N, 6);  // reset: the peer may or may not see the command
    }
    closesocket(Peer);
  }
  EXPECT_FALSE(DataAfterClose);
}

TEST_F(SocketTest, CloseOrAbortWhileConnectingReportsInterrupted) {
  for (const bool Hard : {false, true}) {
    Events.clear();
    TestNet::TListener L;
    Socket->Addr = "127.0.0.1";
    Socket->Port = L.PortText();
    Socket->Connect();
    EXPECT_EQ(Socket->State(), TSocketState::wsConnecting);
    if (Hard) Socket->Abort();
    else Socket->Close();
    // Even if the system has finished the handshake by now, no "connected" may be dispatched after
    // the close.
    PumpFor(Loop, 100);
    EXPECT_EQ(Events, std::vector<std::string>{"closed:10004"}) << Hard;
  }
}

TEST_F(SocketTest, AHandlerThatClosesEndsTheEvents) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  // The line has 14 bytes. The handler takes 4 and closes, and the other 10 must not be offered
  // any more.
  ReadSize = 4;
  OnData = [&] {
    ReadSome(*Socket);
    Socket->Close();
  };
  TestNet::SendAll(Peer, "-ERR go away\r\n");
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Closed(); }));
  PumpFor(Loop, 100);
  EXPECT_EQ(Received, "-ERR");
  EXPECT_EQ(DataEvents, 1);
  EXPECT_EQ(Events, (std::vector<std::string>{"connected:0", "closed:0"}));
  closesocket(Peer);
}

TEST_F(SocketTest, APeerResetEndsTheSessionOnce) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  // Linger on with a time of zero makes closesocket send a reset instead of an orderly end.
  const linger Linger{1, 0};
  setsockopt(Peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&Linger), sizeof(Linger));
  closesocket(Peer);
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Closed(); }));
  PumpFor(Loop, 100);
  // Winsock says 10054; Wine on this kind of machine sees a plain end of
  // the stream. Either way the close is reported once.
  ASSERT_EQ(Events.size(), 2u);
  EXPECT_TRUE(Events[1] == "closed:0" || Events[1] == "closed:10053" || Events[1] == "closed:10054")
      << Events[1];
  EXPECT_EQ(Socket->State(), TSocketState::wsClosed);
  // On a closed socket sending raises, while Receive just returns no data.
  EXPECT_THROW(Socket->SendStr("NOOP\r\n"), ESocketException);
  char Buf[8];
  EXPECT_LE(Socket->Receive(Buf, sizeof(Buf)), 0);
}

TEST_F(SocketTest, DestroyingAnOpenSocketFiresNothing) {
  TestNet::TListener L;
  const SOCKET Peer = ConnectTo(L);
  TestNet::SendAll(Peer, "+OK\r\n");
  Socket.reset();
  PumpFor(Loop, 100);
  EXPECT_EQ(Events, std::vector<std::string>{"connected:0"});
  char Buf[8];
  EXPECT_LE(recv(Peer, Buf, sizeof(Buf), 0), 0);  // the session ended
  closesocket(Peer);
}

// ---- The loop ---------------------------------------------------------------

TEST(Win32EventLoop, PostedMessagesArriveLaterInOrderAndDieWithTheirWindow) {
  TWin32EventLoop Loop;
  std::vector<std::uintptr_t> Got;
  auto Window = Loop.CreateMessageWindow([&](const TMessage& M) {
    // 1025 is WM_USER + 1, a number for private use; other messages to the window are not counted.
    if (M.Msg != 1025) return false;
    Got.push_back(M.WParam);
    return true;
  });
  Window->Post(1025, 1, 0);
  Window->Post(1025, 2, 0);
  EXPECT_TRUE(Got.empty());
  Loop.ProcessMessages();
  EXPECT_EQ(Got, (std::vector<std::uintptr_t>{1, 2}));
  // Still queued when its window is destroyed, so it must not reach the handler.
  Window->Post(1025, 3, 0);
  Window.reset();
  Loop.ProcessMessages();
  EXPECT_EQ(Got.size(), 2u);
}

// Kernel plus user time of the whole process, all threads included, so differences are what
// counts. FILETIME counts 100 ns units: 500000 of them are 0.05 s.
double CpuSeconds() {
  FILETIME C, E, K, U;
  GetProcessTimes(GetCurrentProcess(), &C, &E, &K, &U);
  auto Sec = [](const FILETIME& F) {
    return static_cast<double>((static_cast<std::uint64_t>(F.dwHighDateTime) << 32) | F.dwLowDateTime) / 1e7;
  };
  return Sec(K) + Sec(U);
}

TEST(Win32EventLoop, WaitBlocksWithoutCpuUntilTheDeadline) {
  TWin32EventLoop Loop;
  // Empties the thread's queue first, since a message left there would end the wait early.
  Loop.ProcessMessages();
  const double Cpu = CpuSeconds();
  const DWORD Start = GetTickCount();
  Loop.WaitForMessage(500);
  const DWORD Elapsed = GetTickCount() - Start;
  // The lower bound is below 500 because GetTickCount advances in steps of some 10 to 16 ms.
  EXPECT_GE(Elapsed, 450u);
  EXPECT_LT(Elapsed, 2000u);
  EXPECT_LT(CpuSeconds() - Cpu, 0.05);
}

TEST(Win32EventLoop, WaitReturnsForAPendingMessageEvenOneAlreadySeen) {
  TWin32EventLoop Loop;
  auto Window = Loop.CreateMessageWindow([](const TMessage&) { return true; });
  Window->Post(1025, 0, 0);
  MSG M;
  // A message that was peeked at no longer counts as new input, and a plain
  // MsgWaitForMultipleObjects would sleep on despite it. The wait must notice it all the same.
  PeekMessageW(&M, nullptr, 0, 0, PM_NOREMOVE);  // seen, left in the queue
  const DWORD Start = GetTickCount();
  Loop.WaitForMessage(3000);
  EXPECT_LT(GetTickCount() - Start, 1000u);
  Loop.ProcessMessages();
}

TEST(Win32EventLoop, WaitWakesWhenSocketDataArrives) {
  TWin32EventLoop Loop;
  TestNet::TListener L;
  auto S = Loop.CreateSocket();
  bool Connected = false;
  std::string Got;
  S->OnSessionConnected = [&](TWSocket*, std::uint16_t E) { Connected = E == 0; };
  S->OnDataAvailable = [&](TWSocket* X, std::uint16_t) {
    char B[64];
    const int N = X->Receive(B, sizeof(B));
    if (N > 0) Got.append(B, static_cast<std::size_t>(N));
  };
  S->Addr = "127.0.0.1";
  S->Port = L.PortText();
  S->Connect();
  const SOCKET Peer = L.Accept();
  ASSERT_TRUE(PumpUntil(Loop, [&] { return Connected; }));
  std::thread Later([Peer] {
    Sleep(200);
    TestNet::SendAll(Peer, "+OK\r\n");
  });
  const DWORD Start = GetTickCount();
  // Loops because a wait may end for some other message. The data comes after about 200 ms, so a
  // wait that slept its full 5 s would break the 2 s limit below.
  while (Got.empty() && GetTickCount() - Start < 5000) {
    Loop.WaitForMessage(5000);
    Loop.ProcessMessages();
  }
  Later.join();
  EXPECT_EQ(Got, "+OK\r\n");
  EXPECT_LT(GetTickCount() - Start, 2000u);
  closesocket(Peer);
}

TEST(Win32EventLoop, TerminateIsFinalAndEndsWaitsAtOnce) {
  TWin32EventLoop Loop;
  EXPECT_FALSE(Loop.Terminated());
  Loop.Terminate();
  EXPECT_TRUE(Loop.Terminated());
  const DWORD Start = GetTickCount();
  // Without the check for termination this wait would have no end.
  Loop.WaitForMessage(TWin32EventLoop::Infinite);
  EXPECT_LT(GetTickCount() - Start, 500u);
}

TEST(Win32EventLoop, AQuitMessageMeansTerminating) {
  TWin32EventLoop Loop;
  int Delivered = 0;
  auto Window = Loop.CreateMessageWindow([&](const TMessage&) { return ++Delivered, true; });
  PostQuitMessage(0);
  // Posted after the quit, yet it must still be delivered: the quit marks the loop as terminating
  // but does not cut the dispatch short.
  Window->Post(1025, 0, 0);
  Loop.ProcessMessages();
  EXPECT_TRUE(Loop.Terminated());
  EXPECT_EQ(Delivered, 1);
}

TEST(Win32EventLoop, TheSocketsOwnPumpNotesAQuitAndDispatchesTheRest) {
  TWin32EventLoop Loop;
  auto S = Loop.CreateSocket();
  int Delivered = 0;
  auto Window = Loop.CreateMessageWindow([&](const TMessage&) { return ++Delivered, true; });
  PostQuitMessage(0);
  Window->Post(1025, 0, 0);
  S->ProcessMessages();
  EXPECT_TRUE(S->QuitReceived());
  // The quit is noted in the socket alone. Code that pumps through the socket has to ask
  // QuitReceived, because the loop does not learn of it.
  EXPECT_FALSE(Loop.Terminated());
  EXPECT_EQ(Delivered, 1);
}

}  // namespace
