#include "pop3/VR_POP3.h"

TPOP3Session::TPOP3Session(TEventLoop& Loop) {
  FClient = std::make_unique<TSyncPop3Cli>(Loop);
  FClient->OnMessageBegin = [this](TCustomPop3Cli* Sender) { ClientMessageBegin(Sender); };
  FClient->OnMessageLine = [this](TCustomPop3Cli* Sender) { ClientMessageLine(Sender); };
  FLines = std::make_unique<std::vector<std::string>>();
}

TPOP3Session::~TPOP3Session() {
  FLines.reset();
  FClient.reset();
}

void TPOP3Session::ClientMessageBegin(TCustomPop3Cli*) { FLines->clear(); }

void TPOP3Session::ClientMessageLine(TCustomPop3Cli*) { FLines->push_back(FClient->LastResponse()); }

std::string TPOP3Session::JoinLines() const {
  std::size_t Size = 0;
  for (const auto& Line : *FLines) Size += Line.size() + 2;
  std::string Text;
  Text.reserve(Size);
  for (const auto& Line : *FLines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

namespace {

// The port of POP3 over TLS, as a number or as the service's name.
bool IsTlsPort(const std::string& Port) {
  if (Port == "995") return true;
  if (Port.size() != 5) return false;
  const char* Name = "pop3s";
  for (std::size_t I = 0; I < 5; ++I) {
    char C = Port[I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C != Name[I]) return false;
  }
  return true;
}

}  // namespace

bool TPOP3Session::OpenFailed(TPOP3FailureReason Reason) {
  if (Reason == frConnection && IsCertificateError(FClient->RequestResult())) Reason = frCertificate;
  FFailureReason = Reason;
  // Nothing more goes out on a connection that could not be secured.
  if (FClient->Connected()) FClient->Abort();
  return false;
}

bool TPOP3Session::Open(const std::string& Host, const std::string& Port, int Timeout, int Security) {
  FFailureReason = frNone;
  try {
    if (Security < secNever || Security > secImplicit) Security = secPort995;
    const bool TlsPort = IsTlsPort(Port);
    // On the port of POP3 over TLS, "STLS required" is met by TLS from the
    // start: a server there does not speak plain POP3 at all.
    const bool Implicit = Security == secImplicit || (Security != secNever && TlsPort);
    FClient->SetHost(Host);
    FClient->SetPort(Port);
    FClient->SetTimeout(Timeout);
    FClient->SetImplicitTls(Implicit);
    if (!FClient->ConnectSync()) return OpenFailed(frConnection);
    if (Security != secStls || Implicit) return true;
    // CAPA may be refused by an old server: then STLS is not offered either.
    const bool Listed = FClient->CapaSync() && FClient->HasCapability("STLS");
    if (!Listed) return OpenFailed(FClient->Connected() ? frNoTls : frConnection);
    if (!FClient->StlsSync()) return OpenFailed(FClient->Connected() ? frNoTls : frConnection);
    return true;
  } catch (...) {
    FFailureReason = frConnection;
    return false;
  }
}

bool TPOP3Session::Login(const std::string& UserName, const std::string& PassWord) {
  try {
    FClient->SetUserName(UserName);
    FClient->SetPassWord(PassWord);
    if (!FClient->UserSync()) return false;
    return FClient->PassSync();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageCount(int& Count) {
  try {
    const bool Result = FClient->StatSync();
    Count = FClient->MsgCount();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageSize(int MsgNum, int& Size) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->ListSync();
    Size = FClient->MsgSize();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageHeader(int MsgNum, std::string& Text) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->TopSync();
    Text = JoinLines();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageSource(int MsgNum, std::string& Text) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->RetrSync();
    Text = JoinLines();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::DeleteMessage(int MsgNum) {
  try {
    FClient->SetMsgNum(MsgNum);
    return FClient->DeleSync();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Close() {
  try {
    return FClient->QuitSync();
  } catch (...) {
    return false;
  }
}
