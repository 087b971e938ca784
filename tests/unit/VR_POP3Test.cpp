// The POP3 session facade against the scripted socket.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"

namespace {

// The order of the members is the order of construction. Session is built on Loop and its socket
// shows up in Loop.LastSocket, which S then binds to. Declared earlier, S would be read from
// LastSocket before the session had put a socket there.
struct TSessionRig {
  TManualEventLoop Loop;
  TPOP3Session Session{Loop};
  TScriptedSocket& S = *Loop.LastSocket;

  void ScriptLogin() {
    S.Reply("USER bob", {"+OK\r\n"});
    S.Reply("PASS pw", {"+OK\r\n"});
  }
  // Login is not tried when Open fails, because && stops there. The 15 is the time-out in seconds.
  bool OpenAndLogin() { return Session.Open("127.0.0.1", "110", 15) && Session.Login("bob", "pw"); }
  // Message 1's header block after its source, TOP answered with Status:
  // the block alone (the session handed the source over and kept none of
  // its lines).
  void ExpectTheHeaderAlone(const std::string& Status) {
    // TOP with 0 body lines asks for the header block alone. Status is free so that a caller can
    // announce a size that does not match this short reply.
    S.Reply("TOP 1 0", {Status + "\r\nSubject: s\r\n\r\n.\r\n"});
    std::string Text;
    // A failed ASSERT in a helper leaves the helper alone, and the calling test goes on after it.
    ASSERT_TRUE(Session.GetMessageHeader(1, Text));
    EXPECT_EQ(Text, "Subject: s\r\n\r\n");
  }
};

}  // namespace

TEST(Pop3Session, CheckDialogueOnTheWireAndTheHeaderTexts) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("STAT", {"+OK 2 900\r\n"});
  R.S.Reply("TOP 1 0", {"+OK\r\nFrom: a@b\r\nSubject: one\r\nMessage-ID: <1@b>\r\n\r\n.\r\n"});
  R.S.Reply("LIST 1", {"+OK 1 400\r\n"});
  // The reply comes in two chunks, the status line apart from the text. The header line starts
  // with a dot, so it travels with the dot doubled and must lose one. No empty separator line
  // follows it, and none may be added.
  R.S.Reply("TOP 2 0", {"+OK\r\n", "..From the dot\r\n.\r\n"});
  R.S.Reply("LIST 2", {"+OK 2 500\r\n"});
  R.S.Reply("QUIT", {"+OK bye\r\n"}, /*CloseAfter=*/true);

  ASSERT_TRUE(R.Session.Open("127.0.0.1", "110", 15));
  ASSERT_TRUE(R.Session.Login("bob", "pw"));
  // -1 is no possible count, so a call that returned true without filling its output would show.
  int Count = -1;
  ASSERT_TRUE(R.Session.GetMessageCount(Count));
  EXPECT_EQ(Count, 2);
  std::vector<std::string> Headers;
  std::vector<int> Sizes;
  for (int N = 1; N <= Count; ++N) {
    std::string Text;
    int Size = -1;
    ASSERT_TRUE(R.Session.GetMessageHeader(N, Text));
    ASSERT_TRUE(R.Session.GetMessageSize(N, Size));
    Headers.push_back(Text);
    Sizes.push_back(Size);
  }
  EXPECT_TRUE(R.Session.Close());

  // The whole dialogue is compared, so an extra command, a repeated one or a changed order fails
  // here even when the texts and sizes are right.
  EXPECT_EQ(R.S.SentLines,
            (std::vector<std::string>{"USER bob", "PASS pw", "STAT", "TOP 1 0", "LIST 1", "TOP 2 0", "LIST 2", "QUIT"}));
  EXPECT_TRUE(R.S.Unexpected.empty());
  // Three header lines and the empty separator: four lines, each with CR LF.
  EXPECT_EQ(Headers[0], "From: a@b\r\nSubject: one\r\nMessage-ID: <1@b>\r\n\r\n");
  EXPECT_EQ(Headers[1], ".From the dot\r\n");
  EXPECT_EQ(Sizes, (std::vector<int>{400, 500}));
}

