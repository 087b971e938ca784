/*
 * Builds and shows a modal message box from a text, a caption and Windows-style flags. The flags
 * are first turned into plain data: the buttons, the Escape and focus indexes and the icon. The
 * form then measures its texts, passes the sizes to a layout calculation that touches no window,
 * and places its controls by the result. Button indexes refer to the same left-to-right list
 * throughout, so its order must not differ between these steps.
 */
#include "settings/VR_MsgBox.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Handles.h"
#include "platform/win32/StdCtrls.h"
#include "platform/win32/Text.h"
#include "resources/VR_Strings.h"

// --- The layout ---------------------------------------------------------------

int MulDivRound(int A, int B, int C) {
  if (C == 0) return 0;
  const long long N = static_cast<long long>(A) * B;
  // Doubling both sides and adding one divisor rounds to nearest, with halves away from zero: 10 *
  // 6 / 8 = 7.5 becomes (120 + 8) / 16 = 8, and -7.5 becomes -8. The sign is put back afterwards
  // because integer division truncates.
  const long long Q =
      (2 * std::llabs(N) + std::llabs(static_cast<long long>(C))) / (2 * std::llabs(static_cast<long long>(C)));
  return static_cast<int>(((N < 0) != (C < 0)) ? -Q : Q);
}

namespace {

// MsgButtonInfo indexes this table by the kind's value, so the rows must stay in the order of the
// enumeration.
const TMsgButtonInfo kButtons[] = {
    {TMsgButtonKind::Yes, "Yes", IDS_MB_YES, IDYES},
    {TMsgButtonKind::No, "No", IDS_MB_NO, IDNO},
    {TMsgButtonKind::OK, "OK", IDS_MB_OK, IDOK},
    {TMsgButtonKind::Cancel, "Cancel", IDS_MB_CANCEL, IDCANCEL},
    {TMsgButtonKind::Abort, "Abort", IDS_MB_ABORT, IDABORT},
    {TMsgButtonKind::Retry, "Retry", IDS_MB_RETRY, IDRETRY},
    {TMsgButtonKind::Ignore, "Ignore", IDS_MB_IGNORE, IDIGNORE},
};

}  // namespace

const TMsgButtonInfo& MsgButtonInfo(TMsgButtonKind Kind) { return kButtons[static_cast<int>(Kind)]; }

// Only the low four bits choose the set, so 0x24 gives Yes and No whatever the icon bits say; an
// unknown set falls back to OK alone.
std::vector<TMsgButtonKind> MsgButtons(unsigned Flags) {
  using K = TMsgButtonKind;
  // Listed in the kind order, which is also the order on the screen.
  switch (Flags & 0xF) {
    case 1: return {K::OK, K::Cancel};
    case 2: return {K::Abort, K::Retry, K::Ignore};
    case 3: return {K::Yes, K::No, K::Cancel};
    case 4: return {K::Yes, K::No};
    case 5: return {K::Cancel, K::Retry};
    default: return {K::OK};
  }
}

// Gives a position in MsgButtons, not a result code: set 3 gives 2, while set 5 gives 0 because
// Cancel stands first there. Abort/Retry/Ignore and Yes/No have no button for Escape and give -1.
int MsgEscapeButton(unsigned Flags) {
  const auto Buttons = MsgButtons(Flags);
  const unsigned Set = Flags & 0xF;
  if (Set == 2 || Set == 4) return -1;
  const TMsgButtonKind Esc = (Set == 1 || Set == 3 || Set == 5) ? TMsgButtonKind::Cancel : TMsgButtonKind::OK;
  for (size_t I = 0; I < Buttons.size(); ++I)
    if (Buttons[I] == Esc) return static_cast<int>(I);
  return -1;
}

// The flags may name a button that the set lacks: 0x104 gives 1 (No), but 0x100 with OK alone
// gives -1, and the form then sets no active control.
int MsgFocusButton(unsigned Flags) {
  const int Count = static_cast<int>(MsgButtons(Flags).size());
  int Index = -1;
  switch (Flags & 0xF00) {
    case 0x000: Index = 0; break;
    case 0x100: Index = 1; break;
    case 0x200: Index = 2; break;
    default: break;
  }
  return Index < Count ? Index : -1;
}

// A result of 0 means no icon, which also removes its space from the layout.
int MsgIconId(unsigned Flags) {
  switch (Flags & 0xF0) {
    case 0x10: return 32513;  // IDI_ERROR
    case 0x20: return 32514;  // IDI_QUESTION
    case 0x30: return 32515;  // IDI_WARNING
    case 0x40: return 32516;  // IDI_INFORMATION
    default: return 0;
  }
}

