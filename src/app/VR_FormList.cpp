// TVestrelForm: the message list, its sort and its keys.
#include "app/VR_Form.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "mail/VR_CharSet.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_MailDate.h"
#include "platform/Cursor.h"
#include "platform/TextCompare.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"

using VR_Mail::TMailMessage;

namespace {

std::string ColumnValue(const TMailMessage& M, int Column) {
  switch (Column) {
    case 0: return M.From();
    case 1: return M.Subject();
    default: return M.Date();
  }
}

// The locale comparison of CompareTextIgnoreCase on texts widened once.
int CompareWide(std::wstring_view A, std::wstring_view B) {
  const int R = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                               static_cast<int>(B.size()));
  return R == 0 ? 0 : R - CSTR_EQUAL;
}

// Appends a row's text to the texts of all rows; returns where it ends.
std::uint32_t Put(std::string& Texts, std::string_view Text) {
  if (Text.size() > UINT32_MAX - Texts.size()) throw std::length_error("The list's texts are too long");
  Texts.append(Text);
  return static_cast<std::uint32_t>(Texts.size());
}

}  // namespace

int CompareMessages(const TMailMessage* Item1, const TMailMessage* Item2, int Column, int SortDirect) {
  try {
    int Result = 0;
    switch (Column) {
      case 0:
      case 1:
      case 2:
        Result = Platform::CompareTextIgnoreCase(ColumnValue(*Item1, Column), ColumnValue(*Item2, Column));
        break;
      case 3:
        Result = Item1->Size > Item2->Size ? 1 : Item1->Size < Item2->Size ? -1 : 0;
        break;
      default:
        break;
    }
    return Result * SortDirect;
  } catch (...) {
    return 0;
  }
}

std::string_view TVestrelForm::RowText(int Row, int Column) const {
  if (FUnicodeRows) return {};
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size() || Column < 0 || Column > 3) return {};
  const TMailRow& R = FRows[static_cast<std::size_t>(Row)];
  const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
  return std::string_view(FRowTexts).substr(Begin, R.End[Column] - Begin);
}

std::optional<std::u16string_view> TVestrelForm::RowUnicodeText(int Row, int Column) const {
  if (!FUnicodeRows) return std::nullopt;
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size() || Column < 0 || Column > 3) return std::u16string_view();
  const TMailRow& R = FRows[static_cast<std::size_t>(Row)];
  const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
  return std::u16string_view(FRowUnicodeTexts).substr(Begin, R.End[Column] - Begin);
}

void TVestrelForm::FillUnicodeRows() {
  const auto Count = static_cast<std::size_t>(FMailBox->Count());
  std::vector<TMailRow> Rows(Count);
  std::u16string Texts;
  Texts.reserve(Count * 96);
  auto Put = [&Texts](std::u16string_view Text) {
    if (Text.size() > UINT32_MAX - Texts.size()) throw std::length_error("The list's texts are too long");
    Texts.append(Text);
    return static_cast<std::uint32_t>(Texts.size());
  };
  for (std::size_t I = 0; I < Count; ++I) {
    TMailMessage& M = FMailBox->Items(static_cast<int>(I));
    const std::string& Text = M.Text();
    TMailRow& R = Rows[I];
    R.Start = static_cast<std::uint32_t>(Texts.size());
    R.End[0] = Put(VR_HeaderText::HeaderText(Text, "From:"));
    R.End[1] = Put(VR_HeaderText::HeaderText(Text, "Subject:"));
    const std::string Date = VR_HeaderText::RawHeaderField(Text, "Date:");
    R.End[2] = Put(VR_HeaderText::DecodeHeaderText(Date));
    const std::string Size = SizeText(M.Size);
    std::u16string SizeUnicode;
    for (const char C : Size) SizeUnicode += static_cast<char16_t>(Platform::ByteToWide(static_cast<unsigned char>(C)));
    R.End[3] = Put(SizeUnicode);
    if (const std::optional<std::int64_t> Time = VR_MailDate::ParseMailDate(Date)) R.Time = *Time, R.HasTime = true;
    R.Number = M.Number, R.Generation = FMailBox->Generation();
  }
  FRows.swap(Rows);
  FRowUnicodeTexts.swap(Texts);
  FRowTexts.clear();
  FUnicodeRows = true;
  MailView.SetItemCount(static_cast<int>(Count));
}

