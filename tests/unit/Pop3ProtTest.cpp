// The POP3 client and its blocking operations against the scripted socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pop3/Pop3Prot.h"
#include "support/ScriptedSocket.h"

namespace {

// Exercises a POP3 client and its blocking variants without a network: a scripted socket plays the
// server and a manual event loop supplies messages and clock. A test scripts replies keyed by
// command line, issues a request, lets the loop run, then compares what the rig's handlers
// recorded with what the socket says was sent. Completions arrive only through the loop, so tests
// settle it before they read the list of finished requests. The records are shared by the whole
// test and must be emptied after login, or they would mix with the part under test.
struct TDone {
  TPop3Request Request;
  std::uint16_t Error;
  bool operator==(const TDone&) const = default;
};

// A client on a manual loop with everything it reports recorded.
struct TRig {
  // Members are destroyed in reverse order, so the client goes before the loop it was built on,
  // and the recorded vectors, declared later, go before both. S does not own the socket; it points
  // at the one the loop noted when the client was created.
  TManualEventLoop Loop;
  std::unique_ptr<TSyncPop3Cli> Cli;
  TScriptedSocket* S = nullptr;
  std::vector<std::string> Trace, Responses, Lines;
  std::vector<TDone> Done;
  std::vector<TPop3ClientState> States;
  std::vector<std::string> Events;
  bool DoneOutsideLoop = false;

  // The handlers capture this, so a rig must stay where it was built. They are installed before a
  // test does anything, which lets the records include the very first state change. Tests that set
  // a handler of their own replace the one here, and must then fill the matching record themselves
  // if they want to read it.
  TRig() {
    Cli = std::make_unique<TSyncPop3Cli>(Loop);
    S = Loop.LastSocket;
    Cli->SetHost("127.0.0.1");
    Cli->SetUserName("alice");
    Cli->SetPassWord("s3cret!");
    Cli->OnDisplay = [this](TCustomPop3Cli*, const std::string& M) { Trace.push_back(M); };
    Cli->OnResponse = [this](TCustomPop3Cli*, const std::string& M) { Responses.push_back(M); };
    Cli->OnRequestDone = [this](TCustomPop3Cli*, TPop3Request R, std::uint16_t E) {
      // A depth of zero means the completion was called straight from a request instead of from a
      // dispatched message. The flag is sticky: Clear does not reset it, so one early announcement
      // stays visible to the end of the test.
      if (Loop.DispatchDepth == 0) DoneOutsideLoop = true;
      Done.push_back({R, E});
    };
    // A wrong sender is recorded as csAborting, a state that does not belong in an ordinary
    // sequence, so a comparison of States fails without a separate check.
    Cli->OnStateChange = [this](TCustomPop3Cli* Sender) { States.push_back(Sender == Cli.get() ? Cli->State() : csAborting); };
    Cli->OnMessageBegin = [this](TCustomPop3Cli*) { Events.push_back("begin"); };
    Cli->OnMessageLine = [this](TCustomPop3Cli*) { Lines.push_back(Cli->LastResponse()); };
    Cli->OnMessageEnd = [this](TCustomPop3Cli*) { Events.push_back("end"); };
    Cli->OnSessionConnected = [this](TCustomPop3Cli*, std::uint16_t E) { Events.push_back("connected " + std::to_string(E)); };
    Cli->OnSessionClosed = [this](TCustomPop3Cli*, std::uint16_t E) { Events.push_back("closed " + std::to_string(E)); };
  }

  // Connected and logged in, with the records emptied.
  void LogIn() {
    // The keys must equal the command lines byte for byte, with the user name and password set in
    // the constructor. A test that changes either before calling this has to script its own
    // replies instead.
    S->Reply("USER alice", {"+OK\r\n"});
    S->Reply("PASS s3cret!", {"+OK logged in\r\n"});
    // A failing ASSERT leaves only this helper, not the test that called it. The test then runs on
    // with a client that is not logged in, so its later failures may just follow from the first
    // one reported here.
    ASSERT_TRUE(Cli->ConnectSync());
    ASSERT_TRUE(Cli->UserSync());
    ASSERT_TRUE(Cli->PassSync());
    ASSERT_EQ(Cli->ProtocolState(), pop3Transaction);
    // The three blocking calls can return before their completions were delivered. Running the
    // loop first puts those completions into Done, where Clear removes them; in the other order
    // they would turn up later among the results of the test.
    Loop.ProcessMessages();
    Clear();
  }
  // S->Sent, the raw bytes, is left alone, as are replies scripted but not yet used. Tests that
  // check raw bytes therefore note the length of Sent beforehand and compare only what was added
  // after it.
  void Clear() {
    Trace.clear();
    Responses.clear();
    Lines.clear();
    Done.clear();
    States.clear();
    Events.clear();
    S->SentLines.clear();
    S->Unexpected.clear();
  }
  // Runs the loop until the posted completion has been delivered.
  void Settle() { Loop.ProcessMessages(); }
};

// Returns the text of the exception so that a table can compare it directly. The marker for a
// request that was let through differs from the texts expected in the table, so a missing refusal
// shows up as a mismatch. Only Pop3Exception is caught; an unrelated exception type escapes and
// fails the test.
std::string Refusal(const std::function<void(TSyncPop3Cli&)>& Request, TSyncPop3Cli& Cli) {
  try {
    Request(Cli);
  } catch (const Pop3Exception& X) {
    return X.what();
  }
  return "(not refused)";
}

}  // namespace

// ---------------------------------------------------------------------------
// Connecting

TEST(Pop3Client, ConnectGoesThroughItsStatesAndCompletesOnceFromTheLoop) {
  TRig R;
  R.Cli->SetHost("pop.example.net");
  R.S->Greeting = {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n"};
  // For a host name Connect returns while the lookup is still running, so nothing may be announced
  // yet. The single ProcessMessages that follows then carries the client through lookup,
  // connection and greeting, and States must list the five steps without gaps or repeats.
  R.Cli->Connect();
  EXPECT_EQ(R.Cli->State(), csResolving);  // the name lookup runs in the background
  EXPECT_TRUE(R.Done.empty());
  R.Loop.ProcessMessages();

  EXPECT_EQ(R.States, (std::vector<TPop3ClientState>{csResolving, csConnecting, csWaitingGreeting, csGreeted, csReady}));
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnect, 0}}));
  EXPECT_FALSE(R.DoneOutsideLoop);
  EXPECT_EQ(R.S->ConnectedTo, "192.0.2.10:110/tcp");
  EXPECT_EQ(R.Cli->ProtocolState(), pop3WaitingUser);
  EXPECT_EQ(R.Cli->TimeStamp(), "<1896.697170952@dbc.mtview.ca.us>");
  EXPECT_EQ(R.Events, (std::vector<std::string>{"connected 0"}));
  EXPECT_EQ(R.Trace, (std::vector<std::string>{"< +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>"}));
  EXPECT_TRUE(R.Cli->Connected());
}

TEST(Pop3Client, DottedAddressIsResolvedInsideConnect) {
  TRig R;
  R.Cli->SetPort("1110");
  R.Cli->Connect();
  // With a dotted address there is no csResolving left to wait for when Connect returns: the
  // socket already has its address and port. The state is still csConnecting, because the outcome
  // of the connection arrives through the loop.
  EXPECT_EQ(R.Cli->State(), csConnecting);
  EXPECT_EQ(R.S->ConnectedTo, "127.0.0.1:1110/tcp");
  R.Settle();
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnect, 0}}));
}

TEST(Pop3Client, ConnectFailuresCompleteWithTheirCodeAndText) {
  const struct {
    const char* Name;
    std::string Host, Port;
    std::uint16_t ConnectError;
    std::vector<std::string> Greeting;
    // Code is what the completion carries, which differs from StatusCode: a greeting of "-ERR go
    // away" completes with 10004, and a refused connection with 10061, yet StatusCode reads 500 in
    // each row. CloseCalls is 0 where the attempt failed before the socket was connecting, at the
    // lookup or the port.
    std::uint16_t Code;
    std::string ErrorMessage;
    int CloseCalls;
  } Cases[] = {
      {"unknown host", "no.such.host", "pop3", 0, {}, 11001, "-ERR Host not found (Winsock error #11001)", 0},
      {"refused", "127.0.0.1", "pop3", 10061, {}, 10061, "-ERR Connection refused (Winsock error #10061)", 1},
      {"port not convertible", "127.0.0.1", "nosuchservice", 0, {}, 500,
       "-ERR ESocketException: Cannot convert port 'nosuchservice'", 0},
      {"negative greeting", "127.0.0.1", "pop3", 0, {"-ERR go away\r\n", "+OK too late\r\n"}, 10004, "-ERR go away", 1},
      {"empty greeting line", "127.0.0.1", "pop3", 0, {"\r\n"}, 10004, "", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    R.Cli->SetHost(C.Host);
    R.Cli->SetPort(C.Port);
    R.S->ConnectError = C.ConnectError;
    R.S->Greeting = C.Greeting;
    // The blocking form gives only true or false; the code has to be read from the posted
    // completion, hence the Settle before Done is compared.
    EXPECT_FALSE(R.Cli->ConnectSync());
    R.Settle();
    EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnect, C.Code}}));
    EXPECT_EQ(R.Cli->ErrorMessage(), C.ErrorMessage);
    EXPECT_EQ(R.Cli->StatusCode(), 500);
    EXPECT_EQ(R.Cli->State(), csReady);
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.Cli->ProtocolState(), pop3Disconnected);
    EXPECT_EQ(R.S->CloseCalls, C.CloseCalls);
    // Idle again: the next connect starts.
    R.S->ConnectError = 0;
    // Reusing the same client shows that a failure leaves nothing behind. The script is replaced
    // too, since a refusing socket or a negative greeting would otherwise fail the second attempt
    // as well.
    R.S->Greeting = {"+OK\r\n"};
    R.Cli->SetHost("127.0.0.1");
    R.Cli->SetPort("110");
    EXPECT_TRUE(R.Cli->ConnectSync());
  }
}

