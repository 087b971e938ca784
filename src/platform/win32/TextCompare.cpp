// The locale comparison on Windows: the texts are widened from code page
// 1251 (fixed, so the program reads the same on every system locale) and
// compared under the user's locale with case ignored. The key is that
// locale's sort key with case ignored, which orders and equates texts as
// the comparison does.
#include <windows.h>

#include <climits>
#include <stdexcept>

#include "platform/TextCompare.h"

namespace Platform {

namespace {

constexpr UINT TextCodePage = 1251;
constexpr DWORD CompareFlags = NORM_IGNORECASE;

int CheckedLength(std::size_t Size) {
  if (Size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long to compare");
  return static_cast<int>(Size);
}

std::wstring Widen(std::string_view Text) {
  if (Text.empty()) return {};
  const int Length = CheckedLength(Text.size());
  const int Needed = MultiByteToWideChar(TextCodePage, 0, Text.data(), Length, nullptr, 0);
  if (Needed <= 0) throw std::runtime_error("MultiByteToWideChar failed");
  std::wstring Wide(static_cast<std::size_t>(Needed), L'\0');
  MultiByteToWideChar(TextCodePage, 0, Text.data(), Length, Wide.data(), Needed);
  return Wide;
}

std::string SortKey(const wchar_t* Text, int Length) {
  const int Bytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | CompareFlags, Text, Length, nullptr, 0);
  if (Bytes <= 0) throw std::runtime_error("LCMapStringW failed");
  std::string Key(static_cast<std::size_t>(Bytes), '\0');
  // With LCMAP_SORTKEY the destination is a byte buffer passed as a wide one.
  LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | CompareFlags, Text, Length, reinterpret_cast<LPWSTR>(Key.data()),
               Bytes);
  return Key;
}

// LCMapStringW refuses an empty text, yet the empty text equals every text
// made only of ignored characters (the soft hyphen, for one). Its key is
// therefore the key of such a text, once the comparison confirms that it
// equals the empty one; if none does, a key that no other text has.
std::string MakeEmptyKey() {
  const wchar_t Empty = L'\0';
  for (const wchar_t Ignored : {L'\x00AD', L'\0'}) {
    if (CompareStringW(LOCALE_USER_DEFAULT, CompareFlags, &Empty, 0, &Ignored, 1) == CSTR_EQUAL)
      return SortKey(&Ignored, 1);
  }
  return std::string();
}

const std::string& EmptyKey() {
  static const std::string Key = MakeEmptyKey();
  return Key;
}

}  // namespace

int CompareTextIgnoreCase(std::string_view A, std::string_view B) {
  const std::wstring WA = Widen(A), WB = Widen(B);
  const int R = CompareStringW(LOCALE_USER_DEFAULT, CompareFlags, WA.data(), CheckedLength(WA.size()), WB.data(),
                               CheckedLength(WB.size()));
  if (R == 0) throw std::runtime_error("CompareStringW failed");
  return R - CSTR_EQUAL;
}

bool SameTextIgnoreCase(std::string_view A, std::string_view B) { return CompareTextIgnoreCase(A, B) == 0; }

std::string TextIgnoreCaseKey(std::string_view Text) {
  const std::wstring Wide = Widen(Text);
  if (Wide.empty()) return EmptyKey();
  return SortKey(Wide.data(), CheckedLength(Wide.size()));
}

int CompareUnicodeIgnoreCase(std::u16string_view A, std::u16string_view B) {
  // wchar_t is a UTF-16 code unit on Windows.
  const int R =
      CompareStringW(LOCALE_USER_DEFAULT, CompareFlags, reinterpret_cast<const wchar_t*>(A.data()),
                     CheckedLength(A.size()), reinterpret_cast<const wchar_t*>(B.data()), CheckedLength(B.size()));
  return R == 0 ? 0 : R - CSTR_EQUAL;
}

std::string UnicodeSortKey(std::u16string_view Text) {
  // LCMapStringW refuses an empty text; the empty key sorts first, and the
  // caller's check catches a text the comparison puts before it.
  if (Text.empty()) return std::string();
  const auto* Wide = reinterpret_cast<const wchar_t*>(Text.data());
  const int Length = CheckedLength(Text.size());
  // Most keys fit a buffer of a few bytes a character: one call, not two.
  std::string Key(Text.size() < 1024 ? Text.size() * 8 + 32 : 0, '\0');
  int Bytes = Key.empty() ? 0
                          : LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | CompareFlags, Wide, Length,
                                         reinterpret_cast<LPWSTR>(Key.data()), static_cast<int>(Key.size()));
  if (Bytes <= 0) {
    Bytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | CompareFlags, Wide, Length, nullptr, 0);
    if (Bytes <= 0) return std::string();
    Key.assign(static_cast<std::size_t>(Bytes), '\0');
    Bytes = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | CompareFlags, Wide, Length,
                         reinterpret_cast<LPWSTR>(Key.data()), Bytes);
    if (Bytes <= 0) return std::string();
  }
  // The key ends with a zero byte that orders nothing.
  Key.resize(static_cast<std::size_t>(Bytes));
  return Key;
}

}  // namespace Platform
