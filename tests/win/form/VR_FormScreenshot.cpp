// For scripts/screenshots.sh, which runs these with
// --gtest_also_run_disabled_tests: the main window with a filled list
// ("&Автоматически" chosen), and the tray menu. Each writes the screen rectangle to
// capture ("WxH+X+Y") to the file named by VESTREL_SHOT_READY once it is
// painted, and stays up until the file named by VESTREL_SHOT_DONE exists
// (at most 60 s).
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/VR_Form.h"
#include "mail/VR_CharSet.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "support/FormTest.h"
#include "support/WinText.h"
#include "support/Screenshot.h"

namespace {

using Platform::Application;

using TestText::Cp;

std::string Koi(const char* Utf8) { return VR_CharSet::ConvertCharSet(Cp(Utf8), 1, 2); }

struct TShotForm {
  std::string Key = "Software\\Vestrel\\FormShot";
  TestServices::TTestServices Services;
  std::function<bool(TOptions&)> ExecuteOptions;
  TVestrelForm* Form = nullptr;
  TShotForm() {
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    Platform::TRegistry R;
    R.OpenKey(Key, true);
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("CheckOnStartup", "0");
    Services.NotifyIcon = [](DWORD Message, const NOTIFYICONDATAW& Data) {
      NOTIFYICONDATAW Copy = Data;
      return Shell_NotifyIconW(Message, &Copy);
    };
    Form = &TestForm::CreateForm(Services, Key, ExecuteOptions);
    // Mail of every kind today's mailboxes mix, read with "&Автоматически":
    // encoded words of KOI8-R, Windows-1251 and UTF-8, raw KOI8-R, raw
    // Windows-1251 and raw UTF-8.
    const struct {
      std::string From, Subject;
      const char* Date;
      int Size;
    } Messages[] = {
        {"=?koi8-r?B?6dfBziDwxdTSz9c=?= <ivan@example.ru>", "=?koi8-r?B?79Teo9Qg2sEgy9fB0tTBzA==?=",
         "Mon, 01 Jun 2026 09:12:00 +0300", 4812},
        {"=?windows-1251?Q?=CC=E0=F0=E8=FF_=D1=E8=E4=EE=F0=EE=E2=E0?= <maria@example.ru>",
         "=?windows-1251?Q?=CF=F0=E8=E3=EB=E0=F8=E5=ED=E8=E5_=ED=E0_=E2=F1=F2=F0=E5=F7=F3?=",
         "Tue, 02 Jun 2026 10:40:00 +0300", 2290},
        {"=?utf-8?B?0JDQvdC90LAg0JrQvtCy0LDQu9GR0LLQsA==?= <anna@example.ru>",
         "=?utf-8?B?0J7RgtGH0ZHRgiDQv9C+INC/0YDQvtC10LrRgtGDIMKr0JLQtdGB0YLRgNC10LvCuw==?=",
         "Wed, 03 Jun 2026 18:05:00 +0300", 1843200},
        {"=?UTF-8?Q?=D0=9F=D1=91=D1=82=D1=80_=D0=97=D0=B0=D0=B9=D1=86=D0=B5=D0=B2?= <petr@example.ru>",
         "Re: =?UTF-8?Q?=D0=92=D1=81=D1=82=D1=80=D0=B5=D1=87=D0=B0_=D0=B2_=D1=81=D1=80=D0=B5=D0=B4=D1=83_=E2=80=94_"
         "=D0=BF=D0=BE=D0=B4=D1=82=D0=B2=D0=B5=D1=80=D0=B6=D0=B4=D0=B0=D1=8E?=",
         "Thu, 04 Jun 2026 11:30:00 +0300", 1375},
        {Koi("Дмитрий Волков") + " <dima@example.ru>", Koi("Re: Обед в пятницу?"), "Fri, 05 Jun 2026 12:01:00 +0300",
         968},
        {Cp("Бухгалтерия") + " <buh@example.ru>", Cp("Счёт на оплату"), "Mon, 08 Jun 2026 08:47:00 +0300", 35412},
        {"Светлана <sveta@example.ru>", "Поздравляю с днём рождения!", "Tue, 09 Jun 2026 07:00:00 +0300", 412908},
        {"Anna Smith <anna@example.com>", "Meeting notes", "Thu, 11 Jun 2026 16:45:00 +0300", 3120},
    };
    for (const auto& M : Messages)
      Form->MailBox().Add(Form->MailBox().Count() + 1, M.Size,
                          "From: " + M.From + "\r\nSubject: " + M.Subject + "\r\nDate: " + M.Date + "\r\n\r\n");
    Form->ViewAutoItem->Click();
    Form->SetSortDirect(1);
    Form->SetSortColumn(2);
    Form->SetStatus("", Form->MailBox().Count());
    Form->MailView.SetSelected(2, true);
    Form->Show();
  }
  ~TShotForm() {
    Application().FreeForm(*Form);
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
  }
};

void PumpUntilDone() {
  const DWORD Start = GetTickCount();
  while (!TestShot::Done() && GetTickCount() - Start < 60000) {
    Application().ProcessMessages();
    Sleep(20);
  }
}

TEST(DISABLED_MainScreenshot, Window) {
  TShotForm Shot;
  for (int I = 0; I < 20; ++I) {
    Application().ProcessMessages();
    Sleep(20);
  }
  RECT R{};
  GetWindowRect(Shot.Form->Handle(), &R);
  TestShot::WriteGeometry(R);
  PumpUntilDone();
}

TEST(DISABLED_MainScreenshot, TrayMenu) {
  TShotForm Shot;
  Shot.Form->Hide();
  // Near the right edge of the virtual desktop but well above its taskbar:
  // Wine shows the taskbar when the first tray icon arrives and draws it a
  // moment later, over a menu that overlaps it (the exit item would go).
  SetCursorPos(1000, 400);
  static bool Written = false;
  SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR Id, DWORD) {
    HWND Menu = FindWindowW(L"#32768", nullptr);
    if (Menu && IsWindowVisible(Menu) && !Written) {
      RECT R{};
      GetWindowRect(Menu, &R);
      // The menu and some of the desktop beside it.
      R.left -= 40;
      R.top -= 20;
      TestShot::WriteGeometry(R);
      Written = true;
    }
    if (Written && TestShot::Done()) {
      KillTimer(nullptr, Id);
      EndMenu();
    }
  });
  // A right click on the icon: the menu runs its own loop until EndMenu.
  SendMessageW(Shot.Form->TrayIcon().Handle(), TTrayIcon::CallbackMessage, 0, WM_RBUTTONUP);
  EXPECT_TRUE(Written);
}

}  // namespace
