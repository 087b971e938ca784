// TStatusBar.
#include "platform/win32/StatusBar.h"

#include <commctrl.h>

#include "platform/win32/Text.h"

namespace Platform {

TStatusBar::TStatusBar(TWinControl& Parent) : TWinControl(&Parent) {
  CreateSystemControl(STATUSCLASSNAMEW, WS_VISIBLE | SBARS_SIZEGRIP);
  // The control takes its height from its font; the parent's layout keeps it.
  Perform(WM_SIZE);
  SetAlign(TAlign::Bottom);
}

void TStatusBar::SetSimplePanel(bool Value) {
  FSimple = Value;
  Perform(SB_SIMPLE, Value ? TRUE : FALSE);
  // The kept text is sent again whenever simple mode is entered.
  if (Value) SetSimpleText(FSimpleText);
}

void TStatusBar::SetSimpleText(std::string_view Value) {
  FSimpleText = Value;
  const std::wstring W = ToWide(FSimpleText);
  Perform(SB_SETTEXTW, SB_SIMPLEID | SBT_NOBORDERS, reinterpret_cast<LPARAM>(W.c_str()));
}

void TStatusBar::AddPanel(int Width, bool Bevel) {
  FPanels.push_back({Width, Bevel, {}});
  // The panel that was last loses its stretch to the new one, so all edges are set again, and then
  // all texts.
  ApplyParts();
  for (int I = 0; I < PanelCount(); ++I) ApplyPanelText(I);
}

std::string TStatusBar::PanelText(int Index) const { return FPanels.at(static_cast<std::size_t>(Index)).Text; }

void TStatusBar::SetPanelText(int Index, std::string_view Value) {
  FPanels.at(static_cast<std::size_t>(Index)).Text = Value;
  ApplyPanelText(Index);
}

std::string TStatusBar::ShownText() const {
  auto Get = [this](WPARAM Part) {
    // Only the low word is the length; the high word tells how the text is drawn.
    const auto Length = LOWORD(Perform(SB_GETTEXTLENGTHW, Part));
    // Room for the terminating zero the control writes, cut off again below.
    std::wstring W(static_cast<std::size_t>(Length) + 1, L'\0');
    Perform(SB_GETTEXTW, Part, reinterpret_cast<LPARAM>(W.data()));
    W.resize(Length);
    return FromWide(W);
  };
  if (!FSimple) return Get(0);
  // Some versions of the control answer for the simple text only as part 0.
  std::string Text = Get(SB_SIMPLEID);
  // An empty simple text therefore also gives part 0's text.
  return Text.empty() ? Get(0) : Text;
}

// The control wants right edges, not widths, so the scaled widths are summed; -1 means up to the
// bar's right border. Scaled widths of 100, 50 and 80 give 100, 150, -1.
void TStatusBar::ApplyParts() {
  std::vector<int> Rights;
  int Right = 0;
  for (std::size_t I = 0; I < FPanels.size(); ++I) {
    Right += Scale(FPanels[I].Width);
    Rights.push_back(I + 1 == FPanels.size() ? -1 : Right);
  }
  Perform(SB_SETPARTS, Rights.size(), reinterpret_cast<LPARAM>(Rights.data()));
}

void TStatusBar::DpiChanged(UINT, UINT) {
  // The edges were computed for the old DPI; FPanels keeps the unscaled widths, so no rounding
  // builds up.
  ApplyParts();
  // Its height follows the new font.
  Perform(WM_SIZE);
}

void TStatusBar::ApplyPanelText(int Index) {
  const TPanel& P = FPanels.at(static_cast<std::size_t>(Index));
  const std::wstring W = ToWide(P.Text);
  // WParam carries the part's index in its low byte and the drawing style above it.
  Perform(SB_SETTEXTW, static_cast<WPARAM>(Index) | (P.Bevel ? 0 : SBT_NOBORDERS), reinterpret_cast<LPARAM>(W.c_str()));
}

}  // namespace Platform
