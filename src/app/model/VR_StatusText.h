// VR_StatusText: the texts of the status display and the list's size
// column. Texts are Windows-1251 byte strings; the string table and the
// thousands separator come from the platform (platform/StringTable.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The icon resource of a status code: "MBOX0E" for -2, "MBOX0W" for -1,
// "MBOX0".."MBOX9" for 0..9, "MBOX99" above 9.
std::string StatusIconName(int Code);

// A message size as the list shows it: the digits in groups of three
// separated by Separator, then " байт" (Windows-1251). SizeText uses the
// user's thousands separator.
std::string FormatSizeText(std::int64_t Size, std::string_view Separator);
// The same with the unit given (read once for many sizes).
std::string FormatSizeText(std::int64_t Size, std::string_view Separator, std::string_view Unit);
std::string SizeText(std::int64_t Size);
