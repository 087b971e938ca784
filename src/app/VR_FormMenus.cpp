// TVestrelForm: the main menu, the list's context menu and the tray menu,
// and the rules that enable their items each time a menu opens.
#include "app/VR_Form.h"

#include "mail/VR_CharSet.h"

#include "app/VR_Commands.h"

#include "resources/Strings.h"

using Platform::TMenuItem;

namespace {

// Name is the key by which CreateMenus later finds the item for its fixed command id. A name
// changed here but not in that table raises no error: the lookup finds nothing and the item goes
// without its id. A HintId of 0, as the tray menu passes, leaves the hint unset. The returned
// reference is kept in the form's fields, so the item has to stay where Parent made it.
TMenuItem& AddItem(TMenuItem& Parent, const char* Name, UINT CaptionId, UINT HintId = 0) {
  TMenuItem& Item = Parent.Add(LoadResString(CaptionId));
  Item.Name = Name;
  if (HintId) Item.Hint = LoadResString(HintId);
  return Item;
}

void AddSeparator(TMenuItem& Parent, bool WithHint = true) {
  TMenuItem& Item = Parent.Add("-");
  if (WithHint) Item.Hint = LoadResString(IDS_HINT_SEPARATOR);
}

}  // namespace

// An item without a handler stays disabled whatever the rule says. OnClick must therefore be set
// before the first call, which CreateMenus makes once all the menus are built.
void TVestrelForm::ApplyRule(TMenuItem& Item, bool Rule) { Item.SetEnabled(Rule && Item.OnClick != nullptr); }

// The order matters in two places. CreateListMenu copies the handlers that CreateFileMenu sets,
// and both loops below need every menu complete: the first searches them by name, the second
// dereferences the item fields.
void TVestrelForm::CreateMenus() {
  CreateFileMenu();
  CreateViewMenu();
  CreateMailMenu();
  CreateHelpMenu();
  CreateListMenu();
  CreateTrayMenu();

  // Fixed command ids, which programs outside know (VR_Commands.h).
  for (const VR_Commands::TCommandId& C : VR_Commands::CommandIds) {
    // The first menu that knows the name wins. A name found in none of the three is passed over.
    TMenuItem* Item = MainMenu.Find(C.Name);
    if (!Item) Item = PopupMenu.Find(C.Name);
    if (!Item) Item = TrayMenu.Find(C.Name);
    if (Item) Item->SetCommand(C.Id);
  }

  // Commands whose handlers are not in place stay disabled.
  for (TMenuItem* Item : {FileOpenItem, FileSaveItem, FileDeleteItem, FilePrintItem, FilePropertiesItem, MailCheckItem,
                          MailReaderItem, MailOptionsItem, PopupOpenItem, PopupSaveItem, PopupDeleteItem,
                          PopupPrintItem, PopupPropertiesItem, TrayOptionsItem, TrayCheckItem})
    ApplyRule(*Item, true);
}

// Opening this menu runs FileMenuClick, which sets the enabled state afresh. MailViewKeyDown calls
// the same method before it clicks an item, so the keys Enter, Delete and Ctrl+Enter meet the same
// rules as the mouse.
void TVestrelForm::CreateFileMenu() {
  FileMenu = &AddItem(MainMenu, "FileMenu", IDS_MENU_FILE, IDS_HINT_FILE);
  FileMenu->OnClick = [this](TMenuItem& S) { FileMenuClick(S); };
  FileOpenItem = &AddItem(*FileMenu, "FileOpenItem", IDS_MENU_FILE_OPEN, IDS_HINT_FILE_OPEN);
  FileSaveItem = &AddItem(*FileMenu, "FileSaveItem", IDS_MENU_FILE_SAVE, IDS_HINT_FILE_SAVE);
  FileDeleteItem = &AddItem(*FileMenu, "FileDeleteItem", IDS_MENU_FILE_DELETE, IDS_HINT_FILE_DELETE);
  AddSeparator(*FileMenu);
  FilePrintItem = &AddItem(*FileMenu, "FilePrintItem", IDS_MENU_FILE_PRINT, IDS_HINT_FILE_PRINT);
  AddSeparator(*FileMenu);
  FilePropertiesItem = &AddItem(*FileMenu, "FilePropertiesItem", IDS_MENU_FILE_PROPERTIES, IDS_HINT_FILE_PROPERTIES);
  AddSeparator(*FileMenu);
  FileExitItem = &AddItem(*FileMenu, "FileExitItem", IDS_MENU_FILE_EXIT, IDS_HINT_FILE_EXIT);
  FileExitItem->OnClick = [this](TMenuItem& S) { FileExitItemClick(S); };
  FileOpenItem->OnClick = [this](TMenuItem& S) { FileOpenItemClick(S); };
  FileSaveItem->OnClick = [this](TMenuItem& S) { FileSaveItemClick(S); };
  FileDeleteItem->OnClick = [this](TMenuItem& S) { FileDeleteItemClick(S); };
  FilePrintItem->OnClick = [this](TMenuItem& S) { FilePrintItemClick(S); };
  FilePropertiesItem->OnClick = [this](TMenuItem& S) { FilePropertiesItemClick(S); };
}

