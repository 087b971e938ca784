// The properties window: its placement rules on a table of work areas, then
// the real dialog driven from a timer inside its modal loop: layout, texts
// without conversion, placement against the main window and the system's
// work area, and every way to close it, Esc in the text area among them.
//
// DISABLED_PropertiesScreenshot is for scripts/screenshots.sh: it
// writes the dialog's screen rectangle to the file named by
// VESTREL_SHOT_READY once it is painted and keeps it up until the file named
// by VESTREL_SHOT_DONE exists (at most 60 s).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mail/VR_CharSet.h"
#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "platform/win32/Timer.h"
#include "windows/VR_Properties.h"
#include "support/Screenshot.h"

namespace {

using Platform::Application;
using Platform::FromWide;
using Platform::ToWide;
using VR_Properties::DialogPlace;
using VR_Properties::TPropertiesForm;

std::string Koi(const wchar_t* Text) { return VR_CharSet::ConvertCharSet(FromWide(Text), 1, 2); }

std::wstring WindowText(HWND W) {
  const int N = GetWindowTextLengthW(W);
  // The length leaves out the terminator that GetWindowTextW writes, hence N + 1; the string is
  // then cut to the characters really copied, none for an empty title.
  std::wstring Text(static_cast<std::size_t>(N) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(GetWindowTextW(W, Text.data(), N + 1)));
  return Text;
}

// Checks the placement as plain arithmetic, without a window. A main window at {900, 100} asks for
// x = 920, which is cut back to 1024 - 360 = 664; y = 120 needs no change. The right and lower
// limits are applied last, so a work area of 300 by 400 gives -60 and -45.
TEST(DialogPlaceTest, PlacesBesideTheMainWindowInsideTheWorkArea) {
  const SIZE Dialog{360, 440};
  struct Case {
    const char* What;
    POINT Main;
    RECT WorkArea;
    POINT Expected;
  };
  const Case Cases[] = {
      {"room everywhere: 20 right and 20 below", {100, 100}, {0, 0, 1024, 740}, {120, 120}},
      {"main window 10 above the bottom: 5 above the bottom", {100, 730}, {0, 0, 1024, 740}, {120, 740 - 5 - 440}},
      {"main window partly off the left: no margin", {-300, 100}, {0, 0, 1024, 740}, {0, 120}},
      {"main window at the left edge", {-20, 100}, {0, 0, 1024, 740}, {0, 120}},
      {"main window at the right edge: flush with it", {900, 100}, {0, 0, 1024, 740}, {1024 - 360, 120}},
      {"just fits at the right", {1024 - 380, 100}, {0, 0, 1024, 740}, {1024 - 360, 120}},
      {"main window above the top: 5 below it", {100, -50}, {0, 0, 1024, 740}, {120, 5}},
      {"15 below the top is 5 below the work area's top", {100, -15}, {0, 0, 1024, 740}, {120, 5}},
      {"a task bar at the left and the top", {0, 0}, {60, 30, 1024, 768}, {60, 35}},
      {"a task bar at the right and the bottom", {900, 700}, {0, 0, 964, 728}, {964 - 360, 728 - 5 - 440}},
      {"a work area on a monitor left of the primary", {-1200, 50}, {-1280, 0, 0, 1024}, {-1180, 70}},
      {"larger than the work area: right and bottom limits win", {0, 0}, {0, 0, 300, 400}, {300 - 360, 400 - 5 - 440}},
      {"a minimised main window's far-off corner", {-32000, -32000}, {0, 0, 1024, 740}, {0, 5}},
  };
  for (const Case& C : Cases) {
    const POINT At = DialogPlace(C.Main, Dialog, C.WorkArea);
    EXPECT_EQ(At.x, C.Expected.x) << C.What;
    EXPECT_EQ(At.y, C.Expected.y) << C.What;
  }
}

// The visible properties dialogs of this thread.
std::vector<HWND> Dialogs() {
  std::vector<HWND> Found;
  // Lists this thread's non-child windows. The lambda must not capture anything to serve as the
  // callback, so the vector travels through the LPARAM.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND W, LPARAM Out) -> BOOL {
        wchar_t Name[64];
        // Hidden windows are left out, so an empty result means that no dialog is on screen, not
        // that none exists.
        if (IsWindowVisible(W) && GetClassNameW(W, Name, 64) && std::wstring(Name) == L"TPropertiesForm")
          reinterpret_cast<std::vector<HWND>*>(Out)->push_back(W);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&Found));
  return Found;
}

