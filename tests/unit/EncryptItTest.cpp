/*
 * Checks that Decrypt with the same 16-bit key restores what Encrypt made, at the same length, and
 * that texts with a common start stay alike up to their first difference.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "settings/EncryptIt.h"

using EncryptIt::Decrypt;
using EncryptIt::Encrypt;

namespace {

std::string RandomBytes(std::mt19937& Rng, std::size_t Length) {
  std::uniform_int_distribution<int> Byte(0, 255);
  std::string S(Length, '\0');
  for (auto& C : S) C = static_cast<char>(Byte(Rng));
  return S;
}

}  // namespace

TEST(EncryptIt, DecryptUndoesEncryptForRandomTextsAndKeys) {
  std::mt19937 Rng(20261222);
  // Both ends are included, so the whole 16-bit key range and the empty text can come up.
  std::uniform_int_distribution<int> Key(0, 65535), Length(0, 64);
  for (int i = 0; i < 5000; ++i) {
    const auto K = static_cast<std::uint16_t>(Key(Rng));
    const std::string S = RandomBytes(Rng, static_cast<std::size_t>(Length(Rng)));
    const std::string E = Encrypt(S, K);
    ASSERT_EQ(E.size(), S.size());
    ASSERT_EQ(Decrypt(E, K), S) << "key " << K;
  }
}

TEST(EncryptIt, SharedPrefixGivesSharedScrambledPrefix) {
  const std::uint16_t K = EncryptIt::PasswordKey;
  const std::string A = Encrypt("secret-one", K), B = Encrypt("secret-two", K);
  // "secret-" is 7 bytes, and "o" and "t" differ at index 7. The equal start holds only while a
  // scrambled byte depends on neither later text nor a random salt.
  EXPECT_EQ(A.substr(0, 7), B.substr(0, 7));
  EXPECT_NE(A.substr(7), B.substr(7));
}

TEST(EncryptIt, ConfiguredKeyChangesThePassword) {
  const std::string Password = "pa55word";
  const std::string E = Encrypt(Password, EncryptIt::PasswordKey);
  // Compared place by place, so a new PasswordKey that leaves even one byte of this text unchanged
  // fails here.
  for (std::size_t i = 0; i < Password.size(); ++i)
    EXPECT_NE(E[i], Password[i]) << "byte " << i << " left in the clear";
  EXPECT_EQ(Encrypt("", EncryptIt::PasswordKey), "");
  // Another key gives other bytes of the same length.
  EXPECT_NE(Decrypt(E, static_cast<std::uint16_t>(EncryptIt::PasswordKey + 1)), Password);
}
