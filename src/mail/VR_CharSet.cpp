// VR_CharSet: code page conversion through one byte map per pair of pages.
#include "mail/VR_CharSet.h"

#include <cstddef>
#include <stdexcept>

#include "platform/Cursor.h"

namespace VR_CharSet {

namespace {

using TByteMap = std::array<unsigned char, 256>;

// The map from page From to page To: a byte that is the letter of column j
// in row From (the first such column) becomes row To's byte of column j;
// every other byte stays.
constexpr TByteMap MakeMap(std::size_t From, std::size_t To) {
  TByteMap M{};
  std::array<bool, 256> Seen{};
  for (std::size_t B = 0; B < 256; ++B) M[B] = static_cast<unsigned char>(B);
  for (std::size_t J = 0; J < 64; ++J) {
    const unsigned char C = CharSetTable[From][J];
    if (Seen[C]) continue;
    Seen[C] = true;
    M[C] = CharSetTable[To][J];
  }
  return M;
}

constexpr std::array<std::array<TByteMap, 3>, 3> MakeMaps() {
  std::array<std::array<TByteMap, 3>, 3> Maps{};
  for (std::size_t F = 0; F < 3; ++F)
    for (std::size_t T = 0; T < 3; ++T) Maps[F][T] = MakeMap(F, T);
  return Maps;
}

constexpr auto Maps = MakeMaps();

}  // namespace

std::string ConvertCharSet(std::string_view Text, int SourceCharSet, int TargetCharSet) {
  if (SourceCharSet < -1 || SourceCharSet > 2 || TargetCharSet < 0 || TargetCharSet > 2)
    throw std::invalid_argument("ConvertCharSet: unknown character set");
  if (SourceCharSet == CharSetNone) return std::string(Text);
  Platform::THourglassCursor Hourglass;
  const TByteMap& M = Maps[static_cast<std::size_t>(SourceCharSet)][static_cast<std::size_t>(TargetCharSet)];
  std::string Out(Text.size(), '\0');
  const char* In = Text.data();
  char* O = Out.data();
  for (std::size_t I = 0, N = Text.size(); I < N; ++I) O[I] = static_cast<char>(M[static_cast<unsigned char>(In[I])]);
  return Out;
}

int ShownCharSet(int CharSet) { return CharSet >= CharSetNone && CharSet <= CharSetKoi8R ? CharSet : CharSetNone; }

std::string ShownText(std::string_view Text, int CharSet) {
  return ConvertCharSet(Text, ShownCharSet(CharSet), CharSetWin1251);
}

}  // namespace VR_CharSet