void TVestrelForm::CreateViewMenu() {
  ViewMenu = &AddItem(MainMenu, "ViewMenu", IDS_MENU_VIEW, IDS_HINT_VIEW);
  ViewMenu->OnClick = [this](TMenuItem& S) { ViewMenuClick(S); };
  ViewStatusBarItem = &AddItem(*ViewMenu, "ViewStatusBarItem", IDS_MENU_VIEW_STATUSBAR, IDS_HINT_VIEW_STATUSBAR);
  // Only the starting state; ViewMenuClick sets the check mark again from the status bar at each
  // opening.
  ViewStatusBarItem->SetChecked(true);
  ViewStatusBarItem->OnClick = [this](TMenuItem& S) { ViewStatusBarItemClick(S); };
  AddSeparator(*ViewMenu);
  ViewSortMenu = &AddItem(*ViewMenu, "ViewSortMenu", IDS_MENU_VIEW_SORT, IDS_HINT_VIEW_SORT);
  ViewSortMenu->OnClick = [this](TMenuItem& S) { ViewSortMenuClick(S); };
  const struct {
    const char* Name;
    UINT Caption;
    // The address of the form's own field, through which the loop stores the item it has just
    // made.
    TMenuItem** Field;
  } SortItems[] = {{"ViewSortFromItem", IDS_MENU_SORT_FROM, &ViewSortFromItem},
                   {"ViewSortSubjectItem", IDS_MENU_SORT_SUBJECT, &ViewSortSubjectItem},
                   {"ViewSortDateItem", IDS_MENU_SORT_DATE, &ViewSortDateItem},
                   {"ViewSortSizeItem", IDS_MENU_SORT_SIZE, &ViewSortSizeItem}};
  int NextTag = 0;
  for (const auto& S : SortItems) {
    TMenuItem& Item = AddItem(*ViewSortMenu, S.Name, S.Caption, IDS_HINT_SORT_COLUMN);
    Item.SetRadioItem(true);
    // The tag is the column number that ViewSortItemClick hands to SetSortColumn, and
    // MailViewColumnClick compares the same number with the column clicked. The order of the table
    // thus has to be that of the list's columns: From gets 0, Subject 1, Date 2 and Size 3. A row
    // inserted in the middle would shift those after it.
    Item.Tag = NextTag++;
    Item.OnClick = [this](TMenuItem& Sender) { ViewSortItemClick(Sender); };
    *S.Field = &Item;
  }
  AddSeparator(*ViewSortMenu);
  ViewSortDirectItem = &AddItem(*ViewSortMenu, "ViewSortDirectItem", IDS_MENU_SORT_DIRECT, IDS_HINT_SORT_DIRECT);
  // The click negates FSortDirect, so 1 becomes -1 and back; ViewSortMenuClick shows the check
  // mark at 1.
  ViewSortDirectItem->OnClick = [this](TMenuItem& S) { ViewSortDirectItemClick(S); };
  AddSeparator(*ViewMenu);
  ViewCharSetMenu = &AddItem(*ViewMenu, "ViewCharSetMenu", IDS_MENU_VIEW_CHARSET, IDS_HINT_VIEW_CHARSET);
  ViewCharSetMenu->OnClick = [this](TMenuItem& S) { ViewCharSetMenuClick(S); };
  const struct {
    const char* Name;
    UINT Caption;
    // The value that SetCharSet stores in FCharSet. It is written out for each row, not counted as
    // for the sort items, since -1 and CharSetAuto fall outside the run 0, 1, 2.
    int Tag;
    TMenuItem** Field;
  } CharSetItems[] = {{"ViewDOSItem", IDS_CHARSET_DOS, 0, &ViewDOSItem},
                      {"ViewWINItem", IDS_CHARSET_WIN, 1, &ViewWINItem},
                      {"ViewKOIItem", IDS_CHARSET_KOI, 2, &ViewKOIItem},
                      {nullptr, 0, 0, nullptr},
                      {"ViewNoItem", IDS_CHARSET_NONE, -1, &ViewNoItem},
                      {nullptr, 0, 0, nullptr},
                      {"ViewAutoItem", IDS_CHARSET_AUTO, VR_CharSet::CharSetAuto, &ViewAutoItem}};
  for (const auto& C : CharSetItems) {
    // A row without a name stands for a separator. Its Field is null too, so the loop must go on
    // to the next row before the store at its end.
    if (!C.Name) {
      AddSeparator(*ViewCharSetMenu);
      continue;
    }
    TMenuItem& Item = AddItem(*ViewCharSetMenu, C.Name, C.Caption, IDS_HINT_SEPARATOR);
    // One group for all five items, although separators stand between them.
    Item.SetGroupIndex(1);
    Item.SetRadioItem(true);
    Item.Tag = C.Tag;
    Item.OnClick = [this](TMenuItem& Sender) { ViewCharSetItemClick(Sender); };
    *C.Field = &Item;
  }
  AddSeparator(*ViewMenu);
  ViewRefreshItem = &AddItem(*ViewMenu, "ViewRefreshItem", IDS_MENU_VIEW_REFRESH, IDS_HINT_VIEW_REFRESH);
  // Fills the rows again from the kept mailbox; the server is not asked.
  ViewRefreshItem->OnClick = [this](TMenuItem& S) { ViewRefreshItemClick(S); };
}

