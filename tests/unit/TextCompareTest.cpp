#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/TextCompare.h"

using namespace std::string_literals;
using Platform::CompareTextIgnoreCase;
using Platform::SameTextIgnoreCase;
using Platform::TextIgnoreCaseKey;

// The letters of Windows-1251 in their two cases, ASCII and Cyrillic: the
// comparison (the user locale's on Windows, the double natively) treats
// each pair as one letter.
TEST(TextCompare, LetterCaseIsIgnored) {
  const std::vector<std::pair<std::string, std::string>> Same = {
      {"<ABC.1.x>", "<abc.1.X>"},
      {"\xC0\xC1\xC2\xDF", "\xE0\xE1\xE2\xFF"},  // АБВЯ / абвя
      {"\xA8", "\xB8"},                          // Ё ё
      {"\x80\x81\x8A\x8C\x8D\x8E\x8F", "\x90\x83\x9A\x9C\x9D\x9E\x9F"},
      {"\xA1\xA3\xA5\xAA\xAF\xB2\xBD", "\xA2\xBC\xB4\xBA\xBF\xB3\xBE"},
      {"", ""},
  };
  for (const auto& [A, B] : Same) {
    EXPECT_TRUE(SameTextIgnoreCase(A, B)) << A << " / " << B;
    EXPECT_EQ(CompareTextIgnoreCase(A, B), 0) << A << " / " << B;
    EXPECT_EQ(TextIgnoreCaseKey(A), TextIgnoreCaseKey(B)) << A << " / " << B;
  }
  const std::vector<std::pair<std::string, std::string>> Different = {
      {"a", "b"}, {"abc", "abcd"}, {"\xC0", "\xC1"}, {"\xE5", "\xB8"} /* е / ё */, {"<1@x>", "<2@x>"}, {"a", ""}};
  for (const auto& [A, B] : Different) {
    EXPECT_FALSE(SameTextIgnoreCase(A, B)) << A << " / " << B;
    const int AB = CompareTextIgnoreCase(A, B), BA = CompareTextIgnoreCase(B, A);
    EXPECT_NE(AB, 0);
    EXPECT_EQ(AB < 0, BA > 0) << A << " / " << B;
    EXPECT_NE(TextIgnoreCaseKey(A), TextIgnoreCaseKey(B)) << A << " / " << B;
  }
}

// Equal keys exactly when the comparison says equal: for every pair of single
// bytes, and for random texts over bytes that tempt a comparison to ignore
// them or to fold them (zero, controls, the soft hyphen, letters of both
// cases, the byte that code page 1251 leaves undefined).
TEST(TextCompare, KeysAreEqualExactlyWhenTheTextsAre) {
  std::vector<std::string> Keys(256);
  for (int B = 0; B < 256; ++B) Keys[static_cast<std::size_t>(B)] = TextIgnoreCaseKey(std::string(1, static_cast<char>(B)));
  for (int A = 0; A < 256; ++A) {
    for (int B = 0; B < 256; ++B) {
      const std::string SA(1, static_cast<char>(A)), SB(1, static_cast<char>(B));
      ASSERT_EQ(Keys[static_cast<std::size_t>(A)] == Keys[static_cast<std::size_t>(B)], SameTextIgnoreCase(SA, SB))
          << std::hex << A << " / " << B;
    }
  }
  const std::string Alphabet = "\0\x01\x1F -'aAbB\xC0\xE0\xA8\xB8\xE5\xAD\x98\xFF"s;
  std::mt19937 Rng(1251);
  std::uniform_int_distribution<std::size_t> Length(0, 4), Pick(0, Alphabet.size() - 1);
  auto Random = [&]() {
    std::string S(Length(Rng), '\0');
    for (char& C : S) C = Alphabet[Pick(Rng)];
    return S;
  };
  int Equal = 0;
  for (int N = 0; N < 20000; ++N) {
    const std::string A = Random(), B = Random();
    const bool Same = SameTextIgnoreCase(A, B);
    Equal += Same;
    ASSERT_EQ(TextIgnoreCaseKey(A) == TextIgnoreCaseKey(B), Same) << "texts of " << A.size() << " and " << B.size();
  }
  EXPECT_GT(Equal, 100);  // the alphabet is small enough that equal pairs occur
}

// The comparison of UTF-16 texts orders the Windows-1251 texts widened as
// the byte comparison orders the bytes: every pair of single bytes, and
// random texts over the same tempting alphabet.
TEST(TextCompare, UnicodeComparisonAgreesWithTheBytes) {
  std::string All;
  for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
  const std::u16string Wide = Platform::CodePageToUnicode(1251, All);
  ASSERT_EQ(Wide.size(), 256u);
  auto Widen = [&Wide](const std::string& S) {
    std::u16string W;
    for (const char C : S) W += Wide[static_cast<unsigned char>(C)];
    return W;
  };
  auto Sign = [](int R) { return (R > 0) - (R < 0); };
  for (int A = 0; A < 256; ++A) {
    for (int B = 0; B < 256; ++B) {
      const std::string SA(1, static_cast<char>(A)), SB(1, static_cast<char>(B));
      ASSERT_EQ(Sign(Platform::CompareUnicodeIgnoreCase(Widen(SA), Widen(SB))), Sign(CompareTextIgnoreCase(SA, SB)))
          << std::hex << A << " / " << B;
    }
  }
  const std::string Alphabet = "\0\x01\x1F -'aAbB\xC0\xE0\xA8\xB8\xE5\xAD\x98\xFF"s;
  std::mt19937 Rng(866);
  std::uniform_int_distribution<std::size_t> Length(0, 4), Pick(0, Alphabet.size() - 1);
  auto Random = [&]() {
    std::string S(Length(Rng), '\0');
    for (char& C : S) C = Alphabet[Pick(Rng)];
    return S;
  };
  for (int N = 0; N < 20000; ++N) {
    const std::string A = Random(), B = Random();
    ASSERT_EQ(Sign(Platform::CompareUnicodeIgnoreCase(Widen(A), Widen(B))), Sign(CompareTextIgnoreCase(A, B)))
        << "texts of " << A.size() << " and " << B.size();
  }
}

// The sort keys order texts of the kind the list shows (letters of both
// cases, digits, spaces, the punctuation of addresses and subjects, the
// empty text) as the comparison does.
TEST(TextCompare, UnicodeSortKeysOrderTheListsTextsAsTheComparison) {
  const std::u16string Alphabet = u"aAzZ09 <>@.,-'\"!?:_()[]АаЯяЁёЕе";
  std::mt19937 Rng(1252);
  std::uniform_int_distribution<std::size_t> Length(0, 6), Pick(0, Alphabet.size() - 1);
  auto Random = [&]() {
    std::u16string S(Length(Rng), u'\0');
    for (char16_t& C : S) C = Alphabet[Pick(Rng)];
    return S;
  };
  auto Sign = [](int R) { return (R > 0) - (R < 0); };
  for (int N = 0; N < 20000; ++N) {
    const std::u16string A = Random(), B = Random();
    const std::string KA = Platform::UnicodeSortKey(A), KB = Platform::UnicodeSortKey(B);
    ASSERT_EQ(Sign(KA.compare(KB)), Sign(Platform::CompareUnicodeIgnoreCase(A, B)))
        << "texts of " << A.size() << " and " << B.size();
  }
}
