// The program's message box: its arithmetic, the controls of real boxes
// (names, captions, order, places), focus and the keys that close them, and
// the replaceable entry point. Real boxes are driven from a thread timer
// that runs inside the box's own modal loop and finds the box by its title
// and our process id.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "resources/VR_Strings.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "support/TestServices.h"

namespace {

TEST(MessageBoxLayoutTest, MetricsOfSixByThirteen) {
  const TMessageBoxLayout L = MessageBoxMetrics(6, 13, 0);
  EXPECT_EQ(L.HorzMargin, 12);
  EXPECT_EQ(L.VertMargin, 13);
  EXPECT_EQ(L.HorzSpacing, 15);
  EXPECT_EQ(L.VertSpacing, 16);
  EXPECT_EQ(L.TextExtraWidth, 24);
  EXPECT_EQ(L.ButtonHeight, 23);
  EXPECT_EQ(L.ButtonSpacing, 7);
  EXPECT_EQ(L.ButtonWidth, 71);
  EXPECT_EQ(MessageBoxMetrics(6, 13, 90).ButtonWidth, 90) << "raised to the widest caption";
}

TEST(MessageBoxLayoutTest, RoundingIsHalfAwayFromZero) {
  EXPECT_EQ(MulDivRound(10, 13, 8), 16);  // 16.25
  EXPECT_EQ(MulDivRound(14, 13, 8), 23);  // 22.75
  EXPECT_EQ(MulDivRound(1, 5, 2), 3);     // 2.5
  EXPECT_EQ(MulDivRound(-1, 5, 2), -3);
  EXPECT_EQ(MulDivRound(1, 7, 2), 4);     // 3.5
  EXPECT_EQ(MulDivRound(8, 5, 4), 10);
  EXPECT_EQ(MulDivRound(8, 5, 0), 0);
}

TEST(MessageBoxLayoutTest, PlacesWithAndWithoutIcon) {
  // 6 x 13 characters, a one-line text of 100 x 13, two buttons of 71.
  TMessageBoxLayout L = MessageBoxLayout(6, 13, 0, 100, 13, true, 2);
  EXPECT_EQ(L.Image, (TMsgRect{11, 11, 32, 32}));
  // Label right of the icon, centred on it one pixel higher: 13 + 9 - 1.
  EXPECT_EQ(L.Message, (TMsgRect{12 + 32 + 15, 21, 100, 13}));
  // Width: max(100 + 32 + 15, 2*71 + 7) + 24 - 5; height: 32 + 23 + 16 + 26 - 3.
  EXPECT_EQ(L.ClientWidth, 168);
  EXPECT_EQ(L.ClientHeight, 94);
  ASSERT_EQ(L.Buttons.size(), 2u);
  EXPECT_EQ(L.Buttons[0], (TMsgRect{(168 - 149) / 2, 32 + 13 + 16 - 1, 71, 23}));
  EXPECT_EQ(L.Buttons[1].Left, L.Buttons[0].Left + 78);

  // Without an icon, a text of 60 lines-worth: starts 2 above the margin.
  L = MessageBoxLayout(6, 13, 0, 300, 65, false, 1);
  EXPECT_EQ(L.Message, (TMsgRect{12, 11, 300, 65}));
  EXPECT_EQ(L.ClientWidth, 300 + 24 - 5);
  EXPECT_EQ(L.ClientHeight, 65 + 23 + 16 + 26 - 3);
  EXPECT_EQ(L.Buttons[0].Top, 65 + 13 + 16 - 1);
  // The "half of" rounds towards zero: (32 - 35) / 2 - 1 = -2.
  EXPECT_EQ(MessageBoxLayout(6, 13, 0, 10, 35, true, 1).Message.Top, 13 - 2);
  EXPECT_EQ(MessageBoxLayout(6, 13, 0, 10, 33, true, 1).Message.Top, 13 - 1);
}

TEST(MessageBoxLayoutTest, ButtonSetsOrderEscapeFocusAndIcons) {
  using K = TMsgButtonKind;
  const struct {
    unsigned Flags;
    std::vector<K> Buttons;
    int Esc, Focus, Icon;
  } Cases[] = {
      {0, {K::OK}, 0, 0, 0},
      {1, {K::OK, K::Cancel}, 1, 0, 0},
      {2, {K::Abort, K::Retry, K::Ignore}, -1, 0, 0},
      {3, {K::Yes, K::No, K::Cancel}, 2, 0, 0},
      {4, {K::Yes, K::No}, -1, 0, 0},
      {5, {K::Cancel, K::Retry}, 0, 0, 0},
      {6, {K::OK}, 0, 0, 0},
      {15, {K::OK}, 0, 0, 0},
      {16, {K::OK}, 0, 0, 32513},
      {0x20, {K::OK}, 0, 0, 32514},
      {48, {K::OK}, 0, 0, 32515},
      {0x40, {K::OK}, 0, 0, 32516},
      {0x50, {K::OK}, 0, 0, 0},
      {0xF0, {K::OK}, 0, 0, 0},
      {292, {K::Yes, K::No}, -1, 1, 32514},
      {0x203, {K::Yes, K::No, K::Cancel}, 2, 2, 0},
      {0x201, {K::OK, K::Cancel}, 1, -1, 0},   // no third button
      {0x300, {K::OK}, 0, -1, 0},              // no button chosen
      {0x100 | 0xF000, {K::OK}, 0, -1, 0},     // other bits are ignored
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Flags);
    EXPECT_EQ(MsgButtons(C.Flags), C.Buttons);
    EXPECT_EQ(MsgEscapeButton(C.Flags), C.Esc);
    EXPECT_EQ(MsgFocusButton(C.Flags), C.Focus);
    EXPECT_EQ(MsgIconId(C.Flags), C.Icon);
  }
  EXPECT_EQ(MsgButtonInfo(K::Yes).Result, 6);
  EXPECT_EQ(MsgButtonInfo(K::No).Result, 7);
  EXPECT_EQ(MsgButtonInfo(K::OK).Result, 1);
  EXPECT_EQ(MsgButtonInfo(K::Cancel).Result, 2);
  EXPECT_EQ(MsgButtonInfo(K::Abort).Result, 3);
  EXPECT_EQ(MsgButtonInfo(K::Retry).Result, 4);
  EXPECT_EQ(MsgButtonInfo(K::Ignore).Result, 5);
  EXPECT_STREQ(MsgButtonInfo(K::Ignore).Name, "Ignore");
}

