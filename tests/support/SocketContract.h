// The contract of platform/WSocket.h, statement by statement, as typed tests
// that run against every socket we have: each backend gives the socket, its
// loop and the far end of the connection.
//
// A backend has Socket() (the socket under test, closed at first), Pump()
// (dispatches what is pending), PumpUntil(Done), Listen() (sets Addr and Port
// to a peer that accepts), Refuse() (sets them to where the connect fails),
// Accept() (after Connect: the peer takes the connection), PeerSend(Bytes),
// PeerClose(), PeerReceive(Count) (what the socket sent), LookupName() (a host
// name that resolves) and Destroy() (the socket goes).
//
// Not here: OnDataSent, StartTls/OnTlsDone, and OnDataAvailable firing again
// after a handler that read nothing. The scripted socket does not play them
// (it re-offers only to a reader that keeps reading); the Win32 socket's own
// tests (WSocketTest.cpp, the TLS tests) cover them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WSocket.h"

template <typename TBackend>
class SocketContract : public ::testing::Test {
 protected:
  void SetUp() override {
    TWSocket& S = B.Socket();
    S.OnDnsLookupDone = [this](TWSocket*, std::uint16_t E) { Note("dns:" + std::to_string(E)); };
    S.OnSessionConnected = [this](TWSocket*, std::uint16_t E) { Note("connected:" + std::to_string(E)); };
    S.OnSessionClosed = [this](TWSocket*, std::uint16_t E) { Note("closed:" + std::to_string(E)); };
    S.OnDataAvailable = [this](TWSocket* Sender, std::uint16_t) {
      Note("data");
      char Buf[4096];
      const int N = Sender->Receive(Buf, ReadSize);
      if (N > 0) Received.append(Buf, static_cast<std::size_t>(N));
    };
  }
  void Note(const std::string& E) { (InCall ? Inside : Later).push_back(E); }
  int Count(const std::string& E) const {
    int N = 0;
    for (const auto* List : {&Inside, &Later})
      for (const auto& X : *List) N += X == E;
    return N;
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> R;
    for (const auto* List : {&Inside, &Later})
      for (const auto& X : *List)
        if (X != "data") R.push_back(X);
    return R;
  }
  // Connects and lets the peer accept; the session is open afterwards and
  // the lists are empty.
  void Open() {
    B.Listen();
    B.Socket().Connect();
    B.Accept();
    ASSERT_TRUE(B.PumpUntil([&] { return Count("connected:0") == 1; }));
    Inside.clear();
    Later.clear();
  }

  TBackend B;
  std::vector<std::string> Inside, Later;  // events inside the call made, and from the dispatch
  bool InCall = false;
  int ReadSize = 4096;
  std::string Received;
};

TYPED_TEST_SUITE_P(SocketContract);

// A dotted address is not looked up: the event fires inside the call.
TYPED_TEST_P(SocketContract, ADottedAddressIsReportedInsideDnsLookup) {
  this->InCall = true;
  this->B.Socket().DnsLookup("127.0.0.1");
  this->InCall = false;
  EXPECT_EQ(this->Inside, std::vector<std::string>{"dns:0"});
  EXPECT_EQ(this->B.Socket().DnsResult, "127.0.0.1");
}

// A name is reported once, later, from the dispatch; a second lookup while
// one runs raises, and an empty name raises with no event.
TYPED_TEST_P(SocketContract, ANameIsReportedOnceFromTheDispatch) {
  TWSocket& S = this->B.Socket();
  this->InCall = true;
  EXPECT_THROW(S.DnsLookup(""), ESocketException);
  S.DnsLookup(this->B.LookupName());
  EXPECT_THROW(S.DnsLookup(this->B.LookupName()), ESocketException);
  this->InCall = false;
  EXPECT_TRUE(this->Inside.empty());
  ASSERT_TRUE(this->B.PumpUntil([&] { return !this->Later.empty(); }));
  this->B.Pump();
  EXPECT_EQ(this->Later, std::vector<std::string>{"dns:0"});
  EXPECT_FALSE(S.DnsResult.empty());
}

