// Our windowing layer on real windows (under Xvfb): modal loops, buttons,
// keyboard handling, free on close, menus, timers, error routing, and the
// code page 1251 conversion at the Win32 boundary.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/win32/Application.h"
#include "platform/win32/ComCtrls.h"
#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Menus.h"
#include "platform/win32/StdCtrls.h"
#include "platform/win32/Text.h"
#include "platform/win32/Timer.h"

using namespace Platform;

namespace {

// Texts of the program are code page 1251 bytes; the source is UTF-8.
std::string T(const wchar_t* Text) { return FromWide(Text); }

// Runs Action once from the message loop after Delay ms (a one-shot timer).
class TLater {
 public:
  // The handler captures this, so the object must stay where it was built until the timer has
  // fired. It needs a running message loop: the tests declare it before ShowModal, Popup or a
  // pump, whose loop delivers the tick.
  TLater(unsigned Delay, std::function<void()> Action) : FAction(std::move(Action)) {
    FTimer.SetInterval(Delay);
    FTimer.OnTimer = [this](TTimer& T) {
      // Switched off before the action runs: a Win32 timer repeats, and an action that dispatches
      // messages itself would otherwise be entered again.
      T.SetEnabled(false);
      FAction();
    };
  }

 private:
  std::function<void()> FAction;
  // Declared after FAction, so it is destroyed first and its handler cannot find the function
  // already gone.
  TTimer FTimer;
};

// Runs one step per tick of a timer once the form has the keyboard focus
// (activation comes a little after the window shows).
class TSteps {
 public:
  // Form is held by reference and has to outlive this object. Each tick runs at most one step, so
  // what a step posts is handled before the next step looks at the outcome: posted messages leave
  // the queue ahead of timer messages.
  TSteps(TForm& Form, std::vector<std::function<void()>> Steps) : FForm(Form), FSteps(std::move(Steps)) {
    FTimer.SetInterval(20);
    FTimer.OnTimer = [this](TTimer& T) {
      HWND F = GetFocus();
      // The focus may be on a control deep inside the form, so its top-level ancestor is compared.
      // A tick without the focus is skipped without using up a step.
      if (!F || GetAncestor(F, GA_ROOT) != FForm.Handle()) return;
      // FNext moves on before the step is called, so a step that runs a message loop of its own is
      // not started twice.
      if (FNext < FSteps.size()) FSteps[FNext++]();
      if (FNext == FSteps.size()) T.SetEnabled(false);
    };
  }