TEST(Pop3Client, NegativeGreetingDropsTheRestOfItsReception) {
  TRig R;
  // Both lines arrive in one reception. After the first has been judged negative the second must
  // not reach OnResponse, or a late "+OK" could be taken for a greeting. The session is reported
  // as closed without having been reported as connected.
  R.S->Greeting = {"-ERR busy\r\n+OK ignored\r\n"};
  EXPECT_FALSE(R.Cli->ConnectSync());
  EXPECT_EQ(R.Responses, (std::vector<std::string>{"-ERR busy"}));
  EXPECT_EQ(R.Events, (std::vector<std::string>{"closed 0"}));
}

TEST(Pop3Client, EmptyHostLeavesTheClientIdle) {
  TRig R;
  R.Cli->SetHost("");
  // Connect raises the socket's own exception here, while ConnectSync turns the same refusal into
  // false. In both cases the state must be back at csReady, otherwise the valid connect at the end
  // would be refused as busy.
  EXPECT_THROW(R.Cli->Connect(), ESocketException);
  EXPECT_EQ(R.Cli->State(), csReady);
  EXPECT_FALSE(R.Cli->ConnectSync());
  EXPECT_EQ(R.Loop.Waits, 0);  // refused at once, no wait
  R.Cli->SetHost("127.0.0.1");
  EXPECT_TRUE(R.Cli->ConnectSync());
}

// ---------------------------------------------------------------------------
// Refusals

