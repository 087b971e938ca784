// TTrayIcon: the record it gives the shell, when it calls the shell, how it
// turns the shell's reports into events, its popup menu, and a few runs
// against the real notification area of Wine's desktop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/VR_Tray.h"
#include "platform/win32/Application.h"
#include "support/TestServices.h"

namespace {

// One recorded call. The record is held by value, so it shows what the shell was given at that
// moment even when the icon rebuilds its own record later.
struct TShellCall {
  DWORD Message;
  NOTIFYICONDATAW Data;
};

// Hands the icons a recorder of the shell call for the life of the fixture.
class TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every shell call of an icon built on these services lands here and is answered with TRUE, as
    // if the shell had accepted it. The real notification area stays untouched.
    Services.NotifyIcon = [this](DWORD Message, const NOTIFYICONDATAW& Data) {
      Calls.push_back({Message, Data});
      return TRUE;
    };
  }

  // The message codes alone, in the order of the calls, for tests that check the sequence before
  // they look into single records.
  std::vector<DWORD> Messages() const {
    std::vector<DWORD> M;
    for (const auto& C : Calls) M.push_back(C.Message);
    return M;
  }

  TestServices::TTestServices Services;
  std::vector<TShellCall> Calls;
};

// Gives a braced list of NIM_ constants the type that Messages() returns, so that both sides of
// EXPECT_EQ can be compared.
std::vector<DWORD> List(std::initializer_list<DWORD> L) { return L; }

std::wstring Tip(const NOTIFYICONDATAW& D) { return D.szTip; }

// A shared system icon must not be destroyed, so the tests can ask for it as often as they like
// without cleaning up.
HICON TestIcon() { return LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); }  // IDI_APPLICATION, shared

