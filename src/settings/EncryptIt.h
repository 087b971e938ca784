// EncryptIt: the scrambler that keeps the password from a casual look at the
// registry. Both functions walk the text once with a running 16-bit key that
// is fed the scrambled byte, which is what makes them inverse to each other.
// The key and the two constants come from the build configuration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace EncryptIt {

// The key that the settings pass to Encrypt and Decrypt.
inline constexpr std::uint16_t PasswordKey = VESTREL_PASSWORD_KEY;

std::string Encrypt(std::string_view Source, std::uint16_t Key);
std::string Decrypt(std::string_view Source, std::uint16_t Key);

}  // namespace EncryptIt
