// TImageList and TListView.
#include "platform/win32/ListView.h"

#include <algorithm>
#include <stdexcept>

#include "platform/win32/Text.h"

namespace Platform {

// ---------------------------------------------------------------- TImageList

TImageList::TImageList(int Width, int Height) : FHandle(ImageList_Create(Width, Height, ILC_COLOR24 | ILC_MASK, 1, 1)) {
  // The other methods use FHandle without testing it, so a failed creation must end here. The
  // destructor does not run for an object whose constructor threw, so the null handle never
  // reaches ImageList_Destroy.
  if (!FHandle) throw std::runtime_error("Cannot create an image list");
}

TImageList::~TImageList() { ImageList_Destroy(FHandle); }

// Returns the index of the new image. A null icon gives -1, the same value as a failed add, so
// callers have one case to test.
int TImageList::AddIcon(HICON Icon) { return Icon ? ImageList_AddIcon(FHandle, Icon) : -1; }

// Pixels of the colour Transparent become the see-through part of the image. As with AddIcon, -1
// stands for both a null bitmap and a failure.
int TImageList::AddMasked(HBITMAP Bitmap, COLORREF Transparent) {
  return Bitmap ? ImageList_AddMasked(FHandle, Bitmap, Transparent) : -1;
}

int TImageList::Count() const { return ImageList_GetImageCount(FHandle); }

// ---------------------------------------------------------------- TListView

namespace {

// Self is the address of the TCompare that CustomSort was given. A and B are the data values of
// two rows (see SetItemData), not their indexes.
int CALLBACK SortProc(LPARAM A, LPARAM B, LPARAM Self) {
  // The system's sort calls this from its own code: nothing may escape.
  try {
    const auto& Compare = *reinterpret_cast<const TListView::TCompare*>(Self);
    return Compare(A, B);
  } catch (...) {
    // A comparison that throws counts as "equal", so the sort carries on with the remaining pairs.
    return 0;
  }
}

}  // namespace

// OwnerData settles for the object's whole life where the rows live: in the control, or with the
// owner, who then answers through the OnItem callbacks. The methods that write single rows refuse
// to work in the second case.
TListView::TListView(TWinControl& Parent, bool OwnerData) : TWinControl(&Parent), FOwnerData(OwnerData) {
  CreateSystemControl(WC_LISTVIEWW,
                      WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | (OwnerData ? LVS_OWNERDATA : 0),
                      WS_EX_CLIENTEDGE);
  // The first value is a mask, so only the full-row bit is changed and the other extended styles
  // keep their state.
  Perform(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  Perform(LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
}

void TListView::AddColumn(std::string_view Caption, int Width) {
  // The column structure wants a pointer to writable text, hence a local copy that lives until the
  // message has returned.
  std::wstring Text = ToWide(Caption);
  LVCOLUMNW Column{};
  Column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  Column.pszText = Text.data();
  Column.cx = Scale(Width);
  Column.iSubItem = FColumns;
  // FColumns grows only when the insertion succeeded. It is both the index of the next column and
  // the bound of the loop in DpiChanged, so counting a failed column would leave a gap in both.
  if (Perform(LVM_INSERTCOLUMNW, static_cast<WPARAM>(FColumns), reinterpret_cast<LPARAM>(&Column)) >= 0) ++FColumns;
}

std::string TListView::ColumnCaption(int Index) const {
  wchar_t Buffer[256] = {};
  LVCOLUMNW Column{};
  Column.mask = LVCF_TEXT;
  Column.pszText = Buffer;
  // One less than the zero-filled buffer, so the last element stays zero and the text is
  // terminated even when a long caption is cut.
  Column.cchTextMax = 255;
  if (!Perform(LVM_GETCOLUMNW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Column))) return {};
  return FromWide(Buffer);
}

// Undoes the scaling of AddColumn and SetColumnWidth, so callers read and write widths in the same
// DPI-independent units.
int TListView::ColumnWidth(int Column) const {
  return Unscale(static_cast<int>(Perform(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(Column))));
}

void TListView::SetColumnWidth(int Column, int Width) {
  Perform(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Column), MAKELPARAM(Scale(Width), 0));
}

void TListView::DpiChanged(UINT OldDpi, UINT NewDpi) {
  // The widths as the user left them, at the new DPI.
  for (int I = 0; I < FColumns; ++I) {
    // Works on raw pixels instead of ColumnWidth, since the ratio of the two DPI values is applied
    // directly: 100 pixels at 96 DPI become 150 at 144.
    const int Width = static_cast<int>(Perform(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(I)));
    Perform(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(I),
            MAKELPARAM(MulDiv(Width, static_cast<int>(NewDpi), static_cast<int>(OldDpi)), 0));
  }
}

// A positive Direction draws the up arrow, a negative one the down arrow and 0 none. All other
// columns lose theirs, so a Column that matches nothing, such as -1, clears the whole header.
void TListView::SetSortArrow(int Column, int Direction) {
  const auto Header = reinterpret_cast<HWND>(Perform(LVM_GETHEADER));
  if (!Header) return;
  const int Count = static_cast<int>(SendMessageW(Header, HDM_GETITEMCOUNT, 0, 0));
  for (int I = 0; I < Count; ++I) {
    HDITEMW Item{};
    Item.mask = HDI_FORMAT;
    if (!SendMessageW(Header, HDM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Item))) continue;
    // Starts from the present format so that the remaining bits, such as the alignment, survive
    // the write below.
    int Format = Item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
    if (I == Column && Direction > 0) Format |= HDF_SORTUP;
    else if (I == Column && Direction < 0) Format |= HDF_SORTDOWN;
    // Only a column whose arrow changes is drawn again.
    if (Format == Item.fmt) continue;
    Item.fmt = Format;
    SendMessageW(Header, HDM_SETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Item));
  }
}

