// Plain blocking Winsock on loopback for the Windows tests: a listening
// socket with a port of the system's choice, and a send that writes all.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace TestNet {

// A listening socket on 127.0.0.1 with a port of the system's choice.
class TListener {
 public:
  explicit TListener(int Backlog = 4) {
    WSADATA Data;
    WSAStartup(MAKEWORD(2, 2), &Data);
    FSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr));
    listen(FSocket, Backlog);
    int Len = sizeof(Addr);
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len);
    FPort = ntohs(Addr.sin_port);
  }
  ~TListener() { closesocket(FSocket); }
  TListener(const TListener&) = delete;
  TListener& operator=(const TListener&) = delete;

  SOCKET Handle() const { return FSocket; }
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

// A port on 127.0.0.1 where nobody listens (any more).
inline std::string DeadPort() {
  TListener Gone;
  return Gone.PortText();
}

}  // namespace TestNet