void TVestrelForm::CreateMailMenu() {
  MailMenu = &AddItem(MainMenu, "MailMenu", IDS_MENU_MAIL, IDS_HINT_MAIL);
  MailMenu->OnClick = [this](TMenuItem& S) { MailMenuClick(S); };
  MailCheckItem = &AddItem(*MailMenu, "MailCheckItem", IDS_MENU_MAIL_CHECK, IDS_HINT_MAIL_CHECK);
  // This way CheckMail runs with ShowResult true, so the user is also told when there is no new
  // mail; the timer's check passes false.
  MailCheckItem->OnClick = [this](TMenuItem& S) { MailCheckItemClick(S); };
  AddSeparator(*MailMenu);
  MailReaderItem = &AddItem(*MailMenu, "MailReaderItem", IDS_MENU_MAIL_READER, IDS_HINT_MAIL_READER);
  MailReaderItem->OnClick = [this](TMenuItem& S) { MailReaderItemClick(S); };
  AddSeparator(*MailMenu);
  MailOptionsItem = &AddItem(*MailMenu, "MailOptionsItem", IDS_MENU_MAIL_OPTIONS, IDS_HINT_MAIL_OPTIONS);
  MailOptionsItem->OnClick = [this](TMenuItem& S) { MailOptionsItemClick(S); };
}

void TVestrelForm::CreateHelpMenu() {
  HelpMenu = &AddItem(MainMenu, "HelpMenu", IDS_MENU_HELP, IDS_HINT_HELP);
  HelpTopicsItem = &AddItem(*HelpMenu, "HelpTopicsItem", IDS_MENU_HELP_TOPICS, IDS_HINT_HELP_TOPICS);
  HelpTopicsItem->SetEnabled(false);
  AddSeparator(*HelpMenu);
  HelpAboutItem = &AddItem(*HelpMenu, "HelpAboutItem", IDS_MENU_HELP_ABOUT, IDS_HINT_HELP_ABOUT);
  HelpAboutItem->OnClick = [this](TMenuItem& S) { HelpAboutItemClick(S); };
}

// The list's context menu: the File menu's commands.
void TVestrelForm::CreateListMenu() {
  PopupMenu.OnPopup = [this](Platform::TPopupMenu& S) { PopupMenuPopup(S); };
  PopupN0Item = &PopupMenu.Add("");
  PopupN0Item->Name = "PopupN0Item";
  PopupN0Item->SetVisible(false);
  PopupOpenItem = &AddItem(PopupMenu, "PopupOpenItem", IDS_MENU_FILE_OPEN, IDS_HINT_FILE_OPEN);
  // Open is also what a double click on a row does.
  PopupOpenItem->SetDefault(true);
  PopupSaveItem = &AddItem(PopupMenu, "PopupSaveItem", IDS_MENU_POPUP_SAVE, IDS_HINT_FILE_SAVE);
  PopupDeleteItem = &AddItem(PopupMenu, "PopupDeleteItem", IDS_MENU_FILE_DELETE, IDS_HINT_FILE_DELETE);
  AddSeparator(PopupMenu);
  PopupPrintItem = &AddItem(PopupMenu, "PopupPrintItem", IDS_MENU_POPUP_PRINT, IDS_HINT_FILE_PRINT);
  AddSeparator(PopupMenu);
  PopupPropertiesItem = &AddItem(PopupMenu, "PopupPropertiesItem", IDS_MENU_FILE_PROPERTIES, IDS_HINT_FILE_PROPERTIES);
  // The handlers are copied as they are now. One given to a File item later would not reach its
  // twin here, and an empty one leaves the twin disabled through ApplyRule.
  PopupOpenItem->OnClick = FileOpenItem->OnClick;
  PopupSaveItem->OnClick = FileSaveItem->OnClick;
  PopupDeleteItem->OnClick = FileDeleteItem->OnClick;
  PopupPrintItem->OnClick = FilePrintItem->OnClick;
  PopupPropertiesItem->OnClick = FilePropertiesItem->OnClick;
}

