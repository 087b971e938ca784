// TVestrelForm: start-up, the single-instance rule, hiding to the tray, the
// modal guard, the exit and the top-level error handler.
#include "app/VR_Form.h"

#include <utility>

#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "resources/Strings.h"
#include "settings/VR_MsgBox.h"
#include "windows/VR_About.h"
#include "windows/VR_Source.h"

using Platform::Application;

namespace {

// The envelope of the list's rows: white with blue lines and a red stamp,
// on a transparent (magenta) ground.
constexpr const char* EnvelopeRows[16] = {
    "................", "................", "................", "KKKKKKKKKKKKKKKK",
    "KWWWWWWWWWWWWWWK", "KWWWWWWWWWRRRRWK", "KWWWWWWWWWRWWRWK", "KWWWWWWWWWRRRRWK",
    "KWWBBBBBBWWWWWWK", "KWWWWWWWWWWWWWWK", "KWWBBBBBBBBWWWWK", "KWWWWWWWWWWWWWWK",
    "KWWBBBBBWWWWWWWK", "KWWWWWWWWWWWWWWK", "KKKKKKKKKKKKKKKK", "................"};

void AddEnvelope(Platform::TImageList& Images) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
  Info.bmiHeader.biWidth = 16;
  Info.bmiHeader.biHeight = -16;  // top-down
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  void* Bits = nullptr;
  Platform::TWindowDC Screen(nullptr);
  const Platform::TUniqueBitmap Bitmap(CreateDIBSection(Screen.Get(), &Info, DIB_RGB_COLORS, &Bits, nullptr, 0));
  if (!Bitmap || !Bits) return;
  auto* Pixels = static_cast<DWORD*>(Bits);
  for (int Y = 0; Y < 16; ++Y) {
    for (int X = 0; X < 16; ++X) {
      DWORD C = 0xFF00FF;  // 0x00RRGGBB
      switch (EnvelopeRows[Y][X]) {
        case 'K': C = 0x000000; break;
        case 'W': C = 0xFFFFFF; break;
        case 'B': C = 0x0000FF; break;
        case 'R': C = 0xFF0000; break;
        default: break;
      }
      Pixels[Y * 16 + X] = C;
    }
  }
  Images.AddMasked(Bitmap.Get(), RGB(255, 0, 255));
}

}  // namespace

TVestrelForm::TVestrelForm(Platform::TSystemServices& Services, std::string KeyPath)
    : Platform::TForm(Platform::TBorderStyle::Sizeable, L"TVestrelForm"),
      SmallImages(16, 16),
      StatusBar(*this),
      MailView(*this, true),
      FServices(Services),
      FKeyPath(std::move(KeyPath)) {
  Name = "VestrelForm";
  SetCaption(LoadResString(IDS_APP_TITLE));
  SetBounds(0, 109, 650, 300);
  // The schedule's timer is off until UpdateTimer sets it.
  Timer.SetEnabled(false);
  Timer.OnTimer = [this](Platform::TTimer& Sender) { TimerTimer(Sender); };
  WakeTimer.SetEnabled(false);
  WakeTimer.SetInterval(WakeDelay);
  WakeTimer.OnTimer = [this](Platform::TTimer& Sender) { WakeTimerTimer(Sender); };
  CreateMenus();
  SetMenu(&MainMenu);

  StatusBar.Name = "StatusBar";
  StatusBar.AddPanel(50, false);
  StatusBar.SetSimplePanel(true);
  StatusBar.SetSimpleText(LoadResString(IDS_STATUS_ZERO));

  CreateMailView();
  SetActiveControl(&MailView);

  OnShow = [this](Platform::TForm& Sender) { FormShow(Sender); };
  OnHide = [this](Platform::TForm& Sender) { FormHide(Sender); };
  FLoading = false;
}

TVestrelForm::~TVestrelForm() {
  FormDestroy(*this);
  OnShow = nullptr;
  OnHide = nullptr;
  // Now, while the whole object exists: WM_DESTROY saves the window state.
  DestroyHandle();
  // The tray icon leaves the notification area with the window.
  FTrayIcon.reset();
}

