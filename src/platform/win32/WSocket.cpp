// TWSocket on Winsock 2 with WSAAsyncSelect notifications.
#include "platform/win32/WSocket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>

#include "platform/AsciiCase.h"

namespace Platform {

namespace {

// Messages of the socket's own window. The first three belong to a session
// and are dropped from the queue when it ends.
constexpr UINT WM_SOCKET_NOTIFY = WM_USER + 1;          // WSAAsyncSelect; WParam the SOCKET
constexpr UINT WM_SOCKET_OFFER = WM_USER + 2;           // offer held bytes again; WParam the session
constexpr UINT WM_SOCKET_SENT = WM_USER + 3;            // all data went out; WParam the session
constexpr UINT WM_SOCKET_LOOKUP_FAILED = WM_USER + 10;  // WParam the lookup, LParam the error

constexpr std::uint16_t Code(int Error) { return static_cast<std::uint16_t>(Error); }

bool ParseDotted(const std::string& Text, in_addr& Address) {
  return !Text.empty() && inet_pton(AF_INET, Text.c_str(), &Address) == 1;
}

std::string Dotted(const in_addr& Address) {
  char Text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &Address, Text, sizeof(Text));
  return Text;
}

// A decimal port, or a service name the system knows (the two POP3 names
// also when its services file does not).
u_short ParsePort(const std::string& Port) {
  if (!Port.empty() && Port.size() <= 5 && Port.find_first_not_of("0123456789") == std::string::npos) {
    const unsigned long Value = std::stoul(Port);
    if (Value >= 1 && Value <= 65535) return static_cast<u_short>(Value);
  } else if (!Port.empty()) {
    if (const servent* Service = getservbyname(Port.c_str(), "tcp")) return ntohs(Service->s_port);
    if (SameAsciiText(Port, "pop3")) return 110;
    if (SameAsciiText(Port, "pop3s")) return 995;
  }
  throw ESocketException("Cannot convert port '" + Port + "'");
}

}  // namespace

TWSocketWin32::TWSocketWin32(TWin32EventLoop& Loop) : FLoop(Loop), FWindow(CreateMessageOnlyWindow(*this)) {}

TWSocketWin32::~TWSocketWin32() {
  if (FLookup) FLookup->Owner = nullptr;
  if (FSocket) EndSession(true, false, 0);
}

// ---- Lookup -------------------------------------------------------------

void TWSocketWin32::DnsLookup(const std::string& HostName) {
  if (HostName.empty()) throw ESocketException("DNS lookup: no host name");
  if (FLookupId) throw ESocketException("DNS lookup already running");
  in_addr Address;
  if (ParseDotted(HostName, Address)) {
    DnsResult = Dotted(Address);
    if (OnDnsLookupDone) OnDnsLookupDone(this, 0);
    return;
  }
  if (++FLookupCounter == 0) ++FLookupCounter;
  const std::uint32_t Id = FLookupCounter;
  FLookupId = Id;
  int Error = 0;
  FLookup = FLoop.StartLookup(HostName.c_str(), *this, Error);
  // The failure is reported from the dispatch, like any lookup's result.
  if (!FLookup) PostMessageW(FWindow.Get(), WM_SOCKET_LOOKUP_FAILED, Id, Error);
}

void TWSocketWin32::CancelDnsLookup() {
  if (!FLookupId) return;
  // The system's lookup runs on and its completion frees the record; only
  // its answer is no longer ours.
  if (FLookup) FLookup->Owner = nullptr;
  FLookup = nullptr;
  FLookupId = 0;
  if (OnDnsLookupDone) OnDnsLookupDone(this, Code(WSAEINTR));
}

