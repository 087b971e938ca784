// TVestrelForm: the message list, its sort and its keys.
#include "app/VR_Form.h"

#include <algorithm>
#include <cstdlib>

#include "mail/VR_CharSet.h"
#include "platform/TextCompare.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"

using VR_Mail::TMailMessage;

std::string FormatSizeText(std::int64_t Size, std::string_view Separator) {
  const bool Negative = Size < 0;
  std::uint64_t Value = Negative ? 0 - static_cast<std::uint64_t>(Size) : static_cast<std::uint64_t>(Size);
  const std::string Digits = std::to_string(Value);
  std::string Text;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += Separator;
    Text += Digits[I];
  }
  return (Negative ? "-" : "") + Text + " " + LoadResString(IDS_BYTES);
}

std::string SizeText(std::int64_t Size) {
  wchar_t Separator[8] = {};
  const int N = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Separator, 8);
  return FormatSizeText(Size, N > 1 ? Platform::FromWide(std::wstring_view(Separator, static_cast<std::size_t>(N - 1)))
                                    : std::string());
}

namespace {

const std::string& ColumnValue(const TMailMessage& M, int Column) {
  switch (Column) {
    case 0: return M.From();
    case 1: return M.Subject();
    default: return M.Date();
  }
}

// The locale comparison of CompareTextIgnoreCase on texts widened once.
int CompareWide(const std::wstring& A, const std::wstring& B) {
  const int R = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, A.data(), static_cast<int>(A.size()), B.data(),
                               static_cast<int>(B.size()));
  return R == 0 ? 0 : R - CSTR_EQUAL;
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

void TVestrelForm::FillList() {
  if (FLoading || !FMailBox) return;
  MailView.ClearSelection();
  // No repainting while the rows change: a shown list view redraws itself
  // and its scroll bar for every row added or removed, which costs
  // milliseconds a row. It is repainted once at the end.
  struct TNoRedraw {
    HWND List;
    explicit TNoRedraw(HWND H) : List(H) { SendMessageW(List, WM_SETREDRAW, FALSE, 0); }
    ~TNoRedraw() {
      SendMessageW(List, WM_SETREDRAW, TRUE, 0);
      RedrawWindow(List, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
  } NoRedraw(MailView.Handle());
  const int N = FMailBox->Count();
  while (MailView.Count() > N) MailView.DeleteItem(MailView.Count() - 1);
  while (MailView.Count() < N) MailView.AddItem();
  // The keys of the previous fill are gone with it.
  FKeyColumn = -1;
  FSortKeys.clear();
  for (int I = 0; I < N; ++I) {
    TMailMessage& M = FMailBox->Items(I);
    MailView.SetItemText(I, 0, VR_CharSet::ConvertCharSet(M.From(), FCharSet, VR_CharSet::CharSetWin1251));
    MailView.SetItemText(I, 1, VR_CharSet::ConvertCharSet(M.Subject(), FCharSet, VR_CharSet::CharSetWin1251));
    MailView.SetItemText(I, 2, VR_CharSet::ConvertCharSet(M.Date(), FCharSet, VR_CharSet::CharSetWin1251));
    MailView.SetItemText(I, 3, SizeText(M.Size));
    MailView.SetItemData(I, reinterpret_cast<LPARAM>(&M));
    MailView.InvalidateItem(I);
  }
  SortRows();
}

void TVestrelForm::MakeSortKeys(int Column) {
  FSortKeys.clear();
  FKeyColumn = Column;
  if (!FMailBox || Column < 0 || Column > 3) return;
  const int N = FMailBox->Count();
  FSortKeys.reserve(static_cast<std::size_t>(N));
  if (Column == 3) {
    for (int I = 0; I < N; ++I) {
      const TMailMessage& M = FMailBox->Items(I);
      FSortKeys[reinterpret_cast<LPARAM>(&M)] = {true, M.Size};
    }
    return;
  }
  // Each value is decoded and widened once; the ranks follow the locale
  // comparison, equal values sharing a rank. A value that cannot be decoded
  // has no rank: it compares equal to everything, as in CompareMessages.
  struct TEntry {
    LPARAM Data;
    std::wstring Text;
  };
  std::vector<TEntry> Entries;
  Entries.reserve(static_cast<std::size_t>(N));
  for (int I = 0; I < N; ++I) {
    const TMailMessage& M = FMailBox->Items(I);
    const auto Data = reinterpret_cast<LPARAM>(&M);
    try {
      Entries.push_back({Data, Platform::ToWide(ColumnValue(M, Column))});
    } catch (...) {
      FSortKeys[Data] = {false, 0};
    }
  }
  std::sort(Entries.begin(), Entries.end(),
            [](const TEntry& A, const TEntry& B) { return CompareWide(A.Text, B.Text) < 0; });
  std::int64_t Rank = 0;
  for (std::size_t I = 0; I < Entries.size(); ++I) {
    if (I > 0 && CompareWide(Entries[I - 1].Text, Entries[I].Text) != 0) ++Rank;
    FSortKeys[Entries[I].Data] = {true, Rank};
  }
}

int TVestrelForm::CompareRows(LPARAM Item1, LPARAM Item2) {
  if (FKeyColumn != FSortColumn) MakeSortKeys(FSortColumn);
  const auto A = FSortKeys.find(Item1), B = FSortKeys.find(Item2);
  if (A == FSortKeys.end() || B == FSortKeys.end() || !A->second.Valid || !B->second.Valid) return 0;
  const int Result = A->second.Rank > B->second.Rank ? 1 : A->second.Rank < B->second.Rank ? -1 : 0;
  return Result * FSortDirect;
}

void TVestrelForm::SortRows() {
  if (FKeyColumn != FSortColumn) MakeSortKeys(FSortColumn);
  MailView.CustomSort([this](LPARAM A, LPARAM B) { return CompareRows(A, B); });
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
  for (Platform::TMenuItem* Item : {ViewDOSItem, ViewWINItem, ViewKOIItem, ViewNoItem})
    Item->SetChecked(Item->Tag == FCharSet);
}

void TVestrelForm::ViewCharSetItemClick(Platform::TMenuItem& Sender) { SetCharSet(static_cast<int>(Sender.Tag)); }

void TVestrelForm::ViewRefreshItemClick(Platform::TMenuItem&) { FillList(); }
