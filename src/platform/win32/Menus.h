// Menus: TMenuItem, TMainMenu (the menu bar of a form) and TPopupMenu (a
// context menu).
//
// Items form a tree; an item with children owns the submenu (HMENU) that
// holds them. Every item has a command id of its own, unique in the process,
// so WM_COMMAND from any window finds it (DispatchCommand): an automatic one,
// or a fixed one given with SetCommand. Windows that own
// menus pass WM_INITMENUPOPUP and WM_MENUSELECT to HandleMenuMessage (every
// TWinControl does): a submenu that opens runs its item's OnClick first (the
// opening handler, which sets the enabled state and marks of the items), and
// the highlighted item's Hint becomes the application's hint ("" when the
// menu closes).
//
// A caption of "-" makes a separator. Radio items of one parent with the
// same GroupIndex exclude each other. An invisible item is left out of the
// menu. Click() runs OnClick only while the item is enabled, so a key that
// clicks an item obeys the same rules as the mouse.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Handles.h"

namespace Platform {

class TForm;

class TMenuItem {
 public:
  explicit TMenuItem(std::string_view Caption = {});
  TMenuItem(const TMenuItem&) = delete;
  TMenuItem& operator=(const TMenuItem&) = delete;
  virtual ~TMenuItem();

  std::string Name;
  std::string Hint;
  std::intptr_t Tag = 0;
  std::function<void(TMenuItem& Sender)> OnClick;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(std::string_view Value);
  bool IsSeparator() const { return FCaption == "-"; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  // The default item of its menu, shown bold.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);

  // Runs OnClick when the item is enabled.
  void Click();

  // Adds a child made here (or given) at the end and returns it.
  TMenuItem& Add(std::string_view Caption);
  TMenuItem& Add(std::unique_ptr<TMenuItem> Item);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem& Items(int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }
  TMenuItem* Parent() const { return FParent; }
  // A child by Name, at any depth.
  TMenuItem* Find(std::string_view ItemName) const;

  UINT Command() const { return FCommand; }
  // Gives the item a fixed command id (1..0x7FFF, below the automatic ones)
  // that programs outside may know; an item that held it gets a new
  // automatic id.
  void SetCommand(UINT Value);
  // The submenu of the item's children (nullptr while it has none).
  HMENU Handle() const { return FHandle.Get(); }

  static TMenuItem* FromCommand(UINT Command);
  static TMenuItem* FromHandle(HMENU Menu);
  static bool DispatchCommand(UINT Command);
  static bool HandleMenuMessage(UINT Msg, WPARAM WParam, LPARAM LParam);

 protected:
  // A root: the menu bar or the context menu itself.
  explicit TMenuItem(HMENU Root);
  virtual void MenuChanged() {}

 private:
  void Changed();
  void Rebuild();
  TMenuItem& Root();

  std::string FCaption;
  bool FEnabled = true, FChecked = false, FRadioItem = false, FDefault = false, FVisible = true;
  int FGroupIndex = 0;
  UINT FCommand = 0;
  bool FIsRoot = false;
  TUniqueMenu FHandle;
  TMenuItem* FParent = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> FItems;
};

class TMainMenu : public TMenuItem {
 public:
  TMainMenu();
  ~TMainMenu() override;
  void AttachForm(TForm& Form) { FForm = &Form; }
  void DetachForm() { FForm = nullptr; }

 protected:
  void MenuChanged() override;

 private:
  TForm* FForm = nullptr;
};

class TPopupMenu : public TMenuItem {
 public:
  TPopupMenu();
  // Runs before the menu opens.
  std::function<void(TPopupMenu& Sender)> OnPopup;
  // Runs OnPopup, shows the menu at the screen point (X, Y) and runs the
  // chosen item's click. Owner receives the menu's messages (the
  // application's window when nullptr).
  void Popup(int X, int Y, HWND Owner = nullptr);
};

}  // namespace Platform
