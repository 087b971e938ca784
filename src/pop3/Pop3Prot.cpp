#include "pop3/Pop3Prot.h"

#include "pop3/Md5.h"

namespace {

// CR, LF or a zero byte: what would end or cut a command line.
bool BreaksLine(const std::string& S) { return S.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string ExceptionText(const std::exception& X) {
  const char* ClassName = "Exception";
  if (dynamic_cast<const ESocketException*>(&X)) ClassName = "ESocketException";
  else if (dynamic_cast<const Pop3Exception*>(&X)) ClassName = "Pop3Exception";
  return std::string("-ERR ") + ClassName + ": " + X.what();
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TCustomPop3Cli::TCustomPop3Cli(TEventLoop& Loop) : FLoop(Loop) {
  FSocket = FLoop.CreateSocket();
  FSocket->OnSessionClosed = [this](TWSocket*, std::uint16_t Error) { WSocketSessionClosed(Error); };
  FSocket->OnTlsDone = [this](TWSocket*, std::uint16_t Error) { WSocketTlsDone(Error); };
  FWindowHandle = FLoop.CreateMessageWindow([this](const TMessage& Msg) { return WndProc(Msg); });
}

TCustomPop3Cli::~TCustomPop3Cli() {
  // No event of ours may run while we are taken apart.
  FWindowHandle.reset();
  if (FSocket) {
    FSocket->OnDnsLookupDone = nullptr;
    FSocket->OnSessionConnected = nullptr;
    FSocket->OnDataAvailable = nullptr;
    FSocket->OnDataSent = nullptr;
    FSocket->OnSessionClosed = nullptr;
    FSocket->OnTlsDone = nullptr;
    FSocket.reset();
  }
}

// ---------------------------------------------------------------------------
// Small helpers

void TCustomPop3Cli::StateChange(TPop3ClientState NewState) {
  if (FState == NewState) return;
  FState = NewState;
  TriggerStateChange();
}

void TCustomPop3Cli::Display(const std::string& Msg) {
  if (OnDisplay) OnDisplay(this, Msg);
}

void TCustomPop3Cli::FireEvent(const TPop3NotifyEvent& Event) {
  if (Event) Event(this);
}

// The first failure's text stays.
void TCustomPop3Cli::SetErrorMessage() {
  if (FErrorMessage.empty()) FErrorMessage = FLastResponse;
}

void TCustomPop3Cli::Refuse(const std::string& Text) {
  FErrorMessage = Text;
  Display(Text);
  throw Pop3Exception(Text);
}

// An argument that would end the command line early, and so put a command
// of its own on the wire, is refused before anything is sent.
void TCustomPop3Cli::CheckArgument(const std::string& Value, const char* What) {
  if (BreaksLine(Value)) Refuse(std::string("-ERR ") + What + " holds CR, LF or NUL");
}

void TCustomPop3Cli::CheckReady() const {
  if (FState != csReady && FState != csStepDone) throw Pop3Exception("POP3 component not ready");
}

void TCustomPop3Cli::TriggerSessionConnected(std::uint16_t Error) {
  if (OnSessionConnected) OnSessionConnected(this, Error);
}

void TCustomPop3Cli::TriggerResponse(const std::string& Msg) {
  if (OnResponse) OnResponse(this, Msg);
}

void TCustomPop3Cli::TriggerStateChange() { FireEvent(OnStateChange); }

bool TCustomPop3Cli::WndProc(const TMessage& Msg) {
  if (Msg.Msg != WM_POP3_REQUEST_DONE) return false;
  if (OnRequestDone) OnRequestDone(this, FRequestType, static_cast<std::uint16_t>(Msg.WParam));
  return true;
}

// ---------------------------------------------------------------------------
// Completion

void TCustomPop3Cli::TriggerRequestDone(std::uint16_t Error) {
  if (FRequestDoneFlag) return;
  FRequestDoneFlag = true;
  FRequestResult = Error;

  if (FHighLevelFlag) {
    if (FState == csAborting) {
      // An abort ends the whole sequence, whatever the step reported.
      FFctSet = 0;
      FHighLevelResult = 426;
      FErrorMessage = "426 Operation aborted.";
    } else {
      StateChange(csStepDone);
      if (Error != 0) {
        FFctSet = 0;
        FHighLevelResult = Error;
      }
    }
    if (FFctSet != 0) {
      (this->*FNextRequest)();
      return;
    }
    FHighLevelFlag = false;
    Error = FHighLevelResult;
    FRequestResult = Error;
  }

  // What arrives unasked from now on counts against a bound of its own.
  FReplyBytes = 0;
  FReplyLimit = HeaderBlockLimit;
  StateChange(csReady);
  // The announcement is only for OnRequestDone: with nobody listening, the
  // message round trip through the queue is saved.
  if (FWindowHandle && OnRequestDone) FWindowHandle->Post(WM_POP3_REQUEST_DONE, Error, 0);
}

// Runs the next step of a ConnectLogin. The first step runs inside
// ConnectLogin itself, so its refusal passes out of it; later steps run
// inside the completion of the one before, where a refusal ends the sequence.
void TCustomPop3Cli::NextExecAction() {
  TPop3Fct Step = pop3FctNone;
  for (auto Candidate : {pop3FctConnect, pop3FctUser, pop3FctPass}) {
    if (FFctSet & (1u << Candidate)) {
      Step = Candidate;
      break;
    }
  }
  FFctSet = static_cast<std::uint16_t>(FFctSet & ~(1u << Step));
  const bool First = FFctPrv == pop3FctNone;
  FFctPrv = Step;
  try {
    switch (Step) {
      case pop3FctConnect: Connect(); break;
      case pop3FctUser: User(); break;
      case pop3FctPass: Pass(); break;
      case pop3FctNone: break;
    }
  } catch (const std::exception& X) {
    if (First) {
      FHighLevelFlag = false;
      FFctSet = 0;
      StateChange(csReady);
      throw;
    }
    FLastResponse = ExceptionText(X);
    FStatusCode = 500;
    SetErrorMessage();
    FFctSet = 0;
    FHighLevelResult = 500;
    FRequestDoneFlag = false;
    TriggerRequestDone(500);
  }
}

// ---------------------------------------------------------------------------
// Connecting

void TCustomPop3Cli::Connect() {
  CheckReady();
  if (FConnected) throw Pop3Exception("POP3 component already connected");
  if (!FHighLevelFlag) FRequestType = rqConnect;
  FRequestDoneFlag = false;
  FReceived.Clear();
  FCapabilities.clear();
  FRequestResult = 0;
  FReplyBytes = 0;
  FReplyLimit = HeaderBlockLimit;
  FReplyTooLong = false;
  StateChange(csResolving);
  FSocket->OnDataSent = nullptr;
  FSocket->OnDnsLookupDone = [this](TWSocket*, std::uint16_t Error) { WSocketDnsLookupDone(Error); };
  try {
    FSocket->DnsLookup(FHost);
  } catch (...) {
    // The lookup could not even start (an empty host): the client stays
    // usable instead of hanging in csResolving.
    if (FState == csResolving) StateChange(csReady);
    throw;
  }
}

void TCustomPop3Cli::SocketErrorText(std::uint16_t Error) {
  FLastResponse = "-ERR " + FSocket->ErrorText(Error) + " (Winsock error #" + std::to_string(Error) + ")";
}

void TCustomPop3Cli::WSocketDnsLookupDone(std::uint16_t Error) {
  if (Error != 0) {
    SocketErrorText(Error);
    FStatusCode = 500;
    SetErrorMessage();
    TriggerRequestDone(Error);
    return;
  }
  if (FState != csResolving) return;  // a result nobody waits for any more
  FSocket->Addr = FSocket->DnsResult;
  FSocket->Proto = "tcp";
  FSocket->Port = FPort;
  FSocket->OnSessionConnected = [this](TWSocket*, std::uint16_t E) { WSocketSessionConnected(E); };
  FSocket->OnDataAvailable = [this](TWSocket*, std::uint16_t E) { WSocketDataAvailable(E); };
  StateChange(csConnecting);
  try {
    FSocket->Connect();
  } catch (const std::exception& X) {
    FLastResponse = ExceptionText(X);
    FStatusCode = 500;
    SetErrorMessage();
    TriggerRequestDone(500);
  }
}

void TCustomPop3Cli::WSocketSessionConnected(std::uint16_t Error) {
  if (Error != 0) {
    SocketErrorText(Error);
    FStatusCode = 500;
    FConnected = false;
    SetErrorMessage();
    TriggerRequestDone(Error);
    FSocket->Close();
    StateChange(csReady);
    return;
  }
  FConnected = true;
  if (FImplicitTls) {
    // The greeting comes over TLS: the request goes on once the handshake
    // and the certificate check are done (WSocketTlsDone).
    try {
      FSocket->StartTls(FHost);
    } catch (const std::exception& X) {
      StartTlsFailed(X);
    }
    return;
  }
  StateChange(csWaitingGreeting);
}

void TCustomPop3Cli::StartTlsFailed(const std::exception& X) {
  FLastResponse = ExceptionText(X);
  FStatusCode = 500;
  SetErrorMessage();
  TriggerRequestDone(500);
  FSocket->Abort();
}

// The handshake started by an implicit-TLS Connect or by STLS has ended.
// On failure the socket has already ended the connection, before anything
// of ours was sent.
void TCustomPop3Cli::WSocketTlsDone(std::uint16_t Error) {
  if (Error != 0) {
    SocketErrorText(Error);
    FStatusCode = 500;
    FConnected = false;
    FProtocolState = pop3Disconnected;
    SetErrorMessage();
    if (OnSessionClosed) OnSessionClosed(this, Error);
    TriggerRequestDone(Error);
    return;
  }
  if (FState == csConnecting) {
    StateChange(csWaitingGreeting);
    return;
  }
  // STLS: what the server said it could do before TLS may have been
  // forged; it is asked again if needed.
  FCapabilities.clear();
  TriggerRequestDone(0);
}

void TCustomPop3Cli::WSocketSessionClosed(std::uint16_t Error) {
  FConnected = false;
  if (OnSessionClosed) OnSessionClosed(this, Error);
  TriggerRequestDone(10004);
  FProtocolState = pop3Disconnected;
}

// Returns false when the greeting was refused and the rest of the data must
// not be processed.
bool TCustomPop3Cli::ProcessGreeting(std::uint16_t Error) {
  Display("< " + FLastResponse);
  if (!Pop3PositiveReply(FLastResponse)) {
    FStatusCode = 500;
    SetErrorMessage();
    FReceived.Clear();
    FSocket->Close();  // its close completes the request with 10004
    return false;
  }
  FTimeStamp.clear();
  const std::size_t Open = FLastResponse.find('<');
  if (Open != std::string::npos) {
    const std::size_t Close = FLastResponse.find('>', Open);
    if (Close != std::string::npos) FTimeStamp = FLastResponse.substr(Open, Close - Open + 1);
  }
  FStatusCode = 0;
  FProtocolState = pop3WaitingUser;
  StateChange(csGreeted);
  TriggerSessionConnected(Error);
  TriggerRequestDone(0);
  return true;
}

// ---------------------------------------------------------------------------
// Receiving lines

void TCustomPop3Cli::WSocketDataAvailable(std::uint16_t Error) {
  const int Room = FReceived.Room();
  if (Room <= 0) return;
  const int Count = FSocket->Receive(FReceived.Free(), Room);
  if (Count <= 0) return;
  FReplyBytes += Count > Room ? Room : Count;
  if (FReplyBytes > FReplyLimit) {
    FailReplyTooLong();
    return;
  }
  FReceived.Added(Count > Room ? Room : Count);

  // A handler below may dispatch messages and so run this event again,
  // nested: the buffer is read afresh for every line.
  while (FReceived.NextLine(FLastResponse)) {
    TriggerResponse(FLastResponse);

    switch (FState) {
      case csWaitingGreeting:
        if (!ProcessGreeting(Error)) return;
        break;
      case csWaitingReply:
        if (!FNext) throw Pop3Exception("Program error: FNext is nil");
        (this->*FNext)();
        break;
      default: Display("< " + FLastResponse); break;
    }
  }
  FReceived.Compact();
}

// ---------------------------------------------------------------------------
// Commands

void TCustomPop3Cli::StartTransactionCommand(const char* Command) {
  if (FProtocolState != pop3Transaction) Refuse(std::string("-ERR ") + Command + " command invalid now");
}

void TCustomPop3Cli::StartRequest(TPop3Request Request, const std::string& Line, const std::string& Trace,
                                  TPop3ProtocolState NextProtocolState, THandler AfterReply, std::int64_t ReplyLimit) {
  CheckReady();
  if (!FConnected) throw Pop3Exception("POP3 component not connected");
  // Whatever an argument held: one line, one command.
  CheckArgument(Line, "Command line");
  if (!FHighLevelFlag) FRequestType = Request;
  FReplyBytes = 0;
  FReplyLimit = ReplyLimit;
  FReplyTooLong = false;
  FRequestDoneFlag = false;
  FNext = &TCustomPop3Cli::HandleReply;
  FNextProtocolState = NextProtocolState;
  FAfterReply = AfterReply;
  StateChange(csWaitingReply);
  SendCommand(Line, Trace);
}

bool TCustomPop3Cli::ProcessPendingMessages() {
  FLoop.ProcessMessages();
  return true;
}

void TCustomPop3Cli::SendCommand(const std::string& Line, const std::string& Trace) {
  Display("> " + Trace);
  // Out of time: the wait that follows gives the request up.
  if (!ProcessPendingMessages()) return;
  // What ran meanwhile may have closed the session; its close has completed
  // the request already.
  if (!FConnected) return;
  try {
    FSocket->SendStr(Line + "\r\n");
  } catch (const std::exception& X) {
    // A network failure completes the request; it never raises.
    FLastResponse = ExceptionText(X);
    FStatusCode = 500;
    SetErrorMessage();
    TriggerRequestDone(500);
  }
}

void TCustomPop3Cli::User() {
  if (FProtocolState > pop3WaitingUser) Refuse("-ERR USER command invalid now");
  // USER is followed by PASS: a password that cannot go out stops the
  // login before the user name does.
  CheckArgument(Pop3Trim(FUserName), "User name");
  CheckArgument(Pop3Trim(FPassWord), "Password");
  const std::string Line = "USER " + Pop3Trim(FUserName);
  StartRequest(rqUser, Line, Line, pop3WaitingPass, nullptr);
}

void TCustomPop3Cli::Pass() {
  if (FProtocolState > pop3WaitingPass) Refuse("-ERR PASS command invalid now");
  CheckArgument(Pop3Trim(FPassWord), "Password");
  // The trace never shows the password.
  StartRequest(rqPass, "PASS " + Pop3Trim(FPassWord), "PASS", pop3Transaction, nullptr);
}

void TCustomPop3Cli::RPop() {
  if (FProtocolState > pop3WaitingPass) Refuse("-ERR RPOP command invalid now");
  CheckArgument(Pop3Trim(FPassWord), "Password");
  StartRequest(rqRpop, "RPOP " + Pop3Trim(FPassWord), "RPOP", pop3Transaction, nullptr);
}

void TCustomPop3Cli::APop() {
  if (FProtocolState != pop3WaitingUser) Refuse("-ERR APOP command invalid now");
  if (FTimeStamp.empty()) Refuse("-ERR Server do not support APOP (no timestamp)");
  CheckArgument(Pop3Trim(FUserName), "User name");
  const std::string Line = "APOP " + Pop3Trim(FUserName) + " " + Md5::HexDigest(FTimeStamp + FPassWord);
  StartRequest(rqApop, Line, Line, pop3Transaction, nullptr);
}

void TCustomPop3Cli::Quit() {
  if (!FConnected) {
    CheckReady();
    if (!FHighLevelFlag) FRequestType = rqQuit;
    FRequestDoneFlag = false;
    TriggerRequestDone(0);
    return;
  }
  StartRequest(rqQuit, "QUIT", "QUIT", pop3Disconnected, nullptr);
}

void TCustomPop3Cli::Stat() {
  StartTransactionCommand("STAT");
  StartRequest(rqStat, "STAT", "STAT", FProtocolState, &TCustomPop3Cli::StatDone);
}

void TCustomPop3Cli::List() {
  StartTransactionCommand("LIST");
  if (FMsgNum > 0) {
    const std::string Line = "LIST " + std::to_string(FMsgNum);
    StartRequest(rqList, Line, Line, FProtocolState, &TCustomPop3Cli::ListOneDone);
  } else {
    StartRequest(rqList, "LIST", "LIST", FProtocolState, &TCustomPop3Cli::StartListLines, MessageLimit);
  }
}

void TCustomPop3Cli::Retr() {
  StartTransactionCommand("RETR");
  const std::string Line = "RETR " + std::to_string(FMsgNum);
  StartRequest(rqRetr, Line, Line, FProtocolState, &TCustomPop3Cli::StartMessageLines, FRetrLimit);
}

void TCustomPop3Cli::Top() {
  if (FMsgLines < 0) throw Pop3Exception("Invalid MsgLines for TOP command");
  StartTransactionCommand("TOP");
  const std::string Line = "TOP " + std::to_string(FMsgNum) + " " + std::to_string(FMsgLines);
  StartRequest(rqTop, Line, Line, FProtocolState, &TCustomPop3Cli::StartMessageLines,
               FMsgLines == 0 ? HeaderBlockLimit : MessageLimit);
}

void TCustomPop3Cli::Dele() {
  StartTransactionCommand("DELE");
  const std::string Line = "DELE " + std::to_string(FMsgNum);
  StartRequest(rqDele, Line, Line, FProtocolState, nullptr);
}

void TCustomPop3Cli::Noop() {
  StartTransactionCommand("NOOP");
  StartRequest(rqNoop, "NOOP", "NOOP", FProtocolState, nullptr);
}

void TCustomPop3Cli::Last() {
  StartTransactionCommand("LAST");
  StartRequest(rqLast, "LAST", "LAST", FProtocolState, &TCustomPop3Cli::LastDone);
}

void TCustomPop3Cli::RSet() {
  StartTransactionCommand("RSET");
  StartRequest(rqRset, "RSET", "RSET", FProtocolState, nullptr);
}

void TCustomPop3Cli::Uidl() {
  StartTransactionCommand("UIDL");
  if (FMsgNum > 0) {
    const std::string Line = "UIDL " + std::to_string(FMsgNum);
    StartRequest(rqUidl, Line, Line, FProtocolState, &TCustomPop3Cli::UidlOneDone);
  } else {
    StartRequest(rqUidl, "UIDL", "UIDL", FProtocolState, &TCustomPop3Cli::StartUidlLines, MessageLimit);
  }
}

void TCustomPop3Cli::Capa() {
  FCapabilities.clear();
  StartRequest(rqCapa, "CAPA", "CAPA", FProtocolState, &TCustomPop3Cli::StartCapaLines);
}

void TCustomPop3Cli::Stls() {
  if (FProtocolState != pop3WaitingUser || Secure()) Refuse("-ERR STLS command invalid now");
  StartRequest(rqStls, "STLS", "STLS", pop3WaitingUser, &TCustomPop3Cli::StlsDone);
}

bool TCustomPop3Cli::HasCapability(const std::string& Name) const { return Pop3CapabilityListed(FCapabilities, Name); }

void TCustomPop3Cli::ConnectLogin() {
  CheckReady();
  if (FConnected) throw Pop3Exception("pop3 component already connected");
  FErrorMessage.clear();
  FLastResponse.clear();
  FRequestType = rqConnectLogin;
  FRequestDoneFlag = false;
  FHighLevelResult = 0;
  FHighLevelFlag = true;
  FFctPrv = pop3FctNone;
  FFctSet = static_cast<std::uint16_t>((1u << pop3FctConnect) | (1u << pop3FctUser) | (1u << pop3FctPass));
  FNextRequest = &TCustomPop3Cli::NextExecAction;
  NextExecAction();
}

void TCustomPop3Cli::Abort() {
  StateChange(csAborting);
  FSocket->CancelDnsLookup();
  FSocket->Abort();
  StateChange(csReady);
}

// A reply (or what arrived unasked) grew past its bound: nothing of it is
// kept, the request fails as a local failure and the connection closes.
void TCustomPop3Cli::FailReplyTooLong() {
  FReceived.Clear(true);
  FLastResponse = "-ERR Reply longer than " + std::to_string(FReplyLimit) + " bytes";
  FErrorMessage = FLastResponse;
  FStatusCode = 500;
  FReplyTooLong = true;
  Display(FErrorMessage);
  if (!FRequestDoneFlag) {
    FRequestResult = 500;
    TriggerRequestDone(500);
  }
  FSocket->Abort();
}

// ---------------------------------------------------------------------------
// Replies

void TCustomPop3Cli::HandleReply() {
  Display("< " + FLastResponse);
  if (Pop3PositiveReply(FLastResponse)) {
    FStatusCode = 0;
    FRequestResult = 0;
    FProtocolState = FNextProtocolState;
    if (FAfterReply) (this->*FAfterReply)();
    else TriggerRequestDone(0);
  } else {
    FStatusCode = 500;
    FRequestResult = 500;
    SetErrorMessage();
    TriggerRequestDone(500);
  }
}

void TCustomPop3Cli::ExtractNumbers(std::int32_t& First, std::int32_t& Second) const {
  Pop3ExtractNumbers(FLastResponse, First, Second);
}

void TCustomPop3Cli::ExtractUidl() { Pop3ExtractUidl(FLastResponse, FMsgNum, FMsgUidl); }

void TCustomPop3Cli::StatDone() {
  ExtractNumbers(FMsgCount, FMsgSize);
  TriggerRequestDone(0);
}

void TCustomPop3Cli::ListOneDone() {
  ExtractNumbers(FMsgNum, FMsgSize);
  TriggerRequestDone(0);
}

void TCustomPop3Cli::LastDone() {
  ExtractNumbers(FMsgNum, FMsgSize);
  TriggerRequestDone(0);
}

void TCustomPop3Cli::UidlOneDone() {
  ExtractUidl();
  TriggerRequestDone(0);
}

void TCustomPop3Cli::StartCapaLines() {
  FLineEvent = nullptr;
  FEndEvent = nullptr;
  FProcessLine = &TCustomPop3Cli::ProcessCapaLine;
  FNext = &TCustomPop3Cli::HandleBodyLine;
}

void TCustomPop3Cli::ProcessCapaLine() { FCapabilities.push_back(Pop3Trim(FLastResponse)); }

void TCustomPop3Cli::StlsDone() {
  // Nothing may follow the reply before the handshake: bytes that did were
  // not sent in answer to anything of ours, and would be read later as if
  // they had come over TLS.
  if (FReceived.HasUnread()) {
    FReceived.Clear();
    FLastResponse = "-ERR Unexpected data after the STLS reply";
    FStatusCode = 500;
    FRequestResult = 500;
    SetErrorMessage();
    TriggerRequestDone(500);
    FSocket->Abort();
    return;
  }
  try {
    FSocket->StartTls(FHost);
  } catch (const std::exception& X) {
    StartTlsFailed(X);
  }
}

void TCustomPop3Cli::ProcessListLine() { ExtractNumbers(FMsgNum, FMsgSize); }

void TCustomPop3Cli::ProcessUidlLine() { ExtractUidl(); }

void TCustomPop3Cli::StartMultiLine(TEventMember BeginEvent, TEventMember LineEvent, TEventMember EndEvent,
                                    THandler ProcessLine) {
  FLineEvent = LineEvent;
  FEndEvent = EndEvent;
  FProcessLine = ProcessLine;
  FNext = &TCustomPop3Cli::HandleBodyLine;
  FireEvent(this->*BeginEvent);
}

void TCustomPop3Cli::StartMessageLines() {
  StartMultiLine(&TCustomPop3Cli::OnMessageBegin, &TCustomPop3Cli::OnMessageLine, &TCustomPop3Cli::OnMessageEnd,
                 nullptr);
}

void TCustomPop3Cli::StartListLines() {
  StartMultiLine(&TCustomPop3Cli::OnListBegin, &TCustomPop3Cli::OnListLine, &TCustomPop3Cli::OnListEnd,
                 &TCustomPop3Cli::ProcessListLine);
}

void TCustomPop3Cli::StartUidlLines() {
  StartMultiLine(&TCustomPop3Cli::OnUidlBegin, &TCustomPop3Cli::OnUidlLine, &TCustomPop3Cli::OnUidlEnd,
                 &TCustomPop3Cli::ProcessUidlLine);
}

void TCustomPop3Cli::HandleBodyLine() {
  if (!FConnected) {
    FErrorMessage = "-ERR Disconneced unexpectedly";
    FRequestResult = 500;
    Display(FErrorMessage);
    TriggerRequestDone(500);
    return;
  }
  if (FLastResponse == ".") {
    if (FEndEvent) FireEvent(this->*FEndEvent);
    FLastResponse.clear();
    FNext = nullptr;
    TriggerRequestDone(0);
    return;
  }
  if (FLastResponse.size() >= 2 && FLastResponse[0] == '.' && FLastResponse[1] == '.') FLastResponse.erase(0, 1);
  if (FProcessLine) (this->*FProcessLine)();
  if (FLineEvent) FireEvent(this->*FLineEvent);
}

// ---------------------------------------------------------------------------
// Blocking operations

TSyncPop3Cli::TSyncPop3Cli(TEventLoop& Loop) : TPop3Cli(Loop) { FTimeout = 15; }

void TSyncPop3Cli::StartTimeLimit() {
  // Longer limits than the tick count's half range cannot be compared.
  const std::int64_t Ms = static_cast<std::int64_t>(FTimeout) * 1000;
  const std::uint32_t Span = static_cast<std::uint32_t>(Ms > 0x7FFFFFFF ? 0x7FFFFFFF : (Ms < 0 ? 0 : Ms));
  FTimeLimit = Loop().TickCount() + Span;
}

bool TSyncPop3Cli::TimeIsUp() { return FTimeout > 0 && static_cast<std::int32_t>(FTimeLimit - Loop().TickCount()) < 0; }

bool TSyncPop3Cli::DispatchOne() { return FMultiThreaded ? Socket().ProcessMessage() : Loop().ProcessMessage(); }

bool TSyncPop3Cli::ProcessPendingMessages() {
  if (!FTimed) return TPop3Cli::ProcessPendingMessages();
  // One at a time, so that a queue that never runs dry cannot keep the
  // command, and the wait after it, past the request's time.
  for (;;) {
    if (Loop().Terminated() || TimeIsUp()) return false;
    if (!DispatchOne()) return true;
  }
}

bool TSyncPop3Cli::WaitUntilReady() {
  // Started by a blocking operation: the limit was set when its request
  // started; otherwise it counts from here.
  if (!FTimed) StartTimeLimit();
  // Commands sent from inside the wait (the later steps of a ConnectLogin)
  // are held to the same time.
  FTimed = true;
  struct TTimedUntilReturn {
    bool& Timed;
    ~TTimedUntilReturn() { Timed = false; }
  } TimedUntilReturn{FTimed};
  for (;;) {
    if (State() == csReady) return RequestResult() == 0;

    if (Loop().Terminated() || TimeIsUp()) {
      Abort();
      SetErrorMessageText("426 Timeout");
      SetStatusCode(426);
      return false;
    }

    // Block until a message is pending or the limit passes, instead of
    // spinning. A message already pending ends the wait at once; waiting
    // before dispatching saves a look at the queue right after the command
    // went out, when the reply has seldom arrived yet.
    const std::int32_t Left = static_cast<std::int32_t>(FTimeLimit - Loop().TickCount());
    if (FTimeout <= 0) Loop().WaitForMessage(TEventLoop::Infinite);
    else Loop().WaitForMessage(static_cast<std::uint32_t>(Left) + 1u);

    // Pending messages one at a time, until the one that completes the
    // request: what arrives after it waits for the next dispatch (the one
    // before the next command, or the application's loop). The clock is
    // read after each one: under a flood there is always another.
    while (DispatchOne())
      if (State() == csReady || Loop().Terminated() || TimeIsUp()) break;
  }
}

bool TSyncPop3Cli::RunSync(void (TCustomPop3Cli::*Request)()) {
  // The time counts from the start of the request: the messages let
  // through before its command is sent count too.
  // A request refused because another one of this client is running (from
  // a handler inside its wait) leaves that one's time alone.
  const std::uint32_t OuterLimit = FTimeLimit;
  const bool OuterTimed = FTimed;
  StartTimeLimit();
  FTimed = true;
  try {
    (this->*Request)();
  } catch (...) {
    FTimeLimit = OuterLimit;
    FTimed = OuterTimed;
    return false;
  }
  return WaitUntilReady();
}

bool TSyncPop3Cli::ConnectSync() { return RunSync(&TCustomPop3Cli::Connect); }
bool TSyncPop3Cli::ConnectLoginSync() { return RunSync(&TCustomPop3Cli::ConnectLogin); }
bool TSyncPop3Cli::UserSync() { return RunSync(&TCustomPop3Cli::User); }
bool TSyncPop3Cli::PassSync() { return RunSync(&TCustomPop3Cli::Pass); }
bool TSyncPop3Cli::RPopSync() { return RunSync(&TCustomPop3Cli::RPop); }
bool TSyncPop3Cli::APopSync() { return RunSync(&TCustomPop3Cli::APop); }
bool TSyncPop3Cli::QuitSync() { return RunSync(&TCustomPop3Cli::Quit); }
bool TSyncPop3Cli::StatSync() { return RunSync(&TCustomPop3Cli::Stat); }
bool TSyncPop3Cli::ListSync() { return RunSync(&TCustomPop3Cli::List); }
bool TSyncPop3Cli::RetrSync() { return RunSync(&TCustomPop3Cli::Retr); }
bool TSyncPop3Cli::TopSync() { return RunSync(&TCustomPop3Cli::Top); }
bool TSyncPop3Cli::DeleSync() { return RunSync(&TCustomPop3Cli::Dele); }
bool TSyncPop3Cli::NoopSync() { return RunSync(&TCustomPop3Cli::Noop); }
bool TSyncPop3Cli::LastSync() { return RunSync(&TCustomPop3Cli::Last); }
bool TSyncPop3Cli::RSetSync() { return RunSync(&TCustomPop3Cli::RSet); }
bool TSyncPop3Cli::UidlSync() { return RunSync(&TCustomPop3Cli::Uidl); }
bool TSyncPop3Cli::AbortSync() { return RunSync(&TCustomPop3Cli::Abort); }
bool TSyncPop3Cli::CapaSync() { return RunSync(&TCustomPop3Cli::Capa); }
bool TSyncPop3Cli::StlsSync() { return RunSync(&TCustomPop3Cli::Stls); }
