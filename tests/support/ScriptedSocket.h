// Test doubles of the platform seams: a manual event loop whose clock the
// test moves, and a scripted socket that plays a POP3 server.
//
// Everything the doubles report goes through the loop's queue, as on Win32:
// lookups of names, connect results, received data and the peer's close are
// delivered by ProcessMessages, never inside the call that caused them
// (except where the socket contract says so: a dotted address is resolved
// inside DnsLookup, and Close, Abort and CancelDnsLookup report inside).
//
// The server side is a script: a greeting (in chunks, each one reception),
// then for each command line the client sends, the next reply of the script
// (its chunks, optionally followed by the peer closing). Lines that do not
// match the script are recorded in Unexpected. Tests (and the fuzz target)
// may also feed data at any time with Serve() and PeerClose(), or from the
// loop's OnIdle hook, which runs when a wait would block.
#pragma once

#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/WSocket.h"

class TScriptedSocket;

class TManualEventLoop final : public TEventLoop {
 public:
  struct TItem {
    std::shared_ptr<bool> Alive;
    std::function<void()> Run;
  };

  // The clock starts a few seconds before it wraps around, so every wait
  // in a test crosses the wrap.
  std::uint32_t Tick = 0xFFFFF000u;
  // Runs when WaitForMessage finds nothing pending; it may queue data,
  // move the clock or terminate. When it does none of these, the wait lets
  // its whole time pass.
  std::function<void()> OnIdle;
  // An unlimited wait that finds nothing to do this often gives up by
  // terminating, so that a broken test ends instead of hanging.
  int MaxIdleWaits = 1000;
  bool Starved = false;

  // Counters for the tests.
  int Waits = 0;           // WaitForMessage calls
  int IdleWaits = 0;       // ... that found nothing and let time pass
  int ProcessCalls = 0;    // ProcessMessages calls
  int DispatchDepth = 0;   // > 0 while a queued item runs
  TScriptedSocket* LastSocket = nullptr;

  void Enqueue(std::shared_ptr<bool> Alive, std::function<void()> Run) {
    FQueue.push_back({std::move(Alive), std::move(Run)});
  }
  bool HasPending() const {
    for (const auto& Item : FQueue)
      if (*Item.Alive) return true;
    return false;
  }
  // Runs the first live item; false when none is left.
  bool DispatchOne() {
    while (!FQueue.empty()) {
      TItem Item = std::move(FQueue.front());
      FQueue.pop_front();
      if (!*Item.Alive) continue;
      ++DispatchDepth;
      struct TLeave {
        int& Depth;
        ~TLeave() { --Depth; }
      } Leave{DispatchDepth};
      Item.Run();
      return true;
    }
    return false;
  }

  std::unique_ptr<TMessageWindow> CreateMessageWindow(TMessageHandler Handler) override;
  std::unique_ptr<TWSocket> CreateSocket() override;

  void ProcessMessages() override {
    ++ProcessCalls;
    while (DispatchOne()) {
    }
  }
  bool ProcessMessage() override { return DispatchOne(); }
  void WaitForMessage(std::uint32_t TimeoutMs) override {
    ++Waits;
    if (HasPending() || FTerminated) return;
    if (OnIdle) {
      // The hook may queue something, terminate, or let time pass itself.
      const std::uint32_t Before = Tick;
      OnIdle();
      if (HasPending() || FTerminated || Tick != Before) return;
    }
    ++IdleWaits;
    if (TimeoutMs == Infinite) {
      if (IdleWaits > MaxIdleWaits) {
        Starved = true;
        FTerminated = true;
      }
      Tick += 1000;
      return;
    }
    Tick += TimeoutMs;
  }
  bool Terminated() const override { return FTerminated; }
  void Terminate() override { FTerminated = true; }
  std::uint32_t TickCount() override { return Tick; }

  void Forget(const TScriptedSocket* Socket) {
    if (LastSocket == Socket) LastSocket = nullptr;
  }

 private:
  std::deque<TItem> FQueue;
  bool FTerminated = false;
};

