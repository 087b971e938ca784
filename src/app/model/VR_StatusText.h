// VR_StatusText: the texts of the status display, the list's size column,
// the options dialog's durations and the message box's formatting. Texts
// are Windows-1251 byte strings; the string table and the thousands
// separator come from the platform (platform/StringTable.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The icon resource of a status code: "MBOX0E" for -2, "MBOX0W" for -1,
// "MBOX0".."MBOX9" for 0..9, "MBOX99" above 9.
std::string StatusIconName(int Code);

// A message size as the list shows it: the digits in groups of three
// separated by Separator, then " байт" (Windows-1251). SizeText uses the
// user's thousands separator.
std::string FormatSizeText(std::int64_t Size, std::string_view Separator);
// The same with the unit given (read once for many sizes).
std::string FormatSizeText(std::int64_t Size, std::string_view Separator, std::string_view Unit);
std::string SizeText(std::int64_t Size);

// "1 ч. 2 мин. 5 сек." style text of a duration: hours, minutes and whole
// seconds, each left out when it is 0; an empty text under one second.
// A Windows-1251 byte string.
std::string DurationToText(int Milliseconds);

// The time-out track bar: position p (1..20) stands for 15 * p seconds.
inline constexpr int TimeoutMinPosition = 1, TimeoutMaxPosition = 20, TimeoutStep = 15;
// The position that shows a stored time-out: TimeOut div 15 within 1..20.
int TimeoutToPosition(int TimeOut);
int PositionToTimeout(int Position);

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
