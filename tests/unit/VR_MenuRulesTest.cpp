/*
 * Runs MenuRules over a table of busy, selection and reader inputs and compares all eight flags of
 * each result with the row's expected ones.
 */
#include <gtest/gtest.h>

#include "app/model/VR_MenuRules.h"

TEST(MenuRulesTest, Table) {
  struct {
    int Busy, Sel;
    bool Reader;
    TMenuRules Want;
  } Cases[] = {
      //                  Open   Save   Delete Print  Props  Check  Reader Options
      {0, 0, false, {false, false, false, false, false, true, false, true}},
      {0, 1, false, {true, true, true, true, true, true, false, true}},
      {0, 2, true, {false, false, true, false, false, true, true, true}},
      {1, 1, true, {false, false, false, false, true, false, true, false}},
      {1, 0, false, {false, false, false, false, false, false, false, false}},
      {2, 3, false, {false, false, false, false, false, false, false, false}},
  };
  // With Sel 2 and Reader set, just Delete, Check, Reader and Options stay on.
  for (const auto& C : Cases) {
    const TMenuRules R = MenuRules(C.Busy, C.Sel, C.Reader);
    // The trace names the row's inputs, and EXPECT lets the remaining flags and rows run after a
    // mismatch.
    SCOPED_TRACE(::testing::Message() << "busy " << C.Busy << " sel " << C.Sel << " reader " << C.Reader);
    EXPECT_EQ(R.Open, C.Want.Open);
    EXPECT_EQ(R.Save, C.Want.Save);
    EXPECT_EQ(R.Delete, C.Want.Delete);
    EXPECT_EQ(R.Print, C.Want.Print);
    EXPECT_EQ(R.Properties, C.Want.Properties);
    EXPECT_EQ(R.Check, C.Want.Check);
    EXPECT_EQ(R.Reader, C.Want.Reader);
    EXPECT_EQ(R.Options, C.Want.Options);
  }
}