// Converts dialog units, a quarter of the average character width and an eighth of its height,
// into pixels. With 6 x 13 characters the margins are 12 and 13, the spacings 15 and 16, and a
// button is at least 71 wide and 23 high, with 7 between buttons.
TMessageBoxLayout MessageBoxMetrics(int CharX, int CharY, int WidestCaption) {
  TMessageBoxLayout L;
  L.HorzMargin = MulDivRound(8, CharX, 4);
  L.VertMargin = MulDivRound(8, CharY, 8);
  L.HorzSpacing = MulDivRound(10, CharX, 4);
  L.VertSpacing = MulDivRound(10, CharY, 8);
  L.TextExtraWidth = MulDivRound(15, CharY, 8);
  L.ButtonWidth = std::max(MulDivRound(50, CharX, 4) - 4, WidestCaption);
  L.ButtonHeight = MulDivRound(14, CharY, 8);
  L.ButtonSpacing = MulDivRound(4, CharX, 4) + 1;
  return L;
}

// Example with 6 x 13 characters, a 200 x 13 text, an icon and two buttons 71 wide: IconW is 200 +
// 32 + 15 = 247 and Row is 149, so the client area is 266 x 94. The message stands at 59, 21 and
// the buttons at 58 and 136, 60 from the top.
TMessageBoxLayout MessageBoxLayout(int CharX, int CharY, int WidestCaption, int TextW, int TextH, bool HasIcon,
                                   int ButtonCount) {
  TMessageBoxLayout L = MessageBoxMetrics(CharX, CharY, WidestCaption);
  L.HasIcon = HasIcon;
  const int IconW = HasIcon ? TextW + 32 + L.HorzSpacing : TextW;
  const int IconH = HasIcon ? std::max(TextH, 32) : TextH;
  const int Row = ButtonCount * L.ButtonWidth + (ButtonCount - 1) * L.ButtonSpacing;
  L.ClientWidth = std::max(IconW, Row) + 2 * L.HorzMargin - 5;
  L.ClientHeight = IconH + L.ButtonHeight + L.VertSpacing + 2 * L.VertMargin - 3;
  if (HasIcon) L.Image = {L.HorzMargin - 1, L.VertMargin - 2, 32, 32};
  // Centred against the icon's height when shorter, one pixel higher; at
  // most 2 pixels above the margin when taller.
  L.Message = {IconW - TextW + L.HorzMargin, L.VertMargin + std::max(-2, (32 - TextH) / 2 - 1), TextW, TextH};
  // The row is centred in the client width, which is the wider of text and buttons plus margins,
  // so Left does not go negative with ordinary margins.
  int Left = (L.ClientWidth - Row) / 2;
  const int Top = IconH + L.VertMargin + L.VertSpacing - 1;
  for (int I = 0; I < ButtonCount; ++I) {
    L.Buttons.push_back({Left, Top, L.ButtonWidth, L.ButtonHeight});
    Left += L.ButtonWidth + L.ButtonSpacing;
  }
  return L;
}

// Averages over all 52 letters and drops the fraction: an extent of 312 gives 6.
SIZE AverageCharSize(HDC Canvas) {
  static const wchar_t Letters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE S{};
  GetTextExtentPoint32W(Canvas, Letters, 52, &S);
  return {S.cx / 52, S.cy};
}

// --- The box --------------------------------------------------------------------

namespace {

using namespace Platform;

// The width of each button kind's caption plus 4, measured once per run.
std::array<int, 7> CaptionWidths{};

// The message is shown as it is: an "&" in it is no accelerator.
class TMessageLabel : public TLabel {
 public:
  explicit TMessageLabel(TWinControl& Parent) : TLabel(Parent) { SetStyleBit(SS_NOPREFIX, true); }
};

class TMessageForm final : public TForm {
 public:
  TMessageForm(const std::string& Text, const std::string& Caption, unsigned Flags);

