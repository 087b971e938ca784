// The program's start: the application object, its title and help file, the
// main window (whose creation runs FormCreate), and the message loop.
#include <windows.h>

#include "app/VR_Form.h"
#include "platform/win32/Application.h"
#include "platform/win32/SystemServices.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"

namespace {

// The main window, made by the program's start.
TVestrelForm* VestrelForm = nullptr;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The system's services for the program's windows; they outlive them.
  Platform::TWin32Services Services(ExecuteMessageBox);
  Platform::TApplication& App = Platform::Application();
  App.SetTitle(LoadResString(IDS_APP_TITLE));
  App.HelpFile = "Vestrel.hlp";
  VestrelForm = &App.CreateForm<TVestrelForm>(Services);
  App.Run();
  // The exit sequence: the settings are saved and the tray icon removed.
  App.DestroyForms();
  VestrelForm = nullptr;
  return 0;
}
