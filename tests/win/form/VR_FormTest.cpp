// The main window in-process, with its real window, menus, list and tray
// icon: each test in a registry key of its own, the message box, the options
// dialog and the shell's tray call recorded instead of shown; and one test
// out of process that starts Vestrel.exe twice.
#include <windows.h>
#undef MessageBox
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/VR_Form.h"
#include "mail/Mime.h"
#include "mail/VR_Unicode.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"
#include "support/FormTest.h"
#include "windows/VR_Source.h"

namespace {

using Platform::Application;
using Platform::TMenuItem;

// Turns a UTF-8 literal into the narrow text that Platform::FromWide gives, the form in which the
// window's strings are compared. The literal has to be valid UTF-8: MB_ERR_INVALID_CHARS makes the
// count 0 for a bad one, and the resize to N - 1 then throws.
std::string Cp(const char* Utf8) {
  const int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, W.data(), N);
  // With a length of -1 the terminating zero is converted and counted too, so "ab" gives N = 3;
  // cutting back to 2 keeps the zero out of the string, where it would spoil every comparison.
  W.resize(static_cast<size_t>(N - 1));
  return Platform::FromWide(W);
}

// One recorded message box call, in the order of the parameters of Services.Box.
struct TBox {
  std::string Text, Caption;
  unsigned Flags;
};

// One recorded call to the shell's tray icon. The tip is kept as narrow text of its own, so it can
// be compared long after the call that brought it.
struct TShellCall {
  DWORD Message;
  std::string Tip;
};

// The recorders are lambdas that hold this fixture, and the form calls them while it is created,
// used and freed. Form is a plain pointer: the Application owns the window after Create, so a test
// that frees it early has to set Form back to nullptr, or TearDown would free it a second time.
class VestrelFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name ends the key, so no two tests of this fixture read each other's
    // settings. Deleting the key first also clears what a run that broke off may have left.
    Key = std::string("Software\\Vestrel\\FormTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    // Answers IDOK at once, so code that shows a box goes on as if the user had pressed OK, and
    // the test never waits for input.
    Services.Box = [this](const std::string& Text, const std::string& Caption, unsigned Flags) {
      Boxes.push_back({Text, Caption, Flags});
      return IDOK;
    };
    // TRUE tells the caller that the shell took the call; the real notification area is not
    // touched.
    Services.NotifyIcon = [this](DWORD Message, const NOTIFYICONDATAW& Data) {
      Shell.push_back({Message, Platform::FromWide(Data.szTip)});
      return TRUE;
    };
    // Returns false, which stands for a cancelled dialog. What it stores is whether the main
    // window was already visible when the dialog was asked for, which cannot be found out
    // afterwards. Form may still be null here, hence the test before Handle().
    ExecuteOptions = [this](TOptions&) {
      OptionsShownOverVisibleWindow.push_back(Form && IsWindowVisible(Form->Handle()));
      return false;
    };
    // FAIL() returns from the function it stands in, so it needs one that returns void, as this
    // lambda does.
    Services.Exit = [](UINT) { FAIL() << "a second instance in a test"; };
  }
  void TearDown() override {
    // The form goes while the recorders are still alive, since removing the tray icon is one more
    // call into Shell.
    if (Form) Application().FreeForm(*Form);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }

  // Adds to the key or overwrites single values, so a test can call Configure first and then Write
  // for what differs. A failed ASSERT_TRUE leaves this helper but not the test that called it.
  void Write(std::initializer_list<std::pair<const char*, const char*>> Values) {
    Platform::TRegistry R;
    ASSERT_TRUE(R.OpenKey(Key, true));
    for (const auto& V : Values) R.WriteString(V.first, V.second);
  }
  // A configured server that is not checked at start-up.
  void Configure(const char* Visible = "1") { Write({{"Host", "127.0.0.1"}, {"CheckOnStartup", "0"}, {"Visible", Visible}}); }

  // Registry values must be written before this call: what the window does at its start, such as
  // opening the options dialog or running a check, depends on them.
  TVestrelForm& Create() {
    // The form is set before its creation handler runs, for the options
    // recorder.
    auto Made = std::make_unique<TVestrelForm>(Services, Key);
    if (ExecuteOptions) Made->ExecuteOptions = ExecuteOptions;
    Form = Made.get();
    // Ownership passes to the Application here; the reference returned stays good until FreeForm.
    Application().AdoptForm(std::move(Made));
    return *Form;
  }

  // Puts a message straight into the mailbox without a server. The list is not touched, so its
  // rows are out of date until the test calls FillList or uses a command that refills.
  void AddMessage(const std::string& From, const std::string& Subject, const std::string& Date, int Size) {
    VR_Mail::TMailBox& Box = Form->MailBox();
    // Numbers run from 1 in the order of the calls. The size is whatever the test passes and has
    // nothing to do with the length of the text, which lets a test choose the order by size
    // freely. The empty line ends the header; there is no body.
    Box.Add(Box.Count() + 1, Size, "From: " + From + "\r\nSubject: " + Subject + "\r\nDate: " + Date + "\r\n\r\n");
  }
  // The rows' texts of one column, top to bottom.
  std::vector<std::string> Column(int Index) {
    std::vector<std::string> Texts;
    for (int I = 0; I < Form->MailView.Count(); ++I) Texts.push_back(Form->MailView.ItemText(I, Index));
    return Texts;
  }
  // The tip the tray icon would show now: the newest call that is not a removal, as NIM_DELETE
  // sets no tip. Empty if there was no such call.
  std::string LastTip() const {
    for (auto It = Shell.rbegin(); It != Shell.rend(); ++It)
      if (It->Message != NIM_DELETE) return It->Tip;
    return {};
  }

  std::string Key;
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
  TVestrelForm* Form = nullptr;
  std::vector<TBox> Boxes;
  std::vector<TShellCall> Shell;
  // One entry for each time the options dialog was asked for, so an empty vector means it never
  // opened.
  std::vector<bool> OptionsShownOverVisibleWindow;
};

// ---------------------------------------------------------------- start-up

TEST_F(VestrelFormTest, FirstStartShowsTheWindowAndTheOptionsDialog) {
  TVestrelForm& F = Create();
  // The key is empty, so no server is set and the dialog opens. Comparing with the whole vector
  // checks two things at once: it opened exactly once, and the window was visible by then.
  ASSERT_EQ(OptionsShownOverVisibleWindow, std::vector<bool>{true});
  EXPECT_TRUE(Application().ShowMainForm);
  EXPECT_EQ(F.Caption(), "Vestrel 1.7");
  EXPECT_EQ(F.SortDirect(), -1);
  ASSERT_FALSE(Shell.empty());
  EXPECT_EQ(Shell.front().Message, static_cast<DWORD>(NIM_ADD));
  EXPECT_EQ(Shell.front().Tip, Cp("Сообщений: 0"));
  // The dialog was cancelled: the start-up check still runs, without a
  // server, and fails silently.
  EXPECT_EQ(LastTip(), Cp("Нет связи"));
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  EXPECT_TRUE(F.StatusBar.SimplePanel());
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Нет связи"));
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(F.Busy(), 0);
}

