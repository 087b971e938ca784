#include "platform/StringTable.h"

#include <windows.h>

#include <string_view>

#include "platform/win32/Text.h"

namespace Platform {

std::string StringTableText(unsigned Id) {
  const wchar_t* P = nullptr;
  const int N = LoadStringW(GetModuleHandleW(nullptr), Id, reinterpret_cast<wchar_t*>(&P), 0);
  return N > 0 && P ? FromWide(std::wstring_view(P, static_cast<std::size_t>(N))) : std::string();
}

std::string ThousandSeparator() {
  wchar_t Separator[8] = {};
  const int N = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Separator, 8);
  return N > 1 ? FromWide(std::wstring_view(Separator, static_cast<std::size_t>(N - 1))) : std::string();
}

}  // namespace Platform
