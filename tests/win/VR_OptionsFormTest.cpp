// The options dialog: the arithmetic behind its controls, then the dialog
// itself, driven as a user would from a thread timer that runs inside its
// modal loop: typing, clicking, scrolling, OK and Cancel, with the message
// box and the file-open dialog replaced through their seams (the real
// file-open dialog is driven once).
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "settings/VR_MsgBox.h"
#include "settings/VR_Options.h"
#include "support/TestServices.h"
#include "support/WinText.h"
#include "support/Screenshot.h"

namespace {

using TestText::Cp;

// --- The arithmetic -------------------------------------------------------------

TEST(OptionsArithmeticTest, TimeoutPositions) {
  // Expected positions count whole 15-second steps and are then held within 1 to 20. So 59 / 15
  // gives 3 with the rest dropped, 14 gives 0 and is raised to 1, and 10000 gives 666 and is
  // lowered to 20. The two ends of int are listed because a setting can hold whatever number was
  // stored.
  const struct {
    int TimeOut, Position;
  } Cases[] = {{60, 4}, {59, 3}, {15, 1}, {14, 1}, {0, 1}, {-5, 1}, {-100, 1},
               {300, 20}, {301, 20}, {10000, 20}, {INT_MIN, 1}, {INT_MAX, 20}};
  for (const auto& C : Cases) EXPECT_EQ(TimeoutToPosition(C.TimeOut), C.Position) << C.TimeOut;
  // The way back multiplies by 15. A timeout that is no multiple of 15 therefore does not survive
  // the round trip: 59 becomes position 3, and position 3 becomes 45.
  EXPECT_EQ(PositionToTimeout(1), 15);
  EXPECT_EQ(PositionToTimeout(20), 300);
}

TEST(OptionsArithmeticTest, IntervalBarRunsOppositeToTheNumber) {
  // The position is 120 minus the interval, so 5 gives 115 and a larger number sits nearer the top
  // of the bar. An interval outside 1 to 120 counts as the nearer end: 0 and -3 act as 1 and give
  // 119, 500 acts as 120 and gives 0. The limit has to come before the subtraction, since 120 -
  // INT_MIN does not fit an int.
  EXPECT_EQ(IntervalToBarPosition(5), 115);
  EXPECT_EQ(IntervalToBarPosition(1), 119);
  EXPECT_EQ(IntervalToBarPosition(120), 0);
  EXPECT_EQ(IntervalToBarPosition(0), 119);
  EXPECT_EQ(IntervalToBarPosition(-3), 119);
  EXPECT_EQ(IntervalToBarPosition(500), 0);
  EXPECT_EQ(IntervalToBarPosition(INT_MIN), 119);
  // The same subtraction undoes itself: 120 - 115 is 5, and the two ends of the bar, 0 and 119,
  // give back 120 and 1.
  EXPECT_EQ(BarPositionToInterval(115), 5);
  EXPECT_EQ(BarPositionToInterval(0), 120);
  EXPECT_EQ(BarPositionToInterval(119), 1);

  using C = Platform::TScrollCode;
  // A line up or down changes the typed number by one, and the result is then limited and turned
  // into a bar position: 50 up is 51, so 69. Other codes leave the number alone, so 50 stays at
  // 70. The step comes before the limit: 0 up is 1 and gives 119, where limiting first would give
  // 2 and 118. Likewise 999 down is 998, limited to 120, which is position 0. The INT_MAX and
  // INT_MIN rows require the step itself not to overflow.
  const struct {
    int Typed;
    C Code;
    int Position;
  } Steps[] = {
      {50, C::LineUp, 69},   {50, C::LineDown, 71}, {50, C::PageUp, 70},      {50, C::Track, 70},
      {50, C::EndScroll, 70}, {120, C::LineUp, 0},  {1, C::LineDown, 119},    {0, C::LineUp, 119},
      {999, C::LineDown, 0}, {INT_MAX, C::LineUp, 0}, {INT_MIN, C::LineDown, 119},
  };
  for (const auto& S : Steps)
    EXPECT_EQ(IntervalScrollPosition(S.Typed, S.Code), S.Position)
        << S.Typed << " code " << static_cast<int>(S.Code);

  // This is the rule OK applies to the interval before it is stored. Numbers inside 1 to 120 pass
  // unchanged, both ends included, and those outside move to the nearer end.
  EXPECT_EQ(ClampInterval(0), 1);
  EXPECT_EQ(ClampInterval(-7), 1);
  EXPECT_EQ(ClampInterval(1), 1);
  EXPECT_EQ(ClampInterval(120), 120);
  EXPECT_EQ(ClampInterval(121), 120);
  EXPECT_EQ(ClampInterval(500), 120);
}

TEST(OptionsArithmeticTest, TrimAndKeyFilter) {
  // Control characters count as blanks along with the space, at both ends but not inside the text.
  EXPECT_EQ(TrimText("  C:\\Mail\\reader.exe \t\r\n"), "C:\\Mail\\reader.exe");
  // Bytes 0x01 and 0x1F go together with the spaces around them, while 0x7F is kept even though it
  // too is a control character. The blank between a and b is inside the text and stays.
  EXPECT_EQ(TrimText(std::string("\x01\x1F a b \x7F ", 9)), "a b \x7F");
  // The explicit length of 3 is needed here: built from the pointer alone, the string would end at
  // its zero byte and the test would not show that a zero in the middle is trimmed as well.
  EXPECT_EQ(TrimText(std::string(" \0 ", 3)), "");
  EXPECT_EQ(TrimText(""), "");
  EXPECT_EQ(TrimText(Cp(" Почта ")), Cp("Почта"));  // bytes above 0x7F are no spaces

  // Walks the full byte range, so letters of the upper half, which become negative where char is
  // signed, are tested too. Digits and 8, the backspace, are the sole characters let through;
  // Ctrl+V arrives as a character of its own and is refused with the rest.
  for (int C = 0; C < 256; ++C) {
    const char K = static_cast<char>(C);
    EXPECT_EQ(IntervalKeyAllowed(K), (C >= '0' && C <= '9') || C == 8) << C;
  }
}

TEST(OptionsArithmeticTest, PortCheck) {
  EXPECT_TRUE(ValidPortText("110"));
  EXPECT_TRUE(ValidPortText("1"));
  EXPECT_TRUE(ValidPortText("65535"));
  EXPECT_TRUE(ValidPortText("0x6E"));  // the settings' reading rule takes hexadecimal too
  // A port has to read as a number from 1 to 65535. The refused texts cover an empty field, both
  // neighbours of the range, a minus sign, a number too large for 32 bits, which must not wrap
  // round into the range, and a blank between digits.
  EXPECT_FALSE(ValidPortText(""));
  EXPECT_FALSE(ValidPortText("0"));
  EXPECT_FALSE(ValidPortText("65536"));
  EXPECT_FALSE(ValidPortText("-110"));
  EXPECT_FALSE(ValidPortText("99999999999"));
  EXPECT_FALSE(ValidPortText("11 0"));
}

// --- The dialog -----------------------------------------------------------------

using Platform::Application;
using Platform::TWinControl;
using TStep = std::function<void(TOptionsForm& Dialog)>;

// The options dialog open at the moment (there is at most one), or nullptr.
TOptionsForm* OpenOptionsForm() {
  // Searching the application's list of forms lets a static timer callback reach the dialog
  // without knowing the TOptions object whose Execute opened it.
  for (Platform::TForm* F : Application().Forms())
    if (auto* Dialog = dynamic_cast<TOptionsForm*>(F)) return Dialog;
  return nullptr;
}

// Runs the steps on the open dialog, one per turn of its modal loop (a
// timer tick comes only when nothing else is queued, so what a step posts
// is handled before the next one). A dialog the steps leave open is
// cancelled after 5 s, so a failed check cannot hang the test.
class TDialogDriver {
 public:
  // The shared step list, index and clock are set before the timer starts. The timer belongs to
  // the thread and has no window, so Tick runs when this thread dispatches messages, which during
  // a test happens inside the dialog's modal loop.
  explicit TDialogDriver(std::vector<TStep> Steps) {
    FSteps = std::move(Steps);
    FNext = 0;
    FLast = GetTickCount();
    FTimer = SetTimer(nullptr, 0, 10, Tick);
  }
  // A copy would stop the same timer in its own destructor, so copying is ruled out.
  TDialogDriver(const TDialogDriver&) = delete;
  TDialogDriver& operator=(const TDialogDriver&) = delete;
  // The timer stops first, so no later tick can find the list half gone. Clearing the list matters
  // because the steps hold references to locals of the test that made them. FNext is left as it
  // is.
  ~TDialogDriver() {
    KillTimer(nullptr, FTimer);
    FSteps.clear();
  }
  // Counts the steps started, not those finished, because the index moves on before a step is
  // called. A step that ends early on a failed ASSERT is counted like the others.
  static size_t StepsRun() { return FNext; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    TOptionsForm* Dialog = OpenOptionsForm();
    // Until the dialog exists, is on screen and has entered its modal loop, a tick does nothing. A
    // step run earlier could close a dialog whose loop has not begun.
    if (!Dialog || !IsWindowVisible(Dialog->Handle()) || !Dialog->Modal()) return;
    // A modal window disables its owner, so a disabled options dialog means something is open
    // above it. Steps are held back in that time, because they would otherwise act on a dialog the
    // user could not reach.
    if (!IsWindowEnabled(Dialog->Handle())) {
      // A box or the file dialog of the dialog is open, with its own loop.
      if (GetTickCount() - FLast > 5000) {
        ADD_FAILURE() << "a window over the dialog stayed open";
        // The options dialog itself is disabled here and so is passed over; the message goes to
        // the visible, enabled top-level windows of this thread, which includes the box or file
        // dialog that is blocking. It is posted, so that window's own loop handles it after this
        // callback has returned.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND W, LPARAM) -> BOOL {
              if (IsWindowVisible(W) && IsWindowEnabled(W)) PostMessageW(W, WM_COMMAND, IDCANCEL, 0);
              return TRUE;
            },
            0);
        // Restarting the clock gives the cancelled window another 5 s to close before it is
        // reported and cancelled again.
        FLast = GetTickCount();
      }
      return;
    }
    if (FNext < FSteps.size()) {
      FLast = GetTickCount();
      // The index moves on before the step is called. A step can open a nested message loop, as a
      // click on the reader button does with the system's file dialog, and ticks arriving in that
      // loop must not start the same step a second time.
      FSteps[FNext++](*Dialog);
    } else if (GetTickCount() - FLast > 5000) {
      ADD_FAILURE() << "the dialog stayed open";
      Dialog->SetModalResult(Platform::mrCancel);
    }
  }
  // These are static because a timer callback gets no pointer to an object. It follows that one
  // driver at a time can exist in a process; a second would replace the steps of the first. FLast
  // holds the tick count of the latest step, or of the start, and both 5 s limits are measured
  // from it.
  static inline std::vector<TStep> FSteps;
  static inline size_t FNext = 0;
  static inline DWORD FLast = 0;
  UINT_PTR FTimer = 0;
};