 private:
  // These are destroyed before the TForm base, so the controls go while the parent they were built
  // on still exists.
  std::unique_ptr<TImage> FImage;
  std::unique_ptr<TMessageLabel> FMessage;
  std::vector<std::unique_ptr<TButton>> FButtons;
};

TMessageForm::TMessageForm(const std::string& Text, const std::string& Caption, unsigned Flags)
    : TForm(TBorderStyle::Dialog, L"VestrelMessageBox") {
  SetCaption(Caption);
  const auto Kinds = MsgButtons(Flags);
  std::vector<std::wstring> Captions;
  for (TMsgButtonKind K : Kinds) Captions.push_back(LoadResWideString(MsgButtonInfo(K).CaptionId));

  SIZE Char{};
  int Widest = 0;
  RECT TextRect{};
  const std::wstring WText = ToWide(Text);
  {
    // The texts are measured in the form's own font. Font is declared after Dc and therefore
    // destroyed before it, and both are gone before the form is resized.
    TWindowDC Dc(Handle());
    TSelectObject Font(Dc.Get(), FontHandle());
    Char = AverageCharSize(Dc.Get());
    for (size_t I = 0; I < Kinds.size(); ++I) {
      int& Width = CaptionWidths[static_cast<size_t>(Kinds[I])];
      // Zero marks a caption not measured yet; the added 4 keeps a measured width from being zero.
      if (Width == 0) {
        RECT R{0, 0, 0, 0};
        DrawTextW(Dc.Get(), Captions[I].c_str(), -1, &R, DT_CALCRECT | DT_LEFT | DT_SINGLELINE);
        Width = R.right - R.left + 4;
      }
      Widest = std::max(Widest, Width);
    }
    const TMessageBoxLayout Metrics = MessageBoxMetrics(Char.cx, Char.cy, Widest);
    // The right edge is only the limit for wrapping. DT_CALCRECT draws nothing and writes the
    // needed size back into TextRect, so a short text gives a narrow box.
    TextRect = {0, 0, GetSystemMetrics(SM_CXSCREEN) / 2 + Metrics.TextExtraWidth, 0};
    DrawTextW(Dc.Get(), WText.c_str(), static_cast<int>(WText.size()), &TextRect,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  }

  const int IconId = MsgIconId(Flags);
  // Measured in the window's pixels, laid out in 96-DPI ones (the texts
  // rounded up, so that they fit again when scaled back).
  const UINT D = Dpi();
  const TMessageBoxLayout L =
      MessageBoxLayout(ScaleFrom(Char.cx, D), ScaleFrom(Char.cy, D), ScaleFromUp(Widest, D),
                       ScaleFromUp(TextRect.right - TextRect.left, D), ScaleFromUp(TextRect.bottom - TextRect.top, D),
                       IconId != 0, static_cast<int>(Kinds.size()));
  SetClientSize(L.ClientWidth, L.ClientHeight);
  CenterOnScreen();  // on the screen, not on the window that asked

  if (IconId) {
    FImage = std::make_unique<TImage>(*this);
    FImage->Name = "Image";
    FImage->SetStandardIcon(nullptr, MAKEINTRESOURCEW(IconId));  // the system's
    FImage->SetBounds(L.Image.Left, L.Image.Top, L.Image.Width, L.Image.Height);
  }
  FMessage = std::make_unique<TMessageLabel>(*this);
  FMessage->Name = "Message";
  FMessage->SetWordWrap(true);
  FMessage->SetCaption(Text);
  FMessage->SetBounds(L.Message.Left, L.Message.Top, L.Message.Width, L.Message.Height);

  const int Escape = MsgEscapeButton(Flags);
  const int Focus = MsgFocusButton(Flags);
  // Kinds, Captions and L.Buttons run in parallel, so one index serves all three. An Escape or
  // Focus of -1 matches no button.
  for (size_t I = 0; I < Kinds.size(); ++I) {
    const TMsgButtonInfo& Info = MsgButtonInfo(Kinds[I]);
    auto B = std::make_unique<TButton>(*this, FromWide(Captions[I]));
    B->Name = Info.Name;
    B->ModalResult = Info.Result;
    B->SetTabStop(true);
    B->SetBounds(L.Buttons[I].Left, L.Buttons[I].Top, L.Buttons[I].Width, L.Buttons[I].Height);
    if (static_cast<int>(I) == Escape) B->SetCancel(true);
    if (static_cast<int>(I) == Focus) SetActiveControl(B.get());
    // Moving the pointer leaves the button where it is, so the address given to SetActiveControl
    // stays valid.
    FButtons.push_back(std::move(B));
  }
}

}  // namespace

std::unique_ptr<Platform::TForm> CreateMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  return std::make_unique<TMessageForm>(Text, Caption, Flags);
}

int ExecuteMessageBox(const std::string& Text, const std::string& Caption, unsigned Flags) {
  auto Box = CreateMessageBox(Text, Caption, Flags);  // destroyed however the call ends
  return Box->ShowModal();
}
