// VR_Strings: the program's texts, read from the compiled string table by
// the identifiers of Strings.h. The one place that loads them; the Windows
// build's portable units reach it through Platform::StringTableText
// (platform/StringTable.h), whose native form carries the same table.
#pragma once

#include <string>

#include "resources/Strings.h"

// The text with that identifier as a Windows-1251 byte string; empty when
// the table has none.
std::string LoadResString(unsigned Id);

// The same text as UTF-16, for the calls that take wide text.
std::wstring LoadResWideString(unsigned Id);
