// The session's fast listing against the scripted socket: CAPA after the
// greeting, STAT, UIDL and LIST in one go, TOP only for the unknown ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"

using VR_Mail::TMailBox;

namespace {

// The blank line ends the header block. Kept entries and TOP replies share this text, so a reused
// header and a fetched one can be checked alike.
std::string Header(int N) { return "Subject: " + std::to_string(N) + "\r\nMessage-ID: <" + std::to_string(N) + "@x>\r\n\r\n"; }
std::string TopReply(int N) { return "+OK\r\n" + Header(N) + ".\r\n"; }

// The member order matters: the session is built on the loop, and S then binds to the loop's last
// socket. With S above Session it would be bound before the session exists.
struct TFastRig {
  TManualEventLoop Loop;
  TPOP3Session Session{Loop};
  TScriptedSocket& S = *Loop.LastSocket;

  // Scripts the replies up to the login. "-" makes the server refuse CAPA; any other text is its
  // capability lines, each ending in CRLF. A test adds the replies for its listings before it
  // opens the session.
  explicit TFastRig(const std::string& Capabilities) {
    Session.SetFastCheck(true);
    if (Capabilities == "-") S.Reply("CAPA", {"-ERR unknown command\r\n"});
    else S.Reply("CAPA", {"+OK\r\n" + Capabilities + ".\r\n"});
    S.Reply("USER bob", {"+OK\r\n"});
    S.Reply("PASS pw", {"+OK\r\n"});
  }
  bool OpenAndLogin() { return Session.Open("127.0.0.1", "110", 15) && Session.Login("bob", "pw"); }
  // What went out after the login.
  std::vector<std::string> AfterLogin() const {
    std::vector<std::string> Lines = S.SentLines;
    // Drops CAPA, USER and PASS, so at least three lines must have been sent: call it after a
    // successful OpenAndLogin.
    Lines.erase(Lines.begin(), Lines.begin() + 3);
    return Lines;
  }
};

// A kept mailbox of messages 1..Count with ids "u1".., header blocks as TOP
// gave them.
void Keep(TMailBox& Kept, int Count) {
  // Numbers start at 1 while Items counts from 0, so message N gets size 100 * N and id "uN" at
  // the index Add returns.
  for (int N = 1; N <= Count; ++N) Kept.Items(Kept.Add(N, 100 * N, Header(N))).Uidl = "u" + std::to_string(N);
}

}  // namespace

TEST(Pop3FastCheck, PipelinedListingAndTopOnlyForUnknownIds) {
  TFastRig R("UIDL\r\nPIPELINING\r\nTOP\r\n");
  R.S.Reply("STAT", {"+OK 3 600\r\n"});
  R.S.Reply("UIDL", {"+OK\r\n1 u1\r\n2 u2\r\n3 u9\r\n.\r\n"});
  R.S.Reply("LIST", {"+OK\r\n1 100\r\n2 200\r\n3 300\r\n.\r\n"});
  R.S.Reply("TOP 2 0", {TopReply(2)});
  R.S.Reply("TOP 3 0", {TopReply(3)});
  ASSERT_TRUE(R.OpenAndLogin());
  EXPECT_TRUE(R.Session.FastCheckOffered());

  TMailBox Kept, Fresh;
  // Message 1 has a known id and a kept header, so no TOP goes out for it; u9 is not in Kept, so
  // message 3 needs one.
  Keep(Kept, 2);
  // A fetched source is no header block: that message is asked again.
  Kept.Items(1).SetText(Header(2) + "body\r\n");
  Kept.Items(1).Retrieved = true;
  ASSERT_EQ(R.Session.ListMessages(Kept, Fresh), lrDone);

  EXPECT_EQ(R.S.SentLines[0], "CAPA");
  EXPECT_EQ(R.AfterLogin(), (std::vector<std::string>{"STAT", "UIDL", "LIST", "TOP 2 0", "TOP 3 0"}));
  // The three listings and the two TOPs each went out together.
  EXPECT_NE(R.S.Sent.find("STAT\r\nUIDL\r\nLIST\r\n"), std::string::npos);
  EXPECT_NE(R.S.Sent.find("TOP 2 0\r\nTOP 3 0\r\n"), std::string::npos);
  EXPECT_TRUE(R.S.Unexpected.empty());
  ASSERT_EQ(Fresh.Count(), 3);
  for (int I = 0; I < 3; ++I) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Fresh.Items(I).Number, I + 1);
    EXPECT_EQ(Fresh.Items(I).Size, 100 * (I + 1));
    EXPECT_EQ(Fresh.Items(I).Text(), Header(I + 1));
    // Message 2 was Retrieved in Kept, but its new entry holds just the header block and must not
    // carry the flag over.
    EXPECT_FALSE(Fresh.Items(I).Retrieved);
  }
  EXPECT_EQ(Fresh.Items(2).Uidl, "u9");
}

