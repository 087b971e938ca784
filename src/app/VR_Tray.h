// VR_Tray: TTrayIcon, one icon in the notification area of the taskbar.
//
// The component knows nothing of mail. Its owner gives it a picture, a hint
// (a Windows-1251 byte string; the shell shows the text before the first "|",
// at most 63 characters), a popup menu and event handlers, then makes it
// Visible. The shell reports mouse actions on the icon as the callback
// message WM_USER + 1 to a hidden top-level window of the component's own
// (top-level, not message-only, so that the shell's "TaskbarCreated"
// broadcast reaches it and the icon comes back after the shell restarts).
//
//   left button up      -> Click     -> OnClick
//   left double click   -> DblClick  -> OnDblClick
//   right button up     -> ShowPopup -> OnPopup, then PopupMenu->Popup
//   notification click  -> NoticeClick -> OnNoticeClick
//
// ShowNotice shows the shell's notification beside the icon (a balloon; a
// toast on Windows 10 and 11): one NIM_MODIFY with a full-size record of its
// own that carries only NIF_INFO, so the icon's record stays as it is. The
// icon's version is never set (NIM_SETVERSION would change the callback's
// parameters): the shell reports a click on the notification as the
// callback message with NIN_BALLOONUSERCLICK.
//
// Every shell call goes through the system services' ShellNotifyIcon
// (platform/SystemServices.h), given when the icon is made; tests hand a
// double that counts NIM_ADD / NIM_MODIFY / NIM_DELETE and reads the record.
// Results of the shell call are not examined: a failed call leaves the
// properties as they were set.
//
// The hidden window is a window of our layer (platform/win32/Control.h), so
// an error that escapes an event handler reaches the application's error
// handler; the popup menu is a TTrayMenu, the layer's context menu with what
// the tray icon asks of it (TTrayPopupMenu).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemServices.h"
#include "platform/win32/Handles.h"
#include "platform/win32/Menus.h"

class TTrayIcon;

// What the tray icon needs of its popup menu: whether it pops up by itself,
// showing it at a screen point in a modal loop, the invoking component, and
// telling the icons that use it when it goes away.
class TTrayPopupMenu {
 public:
  TTrayPopupMenu() = default;
  TTrayPopupMenu(const TTrayPopupMenu&) = delete;
  TTrayPopupMenu& operator=(const TTrayPopupMenu&) = delete;
  virtual ~TTrayPopupMenu();

  bool AutoPopup = true;

  // Shows the menu at (X, Y) in screen coordinates; returns when it closes.
  // Owner is the window that is foreground while the menu is open.
  virtual void Popup(HWND Owner, int X, int Y) = 0;

  // The component that opened the menu last (set before Popup).
  TTrayIcon* PopupComponent = nullptr;

 private:
  friend class TTrayIcon;
  std::vector<TTrayIcon*> FUsers;  // told in the destructor
};

// The tray icon's menu: the layer's context menu (items, OnPopup, the chosen
// item's click) that the icon can pop up.
class TTrayMenu : public Platform::TPopupMenu, public TTrayPopupMenu {
 public:
  using Platform::TPopupMenu::Popup;
  void Popup(HWND Owner, int X, int Y) override { Platform::TPopupMenu::Popup(X, Y, Owner); }
};

class TTrayIcon {
 public:
  using TNotifyEvent = std::function<void(TTrayIcon* Sender)>;
  using TTrayPopupEvent = std::function<void(TTrayIcon* Sender, bool& AllowPopup)>;

  // The callback message of the shell's reports.
  static constexpr UINT CallbackMessage = WM_USER + 1;

  explicit TTrayIcon(Platform::TSystemServices& Services);
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;
  virtual ~TTrayIcon();

  // The picture. SetIcon copies the given icon (the caller keeps its own);
  // SetIconHandle takes the handle over. Either releases the previous
  // picture and updates the shell at once.
  HICON Icon() const { return FIcon.Get(); }
  void SetIcon(HICON Source);
  void SetIconHandle(HICON Handle);

  int IconID() const { return FIconID; }
  void SetIconID(int Value);

  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);

  // SetIconHandle and SetHint with one update of the shell, which then
  // shows the picture and the tip together.
  void SetIconHandleAndHint(HICON Handle, const std::string& Hint);

  // Not owned; the menu tells the component when it is destroyed.
  TTrayPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TTrayPopupMenu* Value);

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TTrayPopupEvent OnPopup;
  // The user clicked the notification that ShowNotice showed.
  TNotifyEvent OnNoticeClick;

  // Shows a notification with Title (at most 63 characters shown) and Text
  // (at most 255), Windows-1251 or UTF-16, with the information icon and no
  // sound of its own; only while Visible.
  void ShowNotice(const std::string& Title, const std::string& Text);
  void ShowNotice(std::u16string_view Title, std::u16string_view Text);

  // The size in pixels of the system's small icons at the DPI of the
  // icon's window: the size of the picture the notification area shows.
  int SmallIconSize() const;

  // The hidden window that receives the shell's reports, and the record last
  // built for the shell.
  HWND Handle() const;
  const NOTIFYICONDATAW& IconData() const { return FIconData; }

 protected:
  virtual bool QueryPopup();
  virtual void Click();
  virtual void DblClick();
  virtual void ShowPopup();
  virtual void NoticeClick();

 private:
  class TWindow;
  // The icon's own messages (result 0); false for any other message.
  bool HandleMessage(UINT Msg, WPARAM WParam, LPARAM LParam);
  void Dispatch(LPARAM MouseMessage);
  void IconChanged();
  void UpdateIcon();
  void BuildIconData();
  void MenuDestroyed(TTrayPopupMenu* Menu);
  void ReleaseIcon();

  Platform::TSystemServices& FServices;
  std::unique_ptr<TWindow> FWindow;
  Platform::TUniqueIcon FIcon;
  int FIconID = 0;
  std::string FHint;
  TTrayPopupMenu* FPopupMenu = nullptr;
  bool FVisible = false;
  bool FBuilt = false;
  NOTIFYICONDATAW FIconData{};

  friend class TTrayPopupMenu;
};
