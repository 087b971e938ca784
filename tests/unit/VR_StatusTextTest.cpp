// The status display's and the size column's texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/model/VR_StatusText.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Cp1251.h"

using TestText::Cp1251;

// The negative codes have icons of their own, and from 10 upwards one icon serves: 10 and 12 both
// give MBOX99.
TEST(StatusIconNameTest, Codes) {
  const std::pair<int, const char*> Cases[] = {{-2, "MBOX0E"}, {-1, "MBOX0W"}, {0, "MBOX0"}, {1, "MBOX1"},
                                               {9, "MBOX9"},   {10, "MBOX99"},  {12, "MBOX99"}};
  for (const auto& C : Cases) EXPECT_EQ(StatusIconName(C.first), C.second) << C.first;
}

TEST(SizeTextTest, GroupsOfThreeWithTheSeparator) {
  const std::string Bytes = Cp1251(" байт");
  EXPECT_EQ(FormatSizeText(1048576, " "), "1 048 576" + Bytes);
  EXPECT_EQ(FormatSizeText(1048576, ","), "1,048,576" + Bytes);
  EXPECT_EQ(FormatSizeText(0, ","), "0" + Bytes);
  EXPECT_EQ(FormatSizeText(999, ","), "999" + Bytes);
  // The literal is split because a hex escape takes in every hex digit after it, and the zeros
  // would become part of "\xA0".
  EXPECT_EQ(FormatSizeText(1000, "\xA0"), "1\xA0" "000" + Bytes);
  // The sign stays outside the grouping: five digits split as 12 and 345.
  EXPECT_EQ(FormatSizeText(-12345, ","), "-12,345" + Bytes);
  // The unit given, as the list reads it once for all rows.
  EXPECT_EQ(FormatSizeText(-1234567, ".", "B"), "-1.234.567 B");
  EXPECT_EQ(FormatSizeText(1048576, " ", Platform::StringTableText(IDS_BYTES)), FormatSizeText(1048576, " "));
  // The user's separator.
  EXPECT_EQ(SizeText(12345), "12" + Platform::ThousandSeparator() + "345" + Bytes);
}
