/*
 * Builds a file name from a message subject, as bytes or as UTF-16. Both versions append the
 * extension, replace characters one for one, then test the part before the first dot for a device
 * name. Only the UTF-16 version limits the length.
 */
#include "app/model/VR_FileName.h"

#include "mail/VR_Unicode.h"

namespace {

// Trailing spaces are dropped and ASCII letters folded first, so "con " matches as "CON".
bool IsReservedDeviceName(std::string_view Base) {
  while (!Base.empty() && Base.back() == ' ') Base.remove_suffix(1);
  auto Upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  std::string U;
  for (char C : Base) U += Upper(C);
  if (U == "CON" || U == "PRN" || U == "AUX" || U == "NUL") return true;
  // The length test lets "COM10" through, the digit test "COM0".
  return U.size() == 4 && (U.compare(0, 3, "COM") == 0 || U.compare(0, 3, "LPT") == 0) && U[3] >= '1' && U[3] <= '9';
}

}  // namespace

std::string ProposedFileName(const std::string& Subject) {
  std::string Name = Subject + ".txt";
  for (char& C : Name) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 32) C = '_';
    switch (C) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': C = '_'; break;
      default: break;
    }
  }
  // The first dot counts, not the last: "aux.b" becomes "_aux.b.txt".
  if (IsReservedDeviceName(std::string_view(Name).substr(0, Name.find('.')))) Name = "_" + Name;
  return Name;
}

std::u16string ProposedUnicodeFileName(std::u16string_view Subject) {
  std::size_t Cut = Subject.size() < 200 ? Subject.size() : 200;
  // A pair of surrogates stays whole.
  if (Cut < Subject.size() && Cut > 0 && Subject[Cut - 1] >= 0xD800 && Subject[Cut - 1] <= 0xDBFF) --Cut;
  std::u16string Name = std::u16string(Subject.substr(0, Cut)) + u".txt";
  for (char16_t& C : Name) {
    if (C < 32 || VR_Unicode::IsNeutralised(C)) C = u'_';
    switch (C) {
      case u'"':
      case u'*':
      case u'/':
      case u':':
      case u'<':
      case u'>':
      case u'?':
      case u'\\':
      case u'|': C = u'_'; break;
      default: break;
    }
  }
  std::string Base;
  // Copying stops at the first non-ASCII character, since narrowing it could produce a false
  // match. Base is then shorter than the part before the dot, and the size test below rejects it.
  for (std::size_t I = 0; I < Name.size() && Name[I] != u'.' && Name[I] < 128; ++I) Base += static_cast<char>(Name[I]);
  const std::size_t Dot = Name.find(u'.');
  if (Base.size() == (Dot == std::u16string::npos ? Name.size() : Dot) && IsReservedDeviceName(Base))
    Name = u"_" + Name;
  return Name;
}
