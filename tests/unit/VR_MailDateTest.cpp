/*
 * Checks that mail dates, in current and obsolete spellings, become seconds since the start of
 * 1970 in UTC, and that impossible or incomplete dates give no value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "mail/VR_MailDate.h"

using VR_MailDate::ParseMailDate;

namespace {

TEST(VR_MailDateTest, CurrentAndObsoleteFormsWithZonesApplied) {
  // 1998-06-05 06:00:00 UTC
  constexpr std::int64_t Friday = 897026400;
  // The zone is subtracted: 10:00 at +0400 and 02:00 at -0400 are both 06:00 UTC. In the leap
  // second row 23:59:60 counts as 24:00:00, and taking off 23:59 leaves 00:01:00 on 29 February.
  const struct {
    const char* Text;
    std::int64_t Seconds;
  } Cases[] = {
      {"Fri, 05 Jun 1998 10:00:00 +0400", Friday},
      {"5 Jun 1998 06:00:00 +0000", Friday},
      {"Fri, 5 Jun 98 02:00:00 -0400", Friday},                  // two-digit year
      {"Fri, 05 Jun 098 06:00 GMT", Friday},                     // three-digit year, no seconds
      {"Fri, 05 Jun 1998 01:00:00 EST (Eastern)", Friday},       // zone name, comment
      {"Fri , 05 jun 1998 06 : 00 : 00 UT", Friday},             // white space around colons
      {"Fri, 05 Jun 1998 06:00:00 Z", Friday},                   // military
      {"Fri, 05 Jun 1998 06:00:00", Friday},                     // no zone
      {"Thu, 01 Jan 1970 00:00:00 +0000", 0},
      {"Tue, 29 Feb 2000 23:59:60 +2359", 951782460},
      {"Sat, 1 Jan 2050 00:00:00 +0000", 2524608000},
      {"1 Jan 49 00:00:00 +0000", 2493072000},                   // 49 is 2049
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    const std::optional<std::int64_t> Got = ParseMailDate(C.Text);
    // Stops the test here, since an empty optional must not be dereferenced below.
    ASSERT_TRUE(Got.has_value());
    EXPECT_EQ(*Got, C.Seconds);
  }
}

TEST(VR_MailDateTest, TextsThatAreNoDate) {
  // 1900 was no leap year, unlike 2000 in the table above. A time and all four zone digits are
  // required.
  for (const char* Text : {"", "yesterday", "Fri, 31 Jun 1998 10:00:00 +0400", "Fri, 29 Feb 1900 10:00:00 +0000",
                           "Fri, 05 Foo 1998 10:00:00 +0400", "Fri, 05 Jun 1998 24:00:00 +0400",
                           "Fri, 05 Jun 1998 10:00:00 +04", "Fri, 05 Jun 1998", "Xyz, 05 Jun 1998 10:00:00 +0000",
                           "Fri, 05 Jun 1998 10:60:00 +0000", "Fri, 05 Jun 1998 10:00:00 +0060"}) {
    SCOPED_TRACE(Text);
    EXPECT_FALSE(ParseMailDate(Text).has_value());
  }
}

}  // namespace