void TWSocketWin32::LookupDone(TLookupRecord& Record, int Error) {
  if (&Record != FLookup) return;
  FLookup = nullptr;
  FLookupId = 0;
  if (Error == 0) {
    const auto* Host = reinterpret_cast<const hostent*>(Record.Buffer);
    if (Host->h_addrtype == AF_INET && Host->h_length == sizeof(in_addr) && Host->h_addr_list && Host->h_addr_list[0]) {
      in_addr Address;
      std::memcpy(&Address, Host->h_addr_list[0], sizeof(Address));
      DnsResult = Dotted(Address);
    } else {
      Error = WSANO_DATA;
    }
  }
  if (OnDnsLookupDone) OnDnsLookupDone(this, Code(Error));
}

// ---- Connect --------------------------------------------------------------

void TWSocketWin32::Connect() {
  if (FState != TSocketState::wsClosed) throw ESocketException("Connect: socket is not closed");
  if (!SameAsciiText(Proto, "tcp")) throw ESocketException("Connect: unsupported protocol '" + Proto + "'");
  in_addr Address;
  if (!ParseDotted(Addr, Address)) throw ESocketException("Connect: invalid address '" + Addr + "'");
  sockaddr_in Peer{};
  Peer.sin_family = AF_INET;
  Peer.sin_addr = Address;
  Peer.sin_port = htons(ParsePort(Port));

  const SOCKET Handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (Handle == INVALID_SOCKET)
    throw ESocketException("Cannot create a socket: " + WSocketErrorDesc(WSAGetLastError()));
  FSocket.Reset(Handle);
  ++FSession;
  FReceived.Clear();
  FPeerEnded = false;
  FSendQueue.clear();
  FSendStart = 0;
  if (WSAAsyncSelect(Handle, FWindow.Get(), WM_SOCKET_NOTIFY, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE) != 0) {
    const int Error = WSAGetLastError();
    FSocket.Reset();
    throw ESocketException("Cannot select socket events: " + WSocketErrorDesc(Error));
  }
  // Commands are single writes that wait for their reply: Nagle only adds delay.
  const BOOL NoDelay = TRUE;
  setsockopt(Handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&NoDelay), sizeof(NoDelay));
  FState = TSocketState::wsConnecting;
  if (connect(Handle, reinterpret_cast<const sockaddr*>(&Peer), sizeof(Peer)) != 0) {
    const int Error = WSAGetLastError();
    if (Error != WSAEWOULDBLOCK)
      PostMessageW(FWindow.Get(), WM_SOCKET_NOTIFY, Handle, WSAMAKESELECTREPLY(FD_CONNECT, Error));
  }
  // A connect that completed at once still gets its FD_CONNECT.
}

void TWSocketWin32::ConnectDone(int Error) {
  if (Error != 0) {
    // No session was opened: nothing to report as closed.
    EndSession(true, false, Error);
    if (OnSessionConnected) OnSessionConnected(this, Code(Error));
    return;
  }
  FState = TSocketState::wsConnected;
  if (OnSessionConnected) OnSessionConnected(this, 0);
}

// ---- Notifications --------------------------------------------------------

bool TWSocketWin32::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  Result = 0;
  switch (Msg) {
    case WM_SOCKET_NOTIFY:
      // Socket values are reused: a notification for a handle that is not
      // ours any more is stale.
      if (FSocket && static_cast<SOCKET>(WParam) == FSocket.Get())
        SocketEvent(WSAGETSELECTEVENT(LParam), WSAGETSELECTERROR(LParam));
      return true;
    case WM_SOCKET_OFFER:
      FOfferPosted = false;
      if (WParam == FSession && FState == TSocketState::wsConnected) {
        if (FPeerEnded) PeerClosed(0);
        else DataEvent();
      }
      return true;
    case WM_SOCKET_SENT:
      if (WParam == FSession && FState == TSocketState::wsConnected && FSendQueue.empty() && OnDataSent)
        OnDataSent(this, 0);
      return true;
    case WM_SOCKET_LOOKUP_FAILED:
      if (WParam == FLookupId && !FLookup) {
        FLookupId = 0;
        if (OnDnsLookupDone) OnDnsLookupDone(this, Code(static_cast<int>(LParam)));
      }
      return true;
    default: return false;
  }
}

