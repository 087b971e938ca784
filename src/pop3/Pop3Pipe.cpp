/*
 * Sends POP3 commands in batches without waiting for each reply, and matches the replies to them
 * by order. Add queues a command; Run puts its own data handler on the socket and loops, sending,
 * waiting and dispatching messages until nothing is queued or in flight. DataAvailable feeds
 * received bytes to the reader, which assembles replies and hands each to OnReply, where the
 * oldest callback is taken and called. The pairing holds because SendMore appends to the reader's
 * list of awaited replies and to FInFlight together.
 */
#include "pop3/Pop3Pipe.h"

#include <cstring>
#include <limits>

#include "pop3/Pop3Prot.h"

namespace {

constexpr std::size_t ReadChunk = std::size_t{64} * 1024;

}  // namespace

std::size_t Pop3ListingLimit(std::int32_t Count) {
  // A negative count is treated as zero. The sum is made in 64 bits and capped, since std::size_t
  // may be only 32 bits wide.
  const std::uint64_t Messages = Count > 0 ? static_cast<std::uint64_t>(Count) : 0u;
  const std::uint64_t Limit = Pop3ListingLimitBase + Messages * Pop3ListingBytesPerMessage;
  return Limit > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                         : static_cast<std::size_t>(Limit);
}

// ---------------------------------------------------------------------------
// TPop3ReplyReader

void TPop3ReplyReader::Expect(TPop3ReplyKind Kind, std::size_t Limit) { FAwaited.push_back({Kind, Limit}); }

bool TPop3ReplyReader::Fail(const char* Why) {
  FFailed = true;
  FError = Why;
  FPartial.clear();
  return false;
}

// One complete line of the reply in progress (a view into the received
// bytes: a body line goes straight into the reply's text).
bool TPop3ReplyReader::Line(std::string_view Text) {
  if (!FInBody) {
    FReply = TPop3Reply{};
    FReply.Positive = !Text.empty() && Text[0] == '+';
    FReply.Status = std::string(Text);
    // Only a positive status line is followed by a body. An error reply to a multi-line command
    // ends here, so waiting for a final dot would swallow the next reply.
    if (FReply.Positive && FAwaited.front().Kind != TPop3ReplyKind::Single) {
      FInBody = true;
      return true;
    }
  } else if (Text != ".") {
    // Undoes the sender's dot doubling: "..a" becomes ".a". The lone "." that ends the body has
    // already been ruled out above.
    if (Text.size() >= 2 && Text[0] == '.' && Text[1] == '.') Text.remove_prefix(1);
    FReply.Text.append(Text);
    FReply.Text += "\r\n";
    return true;
  }
  // The reply is complete: the next byte begins the next one.
  FAwaited.pop_front();
  FInBody = false;
  FUsed = 0;
  // The reader is ready for the next reply before the handler runs, and the handler works on a
  // local object.
  TPop3Reply Done = std::move(FReply);
  FReply = TPop3Reply{};
  if (OnReply) OnReply(Done);
  return !FFailed;
}