void TVestrelForm::MakeUnicodeSortKeys(int Column) {
  // The texts as shown, widened once; the Date column by its point in
  // time, the dates that cannot be read after all others and by their text
  // among themselves.
  const std::wstring Wide(FRowUnicodeTexts.begin(), FRowUnicodeTexts.end());
  struct TEntry {
    LPARAM Data;
    std::wstring_view Text;
    bool HasTime;
    std::int64_t Time;
  };
  std::vector<TEntry> Entries;
  Entries.reserve(FRows.size());
  for (const TMailRow& R : FRows) {
    const std::uint32_t Begin = Column == 0 ? R.Start : R.End[Column - 1];
    Entries.push_back({R.Number, std::wstring_view(Wide).substr(Begin, R.End[Column] - Begin), R.HasTime, R.Time});
  }
  auto Compare = [Column](const TEntry& A, const TEntry& B) {
    if (Column == 2) {
      if (A.HasTime != B.HasTime) return A.HasTime ? -1 : 1;
      if (A.HasTime) return A.Time < B.Time ? -1 : A.Time > B.Time ? 1 : 0;
    }
    return CompareWide(A.Text, B.Text);
  };
  std::sort(Entries.begin(), Entries.end(), [&](const TEntry& A, const TEntry& B) { return Compare(A, B) < 0; });
  std::int32_t Rank = 0;
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    if (I > 0 && Compare(Entries[I - 1], Entries[I]) != 0) ++Rank;
    FSortKeys.push_back({Entries[I].Data, {Rank, true}});
  }
}

LPARAM TVestrelForm::RowData(int Row) const {
  if (Row < 0 || static_cast<std::size_t>(Row) >= FRows.size() || !FMailBox) return 0;
  const TMailRow& R = FRows[static_cast<std::size_t>(Row)];
  // A number read before the numbers changed may name another message now.
  return R.Generation == FMailBox->Generation() ? R.Number : 0;
}