void TListView::SetSmallImages(TImageList* Images) {
  Perform(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images ? Images->Handle() : nullptr));
}

int TListView::Count() const { return static_cast<int>(Perform(LVM_GETITEMCOUNT)); }

namespace {

// Guards the methods that write, delete or sort rows held by the control. With owner data the
// control holds no rows, so such a call is an error of the caller and throws.
void NotForOwnerData(bool OwnerData) {
  if (OwnerData) throw std::logic_error("The rows of this list are its owner's");
}

}  // namespace

int TListView::AddItem() {
  NotForOwnerData(FOwnerData);
  LVITEMW Item{};
  Item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // An index equal to the count appends the row. It starts with empty text, image 0 and data 0;
  // SetItemText and SetItemData fill it in afterwards using the returned index.
  Item.iItem = Count();
  Item.pszText = const_cast<wchar_t*>(L"");
  Item.iImage = 0;
  Item.lParam = 0;
  const auto Index = static_cast<int>(Perform(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&Item)));
  if (Index < 0) throw std::runtime_error("Cannot add a row to the list");
  return Index;
}

void TListView::DeleteItem(int Index) {
  NotForOwnerData(FOwnerData);
  Perform(LVM_DELETEITEM, static_cast<WPARAM>(Index));
}

void TListView::Clear() { Perform(LVM_DELETEALLITEMS); }

std::string TListView::ItemText(int Index, int Column) const {
  const std::u16string Text = ItemUnicodeText(Index, Column);
  return FromWide(std::wstring(Text.begin(), Text.end()));
}