bool TPop3ReplyReader::Feed(const char* Data, std::size_t Size) {
  std::size_t Pos = 0;
  while (Pos < Size) {
    if (FFailed) return false;
    if (FUsed == 0 && FPartial.empty() && !FInBody) {
      // The first byte of a reply.
      if (FAwaited.empty()) return Fail("-ERR Data that no command asked for");
      const TAwaited& Next = FAwaited.front();
      // The limit is fixed when a reply's first byte arrives, so a listing uses the FListingLimit
      // in force at that moment, not when its command was queued.
      FLimit = Next.Kind == TPop3ReplyKind::Listing ? FListingLimit : Next.Limit;
    }
    // A CR at the end of the last piece and a LF at the start of this one.
    if (!FPartial.empty() && FPartial.back() == '\r' && Data[Pos] == '\n') {
      FPartial.pop_back();
      ++Pos;
      // For "+OK\r" followed by "\n", the partial text is now "+OK" and FUsed grows by 3 + 2 = 5.
      FUsed += FPartial.size() + 2;
      if (FUsed > FLimit) return Fail("-ERR Reply too long");
      const std::string Text = std::move(FPartial);
      FPartial.clear();
      if (!Line(Text)) return false;
      continue;
    }
    const char* Start = Data + Pos;
    const char* End = Data + Size;
    const char* Cr = Start;
    for (;;) {
      Cr = static_cast<const char*>(std::memchr(Cr, '\r', static_cast<std::size_t>(End - Cr)));
      // Stops at a CR LF, at a CR that is the last byte, or when there is no CR. A CR followed by
      // another byte is skipped and stays part of the line.
      if (!Cr || (Cr + 1 < End && Cr[1] == '\n') || Cr + 1 == End) break;
      ++Cr;
    }
    if (!Cr || Cr + 1 == End) {
      // No complete line: keep the piece (a final CR waits for its LF).
      if (FUsed + FPartial.size() + static_cast<std::size_t>(End - Start) > FLimit) return Fail("-ERR Reply too long");
      // These bytes are not added to FUsed yet; that happens once the line is complete, so they
      // are not counted twice.
      FPartial.append(Start, static_cast<std::size_t>(End - Start));
      return true;
    }
    const std::size_t Length = static_cast<std::size_t>(Cr - Start);
    FUsed += FPartial.size() + Length + 2;
    if (FUsed > FLimit) return Fail("-ERR Reply too long");
    Pos += Length + 2;
    if (FPartial.empty()) {
      if (!Line(std::string_view(Start, Length))) return false;
    } else {
      FPartial.append(Start, Length);
      const std::string Text = std::move(FPartial);
      FPartial.clear();
      if (!Line(Text)) return false;
    }
  }
  return !FFailed;
}

// ---------------------------------------------------------------------------
// TPop3Pipeline

TPop3Pipeline::TPop3Pipeline(TSyncPop3Cli& Client, std::size_t MaxInFlight)
    : FClient(Client), FMaxInFlight(MaxInFlight < 1 ? 1 : MaxInFlight) {}

void TPop3Pipeline::Add(std::string Command, TPop3ReplyKind Kind, std::size_t Limit, TDone Done) {
  FQueued.push_back({std::move(Command), Kind, Limit, std::move(Done)});
}

void TPop3Pipeline::Display(const std::string& Msg) {
  if (FClient.OnDisplay) FClient.OnDisplay(&FClient, Msg);
}

// The commands that fit into the window go out together, in one send, once
// half the window has been answered: a send per reply would cost a system
// call per message.
void TPop3Pipeline::SendMore() {
  if (FSendFailed || FReader.Failed() || !FClient.Connected()) return;
  // With a window of 8, nothing goes out until 4 or fewer replies are outstanding, then it is
  // filled back up to 8. A window of 1 waits for each reply.
  if (FInFlight.size() > FMaxInFlight / 2) return;
  std::string Out;
  while (!FQueued.empty() && FInFlight.size() < FMaxInFlight) {
    TRequest& R = FQueued.front();
    Display("> " + R.Command);
    Out += R.Command;
    Out += "\r\n";
    // The expected reply is registered before the send, so the reader knows the command by the
    // time its answer can arrive.
    FReader.Expect(R.Kind, R.Limit);
    FInFlight.push_back(std::move(R.Done));
    FQueued.pop_front();
  }
  if (Out.empty()) return;
  try {
    static_cast<TCustomPop3Cli&>(FClient).Socket().SendStr(Out);
  } catch (const std::exception&) {
    // The exception stops here; Run sees the flag and returns false.
    FSendFailed = true;
  }
}

void TPop3Pipeline::DataAvailable() {
  TCustomPop3Cli& Client = FClient;
  if (FBuffer.empty()) FBuffer.resize(ReadChunk);
  // Everything there is, in one notification: each one costs a round trip
  // through the message queue.
  while (!FReader.Failed()) {
    const int Count = Client.Socket().Receive(FBuffer.data(), static_cast<int>(FBuffer.size()));
    if (Count <= 0) break;
    // The result can be ignored because the loop condition tests Failed.
    FReader.Feed(FBuffer.data(), static_cast<std::size_t>(Count));
  }
  SendMore();
}

