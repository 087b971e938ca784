#include "app/model/VR_MailList.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "app/model/VR_StatusText.h"
#include "mail/VR_CharSet.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_MailDate.h"
#include "platform/CodePage.h"
#include "platform/Cursor.h"
#include "platform/StringTable.h"
#include "platform/TextCompare.h"
#include "resources/Strings.h"

using VR_Mail::TMailBox;
using VR_Mail::TMailMessage;

namespace {

std::string ColumnValue(const TMailMessage& M, int Column) {
  switch (Column) {
    case 0: return M.From();
    case 1: return M.Subject();
    default: return M.Date();
  }
}

// Windows-1251 byte -> UTF-16, built once from the system's conversion; the
// byte the code page leaves undefined (0x98) stays the control character
// of the same number, whatever the system gives for it.
const std::array<char16_t, 256>& WideTable() {
  static const std::array<char16_t, 256> Table = [] {
    std::string Bytes(256, '\0');
    for (std::size_t I = 0; I < 256; ++I) Bytes[I] = static_cast<char>(I);
    const std::u16string Wide = Platform::CodePageToUnicode(1251, Bytes);
    std::array<char16_t, 256> T{};
    for (std::size_t I = 0; I < 256; ++I) T[I] = I < 0x80 || I >= Wide.size() ? static_cast<char16_t>(I) : Wide[I];
    T[0x98] = u'\x0098';
    return T;
  }();
  return Table;
}

void Widen(std::u16string& Out, std::string_view Bytes) {
  const std::array<char16_t, 256>& T = WideTable();
  for (const char C : Bytes) Out += T[static_cast<unsigned char>(C)];
}

// Appends a row's text to the texts of all rows; returns where it ends.
template <typename TText>
std::uint32_t Put(TText& Texts, std::basic_string_view<typename TText::value_type> Text) {
  if (Text.size() > UINT32_MAX - Texts.size()) throw std::length_error("The list's texts are too long");
  Texts.append(Text);
  return static_cast<std::uint32_t>(Texts.size());
}

// The order of two keys times the direction (any stored value; 0 makes all
// equal).
int Directed(std::int32_t A, std::int32_t B, std::int32_t Direct) {
  const int Sign = A > B ? 1 : A < B ? -1 : 0;
  return Direct == 0 ? 0 : Direct > 0 ? Sign : -Sign;
}

// Sorts Entries by Compare and gives each its rank, equal entries sharing
// one. They are sorted by their Key first (byte compares, no call into the
// system), then the order is checked pair by pair with Compare; where the
// keys disagree with it, they are sorted by Compare itself. Either way the
// ranks are those of Compare's order.
template <typename TEntry, typename TCompare>
std::vector<std::int32_t> SortAndRank(std::vector<TEntry>& Entries, const TCompare& Compare) {
  std::vector<std::int32_t> Ranks(Entries.size());
  auto Rank = [&] {
    std::int32_t R = 0;
    for (std::size_t I = 0; I < Entries.size(); ++I) {
      if (I > 0) {
        const int C = Compare(Entries[I - 1], Entries[I]);
        if (C > 0) return false;
        if (C != 0) ++R;
      }
      Ranks[I] = R;
    }
    return true;
  };
  std::sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; });
  if (Rank()) return Ranks;
  std::sort(Entries.begin(), Entries.end(), [&](const TEntry& A, const TEntry& B) { return Compare(A, B) < 0; });
  Rank();
  return Ranks;
}

// A point in time as bytes that order as the times do.
std::string TimeKey(std::int64_t Time) {
  const std::uint64_t Biased = static_cast<std::uint64_t>(Time) ^ (std::uint64_t{1} << 63);
  std::string Key(8, '\0');
  for (std::size_t I = 0; I < 8; ++I) Key[I] = static_cast<char>((Biased >> (56 - 8 * I)) & 0xFF);
  return Key;
}

}  // namespace

int CompareMessages(const TMailMessage* Item1, const TMailMessage* Item2, int Column, int SortDirect) {
  try {
    int Result = 0;
    switch (Column) {
      case 0:
      case 1:
      case 2: Result = Platform::CompareTextIgnoreCase(ColumnValue(*Item1, Column), ColumnValue(*Item2, Column)); break;
      case 3: Result = Item1->Size > Item2->Size ? 1 : Item1->Size < Item2->Size ? -1 : 0; break;
      default: break;
    }
    return Result * SortDirect;
  } catch (...) {
    return 0;
  }
}

std::string_view TMailList::Text(int Row, int Column) const {
  if (FUnicode) return {};
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size() || Column < 0 || Column > 3) return {};
  const TRow& R = FRows[static_cast<std::size_t>(Row)];
  const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
  return std::string_view(FTexts).substr(Begin, R.End[Column] - Begin);
}

