// Pop3Prot: an event-driven POP3 client (RFC 1939) over an asynchronous
// socket, and blocking variants of its requests.
//
// TCustomPop3Cli runs one request at a time. A request operation (Connect,
// User, Stat...) only starts the request and returns; the reply is judged
// later, inside the socket's events, while the thread's messages are
// dispatched. Each request completes exactly once with a 16-bit code
// (0 success, 500 negative reply or local failure, the socket's code for a
// failed lookup or connect, 10004 when the connection closed, 426 when it was
// abandoned); completion makes the client idle again and OnRequestDone
// follows from the message loop. A request that may not start raises
// Pop3Exception and changes nothing.
//
// TPop3Cli publishes the properties and events; TSyncPop3Cli adds a blocking
// variant of every request that waits, with a time-out, while messages keep
// flowing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ErrorName.h"
#include "platform/EventLoop.h"
#include "platform/WSocket.h"
#include "pop3/Pop3LineBuffer.h"
#include "pop3/Pop3Reply.h"

class Pop3Exception : public std::runtime_error, public Platform::TNamedError {
 public:
  explicit Pop3Exception(const std::string& Msg) : std::runtime_error(Msg) {}
  const char* ClassName() const noexcept override { return "Pop3Exception"; }
};

enum TPop3ProtocolState : std::uint8_t {
  pop3Disconnected = 0,
  pop3WaitingUser = 1,
  pop3WaitingPass = 2,
  pop3Transaction = 3,
};

enum TPop3ClientState : std::uint8_t {
  csReady = 0,            // idle
  csResolving = 1,        // host-name lookup running
  csConnecting = 2,       // TCP connect running
  csGreeted = 3,          // greeting accepted
  csStepDone = 4,         // between two steps of a ConnectLogin
  csWaitingGreeting = 5,  // connected, greeting not yet received
  csWaitingReply = 6,     // command sent, reply pending
  csAborting = 7,         // abort in progress
};

enum TPop3Request : std::uint8_t {
  rqConnect = 0,
  rqUser = 1,
  rqPass = 2,
  rqRpop = 3,
  rqQuit = 4,
  rqStat = 5,
  rqList = 6,
  rqRetr = 7,
  rqTop = 8,
  rqDele = 9,
  rqNoop = 10,
  rqLast = 11,
  rqRset = 12,
  rqUidl = 13,
  rqApop = 14,
  rqConnectLogin = 15,
  rqCapa = 16,  // CAPA (RFC 2449)
  rqStls = 17,  // STLS (RFC 2595), then TLS on the connection
};

class TCustomPop3Cli;

using TPop3NotifyEvent = std::function<void(TCustomPop3Cli* Sender)>;
using TPop3Display = std::function<void(TCustomPop3Cli* Sender, const std::string& Msg)>;
using TPop3RequestDone = std::function<void(TCustomPop3Cli* Sender, TPop3Request RqType, std::uint16_t Error)>;
using TSessionConnected = std::function<void(TCustomPop3Cli* Sender, std::uint16_t Error)>;
using TSessionClosed = std::function<void(TCustomPop3Cli* Sender, std::uint16_t Error)>;

class TCustomPop3Cli {
  // Runs several requests at once on the connection of a logged-in client
  // (Pop3Pipe), while the client itself is idle.
  friend class TPop3Pipeline;

 public:
  // The message that carries a completion to the private window; its WParam
  // is the completion code.
  static constexpr std::uint32_t WM_POP3_REQUEST_DONE = 1025;  // WM_USER + 1
  static constexpr int ReceiveBufferSize = TPop3LineBuffer::Size;
  // The most bytes one reply may bring (its status line, body lines and
  // line ends): a reply that grows past it fails its request as a local
  // failure (500), the connection is closed and nothing of it is kept.
  // A header block (TOP n 0) and every single-line reply: 16 MB; a whole
  // message, a listing or TOP with body lines: the build's setting
  // (VESTREL_MAX_MESSAGE_MB, 256 MB unless the build says otherwise).
  static constexpr std::int64_t HeaderBlockLimit = std::int64_t{16} << 20;
  static constexpr std::int64_t MessageLimit = std::int64_t{VESTREL_MAX_MESSAGE_MB} << 20;

  explicit TCustomPop3Cli(TEventLoop& Loop = DefaultEventLoop());
  TCustomPop3Cli(const TCustomPop3Cli&) = delete;
  TCustomPop3Cli& operator=(const TCustomPop3Cli&) = delete;
  // Frees the socket (an open session simply ends) and the private window;
  // sends no QUIT.
  virtual ~TCustomPop3Cli();