// One call of the message box seam, kept by the fixture in place of a box on the screen.
struct TShownBox {
  std::string Text, Caption;
  unsigned Flags;
};

// Asks the window rather than the control object, so a test sees what Windows would show. Text
// beyond 511 characters is cut off, and a count of zero gives an empty string.
std::string WindowText(HWND W) {
  wchar_t Text[512];
  const int N = GetWindowTextW(W, Text, 512);
  return Platform::FromWide(std::wstring_view(Text, static_cast<size_t>(N > 0 ? N : 0)));
}

// What a user does.
void Click(TWinControl& C) { SendMessageW(C.Handle(), BM_CLICK, 0, 0); }
// Takes one-byte text, as Cp returns it, and sends a WM_CHAR for each byte after widening it. The
// messages go through the edit's window procedure and therefore through its key filter, and since
// they are sent rather than posted, the field is up to date when this returns.
void Type(TWinControl& Edit, const std::string& Text) {
  for (char Ch : Text) SendMessageW(Edit.Handle(), WM_CHAR, Platform::ByteToWide(static_cast<unsigned char>(Ch)), 1);
}
// Selects the whole text and types over it.
void Retype(TWinControl& Edit, const std::string& Text) {
  // The leading backspace deletes the selection, so an empty Text really empties the field.
  // Without it Retype(Edit, "") would send nothing and leave the old text selected.
  SendMessageW(Edit.Handle(), EM_SETSEL, 0, -1);
  Type(Edit, "\b" + Text);
}
// Types at the end of the text.
void Append(TWinControl& Edit, const std::string& Text) {
  // Start and end of the selection are both set to the text length, which places the caret behind
  // the last character with nothing selected.
  const int End = GetWindowTextLengthW(Edit.Handle());
  SendMessageW(Edit.Handle(), EM_SETSEL, static_cast<WPARAM>(End), End);
  Type(Edit, Text);
}

// The focus within the dialog. Tests run in parallel processes on one
// desktop, and another process's new window takes the keyboard focus away
// from this one; the form's active control is the control that had the
// focus last, and the focus, where this thread holds it, must agree.
TWinControl* Focused(TOptionsForm& D) {
  if (HWND F = GetFocus()) {
    EXPECT_EQ(TWinControl::FromHandle(F), D.ActiveControl()) << "the form knows its focus";
  }
  return D.ActiveControl();
}
// Goes by the form's active control instead of GetFocus, so posted keys still arrive when another
// process holds the keyboard focus. With no active control the form itself receives them.
HWND FocusWindow(TOptionsForm& D) { return D.ActiveControl() ? D.ActiveControl()->Handle() : D.Handle(); }
// A posted key goes through the dialog's keyboard handling, as a key does.
void PressKey(TOptionsForm& D, WPARAM Key) { PostMessageW(FocusWindow(D), WM_KEYDOWN, Key, 1); }
// Bit 29 of the last argument marks the Alt key as held, which is what makes the character an
// accelerator. The letter is given in UTF-8 and must be one that converts to a single byte. The
// message is posted, so its effect is to be checked in the next step, not in the same one.
void PressAlt(TOptionsForm& D, const char* Utf8Letter) {
  const std::string B = Cp(Utf8Letter);
  PostMessageW(FocusWindow(D), WM_SYSCHAR, Platform::ByteToWide(static_cast<unsigned char>(B[0])), 1u << 29);
}
// A mouse click on the upper or lower arrow of the interval bar.
void ClickArrow(TOptionsForm& D, bool Up) {
  // A scroll bar that gets a button-down runs its own loop until the button comes up. The
  // button-up is therefore put in the queue first; in the other order the sent button-down would
  // not return. The bar is 15 wide and 17 high, so y = 3 falls in the upper arrow and y = 13 in
  // the lower.
  const LPARAM At = MAKELPARAM(7, Up ? 3 : 13);
  PostMessageW(D.IntervalBar.Handle(), WM_LBUTTONUP, 0, At);
  SendMessageW(D.IntervalBar.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At);
}
// The width of a label's caption in its font.
int CaptionWidth(Platform::TLabel& Label) {
  // DT_CALCRECT measures without drawing. The label's own font has to be selected for that, and
  // the old one goes back before the device context is released. An ampersand that marks an
  // accelerator adds no width, as DrawText treats it as a prefix.
  const std::wstring Text = Platform::ToWide(Label.Caption());
  HDC Dc = GetDC(Label.Handle());
  HGDIOBJ Old = SelectObject(Dc, Label.FontHandle());
  RECT R{0, 0, 0, 0};
  DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &R, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(Dc, Old);
  ReleaseDC(Label.Handle(), Dc);
  return R.right;
}

// Compares the position the object reports with the one Windows holds for the control, so a bar
// that was updated on one side alone fails here, whichever test asks.
int BarPosition(TOptionsForm& D) {
  EXPECT_EQ(D.IntervalBar.Position(), GetScrollPos(D.IntervalBar.Handle(), SB_CTL)) << "the control agrees";
  return D.IntervalBar.Position();
}

// Gives each dialog test its own registry key and replaces the two windows the dialog can open
// with recorders. A test usually takes settings from Sample, changes them, and passes them with
// its steps to Execute, which returns once the dialog is closed; then it looks at the settings
// object, at the registry through Stored, and at Boxes or Asked.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FMain is set just when this fixture made the main form, so TearDown frees that one and
    // leaves a form that was there before.
    if (!Application().MainForm()) FMain = &Application().CreateForm<Platform::TForm>();
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name makes the key its own, so tests running at the same time in other processes
    // do not touch these values. Deleting it first removes what an interrupted run may have left.
    Key = std::string("Software\\Vestrel\\Tests\\Options\\") + Info->name();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    Boxes.clear();
    // Answers at once with IDOK and opens no window, so the dialog stays enabled and the click
    // that caused the message returns in the same step.
    Services.Box = [this](const std::string& Text, const std::string& Caption, unsigned Flags) {
      Boxes.push_back({Text, Caption, Flags});
      return IDOK;
    };
    Picked.reset();
    // The request is copied into Asked before a name is filled in, so a test can see what the
    // dialog passed. An unset Picked stands for a user who cancels; otherwise its text comes back
    // as the chosen file. The owner has to be the options dialog, or the file dialog would not
    // block it.
    Services.OpenDialog = [this](Platform::TFileOpenDialog& Dialog, HWND Owner) {
      Asked.push_back(Dialog);
      TOptionsForm* Open = OpenOptionsForm();
      EXPECT_EQ(Owner, Open ? Open->Handle() : nullptr);
      if (!Picked) return false;
      Dialog.FileName = *Picked;
      return true;
    };
  }
  void TearDown() override {
    // A dialog left behind would be found by OpenOptionsForm in the next test, so its absence is
    // checked after each one.
    for (Platform::TForm* F : Application().Forms()) EXPECT_EQ(dynamic_cast<TOptionsForm*>(F), nullptr);
    if (FMain) Application().FreeForm(*FMain);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  // Execute with the steps run on the open dialog.
  bool Execute(TOptions& Options, std::vector<TStep> Steps) {
    // The count is taken before the vector is moved into the driver, which leaves it without its
    // steps.
    const size_t N = Steps.size();
    // The driver has to exist before the call below, because that call does not return until the
    // dialog is closed and the timer is what works the dialog meanwhile.
    TDialogDriver Driver(std::move(Steps));
    const bool Result = Options.Execute();
    // The step list has been used up if both numbers agree. A smaller count means that some step
    // closed the dialog too early and later checks did not run.
    EXPECT_EQ(TDialogDriver::StepsRun(), N) << "the dialog closed before every step ran";
    EXPECT_EQ(Options.OptionsForm(), nullptr);
    return Result;
  }

  // The stored text of a value of the test key.
  std::optional<std::string> Stored(const char* Name) const {
    // Reads the registry itself and not a TOptions, so the result is the text as written. A key
    // that cannot be opened gives nullopt, which compares unequal to every expected text.
    Platform::TRegistry R;
    if (!R.OpenKey(Key, false)) return std::nullopt;
    return R.ReadString(Name);
  }
  // Zero covers both a missing key and one without values; either way nothing was stored.
  size_t StoredCount() const {
    Platform::TRegistry R;
    return R.OpenKey(Key, false) ? R.ValueNames().size() : 0;
  }

  // Settings of the test key, filled with sample values (not stored).
  std::unique_ptr<TOptions> Sample() {
    // The values are set in memory, so the key stays empty until the settings are saved. Security
    // is not among them: the tests for other controls rely on it being 1. A timeout of 90 means
    // position 6, and an interval of 10 means bar position 110; several tests start from these
    // two.
    auto O = std::make_unique<TOptions>(Key, Services);
    O->Host = "pop.example.com";
    O->Port = "110";
    O->UserName = "ivanov";
    O->Password = Cp("секрет");
    O->Checking = true;
    O->CheckInterval = 10;
    O->CheckOnStartup = false;
    O->TimeOut = 90;
    O->MessageBox = true;
    O->MessageBeep = false;
    O->ShowReader = true;
    O->MailReader = "C:\\Mail\\reader.exe";
    return O;
  }

  std::string Key;
  TestServices::TTestServices Services;
  // Messages in the order they were raised. InputChecks empties it before each round because it
  // counts from one.
  std::vector<TShownBox> Boxes;
  // Copies of the requests, one for each time the reader button was pressed while the seam was in
  // place.
  std::vector<Platform::TFileOpenDialog> Asked;
  // The file the replaced dialog returns, in one-byte text. It may be changed between presses
  // within one test.
  std::optional<std::string> Picked;
  Platform::TForm* FMain = nullptr;
};

