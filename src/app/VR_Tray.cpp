#include "app/VR_Tray.h"

#include "platform/win32/Control.h"
#include "platform/win32/Text.h"

#include <algorithm>
#include <cstring>

namespace {

const wchar_t kWindowClass[] = L"VestrelTrayIcon";

// UTF-16 text into a zero-terminated field of the shell's record.
template <std::size_t N>
void PutText(wchar_t (&Field)[N], std::u16string_view Text) {
  const std::size_t Length = std::min(Text.size(), N - 1);
  std::copy_n(Text.begin(), Length, Field);
  Field[Length] = L'\0';
}

std::u16string FromCp1251(const std::string& Text) {
  const std::wstring Wide = Platform::ToWide(Text);
  return std::u16string(Wide.begin(), Wide.end());
}

UINT TaskbarCreatedMessage() {
  static const UINT Msg = RegisterWindowMessageW(L"TaskbarCreated");
  return Msg;
}

}  // namespace

// --- TTrayPopupMenu ---------------------------------------------------------

TTrayPopupMenu::~TTrayPopupMenu() {
  // Each user forgets this menu; MenuDestroyed edits FUsers, so walk a copy.
  const std::vector<TTrayIcon*> Users = FUsers;
  for (TTrayIcon* User : Users) User->MenuDestroyed(this);
}

// --- TTrayIcon --------------------------------------------------------------

// The hidden window: hands every message to its tray icon.
class TTrayIcon::TWindow final : public Platform::TWinControl {
 public:
  explicit TWindow(TTrayIcon& Owner) : Platform::TWinControl(nullptr), FOwner(Owner) {
    // Hidden and top-level: the shell's broadcasts reach it, the taskbar and
    // Alt+Tab never show it.
    CreateOwnWindow(kWindowClass, WS_POPUP, WS_EX_TOOLWINDOW, nullptr, 0, 0, 0, 0);
  }

 protected:
  // Anything not the icon's own goes to the layer's handling (menu
  // messages) and then to the system's default window procedure.
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override {
    if (FOwner.HandleMessage(Msg, WParam, LParam)) return 0;
    return Platform::TWinControl::WndProc(Msg, WParam, LParam);
  }

 private:
  TTrayIcon& FOwner;
};

TTrayIcon::TTrayIcon(Platform::TSystemServices& Services) : FServices(Services) {
  TaskbarCreatedMessage();
  FWindow = std::make_unique<TWindow>(*this);
}

HWND TTrayIcon::Handle() const { return FWindow ? FWindow->Handle() : nullptr; }

TTrayIcon::~TTrayIcon() {
  SetVisible(false);
  if (FPopupMenu) {
    auto& Users = FPopupMenu->FUsers;
    Users.erase(std::remove(Users.begin(), Users.end(), this), Users.end());
    FPopupMenu = nullptr;
  }
  FWindow.reset();
  ReleaseIcon();
}

void TTrayIcon::ReleaseIcon() { FIcon.Reset(); }

void TTrayIcon::SetIcon(HICON Source) {
  // Copied first: Source may be the icon held.
  HICON Copy = Source ? CopyIcon(Source) : nullptr;
  FIcon.Reset(Copy);
  IconChanged();
}

void TTrayIcon::SetIconHandle(HICON Handle) {
  if (Handle != FIcon.Get()) FIcon.Reset(Handle);
  IconChanged();
}

void TTrayIcon::SetIconHandleAndHint(HICON Handle, const std::string& Hint) {
  if (Handle != FIcon.Get()) FIcon.Reset(Handle);
  FHint = Hint;
  UpdateIcon();
}

void TTrayIcon::IconChanged() { UpdateIcon(); }

void TTrayIcon::SetIconID(int Value) {
  if (Value == FIconID) return;
  FIconID = Value;
  UpdateIcon();
}

void TTrayIcon::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  UpdateIcon();
}

void TTrayIcon::SetPopupMenu(TTrayPopupMenu* Value) {
  if (Value == FPopupMenu) return;
  if (FPopupMenu) {
    auto& Users = FPopupMenu->FUsers;
    Users.erase(std::remove(Users.begin(), Users.end(), this), Users.end());
  }
  FPopupMenu = Value;
  if (FPopupMenu) FPopupMenu->FUsers.push_back(this);
}

void TTrayIcon::MenuDestroyed(TTrayPopupMenu* Menu) {
  if (Menu != FPopupMenu) return;
  auto& Users = FPopupMenu->FUsers;
  Users.erase(std::remove(Users.begin(), Users.end(), this), Users.end());
  FPopupMenu = nullptr;
}

void TTrayIcon::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  // An icon shown before its owner set a hint or a picture still needs a
  // record the shell accepts (window, identifier, callback).
  if (FVisible && !FBuilt) BuildIconData();
  FServices.ShellNotifyIcon(FVisible ? NIM_ADD : NIM_DELETE, FIconData);
}

