// VR_Form: TVestrelForm, the program's main window (its instance,
// VestrelForm, is the program start's: main.cpp).
//
// The window lives as long as the program. It owns the kept mailbox, the
// settings and the tray icon; closing it only hides it to the tray, and only
// the exit command ends the program. Its methods are spread over the files
// of this unit by concern:
//   VR_Form.cpp        start-up, single instance, hiding, exit, error handler
//   VR_FormMenus.cpp   the three menus and their enabling rules
//   VR_FormStatus.cpp  status text and icon, tray tip, status bar, hints
//   VR_FormList.cpp    the message list: filling, sorting, keys
//   VR_FormState.cpp   the window state across runs
//   VR_FormCommands.cpp the message commands: open, save, print, delete
//   VR_FormCheck.cpp   the mail check, its schedule, the options command
//   VR_FormWake.cpp    the check after waking and after the network came back
//
// The window reaches the system through the services it is given
// (platform/SystemServices.h): the message box, the sound, the shell, the
// end of a second instance and the common dialogs; it hands them on to its
// settings (the options dialog) and its tray icon. Tests hand a double, and
// may replace the options dialog as the window runs it (ExecuteOptions).
#pragma once

#include <windows.h>
#undef MessageBox

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/VR_Tray.h"
#include "app/VR_Wake.h"
#include "app/model/VR_MailList.h"
#include "app/model/VR_MenuRules.h"
#include "app/model/VR_StatusText.h"
#include "mail/VR_Mail.h"
#include "platform/SystemServices.h"
#include "platform/win32/Application.h"
#include "platform/win32/Dialogs.h"
#include "platform/win32/Forms.h"
#include "platform/win32/ListView.h"
#include "platform/win32/Menus.h"
#include "platform/win32/NetworkChange.h"
#include "platform/win32/StatusBar.h"
#include "platform/win32/Timer.h"
#include "pop3/VR_POP3.h"
#include "pop3/VR_ServerWork.h"
#include "resources/VR_Strings.h"
#include "settings/VR_Options.h"

// The name of the single-instance mutex and of the window message a second
// start sends to the running program.
inline constexpr const wchar_t* InstanceName = L"POP3 Vestrel";

// Posted to the main window when the system reports a change of the
// network.
inline constexpr UINT WM_VR_NETWORKCHANGE = WM_APP + 1;

class TVestrelForm : public Platform::TForm {
 public:
  // KeyPath: the settings' registry key under HKEY_CURRENT_USER. Services
  // outlive the window.
  explicit TVestrelForm(Platform::TSystemServices& Services, std::string KeyPath = TOptions::DefaultKeyPath);
  ~TVestrelForm() override;

  void DoCreate() override { FormCreate(*this); }

  // --- Components ---------------------------------------------------------
  Platform::TMainMenu MainMenu;
  Platform::TPopupMenu PopupMenu;
  TTrayMenu TrayMenu;
  Platform::TImageList SmallImages;
  Platform::TStatusBar StatusBar;
  Platform::TListView MailView;
  Platform::TTimer Timer;
  // The short delay before the check after waking or after the network
  // came back; off while none is asked for.
  Platform::TTimer WakeTimer;
  Platform::TSaveDialog SaveDialog;
  Platform::TPrintDialog PrintDialog;

  // The options dialog as the window runs it (on a first start and for the
  // options command); by default Options.Execute(). Set before the window
  // is adopted by the application, whose adoption runs FormCreate.
  std::function<bool(TOptions& Options)> ExecuteOptions = [](TOptions& Options) { return Options.Execute(); };

  // Items of the menus (owned by their menus).
  Platform::TMenuItem *FileMenu, *FileOpenItem, *FileSaveItem, *FileDeleteItem, *FilePrintItem, *FilePropertiesItem,
      *FileExitItem;
  Platform::TMenuItem *ViewMenu, *ViewStatusBarItem, *ViewSortMenu, *ViewSortFromItem, *ViewSortSubjectItem,
      *ViewSortDateItem, *ViewSortSizeItem, *ViewSortDirectItem, *ViewCharSetMenu, *ViewDOSItem, *ViewWINItem,
      *ViewKOIItem, *ViewNoItem, *ViewAutoItem, *ViewRefreshItem;
  Platform::TMenuItem *MailMenu, *MailCheckItem, *MailReaderItem, *MailOptionsItem;
  Platform::TMenuItem *HelpMenu, *HelpTopicsItem, *HelpAboutItem;
  Platform::TMenuItem *PopupN0Item, *PopupOpenItem, *PopupSaveItem, *PopupDeleteItem, *PopupPrintItem,
      *PopupPropertiesItem;
  Platform::TMenuItem *TrayAboutItem, *TrayVestrelItem, *TrayOptionsItem, *TrayCheckItem, *TrayExitItem;