TEST(Pop3FastCheck, WithoutPipeliningOrUidlTheRequestsGoOneAfterTheOther) {
  struct TCase {
    const char* Capabilities;
    std::vector<std::string> Wire;
  } Cases[] = {
      {"UIDL\r\n", {"STAT", "UIDL", "LIST", "TOP 2 0"}},
      {"PIPELINING\r\n", {"STAT", "LIST", "TOP 1 0", "TOP 2 0"}},
      {"", {"STAT", "LIST", "TOP 1 0", "TOP 2 0"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Capabilities);
    TFastRig R(C.Capabilities);
    const bool Uidl = std::string(C.Capabilities).find("UIDL") != std::string::npos;
    const bool Pipelining = std::string(C.Capabilities).find("PIPELINING") != std::string::npos;
    R.S.Reply("STAT", {"+OK 2 300\r\n"});
    if (Uidl) R.S.Reply("UIDL", {"+OK\r\n1 u1\r\n2 u7\r\n.\r\n"});
    R.S.Reply("LIST", {"+OK\r\n1 100\r\n2 200\r\n.\r\n"});
    // Without ids nothing ties message 1 to its kept header, so it is fetched again although Kept
    // holds it.
    if (!Uidl) R.S.Reply("TOP 1 0", {TopReply(1)});
    R.S.Reply("TOP 2 0", {TopReply(2)});
    ASSERT_TRUE(R.OpenAndLogin());
    std::vector<std::string> Trace;
    // Hooked up after the login, so Trace[0] is the STAT command. The wire lines alone cannot show
    // pipelining, as they come in the same order either way.
    R.Session.Client().OnDisplay = [&Trace](TCustomPop3Cli*, const std::string& Msg) { Trace.push_back(Msg); };
    TMailBox Kept, Fresh;
    Keep(Kept, 1);
    ASSERT_EQ(R.Session.ListMessages(Kept, Fresh), lrDone);
    EXPECT_EQ(R.AfterLogin(), C.Wire);
    // Pipelined, the second command goes out before the first reply.
    ASSERT_GE(Trace.size(), 2u);
    // For the row with just PIPELINING this is "> LIST"; without pipelining it is the reply to
    // STAT.
    EXPECT_EQ(Trace[1], Pipelining ? "> " + C.Wire[1] : "< +OK 2 300");
    EXPECT_TRUE(R.S.Unexpected.empty());
    ASSERT_EQ(Fresh.Count(), 2);
    EXPECT_EQ(Fresh.Items(0).Text(), Header(1));
    EXPECT_EQ(Fresh.Items(1).Text(), Header(2));
    EXPECT_EQ(Fresh.Items(1).Uidl, Uidl ? "u7" : "");
  }
}

TEST(Pop3FastCheck, RepliesAtOddsFallBackAndFailuresFail) {
  struct TCase {
    const char* What;
    std::string Stat, Uidl, List;
    TPOP3ListResult Want;
  } Cases[] = {
      {"an id listed twice", "+OK 2 3", "1 a\r\n2 a\r\n", "1 1\r\n2 2\r\n", lrFallBack},
      {"fewer ids than STAT's count", "+OK 2 3", "1 a\r\n", "1 1\r\n2 2\r\n", lrFallBack},
      {"more sizes than STAT's count", "+OK 1 3", "1 a\r\n", "1 1\r\n2 2\r\n", lrFallBack},
      {"a number in one listing only", "+OK 2 3", "1 a\r\n3 b\r\n", "1 1\r\n2 2\r\n", lrFallBack},
      {"a number listed twice", "+OK 2 3", "1 a\r\n2 b\r\n", "1 1\r\n1 2\r\n", lrFallBack},
      {"an empty id", "+OK 2 3", "1 a\r\n2\r\n", "1 1\r\n2 2\r\n", lrFallBack},
      {"STAT refused", "-ERR", "", "", lrFallBack},
      {"UIDL refused", "+OK 2 3", "-", "1 1\r\n2 2\r\n", lrFallBack},
      {"in any order", "+OK 2 3", "2 b\r\n1 a\r\n", "2 2\r\n1 1\r\n", lrDone},
      {"an empty mailbox", "+OK 0 0", "", "", lrDone},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TFastRig R("UIDL\r\nPIPELINING\r\n");
    R.S.Reply("STAT", {C.Stat + "\r\n"});
    // The three listings go out together, so UIDL and LIST need replies even in the row where STAT
    // is refused.
    R.S.Reply("UIDL", {C.Uidl == "-" ? "-ERR\r\n" : "+OK\r\n" + C.Uidl + ".\r\n"});
    R.S.Reply("LIST", {"+OK\r\n" + C.List + ".\r\n"});
    R.S.Reply("TOP 1 0", {TopReply(1)});
    R.S.Reply("TOP 2 0", {TopReply(2)});
    ASSERT_TRUE(R.OpenAndLogin());
    TMailBox Kept, Fresh;
    EXPECT_EQ(R.Session.ListMessages(Kept, Fresh), C.Want);
    // Stat[4] is the message count's first digit: '2' in "+OK 2 3", '0' for the empty mailbox. On
    // a fall back Fresh must stay empty, whatever the listings held.
    EXPECT_EQ(Fresh.Count(), C.Want == lrDone && C.Stat[4] == '2' ? 2 : 0);
    if (C.Want == lrFallBack) {
      // Nothing but the listings went out: the dialogue goes on one message
      // at a time on the same connection.
      EXPECT_EQ(R.AfterLogin(), (std::vector<std::string>{"STAT", "UIDL", "LIST"}));
      EXPECT_TRUE(R.Session.Client().Connected());
    }
  }
  {
    SCOPED_TRACE("a TOP refused");
    TFastRig R("UIDL\r\nPIPELINING\r\n");
    R.S.Reply("STAT", {"+OK 1 3\r\n"});
    R.S.Reply("UIDL", {"+OK\r\n1 a\r\n.\r\n"});
    R.S.Reply("LIST", {"+OK\r\n1 3\r\n.\r\n"});
    R.S.Reply("TOP 1 0", {"-ERR gone\r\n"});
    ASSERT_TRUE(R.OpenAndLogin());
    TMailBox Kept, Fresh;
    // Unlike a refused listing, a refused TOP fails the whole call instead of falling back, and
    // Fresh gets no partial result.
    EXPECT_EQ(R.Session.ListMessages(Kept, Fresh), lrFailed);
    EXPECT_EQ(Fresh.Count(), 0);
  }
  {
    SCOPED_TRACE("the connection closed during the listings");
    TFastRig R("UIDL\r\nPIPELINING\r\n");
    // STAT is answered and the connection then closes, so UIDL and LIST stay without a reply.
    // Falling back needs a live connection, hence lrFailed.
    R.S.Reply("STAT", {"+OK 1 3\r\n"}, /*CloseAfter=*/true);
    ASSERT_TRUE(R.OpenAndLogin());
    TMailBox Kept, Fresh;
    EXPECT_EQ(R.Session.ListMessages(Kept, Fresh), lrFailed);
  }
}

TEST(Pop3FastCheck, CapaRefusedOrOffAndTheCapabilitiesOfTls) {
  {
    // Refused: the session is what it is without the fast check.
    TFastRig R("-");
    ASSERT_TRUE(R.OpenAndLogin());
    EXPECT_FALSE(R.Session.FastCheckOffered());
    TMailBox Kept, Fresh;
    EXPECT_EQ(R.Session.ListMessages(Kept, Fresh), lrFallBack);
    // ListMessages gave up without sending anything, so the wire ends with the login.
    EXPECT_EQ(R.S.SentLines, (std::vector<std::string>{"CAPA", "USER bob", "PASS pw"}));
  }
  {
    // Off: no CAPA at all.
    TManualEventLoop Loop;
    TPOP3Session Session(Loop);
    TScriptedSocket& S = *Loop.LastSocket;
    ASSERT_TRUE(Session.Open("127.0.0.1", "110", 15));
    EXPECT_FALSE(Session.FastCheckOffered());
    EXPECT_TRUE(S.SentLines.empty());
  }
  {
    // STLS: what the server lists before TLS is asked again after it.
    TManualEventLoop Loop;
    TPOP3Session Session(Loop);
    TScriptedSocket& S = *Loop.LastSocket;
    Session.SetFastCheck(true);
    S.Reply("CAPA", {"+OK\r\nSTLS\r\n.\r\n"});
    S.Reply("STLS", {"+OK go\r\n"});
    // The two CAPA replies are used in the order they were scripted. The first lacks UIDL, so the
    // checks below pass only if the second one replaced it.
    S.Reply("CAPA", {"+OK\r\nUIDL\r\nPIPELINING\r\n.\r\n"});
    ASSERT_TRUE(Session.Open("127.0.0.1", "110", 15, secStls));
    EXPECT_TRUE(Session.FastCheckOffered());
    EXPECT_EQ(S.SentLines, (std::vector<std::string>{"CAPA", "STLS", "CAPA"}));
    // Twelve bytes, the CAPA and STLS lines, go out in the clear; the second CAPA must already be
    // inside TLS.
    EXPECT_EQ(S.SentBeforeTls, std::string("CAPA\r\nSTLS\r\n").size());
    EXPECT_TRUE(Session.Client().HasCapability("UIDL"));
  }
  {
    // POP3 over TLS: asked once, over TLS.
    TManualEventLoop Loop;
    TPOP3Session Session(Loop);
    TScriptedSocket& S = *Loop.LastSocket;
    Session.SetFastCheck(true);
    // With TLS from the start the server greets after the handshake, so the plain greeting is
    // emptied and comes through TlsAfter instead.
    S.Greeting.clear();
    S.TlsAfter = {"+OK ready\r\n"};
    S.Reply("CAPA", {"+OK\r\nUIDL\r\n.\r\n"});
    // No security mode is passed; port 995 is what differs from the plain sessions above.
    ASSERT_TRUE(Session.Open("127.0.0.1", "995", 15));
    EXPECT_EQ(S.SentLines, (std::vector<std::string>{"CAPA"}));
    EXPECT_EQ(S.SentBeforeTls, 0u);
  }
}

TEST(Pop3FastCheck, UidlOfOneMessage) {
  TFastRig R("UIDL\r\n");
  R.S.Reply("UIDL 2", {"+OK 2 abc\r\n"});
  R.S.Reply("UIDL 3", {"+OK 4 abc\r\n"});  // another message's number
  R.S.Reply("UIDL 5", {"-ERR no such message\r\n"});
  ASSERT_TRUE(R.OpenAndLogin());
  std::string Uidl;
  // The reply must repeat the number asked for: "+OK 2 abc" answers 2, while "+OK 4 abc" for
  // message 3 counts as a failure, just like -ERR.
  EXPECT_TRUE(R.Session.GetMessageUidl(2, Uidl));
  EXPECT_EQ(Uidl, "abc");
  EXPECT_FALSE(R.Session.GetMessageUidl(3, Uidl));
  EXPECT_FALSE(R.Session.GetMessageUidl(5, Uidl));
}
