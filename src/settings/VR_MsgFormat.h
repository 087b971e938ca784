// VR_MsgFormat: how the message box fills its texts. Byte strings in,
// byte strings out.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// One argument of FormatMessageText: a byte string or an integer.
struct TFormatArg {
  TFormatArg(const std::string& S) : IsText(true), Text(S) {}
  TFormatArg(const char* S) : IsText(true), Text(S ? S : "") {}
  template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
  TFormatArg(T V) : IsText(false), Signed(std::is_signed_v<T>), Value(static_cast<std::int64_t>(V)) {}
  bool IsText;
  bool Signed = true;
  std::string Text;
  std::int64_t Value = 0;
};

// Fills "%s", "%d", "%u", "%x" (with the flags "-" and "0" and a width) and
// "%%" from Args in order. A missing argument leaves its specifier as it
// stands; a text given for a number (or the other way round) is written as
// it is, so no argument can make the call fail.
std::string FormatMessageText(const std::string& Format, const std::vector<TFormatArg>& Args);