class TManualWindow final : public TMessageWindow {
 public:
  TManualWindow(TManualEventLoop& Loop, TMessageHandler Handler)
      : FLoop(Loop), FHandler(std::move(Handler)), FAlive(std::make_shared<bool>(true)) {}
  ~TManualWindow() override { *FAlive = false; }
  void Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) override {
    ++Posted;
    FLoop.Enqueue(FAlive, [this, Msg, WParam, LParam] { FHandler(TMessage{Msg, WParam, LParam}); });
  }
  int Posted = 0;

 private:
  TManualEventLoop& FLoop;
  TMessageHandler FHandler;
  std::shared_ptr<bool> FAlive;
};

class TScriptedSocket final : public TWSocket {
 public:
  struct TReply {
    std::string Expect;               // the command line; empty matches any
    std::vector<std::string> Chunks;  // one reception each
    bool CloseAfter = false;          // the server closes after the chunks
  };

  explicit TScriptedSocket(TManualEventLoop& Loop) : FLoop(Loop), FAlive(std::make_shared<bool>(true)) {}
  ~TScriptedSocket() override {
    *FAlive = false;
    FLoop.Forget(this);
  }

  // --- The script
  std::map<std::string, std::string> Hosts{{"pop.example.net", "192.0.2.10"}};
  std::uint16_t ConnectError = 0;
  std::vector<std::string> Greeting{"+OK ready\r\n"};
  std::deque<TReply> Replies;
  int MaxRead = INT_MAX;  // bytes per Receive call
  // TLS: StartTls completes with TlsError (0: the session is secure), later
  // from the queue; with TlsAfter, the server's side then serves these
  // chunks (the greeting of POP3 over TLS). Bytes unread when StartTls is
  // called make it fail with 12157, as on Win32.
  std::uint16_t TlsError = 0;
  std::vector<std::string> TlsAfter;
  bool TlsStall = false;  // the server never finishes the handshake

  void Reply(std::string Expect, std::vector<std::string> Chunks, bool CloseAfter = false) {
    Replies.push_back({std::move(Expect), std::move(Chunks), CloseAfter});
  }

  // --- What happened
  std::vector<std::string> Lookups;       // names given to DnsLookup
  std::string ConnectedTo;                // "Addr:Port/Proto" of the last Connect
  std::string Sent;                       // every byte sent
  std::vector<std::string> SentLines;     // the lines sent, without CR LF
  std::vector<std::string> Unexpected;    // lines the script did not expect
  // When set, every line sent is also added there: a record that outlives
  // the socket (a session frees its socket as it ends).
  std::vector<std::string>* Transcript = nullptr;
  int CloseCalls = 0, AbortCalls = 0, CancelCalls = 0, PumpCalls = 0;
  int ClosedEvents = 0;                   // OnSessionClosed fired
  std::vector<std::string> TlsStarts;     // server names given to StartTls
  std::size_t SentBeforeTls = std::string::npos;  // size of Sent when TLS started

  // --- Feeding data from the test
  void Serve(std::string Chunk) {
    FLoop.Enqueue(FAlive, [this, Chunk = std::move(Chunk)] {
      if (FState != TSocketState::wsConnected) return;
      FIncoming += Chunk;
      Notify();
    });
  }
  void PeerClose(std::uint16_t Error = 0) {
    FLoop.Enqueue(FAlive, [this, Error] { ClosePeer(Error); });
  }
  std::size_t Unread() const { return FIncoming.size() - FReadPos; }