// The message reports only how much it copied, so the buffer is doubled until the text clearly
// fits. A text of 300 characters first yields 255; 255 + 1 is not below 256, so it is read again
// with 512. A text of exactly 255 also takes the second round, as it looks the same as a cut one.
std::u16string TListView::ItemUnicodeText(int Index, int Column) const {
  std::wstring Buffer(256, L'\0');
  for (;;) {
    LVITEMW Item{};
    Item.iSubItem = Column;
    Item.pszText = Buffer.data();
    Item.cchTextMax = static_cast<int>(Buffer.size());
    const auto N = static_cast<std::size_t>(
        Perform(LVM_GETITEMTEXTW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item)));
    if (N + 1 < Buffer.size()) return std::u16string(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(N));
    Buffer.resize(Buffer.size() * 2);
  }
}

// The Unicode callback goes first and may decline a cell by returning no value; the byte text is
// then used. With neither callback the text is empty. GetDispInfo follows the same order, so
// searching sees what is displayed.
std::wstring TListView::RowWideText(int Row, int Column) const {
  if (OnItemUnicodeText)
    if (const std::optional<std::u16string_view> Text = OnItemUnicodeText(Row, Column))
      return std::wstring(Text->begin(), Text->end());
  return OnItemText ? ToWide(OnItemText(Row, Column)) : std::wstring();
}

void TListView::SetItemText(int Index, int Column, std::string_view Text) {
  NotForOwnerData(FOwnerData);
  std::wstring Wide = ToWide(Text);
  LVITEMW Item{};
  Item.iSubItem = Column;
  Item.pszText = Wide.data();
  Perform(LVM_SETITEMTEXTW, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
}

// Returns 0 for a row that does not exist, which cannot be told from a row whose data is 0.
LPARAM TListView::ItemData(int Index) const {
  if (FOwnerData) return Index >= 0 && Index < Count() && OnItemData ? OnItemData(Index) : 0;
  LVITEMW Item{};
  Item.mask = LVIF_PARAM;
  Item.iItem = Index;
  if (!Perform(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&Item))) return 0;
  return Item.lParam;
}

void TListView::SetItemData(int Index, LPARAM Data) {
  NotForOwnerData(FOwnerData);
  LVITEMW Item{};
  Item.mask = LVIF_PARAM;
  Item.iItem = Index;
  Item.lParam = Data;
  Perform(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&Item));
}

// Gives the first row with this data, or -1. With owner data each row is asked in turn, so the
// cost grows with the list.
int TListView::FindData(LPARAM Data) const {
  if (FOwnerData) {
    const int N = OnItemData ? Count() : 0;
    for (int I = 0; I < N; ++I)
      if (OnItemData(I) == Data) return I;
    return -1;
  }
  LVFINDINFOW Find{};
  Find.flags = LVFI_PARAM;
  Find.lParam = Data;
  return static_cast<int>(Perform(LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&Find)));
}

void TListView::InvalidateItem(int Index) {
  RECT R{};
  // On input the left field says which rectangle is wanted, here the whole row; the message then
  // overwrites it with the result.
  R.left = LVIR_BOUNDS;
  if (Perform(LVM_GETITEMRECT, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&R)))
    InvalidateRect(Handle(), &R, FALSE);
}