TEST_F(VestrelFormTest, ConfiguredStartFollowsVisible) {
  // ShowMainForm is the flag left with the Application, ShownNow the window's real state when
  // Create returns. They differ for Visible 1 without a check: the flag is set, yet the window is
  // not visible at that moment.
  struct {
    const char* Visible;
    const char* CheckOnStartup;
    bool ShowMainForm, ShownNow;
  } Cases[] = {{"0", "0", false, false}, {"0", "1", false, false}, {"1", "0", true, false}, {"1", "1", true, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("Visible ") + C.Visible + " CheckOnStartup " + C.CheckOnStartup);
    // A host that no resolver holds: the start-up check fails at once.
    const std::string Host = std::string(64, 'a') + ".invalid";
    // A DNS label holds 63 characters at most, so the 64 letters make a name that cannot exist,
    // and ".invalid" is reserved for names that never resolve. The rows that check at start-up
    // thus need no network.
    Write({{"Host", Host.c_str()}, {"Visible", C.Visible}, {"CheckOnStartup", C.CheckOnStartup}});
    TVestrelForm& F = Create();
    EXPECT_TRUE(OptionsShownOverVisibleWindow.empty());
    EXPECT_EQ(Application().ShowMainForm, C.ShowMainForm);
    EXPECT_EQ(IsWindowVisible(F.Handle()) != FALSE, C.ShownNow);
    // Each round needs a new window that reads the values just written. Clearing Form afterwards
    // keeps TearDown from freeing the last one again.
    Application().FreeForm(F);
    Form = nullptr;
  }
}

// ---------------------------------------------------------------- hiding, exit, errors

