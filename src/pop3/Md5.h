// MD5 message digest (RFC 1321), for the digest that APOP sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Md5 {

using TDigest = std::array<std::uint8_t, 16>;

TDigest Digest(std::string_view Data);

// The digest as 32 lower-case hexadecimal digits.
std::string HexDigest(std::string_view Data);

}  // namespace Md5
