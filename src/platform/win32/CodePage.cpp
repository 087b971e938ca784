// The code page conversion on Windows: MultiByteToWideChar, which maps every
// byte of a single-byte code page to one character.
#include <windows.h>

#include <climits>
#include <stdexcept>

#include "platform/CodePage.h"

namespace Platform {

bool CodePageAvailable(unsigned CodePage) { return IsValidCodePage(CodePage) != FALSE; }

std::u16string CodePageToUnicode(unsigned CodePage, std::string_view Bytes) {
  if (!CodePageAvailable(CodePage)) throw std::invalid_argument("code page not available");
  if (Bytes.empty()) return {};
  if (Bytes.size() > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to convert");
  const int Length = static_cast<int>(Bytes.size());
  const int Needed = MultiByteToWideChar(CodePage, 0, Bytes.data(), Length, nullptr, 0);
  if (Needed <= 0) throw std::runtime_error("MultiByteToWideChar failed");
  std::wstring Wide(static_cast<std::size_t>(Needed), L'\0');
  MultiByteToWideChar(CodePage, 0, Bytes.data(), Length, Wide.data(), Needed);
  return std::u16string(Wide.begin(), Wide.end());
}

}  // namespace Platform