TEST(Pop3Client, RequestsThatMayNotStartRaiseAndChangeNothing) {
  using F = std::function<void(TSyncPop3Cli&)>;
  // The rows also fix the order of the checks. STAT without a connection is refused as invalid
  // now, not as not connected, so the protocol state is looked at first. Connect on a busy client,
  // which is connected as well, says not ready rather than already connected.
  const struct {
    const char* Name;
    int Setup;  // 0 not connected, 1 greeted, 2 logged in, 3 logged in and busy
    F Request;
    std::string Text;
    bool SetsErrorMessage;
  } Cases[] = {
      {"STAT before login", 1, [](auto& C) { C.Stat(); }, "-ERR STAT command invalid now", true},
      {"LIST before login", 1, [](auto& C) { C.List(); }, "-ERR LIST command invalid now", true},
      {"RETR before login", 1, [](auto& C) { C.Retr(); }, "-ERR RETR command invalid now", true},
      {"TOP before login", 1, [](auto& C) { C.Top(); }, "-ERR TOP command invalid now", true},
      {"DELE before login", 1, [](auto& C) { C.Dele(); }, "-ERR DELE command invalid now", true},
      {"NOOP before login", 1, [](auto& C) { C.Noop(); }, "-ERR NOOP command invalid now", true},
      {"LAST before login", 1, [](auto& C) { C.Last(); }, "-ERR LAST command invalid now", true},
      {"RSET before login", 1, [](auto& C) { C.RSet(); }, "-ERR RSET command invalid now", true},
      {"UIDL before login", 1, [](auto& C) { C.Uidl(); }, "-ERR UIDL command invalid now", true},
      {"STAT not connected", 0, [](auto& C) { C.Stat(); }, "-ERR STAT command invalid now", true},
      {"USER after login", 2, [](auto& C) { C.User(); }, "-ERR USER command invalid now", true},
      {"PASS after login", 2, [](auto& C) { C.Pass(); }, "-ERR PASS command invalid now", true},
      {"RPOP after login", 2, [](auto& C) { C.RPop(); }, "-ERR RPOP command invalid now", true},
      {"APOP after login", 2, [](auto& C) { C.APop(); }, "-ERR APOP command invalid now", true},
      {"APOP without stamp", 1, [](auto& C) { C.APop(); }, "-ERR Server do not support APOP (no timestamp)", true},
      {"TOP with negative lines", 2, [](auto& C) { C.SetMsgLines(-1); C.Top(); }, "Invalid MsgLines for TOP command", false},
      {"USER not connected", 0, [](auto& C) { C.User(); }, "POP3 component not connected", false},
      {"STAT while busy", 3, [](auto& C) { C.Stat(); }, "POP3 component not ready", false},
      {"QUIT while busy", 3, [](auto& C) { C.Quit(); }, "POP3 component not ready", false},
      {"Connect while busy", 3, [](auto& C) { C.Connect(); }, "POP3 component not ready", false},
      {"Connect while connected", 2, [](auto& C) { C.Connect(); }, "POP3 component already connected", false},
      {"ConnectLogin while connected", 2, [](auto& C) { C.ConnectLogin(); }, "pop3 component already connected", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    if (C.Setup == 1) {
      ASSERT_TRUE(R.Cli->ConnectSync());
    }
    if (C.Setup >= 2) R.LogIn();
    if (C.Setup == 3) R.Cli->Noop();  // no reply scripted: stays pending
    // Setup itself produces completions and trace lines, so they are delivered and dropped before
    // the request under test. For setup 3 the unanswered NOOP stays pending across this and keeps
    // the client busy.
    R.Settle();
    R.Clear();
    const auto StateBefore = R.Cli->State();
    const auto ProtocolBefore = R.Cli->ProtocolState();
    const std::string SentBefore = R.S->Sent;

    // A refusal must leave no mark on the wire, the state or the protocol state. Only refusals
    // from the protocol rules set ErrorMessage and the trace; those about the component itself,
    // such as not ready, live in the exception alone. The final Settle proves that no completion
    // was posted either.
    EXPECT_EQ(Refusal(C.Request, *R.Cli), C.Text);
    EXPECT_EQ(R.S->Sent, SentBefore);
    EXPECT_EQ(R.Cli->State(), StateBefore);
    EXPECT_EQ(R.Cli->ProtocolState(), ProtocolBefore);
    EXPECT_EQ(R.Cli->ErrorMessage(), C.SetsErrorMessage ? C.Text : "");
    EXPECT_EQ(R.Trace, C.SetsErrorMessage ? std::vector<std::string>{C.Text} : std::vector<std::string>{});
    R.Settle();
    EXPECT_TRUE(R.Done.empty());
  }
}

TEST(Pop3Client, BlockingRefusalReturnsFalseAtOnceWithTheRefusalText) {
  TRig R;
  ASSERT_TRUE(R.Cli->ConnectSync());
  // The count of waits is taken after the connect, which may have waited itself. An unchanged
  // count shows that the refusal was returned without entering the loop; waiting for a completion
  // that is not coming would last until the time-out.
  const int Waits = R.Loop.Waits;
  EXPECT_FALSE(R.Cli->StatSync());
  EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR STAT command invalid now");
  EXPECT_EQ(R.Loop.Waits, Waits);
}

// ---------------------------------------------------------------------------
// Commands and replies

TEST(Pop3Client, CommandLinesAsSent) {
  using F = std::function<void(TSyncPop3Cli&)>;
  // Numbers go out as they were set, even a negative one: RETR with -5 sends "RETR -5". LIST
  // differs, as INT_MIN there sends the bare word and so asks for the whole listing. The extreme
  // values check that the conversion to text neither overflows nor truncates.
  const struct {
    F Request;
    const char* Line;
    TPop3Request Kind;
  } Cases[] = {
      {[](auto& C) { C.SetMsgNum(3); C.List(); }, "LIST 3", rqList},
      {[](auto& C) { C.SetMsgNum(3); C.SetMsgLines(0); C.Top(); }, "TOP 3 0", rqTop},
      {[](auto& C) { C.SetMsgNum(12); C.SetMsgLines(7); C.Top(); }, "TOP 12 7", rqTop},
      {[](auto& C) { C.SetMsgNum(42); C.Retr(); }, "RETR 42", rqRetr},
      {[](auto& C) { C.SetMsgNum(-5); C.Retr(); }, "RETR -5", rqRetr},
      {[](auto& C) { C.SetMsgNum(INT_MIN); C.Dele(); }, "DELE -2147483648", rqDele},
      {[](auto& C) { C.SetMsgNum(INT_MAX); C.SetMsgLines(INT_MAX); C.Top(); }, "TOP 2147483647 2147483647", rqTop},
      {[](auto& C) { C.SetMsgNum(INT_MIN); C.List(); }, "LIST", rqList},
      {[](auto& C) { C.SetMsgNum(7); C.Dele(); }, "DELE 7", rqDele},
      {[](auto& C) { C.Noop(); }, "NOOP", rqNoop},
      {[](auto& C) { C.RSet(); }, "RSET", rqRset},
      {[](auto& C) { C.Last(); }, "LAST", rqLast},
      {[](auto& C) { C.SetMsgNum(4); C.Uidl(); }, "UIDL 4", rqUidl},
      {[](auto& C) { C.Stat(); }, "STAT", rqStat},
      {[](auto& C) { C.Quit(); }, "QUIT", rqQuit},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    TRig R;
    R.LogIn();
    // The form of the reply must fit the request, or the client would wait for a final dot that
    // does not come. "LIST" alone has a body and "LIST 3" has none, so the choice depends on the
    // line and not just on the kind. The std::string makes the comparison one of characters, not
    // of pointers.
    const bool MultiLine = C.Kind == rqTop || C.Kind == rqRetr || std::string(C.Line) == "LIST";
    R.S->Reply(C.Line, {MultiLine ? "+OK 1 2\r\n.\r\n" : "+OK 1 2\r\n"});
    const std::size_t Before = R.S->Sent.size();
    C.Request(*R.Cli);
    EXPECT_EQ(R.Cli->State(), csWaitingReply);
    R.Settle();
    EXPECT_EQ(R.S->SentLines, (std::vector<std::string>{C.Line}));
    // Whatever the number, exactly one line went out.
    EXPECT_EQ(R.S->Sent.substr(Before), std::string(C.Line) + "\r\n");
    EXPECT_EQ(R.Trace, (std::vector<std::string>{std::string("> ") + C.Line, "< +OK 1 2"}));
    EXPECT_EQ(R.Done, (std::vector<TDone>{{C.Kind, 0}}));
  }
}

TEST(Pop3Client, LoginTrimsItsArgumentsAndNeverTracesThePassword) {
  TRig R;
  R.Cli->SetUserName(" \t alice  ");
  R.Cli->SetPassWord(" s3cret! \r\n");
  R.S->Reply("USER alice", {"+OK\r\n"});
  R.S->Reply("PASS s3cret!", {"+OK\r\n"});
  R.S->Reply("STAT", {"+OK 1 2\r\n"});
  ASSERT_TRUE(R.Cli->ConnectSync());
  ASSERT_TRUE(R.Cli->UserSync());
  EXPECT_EQ(R.Cli->ProtocolState(), pop3WaitingPass);
  ASSERT_TRUE(R.Cli->PassSync());
  ASSERT_TRUE(R.Cli->StatSync());
  // Empty means that each line sent matched a scripted one exactly, which is what proves the
  // trimming. The trace alone could not show it for PASS, whose argument is left out there.
  EXPECT_TRUE(R.S->Unexpected.empty());
  EXPECT_EQ(R.Trace, (std::vector<std::string>{"< +OK ready", "> USER alice", "< +OK", "> PASS", "< +OK", "> STAT",
                                                "< +OK 1 2"}));
}

TEST(Pop3Client, LineEndsOrZeroBytesInTheCredentialsNeverReachTheWire) {
  using F = std::function<bool(TSyncPop3Cli&)>;
  const F User = [](TSyncPop3Cli& C) { return C.UserSync(); };
  const F Pass = [](TSyncPop3Cli& C) { return C.PassSync(); };
  const F RPop = [](TSyncPop3Cli& C) { return C.RPopSync(); };
  const F APop = [](TSyncPop3Cli& C) { return C.APopSync(); };
  const struct {
    const char* Name;
    std::string UserName, PassWord;
    F Request;
    std::string Refusal;  // empty: accepted
    std::string Sent;
  } Cases[] = {
      // Trimming removes what surrounds the value: those are fine.
      {"user trimmed", "alice\r\n", "pw", User, "", "USER alice"},
      {"user NUL at the ends", std::string("\0alice\0", 7), "pw", User, "", "USER alice"},
      {"user CR LF inside", "alice\r\nDELE 1", "pw", User, "-ERR User name holds CR, LF or NUL", ""},
      {"user LF inside", "al\nice", "pw", User, "-ERR User name holds CR, LF or NUL", ""},
      {"user CR inside", "al\rice", "pw", User, "-ERR User name holds CR, LF or NUL", ""},
      {"user NUL inside", std::string("al\0ice", 6), "pw", User, "-ERR User name holds CR, LF or NUL", ""},
      // USER is followed by PASS: a password that cannot go out stops USER.
      {"password CR LF, USER", "alice", "pw\r\nDELE 1", User, "-ERR Password holds CR, LF or NUL", ""},
      {"password NUL, USER", "alice", std::string("p\0w", 3), User, "-ERR Password holds CR, LF or NUL", ""},
      {"password CR LF, PASS", "alice", "pw\r\nDELE 1", Pass, "-ERR Password holds CR, LF or NUL", ""},
      {"password trimmed, PASS", "alice", "\r\npw\r\n", Pass, "", "PASS pw"},
      {"password LF, RPOP", "alice", "p\nw", RPop, "-ERR Password holds CR, LF or NUL", ""},
      {"user LF, APOP", "al\nice", "pw", APop, "-ERR User name holds CR, LF or NUL", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    R.S->Greeting = {"+OK <1.2@x>\r\n"};
    R.Cli->SetUserName(C.UserName);
    R.Cli->SetPassWord(C.PassWord);
    R.S->Reply("", {"+OK\r\n"});
    ASSERT_TRUE(R.Cli->ConnectSync());
    // Raw bytes are measured and not just whole lines, because a value with CR LF inside could put
    // a second command on the wire. With "alice", CR LF and "DELE 1" as the user name the length
    // must not change at all.
    const std::size_t Before = R.S->Sent.size();
    const bool Accepted = C.Request(*R.Cli);
    EXPECT_EQ(Accepted, C.Refusal.empty());
    if (C.Refusal.empty()) {
      EXPECT_EQ(R.S->Sent.substr(Before), C.Sent + "\r\n");
    } else {
      EXPECT_EQ(R.S->Sent.size(), Before);  // nothing at all
      EXPECT_EQ(R.Cli->ErrorMessage(), C.Refusal);
      EXPECT_EQ(R.Trace.back(), C.Refusal);  // the password is not in it
      EXPECT_EQ(R.Cli->State(), csReady);
      EXPECT_EQ(R.Cli->ProtocolState(), pop3WaitingUser);
      EXPECT_TRUE(R.Cli->Connected());
      // QUIT still goes out as after any failed login.
      R.S->Reply("QUIT", {"+OK\r\n"});
      EXPECT_TRUE(R.Cli->QuitSync());
      EXPECT_EQ(R.S->SentLines.back(), "QUIT");
    }
  }
  // Inside ConnectLogin the refusal ends the sequence before USER.
  TRig R;
  // The refusal happens within the sequence and not at its start, as the connect step sends
  // nothing itself. The raw byte count of zero shows that even USER, which would go out before the
  // password, was held back.
  R.Cli->SetPassWord("pw\nDELE 1");
  EXPECT_FALSE(R.Cli->ConnectLoginSync());
  EXPECT_TRUE(R.S->Sent.empty());
  EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR Password holds CR, LF or NUL");
}

TEST(Pop3Client, RPopSendsThePasswordButTracesTheWordOnly) {
  TRig R;
  R.S->Reply("RPOP s3cret!", {"+OK\r\n"});
  ASSERT_TRUE(R.Cli->ConnectSync());
  EXPECT_TRUE(R.Cli->RPopSync());
  EXPECT_EQ(R.Cli->ProtocolState(), pop3Transaction);
  // Searches for a part of the password in each trace line, so a fragment would be found too.
  // Trace[0] is the greeting, which makes the request's own line Trace[1].
  for (const auto& T : R.Trace) EXPECT_EQ(T.find("s3cret"), std::string::npos) << T;
  EXPECT_EQ(R.Trace[1], "> RPOP");
}

TEST(Pop3Client, APopSendsTheDigestOfStampAndPassword) {
  TRig R;
  R.S->Greeting = {"+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us> more\r\n"};
  R.Cli->SetUserName("mrose");
  R.Cli->SetPassWord("tanstaafl");
  // The digest checked with coreutils md5sum.
  R.S->Reply("APOP mrose a6f0dd348916c9ee9539661f94c75203", {"+OK maildrop has 1 message\r\n"});
  ASSERT_TRUE(R.Cli->ConnectSync());
  EXPECT_TRUE(R.Cli->APopSync());
  EXPECT_TRUE(R.S->Unexpected.empty());
  EXPECT_EQ(R.Cli->ProtocolState(), pop3Transaction);
}

TEST(Pop3Client, StampOfAnEarlierSessionIsForgotten) {
  TRig R;
  R.S->Greeting = {"+OK <1@old>\r\n"};
  ASSERT_TRUE(R.Cli->ConnectSync());
  R.S->PeerClose();
  R.Settle();
  // The second greeting has no stamp, so a client that kept "<1@old>" would send an APOP digest
  // computed from the stale value. The expected refusal shows that the stamp is reset with each
  // new session.
  R.S->Greeting = {"+OK no stamp today\r\n"};
  ASSERT_TRUE(R.Cli->ConnectSync());
  EXPECT_FALSE(R.Cli->APopSync());
  EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR Server do not support APOP (no timestamp)");
}

TEST(Pop3Client, GreetingStamp) {
  // The stamp runs from the first "<" to the next ">" after it, brackets included. In "+OK >x< no
  // end" the ">" comes before the "<" and does not count, so the result is empty, the same as for
  // a greeting without brackets.
  const struct {
    const char* Greeting;
    const char* Stamp;
  } Cases[] = {
      {"+OK <a@b>", "<a@b>"},
      {"+OK x <1.2@h> y <3@h>", "<1.2@h>"},
      {"+OK >x< no end", ""},
      {"+OK <unterminated", ""},
      {"+OK plain", ""},
  };
  for (const auto& C : Cases) {
    TRig R;
    R.S->Greeting = {std::string(C.Greeting) + "\r\n"};
    ASSERT_TRUE(R.Cli->ConnectSync());
    EXPECT_EQ(R.Cli->TimeStamp(), C.Stamp) << C.Greeting;
  }
}

TEST(Pop3Client, StatusLineJudgement) {
  // The first character decides: "+" alone is enough, while a leading blank already makes the
  // reply negative. The refused line is kept unchanged as ErrorMessage, so an empty line counts as
  // a failure whose message is empty as well.
  const struct {
    const char* Line;
    bool Positive;
  } Cases[] = {
      {"+OK", true}, {"+", true}, {"+garbage", true}, {" +OK", false}, {"", false}, {"-ERR no", false}, {"OK", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    TRig R;
    R.LogIn();
    R.S->Reply("NOOP", {std::string(C.Line) + "\r\n"});
    EXPECT_EQ(R.Cli->NoopSync(), C.Positive);
    EXPECT_EQ(R.Cli->StatusCode(), C.Positive ? 0 : 500);
    EXPECT_EQ(R.Cli->ErrorMessage(), C.Positive ? "" : C.Line);
    EXPECT_EQ(R.Cli->ProtocolState(), pop3Transaction);
  }
}

TEST(Pop3Client, ErrorMessageKeepsTheFirstFailure) {
  TRig R;
  // Two replies scripted for the same line are used up in order. After both failures ErrorMessage
  // still holds the first text and LastResponse the second, so only LastResponse tells what the
  // latest command got. The protocol state does not advance, which is why USER may be tried again.
  R.S->Reply("USER alice", {"-ERR first\r\n"});
  R.S->Reply("USER alice", {"-ERR second\r\n"});
  ASSERT_TRUE(R.Cli->ConnectSync());
  EXPECT_FALSE(R.Cli->UserSync());
  EXPECT_FALSE(R.Cli->UserSync());
  EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR first");
  EXPECT_EQ(R.Cli->LastResponse(), "-ERR second");
  EXPECT_EQ(R.Cli->ProtocolState(), pop3WaitingUser);
}

TEST(Pop3Client, NumbersFromStatListAndLast) {
  // The first number counts only if something other than blanks follows it: "+OK 5" gives 0 and 0,
  // "+OK 2 messages" gives 2 and 0. Digits are read as decimal even after leading zeros. Values
  // wrap to 32 bits, so 4294967297, which is 2^32 + 1, becomes 1, and 4294967295 becomes -1.
  const struct {
    std::string Reply;
    std::int32_t First, Second;
  } Cases[] = {
      {"+OK", 0, 0},
      {"+OK 2 320", 2, 320},
      {"+OK 2 messages (320 octets)", 2, 0},
      {"+OK 5", 0, 0},
      {"+OK 5   ", 0, 0},
      {"+OK\t3\t\r 44 octets", 3, 44},
      {"+OK -3 -5", 3, 0},
      {"+OK 007 0100", 7, 100},
      {"+OK 2147483647 2147483648", 2147483647, INT_MIN},
      {"+OK 4294967297 4294967295", 1, -1},
      {"+OK 99999999999999999999 1", 1661992959, 1},  // wraps modulo 2^32
      {std::string("+OK 1\0 2", 8), 1, 0},  // a NUL is no blank
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Reply);
    TRig R;
    R.LogIn();
    R.S->Reply("STAT", {C.Reply + "\r\n"});
    R.S->Reply("LIST 9", {C.Reply + "\r\n"});
    R.S->Reply("LAST", {C.Reply + "\r\n"});
    ASSERT_TRUE(R.Cli->StatSync());
    EXPECT_EQ(R.Cli->MsgCount(), C.First);
    EXPECT_EQ(R.Cli->MsgSize(), C.Second);
    // LIST needs its number set anew to match the scripted "LIST 9". Its reply then overwrites
    // MsgNum with the first number read, and LAST does the same, so MsgNum serves as both argument
    // and result.
    R.Cli->SetMsgNum(9);
    ASSERT_TRUE(R.Cli->ListSync());
    EXPECT_EQ(R.Cli->MsgNum(), C.First);
    EXPECT_EQ(R.Cli->MsgSize(), C.Second);
    ASSERT_TRUE(R.Cli->LastSync());
    EXPECT_EQ(R.Cli->MsgNum(), C.First);
    EXPECT_EQ(R.Cli->MsgSize(), C.Second);
  }
}

TEST(Pop3Client, UidlWithANumberAndMultiLineListings) {
  TRig R;
  R.LogIn();
  R.S->Reply("UIDL 2", {"+OK 2 QhdPYR:00WBw1Ph7x7 trailing\r\n"});
  R.Cli->SetMsgNum(2);
  ASSERT_TRUE(R.Cli->UidlSync());
  EXPECT_EQ(R.Cli->MsgNum(), 2);
  EXPECT_EQ(R.Cli->MsgUidl(), "QhdPYR:00WBw1Ph7x7");

  std::vector<std::string> Seen;
  // The handlers receive no data besides the client, so number, size and identifier have to be
  // read from it during the call. The next line of the listing overwrites them.
  R.Cli->OnListBegin = [&](TCustomPop3Cli*) { Seen.push_back("list begin"); };
  R.Cli->OnListLine = [&](TCustomPop3Cli*) {
    Seen.push_back(std::to_string(R.Cli->MsgNum()) + "=" + std::to_string(R.Cli->MsgSize()));
  };
  R.Cli->OnListEnd = [&](TCustomPop3Cli*) { Seen.push_back("list end"); };
  R.Cli->OnUidlBegin = [&](TCustomPop3Cli*) { Seen.push_back("uidl begin"); };
  R.Cli->OnUidlLine = [&](TCustomPop3Cli*) { Seen.push_back(std::to_string(R.Cli->MsgNum()) + ":" + R.Cli->MsgUidl()); };
  R.Cli->OnUidlEnd = [&](TCustomPop3Cli*) { Seen.push_back("uidl end"); };
  R.S->Reply("LIST", {"+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n"});
  R.S->Reply("UIDL", {"+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n"});
  // Zero selects the form without a number. The UIDL above left 2 in MsgNum, which would have sent
  // "LIST 2" and got a single line instead of the listing.
  R.Cli->SetMsgNum(0);
  ASSERT_TRUE(R.Cli->ListSync());
  R.Cli->SetMsgNum(0);  // the listing left the last line's number there
  ASSERT_TRUE(R.Cli->UidlSync());
  EXPECT_EQ(R.S->SentLines, (std::vector<std::string>{"UIDL 2", "LIST", "UIDL"}));
  EXPECT_EQ(Seen, (std::vector<std::string>{"list begin", "1=120", "2=200", "list end", "uidl begin",
                                            "1:whqtswO00WBw418f9t5JxYwZ", "2:QhdPYR:00WBw1Ph7x7", "uidl end"}));
  EXPECT_TRUE(R.Lines.empty());  // the message events are not fired for listings
}

TEST(Pop3Client, BodyLinesLoseOneStuffingDotAndAreNotTraced) {
  TRig R;
  R.LogIn();
  R.S->Reply("RETR 1", {"+OK 120 octets\r\n..\r\n...\r\n.From me\r\n\r\n..From\r\n.\r\n"});
  R.Cli->SetMsgNum(1);
  ASSERT_TRUE(R.Cli->RetrSync());
  // A dot is dropped only when a second one follows at the start of the line: ".." becomes "." and
  // "..." becomes "..", but ".From me" stays whole. A line of a single dot is the end mark and is
  // not delivered.
  EXPECT_EQ(R.Lines, (std::vector<std::string>{".", "..", ".From me", "", ".From"}));
  EXPECT_EQ(R.Events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(R.Trace, (std::vector<std::string>{"> RETR 1", "< +OK 120 octets"}));
  // Seven is the status line, the five body lines and the closing dot. OnResponse runs before the
  // stuffing dot is removed, so entry 1 is still "..".
  EXPECT_EQ(R.Responses.size(), 7u);  // OnResponse sees every line as received
  EXPECT_EQ(R.Responses[1], "..");
  EXPECT_EQ(R.Cli->LastResponse(), "");
}

TEST(Pop3Client, EmptyMultiLineReplyAndNegativeRepliesToTopAndRetr) {
  TRig R;
  R.LogIn();
  R.S->Reply("TOP 1 0", {"+OK\r\n.\r\n"});
  R.S->Reply("TOP 2 0", {"-ERR no such message\r\n"});
  R.S->Reply("RETR 2", {"-ERR no such message\r\n"});
  R.S->Reply("NOOP", {"+OK\r\n"});
  R.Cli->SetMsgNum(1);
  EXPECT_TRUE(R.Cli->TopSync());
  EXPECT_EQ(R.Events, (std::vector<std::string>{"begin", "end"}));
  EXPECT_TRUE(R.Lines.empty());
  // Emptied so that what follows can show that a refused TOP or RETR fires neither begin nor end.
  // The NOOP at the end would be refused as busy if the client were still waiting for a body after
  // "-ERR".
  R.Events.clear();
  R.Cli->SetMsgNum(2);
  EXPECT_FALSE(R.Cli->TopSync());
  EXPECT_FALSE(R.Cli->RetrSync());
  EXPECT_TRUE(R.Events.empty());
  EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR no such message");
  EXPECT_TRUE(R.Cli->NoopSync());  // the client waits for no body
}

TEST(Pop3Client, LinesSplitAcrossReceptionsAndSeveralInOne) {
  const std::string Reply = "+OK 3 octets\r\nline one\r\n\r\n..dot\r\nlast\r\n.\r\n";
  // Cut points: every byte alone, CR and LF apart, everything at once.
  std::vector<std::vector<std::string>> Splits;
  std::vector<std::string> Bytes;
  for (const char C : Reply) Bytes.push_back(std::string(1, C));
  Splits.push_back(Bytes);
  // Several pieces end between CR and LF, and one ends inside the word "last". The closing dot,
  // its CR and its LF also come separately, so neither a half line end nor a lone dot may be acted
  // on before the rest is there.
  Splits.push_back({"+OK 3 octets\r", "\nline one\r", "\n\r", "\n..dot\r\nla", "st\r\n.", "\r", "\n"});
  Splits.push_back({Reply});
  for (const auto& Chunks : Splits) {
    SCOPED_TRACE(Chunks.size());
    TRig R;
    R.LogIn();
    R.S->Reply("RETR 1", Chunks);
    R.Cli->SetMsgNum(1);
    ASSERT_TRUE(R.Cli->RetrSync());
    EXPECT_EQ(R.Lines, (std::vector<std::string>{"line one", "", ".dot", "last"}));
    R.Settle();
    EXPECT_EQ(R.Done, (std::vector<TDone>{{rqRetr, 0}}));
  }
}

TEST(Pop3Client, OnlyCrLfEndsALineAndNulIsAnOrdinaryByte) {
  TRig R;
  R.LogIn();
  // The value ends in LF CR and is followed by the real CR LF, giving LF CR CR LF. Only the last
  // two bytes end the line, so the first CR belongs to the data. The length of 9 keeps the NUL in
  // the middle.
  const std::string Odd = std::string("a\rb\nc\0d\n\r", 9);
  R.S->Reply("RETR 1", {"+OK\r\n" + Odd + "\r\n" + std::string("\0\0", 2) + "\r\n.\r\n"});
  R.Cli->SetMsgNum(1);
  ASSERT_TRUE(R.Cli->RetrSync());
  EXPECT_EQ(R.Lines, (std::vector<std::string>{Odd, std::string("\0\0", 2)}));
}

TEST(Pop3Client, LineEndsAreFoundAtEveryOffsetBesideLookalikeBytes) {
  // A lone CR at each position of a line of each length up to 24, followed
  // by bytes just above and below CR (0x0C, 0x0E, 0x8D), before CR CR LF or
  // LF CR LF: the end is where the first CR LF is, wherever it falls
  // within the eight-byte words the search reads.
  std::vector<std::string> Want;
  std::string Body;
  for (std::size_t Length = 0; Length <= 24; ++Length) {
    for (std::size_t Cr = 0; Cr <= Length; ++Cr) {
      std::string Line(Length, 'x');
      // None of the filler bytes is CR, LF or a dot, so line ends and stuffing come only from what
      // is placed on purpose. Adding Cr to the index rotates the pattern, which puts different
      // bytes next to the CR as it moves along.
      for (std::size_t I = 0; I < Length; ++I) Line[I] = "\x0c\x0e\x8d\xff\x01y"[(I + Cr) % 6];
      if (Cr < Length) Line[Cr] = '\r';
      if (Length % 3 == 1) Line += '\r';  // CR CR LF
      // The LF is left out when the lone CR is the last byte of the line, since the two together
      // would form a real line end and split the expected line.
      if (Length % 3 == 2 && Cr + 1 != Length) Line += '\n';  // LF CR LF
      Want.push_back(Line);
      Body += Line + "\r\n";
    }
    // A CR, then a byte one above it, then a LF: no line end there.
    const std::string Near = std::string(Length, 'y') + "\r\x0c\n\r\x0c\x0c\nz";
    Want.push_back(Near);
    Body += Near + "\r\n";
  }
  TRig R;
  R.LogIn();
  R.S->Reply("RETR 1", {"+OK\r\n" + Body + ".\r\n"});
  R.Cli->SetMsgNum(1);
  ASSERT_TRUE(R.Cli->RetrSync());
  EXPECT_EQ(R.Lines, Want);
}

TEST(Pop3Client, LongLinesAreDeliveredWholeAndByteExact) {
  // Around the buffer's capacity (4095 bytes of data), and far beyond it,
  // with the CR LF falling on every side of a reception's end.
  for (const std::size_t Length : {4092u, 4093u, 4094u, 4095u, 4096u, 4097u, 8189u, 8190u, 204800u}) {
    for (const int MaxRead : {INT_MAX, 4095, 1000, 4094}) {
      SCOPED_TRACE(std::to_string(Length) + " bytes, read " + std::to_string(MaxRead));
      TRig R;
      R.LogIn();
      std::string Line;
      // The pattern mixes NUL, CR and letters but has no LF, so the line cannot end early however
      // many CRs it holds. Code that searches for CR alone, or treats the data as a C string,
      // would fail on it.
      for (std::size_t i = 0; i < Length; ++i) Line += static_cast<char>(i % 7 == 3 ? '\0' : (i % 2 == 0 ? '\r' : 'x' + i % 3));
      R.S->MaxRead = MaxRead;
      R.S->Reply("RETR 1", {"+OK\r\n" + Line + "\r\nshort\r\n.\r\n"});
      R.S->Reply("STAT", {"+OK " + std::string(Length, '7') + "\r\n"});
      R.Cli->SetMsgNum(1);
      ASSERT_TRUE(R.Cli->RetrSync());
      ASSERT_EQ(R.Lines.size(), 2u);
      // Compared inside EXPECT_TRUE so that a failure does not print up to 204800 bytes of control
      // characters.
      EXPECT_TRUE(R.Lines[0] == Line);
      EXPECT_EQ(R.Lines[1], "short");
      // An over-long status line too.
      ASSERT_TRUE(R.Cli->StatSync());
      // The four extra bytes are "+OK " in front of the digits; the CR LF is not part of
      // LastResponse.
      EXPECT_EQ(R.Cli->LastResponse().size(), Length + 4);
    }
  }
}

TEST(Pop3Client, ServerClosingDuringABodyFailsWith10004AfterTheLinesSoFar) {
  const struct {
    const char* Name;
    std::vector<std::string> Chunks;
    std::vector<std::string> Lines;
  } Cases[] = {
      {"in the middle", {"+OK\r\none\r\ntw"}, {"one"}},
      {"before the final dot", {"+OK\r\none\r\ntwo\r\n"}, {"one", "two"}},
      {"before the body", {"+OK\r\n"}, {}},
      {"before the status line", {}, {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    R.LogIn();
    R.S->Reply("RETR 1", C.Chunks, /*CloseAfter=*/true);
    R.Cli->SetMsgNum(1);
    // Lines completed before the close stay delivered, but the unfinished "tw" is discarded, so a
    // handler may have seen part of a message when the request fails. Only the completion code
    // tells a cut-off body from a whole one.
    EXPECT_FALSE(R.Cli->RetrSync());
    R.Settle();
    EXPECT_EQ(R.Lines, C.Lines);
    EXPECT_EQ(R.Done, (std::vector<TDone>{{rqRetr, 10004}}));
    EXPECT_EQ(R.Cli->ProtocolState(), pop3Disconnected);
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.Events.back(), "closed 0");
    EXPECT_FALSE(R.Cli->StatSync());
    EXPECT_EQ(R.Cli->State(), csReady);
  }
}

TEST(Pop3Client, LinesWhileIdleAreTracedAndIgnored) {
  TRig R;
  R.LogIn();
  // Served with no request pending, the line must not be stored as an answer. If it were, the NOOP
  // below would read it as its own reply, and as it starts with "*" that would be a failure.
  R.S->Serve("* unsolicited\r\n");
  R.Settle();
  EXPECT_EQ(R.Trace, (std::vector<std::string>{"< * unsolicited"}));
  EXPECT_TRUE(R.Done.empty());
  R.S->Reply("NOOP", {"+OK\r\n"});
  EXPECT_TRUE(R.Cli->NoopSync());
}

// ---------------------------------------------------------------------------
// Quit

TEST(Pop3Client, QuitWhenNotConnectedCompletesAtOnceAndSendsNothing) {
  TRig R;
  R.Cli->Quit();
  // The client is ready again as soon as Quit returns, although the completion is still queued.
  // State and announcement are separate: a blocking call can go by the first while handlers wait
  // for the second.
  EXPECT_EQ(R.Cli->State(), csReady);
  EXPECT_TRUE(R.Done.empty());  // announced only from the loop
  R.Settle();
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqQuit, 0}}));
  EXPECT_FALSE(R.DoneOutsideLoop);
  EXPECT_TRUE(R.Cli->QuitSync());
  EXPECT_TRUE(R.S->Sent.empty());
}

