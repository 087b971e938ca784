// For scripts/screenshots.sh, which runs these with
// --gtest_also_run_disabled_tests: the main window with a filled list
// (KOI8-R chosen), and the tray menu. Each writes the screen rectangle to
// capture ("WxH+X+Y") to the file named by VESTREL_SHOT_READY once it is
// painted, and stays up until the file named by VESTREL_SHOT_DONE exists
// (at most 60 s).
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/VR_Form.h"
#include "mail/VR_CharSet.h"
#include "platform/win32/Application.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Text.h"
#include "support/WinText.h"
#include "support/Screenshot.h"

namespace {

using Platform::Application;

using TestText::Cp;

std::string Koi(const char* Utf8) { return VR_CharSet::ConvertCharSet(Cp(Utf8), 1, 2); }

struct TShotForm {
  std::string Key = "Software\\Vestrel\\FormShot";
  TVestrelForm* Form = nullptr;
  TShotForm() {
    Platform::TRegistry::DeleteKey(HKEY_CURRENT_USER, Key);
    Platform::TRegistry R;
    R.OpenKey(Key, true);
    R.WriteString("Host", "127.0.0.1");
    R.WriteString("CheckOnStartup", "0");
    ShellNotifyIconProc = [](DWORD Message, const NOTIFYICONDATAW& Data) {
      NOTIFYICONDATAW Copy = Data;
      return Shell_NotifyIconW(Message, &Copy);
    };
    Form = &Application().CreateForm<TVestrelForm>(Key);
    const struct {
      const char *From, *Subject, *Date;
      int Size;
    } Messages[] = {
        {"Иван Петров <ivan@example.ru>", "Отчет за квартал", "Mon, 01 Jun 2026 09:12:00 +0300", 4812},
        {"Мария Сидорова <maria@example.ru>", "Приглашение на встречу", "Tue, 02 Jun 2026 10:40:00 +0300", 2290},
        {"Ольга Кузнецова <olga@example.ru>", "Фотографии с отпуска", "Wed, 03 Jun 2026 18:05:00 +0300", 1843200},
        {"Служба поддержки <support@example.ru>", "Ваша заявка принята", "Thu, 04 Jun 2026 11:30:00 +0300", 1375},
        {"Дмитрий Волков <dima@example.ru>", "Re: Обед в пятницу?", "Fri, 05 Jun 2026 12:01:00 +0300", 968},
        {"Бухгалтерия <buh@example.ru>", "Счет на оплату", "Mon, 08 Jun 2026 08:47:00 +0300", 35412},
        {"Рассылка новостей <news@example.ru>", "Новости недели: большой выпуск", "Tue, 09 Jun 2026 07:00:00 +0300",
         412908},
        {"Екатерина Морозова <kate@example.ru>", "Проект договора", "Wed, 10 Jun 2026 15:22:00 +0300", 27604},
        {"Anna Smith <anna@example.com>", "Meeting notes", "Thu, 11 Jun 2026 16:45:00 +0300", 3120},
    };
    for (const auto& M : Messages)
      Form->MailBox().Add(Form->MailBox().Count() + 1, M.Size,
                          "From: " + Koi(M.From) + "\r\nSubject: " + Koi(M.Subject) + "\r\nDate: " + M.Date + "\r\n\r\n");
    Form->ViewKOIItem->Click();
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
