// VR_POP3: the session through which the main window talks to the mail
// server. One session per piece of work: Open, Login, the requests, Close,
// then it is freed. Every call returns whether it succeeded and never
// raises; each blocking step is limited by the time-out given to Open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/VR_Mail.h"
#include "platform/EventLoop.h"
#include "pop3/Pop3Prot.h"

// The lines of one TOP or RETR body. They are kept as the text they join
// into (each line followed by CR LF): in one block sized in advance when the
// size is announced, else in blocks that grow up to 1 MB. A large message
// costs neither an allocation per line nor copies while it grows.
class TPOP3Lines {
 public:
  void Clear();
  // Room for about Size bytes of text in one piece (a hint; more may come).
  void Reserve(std::size_t Size);
  void Add(const std::string& Line);
  std::size_t Count() const { return FCount; }
  // Every line followed by CR LF; empty when there is none.
  std::string Text() const;
  // The same text handed over instead of copied (a large message is not
  // held twice); the list is empty afterwards.
  std::string TakeText();
  // Empty, and all its memory given back.
  void Release();

 private:
  std::vector<std::string> FBlocks;
  std::size_t FCount = 0;
  std::size_t FSize = 0;
};

// Why the last Open of a session failed.
enum TPOP3FailureReason : std::uint8_t {
  frNone = 0,         // it did not fail
  frConnection = 1,   // no connection, no greeting, a broken handshake, a time-out
  frCertificate = 2,  // the server's certificate was refused
  frNoTls = 3,        // STLS was required and the server does not offer it
};

// The "Security" setting: when the connection uses TLS.
enum TPOP3Security : std::int32_t {
  secNever = 0,     // never, even on port 995
  secPort995 = 1,   // POP3 over TLS on port 995; the plain dialogue on any other
  secStls = 2,      // STLS required before USER (POP3 over TLS on port 995)
  secImplicit = 3,  // POP3 over TLS on any port
};

// The port of POP3 over TLS, as its number or its service's name (in any
// case): "995", "pop3s".
bool IsTlsPort(std::string_view Port);

// What ListMessages made of the mailbox.
enum TPOP3ListResult : std::uint8_t {
  lrDone = 0,      // Fresh holds every message, in server order
  lrFailed = 1,    // the connection failed: the check fails as a failed listing does
  lrFallBack = 2,  // a refusal or replies that contradict each other: Fresh is
                   // empty, and the check lists one message at a time instead
};

class TPOP3Session {
 public:
  explicit TPOP3Session(TEventLoop& Loop = DefaultEventLoop());
  TPOP3Session(const TPOP3Session&) = delete;
  TPOP3Session& operator=(const TPOP3Session&) = delete;
  // Sends no QUIT: callers call Close first.
  ~TPOP3Session();

  // Connects as Security says (a value it does not know counts as
  // secPort995). With secStls: CAPA after the greeting, STLS when it is
  // listed, and TLS before anything else is sent; when the server does not
  // offer it (or refuses it) Open fails with frNoTls and the connection is
  // dropped, so that neither USER nor PASS is ever sent.
  bool Open(const std::string& Host, const std::string& Port, int Timeout, int Security = secPort995);
  // The fast check ("FastCheck"): set before Open, which then also asks
  // CAPA once the greeting (and TLS) are done. A refused CAPA leaves the
  // session as it would be without it (FastCheckOffered false).
  void SetFastCheck(bool Value) { FFastCheck = Value; }
  // The server answered CAPA on this connection since TLS began.
  bool FastCheckOffered() const { return FCapaAnswered; }
  // The check's listing in a few round trips: STAT, UIDL (when offered) and
  // LIST, pipelined when the server offers it; then TOP n 0 for every
  // message whose unique id names no kept message that still holds the
  // header block TOP gave (a fetched source is not one), pipelined as well.
  // The messages of Fresh get number, size, header block and unique id.
  TPOP3ListResult ListMessages(const VR_Mail::TMailBox& Kept, VR_Mail::TMailBox& Fresh);
  // UIDL n: the unique id the server gives message MsgNum now.
  bool GetMessageUidl(int MsgNum, std::string& Uidl);

  // The reason the last Open failed (frNone after one that succeeded).
  TPOP3FailureReason FailureReason() const { return FFailureReason; }
  // USER, and PASS only when USER was accepted.
  bool Login(const std::string& UserName, const std::string& PassWord);
  // Count (and Size, Text below) receive a value also on failure: what the
  // client last parsed, or the lines of the last TOP/RETR body.
  bool GetMessageCount(int& Count);
  bool GetMessageSize(int MsgNum, int& Size);
  // The header block (TOP n 0) and the whole message (RETR n), each line
  // followed by CR LF. A message that arrived whole is handed over, not
  // copied: the session keeps no lines of it, so a later TOP or RETR that
  // fails before its body gives an empty text.
  // ListSize is the size the last check took from LIST for the message
  // (LIST is not asked again): the reply to RETR may bring at most twice
  // that and 1 MB more (RetrLimitFor). Negative when unknown. A reply that
  // grows past its limit fails, and nothing of it is kept (Text empty).
  bool GetMessageHeader(int MsgNum, std::string& Text);
  bool GetMessageSource(int MsgNum, std::string& Text, std::int64_t ListSize = -1);
  // 2 x ListSize + 1 MB, at most the client's MessageLimit; MessageLimit for
  // a negative size.
  static std::int64_t RetrLimitFor(std::int64_t ListSize);
  bool DeleteMessage(int MsgNum);
  // QUIT on a connected session (the server then carries out deletions);
  // nothing after a failed Open.
  bool Close();

  // The client, for its trace.
  TSyncPop3Cli& Client() { return *FClient; }

 private:
  void ClientMessageBegin(TCustomPop3Cli* Sender);
  void ClientMessageLine(TCustomPop3Cli* Sender);

  bool OpenFailed(TPOP3FailureReason Reason);
  bool Opened();

  std::unique_ptr<TSyncPop3Cli> FClient;
  std::unique_ptr<TPOP3Lines> FLines;
  // A RETR is running: its status line's octet count sizes FLines.
  bool FRetrieving = false;
  TPOP3FailureReason FFailureReason = frNone;
  bool FFastCheck = false;
  bool FCapaAnswered = false;
};
