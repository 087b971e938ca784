// The fast check's session fed arbitrary server bytes, cut at arbitrary
// points: CAPA after the greeting, the pipelined STAT, UIDL and LIST, the
// TOPs of the unknown ids, then QUIT. Every blocking step must come back with
// the client idle, a listing that is done must hold the numbers 1..n in
// order with distinct ids, and anything else must leave the fresh mailbox
// empty.
//
// Input: four bytes of set-up, then records that the server side plays one
// at a time whenever the client waits for something:
//   set-up  [0] time-out 1..30 s   [1] bytes per receive (0 unlimited, 1..15
//           as is, else times 32)   [2] bit 1 the socket's own pump, bits
//           2-3 how many of three kept messages have ids "a", "b", "c"
//   record  0x00..0xEF  a chunk of that many bytes plus one
//           0xF0 hi lo  a chunk of hi*256+lo bytes
//           0xF1 n      n*100 ms pass
//           0xF2, 0xF3  the server closes (0xF3 with a reset)
//           other       one second passes
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"
#include "FuzzFeed.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFeed Feed(Data, Size);
  const int Timeout = 1 + Feed.Byte() % 30;
  const std::uint8_t Read = Feed.Byte();
  const std::uint8_t Flags = Feed.Byte();
  Feed.Byte();

  TManualEventLoop Loop;
  TPOP3Session Session(Loop);
  TScriptedSocket& Socket = *Loop.LastSocket;
  TSyncPop3Cli& Client = Session.Client();
  Socket.Greeting = {};
  Socket.MaxRead = Read == 0 ? INT_MAX : (Read < 16 ? Read : Read * 32);
  Client.SetMultiThreaded((Flags & 2) != 0);
  Session.SetFastCheck(true);

  VR_Mail::TMailBox Kept;
  const int WithIds = (Flags >> 2) & 3;
  for (int N = 1; N <= 3; ++N) {
    VR_Mail::TMailMessage& M = Kept.Items(Kept.Add(N, 10 * N, "Subject: " + std::to_string(N) + "\r\n\r\n"));
    if (N <= WithIds) M.Uidl = std::string(1, static_cast<char>('a' + N - 1));
  }

  Loop.OnIdle = [&] {
    if (Feed.AtEnd()) return;
    const std::uint8_t Op = Feed.Byte();
    if (Op < 0xF0) {
      Socket.Serve(Feed.Take(static_cast<std::size_t>(Op) + 1));
    } else if (Op == 0xF0) {
      const std::size_t Length = static_cast<std::size_t>(Feed.Byte()) * 256u + Feed.Byte();
      Socket.Serve(Feed.Take(Length));
    } else if (Op == 0xF1) {
      Loop.Tick += static_cast<std::uint32_t>(Feed.Byte()) * 100u;
    } else if (Op == 0xF2 || Op == 0xF3) {
      Socket.PeerClose(Op == 0xF3 ? 10054 : 0);
    } else {
      Loop.Tick += 1000;
    }
  };

  auto Idle = [&] { Check(Client.State() == csReady); };
  bool Opened = Session.Open("127.0.0.1", "110", Timeout);
  Idle();
  if (Opened && Session.Login("user", "secret")) {
    Idle();
    VR_Mail::TMailBox Fresh;
    const TPOP3ListResult Result = Session.ListMessages(Kept, Fresh);
    Idle();
    if (Result == lrDone) {
      std::set<std::string> Ids;
      for (int I = 0; I < Fresh.Count(); ++I) {
        const VR_Mail::TMailMessage& M = Fresh.Items(I);
        Check(M.Number == I + 1);
        Check(!M.Retrieved);
        if (!M.Uidl.empty()) Check(Ids.insert(M.Uidl).second);
      }
    } else {
      Check(Fresh.Count() == 0);
    }
    std::string Uidl;
    Session.GetMessageUidl(1, Uidl);
    Idle();
  }
  Session.Close();
  Idle();
  Check(!Loop.Starved);
  Loop.ProcessMessages();
  return 0;
}