 private:
  TForm& FForm;
  std::vector<std::function<void()>> FSteps;
  std::size_t FNext = 0;
  TTimer FTimer;
};

// Dispatches messages until Done() or the time is up.
bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 5000) {
  const DWORD Start = GetTickCount();
  while (!Done()) {
    // The unsigned subtraction stays right when the tick count wraps around to zero. Done() is
    // asked first, so a condition that already holds returns true without dispatching anything.
    if (GetTickCount() - Start > TimeoutMs) return false;
    Application().ProcessMessages();
    // Sleeps until a message arrives, but 20 ms at most, so Done() and the time limit are looked
    // at again even when the queue stays empty.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

// The dialog most tests share: two edits, a check box nested in a group box, a default and a
// cancel button. The controls are members with initializers, so they all exist before the
// constructor body places and links them.
class TTestDialog : public TForm {
 public:
  TTestDialog() : TForm(TBorderStyle::Dialog, L"TTestDialog") {
    SetCaption(T(L"Диалог"));
    SetClientSize(300, 120);
    // The label cannot take the focus itself; its accelerator, the letter after the ampersand in
    // the caption, goes to this edit.
    NameLabel.FocusControl = &PasswordEdit;
    NameLabel.SetBounds(8, 10, 80, 13);
    NameEdit.SetBounds(100, 8, 100, 21);
    PasswordEdit.SetBounds(100, 34, 100, 21);
    Group.SetBounds(8, 60, 200, 50);
    InGroupCheck.SetBounds(8, 20, 150, 16);
    OKButton.SetBounds(210, 8, 75, 23);
    // A click stores this value as the form's modal result, which ends ShowModal; no OnClick
    // handler is needed to close the dialog.
    OKButton.ModalResult = mrOk;
    OKButton.SetDefault(true);
    CancelButton.SetBounds(210, 36, 75, 23);
    CancelButton.ModalResult = mrCancel;
    CancelButton.SetCancel(true);
    CenterOnScreen();
  }
  // The declaration order is the creation order and with it the Tab order, which the Tab test
  // spells out. Moving a member here changes that test's result.
  TLabel NameLabel{*this, T(L"&Пароль:")};
  TEdit NameEdit{*this};
  TEdit PasswordEdit{*this};
  TGroupBox Group{*this, T(L" Группа ")};
  TCheckBox InGroupCheck{Group, T(L"&Галочка")};
  TButton OKButton{*this, "OK"};
  TButton CancelButton{*this, T(L"Отмена")};
};

// Posts the key instead of sending it, because the dialog keys (Enter, Esc, Tab) are handled by
// the message loop, and a sent message would go past it straight to the window procedure.
void PostKey(HWND Window, WPARAM Key) {
  PostMessageW(Window, WM_KEYDOWN, Key, 1);
  // The lParam of a key release has the two top bits set (key was down, key is going up) and a
  // repeat count of 1 in the low word.
  PostMessageW(Window, WM_KEYUP, Key, static_cast<LPARAM>(0xC0000001u));
}

}  // namespace

TEST(WindowsLayer, ModalFormEndsWithTheResultSetByATimer) {
  TTestDialog Dialog;
  bool WasVisible = false, OthersDisabled = false;
  TForm Other;
  Other.Show();
  // ShowModal blocks the test, so the state during the modal loop can only be looked at from a
  // timer that this loop dispatches. The results are kept in locals and checked after the call.
  TLater End(50, [&] {
    WasVisible = IsWindowVisible(Dialog.Handle()) != FALSE;
    OthersDisabled = !IsWindowEnabled(Other.Handle());
    Dialog.SetModalResult(mrRetry);
  });
  EXPECT_EQ(Dialog.ShowModal(), mrRetry);
  EXPECT_TRUE(WasVisible);
  EXPECT_TRUE(OthersDisabled);
  // The end of the loop hides the dialog but keeps its window, so the handle can still be asked.
  // The other form must be enabled again.
  EXPECT_FALSE(IsWindowVisible(Dialog.Handle()));
  EXPECT_TRUE(IsWindowEnabled(Other.Handle()));
  EXPECT_FALSE(Dialog.Modal());
}

TEST(WindowsLayer, ButtonClickSetsTheModalResultThenRunsOnClick) {
  TTestDialog Dialog;
  Dialog.Show();
  std::vector<int> Seen;
  // The handler reads the result while the click is being handled: it must already be mrOk, which
  // lets a handler replace the button's value with another one.
  Dialog.OKButton.OnClick = [&](TWinControl& Sender) {
    EXPECT_EQ(&Sender, &Dialog.OKButton);
    Seen.push_back(Dialog.ModalResult());
  };
  // SendMessageW returns after the click has been handled, so Seen can be checked without running
  // a loop.
  SendMessageW(Dialog.OKButton.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Seen, std::vector<int>{mrOk});
}

// Enter clicks the focused push button, else the default button; Esc the
// cancel button. The keys come through the queue, as typed keys do.
TEST(WindowsLayer, EnterAndEscClickTheDialogButtons) {
  struct TCase {
    const char* Focus;
    WPARAM Key;
    int Result;
    const char* Clicked;
  } Cases[] = {
      {"NameEdit", VK_RETURN, mrOk, "OK"},
      {"NameEdit", VK_ESCAPE, mrCancel, "Cancel"},
      {"CancelButton", VK_RETURN, mrCancel, "Cancel"},
      {"InGroupCheck", VK_RETURN, mrOk, "OK"},
  };
  // Each case gets a fresh dialog, as ShowModal leaves a result and a focus behind. For example,
  // Enter on the check box gives mrOk through the OK button, since a check box is no push button,
  // while Enter on the Cancel button clicks that button itself.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Focus) + " " + std::to_string(C.Key));
    TTestDialog Dialog;
    // FindControl looks the controls up by these names, which must match the Focus strings of the
    // table.
    Dialog.NameEdit.Name = "NameEdit";
    Dialog.CancelButton.Name = "CancelButton";
    Dialog.InGroupCheck.Name = "InGroupCheck";
    std::string Clicked;
    // The names are appended, not assigned, so a button clicked twice shows up as "OKOK" and fails
    // the comparison.
    Dialog.OKButton.OnClick = [&](TWinControl&) { Clicked += "OK"; };
    Dialog.CancelButton.OnClick = [&](TWinControl&) { Clicked += "Cancel"; };
    Dialog.SetActiveControl(Dialog.FindControl(C.Focus));
    HWND Focused = nullptr;
    bool OKLooksDefault = false, CancelLooksDefault = false;
    // The low four bits of a button's style hold its type, which is a number and not a set of
    // flags, so it is masked out and compared as a whole.
    auto LooksDefault = [](const TButton& B) { return (GetWindowLongPtrW(B.Handle(), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON; };
    // The looks are read in the same step as the focus and before the key is posted, because they
    // follow the focus and the key ends the dialog.
    TSteps Press(Dialog, {[&] {
                   Focused = GetFocus();
                   OKLooksDefault = LooksDefault(Dialog.OKButton);
                   CancelLooksDefault = LooksDefault(Dialog.CancelButton);
                   PostKey(Focused, C.Key);
                 }});
    EXPECT_EQ(Dialog.ShowModal(), C.Result);
    EXPECT_EQ(Focused, Dialog.FindControl(C.Focus)->Handle());
    EXPECT_EQ(Clicked, C.Clicked);
    // A focused push button is drawn as the default one instead of OK.
    const bool OnCancel = std::string(C.Focus) == "CancelButton";
    EXPECT_EQ(OKLooksDefault, !OnCancel);
    EXPECT_EQ(CancelLooksDefault, OnCancel);
  }
}

// A multi-line edit asks for Enter itself: it gets it instead of the
// default button. Its OnKeyDown sees Enter and Esc first and can consume
// them (Esc here, so it reaches neither the memo nor the cancel button).
TEST(WindowsLayer, MemoKeepsEnterAndItsOnKeyDownSeesKeysFirst) {
  TTestDialog Dialog;
  TMemo Memo(Dialog);
  Memo.SetBounds(8, 60, 100, 40);
  std::vector<WORD> Keys;
  // Key comes by reference: the value left in it is what the layer goes on with, and zero means
  // the key is used up.
  Memo.OnKeyDown = [&](TWinControl&, WORD& Key, TShiftState) {
    Keys.push_back(Key);
    if (Key == VK_ESCAPE) {
      Key = 0;
      // mrAbort belongs to neither button, so the result proves that the handler ended the dialog
      // and not a click on OK or Cancel.
      Dialog.SetModalResult(mrAbort);
    }
  };
  int Clicks = 0;
  Dialog.OKButton.OnClick = [&](TWinControl&) { ++Clicks; };
  Dialog.CancelButton.OnClick = [&](TWinControl&) { ++Clicks; };
  Dialog.SetActiveControl(&Memo);
  // The keys go to the memo's own handle, Enter well before Esc, because Esc ends the dialog and
  // an Enter still to come would be lost.
  TLater Enter(50, [&] { PostKey(Memo.Handle(), VK_RETURN); });
  TLater Esc(150, [&] { PostKey(Memo.Handle(), VK_ESCAPE); });
  EXPECT_EQ(Dialog.ShowModal(), mrAbort);
  EXPECT_EQ(Keys, (std::vector<WORD>{VK_RETURN, VK_ESCAPE}));
  // The line break shows that Enter was typed into the memo; a text still empty would mean the key
  // had gone elsewhere.
  EXPECT_EQ(Memo.Text(), "\r\n");
  EXPECT_EQ(Clicks, 0);
}

TEST(WindowsLayer, CloseBoxOfAModalFormGivesCancelAfterOnClose) {
  TTestDialog Dialog;
  std::vector<std::string> Events;
  Dialog.OnShow = [&](TForm&) { Events.push_back("show"); };
  Dialog.OnClose = [&](TForm& F, TCloseAction& Action) {
    Events.push_back("close " + std::to_string(F.ModalResult()));
    // The action arrives preset to Hide, so a handler that leaves it alone gets a hidden form.
    EXPECT_EQ(Action, TCloseAction::Hide);
  };
  Dialog.OnHide = [&](TForm&) { Events.push_back("hide"); };
  // The same system command that the close box produces, posted so that the modal loop picks it
  // up.
  TLater Close(50, [&] { PostMessageW(Dialog.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(Dialog.ShowModal(), mrCancel);
  // The 2 is mrCancel: the result is already set when OnClose runs, and the form hides only after
  // OnClose has agreed.
  EXPECT_EQ(Events, (std::vector<std::string>{"show", "close 2", "hide"}));
}

TEST(WindowsLayer, OnCloseWithActionNoneKeepsAModalFormOpen) {
  TTestDialog Dialog;
  int Closes = 0;
  Dialog.OnClose = [&](TForm&, TCloseAction& Action) {
    // None refuses the first close, so ShowModal must keep running until the second timer.
    if (++Closes == 1) Action = TCloseAction::None;
  };
  TLater First(30, [&] { Dialog.Close(); });
  TLater Second(150, [&] { Dialog.SetModalResult(mrYes); });
  EXPECT_EQ(Dialog.ShowModal(), mrYes);
  // Setting a modal result also goes through OnClose: Close() is the first call and
  // SetModalResult(mrYes) the second, which keeps the Hide action and ends the loop.
  EXPECT_EQ(Closes, 2);
}

TEST(WindowsLayer, KeyFilterPasswordCharAndLengthLimitOfAnEdit) {
  TTestDialog Dialog;
  Dialog.Show();
  TEdit& Edit = Dialog.NameEdit;
  std::string SeenKeys;
  Edit.OnKeyPress = [&](TWinControl&, char& Key) {
    SeenKeys += Key;
    // Digits and backspace (8) pass; a key set to zero is dropped before the edit sees it.
    if (!((Key >= '0' && Key <= '9') || Key == 8)) Key = 0;
  };
  Edit.SetMaxLength(3);
  // The text grows like this: "1", a dropped, "12", backspace back to "1", "13", the letter and
  // the minus dropped, "134". The 5 passes the filter but meets the limit of three characters, so
  // it is in SeenKeys and not in the text.
  for (wchar_t C : std::wstring(L"1a2\b3Я-45")) SendMessageW(Edit.Handle(), WM_CHAR, C, 1);
  EXPECT_EQ(Edit.Text(), "134");
  // The filter sees the typed character as its code page 1251 byte.
  EXPECT_EQ(SeenKeys, "1a2\b3\xDF-45");
  // The limit is for typing only.
  Edit.SetText("123456");
  EXPECT_EQ(Edit.Text(), "123456");

  Dialog.PasswordEdit.SetPasswordChar('*');
  EXPECT_EQ(Dialog.PasswordEdit.Perform(EM_GETPASSWORDCHAR), L'*');
  Dialog.PasswordEdit.SetText(T(L"секрет"));
  // Text() gives the real text as code page 1251 bytes; the password character changes only what
  // is drawn.
  EXPECT_EQ(Dialog.PasswordEdit.Text(), "\xF1\xE5\xEA\xF0\xE5\xF2");
}

namespace {
// Reports its own destruction through a bool of the caller, which must outlive the form. The test
// can then learn of the delete without touching the form.
class TFlagForm : public TForm {
 public:
  explicit TFlagForm(bool& Destroyed) : FDestroyed(Destroyed) {}
  ~TFlagForm() override { FDestroyed = true; }

 private:
  bool& FDestroyed;
};
}  // namespace

TEST(WindowsLayer, FreeOnCloseDeletesTheFormOnTheNextLoopTurn) {
  // There must be a main form before the viewer is created; the last check of the test
  // dereferences it.
  if (!Application().MainForm()) Application().CreateForm<TForm>();
  bool Destroyed = false;
  TFlagForm& Viewer = Application().CreateForm<TFlagForm>(Destroyed);
  Viewer.OnClose = [&](TForm& F, TCloseAction& Action) {
    Action = TCloseAction::Free;
    // Still whole inside its own handler.
    EXPECT_FALSE(Destroyed);
    EXPECT_EQ(&F, &Viewer);
  };
  Viewer.Show();
  PostMessageW(Viewer.Handle(), WM_CLOSE, 0, 0);
  // Looks for the form by address in the application's list, so the pointer itself is never
  // followed.
  const auto Listed = [&] {
    const auto& Forms = Application().Forms();
    return std::find(Forms.begin(), Forms.end(), static_cast<TForm*>(&Viewer)) != Forms.end();
  };
  // One turn dispatches the close; the delete comes on a later turn.
  MSG M;
  while (!PeekMessageW(&M, Viewer.Handle(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) Sleep(1);
  // The filtered PeekMessageW took just the WM_CLOSE and left the rest of the queue alone.
  // Dispatching this one message shows the state between the close and the delete: hidden, but
  // still alive and listed.
  DispatchMessageW(&M);
  EXPECT_FALSE(Destroyed);
  EXPECT_TRUE(Listed());
  EXPECT_FALSE(IsWindowVisible(Viewer.Handle()));
  // From here on Viewer refers to a deleted form and may not be used.
  EXPECT_TRUE(PumpUntil([&] { return Destroyed; }));
  EXPECT_FALSE(Application().OwnsForm(*Application().MainForm()) && Destroyed && Listed());
}

TEST(WindowsLayer, AcceleratorsFocusTheLabelsControlAndToggleACheckBox) {
  TTestDialog Dialog;
  int Toggles = 0;
  Dialog.InGroupCheck.OnClick = [&](TWinControl&) { ++Toggles; };
  HWND AfterLabel = nullptr, AfterCheck = nullptr;
  // Bit 29 of lParam says that Alt is held. The character is posted to the focused window, as a
  // typed one would be, so that the message loop can look for its accelerator.
  auto Alt = [](wchar_t C) { PostMessageW(GetFocus(), WM_SYSCHAR, C, 1 << 29); };
  // Accelerators match in either case: the small letter finds the label's capital. Each result is
  // read one step later, after the loop has handled the posted character. The group box caption
  // has no ampersand, so the last letter belongs to the check box alone.
  TSteps Steps(Dialog, {[&] {
                          Alt(L'п');
                          Alt(L'Ы');  // nobody's accelerator
                        },
                        [&] {
                          AfterLabel = GetFocus();
                          Alt(L'Г');
                        },
                        [&] {
                          AfterCheck = GetFocus();
                          Dialog.SetModalResult(mrOk);
                        }});
  Dialog.ShowModal();
  EXPECT_EQ(AfterLabel, Dialog.PasswordEdit.Handle());
  EXPECT_EQ(AfterCheck, Dialog.InGroupCheck.Handle());
  // One accelerator both focuses the check box and clicks it, and raises OnClick once.
  EXPECT_EQ(Toggles, 1);
  EXPECT_TRUE(Dialog.InGroupCheck.Checked());
}

TEST(WindowsLayer, TabWalksTheControlsInCreationOrderIntoGroupBoxes) {
  TTestDialog Dialog;
  std::vector<HWND> Order;
  // Notes where the focus is before moving it, so each entry shows the effect of the Tab before
  // it.
  auto Tab = [&] {
    Order.push_back(GetFocus());
    PostKey(GetFocus(), VK_TAB);
  };
  // Five Tabs and a last look give six entries; the sixth must be the first edit again, as the
  // walk wraps around. The group box is no stop itself, but the check box inside comes at the
  // group's place, between the second edit and OK.
  TSteps Steps(Dialog, {Tab, Tab, Tab, Tab, Tab, [&] {
                          Order.push_back(GetFocus());
                          Dialog.SetModalResult(mrOk);
                        }});
  Dialog.ShowModal();
  EXPECT_EQ(Order, (std::vector<HWND>{Dialog.NameEdit.Handle(), Dialog.PasswordEdit.Handle(),
                                      Dialog.InGroupCheck.Handle(), Dialog.OKButton.Handle(),
                                      Dialog.CancelButton.Handle(), Dialog.NameEdit.Handle()}));
}

TEST(WindowsLayer, CheckBoxRaisesOnClickOnEveryChangeOfState) {
  TTestDialog Dialog;
  Dialog.Show();
  std::vector<bool> States;
  Dialog.InGroupCheck.OnClick = [&](TWinControl&) { States.push_back(Dialog.InGroupCheck.Checked()); };
  Dialog.InGroupCheck.SetChecked(false);  // no change
  Dialog.InGroupCheck.SetChecked(true);
  Dialog.InGroupCheck.SetChecked(true);  // no change
  SendMessageW(Dialog.InGroupCheck.Handle(), BM_CLICK, 0, 0);
  // Four actions, two events: the first SetChecked(true) turns the box on and the click turns it
  // off. The handler already reads the new state.
  EXPECT_EQ(States, (std::vector<bool>{true, false}));
}

TEST(WindowsLayer, ScrollBarScrollEventSeesThePositionBeforeTheBarMoves) {
  TTestDialog Dialog;
  TScrollBar Bar(Dialog, TScrollBarKind::Vertical);
  Bar.SetBounds(250, 70, 15, 17);
  Bar.SetRange(0, 119);
  std::vector<std::string> Events;
  Bar.OnChange = [&](TWinControl&) { Events.push_back("change " + std::to_string(Bar.Position())); };
  Bar.SetPosition(115);
  Bar.SetPosition(500);  // limited to the range
  Bar.SetPosition(119);  // no change
  // Pos holds the position the bar is about to take, and what the handler leaves there is used
  // instead.
  Bar.OnScroll = [&](TWinControl&, TScrollCode Code, int& Pos) {
    Events.push_back("scroll " + std::to_string(static_cast<int>(Code)) + " " + std::to_string(Pos));
    if (Code == TScrollCode::LineUp) Pos = 69;  // the owner decides
  };
  auto Scroll = [&](WORD Code) {
    // A scroll bar control tells its parent about scrolling, with its own handle in lParam, so the
    // message is sent to the dialog and not to the bar.
    SendMessageW(Dialog.Handle(), WM_VSCROLL, MAKEWPARAM(Code, 0), reinterpret_cast<LPARAM>(Bar.Handle()));
  };
  Scroll(SB_LINEUP);
  Scroll(SB_LINEDOWN);
  Scroll(SB_ENDSCROLL);
  // From 119 a line up proposes 118; the handler turns it into 69, so OnChange reports 69. A line
  // down then proposes 70 and is left alone. The end of scrolling (8) reports 70 and moves
  // nothing, so no change follows.
  EXPECT_EQ(Events, (std::vector<std::string>{"change 115", "change 119", "scroll 0 118", "change 69",
                                              "scroll 1 70", "change 70", "scroll 8 70"}));
  SCROLLINFO Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = SIF_POS | SIF_RANGE;
  // Asks the Windows control itself, to see that it agrees with the position the layer reports.
  GetScrollInfo(Bar.Handle(), SB_CTL, &Info);
  EXPECT_EQ(Info.nPos, 70);
  EXPECT_EQ(Info.nMax, 119);
}

TEST(WindowsLayer, TrackBarRaisesOnChangeOnlyForTheUsersMoves) {
  TTestDialog Dialog;
  TTrackBar Bar(Dialog);
  Bar.SetBounds(8, 60, 90, 18);
  Bar.SetRange(1, 20);
  int Changes = 0;
  Bar.OnChange = [&](TWinControl&) { ++Changes; };
  // A position set by the program raises no event, unlike that of the scroll bar above.
  Bar.SetPosition(4);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Bar.Position(), 4);
  // A key moves it as the user would.
  Dialog.Show();
  SendMessageW(Bar.Handle(), WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(Bar.Position(), 5);
  EXPECT_EQ(Changes, 1);
}

TEST(WindowsLayer, PageControlShowsOnlyTheActivePage) {
  TTestDialog Dialog;
  TPageControl Pages(Dialog);
  Pages.SetBounds(6, 8, 200, 100);
  TTabSheet First(Pages, T(L"Сведения"));
  TTabSheet Second(Pages, T(L"Ещё"));
  TLabel OnFirst(First, T(L"Заголовки:"));
  OnFirst.SetBounds(12, 8, 100, 16);
  Dialog.Show();
  // The first sheet becomes the active page without being asked to.
  EXPECT_EQ(Pages.ActivePage(), &First);
  // IsWindowVisible is true only when all parents are visible too, so the label answers for the
  // page it lies on.
  EXPECT_TRUE(IsWindowVisible(OnFirst.Handle()));
  EXPECT_FALSE(IsWindowVisible(Second.Handle()));
  EXPECT_EQ(OnFirst.Left(), 12);
  Pages.SetActivePage(&Second);
  EXPECT_FALSE(IsWindowVisible(OnFirst.Handle()));
  EXPECT_TRUE(IsWindowVisible(Second.Handle()));
  wchar_t Text[32] = {};
  TCITEMW Item{};
  Item.mask = TCIF_TEXT;
  Item.pszText = Text;
  Item.cchTextMax = 32;
  // Reads the tab's caption back from the control as wide text, which shows that the code page
  // 1251 string was converted on its way in.
  SendMessageW(Pages.Handle(), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&Item));
  EXPECT_EQ(std::wstring(Text), L"Сведения");
}

TEST(WindowsLayer, AlignedControlsFillTheClientArea) {
  TForm Form;
  TMemo Memo(Form);
  TLabel Bottom(Form, T(L"Сообщений: 0"));
  Bottom.SetBounds(0, 0, 10, 19);
  Bottom.SetAlign(TAlign::Bottom);
  Memo.SetAlign(TAlign::Client);
  // Resizing the form lays its controls out again: the label keeps its height of 19 at the bottom
  // edge, so it starts at 466 - 19 = 447, and the memo gets the 447 above it.
  Form.SetClientSize(620, 466);
  EXPECT_EQ(Memo.Width(), 620);
  EXPECT_EQ(Memo.Height(), 466 - 19);
  EXPECT_EQ(Bottom.Top(), 466 - 19);
  // Hiding an aligned control gives its space to the others at once, without a resize.
  Bottom.SetVisible(false);
  EXPECT_EQ(Memo.Height(), 466);
}

TEST(WindowsLayer, ImageShowsItsIconAtTheIconsSize) {
  TTestDialog Dialog;
  TImage Image(Dialog);
  // Icons loaded with a null instance are shared by the system and must not be destroyed. CopyIcon
  // below makes a separate one with a handle of its own, which does need an owner.
  HICON Icon = LoadIconW(nullptr, IDI_QUESTION);
  Image.SetAutoSize(true);
  Image.SetIcon(Icon);
  EXPECT_EQ(Image.Icon(), Icon);
  EXPECT_EQ(Image.Width(), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(Image.Height(), GetSystemMetrics(SM_CYICON));
  // An icon handed over is the image's to destroy; a shared one is not.
  Image.SetIcon(TUniqueIcon(CopyIcon(Icon)));
  EXPECT_NE(Image.Icon(), Icon);
}

namespace {
// A form with a small menu for the tests. The pointers refer to the items that Add returned; the
// form does not delete them.
struct TMenuForm : TForm {
  TMenuForm() {
    FileMenu = &Menu.Add(T(L"&Файл"));
    FileMenu->Hint = T(L"Команды");
    Open = &FileMenu->Add(T(L"&Открыть"));
    Open->Hint = T(L"Открытие");
    Separator = &FileMenu->Add("-");
    // A hint of one space differs from an empty one, so the hint test can tell the separator from
    // the closed menu.
    Separator->Hint = " ";
    Hidden = &FileMenu->Add("");
    Hidden->SetVisible(false);
    for (int I = 0; I < 3; ++I) {
      Radio[I] = &FileMenu->Add(T(L"Вариант ") + std::to_string(I));
      Radio[I]->SetRadioItem(true);
      // Items of one group exclude each other: checking one clears the mark of the others.
      Radio[I]->SetGroupIndex(1);
      Radio[I]->Tag = I;
    }
    SetMenu(&Menu);
  }
  TMainMenu Menu;
  TMenuItem *FileMenu, *Open, *Separator, *Hidden, *Radio[3];
};

// The item must have a parent and be present in its menu: for an unknown id GetMenuState returns
// -1, in which every flag looks set.
UINT StateOf(const TMenuItem& Item) { return GetMenuState(Item.Parent()->Handle(), Item.Command(), MF_BYCOMMAND); }
}  // namespace

TEST(WindowsLayer, MainMenuItemsCommandsStatesAndHints) {
  TMenuForm Form;
  Form.Show();
  EXPECT_EQ(GetMenu(Form.Handle()), Form.Menu.Handle());
  EXPECT_EQ(GetSubMenu(Form.Menu.Handle(), 0), Form.FileMenu->Handle());
  // The invisible item is left out.
  EXPECT_EQ(GetMenuItemCount(Form.FileMenu->Handle()), 5);
  EXPECT_NE(StateOf(*Form.Separator) & MF_SEPARATOR, 0u);

  int Opens = 0;
  Form.Open->OnClick = [&](TMenuItem& Sender) {
    EXPECT_EQ(&Sender, Form.Open);
    ++Opens;
  };
  // The command id is the low word of wParam; a high word of zero marks a menu as the source.
  SendMessageW(Form.Handle(), WM_COMMAND, Form.Open->Command(), 0);
  EXPECT_EQ(Opens, 1);
  Form.Open->SetEnabled(false);
  EXPECT_NE(StateOf(*Form.Open) & MF_GRAYED, 0u);
  // A disabled item must ignore both ways of clicking it, so the count stays at 1.
  SendMessageW(Form.Handle(), WM_COMMAND, Form.Open->Command(), 0);
  Form.Open->Click();
  EXPECT_EQ(Opens, 1);

  Form.Radio[1]->SetChecked(true);
  Form.Radio[2]->SetChecked(true);
  EXPECT_FALSE(Form.Radio[1]->Checked());
  EXPECT_EQ(StateOf(*Form.Radio[1]) & MF_CHECKED, 0u);
  EXPECT_NE(StateOf(*Form.Radio[2]) & MF_CHECKED, 0u);
  MENUITEMINFOW Info{};
  Info.cbSize = sizeof(Info);
  Info.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(Form.FileMenu->Handle(), Form.Radio[2]->Command(), FALSE, &Info);
  EXPECT_NE(Info.fType & MFT_RADIOCHECK, 0u);

  Form.Open->SetDefault(true);
  // Open was disabled above, and without GMDI_USEDISABLED the search would pass over it.
  EXPECT_EQ(GetMenuDefaultItem(Form.FileMenu->Handle(), FALSE, GMDI_USEDISABLED), static_cast<UINT>(Form.Open->Command()));

  // The submenu's opening handler runs when it opens.
  int Openings = 0;
  Form.FileMenu->OnClick = [&](TMenuItem&) { ++Openings; };
  SendMessageW(Form.Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(Form.FileMenu->Handle()), 0);
  EXPECT_EQ(Openings, 1);

  std::vector<std::string> Hints;
  // The application object outlives the test while the handler captures a local, so the handler is
  // taken off again below.
  Application().OnHint = [&](TApplication& A) { Hints.push_back(A.Hint()); };
  auto Select = [&](UINT Id, UINT Flags, HMENU Menu) {
    SendMessageW(Form.Handle(), WM_MENUSELECT, MAKEWPARAM(Id, Flags), reinterpret_cast<LPARAM>(Menu));
  };
  // For an item with a submenu, the low word is its position in the menu given by lParam and not a
  // command id.
  Select(0, MF_POPUP, Form.Menu.Handle());
  Select(Form.Open->Command(), 0, Form.FileMenu->Handle());
  Select(Form.Open->Command(), 0, Form.FileMenu->Handle());  // unchanged: no event
  Select(Form.Separator->Command(), MF_SEPARATOR, Form.FileMenu->Handle());
  // Flags of 0xFFFF with a null menu say that the menu has closed, which clears the hint.
  Select(0, 0xFFFF, nullptr);
  Application().OnHint = nullptr;
  EXPECT_EQ(Hints, (std::vector<std::string>{T(L"Команды"), T(L"Открытие"), " ", ""}));
}

TEST(WindowsLayer, PopupMenuRunsOnPopupAndTheChosenItem) {
  TForm Form;
  Form.Show();
  TPopupMenu Menu;
  TMenuItem& First = Menu.Add(T(L"&Первый"));
  TMenuItem& Second = Menu.Add(T(L"&Второй"));
  std::vector<std::string> Events;
  Menu.OnPopup = [&](TPopupMenu&) {
    Events.push_back("popup");
    First.SetEnabled(false);  // the opening handler sets the states
  };
  First.OnClick = [&](TMenuItem&) { Events.push_back("first"); };
  Second.OnClick = [&](TMenuItem&) { Events.push_back("second"); };
  // The menu runs a loop of its own: a timer ends it from the inside.
  TLater Close(100, [] { EndMenu(); });
  // Popup returns when the menu has closed. EndMenu chooses nothing, so neither item's handler may
  // run.
  Menu.Popup(100, 100, Form.Handle());
  EXPECT_EQ(Events, std::vector<std::string>{"popup"});
  EXPECT_NE(GetMenuState(Menu.Handle(), First.Command(), MF_BYCOMMAND) & MF_GRAYED, 0u);
}

namespace Custom {
// Carries its own class name through TNamedError; a plain standard exception such as out_of_range
// below is reported by its type name without the namespace.
struct EMine : std::runtime_error, TNamedError {
  EMine() : std::runtime_error(T(L"Ошибка")) {}
  const char* ClassName() const noexcept override { return "EMine"; }
};
}  // namespace Custom

TEST(WindowsLayer, ErrorsFromHandlersReachOnExceptionWithTheirTypeName) {
  TTestDialog Dialog;
  Dialog.Show();
  std::vector<std::string> Seen;
  Application().OnException = [&](const std::exception& E) {
    Seen.push_back(std::string(E.what()) + "/" + ExceptionClassName(E));
  };
  Dialog.OKButton.OnClick = [](TWinControl&) { throw Custom::EMine(); };
  // The exception must not come out of SendMessageW: the layer catches it and passes it to
  // OnException, and the test simply goes on.
  SendMessageW(Dialog.OKButton.Handle(), BM_CLICK, 0, 0);
  Dialog.OKButton.OnClick = [](TWinControl&) { throw EAbort(); };  // silent
  SendMessageW(Dialog.OKButton.Handle(), BM_CLICK, 0, 0);
  TTimer Timer;
  Timer.SetInterval(10);
  Timer.OnTimer = [](TTimer& T) {
    // Switched off before the throw, as nothing after it runs; a second tick would add another
    // entry to Seen.
    T.SetEnabled(false);
    throw std::out_of_range("index");
  };
  EXPECT_TRUE(PumpUntil([&] { return Seen.size() == 2; }));
  Application().OnException = nullptr;
  EXPECT_EQ(Seen, (std::vector<std::string>{"\xCE\xF8\xE8\xE1\xEA\xE0/EMine", "index/out_of_range"}));
}

// The hook sees the messages of the application's window, system
// broadcasts included (it is a hidden top-level window).
TEST(WindowsLayer, HookOnTheApplicationWindowSeesABroadcast) {
  // The registered number is the same for this name in the whole session and differs from other
  // registered names, so a broadcast of it means nothing to other programs.
  const UINT Msg = RegisterWindowMessageW(L"Vestrel layer test");
  int Seen = 0;
  // Returning true marks the message as handled with Result as the answer; false lets it go on to
  // the window's usual handling.
  const int Hook = Application().HookMainWindow([&](UINT M, WPARAM, LPARAM, LRESULT& Result) {
    if (M != Msg) return false;
    ++Seen;
    Result = 0;
    return true;
  });
  DWORD Recipients = BSM_APPLICATIONS;
  BroadcastSystemMessageW(BSF_POSTMESSAGE, &Recipients, Msg, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Seen == 1; }));
  // Unhooked before the test ends, because the hook captures locals. The message posted next must
  // leave the count alone.
  Application().UnhookMainWindow(Hook);
  PostMessageW(Application().Handle(), Msg, 0, 0);
  Application().ProcessMessages();
  EXPECT_EQ(Seen, 1);
}

TEST(WindowsLayer, DefaultFontIsEightPointWithCyrillic) {
  auto Font = Application().DefaultFont();
  TWindowDC Screen(nullptr);
  TSelectObject Select(Screen.Get(), Font->Handle());
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Screen.Get(), &Metrics);
  EXPECT_EQ(Metrics.tmCharSet, RUSSIAN_CHARSET);
  // The height without the internal leading is the character height: 8 * 96 / 72 = 10.67, rounded
  // to 11.
  EXPECT_EQ(Metrics.tmHeight - Metrics.tmInternalLeading, 11);  // 8 points at 96 dots per inch
  std::cout << "default font: " << Font->ActualFace() << "\n";
}

TEST(WindowsLayer, CodePage1251ConversionIsExactForEveryByte) {
  std::string All;
  for (int B = 1; B < 256; ++B) All += static_cast<char>(B);
  const std::wstring W = ToWide(All);
  ASSERT_EQ(W.size(), 255u);
  EXPECT_EQ(FromWide(W), All);
  // The code page leaves 0x98 undefined; it is kept as U+0098 so that every byte survives the way
  // there and back.
  EXPECT_EQ(ByteToWide(0x98), L'\x0098');
  EXPECT_EQ(ByteToWide(0xC0), L'А');
  EXPECT_EQ(ByteToWide(0xA8), L'Ё');
  EXPECT_EQ(ByteToWide(0xB9), L'№');
  // Every other byte converts as the system converts it.
  for (int B = 1; B < 256; ++B) {
    if (B == 0x98) continue;
    const char Byte = static_cast<char>(B);
    wchar_t System = 0;
    MultiByteToWideChar(1251, 0, &Byte, 1, &System, 1);
    // The text starts at byte 1, so byte B is at index B - 1: 0xC0 is at 191.
    EXPECT_EQ(W[static_cast<std::size_t>(B - 1)], System) << B;
  }
  const char Undefined = '\x98';
  wchar_t System98 = 0;
  // The system's answer for the undefined byte is only printed, not checked.
  const int N = MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &Undefined, 1, &System98, 1);
  std::cout << "system conversion of 0x98: " << N << " U+" << std::hex << static_cast<unsigned>(System98) << "\n";
  // Characters outside the code page become "?"; zero bytes stay.
  EXPECT_EQ(FromWide(L"a\x4E2D" L"b"), "a?b");
  // The lengths are given, since a string built from the bare literal would end at the zero.
  EXPECT_EQ(ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(WindowsLayer, AutoSizedLabelTakesTheSizeOfItsCaption) {
  TTestDialog Dialog;
  TLabel Label(Dialog, "x");
  // Starts much larger than the text, so the checks below fail unless the label really shrinks to
  // its caption.
  Label.SetBounds(8, 8, 300, 40);
  Label.SetAutoSize(true);
  const int OneChar = Label.Width();
  Label.SetCaption("xxxx");
  EXPECT_GT(Label.Width(), OneChar * 3);
  EXPECT_LT(Label.Height(), 40);
  EXPECT_GT(Label.Height(), 0);
}

TEST(WindowsLayer, GroupBoxPaintsItsInside) {
  TTestDialog Dialog;
  TWindowDC Screen(nullptr);
  HDC Memory = CreateCompatibleDC(Screen.Get());
  // Made from the screen and not from Memory: a new memory device context holds a one-pixel
  // monochrome bitmap, and a bitmap compatible with it would have no colours.
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen.Get(), 4, 4);
  HGDIOBJ Old = SelectObject(Memory, Bitmap);
  RECT All{0, 0, 4, 4};
  // Painted black first, so the button face colour read below can only come from the group box.
  FillRect(Memory, &All, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_NE(SendMessageW(Dialog.Group.Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(Memory), 0), 0);
  EXPECT_EQ(GetPixel(Memory, 1, 1), GetSysColor(COLOR_BTNFACE));
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(Memory, Old);
  DeleteObject(Bitmap);
  DeleteDC(Memory);
}

// Terminating ends a modal loop with the cancel result. The flag is the
// event loop's, never cleared: this test must be the last of its process.
TEST(WindowsLayer, TerminateEndsAModalLoopWithCancel) {
  TTestDialog Dialog;
  TLater Stop(50, [] { Application().Terminate(); });
  EXPECT_EQ(Dialog.ShowModal(), mrCancel);
  EXPECT_TRUE(Application().Terminated());
  // The application and the default event loop must report the same state.
  EXPECT_TRUE(DefaultEventLoop().Terminated());
}