std::optional<std::u16string_view> TMailList::UnicodeText(int Row, int Column) const {
  if (!FUnicode) return std::nullopt;
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size() || Column < 0 || Column > 3)
    return std::u16string_view();
  const TRow& R = FRows[static_cast<std::size_t>(Row)];
  const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
  return std::u16string_view(FUnicodeTexts).substr(Begin, R.End[Column] - Begin);
}

std::int32_t TMailList::Number(int Row, std::uint64_t Generation) const {
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size()) return 0;
  const TRow& R = FRows[static_cast<std::size_t>(Row)];
  // A number read before the numbers changed may name another message now.
  return R.Generation == Generation ? R.Number : 0;
}

void TMailList::FillUnicode(const TMailBox& Box) {
  const auto Count = static_cast<std::size_t>(Box.Count());
  std::vector<TRow> Rows(Count);
  std::u16string Texts;
  Texts.reserve(Count * 96);
  // The size texts' separator and unit, once for all rows.
  const std::string Separator = Platform::ThousandSeparator(), Unit = Platform::StringTableText(IDS_BYTES);
  for (std::size_t I = 0; I < Count; ++I) {
    const TMailMessage& M = Box.Items(static_cast<int>(I));
    // The header block once for the three fields (each would cut it again).
    std::string_view Text = M.Text();
    Text = Text.substr(0, std::min(Text.size(), Text.find("\r\n\r\n")));
    TRow& R = Rows[I];
    R.Start = static_cast<std::uint32_t>(Texts.size());
    R.End[0] = Put(Texts, VR_HeaderText::HeaderText(Text, "From:"));
    R.End[1] = Put(Texts, VR_HeaderText::HeaderText(Text, "Subject:"));
    const std::string Date = VR_HeaderText::RawHeaderField(Text, "Date:");
    R.End[2] = Put(Texts, VR_HeaderText::DecodeHeaderText(Date));
    std::u16string SizeUnicode;
    Widen(SizeUnicode, FormatSizeText(M.Size, Separator, Unit));
    R.End[3] = Put(Texts, std::u16string_view(SizeUnicode));
    if (const std::optional<std::int64_t> Time = VR_MailDate::ParseMailDate(Date)) R.Time = *Time, R.HasTime = true;
    R.Number = M.Number, R.Generation = Box.Generation();
    R.Position = static_cast<std::uint32_t>(I), R.Size = M.Size;
  }
  FRows.swap(Rows);
  FUnicodeTexts.swap(Texts);
  FTexts.clear();
  FUnicode = true;
  FSeparator = Separator, FUnit = Unit;
}

void TMailList::Fill(const TMailBox& Box, int CharSet) {
  // The keys of the previous fill are gone with it, and what it was made of.
  FKeyColumn = -1;
  FStamp = 0;
  if (CharSet == VR_CharSet::CharSetAuto) {
    FillUnicode(Box);
    FStamp = Box.Stamp(), FCharSet = CharSet;
    return;
  }
  const auto Count = static_cast<std::size_t>(Box.Count());
  std::vector<TRow> Rows(Count);
  std::string Texts;
  Texts.reserve(Count * (FRows.empty() ? 128 : FTexts.size() / FRows.size() + 16));
  // One hourglass for all the conversions of the fill (none without one).
  std::optional<Platform::THourglassCursor> Hourglass;
  if (VR_CharSet::ShownCharSet(CharSet) != VR_CharSet::CharSetNone) Hourglass.emplace();
  // A value that cannot be decoded shows raw: every row is filled.
  auto Shown = [CharSet](const TMailMessage& M, std::string_view Field) {
    return VR_Mail::ShownHeaderValue(M.Text(), Field, CharSet);
  };
  const std::string Separator = Platform::ThousandSeparator(), Unit = Platform::StringTableText(IDS_BYTES);
  std::size_t I = 0;
  int Column = 0;
  auto Commit = [&] {
    FRows.swap(Rows);
    FTexts.swap(Texts);
    FUnicode = false;
    FUnicodeTexts.clear();
  };
  try {
    for (; I < Count; ++I) {
      const TMailMessage& M = Box.Items(static_cast<int>(I));
      TRow& R = Rows[I];
      R.Start = static_cast<std::uint32_t>(Texts.size());
      Column = 0;
      R.End[0] = Put(Texts, std::string_view(Shown(M, "From:")));
      Column = 1;
      R.End[1] = Put(Texts, std::string_view(Shown(M, "Subject:")));
      Column = 2;
      R.End[2] = Put(Texts, std::string_view(Shown(M, "Date:")));
      Column = 3;
      R.End[3] = Put(Texts, std::string_view(FormatSizeText(M.Size, Separator, Unit)));
      R.Number = M.Number, R.Generation = Box.Generation();
      R.Position = static_cast<std::uint32_t>(I), R.Size = M.Size;
    }
  } catch (...) {
    // From the stopped row on no row refers to a message: what they
    // referred to may be gone, its memory taken by another one.
    for (std::size_t J = I; J < Count; ++J) {
      TRow& R = Rows[J];
      const bool Old = J < FRows.size();
      if (J != I) R.Start = static_cast<std::uint32_t>(Texts.size());
      for (int C = J == I ? Column : 0; C < 4; ++C)
        R.End[C] = Put(Texts, Old ? Text(static_cast<int>(J), C) : std::string_view());
      R.Number = 0;
    }
    Commit();
    throw;
  }
  Commit();
  FStamp = Box.Stamp(), FCharSet = CharSet;
  FSeparator = Separator, FUnit = Unit;
}

