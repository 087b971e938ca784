// The POP3 client fed arbitrary server bytes, cut at arbitrary points, while
// a session runs a check (STAT, TOP n 0 and LIST n), a RETR, a multi-line
// LIST and UIDL, and QUIT. Every blocking step must come back with the
// client idle: completed, ended by the time-out, or by a reply past its
// limit (the connection then closed).
//
// Input: four bytes of set-up, then records that the server side plays one
// at a time whenever the client waits for something:
//   set-up  [0] time-out 1..30 s   [1] bytes per receive (0 unlimited, 1..15
//           as is, else times 32)   [2] bit 0 a host name (lookup in the
//           background), bit 1 the socket's own pump, bit 2 a refused connect
//           [3] 0 the session's RETR, else the client's with a limit of
//           that many times 64 bytes (so that a reply past it is met)
//   record  0x00..0xEF  a chunk of that many bytes plus one
//           0xF0 hi lo  a chunk of hi*256+lo bytes
//           0xF1 n      n*100 ms pass
//           0xF2, 0xF3  the server closes (0xF3 with a reset)
//           other       one second passes
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"
#include "FuzzFeed.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  TFeed Feed(Data, Size);
  const int Timeout = 1 + Feed.Byte() % 30;
  const std::uint8_t Read = Feed.Byte();
  const std::uint8_t Flags = Feed.Byte();
  const std::uint8_t RetrLimit = Feed.Byte();

  TManualEventLoop Loop;
  TPOP3Session Session(Loop);
  TScriptedSocket& Socket = *Loop.LastSocket;
  TSyncPop3Cli& Client = Session.Client();
  Socket.Greeting = {};
  Socket.MaxRead = Read == 0 ? INT_MAX : (Read < 16 ? Read : Read * 32);
  Socket.ConnectError = (Flags & 4) ? 10061 : 0;
  Client.SetMultiThreaded((Flags & 2) != 0);

  // The server plays the next record whenever the client would block.
  Loop.OnIdle = [&] {
    if (Feed.AtEnd()) return;  // silence: the wait runs into its time-out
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

  // After every blocking step the client is idle again.
  auto Idle = [&] { Check(Client.State() == csReady); };
  auto Succeeded = [&](bool Result) {
    Idle();
    if (Result) Check(Client.RequestResult() == 0);
    return Result;
  };

  if (Succeeded(Session.Open((Flags & 1) ? "pop.example.net" : "127.0.0.1", "110", Timeout)) &&
      Succeeded(Session.Login("user", "secret"))) {
    int Count = 0;
    Succeeded(Session.GetMessageCount(Count));
    const int Messages = Count < 0 ? 0 : (Count > 4 ? 4 : Count);
    for (int N = 1; N <= Messages; ++N) {
      std::string Text;
      int MsgSize = 0;
      Succeeded(Session.GetMessageHeader(N, Text));
      Succeeded(Session.GetMessageSize(N, MsgSize));
    }
    std::string Source;
    if (RetrLimit == 0) {
      Succeeded(Session.GetMessageSource(1, Source));
    } else {
      // A limit small enough for the input to pass it.
      Client.SetMsgNum(1);
      Client.SetRetrLimit(RetrLimit * 64);
      if (!Succeeded(Client.RetrSync()) && Client.ReplyTooLong()) Check(!Client.Connected());
    }
    Client.SetMsgNum(0);
    Succeeded(Client.ListSync());
    Client.SetMsgNum(0);
    Succeeded(Client.UidlSync());
  }
  Succeeded(Session.Close());
  Check(!Loop.Starved);
  Loop.ProcessMessages();
  return 0;
}