bool TListView::Selected(int Index) const {
  return (Perform(LVM_GETITEMSTATE, static_cast<WPARAM>(Index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

void TListView::SetSelected(int Index, bool Value) {
  LVITEMW Item{};
  // The mask limits the change to the selection bit, so the focus stays put. An Index of -1
  // applies it to all rows, which ClearSelection relies on.
  Item.stateMask = LVIS_SELECTED;
  Item.state = Value ? LVIS_SELECTED : 0;
  Perform(LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
}

int TListView::SelCount() const { return static_cast<int>(Perform(LVM_GETSELECTEDCOUNT)); }

int TListView::FirstSelected() const { return NextSelected(-1); }

// The search begins after Index, so -1 starts at the top, and the result is -1 when no selected
// row follows. Feeding each result back in visits the whole selection, as RowsMoved does.
int TListView::NextSelected(int Index) const {
  return static_cast<int>(Perform(LVM_GETNEXTITEM, static_cast<WPARAM>(Index), MAKELPARAM(LVNI_SELECTED, 0)));
}

void TListView::ClearSelection() {
  // Item -1 stands for every row.
  SetSelected(-1, false);
}

void TListView::SetFocusedItem(int Index) {
  LVITEMW Item{};
  Item.stateMask = LVIS_FOCUSED;
  Item.state = LVIS_FOCUSED;
  Perform(LVM_SETITEMSTATE, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&Item));
}

void TListView::SetItemCount(int Value) {
  // The rows keep their place on the screen; the whole list is repainted.
  Perform(LVM_SETITEMCOUNT, static_cast<WPARAM>(Value < 0 ? 0 : Value), LVSICF_NOSCROLL);
}

// Carries selection, focus and selection mark along when the owner has reordered its rows, since
// the control keeps them by index. Order[I] is the former index of the row now at I.
void TListView::RowsMoved(const std::vector<int>& Order, bool Repaint) {
  const int N = Count();
  std::vector<int> Selected;
  // The selection is copied out first, because the code below clears it and sets it anew at other
  // indexes.
  for (int Row = FirstSelected(); Row != -1; Row = NextSelected(Row)) Selected.push_back(Row);
  const auto Focused = static_cast<int>(Perform(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_FOCUSED, 0)));
  const auto Mark = static_cast<int>(Perform(LVM_GETSELECTIONMARK));
  if (!Selected.empty() || Focused != -1 || Mark != -1) {
    // Where each former row went.
    std::vector<int> Moved(static_cast<std::size_t>(N), -1);
    // Inverts Order: with {2, 0, 1}, Moved becomes {1, 2, 0}, so a selection on row 2 goes to row
    // 0. Former rows that Order does not name keep -1 and lose their selection; entries out of
    // range are skipped.
    for (std::size_t I = 0; I < Order.size() && I < Moved.size(); ++I)
      if (Order[I] >= 0 && Order[I] < N) Moved[static_cast<std::size_t>(Order[I])] = static_cast<int>(I);
    auto To = [&](int Row) { return Row >= 0 && Row < N ? Moved[static_cast<std::size_t>(Row)] : -1; };
    if (!Selected.empty()) {
      ClearSelection();
      for (int Row : Selected)
        if (To(Row) != -1) SetSelected(To(Row), true);
    }
    if (To(Focused) != -1) SetFocusedItem(To(Focused));
    if (Mark != -1) Perform(LVM_SETSELECTIONMARK, 0, To(Mark));
  }
  if (Repaint) InvalidateRect(Handle(), nullptr, FALSE);
}

LRESULT TListView::GetDispInfo(NMLVDISPINFOW& Info) const {
  LVITEMW& Item = Info.item;
  // The callbacks are thus asked only for rows within the current count.
  if (Item.iItem < 0 || Item.iItem >= Count()) return 0;
  if ((Item.mask & LVIF_TEXT) && Item.pszText && Item.cchTextMax > 0) {
    const std::optional<std::u16string_view> Unicode =
        OnItemUnicodeText ? OnItemUnicodeText(Item.iItem, Item.iSubItem) : std::nullopt;
    if (Unicode) {
      // One place is kept for the terminating zero: with room for 260 characters at most 259 are
      // copied.
      const std::size_t N = std::min(Unicode->size(), static_cast<std::size_t>(Item.cchTextMax - 1));
      for (std::size_t I = 0; I < N; ++I) Item.pszText[I] = static_cast<wchar_t>((*Unicode)[I]);
      Item.pszText[N] = L'\0';
    } else {
      const std::string_view Text = OnItemText ? OnItemText(Item.iItem, Item.iSubItem) : std::string_view();
      // One character per byte in code page 1251; cut to the room given.
      const std::size_t N = std::min(Text.size(), static_cast<std::size_t>(Item.cchTextMax - 1));
      for (std::size_t I = 0; I < N; ++I) Item.pszText[I] = ByteToWide(static_cast<unsigned char>(Text[I]));
      Item.pszText[N] = L'\0';
    }
  }
  if (Item.mask & LVIF_IMAGE) Item.iImage = 0;
  if (Item.mask & LVIF_INDENT) Item.iIndent = 0;
  if (Item.mask & LVIF_PARAM) Item.lParam = OnItemData ? OnItemData(Item.iItem) : 0;
  return 0;
}

int TListView::FindText(const NMLVFINDITEMW& Find) const {
  // The list's search as the user types: the first row from iStart on
  // whose caption begins with the typed text (or equals it), case ignored.
  const LVFINDINFOW& What = Find.lvfi;
  const int N = Count();
  if (N == 0) return -1;
  // A search by data instead of text, answered with the first matching row.
  if (What.flags & LVFI_PARAM) {
    for (int I = 0; I < N; ++I)
      if (OnItemData && OnItemData(I) == What.lParam) return I;
    return -1;
  }
  if (!(What.flags & (LVFI_STRING | LVFI_PARTIAL)) || !What.psz || (!OnItemText && !OnItemUnicodeText)) return -1;
  const std::wstring_view Wanted(What.psz);
  const bool Partial = (What.flags & LVFI_PARTIAL) != 0;
  const int Start = Find.iStart >= 0 && Find.iStart < N ? Find.iStart : 0;
  // With 5 rows and a start at 3, a wrapping search visits 3, 4, 0, 1, 2; without wrapping it
  // stops after 3 and 4.
  const int Steps = (What.flags & LVFI_WRAP) ? N : N - Start;
  for (int K = 0; K < Steps; ++K) {
    const int Row = (Start + K) % N;
    std::wstring Caption = RowWideText(Row, 0);
    // Cutting the caption to the typed length turns the comparison for equality into a prefix
    // test: "Report" against "re" is compared as "Re". A shorter caption stays as it is and does
    // not match.
    if (Partial && Caption.size() > Wanted.size()) Caption.resize(Wanted.size());
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Caption.data(), static_cast<int>(Caption.size()),
                       Wanted.data(), static_cast<int>(Wanted.size())) == CSTR_EQUAL)
      return Row;
  }
  return -1;
}

void TListView::CustomSort(const TCompare& Compare) {
  NotForOwnerData(FOwnerData);
  // The message returns only when the sort is done, so passing the address of the caller's Compare
  // is enough.
  Perform(LVM_SORTITEMS, reinterpret_cast<WPARAM>(&Compare), reinterpret_cast<LPARAM>(&SortProc));
}

// Takes the list's own notifications. Returning true means that Result is the answer; whatever is
// not taken goes on to the base class.
bool TListView::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg == WM_NOTIFY) {
    const auto* Header = reinterpret_cast<const NMHDR*>(LParam);
    switch (Header->code) {
      case LVN_COLUMNCLICK:
        if (OnColumnClick) OnColumnClick(*this, reinterpret_cast<const NMLISTVIEW*>(LParam)->iSubItem);
        Result = 0;
        return true;
      case NM_DBLCLK:
        // The handler gets only the list, not the row, and has to ask for the selection itself.
        if (OnDblClick) OnDblClick(*this);
        Result = 0;
        return true;
      case LVN_BEGINLABELEDITW:
        Result = TRUE;  // read-only
        return true;
      case LVN_GETDISPINFOW:
        if (!FOwnerData) break;
        // Asked from the list's own code: nothing may escape.
        try {
          Result = GetDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(LParam));
        } catch (...) {
          Result = 0;
        }
        return true;
      case LVN_ODFINDITEMW:
        if (!FOwnerData) break;
        try {
          Result = FindText(*reinterpret_cast<const NMLVFINDITEMW*>(LParam));
        } catch (...) {
          // -1 tells the list that no row matches.
          Result = -1;
        }
        return true;
      default: break;
    }
  }
  return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
}

}  // namespace Platform
