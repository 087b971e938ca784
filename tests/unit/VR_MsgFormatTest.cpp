// The message box's formatting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/VR_MsgFormat.h"

// The sign counts towards a zero-padded width, so %05d of -42 gives "-0042". %x writes upper-case
// digits, and %u shows -1 as its 32-bit unsigned value. An argument whose kind does not fit the
// specifier is written in its own form.
TEST(MessageBoxFormat, FillsSpecifiersSafely) {
  const struct {
    std::string Format;
    std::vector<TFormatArg> Args;
    std::string Out;
  } Cases[] = {
      {"\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0. %s. \xC8\xF1\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5 %s.",
       {"Boom", "EAccessViolation"},
       "\xCD\xE5\xEE\xE6\xE8\xE4\xE0\xED\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0. Boom. \xC8\xF1\xEA\xEB\xFE\xF7\xE5\xED\xE8\xE5 EAccessViolation."},
      {"%d messages", {12}, "12 messages"},
      {"%d", {-7}, "-7"},
      {"[%5d]", {42}, "[   42]"},
      {"[%-5d]", {42}, "[42   ]"},
      {"[%05d]", {-42}, "[-0042]"},
      {"[%-4s]", {"ab"}, "[ab  ]"},
      {"%x", {255}, "FF"},
      {"%u", {-1}, "4294967295"},
      {"100%%", {}, "100%"},
      {"%s and %s", {"one"}, "one and %s"},   // missing argument: left as it is
      {"%d", {"text"}, "text"},                // a text for a number: written as it is
      {"%s", {5}, "5"},
      {"%q %", {1}, "%q %"},                   // unknown and cut-off specifiers
      {"%s", {std::string("a\0b", 3)}, std::string("a\0b", 3)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Format);
    // Both sides are std::string, so the null inside the last row's text is compared too: three
    // characters, not one.
    EXPECT_EQ(FormatMessageText(C.Format, C.Args), C.Out);
  }
}