TEST(Pop3Client, QuitLeavesClosingToTheServer) {
  TRig R;
  R.LogIn();
  R.S->Reply("QUIT", {"+OK bye\r\n"});
  EXPECT_TRUE(R.Cli->QuitSync());
  // After the reply to QUIT the two views differ: the protocol state is already disconnected while
  // the socket is still open. Connected turns false only once the server closes, and that later
  // close finds no pending request to complete.
  EXPECT_EQ(R.Cli->ProtocolState(), pop3Disconnected);
  EXPECT_TRUE(R.Cli->Connected());
  EXPECT_EQ(R.S->CloseCalls + R.S->AbortCalls, 0);
  R.S->PeerClose();
  R.Settle();
  EXPECT_FALSE(R.Cli->Connected());
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqQuit, 0}}));  // the close does not complete it again
}

// ---------------------------------------------------------------------------
// Completion

TEST(Pop3Client, EachRequestCompletesExactlyOnceAndAnnouncesItFromTheLoop) {
  TRig R;
  R.LogIn();
  // The server answers and closes in the same breath: the close must not
  // complete the request a second time.
  R.S->Reply("NOOP", {"+OK\r\n"}, /*CloseAfter=*/true);
  R.Cli->Noop();
  R.Settle();
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqNoop, 0}}));
  EXPECT_FALSE(R.DoneOutsideLoop);
  EXPECT_FALSE(R.Cli->Connected());
}

