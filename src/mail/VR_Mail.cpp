#include "mail/VR_Mail.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <stdexcept>
#include <utility>

#include "mail/Mime.h"
#include "mail/VR_CharSet.h"
#include "platform/TextCompare.h"

namespace VR_Mail {

namespace {

constexpr std::string_view HeaderEnd = "\r\n\r\n";

char FoldAscii(char C) { return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C; }

// Finds a pattern in texts with the ASCII letters folded (Knuth-Morris-
// Pratt, so a search costs the length of the text it passes, however the
// pattern repeats itself). A header name needs no memory of its own: a
// search runs for every field the program reads.
class TFoldedSearch {
 public:
  explicit TFoldedSearch(std::string_view Pattern) : FPattern(Pattern.size(), '\0') {
    std::transform(Pattern.begin(), Pattern.end(), FPattern.begin(), FoldAscii);
    if (Pattern.size() > FShortFail.size()) FLongFail.assign(Pattern.size(), 0);
    // Fail(i): length of the longest proper border of FPattern[0..i].
    std::size_t K = 0;
    for (std::size_t I = 1; I < FPattern.size(); ++I) {
      while (K > 0 && FPattern[I] != FPattern[K]) K = Fail(K - 1);
      if (FPattern[I] == FPattern[K]) ++K;
      SetFail(I, K);
    }
    if (!FPattern.empty())
      for (std::size_t C = 0; C < FFirst.size(); ++C) FFirst[C] = FoldAscii(static_cast<char>(C)) == FPattern[0];
  }

  // Index of the first occurrence in Text at or after Start; npos if none
  // (always for an empty pattern).
  std::size_t Find(std::string_view Text, std::size_t Start) const {
    const std::size_t M = FPattern.size(), N = Text.size();
    if (M == 0) return std::string_view::npos;
    std::size_t K = 0;
    for (std::size_t I = Start; I < N; ++I) {
      // Nothing matched yet: a byte that cannot begin the pattern leaves it
      // so.
      if (K == 0) {
        while (I < N && !FFirst[static_cast<unsigned char>(Text[I])]) ++I;
        if (I == N) break;
      }
      const char C = FoldAscii(Text[I]);
      while (K > 0 && C != FPattern[K]) K = Fail(K - 1);
      if (C == FPattern[K]) ++K;
      if (K == M) return I + 1 - M;
    }
    return std::string_view::npos;
  }

 private:
  std::size_t Fail(std::size_t I) const { return FLongFail.empty() ? FShortFail[I] : FLongFail[I]; }
  void SetFail(std::size_t I, std::size_t K) {
    if (FLongFail.empty()) FShortFail[I] = static_cast<std::uint8_t>(K);
    else FLongFail[I] = K;
  }

