// A POP3 server on 127.0.0.1 for the message commands' tests, on a thread of
// its own, serving one connection after another from a mailbox of whole
// messages. DELE marks a message; QUIT removes the marked ones and answers,
// as a real server does, so a session that ends otherwise deletes nothing.
// Every command line is recorded per session; one exact line can be refused
// with "-ERR" or answered by closing the connection, and one can be held
// back until released.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TestMail {

using TLines = std::vector<std::string>;

class TMailboxServer {
 public:
  TMailboxServer() {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    FListener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListener, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr));
    listen(FListener, 8);
    int Len = sizeof(Addr);
    getsockname(FListener, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = std::to_string(ntohs(Addr.sin_port));
    FThread = std::thread([this] { Serve(); });
  }
  ~TMailboxServer() {
    {
      std::lock_guard<std::mutex> L(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
    closesocket(FListener);
  }
  TMailboxServer(const TMailboxServer&) = delete;
  TMailboxServer& operator=(const TMailboxServer&) = delete;

  const std::string& Port() const { return FPort; }

  // Whole messages, lines ending in CR LF.
  void SetMessages(std::vector<std::string> Messages) {
    std::lock_guard<std::mutex> L(FMutex);
    FMessages = std::move(Messages);
  }
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> L(FMutex);
    return FMessages;
  }
  void RefuseOn(std::string Line) {
    std::lock_guard<std::mutex> L(FMutex);
    FRefuse = std::move(Line);
  }
  // The connection is closed instead of answering Line.
  void DropOn(std::string Line) {
    std::lock_guard<std::mutex> L(FMutex);
    FDrop = std::move(Line);
  }
  // The reply to Line waits until Release.
  void HoldOn(std::string Line) {
    std::lock_guard<std::mutex> L(FMutex);
    FHoldOn = std::move(Line);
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
      FD_SET(FListener, &Read);
      timeval Wait{0, 20000};
      if (select(0, &Read, nullptr, nullptr, &Wait) != 1) continue;
      SOCKET Peer = accept(FListener, nullptr, nullptr);
      if (Peer == INVALID_SOCKET) continue;
      {
        std::lock_guard<std::mutex> L(FMutex);
        FSessions.emplace_back();
      }
      Session(Peer);
      closesocket(Peer);
    }
  }

  static void Send(SOCKET S, const std::string& Data) {
    std::size_t Done = 0;
    while (Done < Data.size()) {
      const int N = send(S, Data.data() + Done, static_cast<int>(Data.size() - Done), 0);
      if (N <= 0) return;
      Done += static_cast<std::size_t>(N);
    }
  }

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

  std::string Reply(const std::string& Line, std::set<int>& Marked) {
    if (Line == FRefuse) return "-ERR refused\r\n";
    const auto Space = Line.find(' ');
    const std::string Verb = Line.substr(0, Space);
    const int N = Space == std::string::npos ? 0 : std::atoi(Line.c_str() + Space + 1);
    const bool Known = N >= 1 && N <= static_cast<int>(FMessages.size()) && !Marked.count(N);
    const std::string Text = Known ? FMessages[static_cast<std::size_t>(N - 1)] : std::string();
    if (Verb == "USER" || Verb == "PASS") return "+OK\r\n";
    if (Verb == "STAT") {
      std::size_t Total = 0;
      for (const auto& M : FMessages) Total += M.size();
      return "+OK " + std::to_string(FMessages.size()) + " " + std::to_string(Total) + "\r\n";
    }
    if (Verb == "LIST" && Known) return "+OK " + std::to_string(N) + " " + std::to_string(Text.size()) + "\r\n";
    if (Verb == "TOP" && Known) {
      const auto Blank = Text.find("\r\n\r\n");
      return "+OK\r\n" + Body(Blank == std::string::npos ? Text : Text.substr(0, Blank + 4));
    }
    if (Verb == "RETR" && Known) return "+OK\r\n" + Body(Text);
    if (Verb == "DELE" && Known) {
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
    Send(Peer, "+OK mailbox ready\r\n");
    std::string Buffer, Line;
    std::set<int> Marked;
    while (ReadLine(Peer, Buffer, Line)) {
      std::string Answer;
      {
        std::unique_lock<std::mutex> L(FMutex);
        FSessions.back().push_back(Line);
        if (!FHoldOn.empty() && Line == FHoldOn) {
          FHolding = true;
          FReleased = false;
          FWake.wait(L, [this] { return FReleased || FStop; });
          FHolding = false;
          FHoldOn.clear();
          if (FStop) return;
        }
        if (Line == FDrop) return;
        Answer = Reply(Line, Marked);
      }
      Send(Peer, Answer);
      if (Line == "QUIT") return;
    }
  }

  SOCKET FListener = INVALID_SOCKET;
  std::string FPort;
  std::thread FThread;
  mutable std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::vector<std::string> FMessages;
  std::string FRefuse, FDrop, FHoldOn;
  bool FHolding = false, FReleased = false;
  std::vector<TLines> FSessions;
};

}  // namespace TestMail
