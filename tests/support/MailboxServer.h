// A scripted POP3 server on 127.0.0.1 for the main window's tests, on a
// thread of its own, serving one connection after another from a mailbox
// of whole messages. DELE marks a message; QUIT removes the marked ones and
// answers, as a real server does, so a session that ends otherwise deletes
// nothing. Every command line is recorded per session; one exact line can
// be refused with "-ERR" or answered by closing the connection, and the
// reply to one can be held back until released (or for a while). CAPA is
// refused unless capabilities are given; UIDL and the multi-line LIST are
// answered, and can be made to contradict STAT for the fast check's tests.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/Loopback.h"

namespace TestMail {

using TLines = std::vector<std::string>;

// A message of the mailbox: its whole text, lines ending in CR LF, and the
// size that STAT and LIST give for it.
struct TMessage {
  std::string Text;
  std::size_t Size;
  std::string Uid = {};  // UIDL's id; empty: one made of the text
};

// How the listings contradict the rest, for the fast check's tests.
enum class TListingFault { None, UidTwice, ListShort, UidlShort };

class TMailboxServer {
 public:
  TMailboxServer() : FListener(8), FPort(FListener.PortText()) { FThread = std::thread([this] { Serve(); }); }
  ~TMailboxServer() {
    {
      std::lock_guard<std::mutex> L(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TMailboxServer(const TMailboxServer&) = delete;
  TMailboxServer& operator=(const TMailboxServer&) = delete;

  const std::string& Port() const { return FPort; }

  // Whole messages, each of its own length.
  void SetMessages(const std::vector<std::string>& Messages) {
    std::lock_guard<std::mutex> L(FMutex);
    FMessages.clear();
    for (const auto& M : Messages) FMessages.push_back({M, M.size()});
  }
  // Messages whose sizes are given.
  void SetMessages(std::initializer_list<TMessage> Messages) {
    std::lock_guard<std::mutex> L(FMutex);
    FMessages = Messages;
  }
  // Messages as they stand: text, size and unique id.
  void SetMessagesFrom(const std::vector<TMessage>& Messages) {
    std::lock_guard<std::mutex> L(FMutex);
    FMessages = Messages;
  }
  // The texts of the mailbox now (after the deletions of any QUIT).
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> L(FMutex);
    std::vector<std::string> Texts;
    for (const auto& M : FMessages) Texts.push_back(M.Text);
    return Texts;
  }
  // The lines CAPA lists (each with CR LF); empty: CAPA is refused.
  void SetCapabilities(std::string Lines) {
    std::lock_guard<std::mutex> L(FMutex);
    FCapabilities = std::move(Lines);
  }
  void SetListingFault(TListingFault Fault) {
    std::lock_guard<std::mutex> L(FMutex);
    FFault = Fault;
  }
  // Line is answered with "-ERR".
  void RefuseOn(std::string Line) {
    std::lock_guard<std::mutex> L(FMutex);
    FRefuse = std::move(Line);
  }
  // The connection is closed instead of answering Line.
  void DropOn(std::string Line) {
    std::lock_guard<std::mutex> L(FMutex);
    FDrop = std::move(Line);
  }
  // The next time Line arrives its reply waits for Release, or for AutoMs
  // milliseconds when that is not 0.
  void HoldOn(std::string Line, DWORD AutoMs = 0) {
    std::lock_guard<std::mutex> L(FMutex);
    FHoldOn = std::move(Line);
    FHoldMs = AutoMs;
  }
  bool Holding() const {
    std::lock_guard<std::mutex> L(FMutex);
    return FHolding;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> L(FMutex);
      FReleased = true;
    }
    FWake.notify_all();
  }
  // The command lines of every session so far, one list per connection.
  std::vector<TLines> Sessions() const {
    std::lock_guard<std::mutex> L(FMutex);
    return FSessions;
  }
  TLines LastSession() const {
    std::lock_guard<std::mutex> L(FMutex);
    return FSessions.empty() ? TLines{} : FSessions.back();
  }
  int Connections() const {
    std::lock_guard<std::mutex> L(FMutex);
    return static_cast<int>(FSessions.size());
  }

 private:
  bool Stopping() {
    std::lock_guard<std::mutex> L(FMutex);
    return FStop;
  }

  void Serve() {
    while (!Stopping()) {
      fd_set Read;
      FD_ZERO(&Read);
      FD_SET(FListener.Handle(), &Read);
      timeval Wait{0, 20000};
      if (select(0, &Read, nullptr, nullptr, &Wait) != 1) continue;
      SOCKET Peer = accept(FListener.Handle(), nullptr, nullptr);
      if (Peer == INVALID_SOCKET) continue;
      {
        std::lock_guard<std::mutex> L(FMutex);
        FSessions.emplace_back();
      }
      Session(Peer);
      closesocket(Peer);
    }
  }

  // Reads one line; false when the peer closed or the server stops.
  bool ReadLine(SOCKET S, std::string& Buffer, std::string& Line) {
    for (;;) {
      const auto End = Buffer.find("\r\n");
      if (End != std::string::npos) {
        Line = Buffer.substr(0, End);
        Buffer.erase(0, End + 2);
        return true;
      }
      if (Stopping()) return false;
      fd_set Read;
      FD_ZERO(&Read);
      FD_SET(S, &Read);
      timeval Wait{0, 20000};
      if (select(0, &Read, nullptr, nullptr, &Wait) != 1) continue;
      char Chunk[4096];
      const int N = recv(S, Chunk, sizeof(Chunk), 0);
      if (N <= 0) return false;
      Buffer.append(Chunk, static_cast<std::size_t>(N));
    }
  }

  // Waits as HoldOn asked; false when the server stops meanwhile.
  bool Hold(std::unique_lock<std::mutex>& L) {
    FHolding = true;
    FReleased = false;
    const auto Done = [this] { return FReleased || FStop; };
    if (FHoldMs) FWake.wait_for(L, std::chrono::milliseconds(FHoldMs), Done);
    else FWake.wait(L, Done);
    FHolding = false;
    FHoldOn.clear();
    return !FStop;
  }

  // A multi-line body, dot-stuffed, ended by "." alone.
  static std::string Body(const std::string& Text) {
    std::string Out;
    std::size_t Pos = 0;
    while (Pos < Text.size()) {
      std::size_t End = Text.find("\r\n", Pos);
      const std::string Line = Text.substr(Pos, End == std::string::npos ? std::string::npos : End - Pos);
      Out += (Line.starts_with(".") ? "." : "") + Line + "\r\n";
      if (End == std::string::npos) break;
      Pos = End + 2;
    }
    return Out + ".\r\n";
  }

  static std::string UidOf(const TMessage& M) {
    return M.Uid.empty() ? "h" + std::to_string(std::hash<std::string>{}(M.Text)) : M.Uid;
  }

  std::string Reply(const std::string& Line, std::set<int>& Marked) {
    if (Line == FRefuse) return "-ERR refused\r\n";
    const auto Space = Line.find(' ');
    const std::string Verb = Line.substr(0, Space);
    const int N = Space == std::string::npos ? 0 : std::atoi(Line.c_str() + Space + 1);
    const bool Known = N >= 1 && N <= static_cast<int>(FMessages.size()) && !Marked.count(N);
    const TMessage* M = Known ? &FMessages[static_cast<std::size_t>(N - 1)] : nullptr;
    if (Verb == "USER" || Verb == "PASS") return "+OK\r\n";
    if (Verb == "STAT") {
      std::size_t Total = 0;
      for (const auto& Each : FMessages) Total += Each.Size;
      return "+OK " + std::to_string(FMessages.size()) + " " + std::to_string(Total) + "\r\n";
    }
    if (Verb == "LIST" && M) return "+OK " + std::to_string(N) + " " + std::to_string(M->Size) + "\r\n";
    if (Verb == "UIDL" && M) return "+OK " + std::to_string(N) + " " + UidOf(*M) + "\r\n";
    if (Verb == "CAPA" && !FCapabilities.empty()) return "+OK\r\n" + FCapabilities + ".\r\n";
    if ((Verb == "LIST" || Verb == "UIDL") && Space == std::string::npos) {
      const bool Uidl = Verb == "UIDL";
      std::string Out = "+OK\r\n";
      int Last = static_cast<int>(FMessages.size());
      if ((FFault == TListingFault::ListShort && !Uidl) || (FFault == TListingFault::UidlShort && Uidl)) --Last;
      for (int I = 1; I <= Last; ++I) {
        if (Marked.count(I)) continue;
        const TMessage& Each = FMessages[static_cast<std::size_t>(I - 1)];
        std::string Value = Uidl ? UidOf(Each) : std::to_string(Each.Size);
        if (Uidl && FFault == TListingFault::UidTwice && I == 2) Value = UidOf(FMessages[0]);
        Out += std::to_string(I) + " " + Value + "\r\n";
      }
      return Out + ".\r\n";
    }
    if (Verb == "TOP" && M) {
      const auto Blank = M->Text.find("\r\n\r\n");
      return "+OK\r\n" + Body(Blank == std::string::npos ? M->Text : M->Text.substr(0, Blank + 4));
    }
    if (Verb == "RETR" && M) return "+OK\r\n" + Body(M->Text);
    if (Verb == "DELE" && M) {
      Marked.insert(N);
      return "+OK marked\r\n";
    }
    if (Verb == "QUIT") {
      for (auto It = Marked.rbegin(); It != Marked.rend(); ++It) FMessages.erase(FMessages.begin() + (*It - 1));
      return "+OK bye\r\n";
    }
    return "-ERR no such message\r\n";
  }

  void Session(SOCKET Peer) {
    TestNet::SendAll(Peer, "+OK mailbox ready\r\n");
    std::string Buffer, Line;
    std::set<int> Marked;
    while (ReadLine(Peer, Buffer, Line)) {
      std::string Answer;
      {
        std::unique_lock<std::mutex> L(FMutex);
        FSessions.back().push_back(Line);
        if (!FHoldOn.empty() && Line == FHoldOn && !Hold(L)) return;
        if (Line == FDrop) return;
        Answer = Reply(Line, Marked);
      }
      TestNet::SendAll(Peer, Answer);
      if (Line == "QUIT") return;
    }
  }

  TestNet::TListener FListener;
  const std::string FPort;
  std::thread FThread;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::vector<TMessage> FMessages;
  std::string FRefuse, FDrop, FHoldOn, FCapabilities;
  TListingFault FFault = TListingFault::None;
  DWORD FHoldMs = 0;
  bool FHolding = false, FReleased = false;
  std::vector<TLines> FSessions;
};

}  // namespace TestMail
