/*
 * Checks TryStrToInt against a table of texts, each with its number or, where the text has to be
 * refused, no value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "settings/VR_IntText.h"

// The settings' integer texts: decimal with a sign, hexadecimal behind "$"
// or "0x", leading spaces only, the 32-bit signed range.
TEST(TryStrToIntTest, Table) {
  // The rows go in pairs around the limits: 2147483647 is taken and 2147483648 refused.
  // "$80000000" is that same number, so it is refused too and does not wrap to a negative one.
  const struct {
    const char* Text;
    std::optional<std::int32_t> Value;
  } Cases[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {"-7", -7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$FF", 255},
      {"0x7fffffff", 2147483647},
      {"0X1a", 26},
      {"$80000000", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"$-1", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"42 ", std::nullopt},
      {"4 2", std::nullopt},
      {"\t42", std::nullopt},
      {"12a", std::nullopt},
      {"$12g", std::nullopt},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string("\"") + C.Text + "\"");
    // No row yields 12345, so finding it afterwards shows that a refused text left the variable
    // alone.
    std::int32_t Value = 12345;
    EXPECT_EQ(TryStrToInt(C.Text, Value), C.Value.has_value());
    EXPECT_EQ(Value, C.Value.value_or(12345)) << "untouched when refused";
  }
}