void TWSocketWin32::SocketEvent(WORD Event, int Error) {
  switch (Event) {
    case FD_CONNECT:
      if (FState == TSocketState::wsConnecting) ConnectDone(Error);
      return;
    case FD_READ:
    case FD_WRITE:
      if (FState != TSocketState::wsConnected) return;
      if (Error != 0) PeerClosed(Error);
      else if (Event == FD_READ) DataEvent();
      else FlushSendQueue();
      return;
    case FD_CLOSE:
      // What the peer sent before closing is still offered first.
      if (FState == TSocketState::wsConnected) PeerClosed(Error);
      return;
    default: return;
  }
}

// ---- Receiving ------------------------------------------------------------

int TWSocketWin32::ReadChunk(int& Error) {
  Error = 0;
  // The buffer grows only when the unread rest fills most of it (only
  // while draining a closed stream).
  FReceived.Reserve(ChunkSize / 4, ChunkSize);
  const int Room = static_cast<int>(FReceived.RoomSize());
  const int Count = recv(FSocket.Get(), FReceived.Room(), Room, 0);
  if (Count > 0) {
    FReceived.Added(static_cast<std::size_t>(Count));
    return Count;
  }
  if (Count == 0) {
    FPeerEnded = true;
    return 0;
  }
  Error = WSAGetLastError();
  if (Error == WSAEWOULDBLOCK) Error = 0;
  return -1;
}

int TWSocketWin32::Receive(void* Buffer, int Length) {
  if (Length <= 0 || FState != TSocketState::wsConnected) return 0;
  if (Held() == 0 && !FPeerEnded) {
    int Error = 0;
    if (static_cast<std::size_t>(Length) >= ChunkSize) {
      // A large request goes straight into the caller's buffer.
      const int Count = recv(FSocket.Get(), static_cast<char*>(Buffer), Length, 0);
      if (Count > 0) {
        FDelivered += static_cast<std::uint64_t>(Count);
        return Count;
      }
      if (Count == 0) FPeerEnded = true;
    } else {
      ReadChunk(Error);
    }
    if (FPeerEnded && !FOfferPosted) {
      // The end of the stream: the close is reported from the dispatch.
      FOfferPosted = PostMessageW(FWindow.Get(), WM_SOCKET_OFFER, FSession, 0) != 0;
    }
  }
  const std::size_t Count = FReceived.Take(Buffer, static_cast<std::size_t>(Length));
  if (Count == 0) return 0;
  FDelivered += Count;
  return static_cast<int>(Count);
}

bool TWSocketWin32::OfferHeldData(std::uint32_t Session) {
  while (Held() > 0) {
    const std::uint64_t Before = FDelivered;
    if (OnDataAvailable) OnDataAvailable(this, 0);
    if (FSession != Session || FState != TSocketState::wsConnected) return false;
    if (FDelivered == Before) {
      // The owner left the bytes unread: offer them again later.
      if (!FPeerEnded && !FOfferPosted) FOfferPosted = PostMessageW(FWindow.Get(), WM_SOCKET_OFFER, FSession, 0) != 0;
      return true;
    }
  }
  return true;
}

void TWSocketWin32::DataEvent() {
  const std::uint32_t Session = FSession;
  if (Held() == 0) {
    int Error = 0;
    const int Count = ReadChunk(Error);
    if (Count == 0) {
      PeerClosed(0);
      return;
    }
    if (Count < 0) {
      if (Error != 0) PeerClosed(Error);
      return;
    }
  }
  if (!OfferHeldData(Session)) return;
  if (FPeerEnded && FState == TSocketState::wsConnected && FSession == Session) PeerClosed(0);
}

void TWSocketWin32::PeerClosed(int Error) {
  const std::uint32_t Session = FSession;
  // Read what is left: after the close nothing more will be announced.
  int ReadError = 0;
  while (!FPeerEnded && ReadChunk(ReadError) > 0) {
  }
  if (Error == 0) Error = ReadError;
  if (!OfferHeldData(Session)) return;
  if (FSession != Session || FState != TSocketState::wsConnected) return;
  EndSession(false, true, Error);
}

