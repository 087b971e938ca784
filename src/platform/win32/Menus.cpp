// Menus.
#include "platform/win32/Menus.h"

#include <map>
#include <stdexcept>

#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"
#include "platform/win32/Text.h"

namespace Platform {

namespace {

// Never freed: menus of forms that the application frees at the end of the
// process still find them.
std::map<UINT, TMenuItem*>& Commands() {
  static auto* Map = new std::map<UINT, TMenuItem*>;
  return *Map;
}

// Keyed by submenu handle: the root constructor and an item's first Add enter it, the destructor
// takes it out while the handle is still valid.
std::map<HMENU, TMenuItem*>& Submenus() {
  static auto* Map = new std::map<HMENU, TMenuItem*>;
  return *Map;
}

// Command ids above the control ids and below the system's SC_ commands.
UINT NewCommand(TMenuItem* Item) {
  static UINT Next = 0x8000;
  auto& Map = Commands();
  do {
    // Next is raised before it is used, so the first id given is 0x8001. After 0xEFFF it starts
    // again at 0x8001, and the loop passes over ids that items still hold.
    if (++Next > 0xEFFF) Next = 0x8001;
  } while (Map.count(Next));
  Map[Next] = Item;
  return Next;
}

}  // namespace

TMenuItem::TMenuItem(std::string_view Caption) : FCaption(Caption) { FCommand = NewCommand(this); }

// Takes the handle over and registers it, so that HandleMenuMessage recognises the bar or context
// menu itself and not only the submenus below it.
TMenuItem::TMenuItem(HMENU Root) : FIsRoot(true), FHandle(Root) {
  FCommand = NewCommand(this);
  Submenus()[Root] = this;
}

TMenuItem::~TMenuItem() {
  Commands().erase(FCommand);
  if (FHandle) {
    Submenus().erase(FHandle.Get());
    // Taken out first, so that destroying this menu leaves the children's
    // submenus to their own items.
    while (GetMenuItemCount(FHandle.Get()) > 0) RemoveMenu(FHandle.Get(), 0, MF_BYPOSITION);
  }
  // The children go only now, when the native menu no longer refers to them; FHandle itself is
  // released after this body.
  FItems.clear();
}

void TMenuItem::SetCommand(UINT Value) {
  // 0 is kept out because Popup reads it as "nothing chosen"; the ids from 0x8000 up are left to
  // NewCommand.
  if (Value == 0 || Value >= 0x8000) throw std::invalid_argument("fixed command id out of range");
  if (Value == FCommand) return;
  auto& Map = Commands();
  if (auto It = Map.find(Value); It != Map.end()) {
    TMenuItem* Holder = It->second;
    // The holder gets its new id while this item's old id is still in the map, so it cannot be
    // given that one. Value goes on pointing to the holder until it is overwritten below.
    Holder->FCommand = NewCommand(Holder);
    Holder->Changed();
  }
  Map.erase(FCommand);
  FCommand = Value;
  Map[Value] = this;
  Changed();
}

TMenuItem* TMenuItem::FromCommand(UINT Command) {
  auto It = Commands().find(Command);
  return It == Commands().end() ? nullptr : It->second;
}

TMenuItem* TMenuItem::FromHandle(HMENU Menu) {
  auto It = Submenus().find(Menu);
  return It == Submenus().end() ? nullptr : It->second;
}

// True means that an item holds the id, even when it is disabled and its click ran nothing.
bool TMenuItem::DispatchCommand(UINT Command) {
  TMenuItem* Item = FromCommand(Command);
  if (!Item) return false;
  Item->Click();
  return true;
}

bool TMenuItem::HandleMenuMessage(UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_INITMENUPOPUP) {
    if (HIWORD(LParam)) return false;  // the system menu
    TMenuItem* Item = FromHandle(reinterpret_cast<HMENU>(WParam));
    // A popup that no item here owns is left to the caller.
    if (!Item) return false;
    // A context menu's own opening runs in Popup (OnPopup).
    if (!Item->FIsRoot && Item->OnClick) Item->OnClick(*Item);
    return true;
  }
  if (Msg == WM_MENUSELECT) {
    const UINT Flags = HIWORD(WParam);
    HMENU Menu = reinterpret_cast<HMENU>(LParam);
    if (Flags == 0xFFFF && !Menu) {  // the menu closed
      Application().SetHint("");
      return true;
    }
    if (!FromHandle(Menu)) return false;
    // For an entry with a submenu the low word is its position in the menu, otherwise it is the
    // command id; hence the two lookups.
    TMenuItem* Item = (Flags & MF_POPUP) ? FromHandle(GetSubMenu(Menu, LOWORD(WParam))) : FromCommand(LOWORD(WParam));
    Application().SetHint(Item ? Item->Hint : std::string());
    return true;
  }
  return false;
}

TMenuItem& TMenuItem::Root() {
  TMenuItem* R = this;
  while (R->FParent) R = R->FParent;
  return *R;
}

// An item is drawn as an entry of its parent's menu, so it is the parent that is rebuilt. A root
// has no such entry and needs nothing.
void TMenuItem::Changed() {
  if (!FParent) return;
  FParent->Rebuild();
  Root().MenuChanged();
}

