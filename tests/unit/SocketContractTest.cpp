// The socket contract against the scripted socket of the portable tests.
#include <memory>
#include <string>

#include "support/ScriptedSocket.h"
#include "support/SocketContract.h"

namespace {

// Adapts the scripted socket to the operations SocketContract calls, with the test itself playing
// the peer.
class TScriptedBackend {
 public:
  // Without a greeting, the socket receives only what PeerSend serves.
  TScriptedBackend() : FSocket(std::make_unique<TScriptedSocket>(FLoop)) { FSocket->Greeting.clear(); }
  TScriptedSocket& Socket() { return *FSocket; }
  void Pump() { FLoop.ProcessMessages(); }
  template <typename TDone>
  bool PumpUntil(TDone Done) {
    // The bound turns a condition that never comes true into a false result instead of a hang.
    for (int I = 0; I < 100 && !Done(); ++I) FLoop.ProcessMessages();
    return Done();
  }
  void Listen() {
    FSocket->Addr = "192.0.2.10";
    FSocket->Port = "110";
    FSocket->ConnectError = 0;
  }
  void Refuse() {
    Listen();
    FSocket->ConnectError = 10061;
  }
  void Accept() {}
  void PeerSend(const std::string& Bytes) { FSocket->Serve(Bytes); }
  void PeerClose() {
    if (FSocket) FSocket->PeerClose();
  }
  // FTaken marks how much of Sent was already handed out: after "abcd", asking for 3 and then 3
  // gives "abc" and "d".
  std::string PeerReceive(std::size_t Count) {
    const std::string Out = FSocket->Sent.substr(FTaken, Count);
    FTaken += Out.size();
    return Out;
  }
  std::string LookupName() const { return "pop.example.net"; }
  void Destroy() { FSocket.reset(); }

 private:
  // Declared before FSocket, so the loop outlives the socket built on it.
  TManualEventLoop FLoop;
  std::unique_ptr<TScriptedSocket> FSocket;
  std::size_t FTaken = 0;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Scripted, SocketContract, TScriptedBackend);

}  // namespace
