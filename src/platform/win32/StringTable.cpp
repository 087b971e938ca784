/*
 * Fetches resource strings and the user's digit grouping separator as byte strings.
 */
#include "platform/StringTable.h"

#include <windows.h>

#include <string_view>

#include "platform/win32/Text.h"
#include "resources/VR_Strings.h"

namespace Platform {

std::string StringTableText(unsigned Id) { return LoadResString(Id); }

std::string ThousandSeparator() {
  wchar_t Separator[8] = {};
  const int N = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Separator, 8);
  // N counts the closing zero: 2 means one character, 1 an empty separator, 0 a failed call.
  return N > 1 ? FromWide(std::wstring_view(Separator, static_cast<std::size_t>(N - 1))) : std::string();
}

}  // namespace Platform
