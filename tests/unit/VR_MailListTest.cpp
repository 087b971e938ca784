#include "app/model/VR_MailList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/model/VR_StatusText.h"
#include "mail/VR_CharSet.h"
#include "support/Cp1251.h"

namespace {

using TestText::Cp1251;

void AddMessage(VR_Mail::TMailBox& Box, const std::string& From, const std::string& Subject, const std::string& Date,
                int Size) {
  Box.Add(Box.Count() + 1, Size, "From: " + From + "\r\nSubject: " + Subject + "\r\nDate: " + Date + "\r\n\r\n");
}

// The kept message a row names, or none.
const VR_Mail::TMailMessage* RowMessage(const VR_Mail::TMailBox& Box, const TMailList& List, int Row) {
  const int Index = Box.IndexOfNumber(List.Number(Row, Box.Generation()));
  return Index == -1 ? nullptr : &Box.Items(Index);
}

}  // namespace

TEST(MailList, SortKeysAgreeWithCompareMessages) {
  VR_Mail::TMailBox Box;
  TMailList List;
  const std::vector<std::string> Values = {"b",          "A",          "a", "c",  "B", Cp1251("Яков"),
                                           Cp1251("ёж"), Cp1251("Ель"), "",  "10", "9"};
  for (const auto& S : Values) AddMessage(Box, S, S, S, static_cast<int>(S.size() * 7 % 5));
  // One message whose values cannot be decoded: equal to every other.
  Box.Add(Box.Count() + 1, 3, "From: =?x?U?abc?=\r\nSubject: =?x?U?abc?=\r\nDate: =?x?U?abc?=\r\n\r\n");
  List.Fill(Box, VR_CharSet::CharSetNone);
  for (int Direct : {1, -1}) {
    for (int Col = 0; Col < 5; ++Col) {
      List.Sort(Box, Col, Direct);
      for (int I = 0; I < Box.Count(); ++I)
        for (int J = 0; J < Box.Count(); ++J) {
          const auto *A = &Box.Items(I), *B = &Box.Items(J);
          const int Want = CompareMessages(A, B, Col, Direct);
          const int Got = List.Compare(Box, A->Number, B->Number, Col, Direct);
          ASSERT_EQ((Got > 0) - (Got < 0), (Want > 0) - (Want < 0)) << "column " << Col << " rows " << I << ", " << J;
        }
    }
  }
  EXPECT_EQ(CompareMessages(&Box.Items(0), &Box.Items(1), 0, 0), 0);  // a stored direction of 0
}

// Many rows, each sort a different permutation of them: every row keeps its
// own texts and message, in the order of the column.
TEST(MailList, ManyRowsSortIntoTheColumnsOrder) {
  VR_Mail::TMailBox Box;
  TMailList List;
  for (int I = 0; I < 60; ++I) AddMessage(Box, "s" + std::to_string((I * 37) % 60 + 100), "x", "d", (I * 53) % 61);
  for (int Direct : {1, -1}) {
    List.Fill(Box, VR_CharSet::CharSetNone);
    List.Sort(Box, 3, Direct);
    for (int Col : {3, 0, 3}) {
      List.Sort(Box, Col, Direct);
      std::vector<int> Sizes, Want;
      std::vector<std::string> Froms;
      for (int Row = 0; Row < static_cast<int>(List.Count()); ++Row) {
        const auto* M = RowMessage(Box, List, Row);
        ASSERT_NE(M, nullptr);
        EXPECT_EQ(List.Text(Row, 0), M->From());
        EXPECT_EQ(List.Text(Row, 3), SizeText(M->Size));
        Sizes.push_back(M->Size);
        Froms.push_back(M->From());
      }
      if (Col == 3) {
        Want = Sizes;
        std::sort(Want.begin(), Want.end());
        if (Direct < 0) std::reverse(Want.begin(), Want.end());
        EXPECT_EQ(Sizes, Want) << "direction " << Direct;
      } else {
        std::vector<std::string> Ordered = Froms;
        std::sort(Ordered.begin(), Ordered.end());
        if (Direct < 0) std::reverse(Ordered.begin(), Ordered.end());
        EXPECT_EQ(Froms, Ordered) << "direction " << Direct;
      }
    }
  }
}

// A row names its message only in the generation it was filled in; rows
// and columns that are not there give empty texts and no message.
TEST(MailList, RowsNameTheirMessagesUntilTheNumbersChange) {
  VR_Mail::TMailBox Box;
  TMailList List;
  for (int I = 0; I < 5; ++I) AddMessage(Box, "f" + std::to_string(I), "s", "d", I);
  List.Fill(Box, VR_CharSet::CharSetNone);
  EXPECT_EQ(List.Number(4, Box.Generation()), 5);
  EXPECT_EQ(List.Number(5, Box.Generation()), 0);
  EXPECT_EQ(List.Number(-1, Box.Generation()), 0);
  EXPECT_EQ(List.Text(0, 4), "");
  EXPECT_EQ(List.Text(5, 0), "");
  EXPECT_FALSE(List.UnicodeText(0, 0).has_value());
  Box.Delete(3);
  Box.Delete(1);
  Box.Renumber();
  for (int Row = 0; Row < 5; ++Row) EXPECT_EQ(List.Number(Row, Box.Generation()), 0) << Row;
  List.Fill(Box, VR_CharSet::CharSetAuto);
  ASSERT_EQ(List.Count(), 3u);
  EXPECT_EQ(List.Number(2, Box.Generation()), 3);
  EXPECT_EQ(List.UnicodeText(2, 0), std::u16string_view(u"f4"));
  EXPECT_EQ(List.Text(2, 0), "");
}

