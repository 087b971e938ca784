#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mail/VR_Unicode.h"
#include "platform/CodePage.h"

using VR_Unicode::CodePageOfCharSet;
using VR_Unicode::UnicodeToUtf8;
using VR_Unicode::Utf8ToUnicode;

namespace {

TEST(VR_UnicodeTest, CharSetNamesWithAliasesCaseAndLanguage) {
  const struct {
    const char* Name;
    unsigned CodePage;
  } Cases[] = {
      {"utf-8", 65001},       {"UTF-8", 65001},          {"utf8", 65001},        {"us-ascii", 20127},
      {"US-ASCII", 20127},    {"koi8-r", 20866},         {"KOI8-R", 20866},      {"koi8-u", 21866},
      {"windows-1251", 1251}, {"Windows-1251", 1251},    {"cp1251", 1251},       {"x-cp1251", 1251},
      {"ibm866", 866},        {"cp866", 866},            {"IBM866", 866},        {"iso-8859-5", 28595},
      {"ISO_8859-5", 28595},  {"iso-8859-1", 28591},     {"latin1", 28591},      {"windows-1252", 1252},
      {"iso-8859-2", 28592},  {"windows-1250", 1250},    {"utf-8*ru", 65001},    {"KOI8-R*ru-RU", 20866},
      {"\"koi8-r\"", 20866},  {"x-unknown", 0},          {"", 0},                {"utf-88", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(CodePageOfCharSet(C.Name), C.CodePage);
  }
}

TEST(VR_UnicodeTest, Utf8BothWaysWithReplacementOfIllFormedSequences) {
  EXPECT_EQ(Utf8ToUnicode("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), u"Привет");
  EXPECT_EQ(Utf8ToUnicode("\xF0\x9F\x98\x80"), u"\U0001F600");
  const struct {
    const char* In;
    const char16_t* Out;
  } Bad[] = {
      {"a\xFF" "b", u"a\uFFFDb"},            // never a lead byte
      {"\xC0\x80", u"\uFFFD\uFFFD"},          // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xE2\x82", u"\uFFFD"},                 // cut short: one replacement for the start
      {"\xE2\x82z", u"\uFFFDz"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\x80", u"\uFFFD"},
  };
  for (const auto& C : Bad) {
    SCOPED_TRACE(C.In);
    EXPECT_EQ(Utf8ToUnicode(C.In), C.Out);
    EXPECT_FALSE(VR_Unicode::IsValidUtf8(C.In));
  }
  EXPECT_TRUE(VR_Unicode::IsValidUtf8("plain \xD0\x9F \xF0\x9F\x98\x80"));
  EXPECT_EQ(UnicodeToUtf8(u"Привет \U0001F600"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80");
  EXPECT_EQ(UnicodeToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
}

// What the system's conversion must give where iconv and Windows' tables
// disagree: the native conversion follows Windows, and under Wine this
// checks Wine's own tables.
TEST(VR_UnicodeTest, CodePagesFollowWindowsWhereTablesDiffer) {
  EXPECT_EQ(Platform::CodePageToUnicode(21866, "\xAE\xBE\xA4\xA6\xA7\xAD"), u"ўЎєіїґ");
  EXPECT_EQ(Platform::CodePageToUnicode(1251, "\x98\xC0\xFF\xA8\xB8"), u"\u0098АяЁё");
  EXPECT_EQ(Platform::CodePageToUnicode(1252, "\x81\x8D\x8F\x90\x9D\x80"), u"\u0081\u008D\u008F\u0090\u009D€");
  EXPECT_EQ(Platform::CodePageToUnicode(1250, "\x81\x83\x88\x90\x98\xA3"), u"\u0081\u0083\u0088\u0090\u0098Ł");
  EXPECT_EQ(Platform::CodePageToUnicode(20866, "\xF0\xD2\xC9\xD7\xC5\xD4\xB3\xA3"), u"ПриветЁё");
  EXPECT_EQ(Platform::CodePageToUnicode(866, "\x8F\xE0\xA8\xA2\xA5\xE2\xF0\xF1"), u"ПриветЁё");
  EXPECT_EQ(Platform::CodePageToUnicode(28595, "\xBF\xE0\xD8\xD2\xD5\xE2\xA1\xF1"), u"ПриветЁё");
  EXPECT_EQ(Platform::CodePageToUnicode(28592, "\xA3\xF3\x64\xBC"), u"Łódź");
  EXPECT_EQ(Platform::CodePageToUnicode(28591, "caf\xE9\x80"), u"café\u0080");
}

TEST(VR_UnicodeTest, EveryByteOfEveryCodePageGivesOneCharacter) {
  std::string All(256, '\0');
  for (int B = 0; B < 256; ++B) All[static_cast<std::size_t>(B)] = static_cast<char>(B);
  for (const unsigned CodePage : {866u, 1250u, 1251u, 1252u, 20866u, 21866u, 28591u, 28592u, 28595u}) {
    SCOPED_TRACE(CodePage);
    ASSERT_TRUE(Platform::CodePageAvailable(CodePage));
    const std::u16string U = Platform::CodePageToUnicode(CodePage, All);
    ASSERT_EQ(U.size(), 256u);
    for (int B = 0; B < 128; ++B) EXPECT_EQ(U[static_cast<std::size_t>(B)], static_cast<char16_t>(B));
  }
}

// Every byte of every code page the charset names lead to, through the
// system's conversion, against Python's codecs (tests/reference/
// codepages.txt, made by make_codepages.py): the same character wherever
// the codec defines one, but for the known differences, where the
// conversion follows Windows' table.
TEST(VR_UnicodeTest, EveryByteAgreesWithPythonsCodecsButTheKnownDifferences) {
  const char* Source = std::getenv("VESTREL_SOURCE_DIR");
  ASSERT_NE(Source, nullptr);
  std::ifstream In(std::string(Source) + "/tests/reference/codepages.txt");
  ASSERT_TRUE(In.good());
  // Windows' KOI8-U is KOI8-RU here: Ў ў where Python's codec draws lines.
  const struct {
    unsigned CodePage;
    int Byte;
    char16_t Windows;
  } Known[] = {{21866, 0xAE, u'\u045E'}, {21866, 0xBE, u'\u040E'}};
  std::string All(256, '\0');
  for (int B = 0; B < 256; ++B) All[static_cast<std::size_t>(B)] = static_cast<char>(B);
  int Pages = 0;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] == '#') continue;
    std::istringstream Fields(Line);
    unsigned CodePage = 0;
    Fields >> CodePage;
    SCOPED_TRACE(CodePage);
    ++Pages;
    const std::u16string Got = Platform::CodePageToUnicode(CodePage, All);
    ASSERT_EQ(Got.size(), 256u);
    for (int B = 0; B < 256; ++B) {
      std::string Char;
      Fields >> Char;
      if (Char == "----") continue;  // not defined by both tables
      char16_t Want = static_cast<char16_t>(std::stoi(Char, nullptr, 16));
      for (const auto& K : Known)
        if (K.CodePage == CodePage && K.Byte == B) Want = K.Windows;
      EXPECT_EQ(static_cast<int>(Got[static_cast<std::size_t>(B)]), static_cast<int>(Want)) << "byte " << B;
    }
  }
  EXPECT_EQ(Pages, 9);
}

TEST(VR_UnicodeTest, NeutralisedControlsAndBidiOverrides) {
  EXPECT_EQ(VR_Unicode::Neutralised(u"a\tb\x01" u"c\x7F\x9B\u202Ed\u2066e\u2069\u200Ef\r\n"),
            u"a b\uFFFDc\uFFFD\uFFFD\uFFFDd\uFFFDe\uFFFD\u200Ef\uFFFD\uFFFD");
}

TEST(VR_UnicodeTest, BytesByCodePageAndUnlabelled) {
  EXPECT_EQ(VR_Unicode::BytesToUnicode("\xCF\xF0\xE8\xE2\xE5\xF2", 1251), u"Привет");
  EXPECT_EQ(VR_Unicode::BytesToUnicode("\xD0\x9F", VR_Unicode::CodePageUtf8), u"П");
  // An unknown name, a code page the system lacks, and 8-bit bytes under
  // US-ASCII are read as unlabelled text.
  EXPECT_EQ(VR_Unicode::BytesToUnicode("\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2", VR_Unicode::CodePageUnknown),
            u"Привет мир");
  EXPECT_EQ(VR_Unicode::BytesToUnicode("\xCF\xF0\xE8\xE2\xE5\xF2", VR_Unicode::CodePageAscii), u"Привет");
  EXPECT_EQ(VR_Unicode::BytesToUnicode("plain", VR_Unicode::CodePageAscii), u"plain");
}

}  // namespace
