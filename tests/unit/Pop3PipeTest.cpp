// The pipelined requests: the reply reader on its own, the pipeline on the
// scripted socket, and the session's fast listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/Pop3Pipe.h"
#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"

using VR_Mail::TMailBox;

namespace {

struct TReaderRun {
  std::vector<std::string> Replies;  // "+|-" status "|" text
  bool Ok = true;
};

// Feeds Bytes cut into pieces of Step bytes to a reader expecting Kinds.
TReaderRun Read(const std::vector<TPop3ReplyKind>& Kinds, const std::string& Bytes, std::size_t Step,
                std::size_t Limit = Pop3HeaderLimit) {
  TPop3ReplyReader Reader;
  for (const auto Kind : Kinds) Reader.Expect(Kind, Limit);
  TReaderRun Run;
  Reader.OnReply = [&](TPop3Reply& R) { Run.Replies.push_back(std::string(R.Positive ? "+" : "-") + R.Status + "|" + R.Text); };
  for (std::size_t Pos = 0; Pos < Bytes.size() && Run.Ok; Pos += Step)
    Run.Ok = Reader.Feed(Bytes.data() + Pos, std::min(Step, Bytes.size() - Pos));
  return Run;
}

}  // namespace

TEST(Pop3ReplyReader, RepliesMatchTheirRequestsInOrderHoweverTheBytesAreCut) {
  using K = TPop3ReplyKind;
  const std::string Bytes =
      "+OK 2 30\r\n"                          // STAT
      "+OK\r\n1 a\r\n2 b\r\n.\r\n"            // UIDL
      "-ERR no such message\r\n"              // TOP refused: no body follows
      "+OK\r\n..From\r\n.x\r\n\r\n.\r\n"      // TOP: one dot of two removed, an empty line kept
      "+OK\r\nA\rB\nC\r\n.\r\n";              // lone CR and LF stay inside a line
  const std::vector<std::string> Want = {"++OK 2 30|", "++OK|1 a\r\n2 b\r\n", "--ERR no such message|",
                                         "++OK|.From\r\n.x\r\n\r\n", "++OK|A\rB\nC\r\n"};
  for (const std::size_t Step : {Bytes.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    SCOPED_TRACE(Step);
    const auto Run = Read({K::Single, K::Listing, K::Multi, K::Multi, K::Multi}, Bytes, Step);
    EXPECT_TRUE(Run.Ok);
    EXPECT_EQ(Run.Replies, Want);
  }
}

TEST(Pop3ReplyReader, BoundsAndBytesNobodyAskedFor) {
  using K = TPop3ReplyKind;
  struct TCase {
    const char* What;
    std::vector<TPop3ReplyKind> Kinds;
    std::string Bytes;
    std::size_t Limit;
    std::size_t Replies;  // complete before the failure
    bool Ok;
  } Cases[] = {
      {"a second reply to one command", {K::Single}, "+OK\r\n+OK\r\n", 100, 1, false},
      {"a reply before any command", {}, "+OK\r\n", 100, 0, false},
      {"a header block of exactly its bound", {K::Multi}, "+OK\r\n12345\r\n.\r\n", 15, 1, true},
      {"a header block one byte over", {K::Multi}, "+OK\r\n123456\r\n.\r\n", 15, 0, false},
      {"a flood without a line end", {K::Single}, std::string(200, 'x'), 100, 0, false},
      {"each reply has a bound of its own", {K::Multi, K::Multi}, "+OK\r\n12345\r\n.\r\n+OK\r\n12345\r\n.\r\n", 15, 2,
       true},
  };
  for (const auto& C : Cases) {
    for (const std::size_t Step : {C.Bytes.size(), std::size_t{1}}) {
      SCOPED_TRACE(std::string(C.What) + " step " + std::to_string(Step));
      const auto Run = Read(C.Kinds, C.Bytes, Step, C.Limit);
      EXPECT_EQ(Run.Ok, C.Ok);
      EXPECT_EQ(Run.Replies.size(), C.Replies);
    }
  }
}

TEST(Pop3ReplyReader, AListingIsBoundByTheCountItWasGivenBeforeItBegan) {
  EXPECT_EQ(Pop3ListingLimit(0), 1u << 20);
  EXPECT_EQ(Pop3ListingLimit(-5), 1u << 20);
  EXPECT_EQ(Pop3ListingLimit(1000), (1u << 20) + 80000u);
  TPop3ReplyReader Reader;
  Reader.Expect(TPop3ReplyKind::Single);
  Reader.Expect(TPop3ReplyKind::Listing);
  // STAT's reply sets the bound of the listing after it.
  Reader.OnReply = [&](TPop3Reply& R) {
    if (R.Status.compare(0, 4, "+OK ") == 0) Reader.SetListingLimit(20);
  };
  EXPECT_FALSE(Reader.Feed("+OK 1 5\r\n+OK\r\n1 aaaaaaaaaaaaaaa\r\n.\r\n", 40));
  EXPECT_TRUE(Reader.Failed());
}

namespace {

struct TPipeRig {
  TManualEventLoop Loop;
  TSyncPop3Cli Client{Loop};
  TScriptedSocket& S = *Loop.LastSocket;
  std::vector<std::string> Trace;

  TPipeRig() {
    Client.OnDisplay = [this](TCustomPop3Cli*, const std::string& Msg) { Trace.push_back(Msg); };
  }
  void LogIn() {
    S.Reply("USER u", {"+OK\r\n"});
    S.Reply("PASS p", {"+OK\r\n"});
    Client.SetHost("127.0.0.1");
    Client.SetPort("110");
    Client.SetUserName("u");
    Client.SetPassWord("p");
    ASSERT_TRUE(Client.ConnectSync());
    ASSERT_TRUE(Client.UserSync());
    ASSERT_TRUE(Client.PassSync());
    Trace.clear();
  }
};

}  // namespace

TEST(Pop3Pipeline, KeepsAtMostItsWindowInFlightAndEachReplyGoesToItsRequest) {
  struct TCase {
    std::size_t Window;
    std::vector<std::string> Trace;
  } Cases[] = {
      // Two out before the first reply; each reply lets one more go.
      {2, {"> TOP 1 0", "> TOP 2 0", "< +OK", "> TOP 3 0", "< +OK", "> TOP 4 0", "< +OK", "> TOP 5 0", "< +OK",
           "> TOP 6 0", "< +OK", "< +OK"}},
      // Four out; once half of them are answered, two more go together.
      {4, {"> TOP 1 0", "> TOP 2 0", "> TOP 3 0", "> TOP 4 0", "< +OK", "< +OK", "> TOP 5 0", "> TOP 6 0", "< +OK",
           "< +OK", "< +OK", "< +OK"}},
      // One at a time: each command after the reply before.
      {1, {"> TOP 1 0", "< +OK", "> TOP 2 0", "< +OK", "> TOP 3 0", "< +OK", "> TOP 4 0", "< +OK", "> TOP 5 0",
           "< +OK", "> TOP 6 0", "< +OK"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Window);
    TPipeRig R;
    R.LogIn();
    for (int N = 1; N <= 6; ++N)
      R.S.Reply("TOP " + std::to_string(N) + " 0", {"+OK\r\nH: " + std::to_string(N) + "\r\n.\r\n"});
    TPop3Pipeline Pipe(R.Client, C.Window);
    std::vector<std::string> Got;
    for (int N = 1; N <= 6; ++N)
      Pipe.Add("TOP " + std::to_string(N) + " 0", TPop3ReplyKind::Multi, Pop3HeaderLimit,
               [&Got](TPop3Reply& Reply) { Got.push_back(Reply.Text); });
    ASSERT_TRUE(Pipe.Run());
    EXPECT_EQ(Got, (std::vector<std::string>{"H: 1\r\n", "H: 2\r\n", "H: 3\r\n", "H: 4\r\n", "H: 5\r\n",
                                             "H: 6\r\n"}));
    EXPECT_EQ(R.Trace, C.Trace);
    // The client is idle afterwards and reads its own replies again.
    R.S.Reply("QUIT", {"+OK bye\r\n"}, true);
    EXPECT_TRUE(R.Client.QuitSync());
    EXPECT_TRUE(R.S.Unexpected.empty());
  }
}

TEST(Pop3Pipeline, EachReplysTimeOutCountsFromTheReplyBefore) {
  // Three replies, each 10 s after the one before, with a time-out of 15 s:
  // 30 s in all, and still no reply late. A gap of 16 s is one.
  for (const int LastGap : {10, 16}) {
    SCOPED_TRACE(LastGap);
    TPipeRig R;
    R.LogIn();
    R.Client.SetTimeout(15);
    for (const char* Command : {"STAT", "UIDL", "LIST"}) R.S.Reply(Command, {});
    std::vector<std::string> Chunks = {"+OK 1 5\r\n", "+OK\r\n1 a\r\n.\r\n", "+OK\r\n1 5\r\n.\r\n"};
    std::size_t Next = 0;
    int Waited = 0;  // half seconds since the last chunk
    R.Loop.OnIdle = [&] {
      if (Next >= Chunks.size()) return;
      R.Loop.Tick += 500;
      if (++Waited < 2 * (Next == 2 ? LastGap : 10)) return;
      Waited = 0;
      R.S.Serve(Chunks[Next++]);
    };
    TPop3Pipeline Pipe(R.Client, 8);
    int Replies = 0;
    for (const char* Command : {"STAT", "UIDL", "LIST"})
      Pipe.Add(Command, Command[0] == 'S' ? TPop3ReplyKind::Single : TPop3ReplyKind::Listing, Pop3StatusLimit,
               [&Replies](TPop3Reply&) { ++Replies; });
    const bool Ok = Pipe.Run();
    EXPECT_EQ(Ok, LastGap < 15);
    EXPECT_EQ(Replies, LastGap < 15 ? 3 : 2);
    EXPECT_EQ(R.Client.Connected(), Ok);
    if (!Ok) {
      EXPECT_EQ(R.Client.ErrorMessage(), "426 Timeout");
    }
  }
}

TEST(Pop3Pipeline, AConnectionClosedBeforeEveryReplyCameFails) {
  TPipeRig R;
  R.LogIn();
  R.S.Reply("STAT", {"+OK 1 5\r\n"}, /*CloseAfter=*/true);
  R.S.Reply("LIST", {});
  TPop3Pipeline Pipe(R.Client, 8);
  int Replies = 0;
  Pipe.Add("STAT", TPop3ReplyKind::Single, Pop3StatusLimit, [&Replies](TPop3Reply&) { ++Replies; });
  Pipe.Add("LIST", TPop3ReplyKind::Listing, 0, [&Replies](TPop3Reply&) { ++Replies; });
  EXPECT_FALSE(Pipe.Run());
  EXPECT_EQ(Replies, 1);
  EXPECT_FALSE(R.Client.Connected());
  EXPECT_EQ(R.Loop.IdleWaits, 0);  // it did not wait for the time-out
}