  // --- Lifecycle (VR_Form.cpp) ---------------------------------------------
  void FormCreate(Platform::TForm& Sender);
  void FormDestroy(Platform::TForm& Sender);
  void FormShow(Platform::TForm& Sender);
  void FormHide(Platform::TForm& Sender);
  void CheckSingleInstance();
  void HideToTray();
  bool AppHook(UINT Msg, WPARAM WParam, LPARAM LParam, LRESULT& Result);
  void AppException(const std::exception& E);
  bool EnterModal();
  void LeaveModal();
  // The modal guard held for a scope; not entered while another dialog of
  // the window is open (that one came to the front instead).
  class TModalScope {
   public:
    explicit TModalScope(TVestrelForm& Form) : FForm(Form), FEntered(Form.EnterModal()) {}
    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;
    ~TModalScope() {
      if (FEntered) FForm.LeaveModal();
    }
    bool Entered() const { return FEntered; }

   private:
    TVestrelForm& FForm;
    bool FEntered;
  };
  void FileExitItemClick(Platform::TMenuItem& Sender);
  void HelpAboutItemClick(Platform::TMenuItem& Sender);
  void TrayVestrelItemClick(Platform::TMenuItem* Sender);

  // --- Check and schedule (VR_FormCheck.cpp) --------------------------------
  // One check; true when every message was read and the kept mailbox was
  // replaced. ShowResult: the command's outcome box even when MessageBox is
  // off, and "no new mail" when nothing new came.
  bool CheckMail(bool ShowResult);
  void UpdateTimer();
  void TimerTimer(Platform::TTimer& Sender);
  void MailCheckItemClick(Platform::TMenuItem& Sender);
  void MailOptionsItemClick(Platform::TMenuItem& Sender);
  void StartReader(const std::string& Path);

  // --- After sleep and after the network came back (VR_FormWake.cpp) --------
  // WM_POWERBROADCAST with PBT_APMRESUMEAUTOMATIC.
  void SystemResumed();
  // WM_VR_NETWORKCHANGE.
  void NetworkChanged();
  void WakeTimerTimer(Platform::TTimer& Sender);
  // The system's notification of network changes is taken.
  bool WatchingNetwork() const { return FNetworkChange && FNetworkChange->Active(); }

  // --- Menus (VR_FormMenus.cpp) ---------------------------------------------
  void FileMenuClick(Platform::TMenuItem& Sender);
  void PopupMenuPopup(Platform::TPopupMenu& Sender);
  void MailMenuClick(Platform::TMenuItem& Sender);
  void TrayMenuPopup(Platform::TPopupMenu& Sender);
  void ViewMenuClick(Platform::TMenuItem& Sender);

  // --- Status (VR_FormStatus.cpp) -------------------------------------------
  void SetStatus(const std::string& Text, int Code);
  void SetStatusText(const std::string& Text);
  // The tray's notification of Count new messages, naming the sender and
  // subject of the kept message Number as the list shows them.
  void ShowNewMailNotice(int Count, int Number);
  // A status icon of the program at the size the notification area shows.
  HICON LoadStatusIcon(const std::string& IconName) const;
  // A status text as shown: an empty one is the message count.
  std::string StatusTextOf(const std::string& Text) const;
  void AppHint(Platform::TApplication& Sender);
  void TrayIconPopup(TTrayIcon* Sender, bool& AllowPopup);
  void ViewStatusBarItemClick(Platform::TMenuItem& Sender);

  // --- List (VR_FormList.cpp) -----------------------------------------------
  void FillList();
  void SetCharSet(int Value);
  void SetSortColumn(int Value);
  void SetSortDirect(int Value);
  void MailViewColumnClick(Platform::TListView& Sender, int Column);
  void MailViewKeyDown(Platform::TWinControl& Sender, WORD& Key, Platform::TShiftState Shift);
  void ViewSortMenuClick(Platform::TMenuItem& Sender);
  void ViewSortItemClick(Platform::TMenuItem& Sender);
  void ViewSortDirectItemClick(Platform::TMenuItem& Sender);
  void ViewCharSetMenuClick(Platform::TMenuItem& Sender);
  void ViewCharSetItemClick(Platform::TMenuItem& Sender);
  void ViewRefreshItemClick(Platform::TMenuItem& Sender);

  // --- Window state (VR_FormState.cpp) --------------------------------------
  void LoadWindowState();
  void SaveWindowState();
  // 0 normal, 1 minimised, 2 maximised; a loaded state that waits for the
  // window to be shown counts already.
  int WindowState() const;

  // A server operation of this window: under its busy count, its steps
  // reported in the status; an error that ends it while its session is open
  // leaves the text FailId there (VR_FormCheck.cpp).
  TServerWork ServerWork(UINT FailId);
  // The server and the account of the settings.
  TServerAccount ServerAccount() const;

  // --- Message commands (VR_FormCommands.cpp) --------------------------------
  int SelectedNumber();
  bool LoadMessage(int Number);
  bool OpenMessage(int Number);
  bool SaveMessage(int Number);
  bool PrintMessage(int Number);
  // SaveMessage with the automatic character set.
  bool SaveUnicodeMessage(int Number, int Index);
  bool DeleteMessages(const std::vector<int>& Numbers);
  void FileOpenItemClick(Platform::TMenuItem& Sender);
  void FileSaveItemClick(Platform::TMenuItem& Sender);
  void FilePrintItemClick(Platform::TMenuItem& Sender);
  void FileDeleteItemClick(Platform::TMenuItem& Sender);
  void FilePropertiesItemClick(Platform::TMenuItem& Sender);
  void MailReaderItemClick(Platform::TMenuItem& Sender);
  void MailViewDblClick(Platform::TListView& Sender);