// Cancel reports 10004 inside the call and the real answer never comes;
// with no lookup running it does nothing.
TYPED_TEST_P(SocketContract, CancelReportsInsideAndDropsTheAnswer) {
  TWSocket& S = this->B.Socket();
  this->InCall = true;
  S.CancelDnsLookup();
  S.DnsLookup(this->B.LookupName());
  S.CancelDnsLookup();
  S.CancelDnsLookup();
  this->InCall = false;
  EXPECT_EQ(this->Inside, std::vector<std::string>{"dns:10004"});
  // The next lookup's own answer is the only one that arrives.
  S.DnsLookup(this->B.LookupName());
  ASSERT_TRUE(this->B.PumpUntil([&] { return !this->Later.empty(); }));
  this->B.Pump();
  EXPECT_EQ(this->Later, std::vector<std::string>{"dns:0"});
}

// Connect reports once, later: wsConnecting, then wsConnected; Connect on
// a socket that is not closed raises with no event.
TYPED_TEST_P(SocketContract, ConnectIsReportedOnceLater) {
  TWSocket& S = this->B.Socket();
  this->B.Listen();
  this->InCall = true;
  S.Connect();
  EXPECT_THROW(S.Connect(), ESocketException);
  this->InCall = false;
  EXPECT_TRUE(this->Inside.empty());
  EXPECT_EQ(S.State(), TSocketState::wsConnecting);
  this->B.Accept();
  ASSERT_TRUE(this->B.PumpUntil([&] { return !this->Later.empty(); }));
  this->B.Pump();
  EXPECT_EQ(this->Later, std::vector<std::string>{"connected:0"});
  EXPECT_EQ(S.State(), TSocketState::wsConnected);
}

// A failed connect opens no session: the socket is closed again, and
// neither the failure nor a later Close or Abort fires OnSessionClosed.
TYPED_TEST_P(SocketContract, AFailedConnectOpensNoSession) {
  TWSocket& S = this->B.Socket();
  this->B.Refuse();
  S.Connect();
  ASSERT_TRUE(this->B.PumpUntil([&] { return !this->Later.empty(); }));
  this->B.Pump();
  ASSERT_EQ(this->Later.size(), 1u);
  EXPECT_EQ(this->Later[0].rfind("connected:", 0), 0u);
  EXPECT_NE(this->Later[0], "connected:0");
  EXPECT_EQ(S.State(), TSocketState::wsClosed);
  this->InCall = true;
  S.Close();
  S.Abort();
  this->InCall = false;
  this->B.Pump();
  EXPECT_TRUE(this->Inside.empty());
  EXPECT_EQ(this->Later.size(), 1u);
}

// What Connect cannot convert raises and reports nothing; SendStr without a
// session raises.
TYPED_TEST_P(SocketContract, ConnectAndSendRaiseForWhatCannotStart) {
  TWSocket& S = this->B.Socket();
  const struct {
    const char *Addr, *Port, *Proto;
  } Cases[] = {{"127.0.0.1", "", "tcp"}, {"127.0.0.1", "110", "udp"}, {"localhost", "110", "tcp"}};
  for (const auto& C : Cases) {
    S.Addr = C.Addr;
    S.Port = C.Port;
    S.Proto = C.Proto;
    EXPECT_THROW(S.Connect(), ESocketException) << C.Addr << ":" << C.Port << "/" << C.Proto;
    EXPECT_EQ(S.State(), TSocketState::wsClosed);
  }
  S.Proto = "tcp";
  EXPECT_THROW(S.SendStr("x"), ESocketException);
  this->B.Pump();
  EXPECT_TRUE(this->Later.empty());
}

