/*
 * Reads a settings integer in one pass over the text, choosing hexadecimal or decimal by its
 * prefix and storing the value only once the whole text has been accepted.
 */
#include "settings/VR_IntText.h"

namespace {

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

}  // namespace

bool TryStrToInt(std::string_view Text, std::int32_t& Value) {
  std::size_t I = 0;
  while (I < Text.size() && Text[I] == ' ') ++I;
  if (I == Text.size()) return false;
  // Tested before the sign, so a signed hexadecimal text such as "-$10" fails at the "$".
  const bool Hex =
      Text[I] == '$' || (Text[I] == '0' && I + 1 < Text.size() && (Text[I + 1] == 'x' || Text[I + 1] == 'X'));
  if (Hex) {
    I += Text[I] == '$' ? 1 : 2;
    if (I == Text.size()) return false;
    std::uint64_t V = 0;
    for (; I < Text.size(); ++I) {
      const int D = HexDigit(Text[I]);
      if (D < 0) return false;
      V = V * 16 + static_cast<std::uint64_t>(D);
      // Checked after each digit, so V cannot overflow however long the text is.
      if (V > 0x7FFFFFFFu) return false;
    }
    Value = static_cast<std::int32_t>(V);
    return true;
  }
  bool Negative = false;
  if (Text[I] == '+' || Text[I] == '-') {
    Negative = Text[I] == '-';
    ++I;
  }
  if (I == Text.size()) return false;
  std::int64_t V = 0;
  for (; I < Text.size(); ++I) {
    if (Text[I] < '0' || Text[I] > '9') return false;
    V = V * 10 + (Text[I] - '0');
    // 2147483648 passes here because "-2147483648" is valid; without the minus the check below
    // refuses it.
    if (V > 2147483648LL) return false;
  }
  if (Negative) V = -V;
  if (V > 2147483647LL) return false;
  Value = static_cast<std::int32_t>(V);
  return true;
}