TEST_F(TrayIcon, CreatedHiddenWithAnEmptyRecordAndNoShellCall) {
  TTrayIcon Tray(Services);
  EXPECT_FALSE(Tray.Visible());
  EXPECT_EQ(Tray.IconID(), 0);
  EXPECT_EQ(Tray.Hint(), "");
  EXPECT_EQ(Tray.PopupMenu(), nullptr);
  EXPECT_NE(Tray.Handle(), nullptr);
  NOTIFYICONDATAW Zero{};
  // The record is not even partly filled at construction: cbSize and hWnd are zero too, until a
  // setter builds it.
  EXPECT_EQ(std::memcmp(&Tray.IconData(), &Zero, sizeof Zero), 0);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(TrayIcon, RecordHoldsWindowIdFlagsCallbackIconAndNothingElse) {
  TTrayIcon Tray(Services);
  Tray.SetIconID(7);
  Tray.SetIcon(TestIcon());
  Tray.SetHint("Tip");
  const NOTIFYICONDATAW& D = Tray.IconData();
  // The size is that of the first layout of the structure, whose tip has 64 characters. The notice
  // further down uses the full size instead.
  EXPECT_EQ(D.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
  EXPECT_EQ(D.hWnd, Tray.Handle());
  EXPECT_EQ(D.uID, 7u);
  EXPECT_EQ(D.uFlags, 7u);  // NIF_MESSAGE | NIF_ICON | NIF_TIP
  // 0x401 is WM_USER + 1, the message Report() sends to play the part of the shell.
  EXPECT_EQ(D.uCallbackMessage, 0x401u);
  EXPECT_EQ(D.hIcon, Tray.Icon());
  EXPECT_NE(D.hIcon, nullptr);
  EXPECT_NE(D.hIcon, TestIcon()) << "the component keeps its own copy";
  EXPECT_EQ(Tip(D), L"Tip");
  // Everything else of the record is zero, the rest of the tip included.
  NOTIFYICONDATAW Rest = D;
  Rest.cbSize = 0;
  Rest.hWnd = nullptr;
  Rest.uID = 0;
  Rest.uFlags = 0;
  Rest.uCallbackMessage = 0;
  Rest.hIcon = nullptr;
  // These are the three letters of "Tip"; the terminator and everything after it must already be
  // zero.
  Rest.szTip[0] = Rest.szTip[1] = Rest.szTip[2] = 0;
  NOTIFYICONDATAW Zero{};
  EXPECT_EQ(std::memcmp(&Rest, &Zero, sizeof Zero), 0);
  EXPECT_TRUE(Calls.empty()) << "hidden: changes only rebuild the record";
}

TEST_F(TrayIcon, TipIsTheShortFormOfTheHintCutAt63Characters) {
  const std::string Long80(80, 'x');
  // The tip is the part before the first bar, cut to 63 characters because the field of 64 needs
  // its terminator. With 70 letters before the bar both steps apply: "|tail" is dropped first,
  // then 70 becomes 63.
  const struct {
    std::string Hint;
    std::wstring Tip;
  } Cases[] = {
      {Long80, std::wstring(63, L'x')},
      {std::string(63, 'y'), std::wstring(63, L'y')},
      {std::string(64, 'z'), std::wstring(63, L'z')},
      {"Short|" + Long80, L"Short"},
      {"a|b|c", L"a"},
      {"|long part", L""},
      {"no bar", L"no bar"},
      {std::string(70, 'q') + "|tail", std::wstring(63, L'q')},
      // Windows-1251 bytes: "Нет связи".
      {"\xCD\xE5\xF2 \xF1\xE2\xFF\xE7\xE8", L"\x041D\x0435\x0442 \x0441\x0432\x044F\x0437\x0438"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Hint);
    TTrayIcon Tray(Services);
    Tray.SetHint(C.Hint);
    EXPECT_EQ(Tip(Tray.IconData()), C.Tip);
    // The last element has to stay zero even when the tip fills the field, as with 63, 64 or 80
    // letters.
    EXPECT_EQ(Tray.IconData().szTip[63], L'\0');
    EXPECT_EQ(Tray.Hint(), C.Hint) << "the hint itself is kept whole";
  }
  // An empty hint leaves the tip empty.
  TTrayIcon Tray(Services);
  // A text is set first, so the empty tip proves that the old one was cleared and not merely never
  // written.
  Tray.SetHint("something");
  Tray.SetHint("");
  EXPECT_EQ(Tip(Tray.IconData()), L"");
}

TEST_F(TrayIcon, ShellIsCalledOnlyForRealChanges) {
  {
    TTrayIcon Tray(Services);
    Tray.SetHint("One");
    Tray.SetHint("One");
    // 0 and false are the values a new icon starts with, so neither call is a change.
    Tray.SetIconID(0);
    Tray.SetVisible(false);
    EXPECT_TRUE(Calls.empty()) << "nothing changed the shell's view";

    // The first call adds the icon, the second finds it shown already. A repeated add would be
    // refused by a real shell.
    Tray.SetVisible(true);
    Tray.SetVisible(true);
    ASSERT_EQ(Messages(), List({NIM_ADD}));
    EXPECT_EQ(Tip(Calls[0].Data), L"One") << "added with the record built last";

    Tray.SetHint("One");
    EXPECT_EQ(Calls.size(), 1u) << "the same hint makes no call";
    Tray.SetHint("Two");
    ASSERT_EQ(Messages(), List({NIM_ADD, NIM_MODIFY}));
    EXPECT_EQ(Tip(Calls[1].Data), L"Two");

    // The record already holds 0, so 3 counts as a change once. The shell is told by a modify that
    // carries the new number.
    Tray.SetIconID(3);
    Tray.SetIconID(3);
    ASSERT_EQ(Messages(), List({NIM_ADD, NIM_MODIFY, NIM_MODIFY}));
    EXPECT_EQ(Calls[2].Data.uID, 3u);

    Tray.SetIcon(TestIcon());
    ASSERT_EQ(Calls.size(), 4u);
    EXPECT_EQ(Calls[3].Message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(Calls[3].Data.hIcon, Tray.Icon());

    // A new handle handed over (as the status display does) also updates.
    HICON Own = CopyIcon(TestIcon());
    // The icon takes over this very handle, whereas SetIcon keeps a copy with a handle of its own.
    // The test does not destroy Own after this.
    Tray.SetIconHandle(Own);
    EXPECT_EQ(Tray.Icon(), Own);
    ASSERT_EQ(Calls.size(), 5u);
    EXPECT_EQ(Calls[4].Data.hIcon, Own);

    Tray.SetVisible(false);
    Tray.SetVisible(false);
    ASSERT_EQ(Calls.size(), 6u);
    EXPECT_EQ(Calls[5].Message, static_cast<DWORD>(NIM_DELETE));
    // The shell finds an icon by window and number, so the delete must carry the current number.
    EXPECT_EQ(Calls[5].Data.uID, 3u);

    // While the icon is hidden the hint changes only the record. The next add then brings the new
    // tip along, so nothing is lost without a modify.
    Tray.SetHint("Hidden");
    EXPECT_EQ(Calls.size(), 6u) << "hidden: no modify";
    Tray.SetVisible(true);
    ASSERT_EQ(Calls.size(), 7u);
    EXPECT_EQ(Calls[6].Message, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(Tip(Calls[6].Data), L"Hidden");
    // Cleared just before the icon goes out of scope, so that the check after the block sees only
    // what the destructor sends.
    Calls.clear();
  }
  EXPECT_EQ(Messages(), List({NIM_DELETE})) << "destroyed while shown";
}

TEST_F(TrayIcon, DestroyedWhileHiddenMakesNoShellCall) {
  {
    TTrayIcon Tray(Services);
    Tray.SetHint("x");
    Tray.SetVisible(true);
    Tray.SetVisible(false);
    // Drops the add and the delete made so far. The shell has no icon any more, so the destructor
    // has nothing left to remove.
    Calls.clear();
  }
  EXPECT_TRUE(Calls.empty());
}

TEST_F(TrayIcon, ShownBeforeAnyHintOrIconStillGivesTheShellAUsableRecord) {
  TTrayIcon Tray(Services);
  // No setter has built the record yet and it starts as all zeros, so showing the icon must fill
  // it before the add goes out.
  Tray.SetVisible(true);
  ASSERT_EQ(Messages(), List({NIM_ADD}));
  EXPECT_EQ(Calls[0].Data.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V1_SIZE));
  EXPECT_EQ(Calls[0].Data.hWnd, Tray.Handle());
  EXPECT_EQ(Calls[0].Data.uCallbackMessage, 0x401u);
}

// Reports of the shell, sent to the component's window.
LRESULT Report(TTrayIcon& Tray, WPARAM Id, UINT Mouse) {
  // The shell passes the icon number in wParam and the mouse message in lParam. SendMessageW
  // returns only after the window has handled the report, so the tests can look at the results at
  // once.
  return SendMessageW(Tray.Handle(), 0x401, Id, static_cast<LPARAM>(Mouse));
}

TEST_F(TrayIcon, MouseReportsBecomeEvents) {
  TTrayIcon Tray(Services);
  Tray.SetIconID(5);
  std::vector<std::string> Events;
  // The question mark in the recorded name gives away a handler that was called with the wrong
  // sender.
  Tray.OnClick = [&](TTrayIcon* S) { Events.push_back(S == &Tray ? "click" : "click?"); };
  Tray.OnDblClick = [&](TTrayIcon* S) { Events.push_back(S == &Tray ? "dbl" : "dbl?"); };
  Tray.OnPopup = [&](TTrayIcon*, bool&) { Events.push_back("popup"); };

  // What the shell sends for a double click: down, up, double click, up.
  for (UINT M : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) EXPECT_EQ(Report(Tray, 5, M), 0);
  // Every release of the left button is a click, including the one that ends a double click. A
  // handler for OnClick therefore runs twice around one OnDblClick.
  EXPECT_EQ(Events, (std::vector<std::string>{"click", "dbl", "click"}));

  // Moves, presses and the middle and right buttons' other reports do nothing.
  Events.clear();
  for (UINT M : {WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK})
    Report(Tray, 5, M);
  EXPECT_TRUE(Events.empty());

  // Another identifier: not ours.
  for (UINT M : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP}) Report(Tray, 6, M);
  // 0 was the number of the icon when it was created; after SetIconID(5) it must no longer match.
  for (UINT M : {WM_LBUTTONUP, WM_LBUTTONDBLCLK}) Report(Tray, 0, M);
  EXPECT_TRUE(Events.empty());

  // Without handlers nothing happens either.
  Tray.OnClick = nullptr;
  Tray.OnDblClick = nullptr;
  Report(Tray, 5, WM_LBUTTONUP);
  Report(Tray, 5, WM_LBUTTONDBLCLK);
}

TEST_F(TrayIcon, NoticeIsOneModifyWithARecordOfItsOwnAndItsClickAnEvent) {
  TTrayIcon Tray(Services);
  Tray.SetIconID(5);
  Tray.SetIcon(TestIcon());
  Tray.SetHint("Tip");
  // Hidden: the shell has no icon to show it beside.
  Tray.ShowNotice("Title", "Text");
  EXPECT_TRUE(Calls.empty());
  Tray.SetVisible(true);
  // Copied now and compared after the notice, because ShowNotice must build a separate record and
  // leave this one as it is.
  const NOTIFYICONDATAW Before = Tray.IconData();
  Calls.clear();
  // Windows-1251 "Тема" in the text; the title and the text cut to their fields.
  Tray.ShowNotice(std::string(70, 't'), "a\n\xD2\xE5\xEC\xE0" + std::string(300, 'x'));
  ASSERT_EQ(Messages(), List({NIM_MODIFY}));
  const NOTIFYICONDATAW& N = Calls[0].Data;
  // The title and the text of a notice lie beyond the first layout, so this record needs the full
  // size.
  EXPECT_EQ(N.cbSize, sizeof(NOTIFYICONDATAW));
  EXPECT_GT(N.cbSize, static_cast<DWORD>(NOTIFYICONDATAW_V2_SIZE) - 1);
  EXPECT_EQ(N.hWnd, Tray.Handle());
  EXPECT_EQ(N.uID, 5u);
  // With NIF_INFO alone the shell ignores the icon, tip and callback fields, which is why they may
  // stay empty below.
  EXPECT_EQ(N.uFlags, static_cast<UINT>(NIF_INFO)) << "nothing of the icon changes";
  EXPECT_EQ(std::wstring(N.szInfoTitle), std::wstring(63, L't'));
  EXPECT_EQ(std::wstring(N.szInfo), L"a\n\x0422\x0435\x043C\x0430" + std::wstring(249, L'x'));
  EXPECT_EQ(N.dwInfoFlags, static_cast<DWORD>(NIIF_INFO | NIIF_NOSOUND));
  // uTimeout and uVersion share their storage, so a value here could also be a version number.
  EXPECT_EQ(N.uTimeout, 0u) << "no version set through the union";
  EXPECT_EQ(N.hIcon, nullptr);
  EXPECT_EQ(N.szTip[0], L'\0');
  // The icon's own record is untouched.
  EXPECT_EQ(std::memcmp(&Tray.IconData(), &Before, sizeof Before), 0);

  // The shell reports a click on the notification through the callback.
  std::vector<std::string> Events;
  Tray.OnNoticeClick = [&](TTrayIcon* S) { Events.push_back(S == &Tray ? "notice" : "notice?"); };
  Tray.OnClick = [&](TTrayIcon*) { Events.push_back("click"); };
  // The notification code arrives in lParam, just like a mouse message, and passes the same check
  // of the icon number.
  EXPECT_EQ(Report(Tray, 5, NIN_BALLOONUSERCLICK), 0);
  Report(Tray, 6, NIN_BALLOONUSERCLICK);  // not ours
  // The notification's other reports (shown, hidden, timed out) do nothing.
  for (UINT M : {NIN_BALLOONSHOW, NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT}) Report(Tray, 5, M);
  // One entry means that the report for number 6 and the three other codes did nothing, and that a
  // click on the notice does not count as a click on the icon.
  EXPECT_EQ(Events, std::vector<std::string>{"notice"});
  Tray.OnNoticeClick = nullptr;
  Report(Tray, 5, NIN_BALLOONUSERCLICK);
  // NIM_SETVERSION would change which messages the shell sends and how it packs them, and the
  // reports handled here follow the old form.
  for (const auto& C : Calls) EXPECT_NE(C.Message, static_cast<DWORD>(NIM_SETVERSION));
}

TEST_F(TrayIcon, NegativeIdentifierMatchesTheShellsUnsignedOne) {
  TTrayIcon Tray(Services);
  Tray.SetIconID(-1);
  int Clicks = 0;
  Tray.OnClick = [&](TTrayIcon*) { ++Clicks; };
  // The cast through UINT matters on 64 bits: the shell reports 0x00000000FFFFFFFF, while -1 cast
  // straight to WPARAM would be 0xFFFFFFFFFFFFFFFF.
  Report(Tray, static_cast<WPARAM>(static_cast<UINT>(-1)), WM_LBUTTONUP);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(Tray.IconData().uID, 0xFFFFFFFFu);
}

// A popup menu that records how it was shown.
class TFakeMenu : public TTrayPopupMenu {
 public:
  // What the menu saw at the moment it was asked to open; the foreground window and the component
  // could differ by the time the test looks.
  struct TShow {
    HWND Owner;
    int X, Y;
    HWND Foreground;
    TTrayIcon* Component;
  };
  std::vector<TShow> Shows;
  // Records and returns at once where a real menu would wait for a choice, so a test can send a
  // report without closing a menu.
  void Popup(HWND Owner, int X, int Y) override {
    Shows.push_back({Owner, X, Y, GetForegroundWindow(), PopupComponent});
  }
};

TEST_F(TrayIcon, RightButtonUpShowsThePopupAtTheCursorWithTheIconWindowInFront) {
  TTrayIcon Tray(Services);
  TFakeMenu Menu;
  Tray.SetPopupMenu(&Menu);
  int Asked = 0;
  Tray.OnPopup = [&](TTrayIcon* S, bool& Allow) {
    EXPECT_EQ(S, &Tray);
    EXPECT_TRUE(Allow) << "starts as true";
    ++Asked;
  };
  SetCursorPos(123, 234);
  // The position is read back instead of trusting 123 and 234, since the system may confine the
  // cursor to a smaller area.
  POINT Cursor{};
  GetCursorPos(&Cursor);
  MSG Stale;
  // Takes out what is already waiting for the window, so that whatever the last check finds
  // arrived after this point.
  while (PeekMessageW(&Stale, Tray.Handle(), WM_NULL, WM_NULL, PM_REMOVE)) {
  }

  Report(Tray, 0, WM_RBUTTONUP);
  ASSERT_EQ(Menu.Shows.size(), 1u);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Menu.Shows[0].Owner, Tray.Handle());
  EXPECT_EQ(Menu.Shows[0].X, Cursor.x);
  EXPECT_EQ(Menu.Shows[0].Y, Cursor.y);
  // Windows closes a popup menu on a click elsewhere only if its owner is the foreground window,
  // so the icon's window must come to the front before the menu opens.
  EXPECT_EQ(Menu.Shows[0].Foreground, Tray.Handle());
  EXPECT_EQ(Menu.Shows[0].Component, &Tray);
  MSG Null;
  EXPECT_TRUE(PeekMessageW(&Null, Tray.Handle(), WM_NULL, WM_NULL, PM_REMOVE)) << "WM_NULL posted after the menu";
}

TEST_F(TrayIcon, PopupRefusedOrNotAutomaticOrMissingOpensNothing) {
  TTrayIcon Tray(Services);
  int Asked = 0;
  bool Allow = false;
  // The answer is read from Allow at each call, so the test can refuse first and agree later with
  // the same handler.
  Tray.OnPopup = [&](TTrayIcon*, bool& A) {
    ++Asked;
    A = Allow;
  };
  Report(Tray, 0, WM_RBUTTONUP);  // no menu
  EXPECT_EQ(Asked, 0);

  TFakeMenu Menu;
  Tray.SetPopupMenu(&Menu);
  // The order of the checks shows here: first whether there is a menu, then AutoPopup, and only
  // then the question to OnPopup.
  Menu.AutoPopup = false;
  Report(Tray, 0, WM_RBUTTONUP);
  EXPECT_EQ(Asked, 0) << "OnPopup is not asked for a menu that does not pop up";
  EXPECT_TRUE(Menu.Shows.empty());

  Menu.AutoPopup = true;
  Report(Tray, 0, WM_RBUTTONUP);  // refused
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(Menu.Shows.empty());

  Allow = true;
  Report(Tray, 0, WM_RBUTTONUP);
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(Menu.Shows.size(), 1u);

  Tray.OnPopup = nullptr;  // without a handler the menu opens
  Report(Tray, 0, WM_RBUTTONUP);
  EXPECT_EQ(Menu.Shows.size(), 2u);
}

TEST_F(TrayIcon, DestroyedPopupMenuIsForgotten) {
  TTrayIcon Tray(Services);
  int Asked = 0;
  Tray.OnPopup = [&](TTrayIcon*, bool&) { ++Asked; };
  {
    TFakeMenu Menu;
    Tray.SetPopupMenu(&Menu);
    // The inner block ends the life of the menu while the icon still points to it. Without word
    // from the menu, the next right click would use a dead object.
    EXPECT_EQ(Tray.PopupMenu(), &Menu);
  }
  EXPECT_EQ(Tray.PopupMenu(), nullptr);
  Report(Tray, 0, WM_RBUTTONUP);
  EXPECT_EQ(Asked, 0);

  // A menu that outlives the icon, and one that was replaced, are not told
  // about icons that no longer use them.
  TFakeMenu Kept, Other;
  {
    TTrayIcon Short(Services);
    // Short uses Other first and then Kept, while Tray takes Other. When Short goes, its leaving
    // must not disturb the tie between Tray and Other.
    Short.SetPopupMenu(&Other);
    Short.SetPopupMenu(&Kept);
    Tray.SetPopupMenu(&Other);
  }
  EXPECT_EQ(Tray.PopupMenu(), &Other);
}

TEST_F(TrayIcon, TaskbarCreatedAddsTheShownIconAgain) {
  // The name gives the same message number throughout the session, so the test gets the one the
  // shell broadcasts when it creates a taskbar.
  const UINT TaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  TTrayIcon Tray(Services);
  // The broadcast reaches top-level windows only, hidden ones included.
  EXPECT_EQ(GetAncestor(Tray.Handle(), GA_PARENT), GetDesktopWindow());
  // Message-only windows do not receive broadcasts, so the component needs an ordinary top-level
  // window, kept hidden.
  EXPECT_FALSE(IsWindowVisible(Tray.Handle()));

  Tray.SetHint("Hint");
  // Sent to this one window and not broadcast, so other programs do not add their icons again.
  SendMessageW(Tray.Handle(), TaskbarCreated, 0, 0);
  EXPECT_TRUE(Calls.empty()) << "hidden: nothing to add";

  Tray.SetVisible(true);
  Tray.SetHint("Current");
  Calls.clear();
  SendMessageW(Tray.Handle(), TaskbarCreated, 0, 0);
  // It has to be an add: a new taskbar does not know the icon, and a modify would fail.
  ASSERT_EQ(Messages(), List({NIM_ADD}));
  EXPECT_EQ(Tip(Calls[0].Data), L"Current");
  EXPECT_EQ(Calls[0].Data.hWnd, Tray.Handle());
}

// --- Against the real notification area -------------------------------------

// Asks the shell whether our icon is there: a modify of an unknown icon fails.
bool ShellHasIcon(const TTrayIcon& Tray) {
  NOTIFYICONDATAW D = Tray.IconData();
  // Goes to the shell directly and not through the services, so the question does not appear among
  // the recorded results. The record is sent unchanged, so an icon that exists keeps its look.
  return Shell_NotifyIconW(NIM_MODIFY, &D) != FALSE;
}

TEST(TrayIconShell, AddModifyAndDeleteReachTheShell) {
  std::vector<BOOL> Results;
  TestServices::TTestServices Services;
  Platform::TSystemServices& Real = Services.System();
  // Passes each call on to the real shell and notes its answer, so the test checks acceptance and
  // not just the calls.
  Services.NotifyIcon = [&](DWORD M, const NOTIFYICONDATAW& D) {
    BOOL R = Real.ShellNotifyIcon(M, D);
    Results.push_back(R);
    return R;
  };
  {
    TTrayIcon Tray(Services);
    Tray.SetIconID(41);
    Tray.SetIcon(TestIcon());
    Tray.SetHint("\xD1\xEE\xEE\xE1\xF9\xE5\xED\xE8\xE9: 0");  // Сообщений: 0
    EXPECT_FALSE(ShellHasIcon(Tray));
    Tray.SetVisible(true);
    EXPECT_TRUE(ShellHasIcon(Tray));
    Tray.SetHint("Other");
    Tray.SetVisible(false);
    EXPECT_FALSE(ShellHasIcon(Tray));

    // The shell loses the icon (as when it restarts); TaskbarCreated brings
    // it back.
    Tray.SetVisible(true);
    NOTIFYICONDATAW D = Tray.IconData();
    // Deleted behind the component's back: it still takes itself for shown, which is the state it
    // is in after the shell restarts.
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &D));
    EXPECT_FALSE(ShellHasIcon(Tray));
    SendMessageW(Tray.Handle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(ShellHasIcon(Tray));
  }
  // add, modify, delete, add, add again, delete on destruction: all accepted.
  EXPECT_EQ(Results, (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE, TRUE, TRUE}));
}

