// Common controls.
#include "platform/win32/ComCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/Text.h"

namespace Platform {

// ---------------------------------------------------------------- TTrackBar

TTrackBar::TTrackBar(TWinControl& Parent) : TWinControl(&Parent) {
  CreateSystemControl(TRACKBAR_CLASSW, WS_VISIBLE | WS_TABSTOP | TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS);
}

void TTrackBar::SetRange(int MinValue, int MaxValue) {
  Perform(TBM_SETRANGEMIN, FALSE, MinValue);
  // Only the second message asks for a redraw, so the bar is painted once. The control pulls its
  // position into the new range: with the position at 8 and a new range of 0 to 5 it becomes 5,
  // hence the position is read back.
  Perform(TBM_SETRANGEMAX, TRUE, MaxValue);
  FLastPosition = Position();
}

int TTrackBar::Min() const { return static_cast<int>(Perform(TBM_GETRANGEMIN)); }
int TTrackBar::Max() const { return static_cast<int>(Perform(TBM_GETRANGEMAX)); }
int TTrackBar::Position() const { return static_cast<int>(Perform(TBM_GETPOS)); }

void TTrackBar::SetPosition(int Value) {
  Perform(TBM_SETPOS, TRUE, Value);
  // The position is read back because the control limits it to the range. Setting it from code
  // sends no scroll message, so OnChange stays silent. Without this line, a user moving back to
  // the old remembered position would go unnoticed.
  FLastPosition = Position();
}

// Has an effect only because the bar is created with TBS_AUTOTICKS.
void TTrackBar::SetFrequency(int Value) { Perform(TBM_SETTICFREQ, static_cast<WPARAM>(Value)); }
void TTrackBar::SetLineSize(int Value) { Perform(TBM_SETLINESIZE, 0, Value); }
void TTrackBar::SetPageSize(int Value) { Perform(TBM_SETPAGESIZE, 0, Value); }

bool TTrackBar::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  if (Msg != WM_HSCROLL && Msg != WM_VSCROLL) return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
  const int P = Position();
  // The control can send several scroll messages for one position, such as the last tracking step
  // and the end of the drag. OnChange fires only when the value differs, and the value is stored
  // first so that a nested message does not fire it again.
  if (P != FLastPosition) {
    FLastPosition = P;
    if (OnChange) OnChange(*this);
  }
  Result = 0;
  return true;
}

// ---------------------------------------------------------------- TTabSheet

TTabSheet::TTabSheet(TPageControl& Control, std::string_view Caption) : TWinControl(&Control), FPageControl(Control) {
  // Created without WS_VISIBLE: LayOut decides which page shows. The window must exist before
  // AddPage, which positions it through its handle.
  CreateOwnWindow(L"VestrelTabSheet", WS_CHILD | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, Control.Handle(), 0, 0, 0, 0,
                  GetSysColorBrush(COLOR_BTNFACE));
  Control.AddPage(*this, Caption);
}

// ---------------------------------------------------------------- TPageControl

TPageControl::TPageControl(TWinControl& Parent) : TWinControl(&Parent) {
  CreateSystemControl(WC_TABCONTROLW, WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
}

void TPageControl::AddPage(TTabSheet& Page, std::string_view Caption) {
  std::wstring Text = ToWide(Caption);
  TCITEMW Item{};
  Item.mask = TCIF_TEXT;
  Item.pszText = Text.data();
  // The tab goes in at the end, as does the page in FPages, so a tab's index is also its page's
  // index. The other methods rely on this.
  Perform(TCM_INSERTITEMW, FPages.size(), reinterpret_cast<LPARAM>(&Item));
  FPages.push_back(&Page);
  if (FPages.size() == 1) SetActivePage(&Page);
  LayOut();
}

void TPageControl::RemovePage(TTabSheet& Page) {
  auto It = std::find(FPages.begin(), FPages.end(), &Page);
  if (It == FPages.end()) return;
  // The tab is deleted before the vector entry, while the index still fits both. With A, B, C,
  // removing B takes out index 1 from each, and C moves to 1 in both.
  Perform(TCM_DELETEITEM, static_cast<WPARAM>(It - FPages.begin()));
  FPages.erase(It);
}

TTabSheet* TPageControl::ActivePage() const {
  const auto Index = Perform(TCM_GETCURSEL);
  // The index is -1 when no tab is selected. The upper check also covers the moment in AddPage
  // when the control has the new tab but FPages does not.
  if (Index < 0 || static_cast<std::size_t>(Index) >= FPages.size()) return nullptr;
  return FPages[static_cast<std::size_t>(Index)];
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  auto It = std::find(FPages.begin(), FPages.end(), Page);
  if (It != FPages.end()) Perform(TCM_SETCURSEL, static_cast<WPARAM>(It - FPages.begin()));
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the pages must be switched here. An unknown page or
  // nullptr leaves the selection as it was.
  LayOut();
}

void TPageControl::LayOut() {
  RECT Area{};
  GetClientRect(Handle(), &Area);
  // With FALSE the control turns its whole client area into the part left for a page, without the
  // tabs.
  Perform(TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&Area));
  TTabSheet* Active = ActivePage();
  for (TTabSheet* Page : FPages) {
    // Hidden pages are sized too, so they already fit when they are shown.
    SetWindowPos(Page->Handle(), HWND_TOP, Area.left, Area.top, Area.right - Area.left, Area.bottom - Area.top,
                 SWP_NOACTIVATE | (Page == Active ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }
}

LRESULT TPageControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_SIZE) {
    // The control handles its new size first, as LayOut then asks it for the page area.
    const LRESULT R = TWinControl::WndProc(Msg, WParam, LParam);
    LayOut();
    return R;
  }
  return TWinControl::WndProc(Msg, WParam, LParam);
}

bool TPageControl::HandleReflected(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) {
  // LParam points to an NMHDR only for WM_NOTIFY, so the message is tested first. By now the
  // control has moved its selection, and only the pages need to follow.
  if (Msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(LParam)->code == TCN_SELCHANGE) {
    LayOut();
    Result = 0;
    return true;
  }
  return TWinControl::HandleReflected(Msg, WParam, LParam, Result);
}

}  // namespace Platform