TEST_F(OptionsDialogTest, ControlsAsLaidOut) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    EXPECT_EQ(D.Name, "OptionsForm");
    EXPECT_EQ(WindowText(D.Handle()), Cp("Параметры"));
    RECT Client;
    GetClientRect(D.Handle(), &Client);
    // The laid-out 359 x 442 and the group " Дополнительно " of three rows
    // (112 pixels high, 8 apart) above OK and Отмена.
    constexpr int Extra = 112 + 8;
    EXPECT_EQ(Client.right, 359);
    EXPECT_EQ(Client.bottom, 442 + Extra);
    const LONG_PTR Style = GetWindowLongPtrW(D.Handle(), GWL_STYLE);
    EXPECT_FALSE(Style & WS_THICKFRAME) << "fixed size";
    EXPECT_FALSE(Style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    RECT Outer;
    GetWindowRect(D.Handle(), &Outer);
    // A tolerance of one pixel allows for halves lost when the window or the screen has an odd
    // size.
    EXPECT_NEAR((Outer.left + Outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((Outer.top + Outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    // Left and Top count from the client area of Parent and not from the dialog, as BoundsRect
    // does for a child. HostLabel at 12, 26 is thus inside the server group, which itself begins
    // at 8, 8.
    struct TPlace {
      TWinControl& Control;
      const char* Name;
      TWinControl* Parent;
      int Left, Top, Width, Height;
      const char* Caption;  // nullptr: not checked
    };
    TWinControl* S = &D.ServerGroup;
    TWinControl* C = &D.CheckGroup;
    TWinControl* X = &D.ExtraGroup;
    // Tops below the added group carry Extra, so OK lies at 410 + 120 = 530. IntervalBar, from 265
    // to 280, is meant to overlap IntervalEdit, from 233 to 282. A new control needs a row here
    // and, if it can be reached with Tab, a place in the order further down.
    const TPlace Places[] = {
        {D.ServerGroup, "ServerGroup", &D, 8, 8, 343, 189, " Сервер "},
        {D.HostLabel, "HostLabel", S, 12, 26, 129, 13, "Почтовый &сервер (POP3):"},
        {D.UserLabel, "UserLabel", S, 12, 52, 99, 13, "&Имя пользователя:"},
        {D.PasswordLabel, "PasswordLabel", S, 12, 78, 41, 13, "&Пароль:"},
        {D.ServerBevel, "ServerBevel", S, 12, 110, 316, 3, nullptr},
        {D.PortLabel, "PortLabel", S, 12, 127, 114, 13, "&Номер порта сервера:"},
        {D.TimeoutLabel, "TimeoutLabel", S, 12, 153, 134, 13, "Время о&жидания сервера:"},
        {D.TimeoutLabel2, "TimeoutLabel2", S, 256, 153, 36, 13, nullptr},
        {D.HostEdit, "HostEdit", S, 156, 24, 172, 21, nullptr},
        {D.UserEdit, "UserEdit", S, 156, 50, 172, 21, nullptr},
        {D.PasswordEdit, "PasswordEdit", S, 156, 76, 172, 21, nullptr},
        {D.PortEdit, "PortEdit", S, 156, 125, 172, 21, nullptr},
        {D.TimeoutTrackBar, "TimeoutTrackBar", S, 156, 153, 90, 18, nullptr},
        {D.CheckGroup, "CheckGroup", &D, 8, 205, 343, 197, " Проверка "},
        {D.IntervalCheck, "IntervalCheck", C, 12, 26, 220, 16, "Про&верять новые сообщения каждые"},
        {D.IntervalEdit, "IntervalEdit", C, 233, 24, 49, 21, nullptr},
        {D.IntervalBar, "IntervalBar", C, 265, 26, 15, 17, nullptr},
        {D.IntervalLabel, "IntervalLabel", C, 290, 26, 30, 13, "минут"},
        {D.StartupCheck, "StartupCheck", C, 12, 52, 309, 16, "Проверять новые сообщения при с&тарте программы"},
        {D.MessageBoxCheck, "MessageBoxCheck", C, 12, 78, 309, 16, "&Уведомлять о получении новых сообщений и ошибках"},
        {D.MessageBeepCheck, "MessageBeepCheck", C, 12, 104, 293, 16, "&Звуковой сигнал при получении новых сообщений"},
        {D.ShowReaderCheck, "ShowReaderCheck", C, 12, 130, 281, 16, "&Автоматически запускать почтовую программу"},
        {D.ReaderLabel, "ReaderLabel", C, 32, 156, 62, 13, "Програ&мма:"},
        {D.ReaderEdit, "ReaderEdit", C, 104, 156, 141, 21, nullptr},
        {D.ReaderButton, "ReaderButton", C, 253, 155, 75, 23, "Об&зор..."},
        // Ours: a group under " Проверка " as that one is under " Сервер ",
        // its rows in the same rhythm; OK and Отмена under it.
        {D.ExtraGroup, "ExtraGroup", &D, 8, 410, 343, 112, " Дополнительно "},
        {D.StlsCheck, "StlsCheck", X, 12, 26, 316, 16, "Только защищённое соединение (STARTTLS)"},
        {D.ExtraBox("FastCheckBox"), "FastCheckBox", X, 12, 52, 316, 16, "Быстрая проверка (UIDL, конвейер команд)"},
        {D.ExtraBox("NotifyCheck"), "NotifyCheck", X, 12, 78, 316, 16, "Показывать уведомление с отправителем и темой"},
        {D.OKButton, "OKButton", &D, 195, 410 + Extra, 75, 23, "OK"},
        {D.CancelButton, "CancelButton", &D, 276, 410 + Extra, 75, 23, "Отмена"},
    };
    for (const TPlace& P : Places) {
      // Looks the control up by its name and compares addresses, so a name given to the wrong
      // control fails as well as a missing one.
      EXPECT_EQ(D.FindControl(P.Name), &P.Control) << P.Name;
      EXPECT_EQ(P.Control.Parent(), P.Parent) << P.Name;
      const RECT R = P.Control.BoundsRect();
      EXPECT_EQ(R.left, P.Left) << P.Name;
      EXPECT_EQ(R.top, P.Top) << P.Name;
      if (auto* Label = dynamic_cast<Platform::TLabel*>(&P.Control)) {
        // A label takes at least its laid-out width, and more when its
        // caption needs it in the font at hand.
        EXPECT_GE(R.right - R.left, P.Width) << P.Name;
        // The caption is measured in the font really in use, so the check also holds on a system
        // whose dialog font is wider than the one the layout was made for.
        EXPECT_GE(R.right - R.left, CaptionWidth(*Label) + 2) << P.Name << " cut off";
      } else {
        EXPECT_EQ(R.right - R.left, P.Width) << P.Name;
      }
      EXPECT_EQ(R.bottom - R.top, P.Height) << P.Name;
      // The ampersands are part of the expected text, so this also fixes which letter is the
      // accelerator.
      if (P.Caption) {
        EXPECT_EQ(WindowText(P.Control.Handle()), Cp(P.Caption)) << P.Name;
      }
    }
    for (TWinControl* Box : {&D.StlsCheck, &D.ExtraBox("FastCheckBox"), &D.ExtraBox("NotifyCheck")}) {
      // The captions of ours fit beside their boxes.
      const std::wstring Text = Platform::ToWide(WindowText(Box->Handle()));
      // The measured text, the width of a check mark and a gap of 4 pixels together have to fit in
      // the box's 316 pixels. The font is asked from the control with WM_GETFONT, and the old one
      // is selected again before the context is released.
      HDC Dc = GetDC(Box->Handle());
      HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Box->Handle(), WM_GETFONT, 0, 0)));
      RECT R{0, 0, 0, 0};
      DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &R, DT_CALCRECT | DT_SINGLELINE);
      SelectObject(Dc, Old);
      ReleaseDC(Box->Handle(), Dc);
      EXPECT_LE(R.right + GetSystemMetrics(SM_CXMENUCHECK) + 4, Box->Width()) << Box->Name;
    }
    // The scroll bar lies over the edit's right end, drawn above it.
    EXPECT_EQ(ChildWindowFromPointEx(D.CheckGroup.Handle(), POINT{272, 34}, CWP_ALL), D.IntervalBar.Handle());

    // Tab order, from the first control round to it again.
    const TWinControl* Order[] = {&D.HostEdit,        &D.UserEdit,        &D.PasswordEdit,     &D.PortEdit,
                                  &D.TimeoutTrackBar, &D.IntervalCheck,   &D.IntervalEdit,     &D.StartupCheck,
                                  &D.MessageBoxCheck, &D.MessageBeepCheck, &D.ShowReaderCheck, &D.ReaderEdit,
                                  &D.ReaderButton,    &D.StlsCheck,       &D.ExtraBox("FastCheckBox"),
                                  &D.ExtraBox("NotifyCheck"), &D.OKButton, &D.CancelButton,    &D.HostEdit};
    SetForegroundWindow(D.Handle());  // as the user has it
    EXPECT_EQ(Focused(D), &D.HostEdit) << "the first control has the focus";
    // Compares neighbours, so the list repeats HostEdit at its end to close the ring after Cancel.
    // GetNextDlgTabItem skips disabled controls; the order is complete here because Sample
    // switches on both the interval and the reader.
    for (size_t I = 0; I + 1 < std::size(Order); ++I)
      EXPECT_EQ(GetNextDlgTabItem(D.Handle(), Order[I]->Handle(), FALSE), Order[I + 1]->Handle())
          << "after " << Order[I]->Name;
    // Tab goes past the arrows to the next field, as the number can be typed in the edit beside
    // them.
    EXPECT_FALSE(D.IntervalBar.TabStop());

    // Kinds and properties.
    EXPECT_EQ(SendMessageW(D.PasswordEdit.Handle(), EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(SendMessageW(D.PortEdit.Handle(), EM_GETPASSWORDCHAR, 0, 0), 0);
    // Three characters are enough for 120, the largest interval.
    EXPECT_EQ(SendMessageW(D.IntervalEdit.Handle(), EM_GETLIMITTEXT, 0, 0), 3);
    EXPECT_EQ(D.IntervalBar.Min(), 0);
    // 0 to 119 makes 120 positions, one for each interval from 120 down to 1.
    EXPECT_EQ(D.IntervalBar.Max(), 119);
    EXPECT_TRUE(GetWindowLongPtrW(D.IntervalBar.Handle(), GWL_STYLE) & SBS_VERT);
    EXPECT_EQ(D.TimeoutTrackBar.Min(), 1);
    EXPECT_EQ(D.TimeoutTrackBar.Max(), 20);
    EXPECT_EQ(SendMessageW(D.TimeoutTrackBar.Handle(), TBM_GETLINESIZE, 0, 0), 1);
    EXPECT_EQ(SendMessageW(D.TimeoutTrackBar.Handle(), TBM_GETPAGESIZE, 0, 0), 1);
    // Both ends count as ticks, so the range 1 to 20 has 20 of them.
    EXPECT_EQ(SendMessageW(D.TimeoutTrackBar.Handle(), TBM_GETNUMTICS, 0, 0), 20) << "a tick at every position";
    const LONG_PTR TrackStyle = GetWindowLongPtrW(D.TimeoutTrackBar.Handle(), GWL_STYLE);
    // TBS_BOTTOM and TBS_HORZ are zero and cannot be tested for; ticks below a horizontal bar show
    // by the absence of the other styles.
    EXPECT_TRUE((TrackStyle & TBS_VERT) == 0 && (TrackStyle & (TBS_TOP | TBS_BOTH)) == 0) << "ticks below";
    EXPECT_EQ(D.DefaultButton(), &D.OKButton);
    // The form has a member named CancelButton that hides the method of the same name in TForm.
    // The cast to the base reaches the method.
    EXPECT_EQ(static_cast<Platform::TForm&>(D).CancelButton(), &D.CancelButton);
    EXPECT_EQ(D.CancelButton.ModalResult, Platform::mrCancel);
    Click(D.CancelButton);
  }});
  EXPECT_FALSE(Result);
}

