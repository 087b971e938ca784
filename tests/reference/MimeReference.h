// Straightforward forms of the decoders, written step by step as the rules
// read (copy the text, remove bytes, search again from the start). They are
// slow on purpose and serve only as the oracle that the one-pass decoders of
// Mime and VR_CharSet are checked against, by the unit tests and the fuzzers.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "mail/VR_CharSet.h"

namespace Reference {

// Turns encoded mail text back into bytes. DecodeHeader ties most of it together: it cuts out an
// encoded word, passes its text to the Base64, uuencode or quoted-printable decoder, puts the
// result back and searches again. A character outside the uuencode alphabet, or a full line that
// is too short, raises FormatError, which DecodeHeader lets through to its caller. ConvertCharSet
// works apart from these, on tables shared with VR_CharSet.
struct FormatError : std::runtime_error {
  FormatError() : std::runtime_error("UUCODE: Message format error") {}
};

// Capitals only, so "=3d" stays as it is while "=3D" becomes '='.
inline bool IsHexDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'); }
inline int HexDigit(char C) { return C <= '9' ? C - '0' : C - 'A' + 10; }

inline std::string DecodeQuotedPrintable(std::string S) {
  std::size_t Scan = 0;
  for (;;) {
    const std::size_t P = S.find('=', Scan);
    if (P == std::string::npos) break;
    if (P == S.size() - 1) {
      S.erase(P, 1);
      break;
    }
    if (P == S.size() - 2) break;
    const char A = S[P + 1], B = S[P + 2];
    if (IsHexDigit(A) && IsHexDigit(B)) {
      S.replace(P, 3, 1, static_cast<char>(HexDigit(A) * 16 + HexDigit(B)));
      // Steps past the decoded byte, so a decoded '=' starts no new escape: "=3D41" gives "=41",
      // not "A".
      Scan = P + 1;
    } else if ((A == '\r' && B == '\n') || (A == '\n' && B == '\r')) {
      S.erase(P, 3);
      // The text after the removed line break has moved up to P and may itself begin with '=', so
      // the search resumes there.
      Scan = P;
    } else if (A == '\r' || A == '\n') {
      S.erase(P, 2);
      Scan = P;
    } else {
      Scan = P + 1;
    }
  }
  return S;
}

// All bytes written, as a string.
inline std::string DecodeBase64(const std::string& Text) {
  std::vector<int> Values;
  for (const char Ch : Text) {
    const unsigned char C = static_cast<unsigned char>(Ch);
    if (C >= 'A' && C <= 'Z') Values.push_back(C - 'A');
    else if (C >= 'a' && C <= 'z') Values.push_back(C - 'a' + 26);
    else if (C >= '0' && C <= '9') Values.push_back(C - '0' + 52);
    else if (C == '+') Values.push_back(62);
    else if (C == '/') Values.push_back(63);
    else if (C == '=') Values.push_back(64);
  }
  std::string Out;
  for (std::size_t G = 0; G + 4 <= Values.size(); G += 4) {
    int Q1 = Values[G], Q2 = Values[G + 1], Q3 = Values[G + 2], Q4 = Values[G + 3];
    int Count = 3;
    if (Q1 == 64) Count = 0;
    // Q4 is cleared too, or the next test would raise Count to 2. "QQ==" has values 16, 16, 64, 64
    // and yields the one byte 16 * 4 + 16 / 16 = 65, 'A'.
    if (Q3 == 64) { Q3 = 0; Q4 = 0; Count = 1; }
    if (Q4 == 64) { Q4 = 0; Count = 2; }
    const int B[3] = {(Q1 * 4 + Q2 / 16) % 256, ((Q2 % 16) * 16 + Q3 / 4) % 256, ((Q3 % 4) * 64 + Q4) % 256};
    for (int K = 0; K < Count; ++K) Out.push_back(static_cast<char>(B[K]));
  }
  return Out;
}

inline int UUDecodeChar(char C) {
  const std::string Alphabet = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
  const std::size_t P = Alphabet.find(C);
  if (P != std::string::npos) return static_cast<int>(P);
  if (C == ' ') return 0;
  throw FormatError();
}

// The count and the 45 bytes written (an empty line: 0 and nothing).
inline std::pair<int, std::string> UUDecodeLine(const std::string& Line) {
  if (Line.empty()) return {0, std::string()};
  const int N = UUDecodeChar(Line[0]);
  std::string Data = Line.substr(1);
  // Only a full line ('M', 77 - 32 = 45) has its length checked: 45 bytes need 60 characters, and
  // any beyond those are dropped undecoded.
  if (N == 45) {
    if (Data.size() < 60) throw FormatError();
    Data = Data.substr(0, 60);
  }
  std::vector<int> Bits;
  for (const char C : Data) {
    const int V = UUDecodeChar(C);
    for (int K = 5; K >= 0; --K) Bits.push_back((V >> K) & 1);
  }
  // Pads a short line with zero bits and cuts a long one to 45 * 8. "#0V%T" has count 3 and values
  // 16, 54, 5, 52, so Out starts with "Cat" and the other 42 bytes are zero.
  Bits.resize(360, 0);
  std::string Out(45, '\0');
  for (std::size_t I = 0; I < 45; ++I) {
    int V = 0;
    for (std::size_t K = 0; K < 8; ++K) V = V * 2 + Bits[I * 8 + K];
    Out[I] = static_cast<char>(V);
  }
  return {N, Out};
}

inline std::string TrimSpaces(std::string S) {
  while (!S.empty() && S.front() == ' ') S.erase(0, 1);
  while (!S.empty() && S.back() == ' ') S.pop_back();
  return S;
}

inline std::string UpToZero(const std::string& S) { return S.substr(0, S.find('\0')); }

// Positions below are 1-based, as in the rules; Find returns 0 for none.
inline std::size_t Find(const std::string& S, const std::string& What, std::size_t From) {
  if (From < 1) From = 1;
  const std::size_t P = S.find(What, From - 1);
  return P == std::string::npos ? 0 : P + 1;
}

inline std::string DecodeHeader(const std::string& Value) {
  std::string S = TrimSpaces(Value);
  for (;;) {
    const std::size_t P = Find(S, "=?", 1);
    if (P == 0) return S;
    std::size_t Q1 = Find(S, "?", P + 2);
    if (Q1 == 0) Q1 = P + 1;
    std::size_t Q2 = Find(S, "?=", Q1 + 1);
    if (Q2 == 0) Q2 = Q1;
    const std::size_t R = Find(S, "?", Q2 + 1);
    // The first "?=" may be the '?' after the letter plus an encoded text that begins with '='. In
    // "=?x?Q?=41?=" Q2 is first 6; the next '?', at 10, is followed by '=', so the word ends there
    // and decodes to "A".
    if (R != 0 && R != S.size() && S[R] == '=') Q2 = R;  // S[R] is position R+1
    // No end was found, so the rest, words already decoded included, is returned as it stands.
    if (Q2 <= Q1) return S;
    const std::string W = S.substr(Q1, Q2 - Q1 - 1);  // strictly between Q1 and Q2
    char Letter = 'Q';
    if (W.size() >= 2 && W[1] == '?') {
      const char L = static_cast<char>((W[0] >= 'a' && W[0] <= 'z') ? W[0] - 32 : W[0]);
      if (L == 'B' || L == 'Q' || L == 'U') Letter = L;
    }
    std::string T = W.size() >= 2 ? W.substr(2) : std::string();
    std::string D;
    if (!T.empty()) {
      if (Letter == 'B') {
        D = UpToZero(DecodeBase64(T));
      } else if (Letter == 'U') {
        const auto [N, Bytes] = UUDecodeLine(T);
        D = UpToZero(Bytes.substr(0, static_cast<std::size_t>(N)));
      } else {
        for (char& C : T)
          if (C == '_') C = ' ';
        D = DecodeQuotedPrintable(T);
      }
    }
    // Text between two encoded words is kept, spaces included.
    S = S.substr(0, P - 1) + D + S.substr(Q2 + 1);
  }
}

inline std::string ConvertCharSet(const std::string& Text, int From, int To) {
  // -1 means no conversion; To has no such case and must be a valid row of the table.
  if (From == -1) return Text;
  std::string Out = Text;
  for (char& C : Out) {
    for (std::size_t J = 0; J < 64; ++J) {
      if (VR_CharSet::CharSetTable[static_cast<std::size_t>(From)][J] == static_cast<unsigned char>(C)) {
        C = static_cast<char>(VR_CharSet::CharSetTable[static_cast<std::size_t>(To)][J]);
        // Stops at the first match; otherwise the new byte could match a later column and be
        // converted again. Bytes absent from the From row stay unchanged.
        break;
      }
    }
  }
  return Out;
}

}  // namespace Reference