// The services' message box: what the program's code reaches.
TEST(MessageBoxSeam, ShowMessageBoxAndFmtGoThroughTheServices) {
  struct TCall {
    std::string Text, Caption;
    unsigned Flags;
  };
  std::vector<TCall> Calls;
  TestServices::TTestServices Services;
  Services.Box = [&](const std::string& T, const std::string& C, unsigned F) {
    Calls.push_back({T, C, F});
    return 6;
  };
  Platform::TSystemServices& Seam = Services;
  EXPECT_EQ(Seam.ShowMessageBox("Text", "Caption", 292), 6);
  EXPECT_EQ(ShowMessageBoxFmt(Seam, "%s: %d", "Vestrel 1.7", 48, std::string("Count"), 3), 6);
  ASSERT_EQ(Calls.size(), 2u);
  EXPECT_EQ(Calls[0].Text, "Text");
  EXPECT_EQ(Calls[0].Caption, "Caption");
  EXPECT_EQ(Calls[0].Flags, 292u);
  EXPECT_EQ(Calls[1].Text, "Count: 3");
  EXPECT_EQ(Calls[1].Caption, "Vestrel 1.7");
  EXPECT_EQ(Calls[1].Flags, 48u);
}

// --- Real boxes ---------------------------------------------------------------

struct TControlInfo {
  std::wstring Text;
  std::string Name;
  RECT Rect;  // in the box's client coordinates
  HWND Handle;
  Platform::TWinControl* Control;
};

Platform::TForm* FormOf(HWND Box) { return dynamic_cast<Platform::TForm*>(Platform::TWinControl::FromHandle(Box)); }

