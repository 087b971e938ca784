// The socket contract against the Win32 socket (the one the loop makes, TLS
// wrapper included) and a plain server on loopback in the test's thread.
#include <memory>
#include <string>

#include "integration/LoopbackServer.h"
#include "platform/win32/EventLoop.h"
#include "support/SocketContract.h"

namespace {

// Gives the typed socket contract its hooks: the loop makes the socket under test once, in the
// constructor, and its peer is a plain SOCKET taken from the listener. Listen or Refuse first aims
// the socket at a live or a dead port. Accept needs an earlier Listen, and PeerSend and
// PeerReceive an earlier Accept.
class TWin32Backend {
 public:
  TWin32Backend() : FSocket(FLoop.CreateSocket()) {}
  ~TWin32Backend() {
    FSocket.reset();
    ClosePeer();
  }
  TWSocket& Socket() { return *FSocket; }
  void Pump() { TestNet::PumpFor(FLoop, 100); }
  template <typename TDone>
  bool PumpUntil(TDone Done) {
    return TestNet::PumpUntil(FLoop, Done);
  }
  void Listen() {
    ClosePeer();
    FListener = std::make_unique<TestNet::TListener>();
    FSocket->Addr = "127.0.0.1";
    FSocket->Port = FListener->PortText();
  }
  void Refuse() {
    FSocket->Addr = "127.0.0.1";
    FSocket->Port = TestNet::DeadPort();
  }
  void Accept() { FPeer = FListener->Accept(); }
  void PeerSend(const std::string& Bytes) { TestNet::SendAll(FPeer, Bytes); }
  void PeerClose() { ClosePeer(); }
  std::string PeerReceive(std::size_t Count) { return TestNet::RecvCount(FPeer, Count); }
  std::string LookupName() const { return "localhost"; }
  void Destroy() { FSocket.reset(); }

 private:
  void ClosePeer() {
    if (FPeer != INVALID_SOCKET) closesocket(FPeer);
    // Marks the handle as gone, so PeerClose followed by the destructor or Listen does not close
    // it twice.
    FPeer = INVALID_SOCKET;
  }

  // Must stay declared ahead of FSocket, whose initializer calls it.
  Platform::TWin32EventLoop FLoop;
  std::unique_ptr<TWSocket> FSocket;
  std::unique_ptr<TestNet::TListener> FListener;
  SOCKET FPeer = INVALID_SOCKET;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SocketContract, TWin32Backend);

}  // namespace
