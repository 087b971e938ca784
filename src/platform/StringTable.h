// The program's string table and the user locale's number format, as the
// portable units read them. On Windows these are the compiled string table
// (resources/VR_Strings.h) and GetLocaleInfoW; native builds carry the same
// table, taken from the resource script, and a fixed separator.
#pragma once

#include <string>

namespace Platform {

// The text with that identifier (resources/Strings.h) as a Windows-1251 byte
// string; empty when the table has none.
std::string StringTableText(unsigned Id);

// The user locale's thousands separator (Windows-1251); empty when the
// locale has none. Natively a space.
std::string ThousandSeparator();

}  // namespace Platform