TEST_F(OptionsDialogTest, BeforeItIsFilledEverythingThatDependsOnACheckBoxIsDisabled) {
  // Constructed directly, without Execute, so no settings are filled in and the state the
  // constructor leaves can be seen.
  TOptionsForm D(Services);
  // The track bar starts at its lowest position, 1, which stands for 15 seconds.
  EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("15 сек."));
  // The casts give the list a single element type, which the loop needs to deduce it.
  for (TWinControl* C : {static_cast<TWinControl*>(&D.IntervalEdit), static_cast<TWinControl*>(&D.IntervalBar),
                         static_cast<TWinControl*>(&D.ReaderLabel), static_cast<TWinControl*>(&D.ReaderEdit),
                         static_cast<TWinControl*>(&D.ReaderButton)})
    EXPECT_FALSE(C->Enabled()) << C->Name;
  // The word after the interval stays enabled whatever the check box says; the tests below hold it
  // to the same rule.
  EXPECT_TRUE(D.IntervalLabel.Enabled());
  EXPECT_EQ(D.IntervalEdit.Color(), Platform::TColor::BtnFace);
  EXPECT_EQ(D.ReaderEdit.Color(), Platform::TColor::BtnFace);
  EXPECT_FALSE(D.IntervalCheck.Checked());
  EXPECT_FALSE(D.ShowReaderCheck.Checked());
  EXPECT_EQ(D.ReaderDialog.Filter, Cp("Все файлы (*.*)|*.*"));
}

// Filling raises the check boxes' click handlers; clicking them switches
// the dependent controls and their colours.
TEST_F(OptionsDialogTest, FillsFromTheSettingsAndSwitchesWithTheCheckBoxes) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    EXPECT_EQ(D.HostEdit.Text(), "pop.example.com");
    EXPECT_EQ(D.UserEdit.Text(), "ivanov");
    EXPECT_EQ(D.PasswordEdit.Text(), Cp("секрет"));
    EXPECT_EQ(D.PortEdit.Text(), "110");
    // 90 / 15 is 6, and the label splits the same 90 seconds into 1 minute and 30 seconds.
    EXPECT_EQ(D.TimeoutTrackBar.Position(), 6);
    EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("1 мин. 30 сек."));
    EXPECT_TRUE(D.IntervalCheck.Checked());
    EXPECT_EQ(D.IntervalEdit.Text(), "10");
    EXPECT_EQ(BarPosition(D), 110);
    EXPECT_FALSE(D.StartupCheck.Checked());
    EXPECT_TRUE(D.MessageBoxCheck.Checked());
    EXPECT_FALSE(D.MessageBeepCheck.Checked());
    EXPECT_TRUE(D.ShowReaderCheck.Checked());
    EXPECT_EQ(D.ReaderEdit.Text(), "C:\\Mail\\reader.exe");

    // Interval and Reader are separate, so each call shows that one check box does not disturb the
    // controls of the other. Edit colours are checked along with the enabled state, because both
    // have to change together.
    auto Expect = [&D](bool Interval, bool Reader, const char* When) {
      EXPECT_EQ(D.IntervalEdit.Enabled(), Interval) << When;
      EXPECT_EQ(D.IntervalBar.Enabled(), Interval) << When;
      EXPECT_EQ(D.IntervalEdit.Color(), Interval ? Platform::TColor::Window : Platform::TColor::BtnFace) << When;
      EXPECT_TRUE(D.IntervalLabel.Enabled()) << When;
      EXPECT_EQ(D.ReaderLabel.Enabled(), Reader) << When;
      EXPECT_EQ(D.ReaderEdit.Enabled(), Reader) << When;
      EXPECT_EQ(D.ReaderButton.Enabled(), Reader) << When;
      EXPECT_EQ(D.ReaderEdit.Color(), Reader ? Platform::TColor::Window : Platform::TColor::BtnFace) << When;
    };
    // No click has happened yet, so this shows that filling alone brought the dependent controls
    // out of their disabled start.
    Expect(true, true, "filled");
    Click(D.IntervalCheck);
    Expect(false, true, "interval off");
    Click(D.ShowReaderCheck);
    Expect(false, false, "reader off");
    Click(D.IntervalCheck);
    Click(D.ShowReaderCheck);
    Expect(true, true, "both on again");
    Click(D.CancelButton);
  }});
  EXPECT_FALSE(Result);
}

TEST_F(OptionsDialogTest, CheckBoxesThatStayOffLeaveTheirControlsDisabled) {
  auto O = Sample();
  O->Checking = false;
  O->ShowReader = false;
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    EXPECT_FALSE(D.IntervalCheck.Checked());
    EXPECT_FALSE(D.IntervalEdit.Enabled());
    EXPECT_FALSE(D.IntervalBar.Enabled());
    EXPECT_EQ(D.IntervalEdit.Text(), "10") << "filled all the same";
    EXPECT_FALSE(D.ReaderEdit.Enabled());
    EXPECT_FALSE(D.ReaderButton.Enabled());
    EXPECT_EQ(D.ReaderEdit.Text(), "C:\\Mail\\reader.exe");
    // Its accelerator reaches no disabled control: the focus stays.
    D.HostEdit.SetFocus();
    // The letter belongs to the label of the reader edit, which is off here. The key is posted, so
    // the focus can be judged only in the next step.
    PressAlt(D, "м");
  }, [](TOptionsForm& D) {
    EXPECT_EQ(Focused(D), &D.HostEdit);
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  // The numbers and paths of controls that are off are stored as well, so they are there again
  // when the user switches them on.
  EXPECT_FALSE(O->Checking);
  EXPECT_FALSE(O->ShowReader);
  EXPECT_EQ(O->MailReader, "C:\\Mail\\reader.exe");
  EXPECT_EQ(Stored("Checking"), "0");
  EXPECT_EQ(Stored("ShowReader"), "0");
}