  std::string FPattern;
  std::array<std::uint8_t, 32> FShortFail{};
  std::vector<std::size_t> FLongFail;  // for a pattern longer than 32
  std::array<bool, 256> FFirst{};      // the bytes that fold to the first
};

bool IsSpaceOrControl(char C) { return static_cast<unsigned char>(C) <= 32; }

}  // namespace

std::size_t PosText(std::string_view SubText, std::string_view Text) {
  const std::size_t At = TFoldedSearch(SubText).Find(Text, 0);
  return At == std::string_view::npos ? 0 : At + 1;
}

std::string_view RawHeaderValue(std::string_view Text, std::string_view Name) {
  const TFoldedSearch Search(Name);
  // A match counts at the start of the text, after CR or LF, and right
  // after a match that did not count (the search goes on from there as if
  // the text began anew).
  std::size_t Start = 0, At;
  for (;;) {
    At = Search.Find(Text, Start);
    if (At == std::string_view::npos) return {};
    if (At == Start || Text[At - 1] == '\r' || Text[At - 1] == '\n') break;
    Start = At + Name.size();
  }
  // Only the field's first line: up to the first CR LF (a lone CR or LF
  // does not end it).
  std::size_t Begin = At + Name.size();
  std::size_t End = Text.find("\r\n", Begin);
  if (End == std::string_view::npos) End = Text.size();
  while (Begin < End && IsSpaceOrControl(Text[Begin])) ++Begin;
  while (End > Begin && IsSpaceOrControl(Text[End - 1])) --End;
  return Text.substr(Begin, End - Begin);
}

std::string HeaderValue(std::string_view Text, std::string_view Name) {
  return Mime::DecodeHeader(RawHeaderValue(Text, Name));
}

std::optional<std::string> DecodedHeaderValue(std::string_view Text, std::string_view Name) {
  try {
    return HeaderValue(Text, Name);
  } catch (const Mime::UUDecodeException&) {
    return std::nullopt;
  }
}

std::string ShownHeaderValue(std::string_view Text, std::string_view Name, int CharSet) {
  const std::string_view Raw = RawHeaderValue(Text, Name);
  std::string Value;
  try {
    Value = Mime::DecodeHeader(Raw);
  } catch (const Mime::UUDecodeException&) {
    Value = Raw;
  }
  return VR_CharSet::ShownText(Value, CharSet);
}

std::string HeaderBlock(std::string_view Text) {
  const std::size_t At = Text.find(HeaderEnd);
  return std::string(At == std::string_view::npos ? Text : Text.substr(0, At));
}

std::string MessageBody(std::string_view Text) {
  const std::size_t At = Text.find(HeaderEnd);
  return At == std::string_view::npos ? std::string() : std::string(Text.substr(At + HeaderEnd.size()));
}

// ---------------------------------------------------------------------------
// TMailMessage

namespace {

// A text gathered line by line has grown by doubling; a message keeps only
// what it holds.
std::string Fitted(std::string Text) {
  if (Text.capacity() > Text.size() + Text.size() / 8 + 32) Text.shrink_to_fit();
  return Text;
}

std::size_t IdHash(std::string_view Id) { return std::hash<std::string_view>{}(Platform::TextIgnoreCaseKey(Id)); }

std::uint64_t NewStamp() {
  static std::atomic<std::uint64_t> Last{0};
  return ++Last;
}

}  // namespace

TMailMessage::TMailMessage(std::int32_t ANumber, std::int32_t ASize, std::string AText)
    : Number(ANumber), Size(ASize), FText(Fitted(std::move(AText))) {}

TMailMessage::~TMailMessage() = default;

void TMailMessage::SetText(std::string Value) {
  FText = Fitted(std::move(Value));
  if (FOwner != nullptr) FOwner->TextChanged(*this);
}

// ---------------------------------------------------------------------------
// TMailBox

TMailBox::TMailBox() : FStamp(NewStamp()) {}

TMailBox::~TMailBox() { Clear(); }

void TMailBox::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

TMailMessage& TMailBox::Items(int Index) {
  CheckIndex(Index);
  return *FItems[static_cast<std::size_t>(Index)];
}

const TMailMessage& TMailBox::Items(int Index) const {
  CheckIndex(Index);
  return *FItems[static_cast<std::size_t>(Index)];
}

int TMailBox::Add(std::int32_t Number, std::int32_t Size, std::string Text) {
  return Append(std::make_unique<TMailMessage>(Number, Size, std::move(Text)));
}

int TMailBox::Add(std::int32_t Number, std::int32_t Size, const TMailMessage& Like) {
  return Append(std::make_unique<TMailMessage>(Number, Size, Like.FText), Like.FOwner != nullptr ? &Like : nullptr);
}

int TMailBox::Append(std::unique_ptr<TMailMessage> Message, const TMailMessage* Keyed) {
  // Positions are ints to the callers.
  if (FItems.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::length_error("mailbox is full");
  // Room for one more first, so that push_back cannot fail below; grown by
  // doubling, since a reserve of one more each time would move the whole
  // list on every Add (quadratic in a check of many messages).
  if (FItems.size() == FItems.capacity()) FItems.reserve(std::max<std::size_t>(16, FItems.size() * 2));
  TMailMessage& M = *Message;
  M.FOwner = this;
  M.FPosition = FItems.size();
  IndexInsert(M, Keyed);
  FItems.push_back(std::move(Message));
  FStamp = NewStamp();
  return static_cast<int>(M.FPosition);
}

void TMailBox::Delete(int Index) {
  CheckIndex(Index);
  const auto At = FItems.begin() + Index;
  IndexRemove(**At);
  FItems.erase(At);
  for (std::size_t I = static_cast<std::size_t>(Index); I < FItems.size(); ++I) FItems[I]->FPosition = I;
  ++FGeneration;
  FStamp = NewStamp();
}

void TMailBox::Clear() {
  FIdIndex.clear();
  while (!FItems.empty()) FItems.pop_back();
  ++FGeneration;
  FStamp = NewStamp();
}

int TMailBox::IndexOfNumber(std::int32_t Number) const {
  for (std::size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I]->Number == Number) return static_cast<int>(I);
  return -1;
}

int TMailBox::IndexOfMessageID(std::string_view Id) const { return IndexOfMessageID(IdHash(Id), Id); }

int TMailBox::IndexOfMessageIDOf(const TMailMessage& Message, std::string_view Id) const {
  // A held message's hash is kept true to its text (TextChanged).
  const bool Keyed = Message.FOwner != nullptr && !Message.FIdFailed;
  return IndexOfMessageID(Keyed ? Message.FIdHash : IdHash(Id), Id, &Message);
}

int TMailBox::IndexOfMessageID(std::size_t Hash, std::string_view Id, const TMailMessage* Of) const {
  const auto Bucket = FIdIndex.find(Hash);
  if (Bucket == FIdIndex.end()) return -1;
  // In position order; the first whose Message-ID is the same text wins
  // (another one only shares the hash). A message in the index decodes.
  // The same bytes are the same text without asking the locale, and a
  // candidate with the very text of the message Id came from has its id.
  for (const TMailMessage* M = Bucket->second.First; M != nullptr; M = M->FNextSameHash) {
    if (Of != nullptr && M->FText == Of->FText) return static_cast<int>(M->FPosition);
    const std::string Candidate = M->MessageID();
    if (Candidate == Id || Platform::SameTextIgnoreCase(Candidate, Id)) return static_cast<int>(M->FPosition);
  }
  return -1;
}

void TMailBox::Renumber() {
  for (std::size_t I = 0; I < FItems.size(); ++I) FItems[I]->Number = static_cast<std::int32_t>(I + 1);
  ++FGeneration;
  FStamp = NewStamp();
}

void TMailBox::Assign(const TMailBox& Source) {
  if (&Source == this) return;
  Clear();
  FItems.reserve(Source.FItems.size());
  for (const auto& S : Source.FItems) {
    auto M = std::make_unique<TMailMessage>(S->Number, S->Size, S->FText);
    M->Retrieved = S->Retrieved;
    M->Uidl = S->Uidl;
    Append(std::move(M));
  }
}

void TMailBox::Swap(TMailBox& Other) noexcept {
  if (&Other == this) return;
  FItems.swap(Other.FItems);
  FIdIndex.swap(Other.FIdIndex);
  for (auto& M : FItems) M->FOwner = this;
  for (auto& M : Other.FItems) M->FOwner = &Other;
  ++FGeneration;
  ++Other.FGeneration;
  std::swap(FStamp, Other.FStamp);
}

void TMailBox::IndexInsert(TMailMessage& Message, const TMailMessage* Keyed) {
  // Decoding and the key are functions of the text: a held message of the
  // same text has them already.
  std::optional<std::string> Id;
  if (Keyed == nullptr) Id = Message.DecodedMessageID();
  if (Keyed != nullptr ? Keyed->FIdFailed : !Id) {
    // Such a message can never match, and the lookups pass it by.
    Message.FIdFailed = true;
    Message.FIdHash = 0;
    return;
  }
  const std::size_t Hash = Keyed != nullptr ? Keyed->FIdHash : IdHash(*Id);
  TIdChain& Chain = FIdIndex[Hash];
  // Appended messages go to the end at once; a changed text finds its place.
  TMailMessage* Before = nullptr;
  if (Chain.Last != nullptr && Chain.Last->FPosition < Message.FPosition) {
    Before = Chain.Last;
  } else {
    for (TMailMessage* M = Chain.First; M != nullptr && M->FPosition < Message.FPosition; M = M->FNextSameHash)
      Before = M;
  }
  TMailMessage*& Link = Before != nullptr ? Before->FNextSameHash : Chain.First;
  Message.FNextSameHash = Link;
  Link = &Message;
  if (Message.FNextSameHash == nullptr) Chain.Last = &Message;
  Message.FIdFailed = false;
  Message.FIdHash = Hash;
}

void TMailBox::IndexRemove(TMailMessage& Message) {
  if (Message.FIdFailed) return;
  const auto Bucket = FIdIndex.find(Message.FIdHash);
  if (Bucket == FIdIndex.end()) return;
  TIdChain& Chain = Bucket->second;
  TMailMessage* Before = nullptr;
  TMailMessage* M = Chain.First;
  while (M != nullptr && M != &Message) {
    Before = M;
    M = M->FNextSameHash;
  }
  if (M == nullptr) return;
  (Before != nullptr ? Before->FNextSameHash : Chain.First) = Message.FNextSameHash;
  if (Chain.Last == &Message) Chain.Last = Before;
  Message.FNextSameHash = nullptr;
  if (Chain.First == nullptr) FIdIndex.erase(Bucket);
}

void TMailBox::TextChanged(TMailMessage& Message) {
  // First: the text has changed, whatever the index does.
  FStamp = NewStamp();
  IndexRemove(Message);
  IndexInsert(Message);
}

}  // namespace VR_Mail
