// Texts of the Windows tests: a UTF-8 literal of a test's source as the
// program's Windows-1251 bytes.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/Text.h"

namespace TestText {

inline std::string Cp(const char* Utf8) {
  const int N = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, nullptr, 0);
  std::wstring W(static_cast<size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8, -1, W.data(), N);
  W.resize(static_cast<size_t>(N > 0 ? N - 1 : 0));
  return Platform::FromWide(W);
}

}  // namespace TestText
