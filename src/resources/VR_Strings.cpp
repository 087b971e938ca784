#include "resources/VR_Strings.h"

#include <windows.h>

#include "platform/win32/Text.h"

std::wstring LoadResWideString(unsigned Id) {
  // With a zero length LoadStringW hands out the text in place (not
  // terminated) instead of copying it.
  const wchar_t* P = nullptr;
  const int N = LoadStringW(GetModuleHandleW(nullptr), Id, reinterpret_cast<wchar_t*>(&P), 0);
  return N > 0 && P ? std::wstring(P, static_cast<std::size_t>(N)) : std::wstring();
}

std::string LoadResString(unsigned Id) { return Platform::FromWide(LoadResWideString(Id)); }