TEST(Pop3Session, SourceIsTheWholeMessageAndAnEmptyBodyGivesAnEmptyText) {
  TSessionRig R;
  R.ScriptLogin();
  // One line longer than 65,536 bytes, which must come back unbroken.
  std::string Long(70000, 'q');
  // The line ".." stands for a text line of one dot. It must become "." and let the message go on
  // to "end"; the single dot after that is the terminator.
  R.S.Reply("RETR 3", {"+OK\r\nSubject: s\r\n\r\n" + Long + "\r\n..\r\nend\r\n.\r\n"});
  // The terminator follows the status line at once: a success with no text. Text still holds
  // message 3 at that call, so leftovers would show.
  R.S.Reply("RETR 4", {"+OK\r\n.\r\n"});
  ASSERT_TRUE(R.OpenAndLogin());
  std::string Text;
  ASSERT_TRUE(R.Session.GetMessageSource(3, Text));
  EXPECT_TRUE(Text == "Subject: s\r\n\r\n" + Long + "\r\n.\r\nend\r\n");
  ASSERT_TRUE(R.Session.GetMessageSource(4, Text));
  EXPECT_EQ(Text, "");
}

TEST(Pop3Session, AWholeSourceIsHandedOverAndNotKept) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("RETR 1", {"+OK 14 octets\r\nSubject: s\r\n\r\n.\r\n"});
  R.S.Reply("RETR 2", {"-ERR no such message\r\n"});
  ASSERT_TRUE(R.OpenAndLogin());
  std::string Text;
  ASSERT_TRUE(R.Session.GetMessageSource(1, Text));
  EXPECT_EQ(Text, "Subject: s\r\n\r\n");
  // The session kept no lines of it to give again.
  EXPECT_FALSE(R.Session.GetMessageSource(2, Text));
  // Text held message 1 before the refused RETR, so the call itself emptied it. A refused TOP
  // behaves differently and gives the earlier header lines, as FailuresStillFillTheOutputs shows.
  EXPECT_EQ(Text, "");
  R.ExpectTheHeaderAlone("+OK");
}

TEST(Pop3Session, LargeSourcesWhateverSizeTheServerAnnounces) {
  // Lines of every length up to 3,000 bytes, 2.5 MB in all.
  std::string Body;
  // 7919 and 3001 share no factor, so the lengths jump about (0, 1917, 833 and so on) and none
  // repeats within the first 3001 lines. The lines hold letters alone, so none begins with a dot
  // and Body can be both the bytes sent and the text expected.
  for (std::size_t i = 0; Body.size() < 2500000; ++i) Body += std::string(i * 7919 % 3001, static_cast<char>('a' + i % 26)) + "\r\n";
  // The announced size may be absent, far too small, close to the truth, without its unit, or too
  // large for 64 bits. The text must be the same in each case.
  for (const std::string Status : {"+OK", "+OK 10 octets", "+OK 2500000 octets", "+OK 2600000", "+OK 99999999999999999999 octets"}) {
    SCOPED_TRACE(Status);
    TSessionRig R;
    R.ScriptLogin();
    R.S.Reply("RETR 1", {Status + "\r\n" + Body + ".\r\n"});
    ASSERT_TRUE(R.OpenAndLogin());
    std::string Text;
    ASSERT_TRUE(R.Session.GetMessageSource(1, Text));
    EXPECT_TRUE(Text == Body);
    // The same session now gets a short header announced as 2,500,000 octets. The figure must not
    // lengthen the text, and nothing of the large source may come before it.
    R.ExpectTheHeaderAlone("+OK 2500000 octets");
  }
}

