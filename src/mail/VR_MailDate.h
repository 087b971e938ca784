// VR_MailDate: the point in time a Date header gives (RFC 5322 and its
// obsolete forms: two- and three-digit years, zone names, military zones,
// comments, white space around the colons, no seconds), for the list's
// sort by "Получено" under the automatic character set.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace VR_MailDate {

// Seconds since 1970-01-01 00:00 UTC, the zone applied; nothing when the
// text is not a date.
std::optional<std::int64_t> ParseMailDate(std::string_view Text);

}  // namespace VR_MailDate