// The box's controls in creation order (which is the tab order too).
std::vector<TControlInfo> Controls(HWND Box) {
  std::vector<TControlInfo> Out;
  Platform::TForm* Form = FormOf(Box);
  EXPECT_NE(Form, nullptr);
  if (!Form) return Out;
  for (Platform::TWinControl* C : Form->Controls())
    Out.push_back({Platform::ToWide(C->Text()), C->Name, C->BoundsRect(), C->Handle(), C});
  return Out;
}

std::wstring Wide(const std::string& S) {
  std::wstring W(S.size(), L'\0');
  int N = MultiByteToWideChar(1251, 0, S.data(), static_cast<int>(S.size()), W.data(), static_cast<int>(W.size()));
  W.resize(static_cast<size_t>(N));
  return W;
}

// What the box should look like, worked out here from the box's own font.
struct TExpected {
  int X, Y;            // average character size
  int Tw, Th;          // the text's measured size
  int Hm, Vm, Hs, Vs, Te, Bw, Bh, Bs;
};

TExpected Expect(HWND Box, const std::string& Text, const std::vector<UINT>& Captions) {
  TExpected E{};
  HFONT Font = FormOf(Box)->FontHandle();
  HDC Dc = GetDC(Box);
  HGDIOBJ Old = SelectObject(Dc, Font);
  SIZE S;
  GetTextExtentPoint32W(Dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &S);
  E.X = S.cx / 52;
  E.Y = S.cy;
  auto M = [](int A, int B, int C) { return (A * B * 2 + C) / (2 * C); };  // positive values only
  E.Hm = M(8, E.X, 4);
  E.Vm = M(8, E.Y, 8);
  E.Hs = M(10, E.X, 4);
  E.Vs = M(10, E.Y, 8);
  E.Te = M(15, E.Y, 8);
  E.Bw = M(50, E.X, 4) - 4;
  for (UINT Id : Captions) {
    RECT R{};
    std::wstring C = LoadResWideString(Id);
    DrawTextW(Dc, C.c_str(), -1, &R, DT_CALCRECT | DT_SINGLELINE);
    E.Bw = std::max<int>(E.Bw, R.right + 4);
  }
  E.Bh = M(14, E.Y, 8);
  E.Bs = M(4, E.X, 4) + 1;
  std::wstring W = Wide(Text);
  RECT R{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2 + E.Te, 0};
  DrawTextW(Dc, W.c_str(), static_cast<int>(W.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  E.Tw = R.right;
  E.Th = R.bottom;
  SelectObject(Dc, Old);
  ReleaseDC(Box, Dc);
  return E;
}

// A script run by a thread timer inside the box's modal loop: each tick
// that finds the box (by title and our process id) runs the next step.
struct TScript {
  std::wstring Title;
  std::vector<std::function<void(HWND Box)>> Steps;
  size_t Next = 0;
  int Ticks = 0;
};
TScript* Script = nullptr;

HWND FindOwnWindow(const std::wstring& Title) {
  HWND W = nullptr;
  while ((W = FindWindowExW(nullptr, W, nullptr, Title.c_str())) != nullptr) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(W, &Pid);
    if (Pid == GetCurrentProcessId() && IsWindowVisible(W)) return W;
  }
  return nullptr;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (!Script) return;
  if (++Script->Ticks > 500) {  // 10 s: give up rather than hang the run
    if (HWND Box = FindOwnWindow(Script->Title)) PostMessageW(Box, WM_CLOSE, 0, 0);
    ADD_FAILURE() << "the script did not finish";
    return;
  }
  HWND Box = FindOwnWindow(Script->Title);
  // Keys go to the active window: wait until the box has come to the front
  // (a fresh process may get its activation a moment after the show).
  if (!Box || GetActiveWindow() != Box || Script->Next >= Script->Steps.size()) return;
  Script->Steps[Script->Next++](Box);
}

int RunBox(const std::string& Text, const std::wstring& Title, unsigned Flags,
           std::vector<std::function<void(HWND)>> Steps) {
  TScript S{Title, std::move(Steps)};
  Script = &S;
  const UINT_PTR T = SetTimer(nullptr, 0, 20, Tick);
  // The title is ASCII here, so the byte string is the same text.
  const int Result = ExecuteMessageBox(Text, std::string(Title.begin(), Title.end()), Flags);
  KillTimer(nullptr, T);
  Script = nullptr;
  EXPECT_EQ(S.Next, S.Steps.size()) << "every step ran";
  EXPECT_EQ(FindOwnWindow(Title), nullptr) << "the box is gone";
  return Result;
}

void PressKey(HWND, WPARAM Key) { PostMessageW(GetFocus(), WM_KEYDOWN, Key, 0); }
auto Enter = [](HWND B) { PressKey(B, VK_RETURN); };
auto Esc = [](HWND B) { PressKey(B, VK_ESCAPE); };
auto CloseBox = [](HWND B) { PostMessageW(B, WM_SYSCOMMAND, SC_CLOSE, 0); };

// "Получено новое сообщение." in Windows-1251.
const std::string kNewMail = "\xCF\xEE\xEB\xF3\xF7\xE5\xED\xEE \xED\xEE\xE2\xEE\xE5 \xF1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE5.";

struct TBoxCase {
  unsigned Flags;
  int Icon;                      // system icon, 0 for none
  std::vector<UINT> Captions;    // string ids, left to right
  std::vector<std::string> Names;
  int Focus;                     // index of the focused button
  int EnterResult, EscResult;    // EscResult 0: Esc does nothing
};

const TBoxCase kBoxCases[] = {
    {0, 0, {IDS_MB_OK}, {"OK"}, 0, 1, 1},
    {5, 0, {IDS_MB_CANCEL, IDS_MB_RETRY}, {"Cancel", "Retry"}, 0, 2, 2},
    {16, 32513, {IDS_MB_OK}, {"OK"}, 0, 1, 1},
    {48, 32515, {IDS_MB_OK}, {"OK"}, 0, 1, 1},
    {292, 32514, {IDS_MB_YES, IDS_MB_NO}, {"Yes", "No"}, 1, 7, 0},
};

// Checks every control of an open box against the layout worked out here.
void CheckBox(HWND Box, const std::string& Text, const TBoxCase& C) {
  const TExpected E = Expect(Box, Text, C.Captions);
  const auto Cs = Controls(Box);
  const bool HasIcon = C.Icon != 0;
  ASSERT_EQ(Cs.size(), (HasIcon ? 2u : 1u) + C.Captions.size());
  size_t I = 0;
  const int Iw = HasIcon ? E.Tw + 32 + E.Hs : E.Tw;
  const int Ih = HasIcon ? std::max(E.Th, 32) : E.Th;
  const int N = static_cast<int>(C.Captions.size());
  const int Bgw = N * E.Bw + (N - 1) * E.Bs;
  const int Cw = std::max(Iw, Bgw) + 2 * E.Hm - 5;
  const int Ch = Ih + E.Bh + E.Vs + 2 * E.Vm - 3;
  RECT Client;
  GetClientRect(Box, &Client);
  EXPECT_EQ(Client.right, Cw);
  EXPECT_EQ(Client.bottom, Ch);
  if (HasIcon) {
    const auto& Img = Cs[I++];
    EXPECT_EQ(Img.Name, "Image");
    EXPECT_EQ(Img.Rect.left, E.Hm - 1);
    EXPECT_EQ(Img.Rect.top, E.Vm - 2);
    EXPECT_EQ(Img.Rect.right - Img.Rect.left, 32);
    EXPECT_EQ(Img.Rect.bottom - Img.Rect.top, 32);
    auto* Image = dynamic_cast<Platform::TImage*>(Img.Control);
    ASSERT_NE(Image, nullptr);
    EXPECT_EQ(Image->Icon(), LoadIconW(nullptr, MAKEINTRESOURCEW(C.Icon)));
  }
  const auto& Msg = Cs[I++];
  EXPECT_EQ(Msg.Name, "Message");
  EXPECT_EQ(Msg.Text, Wide(Text));
  EXPECT_EQ(Msg.Rect.left, Iw - E.Tw + E.Hm);
  EXPECT_EQ(Msg.Rect.top, E.Vm + std::max(-2, (32 - E.Th) / 2 - 1));
  EXPECT_EQ(Msg.Rect.right - Msg.Rect.left, E.Tw);
  EXPECT_EQ(Msg.Rect.bottom - Msg.Rect.top, E.Th);
  int Left = (Cw - Bgw) / 2;
  for (int B = 0; B < N; ++B, ++I) {
    const auto& Btn = Cs[I];
    SCOPED_TRACE(C.Names[static_cast<size_t>(B)]);
    EXPECT_EQ(Btn.Name, C.Names[static_cast<size_t>(B)]);
    auto* Button = dynamic_cast<Platform::TButton*>(Btn.Control);
    ASSERT_NE(Button, nullptr);
    const std::map<std::string, int> Results = {{"Yes", 6}, {"No", 7}, {"OK", 1}, {"Cancel", 2},
                                                {"Abort", 3}, {"Retry", 4}, {"Ignore", 5}};
    EXPECT_EQ(Button->ModalResult, Results.at(Btn.Name));
    EXPECT_EQ(Btn.Text, LoadResWideString(C.Captions[static_cast<size_t>(B)]));
    EXPECT_EQ(Btn.Rect.left, Left);
    EXPECT_EQ(Btn.Rect.top, Ih + E.Vm + E.Vs - 1);
    EXPECT_EQ(Btn.Rect.right - Btn.Rect.left, E.Bw);
    EXPECT_EQ(Btn.Rect.bottom - Btn.Rect.top, E.Bh);
    EXPECT_EQ(GetFocus() == Btn.Handle, B == C.Focus);
    Left += E.Bw + E.Bs;
  }
  // Centred on the screen.
  RECT W;
  GetWindowRect(Box, &W);
  EXPECT_EQ(W.left, GetSystemMetrics(SM_CXSCREEN) / 2 - (W.right - W.left) / 2);
  EXPECT_EQ(W.top, GetSystemMetrics(SM_CYSCREEN) / 2 - (W.bottom - W.top) / 2);
}

TEST(MessageBoxReal, ControlsFocusAndTheKeysThatCloseIt) {
  for (const TBoxCase& C : kBoxCases) {
    SCOPED_TRACE(C.Flags);
    const std::wstring Title = L"Box " + std::to_wstring(C.Flags);
    // Enter presses the focused button; the first tick also checks the box.
    EXPECT_EQ(RunBox(kNewMail, Title, C.Flags, {[&](HWND B) { CheckBox(B, kNewMail, C); }, Enter}), C.EnterResult);
    if (C.EscResult) {
      EXPECT_EQ(RunBox(kNewMail, Title, C.Flags, {Esc}), C.EscResult);
    } else {
      // Esc does nothing: the box is still open a tick later.
      bool StillOpen = false;
      EXPECT_EQ(RunBox(kNewMail, Title, C.Flags, {Esc, [&](HWND) { StillOpen = true; }, CloseBox}), 2);
      EXPECT_TRUE(StillOpen);
    }
    EXPECT_EQ(RunBox(kNewMail, Title, C.Flags, {CloseBox}), 2) << "the close box";
  }
}

TEST(MessageBoxReal, ButtonsClickTabAndAccelerators) {
  // Retry clicked in set 5.
  EXPECT_EQ(RunBox("Retry?", L"Click", 5,
                   {[](HWND B) { PostMessageW(FormOf(B)->FindControl("Retry")->Handle(), BM_CLICK, 0, 0); }}),
            4);
  // Tab moves from "&Нет" to "&Да" (and round), Enter then presses it.
  EXPECT_EQ(RunBox("Delete?", L"Tab", 292, {[](HWND B) { PressKey(B, VK_TAB); }, Enter}), 6);
  EXPECT_EQ(RunBox("Delete?", L"Tab", 292,
                   {[](HWND B) { PressKey(B, VK_TAB); }, [](HWND B) { PressKey(B, VK_TAB); }, Enter}),
            7);
  // Alt and the accelerator of "&Да", the Cyrillic letter in lower case.
  EXPECT_EQ(RunBox("Delete?", L"Accel", 292,
                   {[](HWND) { PostMessageW(GetFocus(), WM_SYSCHAR, 0x0434, static_cast<LPARAM>(1) << 29); }}),
            6);
  // Alt+F4 is the close box.
  EXPECT_EQ(RunBox("Bye", L"AltF4", 0,
                   {[](HWND B) { PostMessageW(B, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(1) << 29); }}),
            2);
}

TEST(MessageBoxReal, LongTextWrapsAtHalfTheScreenAndIsCentredOnTheIcon) {
  std::string Long;
  for (int I = 0; I < 60; ++I) Long += "word" + std::to_string(I) + " ";
  const int Limit = GetSystemMetrics(SM_CXSCREEN) / 2;
  const TBoxCase C{48, 32515, {IDS_MB_OK}, {"OK"}, 0, 1, 1};
  EXPECT_EQ(RunBox(Long, L"Long", 48,
                   {[&](HWND B) {
                      CheckBox(B, Long, C);
                      const auto Cs = Controls(B);
                      const RECT& L = Cs[1].Rect;
                      const TExpected E = Expect(B, Long, C.Captions);
                      EXPECT_LE(L.right - L.left, Limit + E.Te);
                      EXPECT_GT(L.right - L.left, Limit / 2);
                      EXPECT_GE(L.bottom - L.top, 3 * E.Y) << "several lines";
                      EXPECT_EQ(L.top, E.Vm - 2) << "taller than the icon: level with it";
                    },
                    Enter}),
            1);

  // One word wider than the limit widens the box instead.
  const std::string Word(Limit / 3, 'W');
  const TBoxCase C0{0, 0, {IDS_MB_OK}, {"OK"}, 0, 1, 1};
  EXPECT_EQ(RunBox(Word, L"Word", 0,
                   {[&](HWND B) {
                      CheckBox(B, Word, C0);
                      const auto Cs = Controls(B);
                      const TExpected E = Expect(B, Word, C0.Captions);
                      EXPECT_GT(Cs[0].Rect.right - Cs[0].Rect.left, Limit + E.Te);
                      RECT Client;
                      GetClientRect(B, &Client);
                      EXPECT_GT(Client.right, Limit + E.Te);
                    },
                    Enter}),
            1);

  // A one-line text with an icon sits lower than the icon's top.
  const TBoxCase C16{16, 32513, {IDS_MB_OK}, {"OK"}, 0, 1, 1};
  EXPECT_EQ(RunBox("Short", L"Short", 16,
                   {[&](HWND B) {
                      CheckBox(B, "Short", C16);
                      const auto Cs = Controls(B);
                      EXPECT_GT(Cs[1].Rect.top, Cs[0].Rect.top);
                    },
                    Enter}),
            1);
}

TEST(MessageBoxReal, OtherWindowsAreDisabledWhileOpenAndTimersKeepRunning) {
  HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Other, nullptr);
  bool WasDisabled = false;
  EXPECT_EQ(RunBox("Modal", L"Modal", 0, {[&](HWND) { WasDisabled = !IsWindowEnabled(Other); }, Enter}), 1);
  EXPECT_TRUE(WasDisabled);
  EXPECT_TRUE(IsWindowEnabled(Other)) << "enabled again afterwards";
  DestroyWindow(Other);
}

TEST(MessageBoxReal, CreateMessageBoxBuildsWithoutShowing) {
  auto Box = CreateMessageBox("Text", "Hidden box", 3);
  ASSERT_NE(Box, nullptr);
  EXPECT_FALSE(IsWindowVisible(Box->Handle()));
  const auto Cs = Controls(Box->Handle());
  ASSERT_EQ(Cs.size(), 4u);
  EXPECT_EQ(Cs[0].Name, "Message");
  EXPECT_EQ(Box->FindControl("Yes"), Cs[1].Control);
  EXPECT_EQ(Box->FindControl("No"), Cs[2].Control);
  EXPECT_EQ(Box->FindControl("Cancel"), Cs[3].Control);
  EXPECT_EQ(static_cast<Platform::TWinControl*>(Box->CancelButton()), Cs[3].Control) << "Esc presses Cancel";
  EXPECT_EQ(Box->ActiveControl(), Cs[1].Control) << "the first button has the focus";
  EXPECT_EQ(Box->FindControl("Image"), nullptr);
  HWND Handle = Box->Handle();
  Box.reset();
  EXPECT_FALSE(IsWindow(Handle));
}

}  // namespace