// The STLS check box: ticked for a stored 2 only; OK with the box as shown
// keeps whatever was stored (0 and 3 too, and a value the program does not
// know), a box left changed stores 2 when ticked and 1 when not.
TEST_F(OptionsDialogTest, StlsCheckBoxAndTheStoredSecurity) {
  // Take the row for 7: the box is shown unticked. Without a click OK keeps 7; one click ticks it
  // and stores 2; two clicks bring it back to how it was shown, and 7 is kept, not 1. What counts
  // is the state of the box at OK against the state at the start, not whether it was clicked.
  const struct {
    int Stored;
    bool Shown;
    int AfterOK, AfterOneClick, AfterTwoClicks;
  } Cases[] = {
      {0, false, 0, 2, 0}, {1, false, 1, 2, 1}, {2, true, 2, 1, 2}, {3, false, 3, 2, 3}, {7, false, 7, 2, 7},
  };
  for (const auto& C : Cases) {
    for (int Clicks = 0; Clicks <= 2; ++Clicks) {
      const int Want = Clicks == 0 ? C.AfterOK : Clicks == 1 ? C.AfterOneClick : C.AfterTwoClicks;
      auto O = Sample();
      O->Security = C.Stored;
      const bool Result = Execute(*O, {[&C, Clicks](TOptionsForm& D) {
        EXPECT_EQ(D.StlsCheck.Checked(), C.Shown) << C.Stored;
        EXPECT_EQ(SendMessageW(D.StlsCheck.Handle(), BM_GETCHECK, 0, 0), C.Shown ? BST_CHECKED : BST_UNCHECKED)
            << C.Stored << ": the control agrees";
        for (int I = 0; I < Clicks; ++I) Click(D.StlsCheck);
        // An odd number of clicks turns the shown state round, an even number restores it.
        EXPECT_EQ(D.StlsCheck.Checked(), C.Shown != (Clicks % 2 == 1)) << C.Stored << " clicks " << Clicks;
        Click(D.OKButton);
      }});
      EXPECT_TRUE(Result) << C.Stored << " clicks " << Clicks;
      EXPECT_EQ(O->Security, Want) << C.Stored << " clicks " << Clicks;
      EXPECT_EQ(Stored("Security"), std::to_string(Want)) << C.Stored << " clicks " << Clicks;
      // A new object built on the same key reads the value back, which shows that the stored text
      // is also understood on loading.
      EXPECT_EQ(TOptions(Key).Security, Want) << C.Stored << " clicks " << Clicks;
      // The other settings are untouched by it.
      EXPECT_EQ(O->Port, "110");
      EXPECT_EQ(O->TimeOut, 90);
    }
  }
}

// The fast check's and the notification's boxes show their settings, and
// OK stores each as its box is.
TEST_F(OptionsDialogTest, ExtraBoxesAndTheirStoredSettings) {
  // Each row ties a control's name to the name of its registry value and to the member that holds
  // it. Box and value names differ, as in FastCheckBox and FastCheck, so that one cannot be used
  // for the other.
  const struct {
    const char* Box;
    const char* Value;
    bool TOptions::*Setting;
  } ExtraBoxes[] = {{"FastCheckBox", "FastCheck", &TOptions::FastCheck}, {"NotifyCheck", "Notify", &TOptions::Notify}};
  for (const auto& B : ExtraBoxes) {
    for (const bool Was : {true, false}) {
      for (int Clicks = 0; Clicks <= 2; ++Clicks) {
        // No click or two clicks keep the old value, one click reverses it. Both starting values
        // are tried, so a box that ignored its setting would fail in one half.
        const bool Want = Was != (Clicks % 2 == 1);
        auto O = Sample();
        (*O).*B.Setting = Was;
        const bool Result = Execute(*O, {[&B, Was, Clicks](TOptionsForm& D) {
          Platform::TCheckBox& Box = D.ExtraBox(B.Box);
          EXPECT_EQ(SendMessageW(Box.Handle(), BM_GETCHECK, 0, 0), Was ? BST_CHECKED : BST_UNCHECKED);
          for (int I = 0; I < Clicks; ++I) Click(Box);
          Click(D.OKButton);
        }});
        SCOPED_TRACE(::testing::Message() << B.Box << " stored " << Was << " clicks " << Clicks);
        EXPECT_TRUE(Result);
        EXPECT_EQ((*O).*B.Setting, Want);
        EXPECT_EQ(Stored(B.Value), Want ? "1" : "0");
        EXPECT_EQ(O->Security, 1) << "the STLS box is untouched";
      }
    }
  }
}

TEST_F(OptionsDialogTest, TimeoutMapping) {
  // OK stores what the track bar shows, even if the user did not touch it. A stored 59 opens at
  // position 3, reads 45 seconds and is saved as 45; 301 opens at 20 and is saved as 300.
  const struct {
    int Stored, Position;
    const char* Label;
    int After;
  } Cases[] = {{60, 4, "1 мин.", 60}, {59, 3, "45 сек.", 45}, {0, 1, "15 сек.", 15},
               {-5, 1, "15 сек.", 15}, {301, 20, "5 мин.", 300}};
  for (const auto& C : Cases) {
    auto O = Sample();
    O->TimeOut = C.Stored;
    const bool Result = Execute(*O, {[&C](TOptionsForm& D) {
      EXPECT_EQ(D.TimeoutTrackBar.Position(), C.Position) << C.Stored;
      EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp(C.Label)) << C.Stored;
      EXPECT_GE(D.TimeoutLabel2.Width(), CaptionWidth(D.TimeoutLabel2)) << C.Stored;
      Click(D.OKButton);
    }});
    EXPECT_TRUE(Result) << C.Stored;
    EXPECT_EQ(O->TimeOut, C.After) << C.Stored;
    EXPECT_EQ(Stored("TimeOut"), std::to_string(C.After)) << C.Stored;
  }
}

// The track bar moved from the keyboard raises its change handler.
TEST_F(OptionsDialogTest, MovingTheTrackBarChangesTheLabelAndTheStoredTimeout) {
  auto O = Sample();  // 90 s: position 6
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    // The accelerator moves the focus to the track bar first, as the keys below are posted to
    // whichever control is active. Each key gets a step of its own, and the following step checks
    // its effect.
    PressAlt(D, "ж");
  }, [](TOptionsForm& D) {
    EXPECT_EQ(Focused(D), &D.TimeoutTrackBar) << "its label's accelerator";
    PressKey(D, VK_RIGHT);
  }, [](TOptionsForm& D) {
    // One position is 15 seconds: 6 to 7 turns 90 into 105, shown as 1 minute 45 seconds.
    EXPECT_EQ(D.TimeoutTrackBar.Position(), 7);
    EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("1 мин. 45 сек."));
    EXPECT_GE(D.TimeoutLabel2.Width(), CaptionWidth(D.TimeoutLabel2)) << "the label grows with its text";
    PressKey(D, VK_END);
  }, [](TOptionsForm& D) {
    EXPECT_EQ(D.TimeoutTrackBar.Position(), 20);
    EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("5 мин."));
    PressKey(D, VK_HOME);
  }, [](TOptionsForm& D) {
    EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("15 сек."));
    // From Home at position 1 one step right gives position 2, so 30 seconds are stored at the
    // end.
    PressKey(D, VK_RIGHT);
  }, [](TOptionsForm& D) {
    EXPECT_EQ(WindowText(D.TimeoutLabel2.Handle()), Cp("30 сек."));
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_EQ(O->TimeOut, 30);
  EXPECT_EQ(Stored("TimeOut"), "30");
}

TEST_F(OptionsDialogTest, IntervalMapping) {
  // The lower limit is applied when the dialog is filled, the upper one not until OK: 0 and -3 are
  // shown as 1, but 500 is shown as 500 with the bar at its end, and becomes 120 when stored.
  const struct {
    int Stored;
    const char* Text;
    int Position, After;
  } Cases[] = {{5, "5", 115, 5}, {0, "1", 119, 1}, {-3, "1", 119, 1}, {500, "500", 0, 120}, {120, "120", 0, 120}};
  for (const auto& C : Cases) {
    auto O = Sample();
    O->CheckInterval = C.Stored;
    const bool Result = Execute(*O, {[&C](TOptionsForm& D) {
      EXPECT_EQ(D.IntervalEdit.Text(), C.Text) << C.Stored;
      EXPECT_EQ(BarPosition(D), C.Position) << C.Stored;
      Click(D.OKButton);
    }});
    EXPECT_TRUE(Result) << C.Stored;
    EXPECT_EQ(O->CheckInterval, C.After) << C.Stored;
    EXPECT_EQ(Stored("CheckInterval"), std::to_string(C.After)) << C.Stored;
  }
}

// The arrows of the bar step from the number in the edit, as typed.
TEST_F(OptionsDialogTest, ArrowsStepFromTheTypedNumber) {
  // The number in the edit decides, not the stored one: with 10 stored and 7 typed, down gives 6.
  // An emptied edit steps from the 5 it was opened with, to 6 or 4. Typed 0 goes up to 1, and 999
  // goes down to 998, which is limited to 120.
  const struct {
    int Stored;
    const char* Typed;  // nullptr: leave the edit as filled
    bool Up;
    const char* Text;
    int Position;
  } Cases[] = {
      {120, nullptr, true, "120", 0},  {1, nullptr, false, "1", 119},  {5, "50", true, "51", 69},
      {5, "50", false, "49", 71},      {5, "", true, "6", 114},        {5, "", false, "4", 116},
      {5, "0", true, "1", 119},        {5, "999", false, "120", 0},    {5, nullptr, true, "6", 114},
      {10, "7", false, "6", 114},
  };
  for (const auto& C : Cases) {
    const std::string What = std::to_string(C.Stored) + " / " + (C.Typed ? C.Typed : "-") + (C.Up ? " up" : " down");
    auto O = Sample();
    O->CheckInterval = C.Stored;
    const bool Result = Execute(*O, {[&C](TOptionsForm& D) {
      // Typing alone precedes the click, so the step has to read the edit afresh instead of
      // relying on the bar's position.
      if (C.Typed) Retype(D.IntervalEdit, C.Typed);
      ClickArrow(D, C.Up);
    }, [&C, &What](TOptionsForm& D) {
      EXPECT_EQ(D.IntervalEdit.Text(), C.Text) << What;
      EXPECT_EQ(BarPosition(D), C.Position) << What;
      Click(D.CancelButton);
    }});
    EXPECT_FALSE(Result) << What;
  }
}

