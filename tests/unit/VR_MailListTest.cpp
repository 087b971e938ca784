#include "app/model/VR_MailList.h"

#include <gtest/gtest.h>

#include <algorithm>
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
