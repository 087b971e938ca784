#include "pop3/VR_POP3.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "platform/AsciiCase.h"
#include "pop3/Pop3Pipe.h"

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
    FLines->Reserve(static_cast<std::size_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(OctetsHint(FClient->LastResponse())) + 64, FClient->RetrLimit())));
}

void TPOP3Session::ClientMessageLine(TCustomPop3Cli*) { FLines->Add(FClient->LastResponse()); }

bool IsTlsPort(std::string_view Port) { return Port == "995" || Platform::SameAsciiText(Port, "pop3s"); }

bool TPOP3Session::OpenFailed(TPOP3FailureReason Reason) {
  if (Reason == frConnection && IsCertificateError(FClient->RequestResult())) Reason = frCertificate;
  FFailureReason = Reason;
  // Nothing more goes out on a connection that could not be secured.
  if (FClient->Connected()) FClient->Abort();
  return false;
}

// The connection is ready for USER. The fast check asks what the server can
// do now: what it said before TLS may have been forged, and was forgotten.
bool TPOP3Session::Opened() {
  if (!FFastCheck) return true;
  FCapaAnswered = FClient->CapaSync();
  if (!FCapaAnswered && !FClient->Connected()) return OpenFailed(frConnection);
  return true;
}

bool TPOP3Session::Open(const std::string& Host, const std::string& Port, int Timeout, int Security) {
  FFailureReason = frNone;
  FCapaAnswered = false;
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
    if (Security != secStls || Implicit) return Opened();
    // CAPA may be refused by an old server: then STLS is not offered either.
    const bool Listed = FClient->CapaSync() && FClient->HasCapability("STLS");
    if (!Listed) return OpenFailed(FClient->Connected() ? frNoTls : frConnection);
    if (!FClient->StlsSync()) return OpenFailed(FClient->Connected() ? frNoTls : frConnection);
    return Opened();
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

namespace {

// Requests in flight at most while pipelining: short commands (about 6 KB
// of them), so that our sending never waits for the server to read; and
// enough of them that the server still has commands to answer while we
// take in what one notification brought (a window of 128 was answered
// whole before each notification was read under Wine, every batch a
// round trip).
constexpr std::size_t PipelineWindow = 512;

// A listing's lines ("n size" or "n id") by message number 1..Count; false
// when a number is outside, missing or listed twice.
template <class TValue, class TParse>
bool ByNumber(const std::string& Text, std::int32_t Count, std::vector<TValue>& Values, TParse Parse) {
  // Every line takes three bytes at least ("1 x" or "1" and CR LF).
  if (static_cast<std::size_t>(Count) > Text.size() / 3 + 1) return false;
  std::vector<bool> Seen(static_cast<std::size_t>(Count) + 1, false);
  Values.assign(static_cast<std::size_t>(Count) + 1, TValue{});
  std::int32_t Lines = 0;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find("\r\n", Pos);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Text.substr(Pos, End - Pos);
    Pos = End + 2;
    std::int32_t Number = 0;
    TValue Value{};
    Parse(Line, Number, Value);
    if (Number < 1 || Number > Count || Seen[static_cast<std::size_t>(Number)]) return false;
    Seen[static_cast<std::size_t>(Number)] = true;
    Values[static_cast<std::size_t>(Number)] = std::move(Value);
    ++Lines;
  }
  return Lines == Count;
}

// What the first round trip of the fast listing brought: STAT's count (-1
// when it gave none) and the UIDL and LIST listings as received.
struct TListing {
  bool Refused = false;
  std::int32_t Count = -1;
  std::string Uidls, Sizes;
};

// STAT, UIDL (with UseUidl) and LIST in one pipeline; false when the
// connection failed.
bool AskListing(TSyncPop3Cli& Client, std::size_t Window, bool UseUidl, TListing& L) {
  TPop3Pipeline Pipe(Client, Window);
  Pipe.Add("STAT", TPop3ReplyKind::Single, Pop3StatusLimit, [&](TPop3Reply& R) {
    std::int32_t Total = 0;
    if (R.Positive) Pop3ExtractNumbers(R.Status, L.Count, Total);
    L.Refused = L.Refused || !R.Positive;
    Pipe.SetListingLimit(Pop3ListingLimit(L.Count));
  });
  if (UseUidl)
    Pipe.Add("UIDL", TPop3ReplyKind::Listing, 0, [&](TPop3Reply& R) {
      L.Refused = L.Refused || !R.Positive;
      L.Uidls = std::move(R.Text);
    });
  Pipe.Add("LIST", TPop3ReplyKind::Listing, 0, [&](TPop3Reply& R) {
    L.Refused = L.Refused || !R.Positive;
    L.Sizes = std::move(R.Text);
  });
  return Pipe.Run();
}

// The sizes, and with UseUidl the unique ids, by message number; false when
// the listings contradict STAT or each other, or an id is empty or given
// twice.
bool ReadListing(const TListing& L, bool UseUidl, std::vector<std::int32_t>& Size, std::vector<std::string>& Id) {
  if (!ByNumber(L.Sizes, L.Count, Size,
                [](const std::string& Line, std::int32_t& N, std::int32_t& V) { Pop3ExtractNumbers(Line, N, V); }))
    return false;
  if (!UseUidl) return true;
  if (!ByNumber(L.Uidls, L.Count, Id,
                [](const std::string& Line, std::int32_t& N, std::string& V) { Pop3ExtractUidl(Line, N, V); }))
    return false;
  std::unordered_map<std::string_view, std::int32_t> Once;
  for (std::int32_t N = 1; N <= L.Count; ++N) {
    const std::string& U = Id[static_cast<std::size_t>(N)];
    if (U.empty() || !Once.emplace(U, N).second) return false;
  }
  return true;
}

// The header blocks of messages 1..Count into Text: the one a kept message
// of the same id (Id, when the ids are used) still holds, else TOP n 0,
// pipelined. lrFailed when the connection failed or a TOP was refused.
TPOP3ListResult ReadHeaders(TSyncPop3Cli& Client, std::size_t Window, const VR_Mail::TMailBox& Kept,
                            const std::vector<std::string>* Id, std::int32_t Count, std::vector<std::string>& Text,
                            std::vector<const VR_Mail::TMailMessage*>& Like) {
  // The kept messages of the same id, whose header blocks are taken (Like;
  // their Text stays empty). The kept mailbox stays as it is for the whole
  // check, as the comparison with it after the listing needs too.
  std::unordered_map<std::string_view, const VR_Mail::TMailMessage*> Known;
  if (Id)
    for (int I = 0; I < Kept.Count(); ++I) {
      const VR_Mail::TMailMessage& M = Kept.Items(I);
      if (!M.Uidl.empty() && !M.Retrieved) Known.emplace(M.Uidl, &M);
    }
  Text.assign(static_cast<std::size_t>(Count) + 1, std::string());
  Like.assign(static_cast<std::size_t>(Count) + 1, nullptr);
  bool HeaderRefused = false;
  {
    TPop3Pipeline Pipe(Client, Window);
    for (std::int32_t N = 1; N <= Count; ++N) {
      const auto It = Id ? Known.find((*Id)[static_cast<std::size_t>(N)]) : Known.end();
      if (It != Known.end()) {
        Like[static_cast<std::size_t>(N)] = It->second;
        continue;
      }
      Pipe.Add("TOP " + std::to_string(N) + " 0", TPop3ReplyKind::Multi, Pop3HeaderLimit,
               [&Text, &HeaderRefused, N](TPop3Reply& R) {
                 if (!R.Positive) HeaderRefused = true;
                 else Text[static_cast<std::size_t>(N)] = std::move(R.Text);
               });
    }
    if (!Pipe.Run()) return lrFailed;
  }
  // A header that the one-at-a-time check could not have had either.
  return HeaderRefused ? lrFailed : lrDone;
}

}  // namespace