TEST(Pop3Session, FailuresStillFillTheOutputs) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("STAT", {"-ERR locked\r\n"});
  R.S.Reply("TOP 1 0", {"+OK\r\nSubject: first\r\n\r\n.\r\n"});
  R.S.Reply("TOP 2 0", {"-ERR no such message\r\n"});
  R.S.Reply("LIST 1", {"+OK 1 321\r\n"});
  R.S.Reply("LIST 2", {"-ERR no such message\r\n"});
  ASSERT_TRUE(R.OpenAndLogin());

  int Count = -1;
  EXPECT_FALSE(R.Session.GetMessageCount(Count));
  // Count went in as -1 and comes out as 0, so the output is written on failure too.
  EXPECT_EQ(Count, 0);  // nothing parsed yet in this session

  std::string Text;
  ASSERT_TRUE(R.Session.GetMessageHeader(1, Text));
  EXPECT_FALSE(R.Session.GetMessageHeader(2, Text));
  EXPECT_EQ(Text, "Subject: first\r\n\r\n");  // the earlier message's lines

  int Size = -1;
  ASSERT_TRUE(R.Session.GetMessageSize(1, Size));
  EXPECT_FALSE(R.Session.GetMessageSize(2, Size));
  // 321 is the size of message 1, still there after message 2 was refused. The return value is
  // what tells a caller whether the size belongs to the message asked for.
  EXPECT_EQ(Size, 321);
}

TEST(Pop3Session, RejectedUserSendsNoPassword) {
  TSessionRig R;
  R.S.Reply("USER bob", {"-ERR unknown\r\n"});
  ASSERT_TRUE(R.Session.Open("127.0.0.1", "110", 15));
  EXPECT_FALSE(R.Session.Login("bob", "pw"));
  EXPECT_EQ(R.S.SentLines, (std::vector<std::string>{"USER bob"}));
  // The second login runs on the same connection, and SentLines keeps growing, hence "USER bob"
  // twice in the list below.
  R.S.Reply("USER bob", {"+OK\r\n"});
  R.S.Reply("PASS pw", {"-ERR bad\r\n"});
  EXPECT_FALSE(R.Session.Login("bob", "pw"));  // accepted user, refused password
  EXPECT_EQ(R.S.SentLines, (std::vector<std::string>{"USER bob", "USER bob", "PASS pw"}));
}

TEST(Pop3Session, AfterAFailedOpenEverythingFailsAndCloseSendsNothing) {
  for (const char* Host : {"no.such.host", "", "127.0.0.1"}) {
    SCOPED_TRACE(Host);
    TSessionRig R;
    R.S.ConnectError = 10061;
    EXPECT_FALSE(R.Session.Open(Host, "110", 15));
    // The outputs are here because the calls need them. What is checked is each result and that no
    // byte was sent.
    int Count = -1, Size = -1;
    std::string Text = "unchanged?";
    EXPECT_FALSE(R.Session.Login("bob", "pw"));
    EXPECT_FALSE(R.Session.GetMessageCount(Count));
    EXPECT_FALSE(R.Session.GetMessageSize(1, Size));
    EXPECT_FALSE(R.Session.GetMessageHeader(1, Text));
    EXPECT_FALSE(R.Session.GetMessageSource(1, Text));
    EXPECT_FALSE(R.Session.DeleteMessage(1));
    EXPECT_TRUE(R.Session.Close());
    EXPECT_TRUE(R.S.Sent.empty());
  }
}

TEST(Pop3Session, DeleteThenCloseSendsQuit) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("DELE 2", {"+OK marked\r\n"});
  R.S.Reply("DELE 9", {"-ERR no such message\r\n"});
  R.S.Reply("QUIT", {"+OK\r\n"});
  ASSERT_TRUE(R.OpenAndLogin());
  EXPECT_TRUE(R.Session.DeleteMessage(2));
  EXPECT_FALSE(R.Session.DeleteMessage(9));
  // POP3 removes marked messages when the session ends with QUIT, so a refused DELE must not keep
  // Close from sending it.
  EXPECT_TRUE(R.Session.Close());
  EXPECT_EQ(R.S.SentLines.back(), "QUIT");
}