// Each test gets a main window to open the dialog beside. Show runs the dialog and, inside its
// modal loop, the test's own checks.
class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes a main form only if there is none; otherwise FMain stays null and TearDown frees
    // nothing it does not own.
    if (!Application().MainForm()) FMain = &Application().CreateForm<Platform::TForm>();
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &WorkArea, 0));
  }
  void TearDown() override {
    if (FMain) Application().FreeForm(*FMain);
    EXPECT_TRUE(Dialogs().empty());
    // Looks for a form that was closed but not freed, which the check of visible windows would
    // miss.
    for (Platform::TForm* F : Application().Forms()) EXPECT_EQ(dynamic_cast<TPropertiesForm*>(F), nullptr);
  }
  void MoveMain(int X, int Y) {
    SetWindowPos(Application().MainForm()->Handle(), nullptr, X, Y, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // ShowMessageProperties(Text) with Act run once on the dialog, from a
  // timer of its modal loop, when the dialog is up and its text area has
  // the focus. A dialog that Act leaves open is closed after 5 s.
  void Show(const std::string& Text, std::function<void(TPropertiesForm& Dialog)> Act) {
    bool Ran = false;
    DWORD Acted = 0;
    Platform::TTimer Driver;
    Driver.SetInterval(20);
    // ShowMessageProperties blocks until the dialog closes, so the dialog is reached from a timer
    // that its modal loop runs. The captured locals outlive these calls, as Show does not return
    // before.
    Driver.OnTimer = [&](Platform::TTimer&) {
      const auto Open = Dialogs();
      if (Open.empty()) return;
      auto* Dialog = dynamic_cast<TPropertiesForm*>(Platform::TWinControl::FromHandle(Open.front()));
      if (!Dialog) return;
      if (!Ran) {
        if (GetFocus() != Dialog->HeadersMemo.Handle()) return;
        // Set before Act runs, so that a tick arriving while Act handles messages does not start
        // it a second time.
        Ran = true;
        Acted = GetTickCount();
        Act(*Dialog);
      } else if (GetTickCount() - Acted > 5000) {
        // The test fails here and the dialog is closed, since the modal loop would otherwise go on
        // waiting. The unsigned difference above stays right when the tick count wraps.
        ADD_FAILURE() << "the dialog stayed open";
        Dialog->SetModalResult(Platform::mrCancel);
      }
    };
    VR_Properties::ShowMessageProperties(Text);
    EXPECT_TRUE(Ran) << "the dialog never came up with the focus in its text area";
  }
  Platform::TForm* FMain = nullptr;
  RECT WorkArea{};
};

const std::string KoiSubject = Koi(L"Проверка связи");
// Ends without a line break, so it can be compared with the text area as it is. Source adds the
// blank line that ends the headers and a body that must not be shown.
const std::string Header = "From: sender@example.org\r\nSubject: " + KoiSubject +
                           "\r\nDate: Mon, 30 Mar 2026 10:15:00 +0300\r\nMessage-ID: <1@example.org>";
const std::string Source = Header + "\r\n\r\nbody line\r\n";

TEST_F(PropertiesTest, LayoutAndTextsAsReceived) {
  MoveMain(100, 100);
  Show(Source, [](TPropertiesForm& D) {
    EXPECT_EQ(D.Name, "PropertiesForm");
    // The subject's KOI8-R bytes read as Windows-1251: no conversion.
    EXPECT_EQ(WindowText(D.Handle()), ToWide(KoiSubject));
    EXPECT_NE(WindowText(D.Handle()), L"Проверка связи");
    EXPECT_EQ(WindowText(D.HeadersMemo.Handle()), ToWide(Header)) << "the header block only";

    RECT Client;
    GetClientRect(D.Handle(), &Client);
    EXPECT_EQ(Client.right, 354);
    EXPECT_EQ(Client.bottom, 414);
    const LONG_PTR Style = GetWindowLongPtrW(D.Handle(), GWL_STYLE);
    EXPECT_FALSE(Style & WS_THICKFRAME) << "fixed border";
    EXPECT_FALSE(Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(Style & WS_SYSMENU);

    // Bounds are relative to the parent, so those of the label and the text area count from the
    // sheet and not from the dialog. A null Caption is not compared.
    struct Place {
      Platform::TWinControl& Control;
      const char* Name;
      RECT Bounds;
      const wchar_t* Caption;
    };
    const Place Places[] = {
        {D.PropertiesPage, "PropertiesPage", {6, 8, 346, 374}, nullptr},
        {D.HeadersLabel, "HeadersLabel", {12, 8, 320, 24}, L"Заголовки Internet:"},
        {D.HeadersMemo, "HeadersMemo", {12, 28, 320, 323}, nullptr},
        {D.OKButton, "OKButton", {190, 383, 265, 406}, L"OK"},
        {D.CancelButton, "CancelButton", {271, 383, 346, 406}, L"Отмена"},
    };
    for (const Place& P : Places) {
      EXPECT_EQ(D.FindControl(P.Name), &P.Control) << P.Name;
      const RECT R = P.Control.BoundsRect();
      EXPECT_EQ(R.left, P.Bounds.left) << P.Name;
      EXPECT_EQ(R.top, P.Bounds.top) << P.Name;
      EXPECT_EQ(R.right, P.Bounds.right) << P.Name;
      EXPECT_EQ(R.bottom, P.Bounds.bottom) << P.Name;
      if (P.Caption) {
        EXPECT_EQ(WindowText(P.Control.Handle()), P.Caption) << P.Name;
      }
    }
    EXPECT_EQ(D.HeadersLabel.Parent(), &D.PropertiesSheet);
    EXPECT_EQ(D.HeadersMemo.Parent(), &D.PropertiesSheet);
    EXPECT_EQ(D.PropertiesPage.ActivePage(), &D.PropertiesSheet);
    EXPECT_EQ(D.PropertiesPage.PageCount(), 1);
    EXPECT_FALSE(D.PropertiesPage.TabStop());
    wchar_t Tab[64] = {};
    TCITEMW Item{};
    // The tab control copies the caption into the caller's buffer; cchTextMax tells it how much
    // room there is. A failed ASSERT would leave only this lambda, and the dialog would then be
    // closed by Show's time limit.
    Item.mask = TCIF_TEXT;
    Item.pszText = Tab;
    Item.cchTextMax = 64;
    ASSERT_TRUE(D.PropertiesPage.Perform(TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&Item)));
    EXPECT_EQ(std::wstring(Tab), L"Сведения");
    const LONG_PTR MemoStyle = GetWindowLongPtrW(D.HeadersMemo.Handle(), GWL_STYLE);
    EXPECT_TRUE(MemoStyle & ES_READONLY);
    // Compared with the whole mask: a plain test for nonzero would pass with one scroll bar only.
    EXPECT_TRUE((MemoStyle & (WS_HSCROLL | WS_VSCROLL)) == (WS_HSCROLL | WS_VSCROLL));
    EXPECT_TRUE(MemoStyle & ES_AUTOHSCROLL) << "no word wrap";
    // (The component hides the form's own accessor of the same name.)
    EXPECT_EQ(D.DefaultButton(), &D.OKButton);
    EXPECT_EQ(D.Platform::TForm::CancelButton(), &D.CancelButton);
    // Last step: an Act has to close the dialog, or Show reports a failure.
    SendMessageW(D.OKButton.Handle(), BM_CLICK, 0, 0);
  });
}

// The header block from TOP alone, the whole source, an empty subject.
TEST_F(PropertiesTest, ShowsTheHeaderBlockOfEitherKindOfText) {
  struct Case {
    const char* What;
    std::string Text;
    std::wstring Caption, Headers;
  };
  // In the last case the caption is the decoded byte 0xF0 read as Windows-1251, which gives the
  // letter р where KOI8-R means П; the text area keeps the encoded form. Without a subject the
  // title is empty.
  const Case Cases[] = {
      {"the header block from TOP", Header, ToWide(KoiSubject), ToWide(Header)},
      {"the whole source", Source, ToWide(KoiSubject), ToWide(Header)},
      {"no subject", "From: a@example.org\r\nDate: today\r\n\r\nbody\r\n", L"", L"From: a@example.org\r\nDate: today"},
      {"an encoded subject is decoded", "Subject: =?koi8-r?Q?=F0?=\r\n\r\nx", ToWide("\xF0"), L"Subject: =?koi8-r?Q?=F0?="},
  };
  for (const Case& C : Cases) {
    Show(C.Text, [&C](TPropertiesForm& D) {
      EXPECT_EQ(WindowText(D.Handle()), C.Caption) << C.What;
      EXPECT_EQ(WindowText(D.HeadersMemo.Handle()), C.Headers) << C.What;
      D.OKButton.Click();
    });
  }
}

// Where the dialog opens against the real work area, the main window moved
// to each place of the rules.
TEST_F(PropertiesTest, OpensBesideTheMainWindowInsideTheWorkArea) {
  const LONG W = WorkArea.right - WorkArea.left;
  const LONG H = WorkArea.bottom - WorkArea.top;
  ASSERT_GT(W, 600);
  ASSERT_GT(H, 500);
  // Names the edges a case compares. BottomAbove looks at the lower edge and RightEdge at the
  // right one, so the expected values need no dialog size.
  enum Check { TopLeftAt, BottomAbove, LeftEdge, RightEdge, TopBelow };
  struct Case {
    const char* What;
    POINT Main;
    Check Kind;
  };
  const Case Cases[] = {
      {"room everywhere", {WorkArea.left + 100, WorkArea.top + 100}, TopLeftAt},
      {"main window 10 above the work area's bottom", {WorkArea.left + 100, WorkArea.bottom - 10}, BottomAbove},
      {"main window partly off the left", {WorkArea.left - 150, WorkArea.top + 100}, LeftEdge},
      {"main window at the far right", {WorkArea.right - 50, WorkArea.top + 100}, RightEdge},
      {"main window above the work area", {WorkArea.left + 100, WorkArea.top - 40}, TopBelow},
  };
  for (const Case& C : Cases) {
    MoveMain(C.Main.x, C.Main.y);
    RECT Got{};
    Show(Source, [&Got](TPropertiesForm& D) {
      // The rectangle is taken here because the window is gone once Show returns.
      GetWindowRect(D.Handle(), &Got);
      D.CancelButton.Click();
    });
    switch (C.Kind) {
      case TopLeftAt:
        EXPECT_EQ(Got.left, C.Main.x + 20) << C.What;
        EXPECT_EQ(Got.top, C.Main.y + 20) << C.What;
        break;
      case BottomAbove:
        EXPECT_EQ(Got.left, C.Main.x + 20) << C.What;
        EXPECT_EQ(Got.bottom, WorkArea.bottom - 5) << C.What;
        break;
      case LeftEdge:
        EXPECT_EQ(Got.left, WorkArea.left) << C.What;
        EXPECT_EQ(Got.top, C.Main.y + 20) << C.What;
        break;
      case RightEdge:
        EXPECT_EQ(Got.right, WorkArea.right) << C.What;
        break;
      case TopBelow:
        // The main window is 40 above the work area, and 20 lower is still 20 above it, so the
        // margin of 5 below the top applies.
        EXPECT_EQ(Got.top, WorkArea.top + 5) << C.What;
        break;
    }
  }
}

TEST_F(PropertiesTest, EscInTheTextAreaAndTheButtonsCloseIt) {
  struct Case {
    const char* How;
    void (*Close)(TPropertiesForm& D);
  };
  // Keys and the close box are posted, so they pass through the modal loop like real input; a key
  // sent straight to the control would bypass that loop. The button clicks are sent and act at
  // once.
  const Case Cases[] = {
      {"Esc in the text area",
       [](TPropertiesForm& D) { PostMessageW(D.HeadersMemo.Handle(), WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
      {"OK", [](TPropertiesForm& D) { SendMessageW(D.OKButton.Handle(), BM_CLICK, 0, 0); }},
      {"Cancel", [](TPropertiesForm& D) { SendMessageW(D.CancelButton.Handle(), BM_CLICK, 0, 0); }},
      {"Enter: the default button", [](TPropertiesForm& D) {
         D.OKButton.SetFocus();
         PostMessageW(D.OKButton.Handle(), WM_KEYDOWN, VK_RETURN, 0x001C0001);
       }},
      {"close box", [](TPropertiesForm& D) { PostMessageW(D.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Case& C : Cases) {
    HWND Window = nullptr;
    Show(Source, [&](TPropertiesForm& D) {
      Window = D.Handle();
      C.Close(D);
    });
    // A hidden window would still be a window, so this shows that it was destroyed.
    EXPECT_FALSE(IsWindow(Window)) << C.How << ": freed when it closes";
    EXPECT_TRUE(Dialogs().empty()) << C.How;
  }
}

TEST_F(PropertiesTest, TheTextAreaKeepsEveryOtherKey) {
  Show(Source, [](TPropertiesForm& D) {
    for (WORD K : {WORD(VK_RETURN), WORD(VK_TAB), WORD(VK_DOWN), WORD('A'), WORD(VK_F10)}) {
      // The handler takes the key by reference and sets it to 0 to consume it, so each round
      // passes a copy and compares it with the original.
      WORD Key = K;
      D.HeadersMemoKeyDown(D.HeadersMemo, Key, 0);
      EXPECT_EQ(Key, K);
    }
    EXPECT_EQ(D.ModalResult(), Platform::mrNone) << "still open";
    WORD Esc = VK_ESCAPE;
    D.HeadersMemoKeyDown(D.HeadersMemo, Esc, 0);
    EXPECT_EQ(Esc, 0) << "consumed";
    // The handler closes the dialog by setting the modal result, so Esc also ends this test's
    // modal loop; no button is clicked.
    EXPECT_EQ(D.ModalResult(), Platform::mrCancel);
  });
}

// --- Screenshot --------------------------------------------------------------------

TEST(DISABLED_PropertiesScreenshot, Show) {
  // googletest skips a test with the DISABLED_ prefix unless told to run such tests; this check
  // guards a run without the script.
  ASSERT_TRUE(TestShot::Requested()) << "run through scripts/screenshots.sh";
  Application().SetTitle("Vestrel 1.7");
  Platform::TForm& Main = Application().CreateForm<Platform::TForm>();
  SetWindowPos(Main.Handle(), nullptr, 40, 40, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
  // Folded header lines and an encoded sender show that the text area prints the headers as they
  // came. The subject is written in Windows-1251, so the title can be read.
  const std::string Text =
      "Return-Path: <maria@example.org>\r\n"
      "Received: from mail.example.org\r\n"
      "\tby pop.example.net with ESMTP id 4711;\r\n"
      "\tMon, 30 Mar 2026 10:15:02 +0300\r\n"
      "From: =?windows-1251?B?zODw6P8g0eXw4+Xl4u3g?=\r\n"
      "\t<maria@example.org>\r\n"
      "To: ivan@example.net\r\n"
      "Subject: " + FromWide(L"Отчёт о проверке почты") + "\r\n"
      "Date: Mon, 30 Mar 2026 10:15:00 +0300\r\n"
      "Message-ID: <20260330101500.4711@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=windows-1251\r\n"
      "Content-Transfer-Encoding: 8bit\r\n"
      "\r\n"
      "body\r\n";
  TestShot::TTicks Ticks;
  Platform::TTimer Shot;
  Shot.SetInterval(25);
  Shot.OnTimer = [&](Platform::TTimer& T) {
    const auto Open = Dialogs();
    if (Open.empty()) return;
    HWND D = Open.front();
    if (Ticks.Step(D)) {
      // Stopped before the click, so that no further tick meets the dialog while it closes.
      T.SetEnabled(false);
      if (auto* Form = dynamic_cast<TPropertiesForm*>(Platform::TWinControl::FromHandle(D))) Form->OKButton.Click();
    }
  };
  VR_Properties::ShowMessageProperties(Text);
  // Reached only after the dialog has closed, so the main form it was placed against lives as long
  // as the dialog does.
  Application().FreeForm(Main);
}

}  // namespace