// Holding the arrow down steps again and again, each time from the number
// shown; the number stays within 1..120.
TEST_F(OptionsDialogTest, RepeatedArrowsStayWithinRange) {
  auto O = Sample();
  O->CheckInterval = 118;
  std::vector<TStep> Steps;
  // From 118 four clicks up give 119, 120, 120 and 120. Each click is a separate step, so the
  // number shown has been updated before the next one reads it.
  for (int I = 0; I < 4; ++I) Steps.push_back([](TOptionsForm& D) { ClickArrow(D, true); });
  Steps.push_back([](TOptionsForm& D) {
    EXPECT_EQ(D.IntervalEdit.Text(), "120");
    EXPECT_EQ(BarPosition(D), 0);
    Retype(D.IntervalEdit, "2");
  });
  // From 2 three clicks down give 1 and then stay there.
  for (int I = 0; I < 3; ++I) Steps.push_back([](TOptionsForm& D) { ClickArrow(D, false); });
  Steps.push_back([](TOptionsForm& D) {
    EXPECT_EQ(D.IntervalEdit.Text(), "1");
    EXPECT_EQ(BarPosition(D), 119);
    Click(D.OKButton);
  });
  EXPECT_TRUE(Execute(*O, std::move(Steps)));
  EXPECT_EQ(O->CheckInterval, 1);
}

TEST_F(OptionsDialogTest, KeyFilterOfThePortAndIntervalEdits) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    // Letters, the minus sign, blank, point and Cyrillic letter are dropped one by one and the
    // digits around them stay, which leaves 1955. Backspace then removes the last digit.
    Retype(D.PortEdit, Cp("1a9-5 x.Щ5"));
    EXPECT_EQ(D.PortEdit.Text(), "1955");
    Type(D.PortEdit, "\b");
    EXPECT_EQ(D.PortEdit.Text(), "195") << "backspace passes";
    // Clipboard shortcuts are characters too, and are discarded.
    D.UserEdit.SetText("777");
    // WM_COPY puts 777 on the clipboard. As these are digits, their content would be acceptable in
    // the port field; what keeps them out is that the character 0x16, which Ctrl+V produces, is
    // itself refused.
    SendMessageW(D.UserEdit.Handle(), EM_SETSEL, 0, -1);
    SendMessageW(D.UserEdit.Handle(), WM_COPY, 0, 0);
    Type(D.PortEdit, "\x16");
    EXPECT_EQ(D.PortEdit.Text(), "195") << "Ctrl+V";
    Type(D.UserEdit, "\x16");
    EXPECT_EQ(D.UserEdit.Text(), "777") << "the other edits take it";
    D.UserEdit.SetText("ivanov");

    // The length limit stops the fourth digit. In the next line the blank is refused by the filter
    // and does not use up one of the three places.
    Retype(D.IntervalEdit, "1234");
    EXPECT_EQ(D.IntervalEdit.Text(), "123") << "three characters at most";
    Retype(D.IntervalEdit, "4 5");
    EXPECT_EQ(D.IntervalEdit.Text(), "45");
    Append(D.HostEdit, " x");
    EXPECT_EQ(D.HostEdit.Text(), "pop.example.com x") << "no filter on the others";
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_EQ(O->Port, "195");
  EXPECT_EQ(O->CheckInterval, 45);
  EXPECT_EQ(O->Host, "pop.example.com x");
}

// Each failing check: its message with the caption and flags 16, the focus
// on the field, the dialog still open, nothing stored. The dialog is then
// cancelled.
TEST_F(OptionsDialogTest, InputChecks) {
  // Spoil makes the input invalid, and Field names the control that must have the focus
  // afterwards. Both are plain function pointers, which lambdas without captures convert to.
  // Field's lambdas state their return type, since they would otherwise return the control by
  // value.
  const struct {
    const char* What;
    void (*Spoil)(TOptionsForm& D);
    const char* Message;
    TWinControl& (*Field)(TOptionsForm& D);
  } Cases[] = {
      {"empty host", [](TOptionsForm& D) { Retype(D.HostEdit, ""); }, "Задайте имя почтового сервера.",
       [](TOptionsForm& D) -> TWinControl& { return D.HostEdit; }},
      {"host of spaces and tabs", [](TOptionsForm& D) { D.HostEdit.SetText("  \t "); },
       "Задайте имя почтового сервера.", [](TOptionsForm& D) -> TWinControl& { return D.HostEdit; }},
      {"empty port", [](TOptionsForm& D) { Retype(D.PortEdit, ""); }, "Введите номер порта больше нуля.",
       [](TOptionsForm& D) -> TWinControl& { return D.PortEdit; }},
      {"port 0", [](TOptionsForm& D) { Retype(D.PortEdit, "0"); }, "Введите номер порта больше нуля.",
       [](TOptionsForm& D) -> TWinControl& { return D.PortEdit; }},
      {"port 65536", [](TOptionsForm& D) { Retype(D.PortEdit, "65536"); }, "Введите номер порта больше нуля.",
       [](TOptionsForm& D) -> TWinControl& { return D.PortEdit; }},
      {"port beyond 32 bits", [](TOptionsForm& D) { Retype(D.PortEdit, "99999999999"); },
       "Введите номер порта больше нуля.", [](TOptionsForm& D) -> TWinControl& { return D.PortEdit; }},
      {"empty interval", [](TOptionsForm& D) { Retype(D.IntervalEdit, ""); },
       "Введите значение времени от 1 до 120 мин.", [](TOptionsForm& D) -> TWinControl& { return D.IntervalEdit; }},
      {"empty reader", [](TOptionsForm& D) { Retype(D.ReaderEdit, ""); }, "Выберите почтовую программу.",
       [](TOptionsForm& D) -> TWinControl& { return D.ReaderEdit; }},
      {"blank reader", [](TOptionsForm& D) { Retype(D.ReaderEdit, "   "); }, "Выберите почтовую программу.",
       [](TOptionsForm& D) -> TWinControl& { return D.ReaderEdit; }},
      // The first failing check speaks; the later ones are not reached.
      {"host and port", [](TOptionsForm& D) { Retype(D.PortEdit, ""); Retype(D.HostEdit, ""); },
       "Задайте имя почтового сервера.", [](TOptionsForm& D) -> TWinControl& { return D.HostEdit; }},
  };
  for (const auto& C : Cases) {
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);  // what the last round's settings saved
    auto O = Sample();
    Boxes.clear();
    const bool Result = Execute(*O, {[&C](TOptionsForm& D) {
      C.Spoil(D);
      // The focus is moved to a field that no case expects, so finding it on the failing field
      // later shows that the check put it there.
      D.UserEdit.SetFocus();
      Click(D.OKButton);
    }, [&](TOptionsForm& D) {
      // ASSERT leaves just this step, and it protects the access to Boxes[0] below. The remaining
      // steps still run and close the dialog.
      ASSERT_EQ(Boxes.size(), 1u) << C.What;
      EXPECT_EQ(Boxes[0].Text, Cp(C.Message)) << C.What;
      EXPECT_EQ(Boxes[0].Caption, Cp("Параметры")) << C.What;
      EXPECT_EQ(Boxes[0].Flags, 16u) << C.What;
      EXPECT_EQ(Focused(D), &C.Field(D)) << C.What;
      EXPECT_EQ(StoredCount(), 0u) << C.What;
      // The user's input is kept; pressing Enter tries again.
      PressKey(D, VK_RETURN);
    }, [&](TOptionsForm& D) {
      EXPECT_EQ(Boxes.size(), 2u) << C.What << ": Enter presses OK";
      // Leaves through Cancel, so the checks after Execute can show that two refused attempts
      // changed neither the settings object nor the registry.
      PressKey(D, VK_ESCAPE);
    }});
    EXPECT_FALSE(Result) << C.What;
    EXPECT_EQ(StoredCount(), 0u) << C.What;
    EXPECT_EQ(O->Host, "pop.example.com") << C.What;
    EXPECT_EQ(O->Port, "110") << C.What;
    EXPECT_EQ(O->CheckInterval, 10) << C.What;
    EXPECT_EQ(O->MailReader, "C:\\Mail\\reader.exe") << C.What;
  }
}