bool TMailList::SameRows(const TMailBox& Box, const TMailBox& Former, int CharSet) const {
  if (FStamp == 0 || FStamp != Former.Stamp() || CharSet != FCharSet) return false;
  if (static_cast<std::size_t>(Box.Count()) != FRows.size() || Former.Count() != Box.Count()) return false;
  if (Platform::ThousandSeparator() != FSeparator || Platform::StringTableText(IDS_BYTES) != FUnit) return false;
  // Fill and Sort only move rows: their positions are those of the box.
  std::vector<bool> Seen(FRows.size());
  for (const TRow& R : FRows) {
    if (R.Position >= Seen.size() || Seen[R.Position]) return false;
    Seen[R.Position] = true;
    const TMailMessage& M = Box.Items(static_cast<int>(R.Position));
    if (M.Number != R.Number || M.Size != R.Size || M.Text() != Former.Items(static_cast<int>(R.Position)).Text())
      return false;
  }
  return true;
}

TMailList::TKeptRows TMailList::KeepRows(const TMailBox& Box, int Column, int Direct) {
  std::vector<std::uint32_t> Shown(FRows.size());
  std::vector<TRow> Rows(FRows.size());
  for (std::size_t I = 0; I < FRows.size(); ++I) {
    if (FRows[I].Position >= Rows.size()) throw std::logic_error("KeepRows without SameRows");
    Shown[I] = FRows[I].Position;
    TRow& R = Rows[FRows[I].Position] = FRows[I];
    R.Generation = Box.Generation();
  }
  // In the order of the box, as a fill leaves them. Sort keys made of the
  // same mailbox contents stay: the same numbers have the same values.
  FRows.swap(Rows);
  if (FKeyStamp != FStamp) FKeyColumn = -1;
  FStamp = FKeyStamp = Box.Stamp();
  TKeptRows Kept;
  Kept.Order = Sort(Box, Column, Direct);
  for (std::size_t I = 0; I < FRows.size() && !Kept.Moved; ++I) Kept.Moved = FRows[I].Position != Shown[I];
  return Kept;
}

void TMailList::MakeUnicodeSortKeys(int Column) {
  // The texts as shown; the Date column by its point in time, the dates
  // that cannot be read after all others and by their text among
  // themselves.
  struct TEntry {
    std::int32_t Number;
    std::u16string_view Text;
    bool HasTime;
    std::int64_t Time;
    std::string Key;
  };
  std::vector<TEntry> Entries;
  Entries.reserve(FRows.size());
  for (const TRow& R : FRows) {
    const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
    const std::u16string_view Text = std::u16string_view(FUnicodeTexts).substr(Begin, R.End[Column] - Begin);
    const bool ByTime = Column == 2 && R.HasTime;
    std::string Key = Column != 2 ? Platform::UnicodeSortKey(Text)
                      : ByTime    ? '\0' + TimeKey(R.Time)
                                  : '\1' + Platform::UnicodeSortKey(Text);
    Entries.push_back({R.Number, Text, R.HasTime, R.Time, std::move(Key)});
  }
  auto Compare = [Column](const TEntry& A, const TEntry& B) {
    if (Column == 2) {
      if (A.HasTime != B.HasTime) return A.HasTime ? -1 : 1;
      if (A.HasTime) return A.Time < B.Time ? -1 : A.Time > B.Time ? 1 : 0;
    }
    return Platform::CompareUnicodeIgnoreCase(A.Text, B.Text);
  };
  const std::vector<std::int32_t> Ranks = SortAndRank(Entries, Compare);
  for (std::size_t I = 0; I < Entries.size(); ++I) FSortKeys.push_back({Entries[I].Number, {Ranks[I], true}});
}