void TVestrelForm::CreateMailView() {
  MailView.Name = "MailView";
  MailView.SetAlign(Platform::TAlign::Client);
  MailView.AddColumn(LoadResString(IDS_COL_FROM), 250);
  MailView.AddColumn(LoadResString(IDS_COL_SUBJECT), 250);
  MailView.AddColumn(LoadResString(IDS_COL_RECEIVED), 120);
  MailView.AddColumn(LoadResString(IDS_COL_SIZE), 65);
  AddEnvelope(SmallImages);
  MailView.SetSmallImages(&SmallImages);
  MailView.PopupMenu = &PopupMenu;
  MailView.OnColumnClick = [this](Platform::TListView& Sender, int Column) { MailViewColumnClick(Sender, Column); };
  MailView.OnDblClick = [this](Platform::TListView& Sender) { MailViewDblClick(Sender); };
  // The rows are the window's (FillList); the list asks for what it shows.
  MailView.OnItemText = [this](int Row, int Column) { return RowText(Row, Column); };
  MailView.OnItemUnicodeText = [this](int Row, int Column) { return RowUnicodeText(Row, Column); };
  MailView.OnItemData = [this](int Row) { return RowData(Row); };
  MailView.OnKeyDown = [this](Platform::TWinControl& Sender, WORD& Key, Platform::TShiftState Shift) {
    MailViewKeyDown(Sender, Key, Shift);
  };
}

void TVestrelForm::FormCreate(Platform::TForm&) {
  CheckSingleInstance();
  FMailBox = std::make_unique<VR_Mail::TMailBox>();
  FOptions = std::make_unique<TOptions>(FKeyPath, FServices);
  if (FSortDirect == 0) FSortDirect = -1;

  Platform::TApplication& App = Application();
  App.OnHint = [this](Platform::TApplication& Sender) { AppHint(Sender); };
  App.OnException = [this](const std::exception& E) { AppException(E); };
  FHook = App.HookMainWindow(
      [this](UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result) { return AppHook(Msg, WParam, LParam, Result); });
  FHooked = true;

  FTrayIcon = std::make_unique<TTrayIcon>(FServices);
  FTrayIcon->SetHint(FormatMessageText(LoadResString(IDS_STATUS_COUNT), {0}));
  FTrayIcon->SetPopupMenu(&TrayMenu);
  FTrayIcon->OnDblClick = [this](TTrayIcon*) { TrayVestrelItemClick(TrayVestrelItem); };
  FTrayIcon->OnPopup = [this](TTrayIcon* Sender, bool& AllowPopup) { TrayIconPopup(Sender, AllowPopup); };
  FTrayIcon->OnNoticeClick = [this](TTrayIcon*) { TrayVestrelItemClick(TrayVestrelItem); };
  FStatusIcon = StatusIconName(0);
  FTrayIcon->SetIconHandle(LoadStatusIcon(FStatusIcon));
  FTrayIcon->SetVisible(true);
  FNetworkChange = std::make_unique<Platform::TNetworkChangeNotice>(Handle(), WM_VR_NETWORKCHANGE);

  LoadWindowState();
  // The sort as loaded, before the first fill sorts anything.
  MailView.SetSortArrow(FSortColumn, FSortDirect);
  UpdateTimer();
  App.ShowMainForm = FOptions->Visible;
  if (FOptions->Host.empty()) {
    Show();
    if (ExecuteOptions(*FOptions)) UpdateTimer();
  }
  if (FOptions->CheckOnStartup) {
    if (FOptions->Visible) Show();
    // Before the message loop starts; the check's waits keep messages
    // flowing meanwhile.
    CheckMail(false);
  }
}

void TVestrelForm::FormDestroy(Platform::TForm&) {
  // Before the window goes: the notification posts to it.
  FNetworkChange.reset();
  Platform::TApplication& App = Application();
  if (FHooked) {
    App.UnhookMainWindow(FHook);
    FHooked = false;
    App.OnHint = nullptr;
    App.OnException = nullptr;
  }
  FMutex.Reset();
  // Saves every setting.
  FOptions.reset();
  FMailBox.reset();
}

