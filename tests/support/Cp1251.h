// UTF-8 test texts as the Windows-1251 bytes the program keeps, portable
// (natively and under Wine alike): through the system's own reading of code
// page 1251, reversed.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "mail/VR_Unicode.h"
#include "platform/CodePage.h"

namespace TestText {

// Characters outside code page 1251 come out as '?'.
inline std::string Cp1251(std::string_view Utf8) {
  static const std::unordered_map<char16_t, char> Bytes = [] {
    std::string All;
    for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
    const std::u16string Wide = Platform::CodePageToUnicode(1251, All);
    std::unordered_map<char16_t, char> Map;
    for (int B = 255; B >= 0; --B) Map[Wide[static_cast<std::size_t>(B)]] = static_cast<char>(B);
    return Map;
  }();
  std::string Out;
  for (const char16_t C : VR_Unicode::Utf8ToUnicode(Utf8)) {
    const auto It = Bytes.find(C);
    Out += It == Bytes.end() ? '?' : It->second;
  }
  return Out;
}

}  // namespace TestText