TEST_F(VestrelFormTest, CloseButtonAltF4AndCloseHideToTheTray) {
  Configure();
  TVestrelForm& F = Create();
  // Three routes lead to the same hiding. Windows uses the low four bits of the WM_SYSCOMMAND
  // parameter itself, so SC_CLOSE + 3 (0xF063) has to be understood as SC_CLOSE (0xF060). Show at
  // the top of each round undoes the hiding of the one before and sets Options().Visible again.
  for (UINT Msg : {0u, 1u, 2u}) {
    F.Show();
    ASSERT_TRUE(IsWindowVisible(F.Handle()));
    ASSERT_TRUE(F.Options().Visible);
    if (Msg == 0) SendMessageW(F.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);       // close box, Alt+F4
    else if (Msg == 1) SendMessageW(F.Handle(), WM_CLOSE, 0, 0);
    else SendMessageW(Application().Handle(), WM_SYSCOMMAND, SC_CLOSE + 3, 0);  // task bar, low bits set
    EXPECT_FALSE(IsWindowVisible(F.Handle())) << Msg;
    EXPECT_FALSE(F.Options().Visible);
    EXPECT_FALSE(Application().Terminated());
  }
  // Hiding must leave the icon in place: without it the user would have no way to bring the window
  // back.
  for (const auto& C : Shell) EXPECT_NE(C.Message, static_cast<DWORD>(NIM_DELETE));
  // A double click on the tray icon brings it back.
  SendMessageW(F.TrayIcon().Handle(), TTrayIcon::CallbackMessage, 0, WM_LBUTTONDBLCLK);
  EXPECT_TRUE(IsWindowVisible(F.Handle()));
  // Minimising is not hiding.
  SendMessageW(F.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  // A minimised window keeps its visible style, so IsWindowVisible stays true for it; the two
  // checks together tell minimising from hiding.
  EXPECT_TRUE(IsIconic(F.Handle()));
  EXPECT_TRUE(IsWindowVisible(F.Handle()));
}

// Asks for visibility as well as for the type, so that a viewer which is closed but still in the
// Application's list does not count.
int VisibleSourceViewers() {
  int N = 0;
  for (Platform::TForm* F : Application().Forms())
    if (dynamic_cast<VR_Source::TSourceForm*>(F) && IsWindowVisible(F->Handle())) ++N;
  return N;
}

TEST_F(VestrelFormTest, HidingToTheTrayClosesEverySourceViewer) {
  Configure();
  TVestrelForm& F = Create();
  VR_Source::ShowMessageSource("From: a\r\nSubject: one\r\n\r\nbody one\r\n", 1);
  VR_Source::ShowMessageSource("From: b\r\nSubject: two\r\n\r\nbody two\r\n", 1);
  ASSERT_EQ(VisibleSourceViewers(), 2);
  SendMessageW(F.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  // Handles whatever the closing has posted to the queue before the viewers are counted again.
  Application().ProcessMessages();
  EXPECT_EQ(VisibleSourceViewers(), 0);
  EXPECT_FALSE(IsWindowVisible(F.Handle()));
}

TEST_F(VestrelFormTest, ExitSavesTheSettingsAndRemovesTheTrayIcon) {
  Configure("0");
  TVestrelForm& F = Create();
  F.Options().UserName = "saved-at-exit";
  // The test has no message loop that would end on Terminated, so the click leaves the window
  // standing and the test frees it itself. The checks of the registry and the tray icon come after
  // that, when the whole way out has been walked.
  F.FileExitItem->Click();
  EXPECT_TRUE(Application().Terminated());
  Application().FreeForm(F);
  Form = nullptr;
  ASSERT_FALSE(Shell.empty());
  EXPECT_EQ(Shell.back().Message, static_cast<DWORD>(NIM_DELETE));
  Platform::TRegistry R;
  ASSERT_TRUE(R.OpenKey(Key, false));
  // The name was changed in memory alone, so finding it here proves that it was written on the way
  // out. value_or turns a missing value into a plain mismatch.
  EXPECT_EQ(R.ReadString("UserName").value_or(""), "saved-at-exit");
  EXPECT_EQ(R.ReadString("Visible").value_or(""), "0");
}

TEST_F(VestrelFormTest, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
  Configure();
  TVestrelForm& F = Create();
  int Clicks = 0;
  // Takes the place of the item's own handler, so the exception starts where a real command's
  // would.
  F.ViewRefreshItem->OnClick = [&](TMenuItem&) {
    ++Clicks;
    throw std::runtime_error("boom");
  };
  // Through the window as a menu command arrives.
  SendMessageW(F.Handle(), WM_COMMAND, F.ViewRefreshItem->Command(), 0);
  // The second send shows that the first error left the window and its menu working: two clicks,
  // two boxes.
  SendMessageW(F.Handle(), WM_COMMAND, F.ViewRefreshItem->Command(), 0);
  EXPECT_EQ(Clicks, 2);
  ASSERT_EQ(Boxes.size(), 2u);
  // The text is put together from what() ("boom") and the name of the exception's type without its
  // namespace.
  EXPECT_EQ(Boxes[0].Text, Cp("Неожиданная ошибка. boom. Исключение runtime_error."));
  EXPECT_EQ(Boxes[0].Caption, "Vestrel 1.7");
  // 16 is MB_ICONERROR; the button bits are 0, which is a single OK button.
  EXPECT_EQ(Boxes[0].Flags, 16u);
  // The silent abort shows nothing.
  F.ViewRefreshItem->OnClick = [](TMenuItem&) { throw Platform::EAbort(); };
  SendMessageW(F.Handle(), WM_COMMAND, F.ViewRefreshItem->Command(), 0);
  EXPECT_EQ(Boxes.size(), 2u);
  EXPECT_FALSE(Application().Terminated());
}

// ---------------------------------------------------------------- menus and keys

TEST_F(VestrelFormTest, OpeningHandlersEnableOnlyCommandsThatHaveHandlers) {
  Configure();
  TVestrelForm& F = Create();
  for (int I = 0; I < 3; ++I) AddMessage("a", "s", "d", 10);
  F.FillList();
  F.MailView.SetSelected(1, true);
  F.FileMenuClick(*F.FileMenu);
  EXPECT_TRUE(F.FileOpenItem->Enabled());  // one message selected
  EXPECT_TRUE(F.FileExitItem->Enabled());
  EXPECT_FALSE(F.HelpTopicsItem->Enabled());
  int Clicked = 0;
  // With a handler on each of these items, whether one is enabled depends on the rules alone. The
  // shared counter must still be 0 at the end, because opening a menu may enable or disable
  // commands but must not run them.
  for (TMenuItem* Item : {F.FileOpenItem, F.FileSaveItem, F.FileDeleteItem, F.FilePrintItem, F.FilePropertiesItem,
                          F.PopupOpenItem, F.PopupDeleteItem, F.PopupPropertiesItem, F.MailCheckItem,
                          F.MailReaderItem, F.MailOptionsItem, F.TrayCheckItem, F.TrayOptionsItem})
    Item->OnClick = [&](TMenuItem&) { ++Clicked; };
  struct {
    int Busy, Sel;
  } Cases[] = {{0, 1}, {0, 2}, {1, 1}, {0, 0}};
  // Busy: while a check runs, against a server with as many messages.
  TestMail::TMailboxServer Server;
  Server.SetMessages({"Subject: 1\r\n\r\n", "Subject: 2\r\n\r\n", "Subject: 3\r\n\r\n"});
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "busy " << C.Busy << " sel " << C.Sel);
    const auto Case = [&] {
      F.MailView.ClearSelection();
      for (int I = 0; I < C.Sel; ++I) F.MailView.SetSelected(I, true);
      // The expected states come from MenuRules itself, so this checks that each menu applies the
      // rules to the right items with the real selection and busy state, and not what the rules
      // say.
      const TMenuRules R = MenuRules(C.Busy, C.Sel, false);
      F.FileMenuClick(*F.FileMenu);
      F.PopupMenuPopup(F.PopupMenu);
      F.MailMenuClick(*F.MailMenu);
      F.TrayMenuPopup(F.TrayMenu);
      EXPECT_EQ(F.FileOpenItem->Enabled(), R.Open);
      EXPECT_EQ(F.FileDeleteItem->Enabled(), R.Delete);
      EXPECT_EQ(F.FilePropertiesItem->Enabled(), R.Properties);
      EXPECT_EQ(F.PopupOpenItem->Enabled(), R.Open);
      EXPECT_EQ(F.PopupDeleteItem->Enabled(), R.Delete);
      EXPECT_EQ(F.PopupPropertiesItem->Enabled(), R.Properties);
      EXPECT_EQ(F.MailCheckItem->Enabled(), R.Check);
      EXPECT_EQ(F.MailOptionsItem->Enabled(), R.Options);
      EXPECT_FALSE(F.MailReaderItem->Enabled());  // no mail reader set
      EXPECT_EQ(F.TrayCheckItem->Enabled(), R.Check);
      EXPECT_EQ(F.TrayOptionsItem->Enabled(), R.Options);
    };
    if (C.Busy) TestForm::WhileChecking(F, Server, Case);
    else Case();
  }
  F.Options().MailReader = "C:\\mail.exe";
  F.MailMenuClick(*F.MailMenu);
  // The same handler that left the item disabled in each case above enables it once a reader's
  // path is set; the state is worked out anew at each opening.
  EXPECT_TRUE(F.MailReaderItem->Enabled());
  EXPECT_EQ(F.Busy(), 0);
  EXPECT_EQ(Clicked, 0);
}

TEST_F(VestrelFormTest, KeysOfTheListActThroughTheMenuItems) {
  Configure();
  TVestrelForm& F = Create();
  for (int I = 0; I < 2; ++I) AddMessage("a", "s", "d", 10);
  F.FillList();
  std::vector<std::string> Clicks;
  for (TMenuItem* Item : {F.FileOpenItem, F.FileDeleteItem, F.FilePropertiesItem, F.MailCheckItem})
    Item->OnClick = [&](TMenuItem& S) { Clicks.push_back(S.Name); };
  // Consumed is separate from Clicked because a key that belongs to a command is swallowed even
  // when the command is disabled: Enter with two rows selected clicks nothing, yet must not go on
  // to the list. A combination that no command has, such as Shift+Enter, passes through unchanged.
  struct {
    int Sel, Busy;
    WORD Key;
    Platform::TShiftState Shift;
    const char* Clicked;  // nullptr: no click
    bool Consumed;
  } Cases[] = {
      {1, 0, VK_RETURN, 0, "FileOpenItem", true},
      {2, 0, VK_RETURN, 0, nullptr, true},  // two selected: disabled
      {1, 0, VK_RETURN, Platform::ssCtrl, "FilePropertiesItem", true},
      {1, 1, VK_RETURN, Platform::ssCtrl, "FilePropertiesItem", true},  // busy or not
      {2, 0, VK_DELETE, 0, "FileDeleteItem", true},
      {1, 1, VK_DELETE, 0, nullptr, true},
      {0, 0, VK_F5, 0, "MailCheckItem", true},
      {0, 1, VK_F5, 0, nullptr, true},  // a check runs
      {1, 0, VK_RETURN, Platform::ssShift, nullptr, false},
      {1, 0, VK_DELETE, Platform::ssCtrl | Platform::ssAlt, nullptr, false},
      {1, 0, 'A', 0, nullptr, false},
  };
  // Busy: while a check runs, against a server with as many messages.
  TestMail::TMailboxServer Server;
  Server.SetMessages({"Subject: 1\r\n\r\n", "Subject: 2\r\n\r\n"});
  for (const auto& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "key " << C.Key << " shift " << C.Shift << " sel " << C.Sel << " busy "
                                      << C.Busy);
    const auto Case = [&] {
      F.MailView.ClearSelection();
      for (int I = 0; I < C.Sel; ++I) F.MailView.SetSelected(I, true);
      Clicks.clear();
      // The handler takes the key by reference and sets it to 0 to swallow it, so it gets a copy
      // and the table keeps its value.
      WORD Pressed = C.Key;
      F.MailViewKeyDown(F.MailView, Pressed, C.Shift);
      EXPECT_EQ(Pressed == 0, C.Consumed);
      // Comparing the whole vector also catches a second click or a click on another item.
      EXPECT_EQ(Clicks, C.Clicked ? std::vector<std::string>{C.Clicked} : std::vector<std::string>{});
    };
    if (C.Busy) TestForm::WhileChecking(F, Server, Case);
    else Case();
  }
  EXPECT_EQ(F.Busy(), 0);
}