 protected:
  // Handler of the private window.
  virtual bool WndProc(const TMessage& Msg);
  virtual void TriggerSessionConnected(std::uint16_t Error);
  virtual void TriggerResponse(const std::string& Msg);
  virtual void TriggerStateChange();
  // Completes the current request with Error (ignored when it has already
  // completed).
  virtual void TriggerRequestDone(std::uint16_t Error);

 public:
  // Request operations: their inputs are the properties.
  virtual void Connect();
  virtual void ConnectLogin();
  virtual void User();
  virtual void Pass();
  virtual void RPop();
  virtual void APop();
  virtual void Quit();
  virtual void Stat();
  virtual void List();
  virtual void Retr();
  virtual void Top();
  virtual void Dele();
  virtual void Noop();
  virtual void Last();
  virtual void RSet();
  virtual void Uidl();
  virtual void Abort();
  // CAPA: the capabilities the server lists (one line each, trimmed) go
  // into Capabilities. STLS: on the positive reply the connection switches
  // to TLS, and the request completes when the handshake and the check of
  // the server's certificate for Host are done; bytes that followed the
  // reply before the handshake make it fail and close the connection. The
  // capabilities read before TLS are forgotten after it. Allowed only while
  // waiting for USER, on a connection without TLS.
  virtual void Capa();
  virtual void Stls();

  // The request machine's own state (csReady when idle).
  TPop3ClientState State() const { return FState; }
  bool Connected() const { return FConnected; }
  // The code the current or last request completed with.
  int RequestResult() const { return FRequestResult; }
  // Judgement of the last status line: 0 positive, 500 negative or a local
  // failure, 426 after a time-out.
  int StatusCode() const { return FStatusCode; }
  // The stamp in angle brackets from the last greeting, brackets included.
  const std::string& TimeStamp() const { return FTimeStamp; }
  // TLS protects the connection (implicit TLS or a completed STLS).
  bool Secure() const { return FSocket && FSocket->Secure(); }
  // Whether the last CAPA listed the capability Name (its first word,
  // compared without regard to case).
  bool HasCapability(const std::string& Name) const;
  // The most bytes the reply to the next RETR may bring; 0 or below, or
  // more than MessageLimit, counts as MessageLimit.
  std::int64_t RetrLimit() const { return FRetrLimit; }
  void SetRetrLimit(std::int64_t Value) { FRetrLimit = Value <= 0 || Value > MessageLimit ? MessageLimit : Value; }
  // The last request failed because its reply grew past its limit.
  bool ReplyTooLong() const { return FReplyTooLong; }

 protected:
  TEventLoop& Loop() { return FLoop; }
  TWSocket& Socket() { return *FSocket; }
  void SetErrorMessageText(const std::string& Text) { FErrorMessage = Text; }
  void SetStatusCode(int Code) { FStatusCode = Code; }
  // Lets the messages pending before a command line goes out through (all
  // of them, those arriving meanwhile included). Returns false when it
  // stopped because the request has to give up (its time is up): the line
  // is then not sent.
  virtual bool ProcessPendingMessages();

  // Properties, published by TPop3Cli.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value) { FHost = Value; }
  const std::string& Port() const { return FPort; }
  void SetPort(const std::string& Value) { FPort = Value; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& Value) { FUserName = Value; }
  const std::string& PassWord() const { return FPassWord; }
  void SetPassWord(const std::string& Value) { FPassWord = Value; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const std::string& LastResponse() const { return FLastResponse; }
  TPop3ProtocolState ProtocolState() const { return FProtocolState; }
  std::int32_t MsgCount() const { return FMsgCount; }
  std::int32_t MsgSize() const { return FMsgSize; }
  std::int32_t MsgLines() const { return FMsgLines; }
  void SetMsgLines(std::int32_t Value) { FMsgLines = Value; }
  std::int32_t MsgNum() const { return FMsgNum; }
  void SetMsgNum(std::int32_t Value) { FMsgNum = Value; }
  const std::string& MsgUidl() const { return FMsgUidl; }
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t Value) { FTag = Value; }
  // True: Connect starts TLS as soon as the TCP connection is up, before
  // the greeting (POP3 over TLS, port 995); the TLS handshake and the
  // certificate check are part of the Connect request.
  bool ImplicitTls() const { return FImplicitTls; }
  void SetImplicitTls(bool Value) { FImplicitTls = Value; }
  // The capability lines of the last CAPA reply.
  const std::vector<std::string>& Capabilities() const { return FCapabilities; }

