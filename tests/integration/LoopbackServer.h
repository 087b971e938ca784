// Helpers of the Windows socket tests: a plain blocking Winsock server on
// loopback, run on the test's own thread, and a pump that dispatches the
// thread's messages until a condition holds.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/EventLoop.h"

namespace TestNet {

// Dispatches messages until Done() holds or TimeoutMs passes; returns Done().
inline bool PumpUntil(Platform::TWin32EventLoop& Loop, const std::function<bool()>& Done,
                      DWORD TimeoutMs = 5000) {
  const DWORD Start = GetTickCount();
  for (;;) {
    Loop.ProcessMessages();
    if (Done()) return true;
    if (GetTickCount() - Start > TimeoutMs) return false;
    Loop.WaitForMessage(20);
  }
}

// Dispatches whatever arrives during Ms milliseconds.
inline void PumpFor(Platform::TWin32EventLoop& Loop, DWORD Ms) {
  PumpUntil(Loop, [] { return false; }, Ms);
}

// A listening socket on 127.0.0.1 with a port of the system's choice.
class TListener {
 public:
  TListener() {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    FSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr));
    listen(FSocket, 4);
    int Len = sizeof(Addr);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
  }
  ~TListener() { closesocket(FSocket); }
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  std::uint16_t Port() const { return FPort; }
  std::string PortText() const { return std::to_string(FPort); }

  // Blocks until a client connects (it already has when the client's
  // connect call returned, on loopback); receives time out after 5 s.
  SOCKET Accept() const {
    SOCKET Peer = accept(FSocket, nullptr, nullptr);
    const DWORD Timeout = 5000;
    setsockopt(Peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&Timeout), sizeof(Timeout));
    return Peer;
  }

 private:
  SOCKET FSocket = INVALID_SOCKET;
  std::uint16_t FPort = 0;
};

inline void SendAll(SOCKET S, const std::string& Data) {
  std::size_t Done = 0;
  while (Done < Data.size()) {
    const int N = send(S, Data.data() + Done, static_cast<int>(Data.size() - Done), 0);
    if (N <= 0) return;
    Done += static_cast<std::size_t>(N);
  }
}

// Reads exactly Count bytes (fewer when the peer closes or 5 s pass).
inline std::string RecvCount(SOCKET S, std::size_t Count) {
  std::string Out;
  char Buf[65536];
  while (Out.size() < Count) {
    const int N = recv(S, Buf, static_cast<int>(std::min(sizeof(Buf), Count - Out.size())), 0);
    if (N <= 0) break;
    Out.append(Buf, static_cast<std::size_t>(N));
  }
  return Out;
}

// Reads until the peer closes (or 5 s pass without data).
inline std::string RecvToEnd(SOCKET S) {
  std::string Out;
  char Buf[65536];
  for (;;) {
    const int N = recv(S, Buf, sizeof(Buf), 0);
    if (N <= 0) break;
    Out.append(Buf, static_cast<std::size_t>(N));
  }
  return Out;
}

// A host name that no resolver can hold (a label over 63 bytes): the lookup
// fails locally, without asking any name server.
inline std::string UnknownHost() { return std::string(64, 'a') + ".invalid"; }

}  // namespace TestNet