  // --- State, for the other parts of the window and for tests ---------------
  VR_Mail::TMailBox& MailBox() { return *FMailBox; }
  TOptions& Options() { return *FOptions; }
  TTrayIcon& TrayIcon() { return *FTrayIcon; }
  int CharSet() const { return FCharSet; }
  int SortColumn() const { return FSortColumn; }
  int SortDirect() const { return FSortDirect; }
  const std::string& StatusText() const { return FStatusText; }
  // The busy count: a server operation runs while it is not 0.
  int Busy() const { return FBusy; }
  bool Modal() const { return FModal; }
  UINT ShowMessageId() const { return FShowMessage; }
  // The icon resource the tray shows now.
  const std::string& StatusIcon() const { return FStatusIcon; }

 protected:
  LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) override;

 private:
  void CreateMenus();
  // The menus CreateMenus makes, in this order.
  void CreateFileMenu();
  void CreateViewMenu();
  void CreateMailMenu();
  void CreateHelpMenu();
  void CreateListMenu();
  void CreateTrayMenu();
  void CreateMailView();
  void HandleClose();
  void HandleDestroy();
  // Gives the window the loaded state once it is shown.
  void ApplyWindowState();
  bool HandleSysCommand(WPARAM Command);
  // Enables an item by its rule, and only once it has a handler: the
  // commands of the check cycle and the message commands come with them.
  static void ApplyRule(Platform::TMenuItem& Item, bool Rule);
  void SortRows();
  // FillList after the kept mailbox took the place of Former, where the
  // rows of Former stay as they are when it holds the same: no text made
  // again, nothing repainted that shows what it showed.
  void RefillList(const VR_Mail::TMailBox& Former);
  // What a check found (VR_FormCheck.cpp): whether the kept mailbox took
  // the server's messages, and the new messages among them (how many, and
  // the highest number).
  struct TCheckResult {
    bool Replaced = false;
    bool NewMail = false;
    int NewCount = 0;
    int Newest = 0;
  };
  // The check's listing once logged in: the kept mailbox takes the server's
  // messages when every one was read.
  void ListServerMail(TPOP3Session& Session, TCheckResult& Check);
  // Messages 1..ServerCount into NewBox (asked for one at a time unless the
  // listing brought them), each looked up among the kept ones; false when a
  // request failed.
  bool TakeServerMessages(TPOP3Session& Session, bool OneByOne, int ServerCount, VR_Mail::TMailBox& NewBox,
                          TCheckResult& Check);
  // The end of a check: sound, mail reader, notice and message box as the
  // settings say.
  void NotifyCheck(const TCheckResult& Check, bool ShowResult);
  // The kept message of a number; a number that is not there (but -1, no
  // selection) is reported as a failed open.
  int KeptIndex(int Number);
  // The kept message at Index, fetched whole first when it is not yet;
  // its index afterwards, or -1.
  int FetchedIndex(int Number, int Index);
  // With the fast check, the unique id kept for the message of a number
  // (empty without one), and whether the server still gives it that id.
  std::string KeptUidl(int Number);
  static bool SameUidl(TPOP3Session& Session, int Number, const std::string& Uidl);
  // The owner-data list's questions about a row.
  std::string_view RowText(int Row, int Column) const;
  // With the automatic character set: a row's text as Unicode.
  std::optional<std::u16string_view> RowUnicodeText(int Row, int Column) const;
  LPARAM RowData(int Row) const;

  std::unique_ptr<VR_Mail::TMailBox> FMailBox;
  std::unique_ptr<TOptions> FOptions;
  std::int32_t FCharSet = 0;
  std::int32_t FSortColumn = 0;
  std::int32_t FSortDirect = 0;
  UINT FShowMessage = 0;
  Platform::TUniqueKernelHandle FMutex;
  std::unique_ptr<TTrayIcon> FTrayIcon;
  std::string FStatusText;
  std::int32_t FBusy = 0;
  bool FModal = false;
  TWakeRule FWakeRule;
  std::unique_ptr<Platform::TNetworkChangeNotice> FNetworkChange;

  Platform::TSystemServices& FServices;
  std::string FKeyPath;
  bool FLoading = true;
  int FHook = 0;
  bool FHooked = false;
  std::string FStatusIcon;
  // The window state read by LoadWindowState, until the window is shown.
  int FPendingState = 0;
  bool FStatePending = false;
  // LoadWindowState ran: only then is the state saved at exit.
  bool FStateLoaded = false;
  // The list's rows, in the order shown (the list view holds none). A row
  // names its message by number, valid only in the mailbox's generation it
  // was filled in (the form fills the rows anew after every change of the
  // numbers).
  TMailList FList;
};
