// TVestrelForm: the message list's wiring; the rows are VR_MailList's.
#include "app/VR_Form.h"

#include "platform/win32/ListView.h"

std::string_view TVestrelForm::RowText(int Row, int Column) const { return FList.Text(Row, Column); }

std::optional<std::u16string_view> TVestrelForm::RowUnicodeText(int Row, int Column) const {
  return FList.UnicodeText(Row, Column);
}

LPARAM TVestrelForm::RowData(int Row) const { return FMailBox ? FList.Number(Row, FMailBox->Generation()) : 0; }

void TVestrelForm::FillList() {
  if (FLoading || !FMailBox) return;
  MailView.ClearSelection();
  // The list view holds no rows: the count changes in one call, and the
  // list is repainted once, when the loop next paints. A fill that stops
  // shows what it made, unsorted.
  try {
    FList.Fill(*FMailBox, FCharSet);
  } catch (...) {
    MailView.SetItemCount(static_cast<int>(FList.Count()));
    throw;
  }
  MailView.SetItemCount(static_cast<int>(FList.Count()));
  SortRows();
}

void TVestrelForm::RefillList(const VR_Mail::TMailBox& Former) {
  if (FLoading || !FMailBox || !FList.SameRows(*FMailBox, Former, FCharSet)) {
    FillList();
    return;
  }
  // What FillList does, to the same effect: the selection cleared, the
  // rows in the fill's sorted order (the focus moved as its sort moves it),
  // the sort arrow as it is.
  MailView.ClearSelection();
  const TMailList::TKeptRows Kept = FList.KeepRows(*FMailBox, FSortColumn, FSortDirect);
  MailView.RowsMoved(Kept.Order, Kept.Moved);
}

void TVestrelForm::SortRows() {
  // The list's selection follows the rows.
  MailView.RowsMoved(FMailBox ? FList.Sort(*FMailBox, FSortColumn, FSortDirect) : std::vector<int>());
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