  // --- TWSocket
  void DnsLookup(const std::string& HostName) override {
    Lookups.push_back(HostName);
    if (HostName.empty()) throw ESocketException("DNS lookup: no host name");
    if (FLookupPending) throw ESocketException("DNS lookup already running");
    if (IsDotted(HostName)) {
      DnsResult = HostName;
      Fire(OnDnsLookupDone, 0);
      return;
    }
    FLookupPending = true;
    const int Id = ++FLookupId;
    FLoop.Enqueue(FAlive, [this, Id, HostName] {
      if (!FLookupPending || Id != FLookupId) return;
      FLookupPending = false;
      const auto It = Hosts.find(HostName);
      if (It == Hosts.end()) {
        Fire(OnDnsLookupDone, 11001);
      } else {
        DnsResult = It->second;
        Fire(OnDnsLookupDone, 0);
      }
    });
  }
  void CancelDnsLookup() override {
    ++CancelCalls;
    if (!FLookupPending) return;
    FLookupPending = false;
    ++FLookupId;
    Fire(OnDnsLookupDone, 10004);
  }
  void Connect() override {
    if (FState != TSocketState::wsClosed) throw ESocketException("Connect: socket not closed");
    std::string PortNumber = Port;
    if (Port == "pop3") PortNumber = "110";
    else if (Port == "pop3s") PortNumber = "995";
    if (PortNumber.empty() || PortNumber.find_first_not_of("0123456789") != std::string::npos)
      throw ESocketException("Cannot convert port '" + Port + "'");
    if (Proto != "tcp") throw ESocketException("Cannot convert protocol '" + Proto + "'");
    if (!IsDotted(Addr)) throw ESocketException("Invalid address '" + Addr + "'");
    ConnectedTo = Addr + ":" + PortNumber + "/" + Proto;
    FState = TSocketState::wsConnecting;
    FSecure = FTlsPending = false;
    FIncoming.clear();
    FReadPos = 0;
    FLoop.Enqueue(FAlive, [this] {
      if (FState != TSocketState::wsConnecting) return;
      if (ConnectError != 0) {
        FState = TSocketState::wsClosed;
        Fire(OnSessionConnected, ConnectError);
        return;
      }
      FState = TSocketState::wsConnected;
      Fire(OnSessionConnected, 0);
      // A server of POP3 over TLS greets only after the handshake.
      if (!FTlsPending && !FSecure)
        for (const auto& Chunk : Greeting) Serve(Chunk);
    });
  }
  void SendStr(const std::string& Data) override {
    if (FState != TSocketState::wsConnected) throw ESocketException("Send: socket not connected");
    Sent += Data;
    FPartial += Data;
    for (std::size_t End; (End = FPartial.find("\r\n")) != std::string::npos;) {
      std::string Line = FPartial.substr(0, End);
      FPartial.erase(0, End + 2);
      SentLines.push_back(Line);
      if (Transcript) Transcript->push_back(Line);
      if (!Replies.empty() && (Replies.front().Expect.empty() || Replies.front().Expect == Line)) {
        TReply R = std::move(Replies.front());
        Replies.pop_front();
        for (auto& Chunk : R.Chunks) Serve(std::move(Chunk));
        if (R.CloseAfter) PeerClose();
      } else {
        Unexpected.push_back(Line);
      }
    }
  }
  int Receive(void* Buffer, int Length) override {
    if (Length <= 0 || FState != TSocketState::wsConnected) return 0;
    std::size_t Count = Unread();
    if (Count > static_cast<std::size_t>(Length)) Count = static_cast<std::size_t>(Length);
    if (Count > static_cast<std::size_t>(MaxRead)) Count = static_cast<std::size_t>(MaxRead);
    if (Count == 0) return 0;
    std::memcpy(Buffer, FIncoming.data() + FReadPos, Count);
    FReadPos += Count;
    if (FReadPos == FIncoming.size()) {
      FIncoming.clear();
      FReadPos = 0;
    }
    return static_cast<int>(Count);
  }
  void Close() override {
    ++CloseCalls;
    EndSession();
  }
  void Abort() override {
    ++AbortCalls;
    EndSession();
  }
  TSocketState State() const override { return FState; }
  bool Secure() const override { return FSecure; }
  void StartTls(const std::string& ServerName) override {
    if (FState != TSocketState::wsConnected) throw ESocketException("StartTls: socket not connected");
    if (FSecure || FTlsPending) throw ESocketException("StartTls: TLS already runs");
    TlsStarts.push_back(ServerName);
    SentBeforeTls = Sent.size();
    std::uint16_t Error = TlsError;
    if (Unread() > 0) Error = 12157;
    FTlsPending = true;
    if (TlsStall) return;
    FLoop.Enqueue(FAlive, [this, Error] {
      if (!FTlsPending || FState != TSocketState::wsConnected) return;
      FTlsPending = false;
      if (Error != 0) {
        // A failed handshake ends the session without OnSessionClosed.
        FState = TSocketState::wsClosed;
        FIncoming.clear();
        FReadPos = 0;
        Fire(OnTlsDone, Error);
        return;
      }
      FSecure = true;
      Fire(OnTlsDone, 0);
      for (const auto& Chunk : TlsAfter) Serve(Chunk);
    });
  }
  void ProcessMessages() override {
    ++PumpCalls;
    FLoop.ProcessMessages();
  }
  bool ProcessMessage() override {
    ++PumpCalls;
    return FLoop.DispatchOne();
  }