void TVestrelForm::FormShow(Platform::TForm&) {
  if (FOptions) FOptions->Visible = true;
}

void TVestrelForm::FormHide(Platform::TForm&) {
  if (FOptions) FOptions->Visible = false;
}

void TVestrelForm::CheckSingleInstance() {
  FShowMessage = RegisterWindowMessageW(InstanceName);
  Platform::TUniqueKernelHandle Mutex(CreateMutexW(nullptr, FALSE, InstanceName));
  if (Mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    Mutex.Reset();
    DWORD Recipients = BSM_APPLICATIONS;
    BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_IGNORECURRENTTASK, &Recipients, FShowMessage, 0, 0);
    FServices.EndProcess(0);
    // Only reached when the services' exit returns (a test's): nothing more
    // of this instance is made.
    throw Platform::EAbort();
  }
  // Without a mutex at all the program runs as the first instance.
  FMutex = std::move(Mutex);
}

bool TVestrelForm::AppHook(UINT Msg, WPARAM WParam, LPARAM, LRESULT& Result) {
  if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_CLOSE) {
    HideToTray();
    Result = 0;
    return true;
  }
  if (FShowMessage != 0 && Msg == FShowMessage) {
    TrayVestrelItemClick(TrayVestrelItem);
    Result = 0;
    return true;
  }
  // The system tells every top-level window, the application's (never
  // owned, never shown) surely; when the main window hears it too, the
  // wake rule makes one check of both.
  if (Msg == WM_POWERBROADCAST && WParam == PBT_APMRESUMEAUTOMATIC) SystemResumed();
  return false;
}

LRESULT TVestrelForm::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_CLOSE: HandleClose(); return 0;
    case WM_SYSCOMMAND:
      if (HandleSysCommand(WParam)) return 0;
      break;
    case WM_DESTROY: HandleDestroy(); break;
    case WM_POWERBROADCAST:
      if (WParam == PBT_APMRESUMEAUTOMATIC) SystemResumed();
      break;
    case WM_VR_NETWORKCHANGE: NetworkChanged(); return 0;
    case WM_WINDOWPOSCHANGED: {
      const LRESULT Result = Platform::TForm::WndProc(Msg, WParam, LParam);
      if (reinterpret_cast<const WINDOWPOS*>(LParam)->flags & SWP_SHOWWINDOW) ApplyWindowState();
      return Result;
    }
    default: break;
  }
  return Platform::TForm::WndProc(Msg, WParam, LParam);
}

void TVestrelForm::HandleClose() { HideToTray(); }

bool TVestrelForm::HandleSysCommand(WPARAM Command) {
  if ((Command & 0xFFF0) != SC_CLOSE) return false;
  HideToTray();
  return true;
}

void TVestrelForm::HideToTray() {
  // Every source viewer closes (and frees itself), the last opened first.
  VR_Source::CloseSourceForms();
  Hide();
}

void TVestrelForm::TrayVestrelItemClick(Platform::TMenuItem*) {
  if (!FModal) Show();
  Application().Restore();
  Application().BringToFront();
}

bool TVestrelForm::EnterModal() {
  if (FModal) {
    Application().Restore();
    Application().BringToFront();
    return false;
  }
  FModal = true;
  return true;
}

void TVestrelForm::LeaveModal() { FModal = false; }

void TVestrelForm::HelpAboutItemClick(Platform::TMenuItem&) {
  const TModalScope Modal(*this);
  if (!Modal.Entered()) return;
  VR_About::ShowAboutBox();
}

void TVestrelForm::FileExitItemClick(Platform::TMenuItem&) { Application().Terminate(); }

void TVestrelForm::AppException(const std::exception& E) {
  ShowMessageBoxFmt(FServices, LoadResString(IDS_UNEXPECTED_ERROR), Caption(), MB_ICONHAND, std::string(E.what()),
                    Platform::ExceptionClassName(E));
}
