// Native double of the locale comparison: letter case is folded for the
// ASCII letters and for the letter pairs of code page 1251; everything else
// compares by byte value.
#include "platform/TextCompare.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/CodePage.h"

namespace Platform {

namespace {

// Byte -> its small letter (itself if it is not a capital).
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> T{};
  for (std::size_t I = 0; I < 256; ++I) T[I] = static_cast<unsigned char>(I);
  for (std::size_t I = 'A'; I <= 'Z'; ++I) T[I] = static_cast<unsigned char>(I + 32);
  for (std::size_t I = 0xC0; I <= 0xDF; ++I) T[I] = static_cast<unsigned char>(I + 32);  // А..Я
  // The other letters of code page 1251: capital, small.
  constexpr unsigned char Pairs[][2] = {
      {0xA8, 0xB8},  // Ё ё
      {0x80, 0x90},  // Ђ ђ
      {0x81, 0x83},  // Ѓ ѓ
      {0x8A, 0x9A},  // Љ љ
      {0x8C, 0x9C},  // Њ њ
      {0x8D, 0x9D},  // Ќ ќ
      {0x8E, 0x9E},  // Ћ ћ
      {0x8F, 0x9F},  // Џ џ
      {0xA1, 0xA2},  // Ў ў
      {0xA3, 0xBC},  // Ј ј
      {0xA5, 0xB4},  // Ґ ґ
      {0xAA, 0xBA},  // Є є
      {0xAF, 0xBF},  // Ї ї
      {0xB2, 0xB3},  // І і
      {0xBD, 0xBE},  // Ѕ ѕ
  };
  for (const auto& P : Pairs) T[P[0]] = P[1];
  return T;
}

constexpr std::array<unsigned char, 256> FoldTable = MakeFoldTable();

unsigned char Fold(char C) { return FoldTable[static_cast<unsigned char>(C)]; }

// UTF-16 code unit -> its weight: the folded byte of its Windows-1251 form,
// or 256 and above for the characters that code page lacks.
const std::vector<std::uint32_t>& UnicodeWeights() {
  static const std::vector<std::uint32_t> Weights = [] {
    std::vector<std::uint32_t> W(0x10000);
    for (std::size_t I = 0; I < W.size(); ++I) W[I] = static_cast<std::uint32_t>(256 + I);
    std::string Bytes(256, '\0');
    for (std::size_t I = 0; I < 256; ++I) Bytes[I] = static_cast<char>(I);
    const std::u16string Wide = CodePageToUnicode(1251, Bytes);
    for (std::size_t I = 0; I < 256 && I < Wide.size(); ++I) W[Wide[I]] = Fold(Bytes[I]);
    return W;
  }();
  return Weights;
}

}  // namespace

int CompareTextIgnoreCase(std::string_view A, std::string_view B) {
  const std::size_t N = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t I = 0; I < N; ++I) {
    const unsigned char X = Fold(A[I]), Y = Fold(B[I]);
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

bool SameTextIgnoreCase(std::string_view A, std::string_view B) { return CompareTextIgnoreCase(A, B) == 0; }

std::string TextIgnoreCaseKey(std::string_view Text) {
  std::string Key(Text.size(), '\0');
  for (std::size_t I = 0; I < Text.size(); ++I) Key[I] = static_cast<char>(Fold(Text[I]));
  return Key;
}

int CompareUnicodeIgnoreCase(std::u16string_view A, std::u16string_view B) {
  const std::vector<std::uint32_t>& W = UnicodeWeights();
  const std::size_t N = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t I = 0; I < N; ++I) {
    const std::uint32_t X = W[A[I]], Y = W[B[I]];
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

std::string UnicodeSortKey(std::u16string_view Text) {
  // Each weight in three bytes, most significant first.
  const std::vector<std::uint32_t>& W = UnicodeWeights();
  std::string Key;
  Key.reserve(Text.size() * 3);
  for (const char16_t C : Text)
    for (int Shift : {16, 8, 0}) Key += static_cast<char>((W[C] >> Shift) & 0xFF);
  return Key;
}

}  // namespace Platform