bool TPop3Pipeline::Abandon(const std::string& Why) {
  TCustomPop3Cli& Client = FClient;
  Display(Why);
  Client.Abort();
  Client.SetErrorMessageText(Why);
  Client.SetStatusCode(Why.compare(0, 3, "426") == 0 ? 426 : 500);
  return false;
}

bool TPop3Pipeline::Run() {
  TCustomPop3Cli& Client = FClient;
  if (!Client.Connected() || Client.State() != csReady) return false;
  // What the server sent after the last reply of the one-at-a-time client
  // answers nothing of ours.
  if (Client.FReceived.HasUnread()) return Abandon("-ERR Data that no command asked for");

  TWSocket& Socket = Client.Socket();
  // Puts the previous data handler back on every way out of Run, exceptions included. It must be
  // saved before the assignment below replaces it.
  struct TRestore {
    TWSocket& Socket;
    TWSocketEvent Saved;
    ~TRestore() { Socket.OnDataAvailable = std::move(Saved); }
  } Restore{Socket, Socket.OnDataAvailable};
  Socket.OnDataAvailable = [this](TWSocket*, std::uint16_t) { DataAvailable(); };

  TEventLoop& Loop = Client.Loop();
  std::uint32_t LastDone = Loop.TickCount();
  FReader.OnReply = [this, &Loop, &LastDone](TPop3Reply& Reply) {
    Display("< " + Reply.Status);
    LastDone = Loop.TickCount();
    // The callback leaves the queue before it is called, so the bookkeeping is already settled if
    // it adds further commands.
    TDone Done = std::move(FInFlight.front());
    FInFlight.pop_front();
    ++FCompleted;
    if (Done) Done(Reply);
  };
  // OnReply refers to locals of Run, so it must not remain set once Run has returned.
  struct TForget {
    TPop3ReplyReader& Reader;
    ~TForget() { Reader.OnReply = nullptr; }
  } Forget{FReader};

  const std::int32_t Timeout = FClient.Timeout();
  const std::int64_t Ms = static_cast<std::int64_t>(Timeout) * 1000;
  // Capped at the largest signed 32-bit value so that the remaining time below can be read as
  // signed: 3,000,000 seconds would otherwise be 3,000,000,000 ms.
  const std::uint32_t Span = static_cast<std::uint32_t>(Ms > 0x7FFFFFFF ? 0x7FFFFFFF : (Ms < 0 ? 0 : Ms));
  for (;;) {
    SendMore();
    if (FReader.Failed()) return Abandon(FReader.Error());
    if (FSendFailed || !Client.Connected()) return false;
    if (FInFlight.empty() && FQueued.empty()) return true;

    // The unsigned arithmetic survives a wrap of the tick counter: LastDone 0xFFFFFF00 plus 1000
    // gives 0x2E8, and at tick 0x100 there are 488 ms left. LastDone moves with each completed
    // reply, so the timeout limits the gap between replies, not the whole run. The wait is one
    // millisecond longer than Left, so that it ends past the deadline.
    const std::int32_t Left = static_cast<std::int32_t>(LastDone + Span - Loop.TickCount());
    if (Loop.Terminated() || (Timeout > 0 && Left < 0)) return Abandon("426 Timeout");
    if (Timeout <= 0) Loop.WaitForMessage(TEventLoop::Infinite);
    else Loop.WaitForMessage(static_cast<std::uint32_t>(Left) + 1u);

    // The count lets the message loop below stop as soon as a reply completes, so that sending,
    // failure and the deadline are looked at again before more messages are handled.
    const std::size_t Before = FCompleted;
    if (FClient.MultiThreaded()) {
      Socket.ProcessMessages();
    } else {
      while (Loop.ProcessMessage())
        if (FCompleted != Before || FReader.Failed() || !Client.Connected() || Loop.Terminated()) break;
    }
  }
}