// ---- Sending --------------------------------------------------------------

void TWSocketWin32::SendStr(const std::string& Data) {
  if (FState != TSocketState::wsConnected) throw ESocketException("Send: socket is not connected");
  if (Data.empty()) return;
  const bool WasIdle = FSendStart == FSendQueue.size();
  if (WasIdle) {
    FSendQueue.clear();
    FSendStart = 0;
  }
  FSendQueue.append(Data);
  if (!WasIdle) return;  // FD_WRITE goes on with the queue
  if (TrySend() && OnDataSent) PostMessageW(FWindow.Get(), WM_SOCKET_SENT, FSession, 0);
}

bool TWSocketWin32::TrySend() {
  // Sends until the network takes no more: only a send that would block
  // makes the system announce FD_WRITE again.
  while (FSendStart < FSendQueue.size()) {
    const int Count =
        send(FSocket.Get(), FSendQueue.data() + FSendStart, static_cast<int>(FSendQueue.size() - FSendStart), 0);
    if (Count <= 0) {
      const int Error = WSAGetLastError();
      // A failure is reported as the session breaking, from the dispatch.
      if (Error != WSAEWOULDBLOCK)
        PostMessageW(FWindow.Get(), WM_SOCKET_NOTIFY, FSocket.Get(), WSAMAKESELECTREPLY(FD_CLOSE, Error));
      return false;
    }
    FSendStart += static_cast<std::size_t>(Count);
  }
  FSendQueue.clear();
  FSendStart = 0;
  return true;
}

void TWSocketWin32::FlushSendQueue() {
  if (FSendStart == FSendQueue.size()) return;  // nothing was waiting
  if (TrySend() && OnDataSent) OnDataSent(this, 0);
}

// ---- Closing --------------------------------------------------------------

void TWSocketWin32::EndSession(bool Hard, bool Report, int Error) {
  const SOCKET Handle = FSocket.Get();
  if (Hard) {
    const linger Linger{1, 0};  // reset, drop what is unsent
    setsockopt(Handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&Linger), sizeof(Linger));
  } else if (FState == TSocketState::wsConnected) {
    // Hand over what is still queued, as far as the network takes it now,
    // then tell the peer we are done; the system finishes the close.
    if (FSendStart < FSendQueue.size())
      send(Handle, FSendQueue.data() + FSendStart, static_cast<int>(FSendQueue.size() - FSendStart), 0);
    shutdown(Handle, SD_SEND);
  }
  WSAAsyncSelect(Handle, FWindow.Get(), 0, 0);
  FSocket.Reset();
  FState = TSocketState::wsClosed;
  FReceived.Clear();
  FPeerEnded = false;
  FSendQueue.clear();
  FSendStart = 0;
  // Whatever this session had queued is stale now.
  MSG Stale;
  while (PeekMessageW(&Stale, FWindow.Get(), WM_SOCKET_NOTIFY, WM_SOCKET_SENT, PM_REMOVE | PM_NOYIELD)) {
  }
  FOfferPosted = false;
  if (Report && OnSessionClosed) OnSessionClosed(this, Code(Error));
}

void TWSocketWin32::Close() {
  if (FState == TSocketState::wsClosed) return;
  EndSession(false, true, FState == TSocketState::wsConnecting ? WSAEINTR : 0);
}

void TWSocketWin32::Abort() {
  if (FState == TSocketState::wsClosed) return;
  EndSession(true, true, FState == TSocketState::wsConnecting ? WSAEINTR : 0);
}

// ---- Message pump ---------------------------------------------------------

void TWSocketWin32::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

bool TWSocketWin32::ProcessMessage() {
  MSG Message;
  if (!PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) return false;
  if (Message.message == WM_QUIT) {
    FQuitReceived = true;
    return true;
  }
  TranslateMessage(&Message);
  DispatchMessageW(&Message);
  return true;
}

}  // namespace Platform