TEST(Pop3Client, CompletionPostedToAFreedClientIsDropped) {
  TManualEventLoop Loop;
  int Calls = 0;
  {
    TSyncPop3Cli Cli(Loop);
    // Calls is declared outside the inner block, so a handler that ran late would still write to a
    // live variable. The client is destroyed with its completion queued, and running the loop
    // afterwards must not reach into it.
    Cli.OnRequestDone = [&](TCustomPop3Cli*, TPop3Request, std::uint16_t) { ++Calls; };
    Cli.Quit();
  }
  Loop.ProcessMessages();
  EXPECT_EQ(Calls, 0);
}

TEST(Pop3Client, PendingMessagesRunBeforeEachCommandIsSent) {
  TRig R;
  R.LogIn();
  std::string SentWhenItRan = "(did not run)";
  R.Loop.Enqueue(std::make_shared<bool>(true), [&] { SentWhenItRan = R.S->Sent; });
  const std::string Before = R.S->Sent;
  R.S->Reply("NOOP", {"+OK\r\n"});
  // Noop does not block, yet it dispatches queued messages before it writes its line. Callers have
  // to expect that their own handlers can run inside a request call, before the command is on the
  // wire.
  R.Cli->Noop();
  EXPECT_EQ(SentWhenItRan, Before);
  EXPECT_EQ(R.S->SentLines, (std::vector<std::string>{"NOOP"}));
}

