// Text at the Win32 boundary. The program keeps its texts as byte strings in
// code page 1251; every wide-character call gets them converted here, with
// the code page named explicitly, so they read the same on every Windows
// locale.
//
// The conversion is exact both ways for all 256 byte values: the one byte
// that code page 1251 leaves undefined (0x98) is carried as U+0098, which is
// also what the system's own conversion makes of it. A wide character that
// has no byte in the code page becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Bytes in code page 1251 to UTF-16. Zero bytes are kept as U+0000.
std::wstring ToWide(std::string_view Text);

// UTF-16 to bytes in code page 1251.
std::string FromWide(std::wstring_view Text);

// One byte and one character of the conversion above.
wchar_t ByteToWide(unsigned char Byte);
// Returns false (and leaves Byte alone) for a character outside the code page.
bool WideToByte(wchar_t Char, unsigned char& Byte);

}  // namespace Platform
