// VR_IntText: how the settings read an integer from a text (the registry's
// stored strings, the options dialog's edits).
#pragma once

#include <cstdint>
#include <string_view>

// The integer reading rule of the settings: after any leading spaces, an
// optionally signed run of decimal digits, or a run of hexadecimal digits
// behind "$", "0x" or "0X", within the 32-bit signed range and with nothing
// after it. False (Value untouched) for anything else, an empty text too.
bool TryStrToInt(std::string_view Text, std::int32_t& Value);