// Bytes go both ways exactly as sent, NUL and CR LF included; a reader that
// takes a few bytes per event is offered the rest from the dispatch.
TYPED_TEST_P(SocketContract, BytesArriveAsSentInTheSizesAskedFor) {
  this->Open();
  const std::string Bytes("a\0b\r\nc\xFF" "0123456789", 17);
  this->ReadSize = 3;
  this->B.PeerSend(Bytes);
  ASSERT_TRUE(this->B.PumpUntil([&] { return this->Received.size() == Bytes.size(); }));
  EXPECT_EQ(this->Received, Bytes);
  EXPECT_TRUE(this->Inside.empty());
  this->B.Socket().SendStr(Bytes);
  EXPECT_EQ(this->B.PeerReceive(Bytes.size()), Bytes);
}

// When the peer closes, the bytes it sent first are offered before the
// close, which fires once, from the dispatch, with 0.
TYPED_TEST_P(SocketContract, ThePeersBytesComeBeforeItsClose) {
  this->Open();
  this->ReadSize = 3;
  this->B.PeerSend("0123456789");
  this->B.PeerClose();
  ASSERT_TRUE(this->B.PumpUntil([&] { return this->Count("closed:0") == 1; }));
  this->B.Pump();
  EXPECT_EQ(this->Received, "0123456789");
  EXPECT_EQ(this->Later.back(), "closed:0");
  EXPECT_EQ(this->Reports(), std::vector<std::string>{"closed:0"});
  EXPECT_EQ(this->B.Socket().State(), TSocketState::wsClosed);
}

// Close and Abort report inside the call: 0 for an open session, 10004
// while connecting; once per session, and nothing of it fires afterwards.
TYPED_TEST_P(SocketContract, CloseAndAbortReportInsideOncePerSession) {
  for (const bool UseAbort : {false, true}) {
    SCOPED_TRACE(UseAbort ? "Abort" : "Close");
    TWSocket& S = this->B.Socket();
    this->Open();
    this->B.PeerSend("late");
    this->InCall = true;
    if (UseAbort) S.Abort();
    else S.Close();
    S.Close();
    S.Abort();
    this->InCall = false;
    EXPECT_EQ(this->Reports(), std::vector<std::string>{"closed:0"});
    EXPECT_EQ(S.State(), TSocketState::wsClosed);
    this->B.PeerClose();
    this->B.Pump();
    EXPECT_EQ(this->Reports(), std::vector<std::string>{"closed:0"});
    this->Inside.clear();
    this->Later.clear();
    // While connecting.
    this->B.Listen();
    S.Connect();
    this->InCall = true;
    if (UseAbort) S.Abort();
    else S.Close();
    this->InCall = false;
    EXPECT_EQ(this->Inside, std::vector<std::string>{"closed:10004"});
    this->B.Accept();
    this->B.PeerClose();
    this->B.Pump();
    EXPECT_TRUE(this->Later.empty());
    this->Inside.clear();
  }
}

// The destructor ends the session and cancels a lookup, and fires nothing.
TYPED_TEST_P(SocketContract, DestructionFiresNothing) {
  this->Open();
  this->B.Socket().DnsLookup(this->B.LookupName());
  this->B.PeerSend("bytes");
  this->B.Destroy();
  this->B.PeerClose();
  this->B.Pump();
  EXPECT_TRUE(this->Inside.empty());
  EXPECT_TRUE(this->Later.empty());
}

REGISTER_TYPED_TEST_SUITE_P(SocketContract, ADottedAddressIsReportedInsideDnsLookup,
                            ANameIsReportedOnceFromTheDispatch, CancelReportsInsideAndDropsTheAnswer,
                            ConnectIsReportedOnceLater, AFailedConnectOpensNoSession,
                            ConnectAndSendRaiseForWhatCannotStart, BytesArriveAsSentInTheSizesAskedFor,
                            ThePeersBytesComeBeforeItsClose, CloseAndAbortReportInsideOncePerSession,
                            DestructionFiresNothing);
