// VR_Commands: the fixed command identifiers of the main window's menu items.
//
// The main menu, the list's context menu and the tray menu give these items
// these ids (TMenuItem::SetCommand), so that a program outside, such as the
// end-to-end test driver, can post WM_COMMAND with an id to the main window
// and have the item clicked; menus of another process cannot be read. A
// WM_COMMAND clicks the item as a mouse click would: a disabled item does
// nothing. Plain C++ with no other include, so that any program may use it.
#pragma once

namespace VR_Commands {

struct TCommandId {
  const char* Name;  // the menu item's Name
  unsigned Id;
};

// Below 0x8000, where the automatic ids of the other menu items start.
inline constexpr unsigned FileOpen = 0x7101, FileSave = 0x7102, FileDelete = 0x7103, FilePrint = 0x7104,
                          FileProperties = 0x7105, FileExit = 0x7106;
inline constexpr unsigned ViewStatusBar = 0x7201, ViewSortFrom = 0x7202, ViewSortSubject = 0x7203,
                          ViewSortDate = 0x7204, ViewSortSize = 0x7205, ViewSortDirect = 0x7206, ViewDOS = 0x7207,
                          ViewWIN = 0x7208, ViewKOI = 0x7209, ViewNo = 0x720A, ViewRefresh = 0x720B;
inline constexpr unsigned MailCheck = 0x7301, MailReader = 0x7302, MailOptions = 0x7303;
inline constexpr unsigned HelpAbout = 0x7401;
inline constexpr unsigned PopupOpen = 0x7501, PopupSave = 0x7502, PopupDelete = 0x7503, PopupPrint = 0x7504,
                          PopupProperties = 0x7505;
inline constexpr unsigned TrayAbout = 0x7601, TrayVestrel = 0x7602, TrayOptions = 0x7603, TrayCheck = 0x7604,
                          TrayExit = 0x7605;

inline constexpr TCommandId CommandIds[] = {
    {"FileOpenItem", FileOpen},
    {"FileSaveItem", FileSave},
    {"FileDeleteItem", FileDelete},
    {"FilePrintItem", FilePrint},
    {"FilePropertiesItem", FileProperties},
    {"FileExitItem", FileExit},
    {"ViewStatusBarItem", ViewStatusBar},
    {"ViewSortFromItem", ViewSortFrom},
    {"ViewSortSubjectItem", ViewSortSubject},
    {"ViewSortDateItem", ViewSortDate},
    {"ViewSortSizeItem", ViewSortSize},
    {"ViewSortDirectItem", ViewSortDirect},
    {"ViewDOSItem", ViewDOS},
    {"ViewWINItem", ViewWIN},
    {"ViewKOIItem", ViewKOI},
    {"ViewNoItem", ViewNo},
    {"ViewRefreshItem", ViewRefresh},
    {"MailCheckItem", MailCheck},
    {"MailReaderItem", MailReader},
    {"MailOptionsItem", MailOptions},
    {"HelpAboutItem", HelpAbout},
    {"PopupOpenItem", PopupOpen},
    {"PopupSaveItem", PopupSave},
    {"PopupDeleteItem", PopupDelete},
    {"PopupPrintItem", PopupPrint},
    {"PopupPropertiesItem", PopupProperties},
    {"TrayAboutItem", TrayAbout},
    {"TrayVestrelItem", TrayVestrel},
    {"TrayOptionsItem", TrayOptions},
    {"TrayCheckItem", TrayCheck},
    {"TrayExitItem", TrayExit},
};

}  // namespace VR_Commands
