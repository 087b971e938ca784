// When the session uses TLS (the Security setting), and the client's CAPA and
// STLS, against the scripted socket: what goes on the wire before and after
// the switch, and why Open failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pop3/VR_POP3.h"
#include "support/ScriptedSocket.h"

namespace {

using TLines = std::vector<std::string>;

// Members are initialised in declaration order, and S needs that: Session is built on Loop before
// S dereferences Loop.LastSocket. Moving S above Session would read the pointer too early.
struct TRig {
  TManualEventLoop Loop;
  TPOP3Session Session{Loop};
  TScriptedSocket& S = *Loop.LastSocket;
  TSyncPop3Cli& Client = Session.Client();
  TLines Trace;

  TRig() {
    // The lambda keeps this, so a rig has to stay where it was built; every test makes it as a
    // local.
    Client.OnDisplay = [this](TCustomPop3Cli*, const std::string& Line) { Trace.push_back(Line); };
  }
  void OfferStls(const std::string& Reply = "+OK Begin TLS\r\n") {
    // The keyword is listed in lower case, so a switch that succeeds also shows that STLS is
    // matched without regard to case.
    S.Reply("CAPA", {"+OK\r\nTOP\r\nstls\r\nUIDL\r\n.\r\n"});
    S.Reply("STLS", {Reply});
  }
  void ScriptLogin() {
    S.Reply("USER bob", {"+OK\r\n"});
    S.Reply("PASS pw", {"+OK\r\n"});
  }
};

// The Security setting against the port: when Connect starts TLS at once.
TEST(Pop3Tls, SecurityAndPortDecideImplicitTls) {
  // Security 1 goes by the port: "995" and "pop3s" start TLS at once, while "110", "pop3" and
  // "9950" do not, the last ruling out a prefix match. Security 3 starts it even on 110, 0 not
  // even on 995. The value 7 gives the same results as 1.
  struct TCase {
    int Security;
    const char* Port;
    bool Implicit;
  } Cases[] = {
      {0, "995", false}, {0, "110", false},   {1, "995", true},  {1, "pop3s", true}, {1, "110", false},
      {1, "pop3", false}, {1, "9950", false}, {3, "110", true},  {3, "995", true},   {2, "995", true},
      {7, "995", true},  {7, "110", false},   {-1, "110", false},
  };
  for (const TCase& C : Cases) {
    TRig R;
    // In the implicit rows this is the greeting, which arrives only once TLS is up.
    R.S.TlsAfter = {"+OK ready\r\n"};
    // Only a row with Security 2 may fail to open and still go on to the checks below; any other
    // failure is reported and its checks are skipped.
    if (R.Session.Open("pop.example.net", C.Port, 15, C.Security) != true && C.Security != 2) {
      ADD_FAILURE() << "Open failed for " << C.Security << "/" << C.Port;
      continue;
    }
    EXPECT_EQ(R.Client.ImplicitTls(), C.Implicit) << C.Security << "/" << C.Port;
    // TlsStarts holds one host name for each handshake begun, so this checks both the count and
    // that the name given to Open is used.
    EXPECT_EQ(R.S.TlsStarts, C.Implicit ? TLines{"pop.example.net"} : TLines{}) << C.Security << "/" << C.Port;
    EXPECT_EQ(R.Client.Secure(), C.Implicit);
    // Nothing but what the plain dialogue sends: no CAPA, no STLS.
    EXPECT_TRUE(R.S.SentLines.empty()) << C.Security << "/" << C.Port;
  }
}

TEST(Pop3Tls, ImplicitTlsGreetsOverTlsAndTheDialogueIsUnchanged) {
  TRig R;
  // The timestamp appears only in this greeting, so reading it back through TimeStamp proves the
  // greeting was taken from the TLS side.
  R.S.TlsAfter = {"+OK secure <1.2@x>\r\n"};
  R.ScriptLogin();
  R.S.Reply("STAT", {"+OK 3 300\r\n"});
  ASSERT_TRUE(R.Session.Open("127.0.0.1", "995", 15, 1));
  EXPECT_EQ(R.Session.FailureReason(), frNone);
  EXPECT_EQ(R.S.SentBeforeTls, 0u);
  ASSERT_TRUE(R.Session.Login("bob", "pw"));
  int Count = 0;
  ASSERT_TRUE(R.Session.GetMessageCount(Count));
  EXPECT_EQ(Count, 3);
  EXPECT_EQ(R.Client.TimeStamp(), "<1.2@x>");
  EXPECT_EQ(R.S.SentLines, (TLines{"USER bob", "PASS pw", "STAT"}));
}

TEST(Pop3Tls, StlsComesBeforeUserAndTheTraceShowsItWithoutThePassword) {
  TRig R;
  R.OfferStls();
  R.ScriptLogin();
  ASSERT_TRUE(R.Session.Open("pop.example.net", "110", 15, 2));
  EXPECT_TRUE(R.Client.Secure());
  EXPECT_EQ(R.S.TlsStarts, TLines{"pop.example.net"});
  // TLS started right after STLS: nothing else went out in the clear.
  EXPECT_EQ(R.S.SentBeforeTls, std::string("CAPA\r\nSTLS\r\n").size());
  // What the server listed in the clear is not trusted after the switch.
  EXPECT_TRUE(R.Client.Capabilities().empty());
  EXPECT_FALSE(R.Client.HasCapability("STLS"));
  ASSERT_TRUE(R.Session.Login("bob", "pw"));
  EXPECT_EQ(R.S.SentLines, (TLines{"CAPA", "STLS", "USER bob", "PASS pw"}));
  // The trace differs from SentLines on purpose: PASS appears without its argument, and of the
  // CAPA reply only the status line is shown, not the list.
  EXPECT_EQ(R.Trace, (TLines{"< +OK ready", "> CAPA", "< +OK", "> STLS", "< +OK Begin TLS", "> USER bob", "< +OK",
                             "> PASS", "< +OK"}));
}

TEST(Pop3Tls, SecurityTwoWithoutStlsFailsWithoutSendingUserOrPass) {
  // The reasons tell two situations apart: frNoTls when the server answered but gave no way to
  // TLS, frConnection when no answer came. STLSX in the first row checks that the whole keyword is
  // compared.
  struct TCase {
    const char* Name;
    std::vector<std::string> CapaReply;  // empty: the server never answers
    const char* StlsReply;               // nullptr: STLS must not be sent
    TPOP3FailureReason Reason;
    TLines Sent;
  } Cases[] = {
      {"not listed", {"+OK\r\nTOP\r\nUIDL\r\nSTLSX\r\n.\r\n"}, nullptr, frNoTls, {"CAPA"}},
      {"CAPA refused", {"-ERR what?\r\n"}, nullptr, frNoTls, {"CAPA"}},
      {"STLS refused", {"+OK\r\nSTLS\r\n.\r\n"}, "-ERR not now\r\n", frNoTls, {"CAPA", "STLS"}},
      {"no answer to CAPA", {}, nullptr, frConnection, {"CAPA"}},
  };
  for (const TCase& C : Cases) {
    TRig R;
    if (!C.CapaReply.empty()) R.S.Reply("CAPA", C.CapaReply);
    if (C.StlsReply) R.S.Reply("STLS", {C.StlsReply});
    // The login is scripted although it must not happen, so a USER sent by mistake would get its
    // +OK and show up in SentLines.
    R.ScriptLogin();
    EXPECT_FALSE(R.Session.Open("127.0.0.1", "110", 2, 2)) << C.Name;
    EXPECT_EQ(R.Session.FailureReason(), C.Reason) << C.Name;
    EXPECT_TRUE(R.S.TlsStarts.empty()) << C.Name;
    // The connection is gone: the later steps send nothing, Close neither.
    EXPECT_FALSE(R.Session.Login("bob", "pw")) << C.Name;
    R.Session.Close();
    // Compared after Login and Close, so a USER or a QUIT from either of them would be caught
    // here.
    EXPECT_EQ(R.S.SentLines, C.Sent) << C.Name;
    EXPECT_EQ(R.S.State(), TSocketState::wsClosed) << C.Name;
  }
}

TEST(Pop3Tls, BytesAfterThePositiveStlsReplyEndTheConnection) {
  // In the reply's own reception, in a later one before the handshake, and
  // as the start of an unfinished line.
  const std::vector<std::vector<std::string>> Replies = {
      {"+OK Begin TLS\r\n+OK injected\r\n"},
      {"+OK Begin TLS\r\n", "+OK injected\r\n"},
      {"+OK Begin TLS\r\n+OK inj"},
  };
  // Each inner string is one reception. Text that came before the handshake is plain, and must
  // never be taken for an answer given under TLS, so Open fails even when the extra bytes look
  // like a valid +OK.
  for (const auto& Reply : Replies) {
    TRig R;
    R.S.Reply("CAPA", {"+OK\r\nSTLS\r\n.\r\n"});
    R.S.Reply("STLS", Reply);
    R.ScriptLogin();
    EXPECT_FALSE(R.Session.Open("127.0.0.1", "110", 15, 2)) << Reply[0];
    EXPECT_EQ(R.Session.FailureReason(), frConnection);
    EXPECT_FALSE(R.Client.Secure());
    R.Session.Close();
    EXPECT_EQ(R.S.SentLines, (TLines{"CAPA", "STLS"}));
  }
}

TEST(Pop3Tls, RefusedCertificateIsTheReasonAndNothingFollows) {
  // Both ways into TLS must report the same reason. They differ only in what was sent before:
  // nothing for Security 1 on 995, CAPA and STLS for Security 2 on 110.
  for (const int Security : {1, 2}) {
    TRig R;
    R.OfferStls();
    R.S.TlsError = WSocketCertUntrusted;
    R.ScriptLogin();
    EXPECT_FALSE(R.Session.Open("127.0.0.1", Security == 1 ? "995" : "110", 15, Security));
    EXPECT_EQ(R.Session.FailureReason(), frCertificate);
    EXPECT_EQ(R.Client.ErrorMessage(), "-ERR The server's certificate is not trusted (Winsock error #12045)");
    // Checked before Close, so it is the failed handshake itself that leaves the client
    // disconnected.
    EXPECT_EQ(R.Client.ProtocolState(), pop3Disconnected);
    R.Session.Close();
    EXPECT_EQ(R.S.SentLines, Security == 1 ? TLines{} : (TLines{"CAPA", "STLS"}));
  }
}

TEST(Pop3Tls, AHandshakeThatNeverEndsIsCutByTheTimeout) {
  for (const int Security : {1, 2}) {
    TRig R;
    R.OfferStls();
    R.S.TlsStall = true;
    const std::uint32_t Start = R.Loop.Tick;
    EXPECT_FALSE(R.Session.Open("127.0.0.1", Security == 1 ? "995" : "110", 3, Security));
    const std::uint32_t Waited = R.Loop.Tick - Start;
    // Open was given 3 seconds, so the wait measured in ticks must be at least 3000; the upper
    // bound leaves room for coarse steps but would catch a second full timeout.
    EXPECT_GE(Waited, 3000u);
    EXPECT_LT(Waited, 4500u);
    EXPECT_EQ(R.Client.ErrorMessage(), "426 Timeout");
    EXPECT_EQ(R.Session.FailureReason(), frConnection);
    EXPECT_EQ(R.S.State(), TSocketState::wsClosed);
    EXPECT_GE(R.S.AbortCalls, 1);
  }
}

TEST(Pop3Tls, StlsIsRefusedOutsideTheAuthorizationStateAndOnTls) {
  TRig R;
  R.OfferStls();
  R.ScriptLogin();
  ASSERT_TRUE(R.Session.Open("127.0.0.1", "110", 15, 2));
  EXPECT_FALSE(R.Client.StlsSync());  // already secure
  EXPECT_EQ(R.Client.ErrorMessage(), "-ERR STLS command invalid now");
  ASSERT_TRUE(R.Session.Login("bob", "pw"));
  // Now the session is logged in as well as on TLS. The single STLS in SentLines below shows that
  // both refusals are made locally, and the Login between them that a refusal does not end the
  // session.
  EXPECT_FALSE(R.Client.StlsSync());
  EXPECT_EQ(R.S.SentLines, (TLines{"CAPA", "STLS", "USER bob", "PASS pw"}));
}

}  // namespace