void TVestrelForm::FillList() {
  if (FLoading || !FMailBox) return;
  MailView.ClearSelection();
  // No repainting while the rows change; the list is repainted once at the
  // end.
  struct TNoRedraw {
    HWND List;
    explicit TNoRedraw(HWND H) : List(H) { SendMessageW(List, WM_SETREDRAW, FALSE, 0); }
    ~TNoRedraw() {
      SendMessageW(List, WM_SETREDRAW, TRUE, 0);
      RedrawWindow(List, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
  } NoRedraw(MailView.Handle());
  const int N = FMailBox->Count();
  const auto Count = static_cast<std::size_t>(N);
  // The keys of the previous fill are gone with it.
  FKeyColumn = -1;
  if (FCharSet == VR_CharSet::CharSetAuto) {
    FillUnicodeRows();
    SortRows();
    return;
  }
  // Row I gets the texts of the message at position I; the rows are made
  // anew beside the shown ones, which stay until the new ones are complete.
  std::vector<TMailRow> Rows(Count);
  std::string Texts;
  Texts.reserve(Count * (FRows.empty() ? 128 : FRowTexts.size() / FRows.size() + 16));
  // One hourglass for all the conversions of the fill (none without one).
  std::optional<Platform::THourglassCursor> Hourglass;
  if (VR_CharSet::ShownCharSet(FCharSet) != VR_CharSet::CharSetNone) Hourglass.emplace();
  // A value that cannot be decoded shows raw: every row is filled.
  auto Shown = [this](const TMailMessage& M, std::string_view Field) {
    return VR_Mail::ShownHeaderValue(M.Text(), Field, FCharSet);
  };
  std::size_t I = 0;
  int Column = 0;
  auto Commit = [&] {
    FRows.swap(Rows);
    FRowTexts.swap(Texts);
    FUnicodeRows = false;
    FRowUnicodeTexts.clear();
    MailView.SetItemCount(N);
  };
  try {
    for (; I < Count; ++I) {
      TMailMessage& M = FMailBox->Items(static_cast<int>(I));
      TMailRow& R = Rows[I];
      R.Start = static_cast<std::uint32_t>(Texts.size());
      Column = 0;
      R.End[0] = Put(Texts, Shown(M, "From:"));
      Column = 1;
      R.End[1] = Put(Texts, Shown(M, "Subject:"));
      Column = 2;
      R.End[2] = Put(Texts, Shown(M, "Date:"));
      Column = 3;
      R.End[3] = Put(Texts, SizeText(M.Size));
      R.Number = M.Number, R.Generation = FMailBox->Generation();
    }
  } catch (...) {
    // The texts could not be made (no memory, too long for the rows): the
    // rows before keep their new texts, the row being filled those of its
    // columns done, and the rest what they showed before (rows that are new
    // here: empty texts); the sort does not run. From the stopped row on no
    // row refers to a message: what they referred to may be gone, its
    // memory taken by another one.
    for (std::size_t J = I; J < Count; ++J) {
      TMailRow& R = Rows[J];
      const bool Old = J < FRows.size();
      if (J != I) R.Start = static_cast<std::uint32_t>(Texts.size());
      for (int C = J == I ? Column : 0; C < 4; ++C)
        R.End[C] = Put(Texts, Old ? RowText(static_cast<int>(J), C) : std::string_view());
      R.Number = 0;
    }
    Commit();
    throw;
  }
  Commit();
  SortRows();
}

void TVestrelForm::MakeSortKeys(int Column) {
  FSortKeys.clear();
  FKeyColumn = Column;
  if (!FMailBox || Column < 0 || Column > 3) return;
  if (FUnicodeRows && Column < 3) {
    MakeUnicodeSortKeys(Column);
    std::sort(FSortKeys.begin(), FSortKeys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    return;
  }
  const int N = FMailBox->Count();
  FSortKeys.reserve(static_cast<std::size_t>(N));
  if (Column == 3) {
    for (int I = 0; I < N; ++I) {
      const TMailMessage& M = FMailBox->Items(I);
      FSortKeys.push_back({M.Number, {M.Size, true}});
    }
  } else {
    // Each value is decoded and widened once (all into one buffer); the
    // ranks follow the locale comparison, equal values sharing a rank. A
    // value that cannot be decoded has no rank: it compares equal to
    // everything, as in CompareMessages.
    struct TEntry {
      LPARAM Data;
      std::uint32_t Start, Length;
    };
    std::vector<TEntry> Entries;
    Entries.reserve(static_cast<std::size_t>(N));
    std::wstring Wide;
    for (int I = 0; I < N; ++I) {
      const TMailMessage& M = FMailBox->Items(I);
      const LPARAM Data = M.Number;
      try {
        const std::string Value = ColumnValue(M, Column);
        if (Value.size() > UINT32_MAX - Wide.size()) throw std::length_error("The sort keys are too long");
        const auto Start = static_cast<std::uint32_t>(Wide.size());
        for (char C : Value) Wide += Platform::ByteToWide(static_cast<unsigned char>(C));
        Entries.push_back({Data, Start, static_cast<std::uint32_t>(Value.size())});
      } catch (...) {
        FSortKeys.push_back({Data, {0, false}});
      }
    }
    auto Text = [&Wide](const TEntry& E) { return std::wstring_view(Wide).substr(E.Start, E.Length); };
    std::sort(Entries.begin(), Entries.end(),
              [&](const TEntry& A, const TEntry& B) { return CompareWide(Text(A), Text(B)) < 0; });
    std::int32_t Rank = 0;
    for (std::size_t I = 0; I < Entries.size(); ++I) {
      if (I > 0 && CompareWide(Text(Entries[I - 1]), Text(Entries[I])) != 0) ++Rank;
      FSortKeys.push_back({Entries[I].Data, {Rank, true}});
    }
  }
  std::sort(FSortKeys.begin(), FSortKeys.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
}

TVestrelForm::TSortKey TVestrelForm::KeyOf(LPARAM Data) const {
  const auto It = std::lower_bound(FSortKeys.begin(), FSortKeys.end(), Data,
                                   [](const auto& E, LPARAM D) { return E.first < D; });
  return It != FSortKeys.end() && It->first == Data ? It->second : TSortKey{0, false};
}

namespace {

// The order of two keys times the direction (any stored value; 0 makes all
// equal).
int Directed(std::int32_t A, std::int32_t B, std::int32_t Direct) {
  const int Sign = A > B ? 1 : A < B ? -1 : 0;
  return Direct == 0 ? 0 : Direct > 0 ? Sign : -Sign;
}

}  // namespace

int TVestrelForm::CompareRows(LPARAM Item1, LPARAM Item2) {
  if (FKeyColumn != FSortColumn) MakeSortKeys(FSortColumn);
  const TSortKey A = KeyOf(Item1), B = KeyOf(Item2);
  if (!A.Valid || !B.Valid) return 0;
  return Directed(A.Key, B.Key, FSortDirect);
}

void TVestrelForm::SortRows() {
  if (FKeyColumn != FSortColumn) MakeSortKeys(FSortColumn);
  // The rows' own order, sorted as the list's sort would (stable: rows
  // that compare equal keep their order); the list's selection follows.
  std::vector<TSortKey> Keys(FRows.size());
  for (std::size_t I = 0; I < FRows.size(); ++I) Keys[I] = KeyOf(FRows[I].Number);
  std::vector<int> Order(FRows.size());
  for (std::size_t I = 0; I < Order.size(); ++I) Order[I] = static_cast<int>(I);
  const std::int32_t Direct = FSortDirect;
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
    const TMailRow First = FRows[I];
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
  MailView.RowsMoved(Order);
  MailView.SetSortArrow(FSortColumn, FSortDirect);
}

void TVestrelForm::SetCharSet(int Value) {
  FCharSet = Value;
  FillList();
}

void TVestrelForm::SetSortColumn(int Value) {
  FSortColumn = Value;
  SortRows();
}

void TVestrelForm::SetSortDirect(int Value) {
  FSortDirect = Value;
  SortRows();
}

void TVestrelForm::MailViewColumnClick(Platform::TListView&, int Column) {
  if (Column == FSortColumn) SetSortDirect(-FSortDirect);
  else SetSortColumn(Column);
}

void TVestrelForm::MailViewKeyDown(Platform::TWinControl&, WORD& Key, Platform::TShiftState Shift) {
  Platform::TMenuItem* Item = nullptr;
  Platform::TMenuItem* Menu = FileMenu;
  if (Key == VK_RETURN && Shift == 0) Item = FileOpenItem;
  else if (Key == VK_DELETE && Shift == 0) Item = FileDeleteItem;
  else if (Key == VK_F5 && Shift == 0) Item = MailCheckItem, Menu = MailMenu;
  else if (Key == VK_RETURN && Shift == Platform::ssCtrl) Item = FilePropertiesItem;
  if (!Item) return;
  // Consumed, also when the item turns out to be disabled.
  Key = 0;
  if (Menu == MailMenu) MailMenuClick(*Menu);
  else FileMenuClick(*Menu);
  Item->Click();
}

void TVestrelForm::ViewSortMenuClick(Platform::TMenuItem&) {
  for (Platform::TMenuItem* Item : {ViewSortFromItem, ViewSortSubjectItem, ViewSortDateItem, ViewSortSizeItem})
    Item->SetChecked(Item->Tag == FSortColumn);
  ViewSortDirectItem->SetChecked(FSortDirect == 1);
}

void TVestrelForm::ViewSortItemClick(Platform::TMenuItem& Sender) { SetSortColumn(static_cast<int>(Sender.Tag)); }

void TVestrelForm::ViewSortDirectItemClick(Platform::TMenuItem&) { SetSortDirect(-FSortDirect); }

void TVestrelForm::ViewCharSetMenuClick(Platform::TMenuItem&) {
  for (Platform::TMenuItem* Item : {ViewDOSItem, ViewWINItem, ViewKOIItem, ViewNoItem, ViewAutoItem})
    Item->SetChecked(Item->Tag == FCharSet);
}

void TVestrelForm::ViewCharSetItemClick(Platform::TMenuItem& Sender) { SetCharSet(static_cast<int>(Sender.Tag)); }

void TVestrelForm::ViewRefreshItemClick(Platform::TMenuItem&) { FillList(); }
