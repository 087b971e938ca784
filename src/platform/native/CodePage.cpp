// Native double of the code page conversion: a table of the 256 bytes per
// code page, made once through iconv, with Windows' readings where iconv
// has none or another one.
#include <iconv.h>

#include <array>
#include <map>
#include <mutex>
#include <stdexcept>

#include "platform/CodePage.h"

namespace Platform {

namespace {

using TTable = std::array<char16_t, 256>;

const char* IconvName(unsigned CodePage) {
  switch (CodePage) {
    case 866: return "CP866";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 28605: return "ISO-8859-15";
    default: return nullptr;
  }
}

// One byte through iconv; 0 when iconv has no character for it.
char16_t IconvByte(iconv_t Cd, unsigned char Byte) {
  char In = static_cast<char>(Byte);
  unsigned char Out[4] = {};
  char* InP = &In;
  char* OutP = reinterpret_cast<char*>(Out);
  std::size_t InLeft = 1, OutLeft = sizeof Out;
  iconv(Cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(Cd, &InP, &InLeft, &OutP, &OutLeft) == static_cast<std::size_t>(-1) || OutLeft != 2) return 0;
  return static_cast<char16_t>(Out[0] << 8 | Out[1]);  // UTF-16BE
}

TTable MakeTable(unsigned CodePage, const char* Name) {
  const iconv_t Cd = iconv_open("UTF-16BE", Name);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open fails
  if (Cd == reinterpret_cast<iconv_t>(-1)) throw std::invalid_argument("code page not available");
  TTable T{};
  for (unsigned B = 0; B < 256; ++B) {
    const char16_t C = IconvByte(Cd, static_cast<unsigned char>(B));
    // Windows reads a byte its table leaves undefined as the character of
    // the same value.
    T[B] = (C == 0 && B != 0) ? static_cast<char16_t>(B) : C;
  }
  iconv_close(Cd);
  if (CodePage == 21866) {
    // Windows' KOI8-U has Belarusian Ў ў where iconv draws box lines.
    T[0xAE] = u'\u045E';
    T[0xBE] = u'\u040E';
  }
  return T;
}

const TTable& Table(unsigned CodePage) {
  static std::mutex Lock;
  static std::map<unsigned, TTable> Tables;
  const std::lock_guard<std::mutex> Guard(Lock);
  const auto It = Tables.find(CodePage);
  if (It != Tables.end()) return It->second;
  const char* Name = IconvName(CodePage);
  if (!Name) throw std::invalid_argument("code page not available");
  return Tables.emplace(CodePage, MakeTable(CodePage, Name)).first->second;
}

}  // namespace

bool CodePageAvailable(unsigned CodePage) { return IconvName(CodePage) != nullptr; }

std::u16string CodePageToUnicode(unsigned CodePage, std::string_view Bytes) {
  const TTable& T = Table(CodePage);
  std::u16string Out(Bytes.size(), u'\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I) Out[I] = T[static_cast<unsigned char>(Bytes[I])];
  return Out;
}

}  // namespace Platform