TEST(Pop3Client, HandlersThatDispatchMessagesStillSeeEveryLineInOrder) {
  TRig R;
  R.LogIn();
  std::vector<std::string> Refusals;
  // Takes the place of the rig's handler and so stores the line itself. It must read LastResponse
  // before it runs the loop, because the nested dispatch may receive further lines and change it.
  R.Cli->OnMessageLine = [&](TCustomPop3Cli*) {
    R.Lines.push_back(R.Cli->LastResponse());
    try {
      R.Cli->Noop();  // the client is busy
    } catch (const Pop3Exception& X) {
      Refusals.push_back(X.what());
    }
    R.Loop.ProcessMessages();  // nested: more data of the same client arrives here
  };
  R.S->Reply("RETR 1", {"+OK\r\n", "a\r\n", "b\r\nc\r\n", "d\r\n.\r\n"});
  R.Cli->SetMsgNum(1);
  ASSERT_TRUE(R.Cli->RetrSync());
  EXPECT_EQ(R.Lines, (std::vector<std::string>{"a", "b", "c", "d"}));
  // One refusal for each of the four lines: the client stays busy until the final dot. A refused
  // request inside a handler must not disturb the pending RETR, which still completes once and
  // without error.
  EXPECT_EQ(Refusals, std::vector<std::string>(4, "POP3 component not ready"));
  R.Settle();
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqRetr, 0}}));
}

// ---------------------------------------------------------------------------
// ConnectLogin

TEST(Pop3Client, ConnectLoginRunsItsStepsAsOneRequest) {
  TRig R;
  R.Cli->SetHost("pop.example.net");
  R.S->Reply("USER alice", {"+OK\r\n"});
  R.S->Reply("PASS s3cret!", {"+OK\r\n"});
  EXPECT_TRUE(R.Cli->ConnectLoginSync());
  R.Settle();
  // Connect, USER and PASS end with csStepDone instead of a completion of their own, so a handler
  // sees one rqConnectLogin. Code that waits for rqConnect or rqPass after ConnectLogin would not
  // get it.
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnectLogin, 0}}));
  EXPECT_EQ(R.Cli->ProtocolState(), pop3Transaction);
  EXPECT_EQ(R.S->SentLines, (std::vector<std::string>{"USER alice", "PASS s3cret!"}));
  EXPECT_EQ(R.Trace, (std::vector<std::string>{"< +OK ready", "> USER alice", "< +OK", "> PASS", "< +OK"}));
  EXPECT_EQ(std::count(R.States.begin(), R.States.end(), csStepDone), 3);  // after each step
  EXPECT_EQ(R.States.back(), csReady);
}

TEST(Pop3Client, ConnectLoginEndsAtTheFirstFailingStep) {
  const struct {
    const char* Name;
    std::uint16_t ConnectError;
    std::vector<TScriptedSocket::TReply> Replies;
    std::uint16_t Code;
    std::vector<std::string> Sent;
  } Cases[] = {
      {"connect refused", 10061, {}, 10061, {}},
      {"user rejected", 0, {{"USER alice", {"-ERR who?\r\n"}}}, 500, {"USER alice"}},
      {"password rejected", 0, {{"USER alice", {"+OK\r\n"}}, {"PASS s3cret!", {"-ERR no\r\n"}}}, 500,
       {"USER alice", "PASS s3cret!"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    // This fills ErrorMessage in advance. As the first failure is the one that is kept, the old
    // STAT text would hide the reason for the failed login if ConnectLogin did not empty it at the
    // start. The refusal posts no completion, so Done still holds one entry.
    EXPECT_FALSE(R.Cli->StatSync());  // leaves an older failure's text
    R.S->ConnectError = C.ConnectError;
    for (const auto& Reply : C.Replies) R.S->Replies.push_back(Reply);
    EXPECT_FALSE(R.Cli->ConnectLoginSync());
    R.Settle();
    EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnectLogin, C.Code}}));
    EXPECT_EQ(R.S->SentLines, C.Sent);
    EXPECT_NE(R.Cli->ErrorMessage(), "-ERR STAT command invalid now");  // emptied when the sequence started
    EXPECT_FALSE(R.Cli->ErrorMessage().empty());
    EXPECT_EQ(R.Cli->State(), csReady);
  }
}

TEST(Pop3Client, AbortDuringConnectLoginEndsItWith426) {
  TRig R;
  R.Cli->SetHost("pop.example.net");
  R.Cli->ConnectLogin();
  EXPECT_EQ(R.Cli->State(), csResolving);
  R.Cli->Abort();
  EXPECT_EQ(R.Cli->State(), csReady);
  R.Settle();
  // The whole sequence reports 426 here, whereas aborting a plain Connect during its lookup gives
  // 10004. Code that tests for an aborted request has to know both.
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnectLogin, 426}}));
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Operation aborted.");
  EXPECT_TRUE(R.S->SentLines.empty());
}

// ---------------------------------------------------------------------------
// Abort