void TTrayIcon::BuildIconData() {
  std::memset(&FIconData, 0, sizeof FIconData);
  FIconData.cbSize = NOTIFYICONDATAW_V1_SIZE;
  FIconData.hWnd = Handle();
  FIconData.uID = static_cast<UINT>(FIconID);
  FIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  FIconData.hIcon = FIcon.Get();
  // The tip is the hint's short form (up to the first "|"), at most 63
  // characters. Windows-1251 has one character per byte.
  std::string Tip = FHint.substr(0, FHint.find('|'));
  if (Tip.size() > 63) Tip.resize(63);
  if (!Tip.empty()) MultiByteToWideChar(1251, 0, Tip.data(), static_cast<int>(Tip.size()), FIconData.szTip, 63);
  FIconData.uCallbackMessage = CallbackMessage;
  FBuilt = true;
}

void TTrayIcon::UpdateIcon() {
  BuildIconData();
  if (FVisible) FServices.ShellNotifyIcon(NIM_MODIFY, FIconData);
}

bool TTrayIcon::QueryPopup() {
  bool AllowPopup = true;
  if (OnPopup) OnPopup(this, AllowPopup);
  return AllowPopup;
}

void TTrayIcon::Click() {
  if (OnClick) OnClick(this);
}

void TTrayIcon::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TTrayIcon::ShowPopup() {
  if (!FPopupMenu || !FPopupMenu->AutoPopup) return;
  if (!QueryPopup()) return;
  // OnPopup may have dropped the menu.
  TTrayPopupMenu* Menu = FPopupMenu;
  if (!Menu) return;
  POINT Pos{};
  GetCursorPos(&Pos);
  // Foreground first, or the menu stays open when the user clicks elsewhere;
  // the posted WM_NULL afterwards lets a second click on the icon work.
  FWindow->TakeForeground();
  Menu->PopupComponent = this;
  Menu->Popup(Handle(), Pos.x, Pos.y);
  PostMessageW(Handle(), WM_NULL, 0, 0);
}

void TTrayIcon::NoticeClick() {
  if (OnNoticeClick) OnNoticeClick(this);
}

void TTrayIcon::ShowNotice(const std::string& Title, const std::string& Text) {
  ShowNotice(FromCp1251(Title), FromCp1251(Text));
}

void TTrayIcon::ShowNotice(std::u16string_view Title, std::u16string_view Text) {
  if (!FVisible) return;
  NOTIFYICONDATAW Notice{};
  Notice.cbSize = sizeof Notice;
  Notice.hWnd = Handle();
  Notice.uID = static_cast<UINT>(FIconID);
  Notice.uFlags = NIF_INFO;
  PutText(Notice.szInfoTitle, Title);
  PutText(Notice.szInfo, Text);
  // The program's own sound setting decides about sound.
  Notice.dwInfoFlags = NIIF_INFO | NIIF_NOSOUND;
  FServices.ShellNotifyIcon(NIM_MODIFY, Notice);
}

int TTrayIcon::SmallIconSize() const {
  // Loaded at run time: Windows 10 1607 and later. Before, the process has
  // one DPI and the plain metric is the one for it.
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);
  const HMODULE User = GetModuleHandleW(L"user32.dll");
  const auto DpiForWindow =
      User ? reinterpret_cast<TGetDpiForWindow>(reinterpret_cast<void*>(GetProcAddress(User, "GetDpiForWindow")))
           : nullptr;
  const auto MetricsForDpi = User ? reinterpret_cast<TGetSystemMetricsForDpi>(
                                        reinterpret_cast<void*>(GetProcAddress(User, "GetSystemMetricsForDpi")))
                                  : nullptr;
  if (DpiForWindow && MetricsForDpi && Handle()) {
    const UINT Dpi = DpiForWindow(Handle());
    if (Dpi != 0) {
      const int Size = MetricsForDpi(SM_CXSMICON, Dpi);
      if (Size > 0) return Size;
    }
  }
  return GetSystemMetrics(SM_CXSMICON);
}

void TTrayIcon::Dispatch(LPARAM MouseMessage) {
  switch (MouseMessage) {
    case WM_LBUTTONUP: Click(); break;
    case WM_LBUTTONDBLCLK: DblClick(); break;
    case WM_RBUTTONUP: ShowPopup(); break;
    case NIN_BALLOONUSERCLICK: NoticeClick(); break;
    default:  // moves, presses, the middle button
      break;
  }
}

bool TTrayIcon::HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == CallbackMessage && static_cast<UINT>(WParam) == static_cast<UINT>(FIconID)) {
    Dispatch(LParam);
    return true;
  }
  if (Msg == TaskbarCreatedMessage() && Msg != 0) {
    // The shell (re)started and lost its icons: add ours again.
    if (FVisible) FServices.ShellNotifyIcon(NIM_ADD, FIconData);
    return true;
  }
  return false;
}
