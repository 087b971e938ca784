// Mime: quoted-printable, Base64 and uuencode decoders, and the decoding of
// encoded words in header values.
#include "mail/Mime.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace Mime {

namespace {

constexpr std::uint8_t NotHex = 0xFF;

constexpr std::array<std::uint8_t, 256> MakeHexTable() {
  std::array<std::uint8_t, 256> T{};
  for (auto& V : T) V = NotHex;
  for (int C = '0'; C <= '9'; ++C) T[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C - '0');
  // Capital letters only: "=3d" is not an escape.
  for (int C = 'A'; C <= 'F'; ++C) T[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C - 'A' + 10);
  return T;
}
constexpr auto HexValue = MakeHexTable();

constexpr std::uint8_t B64Skip = 0xFF;
constexpr std::uint8_t B64Pad = 64;

constexpr std::array<std::uint8_t, 256> MakeBase64Table() {
  std::array<std::uint8_t, 256> T{};
  for (auto& V : T) V = B64Skip;
  for (int C = 'A'; C <= 'Z'; ++C) T[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C - 'A');
  for (int C = 'a'; C <= 'z'; ++C) T[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C - 'a' + 26);
  for (int C = '0'; C <= '9'; ++C) T[static_cast<std::size_t>(C)] = static_cast<std::uint8_t>(C - '0' + 52);
  T['+'] = 62;
  T['/'] = 63;
  T['='] = B64Pad;
  return T;
}
constexpr auto Base64Value = MakeBase64Table();

inline std::uint8_t Byte(char C) { return static_cast<std::uint8_t>(C); }

// Quoted-printable into Out (which has room for In.size() bytes); returns the
// number of bytes written. With Underscores, "_" reads as a space, which is
// what an encoded word's "Q" text means.
std::size_t DecodeQP(std::string_view In, char* Out, bool Underscores) {
  const char* S = In.data();
  const std::size_t N = In.size();
  char* O = Out;
  std::size_t I = 0;
  while (I < N) {
    const char C = S[I];
    if (C != '=') {
      *O++ = (Underscores && C == '_') ? ' ' : C;
      ++I;
      continue;
    }
    if (I + 1 == N) break;  // a final "=" is dropped
    if (I + 2 == N) {       // "=" and one byte at the end stay
      *O++ = '=';
      const char Last = S[I + 1];
      *O++ = (Underscores && Last == '_') ? ' ' : Last;
      break;
    }
    const char C1 = S[I + 1], C2 = S[I + 2];
    const std::uint8_t H1 = HexValue[Byte(C1)], H2 = HexValue[Byte(C2)];
    if ((H1 | H2) < 16) {  // both are digits
      *O++ = static_cast<char>(H1 * 16 + H2);
      I += 3;
    } else if ((C1 == '\r' && C2 == '\n') || (C1 == '\n' && C2 == '\r')) {
      I += 3;  // soft line break
    } else if (C1 == '\r' || C1 == '\n') {
      I += 2;
    } else {
      *O++ = '=';
      ++I;
    }
  }
  return static_cast<std::size_t>(O - Out);
}

// Appends one group of four values, pads included, by the group rules.
inline char* EmitGroup(char* O, unsigned Q1, unsigned Q2, unsigned Q3, unsigned Q4) {
  int Count = 3;
  if (Q1 == B64Pad) Count = 0;
  if (Q3 == B64Pad) {
    Q3 = 0;
    Q4 = 0;
    Count = 1;
  }
  if (Q4 == B64Pad) {
    Q4 = 0;
    Count = 2;
  }
  // A pad left in Q1 or Q2 counts as 64.
  const unsigned B1 = (Q1 * 4 + Q2 / 16) & 0xFF;
  const unsigned B2 = ((Q2 % 16) * 16 + Q3 / 4) & 0xFF;
  const unsigned B3 = ((Q3 % 4) * 64 + Q4) & 0xFF;
  if (Count > 0) *O++ = static_cast<char>(B1);
  if (Count > 1) *O++ = static_cast<char>(B2);
  if (Count > 2) *O++ = static_cast<char>(B3);
  return O;
}

std::size_t FindByte(std::string_view S, char C, std::size_t From) {
  if (From >= S.size()) return std::string_view::npos;
  const void* P = std::memchr(S.data() + From, C, S.size() - From);
  return P ? static_cast<std::size_t>(static_cast<const char*>(P) - S.data()) : std::string_view::npos;
}

// Position of the first Pair[0] Pair[1] that starts at or after From.
std::size_t FindPair(std::string_view S, char First, char Second, std::size_t From) {
  for (std::size_t P = FindByte(S, First, From); P != std::string_view::npos; P = FindByte(S, First, P + 1)) {
    if (P + 1 < S.size() && S[P + 1] == Second) return P;
  }
  return std::string_view::npos;
}

// Decoded text of an encoded word's W (letter, "?", encoded text).
std::string DecodeWord(std::string_view W) {
  char Letter = 'Q';
  if (W.size() >= 2 && W[1] == '?') {
    const char L = (W[0] >= 'a' && W[0] <= 'z') ? static_cast<char>(W[0] - 'a' + 'A') : W[0];
    if (L == 'B' || L == 'Q' || L == 'U') Letter = L;
  }
  const std::string_view T = W.size() >= 2 ? W.substr(2) : std::string_view();
  std::string D;
  if (T.empty()) return D;
  switch (Letter) {
    case 'B': {
      D.resize(T.size() / 4 * 3);
      D.resize(DecodeBase64(T, D));
      D.resize(std::strlen(D.c_str()));  // up to the first zero byte
      break;
    }
    case 'U': {
      char Buffer[UULineBytes];
      const int N = UUDecodeLine(T, Buffer);
      const std::size_t Take = static_cast<std::size_t>(N) < UULineBytes ? static_cast<std::size_t>(N) : UULineBytes;
      std::size_t Len = 0;
      while (Len < Take && Buffer[Len] != '\0') ++Len;
      D.assign(Buffer, Len);
      break;
    }
    default: {
      D.resize(T.size());
      D.resize(DecodeQP(T, D.data(), true));
      break;
    }
  }
  return D;
}

}  // namespace