TEST_F(VestrelFormTest, TrayMenuIsRefusedWhileModal) {
  Configure();
  TVestrelForm& F = Create();
  bool Allow = true;
  F.TrayIconPopup(&F.TrayIcon(), Allow);
  EXPECT_TRUE(Allow);
  // The refused second call takes no hold of its own: the one LeaveModal below is enough to open
  // the tray menu again.
  ASSERT_TRUE(F.EnterModal());
  EXPECT_FALSE(F.EnterModal());  // a second dialog is refused
  F.TrayIconPopup(&F.TrayIcon(), Allow);
  EXPECT_FALSE(Allow);
  // While modal the tray's default item only brings the application up.
  F.Hide();
  F.TrayVestrelItem->Click();
  EXPECT_FALSE(IsWindowVisible(F.Handle()));
  F.LeaveModal();
  // Allow is still false from the refused call, so the handler has to set it to true and not
  // merely leave it alone.
  F.TrayIconPopup(&F.TrayIcon(), Allow);
  EXPECT_TRUE(Allow);
  F.TrayVestrelItem->Click();
  EXPECT_TRUE(IsWindowVisible(F.Handle()));
}

// ---------------------------------------------------------------- status

TEST_F(VestrelFormTest, StatusSetsIconTipAndStatusBar) {
  Configure();
  TVestrelForm& F = Create();
  F.SetStatus(Cp("Сбой проверки имени пользователя и пароля"), -2);
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  EXPECT_NE(F.TrayIcon().Icon(), nullptr);
  EXPECT_EQ(LastTip(), Cp("Сбой проверки имени пользователя и пароля"));
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Сбой проверки имени пользователя и пароля"));
  // The text alone: the icon stays; an empty text is the count.
  for (int I = 0; I < 12; ++I) AddMessage("a", "s", "d", 1);
  F.SetStatusText("");
  EXPECT_EQ(F.StatusIcon(), "MBOX0E");
  // SetStatusText changes the text and not the icon, so MBOX0E from the error above is still there
  // beside the new count. The count comes from the mailbox, which has just received 12 messages.
  EXPECT_EQ(F.StatusText(), Cp("Сообщений: 12"));
  EXPECT_EQ(LastTip(), Cp("Сообщений: 12"));
  F.SetStatus("", 12);
  // Here the number is given along with the text, so the icon changes too: 12 selects MBOX99,
  // where -2 gave MBOX0E.
  EXPECT_EQ(F.StatusIcon(), "MBOX99");
  // With the status bar hidden the tip still follows.
  F.ViewMenuClick(*F.ViewMenu);
  ASSERT_TRUE(F.ViewStatusBarItem->Checked());
  F.ViewStatusBarItem->Click();
  EXPECT_FALSE(F.StatusBar.Visible());
  // The check mark is brought up to date when the menu opens, so the opening handler has to run
  // before Checked() is read.
  F.ViewMenuClick(*F.ViewMenu);
  EXPECT_FALSE(F.ViewStatusBarItem->Checked());
  F.SetStatus(Cp("Нет связи"), -2);
  EXPECT_EQ(LastTip(), Cp("Нет связи"));
}

TEST_F(VestrelFormTest, MenuHintsShowInTheStatusBarAndGoBack) {
  Configure();
  TVestrelForm& F = Create();
  F.SetStatusText(Cp("Нет связи"));
  Application().SetHint(F.FileOpenItem->Hint);
  // In simple mode a status bar shows one text of its own instead of its panels. A hint goes into
  // panel 0 and turns simple mode off; the status text is kept meanwhile and comes back when the
  // hint is emptied.
  EXPECT_FALSE(F.StatusBar.SimplePanel());
  EXPECT_EQ(F.StatusBar.PanelText(0), Cp("Открытие выделенного сообщения"));
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Открытие выделенного сообщения"));
  Application().SetHint("");
  EXPECT_TRUE(F.StatusBar.SimplePanel());
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Нет связи"));
  // The highlighted item of the real menu bar reaches the same way.
  SendMessageW(F.Handle(), WM_MENUSELECT, MAKEWPARAM(F.FileExitItem->Command(), MF_HILITE),
               reinterpret_cast<LPARAM>(F.FileMenu->Handle()));
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Завершение работы приложения"));
  // Flags of 0xFFFF with no menu handle are how Windows reports that the menu has closed, which
  // must clear the hint.
  SendMessageW(F.Handle(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(F.StatusBar.ShownText(), Cp("Нет связи"));
}

// ---------------------------------------------------------------- the list

TEST_F(VestrelFormTest, FillListAndSortByEveryColumnBothWays) {
  Configure();
  TVestrelForm& F = Create();
  AddMessage("beta", "two", "Mon, 01 Jun 1998 10:00:00 +0400", 10000);
  AddMessage("Alpha", "three", "Fri, 05 Jun 1998 10:00:00 +0400", 900);
  AddMessage("gamma", "one", "Wed, 03 Jun 1998 10:00:00 +0400", 5000);
  F.SetSortColumn(0);
  F.SetSortDirect(1);
  F.FillList();
  ASSERT_EQ(F.MailView.Count(), 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(F.MailView.ItemText(0, 3), SizeText(900));
  // The header of the sorted column reverses; another keeps the direction.
  F.MailViewColumnClick(F.MailView, 0);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
  // The direction is still -1 from the click before, so the largest size comes first. Sizes
  // compare as numbers: as digits, "900" would stand above "5000" and "10000".
  F.MailViewColumnClick(F.MailView, 3);
  EXPECT_EQ(F.SortDirect(), -1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"beta", "gamma", "Alpha"}));  // 10000, 5000, 900
  F.MailViewColumnClick(F.MailView, 3);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "gamma", "beta"}));
  // Subjects, and dates as text: Fri < Mon < Wed.
  F.ViewSortSubjectItem->Click();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"one", "three", "two"}));
  F.ViewSortDateItem->Click();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  F.ViewSortDirectItem->Click();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
  F.ViewSortMenuClick(*F.ViewSortMenu);
  EXPECT_TRUE(F.ViewSortDateItem->Checked());
  EXPECT_FALSE(F.ViewSortFromItem->Checked());
  // The direction item is checked for a direction of 1 and stands unchecked now that its click has
  // turned the order to -1.
  EXPECT_FALSE(F.ViewSortDirectItem->Checked());
  // Refills keep the order; every row's data is its message.
  F.FillList();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(TestForm::RowMessage(F, I)->From(), F.MailView.ItemText(I, 0));
}

