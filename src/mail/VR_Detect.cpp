// VR_Detect: scoring of the Cyrillic code pages for unlabelled text.
#include "mail/VR_Detect.h"

#include <array>
#include <cmath>

#include "mail/VR_Unicode.h"
#include "platform/CodePage.h"

namespace VR_Detect {

namespace {

// How often each letter а..я (U+0430..U+044F) appears in Russian text, in
// hundredths of a per cent.
constexpr std::array<int, 32> LetterFrequency = {
    801, 159, 454, 170, 298, 845, 94, 165, 735, 121, 349, 440, 321, 670, 1097, 281,  // а..п
    473, 547, 626, 262, 26,  97,  48, 144, 73,  36,  4,   190, 174, 32,  64,   201,  // р..я
};
constexpr int FrequencyOfYo = 4;  // ё

struct TScoreTable {
  std::array<double, 32> Letter;
  double Yo;
};

TScoreTable MakeScores() {
  TScoreTable T{};
  for (std::size_t I = 0; I < 32; ++I) T.Letter[I] = std::log(LetterFrequency[I] / 10000.0);
  T.Yo = std::log(FrequencyOfYo / 10000.0);
  return T;
}

// What a character costs or earns, beside the letters' frequencies.
constexpr double OddCharacter = -9.0;   // neither a letter nor Russian punctuation
constexpr double Typography = -5.0;     // «, », —, №: as rare as a rare letter
constexpr double MixedCaseWord = -7.0;  // "пРИВЕТ", "ПрИвЕт"
// "ПРИВЕТ", for each letter: allowed, but less likely than small letters.
constexpr double CapitalsLetter = -0.25;

bool IsSmall(char16_t C) { return (C >= 0x430 && C <= 0x44F) || C == 0x451; }
bool IsCapital(char16_t C) { return (C >= 0x410 && C <= 0x42F) || C == 0x401; }

// Punctuation and spaces that Russian text in these code pages carries.
bool IsTypography(char16_t C) {
  switch (C) {
    case 0x00A0:
    case 0x00AB:
    case 0x00BB:
    case 0x2013:
    case 0x2014:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2026:
    case 0x2116:
    case 0x00B7:
    case 0x00B0: return true;
    default: return false;
  }
}

double Score(std::u16string_view Text) {
  static const TScoreTable Scores = MakeScores();
  double Total = 0;
  // The word being read: how many letters, how many capitals, and whether
  // its first letter is a capital.
  std::size_t Letters = 0, Capitals = 0;
  bool FirstCapital = false;
  auto EndWord = [&] {
    if (Letters > 1) {
      const bool Lower = Capitals == 0;
      const bool Capitalised = Capitals == 1 && FirstCapital;
      const bool Upper = Capitals == Letters;
      if (Upper) Total += CapitalsLetter * static_cast<double>(Letters);
      else if (!Lower && !Capitalised) Total += MixedCaseWord;
    }
    Letters = Capitals = 0;
    FirstCapital = false;
  };
  for (const char16_t C : Text) {
    const bool Small = IsSmall(C), Capital = IsCapital(C);
    if (Small || Capital) {
      const char16_t L = Capital ? static_cast<char16_t>(C == 0x401 ? 0x451 : C + 0x20) : C;
      Total += L == 0x451 ? Scores.Yo : Scores.Letter[L - 0x430];
      if (Capital) {
        if (Letters == 0) FirstCapital = true;
        ++Capitals;
      }
      ++Letters;
      continue;
    }
    EndWord();
    if (C >= 0x80) Total += IsTypography(C) ? Typography : OddCharacter;
  }
  EndWord();
  return Total;
}

bool IsAscii(std::string_view Bytes) {
  for (const char C : Bytes)
    if (static_cast<unsigned char>(C) >= 0x80) return false;
  return true;
}

constexpr std::array<unsigned, 3> Candidates = {1251, 20866, 866};

}  // namespace

unsigned DetectCodePage(std::string_view Bytes) {
  if (IsAscii(Bytes)) return VR_Unicode::CodePageAscii;
  if (VR_Unicode::IsValidUtf8(Bytes)) return VR_Unicode::CodePageUtf8;
  unsigned Best = Candidates[0];
  double BestScore = 0;
  bool First = true;
  for (const unsigned CodePage : Candidates) {
    const double S = Score(Platform::CodePageToUnicode(CodePage, Bytes));
    if (First || S > BestScore) Best = CodePage, BestScore = S;
    First = false;
  }
  return Best;
}

std::u16string UnlabelledToUnicode(std::string_view Bytes) {
  const unsigned CodePage = DetectCodePage(Bytes);
  if (CodePage == VR_Unicode::CodePageAscii) return std::u16string(Bytes.begin(), Bytes.end());
  if (CodePage == VR_Unicode::CodePageUtf8) return VR_Unicode::Utf8ToUnicode(Bytes);
  return Platform::CodePageToUnicode(CodePage, Bytes);
}

}  // namespace VR_Detect
