// Case folding of the ASCII letters alone, for the names of protocols and
// formats (header names, charsets, month names, service names), which are
// ASCII whatever the text around them. Letters of other scripts are left as
// they are: their case is the locale's matter (TextCompare.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

constexpr char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; }
constexpr char16_t AsciiLower(char16_t C) {
  return C >= u'A' && C <= u'Z' ? static_cast<char16_t>(C - u'A' + u'a') : C;
}

inline std::string AsciiLowerText(std::string_view Text) {
  std::string Out(Text);
  for (char& C : Out) C = AsciiLower(C);
  return Out;
}

// A and B are equal with the ASCII letters' case ignored.
constexpr bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (AsciiLower(A[I]) != AsciiLower(B[I])) return false;
  return true;
}

}  // namespace Platform