// The header's sort arrows as the header control reports them, column by
// column: 1 up, -1 down, 0 none (2: both flags, which never is right).
std::vector<int> SortArrows(Platform::TListView& List) {
  // The arrows belong to the list view's header, a control of its own, so they are read from there
  // and not from what the window believes it has set.
  const HWND Header = reinterpret_cast<HWND>(SendMessageW(List.Handle(), LVM_GETHEADER, 0, 0));
  std::vector<int> Arrows;
  for (int I = 0; I < static_cast<int>(SendMessageW(Header, HDM_GETITEMCOUNT, 0, 0)); ++I) {
    HDITEMW Item{};
    // Only the format is asked for, so no text buffer is needed.
    Item.mask = HDI_FORMAT;
    EXPECT_TRUE(SendMessageW(Header, HDM_GETITEMW, static_cast<WPARAM>(I), reinterpret_cast<LPARAM>(&Item)));
    // The arrow flags share one field with the caption and alignment flags. Setting an arrow by
    // overwriting the field would drop HDF_STRING, and the caption with it.
    EXPECT_TRUE(Item.fmt & HDF_STRING) << "column " << I << " keeps its caption";
    EXPECT_EQ(Item.fmt & HDF_JUSTIFYMASK, HDF_LEFT) << "column " << I;
    const bool Up = Item.fmt & HDF_SORTUP, Down = Item.fmt & HDF_SORTDOWN;
    Arrows.push_back(Up && Down ? 2 : Up ? 1 : Down ? -1 : 0);
  }
  return Arrows;
}

TEST_F(VestrelFormTest, TheSortedColumnShowsTheSystemsSortArrow) {
  using TArrows = std::vector<int>;
  // As loaded, before any fill; a direction of 0 (every row equal) and a
  // column that is not there show none.
  const struct {
    // Only the sign of the direction counts for the arrow: 7 gives the same up arrow as 1. The
    // list has four columns, 0 to 3, so 4 and -1 match none of them.
    const char *Column, *Direct;
    TArrows Arrows;
  } Loaded[] = {
      {"2", "1", {0, 0, 1, 0}}, {"0", "-1", {-1, 0, 0, 0}}, {"3", "7", {0, 0, 0, 1}},
      {"1", "0", {0, 0, 0, 0}}, {"4", "1", {0, 0, 0, 0}},   {"-1", "-1", {0, 0, 0, 0}},
  };
  for (const auto& C : Loaded) {
    SCOPED_TRACE(::testing::Message() << "SortColumn " << C.Column << " SortDirect " << C.Direct);
    Configure();
    // Written after Configure into the same key, so each round replaces the sort values of the
    // round before.
    Write({{"SortColumn", C.Column}, {"SortDirect", C.Direct}});
    TVestrelForm& F = Create();
    EXPECT_EQ(SortArrows(F.MailView), C.Arrows);
    Application().FreeForm(F);
    Form = nullptr;
  }

  // Every way the sort changes moves the arrow with it.
  Configure();
  Write({{"SortColumn", "0"}, {"SortDirect", "1"}});
  TVestrelForm& F = Create();
  AddMessage("beta", "two", "Mon, 01 Jun 1998 10:00:00 +0400", 10000);
  AddMessage("Alpha", "three", "Fri, 05 Jun 1998 10:00:00 +0400", 900);
  F.FillList();
  EXPECT_EQ(SortArrows(F.MailView), (TArrows{1, 0, 0, 0}));
  // Each step starts from what the one before left, so their order matters: column 0 up, then
  // down; column 3 keeps down, then turns up; the subject keeps up, the direction item turns it
  // down, and the last two must change nothing.
  const struct {
    const char* Name;
    std::function<void()> Act;
    TArrows Arrows;
  } Steps[] = {
      {"click on the sorted column", [&] { F.MailViewColumnClick(F.MailView, 0); }, {-1, 0, 0, 0}},
      {"click on another", [&] { F.MailViewColumnClick(F.MailView, 3); }, {0, 0, 0, -1}},
      {"and again", [&] { F.MailViewColumnClick(F.MailView, 3); }, {0, 0, 0, 1}},
      {"the menu's column", [&] { F.ViewSortSubjectItem->Click(); }, {0, 1, 0, 0}},
      {"the menu's direction", [&] { F.ViewSortDirectItem->Click(); }, {0, -1, 0, 0}},
      {"a refill", [&] { F.FillList(); }, {0, -1, 0, 0}},
      {"the character set", [&] { F.SetCharSet(2); }, {0, -1, 0, 0}},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    S.Act();
    EXPECT_EQ(SortArrows(F.MailView), S.Arrows);
  }
  // The captions stay.
  EXPECT_EQ(F.MailView.ColumnCaption(1), Cp("Тема"));
}