TEST(Pop3Client, AbortEndsWhateverIsPendingAndLeavesTheClientIdle) {
  const struct {
    const char* Name;
    int Stage;  // 0 lookup running, 1 connect running, 2 greeting awaited, 3 reply awaited, 4 idle
    std::uint16_t Code;
    std::string LastResponse;
  } Cases[] = {
      {"lookup", 0, 10004, "-ERR Interrupted system call (Winsock error #10004)"},
      {"connect", 1, 10004, ""},
      {"greeting", 2, 10004, ""},
      {"reply", 3, 10004, ""},
      {"idle", 4, 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    // Each stage is reached by stopping the loop at the right moment. Stage 1 returns from Connect
    // and runs no message, so the connection is still pending; stage 2 runs the loop with an empty
    // greeting, so the connection stands but nothing is said.
    if (C.Stage == 0) {
      R.Cli->SetHost("pop.example.net");
      R.Cli->Connect();
    } else if (C.Stage <= 2) {
      if (C.Stage == 2) R.S->Greeting = {};
      R.Cli->Connect();
      if (C.Stage == 2) R.Settle();
    } else {
      R.LogIn();
      R.Cli->Stat();
      if (C.Stage == 4) {
        // Answers the STAT so that its completion, with code 0, is already recorded. The idle row
        // then expects exactly that one entry, which shows that aborting an idle client adds no
        // completion.
        R.S->Serve("+OK 0 0\r\n");
        R.Settle();
      }
    }
    R.Cli->Abort();
    EXPECT_EQ(R.Cli->State(), csReady);
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.Cli->ProtocolState(), pop3Disconnected);
    EXPECT_EQ(R.States.back(), csReady);
    EXPECT_NE(std::find(R.States.begin(), R.States.end(), csAborting), R.States.end());
    R.Settle();
    ASSERT_EQ(R.Done.size(), 1u);
    EXPECT_EQ(R.Done[0].Error, C.Code);
    // An empty expectation means that the text is not checked. Only the interrupted lookup has
    // one, as it ends with an error line of its own.
    if (!C.LastResponse.empty()) {
      EXPECT_EQ(R.Cli->LastResponse(), C.LastResponse);
    }
    // A fresh connect works after it.
    R.Cli->SetHost("127.0.0.1");
    R.S->Greeting = {"+OK\r\n"};
    EXPECT_TRUE(R.Cli->ConnectSync());
  }
}

// ---------------------------------------------------------------------------
// The wait

TEST(Pop3Client, GreetingNeverSentTimesOutWithoutSpinning) {
  TRig R;
  R.S->Greeting = {};
  const std::uint32_t Start = R.Loop.Tick;
  EXPECT_EQ(R.Cli->Timeout(), 15);
  EXPECT_FALSE(R.Cli->ConnectSync());
  // Unsigned subtraction gives the right distance even when the tick count passes its maximum and
  // starts again at zero. Comparing the two ticks directly would not.
  const std::uint32_t Elapsed = R.Loop.Tick - Start;  // the clock wrapped meanwhile
  EXPECT_GE(Elapsed, 15000u);
  EXPECT_LE(Elapsed, 15002u);
  EXPECT_LE(R.Loop.Waits, 3);  // it blocked, it did not poll
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
  EXPECT_EQ(R.Cli->StatusCode(), 426);
  EXPECT_EQ(R.S->AbortCalls, 1);
  EXPECT_EQ(R.S->State(), TSocketState::wsClosed);
  EXPECT_EQ(R.Cli->State(), csReady);
  R.Settle();
  // The completion says 10004 although StatusCode is 426: the time-out aborts the client, and the
  // pending connect ends as it does for any abort. The reason is found only in StatusCode and
  // ErrorMessage.
  EXPECT_EQ(R.Done, (std::vector<TDone>{{rqConnect, 10004}}));
  // Idle again, and the text stays until something replaces it.
  R.S->Greeting = {"+OK\r\n"};
  EXPECT_TRUE(R.Cli->ConnectSync());
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
}

TEST(Pop3Client, TimeOutCountsFromTheStartOfEachOperation) {
  TRig R;
  R.Cli->SetTimeout(2);
  R.LogIn();
  // The reply trickles in just inside the limit, twice in a row.
  for (int i = 0; i < 2; ++i) {
    R.S->Reply("NOOP", {});
    // Served belongs to the closure and starts as false in each round, so the clock moves once per
    // request. Two replies after 1999 ms each come to 3998 ms, well past the limit of 2 seconds,
    // and pass only because each request starts its own count. The last request takes 2001 ms and
    // fails.
    R.Loop.OnIdle = [&, Served = false]() mutable {
      if (!Served) R.Loop.Tick += 1999;
      else return;
      Served = true;
      R.S->Serve("+OK\r\n");
    };
    EXPECT_TRUE(R.Cli->NoopSync()) << i;
  }
  R.S->Reply("NOOP", {});
  R.Loop.OnIdle = [&] { R.Loop.Tick += 2001; };
  EXPECT_FALSE(R.Cli->NoopSync());
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
}

TEST(Pop3Client, NoTimeLimitWaitsUntilTheApplicationTerminates) {
  // Zero and negative values both mean no limit. The clock moves a minute per idle turn and the
  // application terminates after ten, far beyond the default of 15 seconds. The wait still ends
  // with "426 Timeout", as termination leaves it by the same path.
  for (const int Timeout : {0, -1}) {
    TRig R;
    R.Cli->SetTimeout(Timeout);
    R.S->Greeting = {};
    const std::uint32_t Start = R.Loop.Tick;
    R.Loop.OnIdle = [&] {
      R.Loop.Tick += 60000;
      if (R.Loop.Tick - Start >= 600000) R.Loop.Terminate();
    };
    EXPECT_FALSE(R.Cli->ConnectSync());
    EXPECT_GE(R.Loop.Tick - Start, 600000u);
    EXPECT_FALSE(R.Loop.Starved);
    EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
  }
}

TEST(Pop3Client, TerminatingDuringAWaitEndsItAtOnce) {
  TRig R;
  R.LogIn();
  R.S->Reply("RETR 1", {"+OK\r\n", "first\r\n"});
  // Idle is reached only after the scripted pieces were read, so "first" is delivered before the
  // wait ends. The clock does not move, which shows that it is termination and not the deadline
  // that stops the request and drops the connection.
  R.Loop.OnIdle = [&] { R.Loop.Terminate(); };
  const std::uint32_t Start = R.Loop.Tick;
  R.Cli->SetMsgNum(1);
  EXPECT_FALSE(R.Cli->RetrSync());
  EXPECT_EQ(R.Loop.Tick, Start);
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
  EXPECT_EQ(R.Lines, (std::vector<std::string>{"first"}));
  EXPECT_FALSE(R.Cli->Connected());
  // The ready test comes first: a request that completes inside its call
  // still succeeds while terminating.
  EXPECT_TRUE(R.Cli->QuitSync());
}

TEST(Pop3Client, MultiThreadedWaitPumpsThroughTheSocket) {
  for (const bool MultiThreaded : {false, true}) {
    TRig R;
    R.Cli->SetMultiThreaded(MultiThreaded);
    ASSERT_TRUE(R.Cli->ConnectSync());
    EXPECT_EQ(R.S->PumpCalls > 0, MultiThreaded);
  }
}

TEST(Pop3Client, AbortSyncReturnsAtOnce) {
  TRig R;
  EXPECT_TRUE(R.Cli->AbortSync());
  R.LogIn();
  R.Cli->Noop();
  // AbortSync reports the outcome of the request it ended, not whether the abort worked. Idle, it
  // returns true; with a NOOP pending it returns false, although the client is ready again in both
  // cases.
  EXPECT_FALSE(R.Cli->AbortSync());  // the pending request ended with 10004
  EXPECT_EQ(R.Cli->State(), csReady);
}

// ---------------------------------------------------------------------------
// A flooding server

namespace {

// A server that never stops: every turn of the loop lets a millisecond pass,
// serves Chunk (nothing: only other messages keep coming) and queues the
// next turn, so the queue never runs dry. It gives up two minutes after it
// began, so that a wait that does not hold fails the test instead of
// hanging it.
struct TFlood {
  TRig& R;
  std::string Chunk;
  std::uint32_t Start;
  int Turns = 0;
  // Each queued turn holds this and is queued together with the flag. The destructor clears the
  // flag, so a turn still waiting in the loop is not run on a destroyed object. For the same
  // reason a flood is declared after its rig and destroyed before it.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);

  TFlood(TRig& Rig, std::string AChunk) : R(Rig), Chunk(std::move(AChunk)), Start(Rig.Loop.Tick) {}
  ~TFlood() { *Alive = false; }
  void Begin() { R.Loop.Enqueue(Alive, [this] { Turn(); }); }
  void Turn() {
    // Stops by not queuing another turn, after which the queue can run dry. One turn is one
    // millisecond, so Turns and the elapsed time grow together as long as nothing else moves the
    // clock.
    if (R.Loop.Tick - Start > 120000) return;
    ++R.Loop.Tick;
    ++Turns;
    if (!Chunk.empty()) R.S->Serve(Chunk);
    R.Loop.Enqueue(Alive, [this] { Turn(); });
  }
};

}  // namespace