// A mailbox that took the place of another with the same contents keeps the
// rows, and they are what a fill and a sort of it make: texts, messages,
// order, and the order the sort reports; also after sorts the user made
// since the fill (which order ties otherwise), and in every sort after.
TEST(MailList, KeptRowsAreWhatAFillWouldMake) {
  std::mt19937 Random(20261226u);
  auto Pick = [&Random](int N) { return std::uniform_int_distribution<int>(0, N - 1)(Random); };
  for (const int CharSet : {int{VR_CharSet::CharSetNone}, int{VR_CharSet::CharSetKoi8R}, VR_CharSet::CharSetAuto}) {
    for (int Round = 0; Round < 30; ++Round) {
      SCOPED_TRACE("character set " + std::to_string(CharSet) + " round " + std::to_string(Round));
      VR_Mail::TMailBox Former, Box;
      for (int I = Pick(25); I >= 0; --I)
        AddMessage(Former, "s" + std::to_string(Pick(4)), Cp1251("Тема ") + std::to_string(Pick(5)),
                   "1 Jan 2026 10:00:1" + std::to_string(Pick(3)) + " +0000", Pick(4) * 1000);
      TMailList List;
      List.Fill(Former, CharSet);
      for (int K = Pick(4); K > 0; --K) List.Sort(Former, Pick(5), Pick(2) ? 1 : -1);
      std::vector<std::int32_t> Shown;
      for (int Row = 0; Row < static_cast<int>(List.Count()); ++Row)
        Shown.push_back(List.Number(Row, Former.Generation()));
      for (int I = 0; I < Former.Count(); ++I)
        Box.Add(Former.Items(I).Number, Former.Items(I).Size, Former.Items(I));
      ASSERT_TRUE(List.SameRows(Box, Former, CharSet));

      const int Column = Pick(5), Direct = Pick(2) ? 1 : -1;
      const TMailList::TKeptRows Kept = List.KeepRows(Box, Column, Direct);
      TMailList Fresh;
      Fresh.Fill(Box, CharSet);
      EXPECT_EQ(Kept.Order, Fresh.Sort(Box, Column, Direct));
      ASSERT_EQ(List.Count(), Fresh.Count());
      bool Moved = false;
      for (int Row = 0; Row < static_cast<int>(List.Count()); ++Row) {
        EXPECT_EQ(List.Number(Row, Box.Generation()), Fresh.Number(Row, Box.Generation())) << Row;
        for (int C = 0; C < 4; ++C) {
          EXPECT_EQ(List.Text(Row, C), Fresh.Text(Row, C)) << Row << " " << C;
          EXPECT_EQ(List.UnicodeText(Row, C), Fresh.UnicodeText(Row, C)) << Row << " " << C;
        }
        Moved = Moved || List.Number(Row, Box.Generation()) != Shown[static_cast<std::size_t>(Row)];
      }
      EXPECT_EQ(Kept.Moved, Moved);
      const int Next = Pick(5);
      EXPECT_EQ(List.Sort(Box, Next, -Direct), Fresh.Sort(Box, Next, -Direct));
      // The rows are the new mailbox's now, as a fill of it would leave them.
      EXPECT_TRUE(List.SameRows(Former, Box, CharSet));
    }
  }
}

// Anything a row shows that may differ makes the rows be filled again.
TEST(MailList, RowsAreNotKeptWhenWhatTheyShowMayDiffer) {
  using VR_Mail::TMailBox;
  const struct {
    const char* What;
    std::function<void(TMailBox& Box, TMailBox& Former, TMailList& List, int& CharSet)> Change;
    bool Kept;
  } Cases[] = {
      {"nothing", [](TMailBox&, TMailBox&, TMailList&, int&) {}, true},
      {"a text", [](TMailBox& B, TMailBox&, TMailList&, int&) { B.Items(1).SetText("From: other\r\n\r\n"); }, false},
      {"a size", [](TMailBox& B, TMailBox&, TMailList&, int&) { B.Items(1).Size += 1; }, false},
      {"a number", [](TMailBox& B, TMailBox&, TMailList&, int&) { B.Items(1).Number = 99; }, false},
      {"one message more", [](TMailBox& B, TMailBox&, TMailList&, int&) { AddMessage(B, "x", "y", "z", 1); }, false},
      {"one message less", [](TMailBox& B, TMailBox&, TMailList&, int&) { B.Delete(2); }, false},
      {"the same change to both",  // the rows were made of the former text
       [](TMailBox& B, TMailBox& F, TMailList&, int&) {
         F.Items(0).SetText("From: whole\r\n\r\nbody\r\n");
         B.Items(0).SetText("From: whole\r\n\r\nbody\r\n");
       },
       false},
      {"the same size set in both",
       [](TMailBox& B, TMailBox& F, TMailList&, int&) { F.Items(0).Size = B.Items(0).Size = 5; }, false},
      {"another character set", [](TMailBox&, TMailBox&, TMailList&, int& C) { C = VR_CharSet::CharSetAuto; }, false},
      {"rows of another mailbox since", [](TMailBox& B, TMailBox&, TMailList& L, int&) { L.Fill(B, 1); }, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TMailBox Former, Box;
    for (int I = 0; I < 4; ++I) AddMessage(Former, "f" + std::to_string(I), "s", "d", 10 * I);
    for (int I = 0; I < 4; ++I) Box.Add(I + 1, Former.Items(I).Size, Former.Items(I));
    TMailList List;
    int CharSet = VR_CharSet::CharSetWin1251;
    List.Fill(Former, CharSet);
    C.Change(Box, Former, List, CharSet);
    EXPECT_EQ(List.SameRows(Box, Former, CharSet), C.Kept);
  }
}