std::string DecodeQuotedPrintable(std::string_view Text) {
  std::string Out;
  Out.resize(Text.size());
  Out.resize(DecodeQP(Text, Out.data(), false));
  return Out;
}

std::size_t DecodeBase64(std::string_view Text, std::span<char> Buffer) {
  if (Buffer.size() < Text.size() / 4 * 3) throw std::length_error("DecodeBase64: buffer too small");
  const char* S = Text.data();
  const std::size_t N = Text.size();
  char* const Start = Buffer.data();
  char* O = Start;
  unsigned Q[4] = {0, 0, 0, 0};
  unsigned K = 0;
  std::size_t I = 0;
  while (I < N) {
    // Whole groups of four data characters, the usual case between line ends.
    if (K == 0) {
      while (I + 4 <= N) {
        const unsigned A = Base64Value[Byte(S[I])], B = Base64Value[Byte(S[I + 1])];
        const unsigned C = Base64Value[Byte(S[I + 2])], D = Base64Value[Byte(S[I + 3])];
        if ((A | B | C | D) >= 64) break;
        const unsigned V = (A << 18) | (B << 12) | (C << 6) | D;
        O[0] = static_cast<char>(V >> 16);
        O[1] = static_cast<char>((V >> 8) & 0xFF);
        O[2] = static_cast<char>(V & 0xFF);
        O += 3;
        I += 4;
      }
      if (I >= N) break;
    }
    const unsigned V = Base64Value[Byte(S[I++])];
    if (V == B64Skip) continue;
    Q[K++] = V;
    if (K == 4) {
      O = EmitGroup(O, Q[0], Q[1], Q[2], Q[3]);
      K = 0;
    }
  }
  return static_cast<std::size_t>(O - Start);
}

