// The locale-aware comparison of texts with letter case ignored, as the
// user's locale defines it. Texts are Windows-1251 byte strings. On Windows
// this is the user locale's comparison; native builds use a double that
// folds the ASCII letters and the letters of code page 1251.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// Negative, zero or positive as A sorts before, equal to or after B, with
// letter case ignored.
int CompareTextIgnoreCase(std::string_view A, std::string_view B);

// True when CompareTextIgnoreCase(A, B) is zero.
bool SameTextIgnoreCase(std::string_view A, std::string_view B);

// A key of Text such that two texts have equal keys exactly when
// SameTextIgnoreCase holds for them. The keys are compared as bytes only;
// their content means nothing else.
std::string TextIgnoreCaseKey(std::string_view Text);

// The same comparison of UTF-16 texts: negative, zero or positive as A
// sorts before, equal to or after B; 0 when the system cannot compare
// them. Natively the letters fold as above and the texts order as their
// Windows-1251 bytes would, characters outside that code page after all
// others by their value.
int CompareUnicodeIgnoreCase(std::u16string_view A, std::u16string_view B);

// A key of a UTF-16 text for sorting many texts at the cost of one system
// call each: two keys compared as bytes order their texts as
// CompareUnicodeIgnoreCase does on the texts the list shows (on Windows
// the user locale's sort key with case ignored). The system is not held
// to that for every text: a caller that must follow the comparison exactly
// checks the order it gets with CompareUnicodeIgnoreCase.
std::string UnicodeSortKey(std::u16string_view Text);

}  // namespace Platform
