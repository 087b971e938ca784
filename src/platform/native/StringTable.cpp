// The string table of the resource script, compiled in (the build generates
// StringTableData.inc from resources/Vestrel.rc), its UTF-8 texts converted
// to Windows-1251 the way the Windows build's FromWide does.
#include "platform/StringTable.h"

#include <iconv.h>

#include <string_view>
#include <unordered_map>

#include "resources/Strings.h"

namespace Platform {

namespace {

struct TEntry {
  unsigned Id;
  const char* Utf8;
};

constexpr TEntry Entries[] = {
#include "StringTableData.inc"
};

std::string ToCp1251(std::string_view Utf8) {
  const iconv_t Cd = iconv_open("CP1251", "UTF-8");
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open fails
  if (Cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string Out(Utf8.size(), '\0');
  char* In = const_cast<char*>(Utf8.data());
  std::size_t InLeft = Utf8.size(), OutLeft = Out.size();
  char* OutP = Out.data();
  const std::size_t Done = iconv(Cd, &In, &InLeft, &OutP, &OutLeft);
  iconv_close(Cd);
  if (Done == static_cast<std::size_t>(-1)) return std::string();
  Out.resize(Out.size() - OutLeft);
  return Out;
}

}  // namespace

std::string StringTableText(unsigned Id) {
  static const std::unordered_map<unsigned, std::string> Table = [] {
    std::unordered_map<unsigned, std::string> T;
    for (const TEntry& E : Entries) T.emplace(E.Id, ToCp1251(E.Utf8));
    return T;
  }();
  const auto It = Table.find(Id);
  return It == Table.end() ? std::string() : It->second;
}

std::string ThousandSeparator() { return " "; }

}  // namespace Platform