int UUDecodeChar(char C) {
  const int V = Byte(C);
  if (V == '`' || V == ' ') return 0;
  if (V >= '!' && V <= '_') return V - 32;
  throw UUDecodeException();
}

int UUDecodeLine(std::string_view Line, std::span<char> Buffer) {
  if (Buffer.size() < UULineBytes) throw std::length_error("UUDecodeLine: buffer too small");
  if (Line.empty()) return 0;
  const int N = UUDecodeChar(Line[0]);
  std::string_view Data = Line.substr(1);
  if (N == 45) {
    if (Data.size() < 60) throw UUDecodeException();
    Data = Data.substr(0, 60);
  }
  // 6 bits per character, most significant first; only the first 360 bits
  // reach the 45 bytes, missing bits are 0. Every data character must be
  // valid, also beyond the first 60.
  unsigned char Out[UULineBytes] = {};
  std::uint32_t Acc = 0;
  int Bits = 0;
  std::size_t Written = 0;
  for (const char C : Data) {
    const auto V = static_cast<std::uint32_t>(UUDecodeChar(C));
    if (Written == UULineBytes) continue;
    Acc = ((Acc << 6) | V) & 0xFFFFFFu;
    Bits += 6;
    if (Bits >= 8) {
      Bits -= 8;
      Out[Written++] = static_cast<unsigned char>((Acc >> Bits) & 0xFF);
    }
  }
  if (Written < UULineBytes && Bits > 0) Out[Written] = static_cast<unsigned char>((Acc << (8 - Bits)) & 0xFF);
  std::memcpy(Buffer.data(), Out, UULineBytes);
  return N;
}

std::string TrimSpaces(std::string_view Text) {
  const std::size_t First = Text.find_first_not_of(' ');
  if (First == std::string_view::npos) return std::string();
  const std::size_t Last = Text.find_last_not_of(' ');
  return std::string(Text.substr(First, Last - First + 1));
}

std::string DecodeHeader(std::string_view Value) {
  // S is Work[0, Done) + Work[Pos, end): the first part is settled and holds
  // no "=?"; the second is still to be searched. A decoded word is written
  // back into Work just before the rest of the text (it is always shorter
  // than the word it replaces), so encoded words that appear only after
  // decoding are found as the search goes on.
  std::string Work = TrimSpaces(Value);
  std::size_t Done = 0, Pos = 0;
  for (;;) {
    // The settled part may end in "=" and the rest begin with "?".
    if (Done > 0 && Pos < Work.size() && Work[Done - 1] == '=' && Work[Pos] == '?') {
      --Done;
      --Pos;
      Work[Pos] = '=';
    }
    const std::string_view S(Work);
    const std::size_t P = FindPair(S, '=', '?', Pos);
    if (P == std::string_view::npos) break;
    std::size_t Q1 = FindByte(S, '?', P + 2);
    if (Q1 == std::string_view::npos) Q1 = P + 1;
    std::size_t Q2 = FindPair(S, '?', '=', Q1 + 1);
    if (Q2 == std::string_view::npos) Q2 = Q1;
    const std::size_t R = FindByte(S, '?', Q2 + 1);
    if (R != std::string_view::npos && R + 1 < S.size() && S[R + 1] == '=') Q2 = R;
    if (Q2 <= Q1) break;  // no end of the word: the rest stays as it is

    const std::string Decoded = DecodeWord(S.substr(Q1 + 1, Q2 - Q1 - 1));
    std::memmove(Work.data() + Done, Work.data() + Pos, P - Pos);
    Done += P - Pos;
    Pos = Q2 + 2 - Decoded.size();
    if (!Decoded.empty()) std::memcpy(Work.data() + Pos, Decoded.data(), Decoded.size());
  }
  std::memmove(Work.data() + Done, Work.data() + Pos, Work.size() - Pos);
  Work.resize(Done + Work.size() - Pos);
  return Work;
}

}  // namespace Mime