// Refills the whole native menu from FItems instead of patching single entries. RemoveMenu
// detaches submenus without destroying them, so the same handles can be put back.
void TMenuItem::Rebuild() {
  if (!FHandle) return;
  HMENU Menu = FHandle.Get();
  while (GetMenuItemCount(Menu) > 0) RemoveMenu(Menu, 0, MF_BYPOSITION);
  UINT Position = 0;
  for (const auto& Item : FItems) {
    // A hidden item takes no position: with the second of three items hidden, the third sits at
    // position 1. Native positions are therefore no index into FItems.
    if (!Item->FVisible) continue;
    std::wstring Text = ToWide(Item->FCaption);
    MENUITEMINFOW Info{};
    Info.cbSize = sizeof(Info);
    Info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    Info.wID = Item->FCommand;
    Info.hSubMenu = Item->FHandle.Get();
    if (Item->IsSeparator()) {
      Info.fType = MFT_SEPARATOR;
    } else {
      Info.fMask |= MIIM_STRING;
      Info.fType = Item->FRadioItem ? MFT_RADIOCHECK : 0;
      Info.dwTypeData = Text.data();
      Info.fState =
          (Item->FEnabled ? 0 : MFS_DISABLED) | (Item->FChecked ? MFS_CHECKED : 0) | (Item->FDefault ? MFS_DEFAULT : 0);
    }
    InsertMenuItemW(Menu, Position++, TRUE, &Info);
  }
}

void TMenuItem::SetCaption(std::string_view Value) {
  FCaption = Value;
  Changed();
}

void TMenuItem::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  if (FChecked == Value) return;
  FChecked = Value;
  // The siblings' marks are cleared directly in their fields, so the one rebuild at the end shows
  // them all. Unchecking an item leaves its siblings as they are.
  if (Value && FRadioItem && FParent)
    for (const auto& Sibling : FParent->FItems)
      if (Sibling.get() != this && Sibling->FRadioItem && Sibling->FGroupIndex == FGroupIndex)
        Sibling->FChecked = false;
  Changed();
}

void TMenuItem::SetRadioItem(bool Value) {
  FRadioItem = Value;
  Changed();
}

// No rebuild: the native menu holds nothing of the group, which counts only when SetChecked looks
// for siblings.
void TMenuItem::SetGroupIndex(int Value) { FGroupIndex = Value; }

void TMenuItem::SetDefault(bool Value) {
  // The loop clears this item too, so its own mark has to be set after it.
  if (Value && FParent)
    for (const auto& Sibling : FParent->FItems) Sibling->FDefault = false;
  FDefault = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::Click() {
  if (FEnabled && OnClick) OnClick(*this);
}

TMenuItem& TMenuItem::Add(std::string_view Caption) { return Add(std::make_unique<TMenuItem>(Caption)); }

TMenuItem& TMenuItem::Add(std::unique_ptr<TMenuItem> Item) {
  // Taken before the move empties Item. The vector holds pointers, so the reference stays valid
  // when later children make it grow.
  TMenuItem& Ref = *Item;
  Item->FParent = this;
  FItems.push_back(std::move(Item));
  // A root has its handle from the start; any other item gets its submenu with its first child.
  const bool NewSubmenu = !FHandle;
  if (NewSubmenu) {
    FHandle.Reset(CreatePopupMenu());
    Submenus()[FHandle.Get()] = this;
  }
  Rebuild();
  // The parent's entry for this item now has to carry the submenu.
  if (NewSubmenu && FParent) FParent->Rebuild();
  Root().MenuChanged();
  return Ref;
}

// Searches depth first: a child is compared before its own descendants, and these before the next
// child. The first match wins, and the item it is called on is not compared.
TMenuItem* TMenuItem::Find(std::string_view ItemName) const {
  for (const auto& Item : FItems) {
    if (Item->Name == ItemName) return Item.get();
    if (TMenuItem* Inner = Item->Find(ItemName)) return Inner;
  }
  return nullptr;
}

// ---------------------------------------------------------------- TMainMenu

TMainMenu::TMainMenu() : TMenuItem(CreateMenu()) {}

// Runs before the base destructor releases the menu, so the form lets go of a handle that is still
// valid.
TMainMenu::~TMainMenu() {
  if (FForm) FForm->SetMenu(nullptr);
}

// A menu bar that changes after its window was made is not repainted until DrawMenuBar is called.
void TMainMenu::MenuChanged() {
  if (FForm) DrawMenuBar(FForm->Handle());
}

// ---------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu() : TMenuItem(CreatePopupMenu()) {}

void TPopupMenu::Popup(int X, int Y, HWND Owner) {
  if (OnPopup) OnPopup(*this);
  HWND Window = Owner ? Owner : Application().Handle();
  // With TPM_RETURNCMD the choice comes back as the result instead of as a WM_COMMAND, so it is
  // dispatched here; 0 means that nothing was chosen.
  const UINT Command = static_cast<UINT>(TrackPopupMenuEx(
      Handle(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, X, Y, Window, nullptr));
  // Lets the menu's loop end properly before anything else happens.
  PostMessageW(Window, WM_NULL, 0, 0);
  if (Command) DispatchCommand(Command);
}

}  // namespace Platform