// An interval emptied and then switched off still fails its check: the
// message comes, OK is refused, and the focus stays where it was.
TEST_F(OptionsDialogTest, EmptyIntervalSwitchedOffIsRefusedAndTheFocusStays) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    Retype(D.IntervalEdit, "");
    Click(D.IntervalCheck);
    // The rest of the test has meaning only while the field is disabled, because a disabled
    // control cannot take the focus that a failed check would give it.
    ASSERT_FALSE(D.IntervalEdit.Enabled());
    Click(D.OKButton);
    ASSERT_EQ(OpenOptionsForm(), &D);
    // The click gave the focus to the button, and the refusal leaves it there.
    EXPECT_EQ(Focused(D), &D.OKButton);
    D.HostEdit.SetFocus();
    PressKey(D, VK_RETURN);
  }, [this](TOptionsForm& D) {
    // One message came from the click on OK and one from Enter in the host field.
    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Boxes[1].Text, Cp("Введите значение времени от 1 до 120 мин."));
    EXPECT_EQ(Boxes[1].Flags, 16u);
    EXPECT_EQ(Focused(D), &D.HostEdit);
    EXPECT_EQ(StoredCount(), 0u);
    // Switched on again and filled in, it passes.
    Click(D.IntervalCheck);
    Type(D.IntervalEdit, "30");
    // Switching the interval off again before OK leaves 30 in the disabled edit. It passes the
    // check and is stored, while Checking is stored as off.
    Click(D.IntervalCheck);
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_FALSE(O->Checking);
  EXPECT_EQ(O->CheckInterval, 30);
}

// What passes the checks, and how it is stored.
TEST_F(OptionsDialogTest, OKStoresEverySettingAsTheChecksLetIt) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    // Host, user name and password get blanks at their ends on purpose: the host check looks past
    // them, but the stored text must keep them. The reader's path below is the one field that is
    // stored trimmed.
    D.HostEdit.SetText("  mail.example.org ");
    D.UserEdit.SetText(Cp(" Пётр "));
    D.PasswordEdit.SetText(" p w ");
    Retype(D.PortEdit, "995");
    Click(D.StartupCheck);
    Click(D.MessageBoxCheck);
    Click(D.MessageBeepCheck);
    Retype(D.IntervalEdit, "0");  // passes the check, stored as 1
    D.ReaderEdit.SetText(" \tC:\\Program Files\\Mail\\mail.exe  ");
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(O->Host, "  mail.example.org ") << "stored with its spaces";
  EXPECT_EQ(O->UserName, Cp(" Пётр "));
  EXPECT_EQ(O->Password, " p w ");
  EXPECT_EQ(O->Port, "995");
  EXPECT_TRUE(O->CheckOnStartup);
  EXPECT_FALSE(O->MessageBox);
  EXPECT_TRUE(O->MessageBeep);
  EXPECT_TRUE(O->Checking);
  // The check asks for a number to be present and 0 satisfies it; the limit then raises it to 1.
  EXPECT_EQ(O->CheckInterval, 1);
  EXPECT_EQ(O->TimeOut, 90);
  EXPECT_TRUE(O->ShowReader);
  EXPECT_EQ(O->MailReader, "C:\\Program Files\\Mail\\mail.exe") << "trimmed";

  // Saved already: a fresh object reads the same.
  EXPECT_EQ(Stored("Host"), "  mail.example.org ");
  EXPECT_EQ(Stored("MailReader"), "C:\\Program Files\\Mail\\mail.exe");
  EXPECT_EQ(Stored("CheckInterval"), "1");
  // Built from the key alone, so its values can have come from nowhere but the registry. This
  // shows that OK had saved them before Execute returned.
  const TOptions Fresh(Key);
  EXPECT_EQ(Fresh.Host, O->Host);
  EXPECT_EQ(Fresh.UserName, O->UserName);
  EXPECT_EQ(Fresh.Password, O->Password);
  EXPECT_EQ(Fresh.Port, "995");
  EXPECT_EQ(Fresh.CheckInterval, 1);
  EXPECT_EQ(Fresh.TimeOut, 90);
  EXPECT_FALSE(Fresh.MessageBox);
  EXPECT_TRUE(Fresh.MessageBeep);
  EXPECT_TRUE(Fresh.CheckOnStartup);
  EXPECT_EQ(Fresh.MailReader, O->MailReader);
}

