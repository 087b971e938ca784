// VR_Detect: the reading of unlabelled 8-bit text (raw bytes in a header, a
// body without a charset). Valid UTF-8 is UTF-8; anything else is read in
// the Cyrillic code page where it looks most like Russian: Windows-1251,
// KOI8-R or DOS (866), by the frequencies of its letters, the case pattern
// of its words and the characters that Russian text hardly holds.
#pragma once

#include <string>
#include <string_view>

namespace VR_Detect {

// The code page Bytes is read in: VR_Unicode::CodePageAscii for pure ASCII,
// CodePageUtf8 for valid UTF-8 with 8-bit bytes, else 1251, 20866 or 866.
unsigned DetectCodePage(std::string_view Bytes);

// Bytes as UTF-16 in the code page DetectCodePage chooses.
std::u16string UnlabelledToUnicode(std::string_view Bytes);

}  // namespace VR_Detect