TEST(TrayIconShell, NoticeReachesTheShell) {
  std::vector<std::pair<DWORD, BOOL>> Results;
  TestServices::TTestServices Services;
  Platform::TSystemServices& Real = Services.System();
  Services.NotifyIcon = [&](DWORD M, const NOTIFYICONDATAW& D) {
    const BOOL R = Real.ShellNotifyIcon(M, D);
    Results.push_back({M, R});
    return R;
  };
  {
    TTrayIcon Tray(Services);
    Tray.SetIconID(42);
    Tray.SetIcon(TestIcon());
    Tray.SetVisible(true);
    Tray.ShowNotice("\xCF\xEE\xEB\xF3\xF7\xE5\xED\xEE", "Ann\nHello");  // Получено
    EXPECT_TRUE(ShellHasIcon(Tray)) << "the icon stays";
  }
  // add, the notification, delete on destruction: all accepted.
  const std::vector<std::pair<DWORD, BOOL>> Want = {{NIM_ADD, TRUE}, {NIM_MODIFY, TRUE}, {NIM_DELETE, TRUE}};
  EXPECT_EQ(Results, Want);
}

// Presses Down and Enter in the open popup menu of this thread.
void CALLBACK ChooseFirstItem(HWND, UINT, UINT_PTR Id, DWORD) {
  // "#32768" is the window class of system menus.
  HWND Menu = FindWindowW(L"#32768", nullptr);
  if (!Menu) return;  // not open yet: the timer fires again
  // Stopped before the keys are posted, so a further tick cannot choose a second time.
  KillTimer(nullptr, Id);
  // The keys are posted because the menu's modal loop takes its input from the message queue. Down
  // marks the first item and Enter chooses it.
  PostMessageW(Menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(Menu, WM_KEYDOWN, VK_RETURN, 0);
}

// EndMenu closes the active menu of the calling thread. The timer runs on that thread, because the
// menu's own loop dispatches it.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR Id, DWORD) {
  KillTimer(nullptr, Id);
  EndMenu();
}