TEST_F(VestrelFormTest, AutomaticCharacterSetShowsUnicodeAndSortsDatesByTheirTime) {
  Configure();
  TVestrelForm& F = Create();
  // Sender and subject are in different character sets, each named in its encoded word, so no
  // single setting for the whole list could show both.
  AddMessage("=?utf-8?B?0JjQstCw0L0=?= <i@x>", "=?koi8-r?Q?=F0=D2=C9=D7=C5=D4?=", "Fri, 05 Jun 1998 10:00:00 +0400", 900);
  // Bare bytes with no character set named: they are "Бета" in Windows-1251 and not valid UTF-8.
  AddMessage("Anna <a@x>", "\xC1\xE5\xF2\xE0", "Fri, 05 Jun 1998 05:00:00 +0000", 10000);
  // The subject is folded between two encoded words. The line break and blank between such words
  // do not count, and the space in "Длинная тема" comes from the "_" in the second one.
  AddMessage("=?utf-8?Q?=D0=91=D0=BE=D1=80=D0=B8=D1=81?=", "=?utf-8?Q?=D0=94=D0=BB=D0=B8=D0=BD=D0=BD=D0=B0=D1=8F?=\r\n =?utf-8?Q?_=D1=82=D0=B5=D0=BC=D0=B0?=", "not a date", 5);
  // Bare bytes again, but these form valid UTF-8 ("Почта") and have to be taken as such.
  AddMessage("z@x", "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0", "also bad", 7);
  F.ViewAutoItem->Click();
  EXPECT_EQ(F.CharSet(), 3);
  F.ViewCharSetMenuClick(*F.ViewCharSetMenu);
  EXPECT_TRUE(F.ViewAutoItem->Checked());
  EXPECT_FALSE(F.ViewNoItem->Checked());
  // Finds a message's row through the data tied to the row, since its position changes with each
  // sort.
  auto Row = [&F](int Message) { return F.MailView.FindData(TestForm::RowDataOf(F.MailBox().Items(Message))); };
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(0), 0), u"Иван <i@x>");
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(0), 1), u"Привет");
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(1), 1), u"Бета");
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(2), 1), u"Длинная тема");
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(3), 1), u"Почта");
  EXPECT_EQ(F.MailView.ItemUnicodeText(Row(0), 2), u"Fri, 05 Jun 1998 10:00:00 +0400");
  // Gives the rows as message indexes, top to bottom, so an order can be compared without regard
  // to how the texts are shown.
  auto Order = [&] {
    std::vector<int> Messages;
    for (int I = 0; I < F.MailView.Count(); ++I)
      for (int M = 0; M < F.MailBox().Count(); ++M)
        if (F.MailView.ItemData(I) == TestForm::RowDataOf(F.MailBox().Items(M))) Messages.push_back(M);
    return Messages;
  };
  // By the point in time (05:00 UTC before 10:00 +0400), then the dates
  // that cannot be read, by their text; the direction turns all of it.
  F.SetSortDirect(1);
  F.SetSortColumn(2);
  // 10:00 +0400 is 06:00 UTC, an hour after message 1, so 1 comes before 0. The unreadable dates
  // follow by text: "also bad" (3), then "not a date" (2).
  EXPECT_EQ(Order(), (std::vector<int>{1, 0, 3, 2}));
  F.SetSortDirect(-1);
  EXPECT_EQ(Order(), (std::vector<int>{2, 3, 0, 1}));
  // By sender and subject: the Unicode texts under the locale.
  F.SetSortDirect(1);
  F.SetSortColumn(1);
  // Бета, Длинная тема, Почта, Привет: the last two differ first at their second letter, "о"
  // before "р".
  EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3, 0}));
  F.SetSortColumn(3);
  EXPECT_EQ(Order(), (std::vector<int>{2, 3, 0, 1}));
  // Back to a code page: the texts are bytes again.
  F.ViewNoItem->Click();
  EXPECT_EQ(F.MailView.ItemText(Row(1), 1), "\xC1\xE5\xF2\xE0");
  // An encoded word is unpacked even now, but its bytes stay in KOI8-R and are not converted.
  EXPECT_EQ(F.MailView.ItemText(Row(0), 1), "\xF0\xD2\xC9\xD7\xC5\xD4");
}

// Every message of the demo's mailbox, with "&Автоматически": the list's
// texts as LVM_GETITEMTEXTW gives them, and the viewer's text.
TEST_F(VestrelFormTest, EveryDemoMessageReadsAsMeantInTheListAndTheViewer) {
  Configure();
  TVestrelForm& F = Create();
  // Opened as binary, so CR LF pairs arrive unchanged; the search for the body below depends on
  // them.
  auto ReadAll = [](const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
  };
  // Two hex digits make one byte of UTF-8: "D098" becomes D0 98, which is "И". In this form a text
  // with blanks is still one field for the >> below.
  auto FromHex = [](const std::string& Hex) {
    std::string Out;
    for (std::size_t I = 0; I + 1 < Hex.size(); I += 2)
      Out += static_cast<char>(std::stoi(Hex.substr(I, 2), nullptr, 16));
    return VR_Unicode::Utf8ToUnicode(Out);
  };
  const std::string Dir = VESTREL_DEMO_SAMPLES;
  std::istringstream Expected(ReadAll(Dir + "/expected.txt"));
  std::vector<std::array<std::u16string, 3>> Rows;
  for (std::string Line; std::getline(Expected, Line);) {
    std::istringstream Fields(Line);
    std::string A, B, C;
    Fields >> A >> B >> C;
    Rows.push_back({FromHex(A), FromHex(B), FromHex(C)});
    // The row has just been added, so the first line goes with 1.eml, the second with 2.eml and so
    // on.
    const std::string Text = ReadAll(Dir + "/" + std::to_string(Rows.size()) + ".eml");
    F.MailBox().Add(static_cast<int>(Rows.size()), static_cast<int>(Text.size()), Text);
  }
  // Without the expected file the loops would have nothing to compare and the test would pass;
  // this count prevents that.
  ASSERT_EQ(Rows.size(), 19u);
  F.ViewAutoItem->Click();
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    SCOPED_TRACE("message " + std::to_string(I + 1));
    const VR_Mail::TMailMessage& M = F.MailBox().Items(static_cast<int>(I));
    const int Row = F.MailView.FindData(TestForm::RowDataOf(M));
    EXPECT_EQ(F.MailView.ItemUnicodeText(Row, 0), Rows[I][0]);
    EXPECT_EQ(F.MailView.ItemUnicodeText(Row, 1), Rows[I][1]);
    VR_Source::ShowMessageSource(M.Text(), F.CharSet());
    const VR_Source::TSourceForm* Viewer = nullptr;
    // Viewers from earlier rounds are still open, so the right one is known by its source text.
    for (Platform::TForm* Open : Application().Forms())
      if (auto* V = dynamic_cast<VR_Source::TSourceForm*>(Open); V && V->Source() == M.Text()) Viewer = V;
    ASSERT_NE(Viewer, nullptr);
    // The viewer's window text is the decoded subject.
    EXPECT_EQ(Viewer->UnicodeText(), Rows[I][1]);
    // The empty line before and the line end after make the expected text match from the start of
    // the body to the end of a line, not just somewhere inside it.
    EXPECT_NE(Viewer->SourceMemo.UnicodeText().find(u"\r\n\r\n" + Rows[I][2] + u"\r\n"), std::u16string::npos);
  }
  VR_Source::CloseSourceForms();
  // The viewers belong to the Application and not to the fixture, which frees the main window
  // alone; any that stayed would still be listed in the next test.
  for (int I = 0; I < 5; ++I) Application().ProcessMessages();
}