  // Events, published by TPop3Cli.
  TPop3Display OnDisplay;
  TPop3NotifyEvent OnMessageBegin;
  TPop3NotifyEvent OnMessageEnd;
  TPop3NotifyEvent OnMessageLine;
  TPop3NotifyEvent OnListBegin;
  TPop3NotifyEvent OnListEnd;
  TPop3NotifyEvent OnListLine;
  TPop3NotifyEvent OnUidlBegin;
  TPop3NotifyEvent OnUidlEnd;
  TPop3NotifyEvent OnUidlLine;
  TPop3NotifyEvent OnStateChange;
  TPop3RequestDone OnRequestDone;
  TPop3Display OnResponse;
  TSessionConnected OnSessionConnected;
  TSessionClosed OnSessionClosed;

 private:
  using THandler = void (TCustomPop3Cli::*)();
  using TEventMember = TPop3NotifyEvent TCustomPop3Cli::*;

  // The steps of a ConnectLogin, as bit numbers of FFctSet.
  enum TPop3Fct : std::uint8_t { pop3FctNone = 0, pop3FctConnect = 1, pop3FctUser = 2, pop3FctPass = 3 };

  void StateChange(TPop3ClientState NewState);
  void Display(const std::string& Msg);
  void SetErrorMessage();
  [[noreturn]] void Refuse(const std::string& Text);
  void CheckArgument(const std::string& Value, const char* What);
  void CheckReady() const;
  void StartTransactionCommand(const char* Command);
  void StartRequest(TPop3Request Request, const std::string& Line, const std::string& Trace,
                    TPop3ProtocolState NextProtocolState, THandler AfterReply,
                    std::int64_t ReplyLimit = HeaderBlockLimit);
  void FailReplyTooLong();
  void SendCommand(const std::string& Line, const std::string& Trace);

  void WSocketDnsLookupDone(std::uint16_t Error);
  void WSocketSessionConnected(std::uint16_t Error);
  void WSocketDataAvailable(std::uint16_t Error);
  void WSocketSessionClosed(std::uint16_t Error);
  void WSocketTlsDone(std::uint16_t Error);
  void StartTlsFailed(const std::exception& X);
  bool ProcessGreeting(std::uint16_t Error);
  void SocketErrorText(std::uint16_t Error);

  void HandleReply();
  void HandleBodyLine();
  void StartMultiLine(TPop3NotifyEvent TCustomPop3Cli::*BeginEvent, TEventMember LineEvent, TEventMember EndEvent,
                      THandler ProcessLine);
  void StartMessageLines();
  void StartListLines();
  void StartUidlLines();
  void ProcessListLine();
  void ProcessUidlLine();
  void StatDone();
  void ListOneDone();
  void LastDone();
  void UidlOneDone();
  void StartCapaLines();
  void ProcessCapaLine();
  void StlsDone();
  void ExtractNumbers(std::int32_t& First, std::int32_t& Second) const;
  void ExtractUidl();
  void FireEvent(const TPop3NotifyEvent& Event);

  void NextExecAction();

  TEventLoop& FLoop;
  std::unique_ptr<TWSocket> FSocket;
  std::unique_ptr<TMessageWindow> FWindowHandle;
  TPop3ClientState FState = csReady;
  TPop3ProtocolState FNextProtocolState = pop3Disconnected;
  TPop3ProtocolState FProtocolState = pop3Disconnected;
  bool FConnected = false;
  TPop3Request FRequestType = rqConnect;
  bool FRequestDoneFlag = false;
  int FRequestResult = 0;
  int FStatusCode = 0;
  // What was received and not yet read as lines.
  TPop3LineBuffer FReceived;
  // Bytes received since the current request started, and the most its
  // reply may bring (while idle: what may arrive unasked).
  std::int64_t FReplyBytes = 0;
  std::int64_t FReplyLimit = HeaderBlockLimit;
  std::int64_t FRetrLimit = MessageLimit;
  bool FReplyTooLong = false;
  THandler FNext = nullptr;
  // ConnectLogin bookkeeping.
  std::uint16_t FFctSet = 0;
  TPop3Fct FFctPrv = pop3FctNone;
  std::uint16_t FHighLevelResult = 0;
  bool FHighLevelFlag = false;
  THandler FNextRequest = nullptr;
  THandler FAfterReply = nullptr;
  TEventMember FLineEvent = nullptr;
  TEventMember FEndEvent = nullptr;
  THandler FProcessLine = nullptr;
  std::string FHost;
  std::string FPort = "pop3";
  std::string FUserName;
  std::string FPassWord;
  std::string FLastResponse;
  std::string FErrorMessage;
  std::string FTimeStamp;
  std::int32_t FMsgCount = 0;
  std::int32_t FMsgSize = 0;
  std::int32_t FMsgNum = 0;
  std::string FMsgUidl;
  std::int32_t FMsgLines = 0;
  std::int32_t FTag = 0;
  bool FImplicitTls = false;
  std::vector<std::string> FCapabilities;
};

