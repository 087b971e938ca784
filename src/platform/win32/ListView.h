// TImageList (small images of a list view) and TListView, the report-style
// list of the main window.
//
// The list view: columns with captions and widths, rows with a caption
// (column 0), sub-items (columns 1..), the image 0 of its small images and
// a data value of the owner's (LPARAM). Several rows may be selected; a
// click selects the whole row; the selection stays visible without the
// focus; no in-place editing. Its notifications come back to it from the
// parent: a click on a column header raises OnColumnClick, a double click
// OnDblClick. CustomSort orders the rows by a comparison of their data
// values (the system's own sort, LVM_SORTITEMS).
//
// A list made with OwnerData keeps no rows of its own (LVS_OWNERDATA): its
// owner holds them, sets their number (SetItemCount) and answers for a
// row's texts and data (OnItemText, OnItemData) whenever the list paints a
// row or is asked for it (LVM_GETITEMTEXT from anywhere, ItemText,
// ItemData, FindData). The owner orders its rows itself and tells the list
// (RowsMoved), so that the selection and the focus stay with them. The
// selection is the list's own in both kinds. AddItem, DeleteItem,
// SetItemText, SetItemData and CustomSort are for lists with rows of their
// own.
//
// Texts are byte strings in code page 1251 (Text.h).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Control.h"

namespace Platform {

class TImageList {
 public:
  TImageList(int Width, int Height);
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;
  ~TImageList();
  HIMAGELIST Handle() const { return FHandle; }
  // Adds a copy of the icon; returns its index (-1 when refused).
  int AddIcon(HICON Icon);
  // Adds a copy of the bitmap; pixels of colour Transparent stay clear.
  int AddMasked(HBITMAP Bitmap, COLORREF Transparent);
  int Count() const;

 private:
  HIMAGELIST FHandle;
};

class TListView : public TWinControl {
 public:
  explicit TListView(TWinControl& Parent, bool OwnerData = false);
  bool OwnerData() const { return FOwnerData; }

  // Columns.
  void AddColumn(std::string_view Caption, int Width);
  int ColumnCount() const { return FColumns; }
  std::string ColumnCaption(int Column) const;
  int ColumnWidth(int Column) const;
  void SetColumnWidth(int Column, int Width);
  // The system's sort arrow in the header: on Column only, pointing up for
  // a Direction above 0 (ascending), down below 0; no arrow anywhere for a
  // Direction of 0 or a Column that is not there.
  void SetSortArrow(int Column, int Direction);

  // Not owned; the list shows its images at the left of each row.
  void SetSmallImages(TImageList* Images);

  // Rows.
  int Count() const;
  // Appends a row with empty texts, image 0 and data 0; returns its index.
  int AddItem();
  void DeleteItem(int Index);
  void Clear();
  std::string ItemText(int Index, int Column) const;
  // The same text as UTF-16, as LVM_GETITEMTEXTW gives it.
  std::u16string ItemUnicodeText(int Index, int Column) const;
  void SetItemText(int Index, int Column, std::string_view Text);
  LPARAM ItemData(int Index) const;
  void SetItemData(int Index, LPARAM Data);
  // The index of the row with that data value, -1 when none has it.
  int FindData(LPARAM Data) const;
  // Repaints the row's rectangle without erasing the background first.
  void InvalidateItem(int Index);

  // Owner data only. The number of rows; rows beyond it lose their
  // selection.
  void SetItemCount(int Count);
  // The owner's rows were reordered: row I now holds what row Order[I]
  // held (Order has one entry per row). The selected and the focused row
  // move with their rows; the list is repainted, unless Repaint is false:
  // every row shows what it showed before.
  void RowsMoved(const std::vector<int>& Order, bool Repaint = true);
  // A row's text of a column, in code page 1251, valid until the owner's
  // rows change; and a row's data. Called with 0 <= Row < Count.
  std::function<std::string_view(int Row, int Column)> OnItemText;
  // When set and it gives a text, that text (UTF-16) is shown instead of
  // OnItemText's.
  std::function<std::optional<std::u16string_view>(int Row, int Column)> OnItemUnicodeText;
  std::function<LPARAM(int Row)> OnItemData;

  // Selection.
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  // The first selected row, -1 when none is.
  int FirstSelected() const;
  // The next selected row after Index, -1 when there is none.
  int NextSelected(int Index) const;
  void ClearSelection();
  void SetFocusedItem(int Index);

  // Orders the rows by the sign of Compare(data of row A, data of row B).
  using TCompare = std::function<int(LPARAM A, LPARAM B)>;
  void CustomSort(const TCompare& Compare);

  std::function<void(TListView& Sender, int Column)> OnColumnClick;
  std::function<void(TListView& Sender)> OnDblClick;

 protected:
  bool HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) override;
  void DpiChanged(UINT OldDpi, UINT NewDpi) override;

 private:
  LRESULT GetDispInfo(NMLVDISPINFOW& Info) const;
  // A row's text for the screen, from OnItemUnicodeText or OnItemText.
  std::wstring RowWideText(int Row, int Column) const;
  int FindText(const NMLVFINDITEMW& Find) const;
  int FColumns = 0;
  bool FOwnerData = false;
};

}  // namespace Platform