TEST(Pop3Session, TimeOutAppliesToEachStepSeparately) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("STAT", {});  // the server never answers
  ASSERT_TRUE(R.Session.Open("127.0.0.1", "110", 3));
  // Taken after Open, so the time spent connecting is not in the span.
  const std::uint32_t Start = R.Loop.Tick;
  ASSERT_TRUE(R.Session.Login("bob", "pw"));
  int Count = -1;
  EXPECT_FALSE(R.Session.GetMessageCount(Count));
  // Tick counts milliseconds: the limit of 3 seconds is 3000. The span covers the login and STAT,
  // and the upper bound of 3002 leaves almost nothing beyond the one unanswered wait.
  EXPECT_GE(R.Loop.Tick - Start, 3000u);
  EXPECT_LE(R.Loop.Tick - Start, 3002u);
  EXPECT_EQ(R.Session.Client().ErrorMessage(), "426 Timeout");
  EXPECT_TRUE(R.Session.Close());  // the connection is gone: nothing to send
  EXPECT_EQ(R.S.SentLines.back(), "STAT");
}

TEST(Pop3Session, AnExceptionInsideAStepBecomesFalse) {
  TSessionRig R;
  R.ScriptLogin();
  R.S.Reply("RETR 1", {"+OK\r\nline\r\n.\r\n"});
  // The login comes before the handler is set, so that the exception is raised in the RETR step
  // and not in an earlier one.
  ASSERT_TRUE(R.OpenAndLogin());
  // Raised inside the wait, from the data event.
  R.Session.Client().OnResponse = [](TCustomPop3Cli*, const std::string&) { throw std::runtime_error("handler failed"); };
  std::string Text;
  EXPECT_FALSE(R.Session.GetMessageSource(1, Text));
}

TEST(Pop3Session, ALineEndInTheCredentialsFailsTheLoginBeforeUserAndQuitFollows) {
  // With CR LF inside, one credential would reach the server as two commands, such as "PASS pw"
  // and "DELE 1". The zero byte case gives its length, since a string made from the bare literal
  // would end after "p".
  const struct {
    const char* Name;
    std::string UserName, PassWord;
  } Cases[] = {
      {"password", "bob", "pw\r\nDELE 1"},
      {"user name", "bob\r\nDELE 1", "pw"},
      {"zero byte", "bob", std::string("p\0w", 3)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSessionRig R;
    R.S.Reply("QUIT", {"+OK bye\r\n"});
    ASSERT_TRUE(R.Session.Open("127.0.0.1", "110", 15));
    EXPECT_FALSE(R.Session.Login(C.UserName, C.PassWord));
    // Even with a good user name and a bad password nothing goes out, so both are checked before
    // USER is sent. The connection stays open, which is why Close has a QUIT to send.
    EXPECT_TRUE(R.S.SentLines.empty());
    EXPECT_TRUE(R.Session.Close());
    EXPECT_EQ(R.S.SentLines, std::vector<std::string>{"QUIT"});
  }
}

// The limit is twice the listed size plus 1 MB, capped at MessageLimit: 1000 bytes give 2000 +
// 1,048,576 = 1,050,576. A negative size counts as unknown and gets the full limit, while 0 is a
// real size and gets 1 MB.
TEST(Pop3Session, TheRetrLimitComesFromTheListedSize) {
  constexpr std::int64_t MB = 1 << 20;
  constexpr std::int64_t Limit = TCustomPop3Cli::MessageLimit;
  const struct {
    std::int64_t Size, Expected;
  } Cases[] = {
      {-1, Limit},
      {INT32_MIN, Limit},
      {0, MB},
      {1000, 2000 + MB},
      {(Limit - MB) / 2, Limit},
      {(Limit - MB) / 2 + 1, Limit},
      {Limit, Limit},
      {Limit + 1, Limit},
      {INT32_MAX, Limit},  // 2 x in 64 bits: no wrap
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Size);
    EXPECT_EQ(TPOP3Session::RetrLimitFor(C.Size), C.Expected);
  }
  // One byte below the point where the cap is met: doubling loses 2, so the result is Limit - 2
  // and comes from the formula, not from the cap.
  EXPECT_EQ(TPOP3Session::RetrLimitFor((Limit - MB) / 2 - 1), Limit - 2);
}