TEST_F(OptionsDialogTest, AnEmptyReaderPassesWhileTheReaderIsOff) {
  auto O = Sample();
  const bool Result = Execute(*O, {[](TOptionsForm& D) {
    // The reader's check applies only while its box is ticked, unlike the interval's, which is
    // made even when the interval is off. The three blanks are trimmed and stored as an empty
    // text.
    Retype(D.ReaderEdit, "   ");
    Click(D.ShowReaderCheck);
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_FALSE(O->ShowReader);
  EXPECT_EQ(O->MailReader, "");
  EXPECT_EQ(Stored("MailReader"), "");
}

// Cancel, Esc and the close box after editing everything: nothing changes.
TEST_F(OptionsDialogTest, CancelStoresNothing) {
  const struct {
    const char* How;
    void (*Close)(TOptionsForm& D);
  } Cases[] = {
      {"Cancel button", [](TOptionsForm& D) { Click(D.CancelButton); }},
      {"Esc", [](TOptionsForm& D) { PressKey(D, VK_ESCAPE); }},
      {"close box", [](TOptionsForm& D) { PostMessageW(D.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const auto& C : Cases) {
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);  // what the last round's settings saved
    auto O = Sample();
    const bool Result = Execute(*O, {[&C](TOptionsForm& D) {
      Retype(D.HostEdit, "other.example.com");
      Retype(D.UserEdit, "x");
      Retype(D.PasswordEdit, "y");
      Retype(D.PortEdit, "1");
      // Sent straight to the track bar, so it moves to its end without needing the focus.
      SendMessageW(D.TimeoutTrackBar.Handle(), WM_KEYDOWN, VK_END, 1);
      // Has to come before the check boxes are clicked, because switching off the interval
      // disables the bar.
      ClickArrow(D, true);
      for (TWinControl* Box : {static_cast<TWinControl*>(&D.StlsCheck), static_cast<TWinControl*>(&D.IntervalCheck),
                               static_cast<TWinControl*>(&D.StartupCheck),
                               static_cast<TWinControl*>(&D.MessageBoxCheck), static_cast<TWinControl*>(&D.MessageBeepCheck),
                               static_cast<TWinControl*>(&D.ShowReaderCheck)})
        Click(*Box);
      D.ReaderEdit.SetText("D:\\other.exe");
      // Puts the focus on an enabled edit, so that the Esc case sends its key to a field as it
      // would come from a user who is typing.
      D.HostEdit.SetFocus();
      C.Close(D);
    }});
    EXPECT_FALSE(Result) << C.How;
    EXPECT_EQ(StoredCount(), 0u) << C.How;
    // The object in memory must be as untouched as the registry; a dialog that wrote into it
    // before OK would show here.
    EXPECT_EQ(O->Host, "pop.example.com") << C.How;
    EXPECT_EQ(O->UserName, "ivanov") << C.How;
    EXPECT_EQ(O->Password, Cp("секрет")) << C.How;
    EXPECT_EQ(O->Port, "110") << C.How;
    EXPECT_EQ(O->Security, 1) << C.How;
    EXPECT_EQ(O->TimeOut, 90) << C.How;
    EXPECT_TRUE(O->Checking) << C.How;
    EXPECT_EQ(O->CheckInterval, 10) << C.How;
    EXPECT_FALSE(O->CheckOnStartup) << C.How;
    EXPECT_TRUE(O->MessageBox) << C.How;
    EXPECT_FALSE(O->MessageBeep) << C.How;
    EXPECT_TRUE(O->ShowReader) << C.How;
    EXPECT_EQ(O->MailReader, "C:\\Mail\\reader.exe") << C.How;
  }
}

TEST_F(OptionsDialogTest, ASecondExecuteBringsTheOpenDialogToTheFront) {
  auto O = Sample();
  const bool Result = Execute(*O, {[&O](TOptionsForm& D) {
    HWND Other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(Other, nullptr);
    // Another window takes the front first, otherwise the dialog would be in front already and the
    // check below would prove nothing.
    SetForegroundWindow(Other);
    EXPECT_EQ(GetForegroundWindow(), Other);
    D.HostEdit.SetText("edited");
    // A different object on the same key, to show that the dialog already open counts for the
    // whole program and not just for the object that opened it. The next call repeats this with
    // the object whose own Execute is still running.
    TOptions Another(O->KeyPath());
    EXPECT_FALSE(Another.Execute()) << "returns at once";
    EXPECT_FALSE(O->Execute());
    EXPECT_EQ(GetForegroundWindow(), D.Handle());
    EXPECT_EQ(O->OptionsForm(), &D);
    // The text typed before the two calls is still there, so neither of them filled the dialog
    // again.
    EXPECT_EQ(D.HostEdit.Text(), "edited") << "nothing else changes";
    DestroyWindow(Other);
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_EQ(O->Host, "edited");
}

TEST_F(OptionsDialogTest, TheReaderButtonAsksTheFileOpenDialog) {
  auto O = Sample();
  const bool Result = Execute(*O, {[this](TOptionsForm& D) {
    // A leftover name is planted so that the check on the request can show it being cleared.
    D.ReaderDialog.FileName = "C:\\left\\over.exe";
    Picked.reset();  // the user cancels
    Click(D.ReaderButton);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].FileName, "") << "the name is cleared first";
    EXPECT_EQ(Asked[0].Filter, Cp("Все файлы (*.*)|*.*"));
    // OFN_NODEREFERENCELINKS is what makes a chosen shortcut come back as the .lnk file itself and
    // not as its target. The other two flags that matter refuse paths and files that do not exist.
    const DWORD Must = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS;
    EXPECT_EQ(Asked[0].Options & Must, Must);
    EXPECT_EQ(D.ReaderEdit.Text(), "C:\\Mail\\reader.exe") << "unchanged when cancelled";

    // Set after the first press was answered as cancelled; the second press, made with Enter in
    // the next step, gets this name.
    Picked = Cp("C:\\Почта\\Reader.lnk");
    D.ReaderEdit.SetFocus();
    PressKey(D, VK_TAB);
  }, [](TOptionsForm& D) {
    EXPECT_EQ(Focused(D), &D.ReaderButton);
    PressKey(D, VK_RETURN);  // Enter presses the focused button, not OK
  }, [this](TOptionsForm& D) {
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_EQ(D.ReaderEdit.Text(), Cp("C:\\Почта\\Reader.lnk"));
    Click(D.OKButton);
  }});
  EXPECT_TRUE(Result);
  EXPECT_EQ(O->MailReader, Cp("C:\\Почта\\Reader.lnk"));
}

// The accelerators of the labels focus their edits.
TEST_F(OptionsDialogTest, LabelAcceleratorsFocusTheirFields) {
  // The letters are given in both cases, И as a capital and the others small, so an accelerator
  // has to be found whichever way it is typed.
  const struct {
    const char* Letter;
    TWinControl& (*Field)(TOptionsForm& D);
  } Cases[] = {
      {"с", [](TOptionsForm& D) -> TWinControl& { return D.HostEdit; }},
      {"И", [](TOptionsForm& D) -> TWinControl& { return D.UserEdit; }},
      {"п", [](TOptionsForm& D) -> TWinControl& { return D.PasswordEdit; }},
      {"н", [](TOptionsForm& D) -> TWinControl& { return D.PortEdit; }},
      {"м", [](TOptionsForm& D) -> TWinControl& { return D.ReaderEdit; }},
  };
  auto O = Sample();
  std::vector<TStep> Steps;
  for (const auto& C : Cases) {
    // The focus starts on Cancel each time, so a key that does nothing is noticed and cannot pass
    // because the field had the focus already. The check is a step of its own, as the key is
    // posted.
    Steps.push_back([&C](TOptionsForm& D) {
      D.CancelButton.SetFocus();
      PressAlt(D, C.Letter);
    });
    Steps.push_back([&C](TOptionsForm& D) { EXPECT_EQ(Focused(D), &C.Field(D)) << C.Letter; });
  }
  Steps.push_back([](TOptionsForm& D) { Click(D.CancelButton); });
  EXPECT_FALSE(Execute(*O, std::move(Steps)));
}

// A shortcut (.lnk) at Link to Target, made through the shell's link object
// (ole32 is loaded here: the tests do not link it). False when the system
// cannot make one.
bool MakeShortcut(const std::wstring& Link, const std::wstring& Target) {
  HMODULE Ole = LoadLibraryW(L"ole32.dll");
  if (!Ole) return false;
  using TCoInitialize = HRESULT(WINAPI*)(LPVOID);
  using TCoCreateInstance = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  auto Init = reinterpret_cast<TCoInitialize>(reinterpret_cast<void (*)()>(GetProcAddress(Ole, "CoInitialize")));
  auto Create =
      reinterpret_cast<TCoCreateInstance>(reinterpret_cast<void (*)()>(GetProcAddress(Ole, "CoCreateInstance")));
  if (!Init || !Create) return false;
  Init(nullptr);
  // The ids of the shell link class and the two interfaces are written out here, so no library has
  // to supply them at link time.
  static const GUID ShellLinkClass = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  static const GUID ShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  static const GUID PersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  IShellLinkW* Shell = nullptr;
  if (FAILED(Create(ShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, ShellLinkW, reinterpret_cast<void**>(&Shell))))
    return false;
  bool Made = false;
  IPersistFile* File = nullptr;
  // The target is set through the link interface, and the same object is then asked for its file
  // interface, which can write it to disk. Both pointers are released on the way out, File only if
  // it was obtained.
  if (SUCCEEDED(Shell->SetPath(Target.c_str())) &&
      SUCCEEDED(Shell->QueryInterface(PersistFile, reinterpret_cast<void**>(&File)))) {
    Made = SUCCEEDED(File->Save(Link.c_str(), TRUE));
    File->Release();
  }
  Shell->Release();
  // A successful Save is not taken as enough: the file has to be there under the name given, since
  // the test is about to choose it.
  return Made && GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system's file-open dialog, driven as a user would: a file name typed
// into it and its Open button; first a program, then a shortcut to it,
// which comes back as the shortcut.
TEST_F(OptionsDialogTest, TheSystemFileOpenDialogReturnsTheChosenFile) {
  // Puts the real dialog in place of the fixture's recorder, so Asked and Picked play no part
  // here.
  Services.OpenDialog = Platform::ExecuteFileOpenDialog;
  wchar_t Dir[MAX_PATH], Name[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, Dir), 0u);
  // With 0 as its number this call also creates the file, which the dialog's rule that a file must
  // exist depends on.
  ASSERT_NE(GetTempFileNameW(Dir, L"vrr", 0, Name), 0u);
  const std::wstring Program = Name;
  const std::wstring Link = Program + L".lnk";
  const bool HaveLink = MakeShortcut(Link, Program);

  // Static because the timer and window callbacks below have no captures. Typed is the file to
  // enter, and Driven says that this round's dialog has been dealt with.
  static std::wstring Typed;
  static bool Driven;
  // Finds the file dialog of this thread and opens the typed file.
  const UINT_PTR Timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
    if (Driven) return;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND W, LPARAM) -> BOOL {
          wchar_t Class[16];
          // #32770 is the window class of the system's own dialogs. Windows of other classes, such
          // as the options dialog under it, are passed over and the search goes on.
          if (!IsWindowVisible(W) || !GetClassNameW(W, Class, 16) || std::wstring(Class) != L"#32770") return TRUE;
          // Sent, so the name is in the field before OK is posted in the next line. OK itself is
          // posted so that the dialog closes from its own loop after this callback has ended.
          SendMessageW(W, CDM_SETCONTROLTEXT, cmb13, reinterpret_cast<LPARAM>(Typed.c_str()));
          PostMessageW(W, WM_COMMAND, IDOK, 0);
          // Ticks that come while the dialog is closing find this set and do not enter the name
          // again. Returning FALSE ends the search.
          Driven = true;
          return FALSE;
        },
        0);
  });
  std::vector<std::wstring> Picks{Program};
  if (HaveLink) Picks.push_back(Link);
  for (const std::wstring& Pick : Picks) {
    const std::string Path = Platform::FromWide(Pick);
    // Both are reset before Execute, because the timer runs through all rounds and acts as soon as
    // a file dialog appears.
    Typed = Pick;
    Driven = false;
    auto O = Sample();
    const bool Result = Execute(*O, {[](TOptionsForm& D) { Click(D.ReaderButton); },
                                     [&Path](TOptionsForm& D) {
                                       EXPECT_TRUE(Driven) << Path;
                                       // In the round with the shortcut this must be the path
                                       // ending in .lnk; a dialog that followed the link would
                                       // return the plain file.
                                       EXPECT_EQ(D.ReaderEdit.Text(), Path);
                                       Click(D.OKButton);
                                     }});
    EXPECT_TRUE(Result) << Path;
    EXPECT_EQ(O->MailReader, Path);
  }
  // Stopped before the test ends, or the callback would go on and type into a file dialog opened
  // by a later test.
  KillTimer(nullptr, Timer);
  DeleteFileW(Link.c_str());
  DeleteFileW(Program.c_str());
  // Checked last, so the plain file is still tried and the two files are removed when no shortcut
  // could be made.
  EXPECT_TRUE(HaveLink) << "no shortcut could be made: only the plain file was tried";
}

// The dialog filled with sample settings, kept up for
// scripts/screenshots.sh, which runs it with
// --gtest_also_run_disabled_tests: it writes the dialog's screen rectangle
// to the file named by VESTREL_SHOT_READY once it is painted and keeps it up
// until the file named by VESTREL_SHOT_DONE exists (at most 60 s).
TEST(DISABLED_OptionsScreenshot, Show) {
  ASSERT_TRUE(TestShot::Requested()) << "run through scripts/screenshots.sh";
  Application().SetTitle("Vestrel 1.7");
  Application().CreateForm<Platform::TForm>();
  // A key of its own outside the fixture's, deleted again at the end.
  TOptions O("Software\\Vestrel\\Tests\\Screenshot");
  O.Host = "pop.example.com";
  O.UserName = "ivanov";
  O.Password = "secret";
  O.Port = "110";
  // 2 is the value that shows the STARTTLS box ticked.
  O.Security = 2;
  // 75 / 15 is position 5, so the label reads 1 minute 15 seconds.
  O.TimeOut = 75;
  O.Checking = true;
  O.CheckInterval = 15;
  O.CheckOnStartup = true;
  O.MessageBox = true;
  O.MessageBeep = false;
  O.ShowReader = true;
  O.MailReader = "C:\\Program Files\\Mail\\mail.exe";
  static TestShot::TTicks Ticks;
  // The object is static so that the callback can reach it, and it is reset because a repeated run
  // in one process would otherwise go on from the old count.
  Ticks = {};
  SetTimer(nullptr, 0, 25, [](HWND, UINT, UINT_PTR Id, DWORD) {
    TOptionsForm* D = OpenOptionsForm();
    if (!D || !IsWindowVisible(D->Handle())) return;
    // The blinking caret would be caught half over the first letter.
    if (Ticks.Count == 9)
      if (HWND Focus = GetFocus()) HideCaret(Focus);
    // Called on each tick while the dialog is visible. Once it returns true the timer is stopped
    // first and the dialog is then cancelled, so no further tick can touch a closing dialog.
    if (Ticks.Step(D->Handle())) {
      KillTimer(nullptr, Id);
      D->SetModalResult(Platform::mrCancel);
    }
  });
  // Cancelling makes Execute return false, which here is the expected end.
  EXPECT_FALSE(O.Execute());
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, "Software\\Vestrel\\Tests\\Screenshot");
}

}  // namespace
