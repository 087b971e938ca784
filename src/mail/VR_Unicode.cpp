// VR_Unicode: charset names, UTF-8 both ways, the conversion by code page.
#include "mail/VR_Unicode.h"

#include <cstdint>

#include "mail/VR_Detect.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

namespace VR_Unicode {

namespace {

// One spelling of a charset and its code page. Name must be in small letters and without "*",
// because CodePageOfCharSet lowers the name it is given and cuts it at a star before comparing.
struct TAlias {
  std::string_view Name;
  unsigned CodePage;
};

// Names in small letters.
// clang-format off
constexpr TAlias Aliases[] = {
    {"utf-8", CodePageUtf8}, {"utf8", CodePageUtf8}, {"unicode-1-1-utf-8", CodePageUtf8},
    {"us-ascii", CodePageAscii}, {"ascii", CodePageAscii}, {"ansi_x3.4-1968", CodePageAscii},
    {"iso646-us", CodePageAscii}, {"us", CodePageAscii}, {"cp367", CodePageAscii}, {"csascii", CodePageAscii},
    {"koi8-r", 20866}, {"koi8r", 20866}, {"cskoi8r", 20866}, {"koi8", 20866},
    {"koi8-u", 21866}, {"koi8u", 21866}, {"koi8-ru", 21866},
    {"windows-1251", 1251}, {"cp1251", 1251}, {"win-1251", 1251}, {"x-cp1251", 1251}, {"cp-1251", 1251},
    {"win1251", 1251},
    {"ibm866", 866}, {"cp866", 866}, {"866", 866}, {"csibm866", 866}, {"dos-866", 866},
    {"iso-8859-5", 28595}, {"iso_8859-5", 28595}, {"iso8859-5", 28595}, {"iso_8859-5:1988", 28595},
    {"cyrillic", 28595}, {"csisolatincyrillic", 28595}, {"iso-ir-144", 28595},
    {"iso-8859-1", 28591}, {"iso_8859-1", 28591}, {"iso8859-1", 28591}, {"latin1", 28591}, {"l1", 28591},
    {"cp819", 28591}, {"ibm819", 28591}, {"csisolatin1", 28591}, {"iso_8859-1:1987", 28591},
    {"windows-1252", 1252}, {"cp1252", 1252}, {"x-cp1252", 1252},
    {"iso-8859-2", 28592}, {"iso_8859-2", 28592}, {"iso8859-2", 28592}, {"latin2", 28592}, {"l2", 28592},
    {"csisolatin2", 28592}, {"iso_8859-2:1987", 28592},
    {"windows-1250", 1250}, {"cp1250", 1250}, {"x-cp1250", 1250},
    {"iso-8859-15", 28605}, {"iso_8859-15", 28605}, {"iso8859-15", 28605}, {"latin-9", 28605},
};
// clang-format on

void PutUtf8(std::string& Out, std::uint32_t U) {
  // U must be a code point up to 0x10FFFF and no surrogate, which UnicodeToUtf8 sees to. For
  // example U+20AC takes the three-byte form and gives E2 82 AC.
  if (U < 0x80) {
    Out += static_cast<char>(U);
  } else if (U < 0x800) {
    Out += static_cast<char>(0xC0 | (U >> 6));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  } else if (U < 0x10000) {
    Out += static_cast<char>(0xE0 | (U >> 12));
    Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (U >> 18));
    Out += static_cast<char>(0x80 | ((U >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((U >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (U & 0x3F));
  }
}

// The length of the well-formed sequence at Bytes[I], or 0 when the
// sequence there is ill-formed; Bad is then the number of bytes that one
// U+FFFD stands for (the longest start of a valid sequence, at least one).
std::size_t Sequence(std::string_view Bytes, std::size_t I, std::uint32_t& Code, std::size_t& Bad) {
  // Bytes are read as unsigned, since char may be signed and the range checks below would then
  // fail from 0x80 up.
  const auto B = [&](std::size_t K) { return static_cast<unsigned char>(Bytes[K]); };
  const unsigned char C = B(I);
  Bad = 1;
  if (C < 0x80) {
    Code = C;
    return 1;
  }
  std::size_t N;
  // The range allowed for the second byte. The lead bytes E0 and F0 raise its lower end to refuse
  // overlong forms, ED and F4 lower its upper end to refuse surrogates and values above 0x10FFFF.
  unsigned char Lo = 0x80, Hi = 0xBF;
  if (C >= 0xC2 && C <= 0xDF) N = 2, Code = C & 0x1Fu;
  else if (C >= 0xE0 && C <= 0xEF) {
    N = 3, Code = C & 0x0Fu;
    if (C == 0xE0) Lo = 0xA0;
    if (C == 0xED) Hi = 0x9F;  // no surrogates
  } else if (C >= 0xF0 && C <= 0xF4) {
    N = 4, Code = C & 0x07u;
    if (C == 0xF0) Lo = 0x90;
    if (C == 0xF4) Hi = 0x8F;
  } else {
    // A stray continuation byte, C0, C1 or anything from F5 up starts no sequence; Bad stays 1.
    return 0;
  }
  for (std::size_t K = 1; K < N; ++K) {
    if (I + K >= Bytes.size()) return 0;
    const unsigned char D = B(I + K);
    if (D < Lo || D > Hi) return 0;
    // The narrower range held for the second byte alone; later ones may be anything from 80 to BF.
    Lo = 0x80, Hi = 0xBF;
    Code = (Code << 6) | (D & 0x3Fu);
    // Counts the bytes accepted so far: in E2 82 41 the third byte fails with Bad at 2, so one
    // U+FFFD stands for E2 82 and 41 is read next as "A".
    Bad = K + 1;
  }
  return N;
}

}  // namespace

unsigned CodePageOfCharSet(std::string_view Name) {
  // A charset may carry a language after a star, as in "utf-8*en"; only the part before it names
  // the charset.
  const std::size_t Star = Name.find('*');
  if (Star != std::string_view::npos) Name = Name.substr(0, Star);
  while (!Name.empty() && (Name.front() == ' ' || Name.front() == '\t' || Name.front() == '"')) Name.remove_prefix(1);
  while (!Name.empty() && (Name.back() == ' ' || Name.back() == '\t' || Name.back() == '"')) Name.remove_suffix(1);
  std::string Key(Name.size(), '\0');
  for (std::size_t I = 0; I < Name.size(); ++I) Key[I] = Platform::AsciiLower(Name[I]);
  // An empty or unlisted name matches nothing and gives CodePageUnknown, which BytesToUnicode
  // hands to the unlabelled text rule.
  for (const TAlias& A : Aliases)
    if (A.Name == Key) return A.CodePage;
  return CodePageUnknown;
}

// Stops at the first ill-formed sequence. Empty and pure ASCII input count as valid.
bool IsValidUtf8(std::string_view Bytes) {
  std::uint32_t Code;
  std::size_t Bad;
  for (std::size_t I = 0; I < Bytes.size();) {
    const std::size_t N = Sequence(Bytes, I, Code, Bad);
    if (N == 0) return false;
    I += N;
  }
  return true;
}

std::u16string Utf8ToUnicode(std::string_view Bytes) {
  std::u16string Out;
  // Enough for any input: a sequence of one to three bytes gives one unit, one of four bytes gives
  // two, and each U+FFFD uses up at least one byte.
  Out.reserve(Bytes.size());
  std::uint32_t Code;
  std::size_t Bad;
  for (std::size_t I = 0; I < Bytes.size();) {
    const std::size_t N = Sequence(Bytes, I, Code, Bad);
    if (N == 0) {
      Out += Replacement;
      // Bad is at least 1, so the loop moves on even over bytes that start nothing.
      I += Bad;
      continue;
    }
    if (Code >= 0x10000) {
      Code -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (Code >> 10));
      Out += static_cast<char16_t>(0xDC00 + (Code & 0x3FF));
    } else {
      Out += static_cast<char16_t>(Code);
    }
    I += N;
  }
  return Out;
}

std::string UnicodeToUtf8(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size() * 2);
  for (std::size_t I = 0; I < Text.size(); ++I) {
    std::uint32_t U = Text[I];
    if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 && Text[I + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The second unit is then skipped, or it
      // would be read again as a lone surrogate.
      U = 0x10000 + ((U - 0xD800) << 10) + (static_cast<std::uint32_t>(Text[I + 1]) - 0xDC00);
      ++I;
    } else if (U >= 0xD800 && U <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD and the output
      // stays well-formed.
      U = Replacement;
    }
    PutUtf8(Out, U);
  }
  return Out;
}

std::u16string BytesToUnicode(std::string_view Bytes, unsigned CodePage) {
  if (CodePage == CodePageUtf8) return Utf8ToUnicode(Bytes);
  // The ASCII label says nothing about bytes from 0x80 up, so such text is judged like text
  // without a label, as is one whose code page the platform lacks.
  if (CodePage == CodePageUnknown || CodePage == CodePageAscii || !Platform::CodePageAvailable(CodePage))
    return VR_Detect::UnlabelledToUnicode(Bytes);
  return Platform::CodePageToUnicode(CodePage, Bytes);
}

bool IsNeutralised(char16_t C) {
  // Besides the control characters these are the bidirectional embeddings, overrides and isolates,
  // which could make a text appear in another order than it is stored.
  return C < 0x20 || (C >= 0x7F && C <= 0x9F) || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

std::u16string Neutralised(std::u16string_view Text) {
  std::u16string Out(Text);
  for (char16_t& C : Out) {
    // Tab has to be tested first, as IsNeutralised covers it too. CR and LF are replaced as well,
    // so the result is a single line, with as many units as Text.
    if (C == u'\t') C = u' ';
    else if (IsNeutralised(C)) C = Replacement;
  }
  return Out;
}

}  // namespace VR_Unicode