TEST(Pop3Session, ASourcePastTwiceItsListedSizeFailsAndKeepsNothing) {
  TSessionRig R;
  R.ScriptLogin();
  ASSERT_TRUE(R.OpenAndLogin());
  // A header first: a failed fetch may not hand back older lines either.
  R.S.Reply("TOP 1 0", {"+OK\r\nSubject: s\r\n\r\n.\r\n"});
  std::string Text;
  ASSERT_TRUE(R.Session.GetMessageHeader(1, Text));
  // Listed as 10 bytes: the reply may bring 1 MB and 20 bytes; it announces
  // 64 MB and brings more than it may.
  std::vector<std::string> Chunks{"+OK 67108864 octets\r\n"};
  // Each line is 62 letters and CR LF, 64 bytes, so 1024 of them make exactly 65,536 bytes.
  const std::string Lines = [] {
    std::string L;
    while (L.size() < 65536) L += std::string(62, 'a') + "\r\n";
    return L;
  }();
  // 17 x 65,536 = 1,114,112 bytes, past the 1,048,596 allowed. No terminator follows, so the fetch
  // has to fail by its length.
  for (int I = 0; I < 17; ++I) Chunks.push_back(Lines);
  R.S.Reply("RETR 1", Chunks);
  EXPECT_FALSE(R.Session.GetMessageSource(1, Text, 10));
  EXPECT_EQ(Text, "");
  EXPECT_TRUE(R.Session.Client().ReplyTooLong());
  EXPECT_EQ(R.Session.Client().ErrorMessage(),
            "-ERR Reply longer than " + std::to_string((1 << 20) + 20) + " bytes");
  EXPECT_FALSE(R.Session.Client().Connected());
  // The connection is gone: Close sends nothing.
  const std::size_t Sent = R.S.SentLines.size();
  EXPECT_TRUE(R.Session.Close());
  EXPECT_EQ(R.S.SentLines.size(), Sent);
  // Without a listed size the build's limit holds, and the same reply fits.
  TSessionRig Fresh;
  // A new rig is needed because passing the limit closed the first connection.
  Fresh.ScriptLogin();
  ASSERT_TRUE(Fresh.OpenAndLogin());
  Chunks.push_back(".\r\n");
  Fresh.S.Reply("RETR 1", Chunks);
  EXPECT_TRUE(Fresh.Session.GetMessageSource(1, Text));
  // No line starts with a dot, so the text has exactly the bytes sent between the status line and
  // the terminator.
  EXPECT_EQ(Text.size(), 17 * Lines.size());
  EXPECT_EQ(Fresh.Session.Client().RetrLimit(), TCustomPop3Cli::MessageLimit);
}

// The port of POP3 over TLS, which the session and the command line both
// ask about: the number exactly, the service's name in any case.
TEST(TlsPort, TheNumberOrTheServiceNameInAnyCase) {
  // The port is compared as text, neither parsed nor trimmed: "0995" and "995 " are refused.
  // "pop3" and "pop3ss" show that the whole name must match.
  const struct {
    const char* Port;
    bool Tls;
  } Cases[] = {{"995", true},   {"pop3s", true},  {"POP3S", true}, {"Pop3S", true}, {"0995", false},
               {"995 ", false}, {"pop3", false},  {"110", false},  {"", false},     {"pop3ss", false}};
  // The quotes make an empty port or a trailing space visible in a failure message.
  for (const auto& C : Cases) EXPECT_EQ(IsTlsPort(C.Port), C.Tls) << '"' << C.Port << '"';
}
