/*
 * Scrambles a text into one of the same length, and back, by XORing each byte with the high byte
 * of a running key. Each call starts from the Key it is given and keeps nothing afterwards.
 */
#include "settings/EncryptIt.h"

namespace EncryptIt {
namespace {

constexpr std::uint16_t M = VESTREL_SCRAMBLE_M;
constexpr std::uint16_t A = VESTREL_SCRAMBLE_A;
// An odd multiplier is invertible modulo 65536, so two different sums of byte and key never lead
// to the same next key.
static_assert(M % 2 == 1 && M != 1, "the multiplier must be odd and not 1");
static_assert(A != 0, "the addend must not be 0");

// All arithmetic on the running key wraps modulo 65536.
std::uint16_t NextKey(unsigned char Scrambled, std::uint16_t K) {
  return static_cast<std::uint16_t>((static_cast<unsigned>(Scrambled) + K) * M + A);
}

unsigned char HighByte(std::uint16_t K) { return static_cast<unsigned char>(K >> 8); }

}  // namespace

std::string Encrypt(std::string_view Source, std::uint16_t Key) {
  std::string Result(Source.size(), '\0');
  std::uint16_t K = Key;
  for (std::size_t i = 0; i < Source.size(); ++i) {
    const auto Out = static_cast<unsigned char>(static_cast<unsigned char>(Source[i]) ^ HighByte(K));
    Result[i] = static_cast<char>(Out);
    K = NextKey(Out, K);
  }
  return Result;
}

std::string Decrypt(std::string_view Source, std::uint16_t Key) {
  std::string Result(Source.size(), '\0');
  std::uint16_t K = Key;
  for (std::size_t i = 0; i < Source.size(); ++i) {
    const auto In = static_cast<unsigned char>(Source[i]);
    Result[i] = static_cast<char>(In ^ HighByte(K));
    // The key moves on from the byte as read, not from the restored one, which keeps it in step
    // with Encrypt.
    K = NextKey(In, K);
  }
  return Result;
}

}  // namespace EncryptIt