TEST_F(VestrelFormTest, CharacterSetsAndRefillAfterDeletion) {
  Configure();
  TVestrelForm& F = Create();
  // "Привет" in KOI8-R.
  const std::string Koi = "\xF0\xD2\xC9\xD7\xC5\xD4";
  AddMessage("x", Koi, "d", 1);
  for (int I = 0; I < 4; ++I) AddMessage("y", "s", "d", 2);
  F.ViewKOIItem->Click();
  EXPECT_EQ(F.CharSet(), 2);
  EXPECT_EQ(F.MailView.ItemText(F.MailView.FindData(TestForm::RowDataOf(F.MailBox().Items(0))), 1), Cp("Привет"));
  F.ViewNoItem->Click();
  EXPECT_EQ(F.MailView.ItemText(F.MailView.FindData(TestForm::RowDataOf(F.MailBox().Items(0))), 1), Koi);
  F.ViewCharSetMenuClick(*F.ViewCharSetMenu);
  EXPECT_TRUE(F.ViewNoItem->Checked());
  EXPECT_FALSE(F.ViewKOIItem->Checked());
  // Two of five deleted: three rows, none selected.
  for (int I = 0; I < 5; ++I) F.MailView.SetSelected(I, true);
  // The higher index goes first, so that neither deletion can shift the message the other one
  // means.
  F.MailBox().Delete(4);
  F.MailBox().Delete(1);
  F.FillList();
  EXPECT_EQ(F.MailView.Count(), 3);
  EXPECT_EQ(F.MailView.SelCount(), 0);
}

// The rows live with the window; the list asks for each text it shows or is
// asked for, from this process or any other (LVM_GETITEMTEXTW), and for
// each row's picture.
TEST_F(VestrelFormTest, TheListAsksTheWindowForEveryRowsTexts) {
  Configure();
  TVestrelForm& F = Create();
  const std::string Long(700, 'L');
  AddMessage("beta", "two", "Mon", 10000);
  AddMessage("Alpha", Long + Cp("ёж"), "Fri", 900);
  F.SetSortColumn(0);
  F.SetSortDirect(1);
  F.FillList();
  ASSERT_EQ(F.MailView.Count(), 2);
  EXPECT_EQ(F.MailView.ItemText(0, 1), Long + Cp("ёж"));  // longer than any first buffer
  EXPECT_EQ(F.MailView.ItemText(1, 3), SizeText(10000));
  EXPECT_EQ(F.MailView.ItemText(2, 0), "");  // no such row
  // A buffer too small gets what fits, ended by a zero.
  wchar_t Small[4] = {L'x', L'x', L'x', L'x'};
  LVITEMW Item{};
  Item.iSubItem = 0;
  Item.pszText = Small;
  Item.cchTextMax = 4;
  // Row 1 is "beta", as "Alpha" sorts first. Four places hold three letters and the zero, and the
  // count returned leaves out the zero.
  EXPECT_EQ(SendMessageW(F.MailView.Handle(), LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&Item)), 3);
  EXPECT_EQ(std::wstring(Small), L"bet");
  LVITEMW Image{};
  Image.mask = LVIF_IMAGE;
  Image.iItem = 1;
  // Set to -1 beforehand, so that the 0 expected below must have come from the list and not from
  // an untouched field.
  Image.iImage = -1;
  ASSERT_TRUE(SendMessageW(F.MailView.Handle(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&Image)));
  EXPECT_EQ(Image.iImage, 0);
}

// Sorting moves the window's rows; the selected and the focused message go
// with their rows, and the commands find the messages through them.
TEST_F(VestrelFormTest, TheSelectionStaysWithItsMessagesThroughASort) {
  Configure();
  TVestrelForm& F = Create();
  AddMessage("beta", "s", "d", 2);
  AddMessage("Alpha", "s", "d", 3);
  AddMessage("gamma", "s", "d", 1);
  AddMessage("delta", "s", "d", 4);
  F.SetSortColumn(0);
  F.SetSortDirect(1);
  F.FillList();  // Alpha beta delta gamma
  VR_Mail::TMailBox& Box = F.MailBox();
  // Rows are looked up through their messages: indexes into the mailbox follow the order of
  // adding, while row numbers follow the sort.
  F.MailView.SetSelected(F.MailView.FindData(TestForm::RowDataOf(Box.Items(2))), true);  // gamma
  F.MailView.SetSelected(F.MailView.FindData(TestForm::RowDataOf(Box.Items(1))), true);  // Alpha
  F.MailView.SetFocusedItem(F.MailView.FindData(TestForm::RowDataOf(Box.Items(2))));
  auto SelectedFroms = [&] {
    std::vector<std::string> R;
    for (int Row = F.MailView.FirstSelected(); Row != -1; Row = F.MailView.NextSelected(Row))
      R.push_back(F.MailView.ItemText(Row, 0));
    return R;
  };
  auto Focused = [&] {
    // Starting from -1 searches from the first row on, so the result is the focused row or -1 if
    // there is none.
    const auto Row = static_cast<int>(
        SendMessageW(F.MailView.Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_FOCUSED, 0)));
    return Row == -1 ? std::string("none") : F.MailView.ItemText(Row, 0);
  };
  EXPECT_EQ(SelectedFroms(), (std::vector<std::string>{"Alpha", "gamma"}));
  F.SetSortColumn(3);  // by size: gamma beta Alpha delta
  EXPECT_EQ(Column(0), (std::vector<std::string>{"gamma", "beta", "Alpha", "delta"}));
  EXPECT_EQ(SelectedFroms(), (std::vector<std::string>{"gamma", "Alpha"}));
  EXPECT_EQ(Focused(), "gamma");
  // The rows are now delta, Alpha, beta, gamma. SelectedFroms goes from top to bottom, so the same
  // two messages come out in the other order.
  F.MailViewColumnClick(F.MailView, 3);  // reversed
  EXPECT_EQ(SelectedFroms(), (std::vector<std::string>{"Alpha", "gamma"}));
  EXPECT_EQ(Focused(), "gamma");
  for (int Row = F.MailView.FirstSelected(); Row != -1; Row = F.MailView.NextSelected(Row))
    EXPECT_EQ(TestForm::RowMessage(F, Row)->From(),
              F.MailView.ItemText(Row, 0));
  // One left selected: the commands' message is its message.
  F.MailView.SetSelected(F.MailView.FindData(TestForm::RowDataOf(Box.Items(1))), false);
  // gamma was added third and AddMessage numbers from 1; its row is 3 as well here, but counted
  // from 0 as the last of four.
  EXPECT_EQ(F.SelectedNumber(), 3);
  // Typing the start of a sender goes to its row, as in any list.
  SendMessageW(F.MailView.Handle(), WM_CHAR, L'b', 1);
  // Typing moves the focus and replaces the selection, so gamma, selected until now, no longer is.
  EXPECT_EQ(Focused(), "beta");
  EXPECT_EQ(SelectedFroms(), std::vector<std::string>{"beta"});
}

