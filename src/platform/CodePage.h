// The system's conversion of single-byte code pages into UTF-16. On Windows
// this is MultiByteToWideChar; native builds convert through iconv and
// follow Windows' tables where the two differ (bytes a code page leaves
// undefined read as U+0080..U+00FF of the same value, as Windows reads
// them; KOI8-U 0xAE and 0xBE are Ў's small and capital letters).
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// True when the system converts code page CodePage (a Windows code page
// identifier: 1251, 20866, 28595, ...).
bool CodePageAvailable(unsigned CodePage);

// Bytes in code page CodePage (one of a single-byte code page: every byte
// gives one character) as UTF-16. An unavailable code page raises
// std::invalid_argument.
std::u16string CodePageToUnicode(unsigned CodePage, std::string_view Bytes);

}  // namespace Platform