void TMailList::MakeTextSortKeys(const TMailBox& Box, int Column) {
  // Each value is decoded and widened once (all into one buffer); the
  // ranks follow the locale comparison, equal values sharing a rank. A
  // value that cannot be decoded has no rank: it compares equal to
  // everything, as in CompareMessages.
  struct TEntry {
    std::int32_t Number;
    std::uint32_t Start, Length;
    std::string Key;
  };
  const int N = Box.Count();
  std::vector<TEntry> Entries;
  Entries.reserve(static_cast<std::size_t>(N));
  std::u16string Wide;
  for (int I = 0; I < N; ++I) {
    const TMailMessage& M = Box.Items(I);
    try {
      const std::string Value = ColumnValue(M, Column);
      if (Value.size() > UINT32_MAX - Wide.size()) throw std::length_error("The sort keys are too long");
      const auto Start = static_cast<std::uint32_t>(Wide.size());
      Widen(Wide, Value);
      Entries.push_back({M.Number, Start, static_cast<std::uint32_t>(Value.size()), std::string()});
    } catch (...) {
      FSortKeys.push_back({M.Number, {0, false}});
    }
  }
  auto Text = [&Wide](const TEntry& E) { return std::u16string_view(Wide).substr(E.Start, E.Length); };
  for (TEntry& E : Entries) E.Key = Platform::UnicodeSortKey(Text(E));
  auto Compare = [&](const TEntry& A, const TEntry& B) { return Platform::CompareUnicodeIgnoreCase(Text(A), Text(B)); };
  const std::vector<std::int32_t> Ranks = SortAndRank(Entries, Compare);
  for (std::size_t I = 0; I < Entries.size(); ++I) FSortKeys.push_back({Entries[I].Number, {Ranks[I], true}});
}

void TMailList::MakeSortKeys(const TMailBox& Box, int Column) {
  FSortKeys.clear();
  FKeyColumn = Column;
  FKeyStamp = Box.Stamp();
  if (Column < 0 || Column > 3) return;
  if (FUnicode && Column < 3) {
    MakeUnicodeSortKeys(Column);
  } else if (Column == 3) {
    FSortKeys.reserve(static_cast<std::size_t>(Box.Count()));
    for (int I = 0; I < Box.Count(); ++I) {
      const TMailMessage& M = Box.Items(I);
      FSortKeys.push_back({M.Number, {M.Size, true}});
    }
  } else {
    MakeTextSortKeys(Box, Column);
  }
  std::sort(FSortKeys.begin(), FSortKeys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
}

TMailList::TSortKey TMailList::KeyOf(std::int32_t Number) const {
  const auto It = std::lower_bound(FSortKeys.begin(), FSortKeys.end(), Number,
                                   [](const auto& E, std::int32_t D) { return E.first < D; });
  return It != FSortKeys.end() && It->first == Number ? It->second : TSortKey{0, false};
}

int TMailList::Compare(const TMailBox& Box, std::int32_t Number1, std::int32_t Number2, int Column, int Direct) {
  if (FKeyColumn != Column) MakeSortKeys(Box, Column);
  const TSortKey A = KeyOf(Number1), B = KeyOf(Number2);
  if (!A.Valid || !B.Valid) return 0;
  return Directed(A.Key, B.Key, Direct);
}

std::vector<int> TMailList::Sort(const TMailBox& Box, int Column, int Direct) {
  if (FKeyColumn != Column) MakeSortKeys(Box, Column);
  // The rows' own order, sorted stably by their keys.
  std::vector<TSortKey> Keys(FRows.size());
  for (std::size_t I = 0; I < FRows.size(); ++I) Keys[I] = KeyOf(FRows[I].Number);
  std::vector<int> Order(FRows.size());
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int>(I);
  std::stable_sort(Order.begin(), Order.end(), [&Keys, Direct](int A, int B) {
    const TSortKey& KA = Keys[static_cast<std::size_t>(A)];
    const TSortKey& KB = Keys[static_cast<std::size_t>(B)];
    return KA.Valid && KB.Valid && Directed(KA.Key, KB.Key, Direct) < 0;
  });
  // Row I takes the row Order[I], in place: each cycle of the permutation
  // in turn.
  std::vector<bool> Placed(Order.size());
  for (std::size_t I = 0; I < Order.size(); ++I) {
    if (Placed[I] || Order[I] == static_cast<int>(I)) continue;
    const TRow First = FRows[I];
    std::size_t J = I;
    for (;;) {
      Placed[J] = true;
      const auto From = static_cast<std::size_t>(Order[J]);
      if (From == I) {
        FRows[J] = First;
        break;
      }
      FRows[J] = FRows[From];
      J = From;
    }
  }
  return Order;
}
