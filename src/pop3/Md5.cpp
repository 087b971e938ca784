/*
 * Computes MD5 digests of data held whole in memory. Digest runs each full 64-byte block through
 * Transform, which folds it into four running 32-bit words, then pads the remainder into one or
 * two final blocks and writes the words out as 16 bytes. HexDigest turns that result into text. No
 * state outlives a call.
 */
#include "pop3/Md5.h"

#include <cstddef>

namespace Md5 {
namespace {

constexpr std::uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// One row a round.
// clang-format off
constexpr int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
// clang-format on

std::uint32_t Rotate(std::uint32_t X, int N) { return (X << N) | (X >> (32 - N)); }

void Transform(std::uint32_t State[4], const std::uint8_t* Block) {
  std::uint32_t M[16];
  // The words are put together byte by byte, low byte first, so the result depends neither on the
  // machine's byte order nor on the alignment of Block.
  for (std::size_t i = 0; i < 16; ++i)
    M[i] = static_cast<std::uint32_t>(Block[i * 4]) | (static_cast<std::uint32_t>(Block[i * 4 + 1]) << 8) |
           (static_cast<std::uint32_t>(Block[i * 4 + 2]) << 16) | (static_cast<std::uint32_t>(Block[i * 4 + 3]) << 24);
  std::uint32_t A = State[0], B = State[1], C = State[2], D = State[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t F;
    int G;
    if (i < 16) {
      F = (B & C) | (~B & D);
      G = i;
    } else if (i < 32) {
      F = (D & B) | (~D & C);
      // Each round visits all 16 words in its own order: here i = 16, 17, 18 give words 1, 6, 11,
      // while the next round starts at 5, 8, 11.
      G = (5 * i + 1) % 16;
    } else if (i < 48) {
      F = B ^ C ^ D;
      G = (3 * i + 5) % 16;
    } else {
      F = C ^ (B | ~D);
      G = (7 * i) % 16;
    }
    const std::uint32_t Next = B + Rotate(A + F + Sines[i] + M[G], Shifts[i]);
    A = D;
    D = C;
    C = B;
    B = Next;
  }
  // The block's result is added to the state it started from, which chains each block to those
  // before it.
  State[0] += A;
  State[1] += B;
  State[2] += C;
  State[3] += D;
}

}  // namespace

TDigest Digest(std::string_view Data) {
  std::uint32_t State[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Data.data());
  const std::size_t Length = Data.size();
  std::size_t Done = 0;
  // Done never passes Length, so the unsigned subtraction cannot wrap.
  for (; Length - Done >= 64; Done += 64) Transform(State, Bytes + Done);

  // The tail, the 0x80 marker, zeros, and the bit length little-endian.
  std::uint8_t Tail[128] = {};
  const std::size_t Rest = Length - Done;
  for (std::size_t i = 0; i < Rest; ++i) Tail[i] = Bytes[Done + i];
  Tail[Rest] = 0x80;
  // The marker and the 8 length bytes need 9 bytes after the data. With Rest = 55 they just fill
  // 64; with Rest = 56 a second block is needed.
  const std::size_t TailLength = Rest < 56 ? 64 : 128;
  const std::uint64_t Bits = static_cast<std::uint64_t>(Length) * 8u;
  for (int i = 0; i < 8; ++i)
    Tail[TailLength - 8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(Bits >> (8 * i));
  Transform(State, Tail);
  if (TailLength == 128) Transform(State, Tail + 64);

  TDigest Result{};
  // Low byte first again: a word 0x67452301 comes out as 01 23 45 67.
  for (int i = 0; i < 16; ++i)
    Result[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(State[i / 4] >> (8 * (i % 4)));
  return Result;
}

std::string HexDigest(std::string_view Data) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Text;
  for (const std::uint8_t B : Digest(Data)) {
    Text += Hex[B >> 4];
    Text += Hex[B & 15];
  }
  return Text;
}

}  // namespace Md5
