// The fixed command ids of the main window's menu items (app/VR_Commands.h),
// which the end-to-end driver posts from outside, and the layer's
// TMenuItem::SetCommand behind them.
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "app/VR_Commands.h"
#include "app/VR_Form.h"
#include "platform/win32/Menus.h"
#include "support/TestServices.h"

namespace {

using Platform::TMenuItem;

// Every id of the table is taken by the item of that name, once; a
// WM_COMMAND with it clicks that item.
TEST(MenuCommandIdsTest, EveryFixedIdBelongsToTheItemOfItsName) {
  // The constructor makes the menus; the creation handler is not run.
  TestServices::TTestServices Services;
  TVestrelForm Form(Services, "Software\\Vestrel\\CommandsTest");
  std::set<unsigned> Ids;
  for (const VR_Commands::TCommandId& C : VR_Commands::CommandIds) {
    EXPECT_TRUE(Ids.insert(C.Id).second) << C.Name << ": id used twice";
    EXPECT_GT(C.Id, 0u);
    EXPECT_LT(C.Id, 0x8000u) << C.Name;
    TMenuItem* Item = TMenuItem::FromCommand(C.Id);
    ASSERT_NE(Item, nullptr) << C.Name;
    EXPECT_EQ(Item->Name, C.Name);
  }
  EXPECT_EQ(Form.FileExitItem->Command(), VR_Commands::FileExit);
  EXPECT_EQ(Form.TrayVestrelItem->Command(), VR_Commands::TrayVestrel);
  EXPECT_EQ(Form.ViewKOIItem->Command(), VR_Commands::ViewKOI);

  // A posted command reaches the item through the window, as a click: the
  // status bar item hides the status bar.
  ASSERT_TRUE(Form.StatusBar.Visible());
  PostMessageW(Form.Handle(), WM_COMMAND, MAKEWPARAM(VR_Commands::ViewStatusBar, 0), 0);
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Msg);
  EXPECT_FALSE(Form.StatusBar.Visible());
}

TEST(MenuCommandIdsTest, SetCommandMovesAnItemToAFixedId) {
  Platform::TPopupMenu Menu;
  TMenuItem& A = Menu.Add("A");
  TMenuItem& B = Menu.Add("B");
  int ClicksA = 0, ClicksB = 0;
  A.OnClick = [&](TMenuItem&) { ++ClicksA; };
  B.OnClick = [&](TMenuItem&) { ++ClicksB; };
  const UINT OldA = A.Command();
  EXPECT_GE(OldA, 0x8000u);  // automatic

  A.SetCommand(0x7E01);
  EXPECT_EQ(A.Command(), 0x7E01u);
  EXPECT_EQ(TMenuItem::FromCommand(0x7E01), &A);
  EXPECT_EQ(TMenuItem::FromCommand(OldA), nullptr);
  EXPECT_TRUE(TMenuItem::DispatchCommand(0x7E01));
  EXPECT_EQ(ClicksA, 1);
  // The menu carries the new id.
  EXPECT_EQ(GetMenuItemID(Menu.Handle(), 0), 0x7E01u);

  // Another item taking the id: the first gets a new automatic one.
  B.SetCommand(0x7E01);
  EXPECT_EQ(TMenuItem::FromCommand(0x7E01), &B);
  EXPECT_NE(A.Command(), 0x7E01u);
  EXPECT_EQ(TMenuItem::FromCommand(A.Command()), &A);
  EXPECT_EQ(GetMenuItemID(Menu.Handle(), 0), A.Command());
  EXPECT_TRUE(TMenuItem::DispatchCommand(0x7E01));
  EXPECT_EQ(ClicksB, 1);
  EXPECT_EQ(ClicksA, 1);

  // A disabled item is not clicked by its id either.
  B.SetEnabled(false);
  EXPECT_TRUE(TMenuItem::DispatchCommand(0x7E01));
  EXPECT_EQ(ClicksB, 1);

  EXPECT_THROW(A.SetCommand(0), std::invalid_argument);
  EXPECT_THROW(A.SetCommand(0x8000), std::invalid_argument);
}

}  // namespace