// A value that cannot be decoded shows raw, converted as the others are:
// every row is filled, each refers to its message, and the rows are sorted.
TEST_F(VestrelFormTest, AValueThatCannotBeDecodedShowsRawAndTheFillGoesOn) {
  Configure();
  TVestrelForm& F = Create();
  AddMessage("old1", "s1", "d1", 1);
  AddMessage("old2", "s2", "d2", 2);
  F.SetSortColumn(0);
  F.SetSortDirect(-1);
  F.FillList();
  F.MailView.SetSelected(0, true);
  VR_Mail::TMailBox& Box = F.MailBox();
  // The list still holds two rows of the old messages, one of them selected. The refill by the
  // click below must replace them without carrying the selection over.
  Box.Clear();
  // "Привет" in KOI8-R before the bad word: converted, not decoded.
  const std::string Raw = "\xF0\xD2\xC9\xD7\xC5\xD4 =?koi8-r?Q?=F0?= =?x?U?abc?=";
  AddMessage("new1", "n1", "e1", 10);
  AddMessage("new2", Raw, "e2", 20);
  AddMessage("new3", "n3", "e3", 30);
  AddMessage("new4", "n4", Raw, 40);
  F.ViewKOIItem->Click();
  ASSERT_EQ(F.MailView.Count(), 4);
  EXPECT_EQ(F.MailView.SelCount(), 0);
  const std::string Shown = Cp("Привет") + " =?koi8-r?Q?=F0?= =?x?U?abc?=";
  EXPECT_EQ(Column(0), (std::vector<std::string>{"new4", "new3", "new2", "new1"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"n4", "n3", Shown, "n1"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{Shown, "e3", "e2", "e1"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{SizeText(40), SizeText(30), SizeText(20), SizeText(10)}));
  // Sorted downwards by sender, the rows run against the mailbox: row 0 is message index 3, row 3
  // is index 0.
  for (int Row = 0; Row < 4; ++Row)
    EXPECT_EQ(F.MailView.ItemData(Row), TestForm::RowDataOf(Box.Items(3 - Row))) << Row;
  F.ViewNoItem->Click();
  EXPECT_EQ(Column(1)[2], Raw);
  // Commands act on such a row as on any other.
  F.MailView.SetSelected(2, true);
  // Clear emptied the box, so AddMessage counted from 1 again and new2 has the number 2.
  EXPECT_EQ(F.SelectedNumber(), 2);
}

// ---------------------------------------------------------------- a second instance

// Vestrel.exe is built beside the test executable.
std::wstring VestrelExe() {
  wchar_t Path[MAX_PATH];
  // The call fills Path and returns its length before the string is built from the two, so no
  // search for the terminating zero is needed.
  const std::wstring Self(Path, GetModuleFileNameW(nullptr, Path, MAX_PATH));
  return Self.substr(0, Self.find_last_of(L"\\/") + 1) + L"Vestrel.exe";
}

// Goes through EnumWindows as its LPARAM: Pid is what to look for, Found the result, null until a
// window matches.
struct TFindMain {
  DWORD Pid;
  HWND Found;
};

// EnumWindows passes hidden top-level windows too, which is needed here because the first instance
// starts hidden. The process is checked as well as the class, so another running copy is not
// mistaken for it. Returning FALSE ends the enumeration at the match.
BOOL CALLBACK FindMainWindow(HWND W, LPARAM P) {
  auto* F = reinterpret_cast<TFindMain*>(P);
  wchar_t Class[64] = {};
  GetClassNameW(W, Class, 64);
  DWORD Pid = 0;
  GetWindowThreadProcessId(W, &Pid);
  if (Pid == F->Pid && std::wstring(Class) == L"TVestrelForm") {
    F->Found = W;
    return FALSE;
  }
  return TRUE;
}

TEST(SecondInstanceTest, SignalsTheFirstAndEndsAtOnce) {
  const std::wstring Exe = VestrelExe();
  ASSERT_NE(GetFileAttributesW(Exe.c_str()), INVALID_FILE_ATTRIBUTES) << Platform::FromWide(Exe);
  // The program's own key: a configured server, started hidden, no check.
  const std::string Key = TOptions::DefaultKeyPath;
  // This is the key the program itself uses, not one made for the test: the current user's
  // settings under it are replaced here and gone at the end.
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  {
    Platform::TRegistry R;
    ASSERT_TRUE(R.OpenKey(Key, true));
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("CheckOnStartup", "0");
    R.WriteString("Visible", "0");
  }
  auto Start = [&](PROCESS_INFORMATION& P) {
    STARTUPINFOW S{};
    S.cb = sizeof(S);
    // CreateProcessW may write into the command line, so it gets a buffer of its own and not a
    // literal. The quotes keep a path with blanks together as one argument.
    std::wstring Cmd = L"\"" + Exe + L"\"";
    return CreateProcessW(Exe.c_str(), Cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &S, &P) != FALSE;
  };
  PROCESS_INFORMATION First{};
  ASSERT_TRUE(Start(First));
  TFindMain Find{First.dwProcessId, nullptr};
  // Looks every 50 ms and gives up after 200 rounds, about 10 seconds.
  for (int I = 0; I < 200 && !Find.Found; ++I) {
    Sleep(50);
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&Find));
  }
  ASSERT_NE(Find.Found, nullptr);
  // The mutex exists once the window does; the window starts hidden.
  EXPECT_FALSE(IsWindowVisible(Find.Found));
  PROCESS_INFORMATION Second{};
  ASSERT_TRUE(Start(Second));
  EXPECT_EQ(WaitForSingleObject(Second.hProcess, 10000), WAIT_OBJECT_0);
  // Starts at 99 so that a failed query cannot pass for the exit code 0 expected below.
  DWORD Code = 99;
  GetExitCodeProcess(Second.hProcess, &Code);
  EXPECT_EQ(Code, 0u);
  bool Shown = false;
  // The second instance may be gone before the first has acted on its signal, so the window's
  // state is polled instead of being checked once.
  for (int I = 0; I < 200 && !Shown; ++I) {
    Sleep(50);
    Shown = IsWindowVisible(Find.Found) != FALSE;
  }
  EXPECT_TRUE(Shown);
  // Closing the window would just hide it in the tray, so the process is ended by force. Waiting
  // for it makes sure it no longer uses the key when that is deleted.
  TerminateProcess(First.hProcess, 0);
  WaitForSingleObject(First.hProcess, 5000);
  // CreateProcessW hands out a process and a thread handle for each start, and both are the
  // caller's to close.
  for (HANDLE H : {First.hProcess, First.hThread, Second.hProcess, Second.hThread}) CloseHandle(H);
  Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
}

}  // namespace
