// The status display's, the size column's, the options dialog's and the
// message box's texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/model/VR_StatusText.h"
#include "platform/StringTable.h"
#include "resources/Strings.h"
#include "support/Cp1251.h"

using TestText::Cp1251;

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
  EXPECT_EQ(FormatSizeText(1000, "\xA0"), "1\xA0" "000" + Bytes);
  EXPECT_EQ(FormatSizeText(-12345, ","), "-12,345" + Bytes);
  // The unit given, as the list reads it once for all rows.
  EXPECT_EQ(FormatSizeText(-1234567, ".", "B"), "-1.234.567 B");
  EXPECT_EQ(FormatSizeText(1048576, " ", Platform::StringTableText(IDS_BYTES)), FormatSizeText(1048576, " "));
  // The user's separator.
  EXPECT_EQ(SizeText(12345), "12" + Platform::ThousandSeparator() + "345" + Bytes);
}

TEST(OptionsArithmeticTest, DurationToText) {
  const struct {
    int Ms;
    const char* Text;
  } Cases[] = {
      {15000, "15 сек."},
      {30000, "30 сек."},
      {45000, "45 сек."},
      {60000, "1 мин."},
      {75000, "1 мин. 15 сек."},
      {120000, "2 мин."},
      {165000, "2 мин. 45 сек."},
      {300000, "5 мин."},
      {999, ""},
      {0, ""},
      {-15000, ""},
      {3600000, "1 ч."},
      {3605000, "1 ч. 5 сек."},
      {3660000, "1 ч. 1 мин."},
      {7384500, "2 ч. 3 мин. 4 сек."},  // the half second is dropped
  };
  for (const auto& C : Cases) EXPECT_EQ(DurationToText(C.Ms), Cp1251(C.Text)) << C.Ms;
  // Every position of the track bar, in the same pattern.
  for (int P = TimeoutMinPosition; P <= TimeoutMaxPosition; ++P) {
    const int S = PositionToTimeout(P), Min = S / 60, Sec = S % 60;
    std::string Want;
    if (Min) Want = std::to_string(Min) + Cp1251(" мин.");
    if (Sec) Want += (Want.empty() ? "" : " ") + std::to_string(Sec) + Cp1251(" сек.");
    EXPECT_EQ(DurationToText(1000 * S), Want) << P;
  }
}

TEST(MessageBoxFormat, FillsSpecifiersSafely) {
  const struct {
    std::string Format;
    std::vector<TFormatArg> Args;
    std::string Out;
  } Cases[] = {
      {"\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0. %s. \xC8\xF1\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5 %s.",
       {"Boom", "EAccessViolation"},
       "\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0. Boom. \xC8\xF1\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5 EAccessViolation."},
      {"%d messages", {12}, "12 messages"},
      {"%d", {-7}, "-7"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%05d]", {-42}, "[-0042]"},
      {"[%-4s]", {"ab"}, "[ab  ]"},
      {"%x", {255}, "FF"},
      {"%u", {-1}, "4294967295"},
      {"100%%", {}, "100%"},
      {"%s and %s", {"one"}, "one and %s"},   // missing argument: left as it is
      {"%d", {"text"}, "text"},                // a text for a number: written as it is
      {"%s", {5}, "5"},
      {"%q %", {1}, "%q %"},                   // unknown and cut-off specifiers
      {"%s", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Format);
    EXPECT_EQ(FormatMessageText(C.Format, C.Args), C.Out);
  }
}