 private:
  static bool IsDotted(const std::string& S) {
    int Parts = 0, Digits = 0, Value = 0;
    for (const char C : S) {
      if (C == '.') {
        if (Digits == 0) return false;
        ++Parts;
        Digits = Value = 0;
      } else if (C >= '0' && C <= '9') {
        Value = Value * 10 + (C - '0');
        if (++Digits > 3 || Value > 255) return false;
      } else {
        return false;
      }
    }
    return Digits > 0 && Parts == 3;
  }
  void Fire(const TWSocketEvent& Event, std::uint16_t Error) {
    if (Event) Event(this, Error);
  }
  // Offers the unread data; again later while the reader keeps reading.
  void Notify() {
    if (FState != TSocketState::wsConnected || Unread() == 0 || FNotifyQueued) return;
    const std::size_t Before = Unread();
    Fire(OnDataAvailable, 0);
    if (FState == TSocketState::wsConnected && Unread() > 0 && Unread() < Before) {
      FNotifyQueued = true;
      FLoop.Enqueue(FAlive, [this] {
        FNotifyQueued = false;
        Notify();
      });
    }
  }
  void ClosePeer(std::uint16_t Error) {
    if (FState != TSocketState::wsConnected) return;
    if (Unread() > 0) {
      // The data the peer sent before closing is read first, as long as
      // the reader keeps reading it.
      if (FNotifyQueued) {
        PeerClose(Error);
        return;
      }
      const std::size_t Before = Unread();
      Notify();
      if (FState == TSocketState::wsConnected && Unread() > 0 && Unread() < Before) {
        PeerClose(Error);
        return;
      }
    }
    if (FState != TSocketState::wsConnected) return;
    FState = TSocketState::wsClosed;
    FSecure = FTlsPending = false;
    FIncoming.clear();
    FReadPos = 0;
    ++ClosedEvents;
    Fire(OnSessionClosed, Error);
  }
  void EndSession() {
    FSecure = FTlsPending = false;
    if (FState == TSocketState::wsClosed) return;
    const bool WasConnecting = FState == TSocketState::wsConnecting;
    FState = TSocketState::wsClosed;
    FIncoming.clear();
    FReadPos = 0;
    ++ClosedEvents;
    Fire(OnSessionClosed, WasConnecting ? 10004 : 0);
  }

  TManualEventLoop& FLoop;
  std::shared_ptr<bool> FAlive;
  TSocketState FState = TSocketState::wsClosed;
  std::string FIncoming;
  std::size_t FReadPos = 0;
  std::string FPartial;
  bool FLookupPending = false;
  int FLookupId = 0;
  bool FNotifyQueued = false;
  bool FSecure = false;
  bool FTlsPending = false;
};

inline std::unique_ptr<TMessageWindow> TManualEventLoop::CreateMessageWindow(TMessageHandler Handler) {
  return std::make_unique<TManualWindow>(*this, std::move(Handler));
}

inline std::unique_ptr<TWSocket> TManualEventLoop::CreateSocket() {
  auto Socket = std::make_unique<TScriptedSocket>(*this);
  LastSocket = Socket.get();
  return Socket;
}