// The tray menu (no hints).
void TVestrelForm::CreateTrayMenu() {
  TrayMenu.OnPopup = [this](Platform::TPopupMenu& S) { TrayMenuPopup(S); };
  TrayAboutItem = &AddItem(TrayMenu, "TrayAboutItem", IDS_MENU_HELP_ABOUT);
  TrayAboutItem->OnClick = [this](TMenuItem& S) { HelpAboutItemClick(S); };
  AddSeparator(TrayMenu, false);
  TrayVestrelItem = &AddItem(TrayMenu, "TrayVestrelItem", IDS_MENU_TRAY_VESTREL);
  TrayVestrelItem->SetDefault(true);
  TrayVestrelItem->OnClick = [this](TMenuItem& S) { TrayVestrelItemClick(&S); };
  TrayOptionsItem = &AddItem(TrayMenu, "TrayOptionsItem", IDS_MENU_MAIL_OPTIONS);
  // The tray's options, check, about and exit entries share their handlers with the main menu, so
  // a change to one of those handlers acts in both places.
  TrayOptionsItem->OnClick = [this](TMenuItem& S) { MailOptionsItemClick(S); };
  AddSeparator(TrayMenu, false);
  TrayCheckItem = &AddItem(TrayMenu, "TrayCheckItem", IDS_MENU_MAIL_CHECK);
  TrayCheckItem->OnClick = [this](TMenuItem& S) { MailCheckItemClick(S); };
  AddSeparator(TrayMenu, false);
  TrayExitItem = &AddItem(TrayMenu, "TrayExitItem", IDS_MENU_FILE_EXIT);
  TrayExitItem->OnClick = [this](TMenuItem& S) { FileExitItemClick(S); };
}

void TVestrelForm::FileMenuClick(TMenuItem&) {
  // FBusy is the state that ServerWork passes to each piece of server work. FOptions is tested
  // first, so without options the reader counts as not set and nothing is dereferenced.
  const TMenuRules R = MenuRules(FBusy, MailView.SelCount(), FOptions && !FOptions->MailReader.empty());
  ApplyRule(*FileOpenItem, R.Open);
  ApplyRule(*FileSaveItem, R.Save);
  ApplyRule(*FileDeleteItem, R.Delete);
  ApplyRule(*FilePrintItem, R.Print);
  ApplyRule(*FilePropertiesItem, R.Properties);
}

// Must stay in step with FileMenuClick: the same inputs and the same five rules, applied to the
// context menu's own items.
void TVestrelForm::PopupMenuPopup(Platform::TPopupMenu&) {
  const TMenuRules R = MenuRules(FBusy, MailView.SelCount(), FOptions && !FOptions->MailReader.empty());
  ApplyRule(*PopupOpenItem, R.Open);
  ApplyRule(*PopupSaveItem, R.Save);
  ApplyRule(*PopupDeleteItem, R.Delete);
  ApplyRule(*PopupPrintItem, R.Print);
  ApplyRule(*PopupPropertiesItem, R.Properties);
}

// Also called by MailViewKeyDown for F5, so that key checks the mail only when the menu item would
// be enabled.
void TVestrelForm::MailMenuClick(TMenuItem&) {
  const TMenuRules R = MenuRules(FBusy, MailView.SelCount(), FOptions && !FOptions->MailReader.empty());
  ApplyRule(*MailCheckItem, R.Check);
  ApplyRule(*MailReaderItem, R.Reader);
  ApplyRule(*MailOptionsItem, R.Options);
}

void TVestrelForm::TrayMenuPopup(Platform::TPopupMenu&) {
  // No selection and no reader are passed, as only the Check and Options rules are used here. If
  // either came to depend on those inputs, the tray would still see 0 and false.
  const TMenuRules R = MenuRules(FBusy, 0, false);
  ApplyRule(*TrayCheckItem, R.Check);
  ApplyRule(*TrayOptionsItem, R.Options);
}

// The status bar's own visibility is the source, so the check mark is right however the bar was
// shown or hidden.
void TVestrelForm::ViewMenuClick(TMenuItem&) { ViewStatusBarItem->SetChecked(StatusBar.Visible()); }