class TPop3Cli : public TCustomPop3Cli {
 public:
  using TCustomPop3Cli::TCustomPop3Cli;

  using TCustomPop3Cli::Capabilities;
  using TCustomPop3Cli::ErrorMessage;
  using TCustomPop3Cli::Host;
  using TCustomPop3Cli::ImplicitTls;
  using TCustomPop3Cli::LastResponse;
  using TCustomPop3Cli::MsgCount;
  using TCustomPop3Cli::MsgLines;
  using TCustomPop3Cli::MsgNum;
  using TCustomPop3Cli::MsgSize;
  using TCustomPop3Cli::MsgUidl;
  using TCustomPop3Cli::PassWord;
  using TCustomPop3Cli::Port;
  using TCustomPop3Cli::ProtocolState;
  using TCustomPop3Cli::RetrLimit;
  using TCustomPop3Cli::SetHost;
  using TCustomPop3Cli::SetImplicitTls;
  using TCustomPop3Cli::SetMsgLines;
  using TCustomPop3Cli::SetMsgNum;
  using TCustomPop3Cli::SetPassWord;
  using TCustomPop3Cli::SetPort;
  using TCustomPop3Cli::SetRetrLimit;
  using TCustomPop3Cli::SetTag;
  using TCustomPop3Cli::SetUserName;
  using TCustomPop3Cli::Tag;
  using TCustomPop3Cli::UserName;

  using TCustomPop3Cli::OnDisplay;
  using TCustomPop3Cli::OnListBegin;
  using TCustomPop3Cli::OnListEnd;
  using TCustomPop3Cli::OnListLine;
  using TCustomPop3Cli::OnMessageBegin;
  using TCustomPop3Cli::OnMessageEnd;
  using TCustomPop3Cli::OnMessageLine;
  using TCustomPop3Cli::OnRequestDone;
  using TCustomPop3Cli::OnResponse;
  using TCustomPop3Cli::OnSessionClosed;
  using TCustomPop3Cli::OnSessionConnected;
  using TCustomPop3Cli::OnStateChange;
  using TCustomPop3Cli::OnUidlBegin;
  using TCustomPop3Cli::OnUidlEnd;
  using TCustomPop3Cli::OnUidlLine;
};

class TSyncPop3Cli : public TPop3Cli {
 public:
  explicit TSyncPop3Cli(TEventLoop& Loop = DefaultEventLoop());

  // Longest wait of one blocking operation, in seconds; 0 or below: no limit.
  std::int32_t Timeout() const { return FTimeout; }
  void SetTimeout(std::int32_t Value) { FTimeout = Value; }
  // True: the wait pumps through the socket's own message pump instead of
  // the application's message processing.
  bool MultiThreaded() const { return FMultiThreaded; }
  void SetMultiThreaded(bool Value) { FMultiThreaded = Value; }

  // Waits until the current request has completed (true when with 0), the
  // time-out passed or the application is terminating (both false, after
  // Abort, with ErrorMessage "426 Timeout"). The time-out counts from the
  // start of the request when a blocking operation started it, else from
  // this call. Messages are let through one at a time, and the clock is
  // read after each: a queue that never runs dry (a flooding server) does
  // not hold the wait past its time.
  virtual bool WaitUntilReady();

  // Each starts its request and waits for it; true exactly when it
  // completed with 0. They never raise.
  virtual bool ConnectSync();
  virtual bool ConnectLoginSync();
  virtual bool UserSync();
  virtual bool PassSync();
  virtual bool RPopSync();
  virtual bool APopSync();
  virtual bool QuitSync();
  virtual bool StatSync();
  virtual bool ListSync();
  virtual bool RetrSync();
  virtual bool TopSync();
  virtual bool DeleSync();
  virtual bool NoopSync();
  virtual bool LastSync();
  virtual bool RSetSync();
  virtual bool UidlSync();
  virtual bool AbortSync();
  virtual bool CapaSync();
  virtual bool StlsSync();

 protected:
  // Before a command of a blocking operation: up to the request's time
  // limit.
  bool ProcessPendingMessages() override;

 private:
  bool RunSync(void (TCustomPop3Cli::*Request)());
  void StartTimeLimit();
  // The time limit has passed (never when Timeout is 0 or below).
  bool TimeIsUp();
  // Dispatches one pending message (through the socket's pump when
  // MultiThreaded); false when none was pending.
  bool DispatchOne();

  std::int32_t FTimeout = 15;
  std::uint32_t FTimeLimit = 0;
  bool FMultiThreaded = false;
  // A blocking operation runs: FTimeLimit was set when its request started.
  bool FTimed = false;
};
