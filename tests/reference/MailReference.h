// Straightforward forms of the header access of VR_Mail, written step by
// step as the rules read (copy the text, search, cut it, search again). Slow
// on purpose: the oracle for the unit tests and the fuzzers.
#pragma once

#include <cstddef>
#include <string>

#include "mail/Mime.h"

namespace Reference {

inline std::string UpperAscii(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 32);
  return S;
}

// 1-based; 0 if absent or if SubText is empty (Pascal's Pos).
inline std::size_t PosText(const std::string& SubText, const std::string& Text) {
  if (SubText.empty()) return 0;
  const std::size_t P = UpperAscii(Text).find(UpperAscii(SubText));
  return P == std::string::npos ? 0 : P + 1;
}

inline std::string RawHeaderValue(const std::string& Text, const std::string& Name) {
  std::string S = Text, Raw;
  for (;;) {
    const std::size_t P = PosText(Name, S);
    if (P == 0) break;
    if (P == 1 || S[P - 2] == '\r' || S[P - 2] == '\n') {
      const std::string After = S.substr(P - 1 + Name.size());
      Raw = After.substr(0, After.find("\r\n"));
      break;
    }
    S = S.substr(P - 1 + Name.size());
  }
  while (!Raw.empty() && static_cast<unsigned char>(Raw.front()) <= 32) Raw.erase(0, 1);
  while (!Raw.empty() && static_cast<unsigned char>(Raw.back()) <= 32) Raw.pop_back();
  return Raw;
}

inline std::string HeaderValue(const std::string& Text, const std::string& Name) {
  return Mime::DecodeHeader(RawHeaderValue(Text, Name));
}

}  // namespace Reference