TPOP3ListResult TPOP3Session::ListMessages(const VR_Mail::TMailBox& Kept, VR_Mail::TMailBox& Fresh) {
  Fresh.Clear();
  try {
    if (!FCapaAnswered) return lrFallBack;
    const bool UseUidl = FClient->HasCapability("UIDL");
    const std::size_t Window = FClient->HasCapability("PIPELINING") ? PipelineWindow : 1;
    TListing Listing;
    if (!AskListing(*FClient, Window, UseUidl, Listing)) return lrFailed;
    if (Listing.Refused || Listing.Count < 0) return lrFallBack;
    std::vector<std::int32_t> Size;
    std::vector<std::string> Id;
    if (!ReadListing(Listing, UseUidl, Size, Id)) return lrFallBack;
    std::vector<std::string> Text;
    std::vector<const VR_Mail::TMailMessage*> Like;
    const TPOP3ListResult Headers =
        ReadHeaders(*FClient, Window, Kept, UseUidl ? &Id : nullptr, Listing.Count, Text, Like);
    if (Headers != lrDone) return Headers;

    for (std::int32_t N = 1; N <= Listing.Count; ++N) {
      const std::size_t I = static_cast<std::size_t>(N);
      const int At = Like[I] ? Fresh.Add(N, Size[I], *Like[I]) : Fresh.Add(N, Size[I], std::move(Text[I]));
      VR_Mail::TMailMessage& M = Fresh.Items(At);
      if (UseUidl) M.Uidl = std::move(Id[I]);
    }
    return lrDone;
  } catch (...) {
    Fresh.Clear();
    return lrFailed;
  }
}

bool TPOP3Session::GetMessageUidl(int MsgNum, std::string& Uidl) {
  try {
    FClient->SetMsgNum(MsgNum);
    const bool Result = FClient->UidlSync() && FClient->MsgNum() == MsgNum;
    Uidl = FClient->MsgUidl();
    return Result;
  } catch (...) {
    return false;
  }
}
