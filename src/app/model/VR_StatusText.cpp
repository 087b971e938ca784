/*
 * Builds icon names and grouped size texts; SizeText supplies the separator, the two-argument
 * FormatSizeText the unit, and the three-argument one does the formatting.
 */
#include "app/model/VR_StatusText.h"

#include <cstddef>

#include "platform/StringTable.h"
#include "resources/Strings.h"

std::string StatusIconName(int Code) {
  if (Code == -2) return "MBOX0E";
  if (Code == -1) return "MBOX0W";
  if (Code > 9) return "MBOX99";
  return "MBOX" + std::to_string(Code);
}

std::string FormatSizeText(std::int64_t Size, std::string_view Separator) {
  return FormatSizeText(Size, Separator, Platform::StringTableText(IDS_BYTES));
}

std::string FormatSizeText(std::int64_t Size, std::string_view Separator, std::string_view Unit) {
  const bool Negative = Size < 0;
  // Negating after the cast to unsigned keeps the lowest 64-bit value from overflowing.
  std::uint64_t Value = Negative ? 0 - static_cast<std::uint64_t>(Size) : static_cast<std::uint64_t>(Size);
  const std::string Digits = std::to_string(Value);
  std::string Text;
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    // Counts the digits still to come: 1234567 gets separators before 2 and 5.
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += Separator;
    Text += Digits[I];
  }
  return (Negative ? "-" : "") + Text + " " + std::string(Unit);
}

std::string SizeText(std::int64_t Size) { return FormatSizeText(Size, Platform::ThousandSeparator()); }