TEST(TrayIconShell, RealPopupMenuRunsItsModalLoopAndClicksTheChosenItem) {
  TestServices::TTestServices Services;
  TTrayIcon Tray(Services);
  TTrayMenu Menu;
  std::vector<std::string> Clicked;
  Menu.Add("First").OnClick = [&](Platform::TMenuItem& I) { Clicked.push_back(I.Caption()); };
  Menu.Add("Second").OnClick = [&](Platform::TMenuItem& I) { Clicked.push_back(I.Caption()); };
  int Opened = 0;
  Menu.OnPopup = [&](Platform::TPopupMenu&) { ++Opened; };
  Tray.SetPopupMenu(&Menu);

  // The timer must be started first: the next line does not return until the menu has closed. With
  // no window given, the system picks the number and returns it.
  UINT_PTR T = SetTimer(nullptr, 0, 50, ChooseFirstItem);
  SendMessageW(Tray.Handle(), 0x401, 0, WM_RBUTTONUP);
  // Covers the case that the callback never stopped the timer. If it did, this call merely fails.
  KillTimer(nullptr, T);
  EXPECT_EQ(Clicked, (std::vector<std::string>{"First"}));
  EXPECT_EQ(Opened, 1) << "the menu's own opening handler ran";
  EXPECT_EQ(Menu.PopupComponent, &Tray);

  // Closed without a choice: no click.
  T = SetTimer(nullptr, 0, 50, CloseMenu);
  SendMessageW(Tray.Handle(), 0x401, 0, WM_RBUTTONUP);
  KillTimer(nullptr, T);
  EXPECT_EQ(Clicked.size(), 1u);
  EXPECT_EQ(Opened, 2);
}

TEST(TrayIconShell, ErrorInAHandlerReachesTheApplicationsErrorHandler) {
  TestServices::TTestServices Services;
  TTrayIcon Tray(Services);
  std::vector<std::string> Errors;
  // The application object is shared by all tests in the program. Left in place, the handler would
  // later write to the local Errors after it is gone.
  auto Saved = Platform::Application().OnException;
  Platform::Application().OnException = [&](const std::exception& E) { Errors.push_back(E.what()); };
  Tray.OnDblClick = [](TTrayIcon*) { throw std::runtime_error("boom"); };
  // The normal result 0 shows that the exception ended inside the window's message handling and
  // did not pass through SendMessageW to the caller.
  EXPECT_EQ(SendMessageW(Tray.Handle(), 0x401, 0, WM_LBUTTONDBLCLK), 0);
  Platform::Application().OnException = Saved;
  EXPECT_EQ(Errors, (std::vector<std::string>{"boom"}));
}

}  // namespace
