/*
 * Each reader scans a line forward once and has no error result: what is missing comes back as
 * zero, an empty string or false. The number and id readers share a digit parser that advances the
 * caller's position, so the next field is read from where the last one ended.
 */
#include "pop3/Pop3Reply.h"

#include <string_view>

#include "platform/AsciiCase.h"

namespace {

// Without the cast, bytes from 128 up would be negative where char is signed, and would count as
// blank.
bool IsBlank(char C) { return static_cast<unsigned char>(C) <= 32; }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Decimal digits from Pos on, wrapping like a 32-bit two's complement number.
std::int32_t ParseDigits(const std::string& S, std::size_t& Pos) {
  // Unsigned, because signed overflow would be undefined: 4294967297 wraps to 1.
  std::uint32_t Value = 0;
  while (Pos < S.size() && IsDigit(S[Pos])) {
    Value = Value * 10u + static_cast<std::uint32_t>(S[Pos] - '0');
    ++Pos;
  }
  return static_cast<std::int32_t>(Value);
}

}  // namespace

bool Pop3PositiveReply(const std::string& Line) { return !Line.empty() && Line[0] == '+'; }

void Pop3ExtractNumbers(const std::string& S, std::int32_t& First, std::int32_t& Second) {
  std::size_t Pos = 0;
  while (Pos < S.size() && !IsDigit(S[Pos])) ++Pos;
  First = 0;
  Second = 0;
  if (Pos == S.size()) return;
  const std::int32_t A = ParseDigits(S, Pos);
  while (Pos < S.size() && (S[Pos] == '\t' || S[Pos] == '\n' || S[Pos] == '\r' || S[Pos] == ' ')) ++Pos;
  if (Pos == S.size()) return;  // a single number is discarded
  First = A;
  // Text that is no number gives 0 here: "3 abc" yields 3 and 0.
  Second = ParseDigits(S, Pos);
}

void Pop3ExtractUidl(const std::string& S, std::int32_t& Number, std::string& Uidl) {
  std::size_t Pos = 0;
  while (Pos < S.size() && !IsDigit(S[Pos])) ++Pos;
  // In a line without digits Pos is already at the end, so Number becomes 0 and Uidl empty.
  Number = ParseDigits(S, Pos);
  while (Pos < S.size() && (S[Pos] == '\t' || S[Pos] == ' ')) ++Pos;
  const std::size_t From = Pos;
  while (Pos < S.size() && S[Pos] >= 33 && S[Pos] <= 126) ++Pos;
  Uidl = S.substr(From, Pos - From);
}

std::string Pop3Trim(const std::string& S) {
  std::size_t First = 0, Last = S.size();
  while (First < Last && IsBlank(S[First])) ++First;
  while (Last > First && IsBlank(S[Last - 1])) --Last;
  return S.substr(First, Last - First);
}

bool Pop3CapabilityListed(const std::vector<std::string>& Capabilities, const std::string& Name) {
  for (const std::string& Line : Capabilities) {
    // The capability's name is the line's first word.
    const std::string_view Word = std::string_view(Line).substr(0, Line.find_first_of(" \t"));
    if (Platform::SameAsciiText(Word, Name)) return true;
  }
  return false;
}
