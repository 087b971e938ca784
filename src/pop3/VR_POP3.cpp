#include "pop3/VR_POP3.h"

#include <algorithm>

namespace {
constexpr std::size_t FirstBlock = 4096;
constexpr std::size_t LargestBlock = 1u << 20;
// The most that a server's octet count may make us set aside in advance.
constexpr std::size_t LargestHint = 64u << 20;

// The octet count of a RETR status line ("+OK 1234 octets"): its first
// number, or 0; a count beyond LargestHint gives LargestHint.
std::size_t OctetsHint(const std::string& Line) {
  std::size_t Pos = 0, Value = 0;
  while (Pos < Line.size() && (Line[Pos] < '0' || Line[Pos] > '9')) ++Pos;
  for (; Pos < Line.size() && Line[Pos] >= '0' && Line[Pos] <= '9'; ++Pos) {
    Value = Value * 10 + static_cast<std::size_t>(Line[Pos] - '0');
    if (Value > LargestHint) return LargestHint;
  }
  return Value;
}
}  // namespace

void TPOP3Lines::Clear() {
  // The first block stays, so that a run of small header blocks allocates
  // nothing.
  if (FBlocks.size() > 1) FBlocks.resize(1);
  if (!FBlocks.empty()) FBlocks[0].clear();
  FCount = 0;
  FSize = 0;
}

void TPOP3Lines::Reserve(std::size_t Size) {
  if (FBlocks.empty()) FBlocks.emplace_back();
  if (FBlocks.size() == 1 && FBlocks[0].capacity() < Size) FBlocks[0].reserve(Size);
}

void TPOP3Lines::Add(const std::string& Line) {
  const std::size_t Need = Line.size() + 2;
  if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < Need) {
    const std::size_t Last = FBlocks.empty() ? FirstBlock / 2 : FBlocks.back().capacity();
    if (!FBlocks.empty() && FBlocks.back().empty()) FBlocks.pop_back();
    FBlocks.emplace_back();
    FBlocks.back().reserve(std::max(std::min(Last * 2, LargestBlock), Need));
  }
  std::string& Block = FBlocks.back();
  Block.append(Line);
  Block.push_back('\r');  // no library call for two bytes
  Block.push_back('\n');
  ++FCount;
  FSize += Need;
}

std::string TPOP3Lines::Text() const {
  if (FBlocks.size() == 1) return FBlocks[0];
  std::string Text;
  Text.reserve(FSize);
  for (const auto& Block : FBlocks) Text += Block;
  return Text;
}

void TPOP3Lines::Release() {
  std::vector<std::string>().swap(FBlocks);
  FCount = 0;
  FSize = 0;
}

std::string TPOP3Lines::TakeText() {
  std::string Taken;
  if (FBlocks.size() == 1) Taken = std::move(FBlocks[0]);
  else Taken = Text();
  FBlocks.clear();
  FCount = 0;
  FSize = 0;
  return Taken;
}

TPOP3Session::TPOP3Session(TEventLoop& Loop) {
  FClient = std::make_unique<TSyncPop3Cli>(Loop);
  FClient->OnMessageBegin = [this](TCustomPop3Cli* Sender) { ClientMessageBegin(Sender); };
  FClient->OnMessageLine = [this](TCustomPop3Cli* Sender) { ClientMessageLine(Sender); };
  FLines = std::make_unique<TPOP3Lines>();
}

TPOP3Session::~TPOP3Session() {
  FLines.reset();
  FClient.reset();
}

void TPOP3Session::ClientMessageBegin(TCustomPop3Cli*) {
  FLines->Clear();
  // Most servers announce the message's size: the text then grows in one
  // piece, without copies.
  // Never more than the reply may bring.
  if (FRetrieving)
    FLines->Reserve(static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(OctetsHint(FClient->LastResponse())) + 64,
                               FClient->RetrLimit())));
}

void TPOP3Session::ClientMessageLine(TCustomPop3Cli*) { FLines->Add(FClient->LastResponse()); }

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

std::int64_t TPOP3Session::RetrLimitFor(std::int64_t ListSize) {
  constexpr std::int64_t Limit = TCustomPop3Cli::MessageLimit;
  if (ListSize < 0 || ListSize > Limit) return Limit;
  return std::min<std::int64_t>(2 * ListSize + (std::int64_t{1} << 20), Limit);
}

bool TPOP3Session::GetMessageHeader(int MsgNum, std::string& Text) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->TopSync();
    if (FClient->ReplyTooLong()) FLines->Release();
    Text = FLines->Text();
    return Result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::GetMessageSource(int MsgNum, std::string& Text, std::int64_t ListSize) {
  try {
    FClient->SetMsgNum(MsgNum);
    FClient->SetRetrLimit(RetrLimitFor(ListSize));
    FRetrieving = true;
    const bool Result = FClient->RetrSync();
    FRetrieving = false;
    if (FClient->ReplyTooLong()) FLines->Release();
    // Copying 20 MB into fresh memory costs more than receiving it.
    Text = Result ? FLines->TakeText() : FLines->Text();
    return Result;
  } catch (...) {
    FRetrieving = false;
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
