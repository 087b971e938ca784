// Code page 1251 to UTF-16 and back, through a table built once from the
// system's own conversion.
#include "platform/win32/Text.h"

#include <windows.h>

#include <array>
#include <unordered_map>

namespace Platform {

namespace {

struct TCodePageTable {
  std::array<wchar_t, 256> ToWide{};
  std::unordered_map<wchar_t, unsigned char> FromWide;

  TCodePageTable() {
    for (int B = 0; B < 256; ++B) {
      const char Byte = static_cast<char>(B);
      wchar_t W = 0;
      if (B < 0x80) {
        W = static_cast<wchar_t>(B);
      } else if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &Byte, 1, &W, 1) != 1) {
        // Undefined in the code page (0x98): keep the byte as the control
        // character of the same number, as Windows itself does.
        W = static_cast<wchar_t>(B);
      }
      ToWide[static_cast<std::size_t>(B)] = W;
    }
    // 0x98 is mapped by hand whatever the system says (some conversions give
    // a replacement character, which would not come back as the same byte).
    ToWide[0x98] = L'\x0098';
    for (int B = 255; B >= 0; --B) FromWide[ToWide[static_cast<std::size_t>(B)]] = static_cast<unsigned char>(B);
  }
};

const TCodePageTable& Table() {
  static const TCodePageTable T;
  return T;
}

}  // namespace

wchar_t ByteToWide(unsigned char Byte) { return Table().ToWide[Byte]; }

bool WideToByte(wchar_t Char, unsigned char& Byte) {
  if (Char < 0x80) {
    Byte = static_cast<unsigned char>(Char);
    return true;
  }
  const auto& Map = Table().FromWide;
  auto It = Map.find(Char);
  if (It == Map.end()) return false;
  Byte = It->second;
  return true;
}

std::wstring ToWide(std::string_view Text) {
  const auto& T = Table().ToWide;
  std::wstring Result(Text.size(), L'\0');
  for (std::size_t I = 0; I < Text.size(); ++I) Result[I] = T[static_cast<unsigned char>(Text[I])];
  return Result;
}

std::string FromWide(std::wstring_view Text) {
  std::string Result(Text.size(), '\0');
  for (std::size_t I = 0; I < Text.size(); ++I) {
    unsigned char B = '?';
    WideToByte(Text[I], B);
    Result[I] = static_cast<char>(B);
  }
  return Result;
}

}  // namespace Platform