TEST(Pop3Client, AFloodingServerIsGivenUpAtTheRequestsDeadline) {
  const struct {
    const char* Name;
    std::string Status;  // the reply's first line ("" : none, the flood comes unasked)
    std::string Chunk;   // what keeps coming ("": other messages only)
    bool MultiThreaded;
    bool Retr;  // RETR 1, else NOOP
    // False in the rows where the flood starts before the command. Queued messages are dispatched
    // ahead of sending, and as that queue never empties the deadline passes before the command
    // line is written.
    bool Sent;  // the command went out before the deadline
  } Cases[] = {
      {"inside a RETR reply", "+OK\r\n", "\r\nline\r\n", false, true, true},
      {"inside a RETR reply, the socket's pump", "+OK\r\n", "\r\n", true, true, true},
      {"inside a TOP reply", "+OK\r\n", "Received: x\r\n", false, false, true},
      {"a line that never ends", "", "xxxxxxxx", false, false, false},
      {"other messages between two requests", "", "", false, false, false},
      {"other messages, the socket's pump", "", "", true, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    R.Cli->SetTimeout(3);
    R.Cli->SetMultiThreaded(C.MultiThreaded);
    R.LogIn();
    TFlood Flood(R, C.Chunk);
    // The table has no column for TOP, so the row is recognised by how its chunk starts. A new TOP
    // row must begin with "Received" as well, or it would send NOOP.
    const bool Top = C.Chunk.starts_with("Received");
    const std::string Line = C.Retr ? "RETR 1" : Top ? "TOP 1 0" : "NOOP";
    if (!C.Status.empty()) {
      R.S->Reply(Line, {C.Status});
      // The flood begins with the reply.
      R.Loop.OnIdle = [&] {
        // Begins on the first idle turn, when the status line has been read, and only then: a
        // second Begin would start another chain of turns and move the clock twice as fast.
        if (Flood.Turns == 0) Flood.Begin();
      };
    } else {
      Flood.Begin();  // it is there before the command
    }
    const std::uint32_t Start = R.Loop.Tick;
    R.Cli->SetMsgNum(1);
    R.Cli->SetMsgLines(0);
    const bool Result = C.Retr ? R.Cli->RetrSync() : Top ? R.Cli->TopSync() : R.Cli->NoopSync();
    const std::uint32_t Elapsed = R.Loop.Tick - Start;
    EXPECT_FALSE(Result);
    // At the deadline, while data and messages kept coming.
    EXPECT_GE(Elapsed, 3000u);
    EXPECT_LE(Elapsed, 3002u);
    // Close to one turn for each of the 3000 ms shows that the client kept serving messages up to
    // the deadline. The data stays small, about 39000 bytes in the TOP row, so it is the time and
    // not the limit on a reply's size that ends the request.
    EXPECT_GE(Flood.Turns, 2990);
    EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
    EXPECT_EQ(R.Cli->StatusCode(), 426);
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.S->AbortCalls, 1);
    EXPECT_EQ(R.S->SentLines, C.Sent ? std::vector<std::string>{Line} : std::vector<std::string>{});
    if (C.Status == "+OK\r\n") {
      EXPECT_GT(R.Lines.size(), 1000u);
    }
    EXPECT_EQ(R.Cli->State(), csReady);
  }
}

TEST(Pop3Client, ConnectLoginsLaterStepsAreHeldToTheSameDeadline) {
  TRig R;
  R.Cli->SetTimeout(3);
  // With an empty chunk the flood sends no data and only keeps the queue busy. Connecting can
  // succeed, but USER first has to let queued messages run. The bound of 3002 ms shows that the
  // later step did not get three seconds of its own.
  TFlood Flood(R, "");
  Flood.Begin();
  const std::uint32_t Start = R.Loop.Tick;
  EXPECT_FALSE(R.Cli->ConnectLoginSync());
  const std::uint32_t Elapsed = R.Loop.Tick - Start;
  EXPECT_GE(Elapsed, 3000u);
  EXPECT_LE(Elapsed, 3002u);
  EXPECT_TRUE(R.S->SentLines.empty());  // USER was due when the time was up
  EXPECT_EQ(R.Cli->ErrorMessage(), "426 Timeout");
  EXPECT_FALSE(R.Cli->Connected());
}

TEST(Pop3Client, AReplyPastItsLimitFailsAsALocalFailureAndClosesTheConnection) {
  // Replies of exactly Size bytes, status line and terminating line included.
  auto Reply = [](const std::string& Status, std::int64_t Size) {
    std::string Text = Status;
    const std::string Line(98, 'a');
    while (static_cast<std::int64_t>(Text.size()) + 100 + 3 <= Size) Text += Line + "\r\n";
    // Fills the remainder so that the total is exact. For a size of 100000 the status line takes 5
    // bytes and 999 lines of 100 bytes bring it to 99905; then 90 letters, their CR LF and the
    // final dot line of 3 bytes complete it. For 100001 there are 91 letters.
    Text += std::string(static_cast<std::size_t>(Size - 3 - static_cast<std::int64_t>(Text.size()) - 2), 'b') +
            "\r\n.\r\n";
    return Text;
  };
  const std::int64_t Header = TCustomPop3Cli::HeaderBlockLimit;
  const struct {
    const char* Name;
    std::string Line;
    std::int64_t RetrLimit;  // 0: as the client starts
    std::int64_t Size;
    bool Fits;
  } Cases[] = {
      {"RETR at its limit", "RETR 1", 100000, 100000, true},
      {"RETR one byte past", "RETR 1", 100000, 100001, false},
      {"TOP n 0 at the header bound", "TOP 1 0", 0, Header, true},
      {"TOP n 0 one byte past", "TOP 1 0", 0, Header + 1, false},
      {"a RETR limit does not bind TOP", "TOP 1 0", 100000, 200000, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRig R;
    R.LogIn();
    std::size_t Bytes = 0;
    // Replaces the handler that collects lines, and adds 2 for the CR LF removed from each. The
    // sum can then be compared with the limit, which counts bytes as received.
    R.Cli->OnMessageLine = [&](TCustomPop3Cli*) { Bytes += R.Cli->LastResponse().size() + 2; };
    if (C.RetrLimit) R.Cli->SetRetrLimit(C.RetrLimit);
    const std::string Text = Reply("+OK\r\n", C.Size);
    ASSERT_EQ(static_cast<std::int64_t>(Text.size()), C.Size);
    std::vector<std::string> Chunks;
    // Cuts the reply into pieces of 64 KB, so 100000 bytes come as 65536 and 34464. The count has
    // to be carried from one reception to the next; checking a single one against the limit would
    // let these replies through.
    for (std::size_t At = 0; At < Text.size(); At += 65536) Chunks.push_back(Text.substr(At, 65536));
    R.S->Reply(C.Line, Chunks);
    R.Cli->SetMsgNum(1);
    R.Cli->SetMsgLines(0);
    const bool Result = C.Line == "RETR 1" ? R.Cli->RetrSync() : R.Cli->TopSync();
    R.Settle();
    EXPECT_EQ(Result, C.Fits);
    EXPECT_EQ(R.Cli->ReplyTooLong(), !C.Fits);
    if (C.Fits) {
      EXPECT_TRUE(R.Cli->Connected());
      EXPECT_EQ(R.Done, (std::vector<TDone>{{C.Line == "RETR 1" ? rqRetr : rqTop, 0}}));
      continue;
    }
    const std::int64_t Limit = C.Line == "RETR 1" ? C.RetrLimit : Header;
    // An over-long reply completes with 500 and not with the 10004 of a lost connection, although
    // the socket is aborted here too. ReplyTooLong tells it from a refusal by the server, which
    // also gives 500.
    EXPECT_EQ(R.Done, (std::vector<TDone>{{C.Line == "RETR 1" ? rqRetr : rqTop, 500}}));
    EXPECT_EQ(R.Cli->StatusCode(), 500);
    EXPECT_EQ(R.Cli->ErrorMessage(), "-ERR Reply longer than " + std::to_string(Limit) + " bytes");
    EXPECT_EQ(R.Trace.back(), R.Cli->ErrorMessage());
    // Body bytes handed out before the failure stay within the limit, so a handler that stores
    // them is bounded as well.
    EXPECT_LE(static_cast<std::int64_t>(Bytes), Limit);
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.S->AbortCalls, 1);
    EXPECT_EQ(R.Cli->ProtocolState(), pop3Disconnected);
    // The next request starts a fresh count.
    R.S->Greeting = {"+OK\r\n"};
    EXPECT_TRUE(R.Cli->ConnectSync());
    EXPECT_FALSE(R.Cli->ReplyTooLong());
  }
}

TEST(Pop3Client, ALineThatNeverEndsAndDataNobodyAskedForAreBoundedToo) {
  const std::int64_t Header = TCustomPop3Cli::HeaderBlockLimit;
  const std::string Chunk(65536, 'x');
  // A status line that never ends.
  {
    TRig R;
    R.LogIn();
    // The division rounds down, so one more piece takes the total just past the bound whether or
    // not it is a multiple of 65536. No piece holds a line end, so the count has to include bytes
    // of a line that is not complete yet.
    std::vector<std::string> Chunks(static_cast<std::size_t>(Header / 65536 + 1), Chunk);
    R.S->Reply("NOOP", Chunks);
    EXPECT_FALSE(R.Cli->NoopSync());
    EXPECT_TRUE(R.Cli->ReplyTooLong());
    EXPECT_EQ(R.Cli->StatusCode(), 500);
    EXPECT_FALSE(R.Cli->Connected());
  }
  // Unasked, while idle: the connection goes; there is no request to fail.
  {
    TRig R;
    R.LogIn();
    // Serves one piece more than fits into the bound, with no request pending. The limit holds for
    // an idle client too: the connection is aborted, but Done stays empty as there is nothing to
    // complete. The next NOOP then fails for want of a connection.
    for (std::int64_t Sent = 0; Sent <= Header; Sent += 65536) R.S->Serve(Chunk);
    R.Settle();
    EXPECT_TRUE(R.Done.empty());
    EXPECT_FALSE(R.Cli->Connected());
    EXPECT_EQ(R.S->AbortCalls, 1);
    EXPECT_FALSE(R.Cli->NoopSync());
  }
}
