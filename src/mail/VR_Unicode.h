// VR_Unicode: texts of mail as Unicode (UTF-16) for the automatic character
// set. Charset names are mapped to the code pages the system converts; UTF-8
// is read here, the same on every platform.
#pragma once

#include <string>
#include <string_view>

namespace VR_Unicode {

// Code page identifiers with a meaning of their own here.
inline constexpr unsigned CodePageUnknown = 0;    // unlabelled: judged by its bytes
inline constexpr unsigned CodePageAscii = 20127;  // US-ASCII: 8-bit bytes judged by their bytes
inline constexpr unsigned CodePageUtf8 = 65001;

// The code page a MIME charset name stands for (letter case ignored, common
// aliases, an RFC 2231 language suffix "*ru" ignored); CodePageUnknown for a
// name the program does not know.
unsigned CodePageOfCharSet(std::string_view Name);

// True when Bytes is well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool IsValidUtf8(std::string_view Bytes);

// UTF-8 as UTF-16; every ill-formed sequence (its longest valid start, or
// one byte) reads as U+FFFD.
std::u16string Utf8ToUnicode(std::string_view Bytes);

// UTF-16 as UTF-8; an unpaired surrogate is written as U+FFFD.
std::string UnicodeToUtf8(std::u16string_view Text);

// Bytes in code page CodePage as UTF-16: UTF-8 here, single-byte code pages
// by the system's conversion; CodePageUnknown, a code page the system does
// not convert, and the 8-bit bytes of US-ASCII text go by the unlabelled
// text rule (VR_Detect).
std::u16string BytesToUnicode(std::string_view Bytes, unsigned CodePage);

// The replacement character, shown for what cannot be read or shown.
inline constexpr char16_t Replacement = u'\uFFFD';

// True for the characters a header text must not carry onto the screen or
// into a file name: the C0 and C1 controls, DEL, and the bidirectional
// embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069).
bool IsNeutralised(char16_t C);

// Text with a tab as a space and every other character of IsNeutralised as
// U+FFFD.
std::u16string Neutralised(std::u16string_view Text);

}  // namespace VR_Unicode
