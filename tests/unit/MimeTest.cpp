#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mail/Mime.h"
#include "reference/MimeReference.h"

using namespace std::string_literals;

namespace {

std::string Base64(const std::string& Text) {
  std::string Buffer(Text.size(), '\x55');
  Buffer.resize(Mime::DecodeBase64(Text, Buffer));
  return Buffer;
}

struct Case {
  std::string In, Out;
};

std::string Printable(const std::string& S) {
  std::string R;
  for (const char C : S) {
    const auto B = static_cast<unsigned char>(C);
    if (B >= 32 && B < 127) {
      R += C;
    } else {
      char Hex[8];
      std::snprintf(Hex, sizeof Hex, "\\x%02X", B);
      R += Hex;
    }
  }
  return R;
}

// Random text over a small alphabet, so that the characters that matter to
// a decoder meet often.
std::string RandomText(std::mt19937& Rng, const std::string& Alphabet, std::size_t MaxLength) {
  std::uniform_int_distribution<std::size_t> Length(0, MaxLength), Pick(0, Alphabet.size() - 1);
  std::string S(Length(Rng), '\0');
  for (char& C : S) C = Alphabet[Pick(Rng)];
  return S;
}

}  // namespace

TEST(DecodeQuotedPrintable, Cases) {
  const std::vector<Case> Cases = {
      {"caf=E9", "caf\xE9"},
      {"caf=e9", "caf=e9"},  // lower-case digits are not an escape
      {"ab=\r\ncd", "abcd"},
      {"ab=\n\rcd", "abcd"},
      {"ab=\r\n=3D", "ab="},
      {"ab=\ncd", "abcd"},
      {"ab=\rcd", "abcd"},
      {"ab=\n\ncd", "ab\ncd"},  // only the first line end goes
      {"a=3D41", "a=41"},       // a decoded "=" is not decoded again
      {"=3D3D", "=3D"},
      {"==41", "=A"},
      {"x=", "x"},
      {"=", ""},
      {"x=A", "x=A"},
      {"=\r", "=\r"},  // "=" and one byte at the end stay
      {"=\r\n", ""},
      {"a= b", "a= b"},
      {"a =\r\nb", "a b"},  // white space before a soft break stays
      {"a_b\r\nc", "a_b\r\nc"},
      {"=00=FF", "\0\xFF"s},
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(Mime::DecodeQuotedPrintable(C.In), C.Out) << Printable(C.In);
}

TEST(DecodeQuotedPrintable, AgreesWithTheStepByStepRulesOnRandomText) {
  std::mt19937 Rng(7);
  for (int I = 0; I < 20000; ++I) {
    const std::string S = RandomText(Rng, "=3DAFaf0_ \r\n", 24);
    ASSERT_EQ(Mime::DecodeQuotedPrintable(S), Reference::DecodeQuotedPrintable(S)) << Printable(S);
  }
}

TEST(DecodeBase64, Cases) {
  const std::vector<Case> Cases = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
      {"QUJD\r\nREVG", "ABCDEF"},
      {"Q U\tJ-D", "ABC"},     // bytes outside the alphabet take no place
      {"QQ==QUI=", "AAB"},     // decoding goes on after a pad
      {"QUJDRA", "ABC"},       // a group that is not filled is ignored
      {"QU=J", "A"},           // a pad third: one byte
      {"=QUJ", ""},            // a pad first: nothing
      {"====", "\x04"},        // a pad third overrides a pad first; the pad counts as 64
      {"A=B=", "\x04\0"s},     // a pad second counts as 64 as well
      {"QQBC", "A\0B"s},       // zero bytes are written
      {"", ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(Base64(C.In), C.Out) << Printable(C.In);
}

TEST(DecodeBase64, AgreesWithTheStepByStepRulesOnRandomText) {
  std::mt19937 Rng(11);
  for (int I = 0; I < 20000; ++I) {
    const std::string S = RandomText(Rng, "QUJDa09+/==\r\n -\x80", 40);
    ASSERT_EQ(Base64(S), Reference::DecodeBase64(S)) << Printable(S);
  }
}

TEST(DecodeBase64, NeedsRoomForThreeQuartersOfTheText) {
  std::string Buffer(3, '\0');
  EXPECT_EQ(Mime::DecodeBase64("QUJDRA", Buffer), 3u);  // 6 / 4 * 3 = 3 bytes are enough
  EXPECT_EQ(Buffer, "ABC");
  EXPECT_THROW(Mime::DecodeBase64("QUJDREVG", Buffer), std::length_error);
  EXPECT_EQ(Buffer, "ABC");  // nothing written
}

TEST(UUDecodeChar, AlphabetAndValues) {
  ASSERT_EQ(Mime::UUAlphabet.size(), 64u);
  EXPECT_EQ(Mime::UUAlphabet[0], '`');
  for (int V = 1; V < 64; ++V) EXPECT_EQ(Mime::UUAlphabet[static_cast<std::size_t>(V)], static_cast<char>(32 + V));
  for (int B = 0; B < 256; ++B) {
    const char C = static_cast<char>(B);
    if (B == ' ' || B == '`') {
      EXPECT_EQ(Mime::UUDecodeChar(C), 0);
    } else if (B >= '!' && B <= '_') {
      EXPECT_EQ(Mime::UUDecodeChar(C), B - 32);
    } else {
      EXPECT_THROW(Mime::UUDecodeChar(C), Mime::UUDecodeException) << B;
    }
  }
}

TEST(UUDecodeLine, DecodesALine) {
  std::string Buffer(45, '\x55');
  EXPECT_EQ(Mime::UUDecodeLine("#86)D", Buffer), 3);
  EXPECT_EQ(Buffer, "abd" + std::string(42, '\0'));  // bits no character supplied are 0

  const std::string Full = "M5&AE('%U:6-K(&)R;W=N(&9O>\"!J=6UP<R!O=F5R('1H92!L87IY(&1O9R$A";
  EXPECT_EQ(Mime::UUDecodeLine(Full, Buffer), 45);
  EXPECT_EQ(Buffer, "The quick brown fox jumps over the lazy dog!!");
  // A full line's data are exactly the 60 characters after the count.
  EXPECT_EQ(Mime::UUDecodeLine(Full + "abc", Buffer), 45);
  EXPECT_EQ(Buffer, "The quick brown fox jumps over the lazy dog!!");

  EXPECT_EQ(Mime::UUDecodeLine("_" + Full.substr(1), Buffer), 63);  // the count as it stands
  EXPECT_EQ(Buffer, "The quick brown fox jumps over the lazy dog!!");
  EXPECT_EQ(Mime::UUDecodeLine("` ", Buffer), 0);
  EXPECT_EQ(Buffer, std::string(45, '\0'));
}

TEST(UUDecodeLine, EmptyLineWritesNothing) {
  std::string Buffer(45, '\x55');
  EXPECT_EQ(Mime::UUDecodeLine("", Buffer), 0);
  EXPECT_EQ(Buffer, std::string(45, '\x55'));
}

TEST(UUDecodeLine, FormatErrors) {
  std::string Buffer(45, '\0');
  const std::vector<std::string> Bad = {
      "M" + std::string(10, '!'),  // full count, too short
      "M" + std::string(59, '!'),
      "#86)d",                     // lower case
      "a",                         // bad count
      "#86)\x7F",
      // Beyond the 60 characters that fill the buffer, data must still be valid.
      "L" + std::string(60, '!') + "a",
  };
  for (const auto& Line : Bad) {
    try {
      Mime::UUDecodeLine(Line, Buffer);
      ADD_FAILURE() << "no error for " << Printable(Line);
    } catch (const Mime::UUDecodeException& E) {
      EXPECT_STREQ(E.what(), "UUCODE: Message format error");
    }
  }
  std::string Small(44, '\0');
  EXPECT_THROW(Mime::UUDecodeLine("#86)D", Small), std::length_error);
}

TEST(UUDecodeLine, AgreesWithTheStepByStepRulesOnRandomLines) {
  std::mt19937 Rng(13);
  std::string Buffer(45, '\0');
  for (int I = 0; I < 20000; ++I) {
    std::string S = RandomText(Rng, "!#MLZ_`  5&AE(%:Ra", 70);
    if (I % 3 == 0 && !S.empty()) S[0] = 'M';
    std::pair<int, std::string> Expected;
    bool ExpectedError = false;
    try {
      Expected = Reference::UUDecodeLine(S);
    } catch (const Reference::FormatError&) {
      ExpectedError = true;
    }
    if (ExpectedError) {
      ASSERT_THROW(Mime::UUDecodeLine(S, Buffer), Mime::UUDecodeException) << S;
      continue;
    }
    std::fill(Buffer.begin(), Buffer.end(), '\0');
    ASSERT_EQ(Mime::UUDecodeLine(S, Buffer), Expected.first) << S;
    if (!S.empty()) {
      ASSERT_EQ(Buffer, Expected.second) << S;
    }
  }
}

TEST(TrimSpaces, RemovesOnlySpaces) {
  const std::vector<Case> Cases = {
      {"", ""}, {"   ", ""}, {" a b  ", "a b"}, {"\t a \t", "\t a \t"}, {"\r\nx \n", "\r\nx \n"}, {"x", "x"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Mime::TrimSpaces(C.In), C.Out) << Printable(C.In);
}

TEST(DecodeHeader, Cases) {
  const std::vector<Case> Cases = {
      {"=?koi8-r?Q?=F0=D2?=", "\xF0\xD2"},  // "?=" inside the text moves the end
      {"=?koi8-r?B?8NLJ18XU?=", "\xF0\xD2\xC9\xD7\xC5\xD4"},
      {"=?windows-1251?q?abc_def?=", "abc def"},
      {"=?x?b?QUJD?=", "ABC"},
      {"Re: =?koi8-r?Q?=F0=D2?= =?koi8-r?Q?=C9?=", "Re: \xF0\xD2 \xC9"},  // the space stays
      {"a=?b", "a=?b"},
      {"=?koi8-r?X?abc?=", "abc"},  // unknown letter: "Q"
      {"=?koi8-r?abc?=", "c"},      // no letter: two bytes dropped anyway
      {"=?x?B?QQBC?=", "A"},        // up to the first zero byte
      {"=?x?U?#86)D?=", "abd"},
      {"=?x?U?&86)D?=", "abd"},     // count 6, cut at the zero bytes
      {"=?x?B?\?=", ""},             // empty text
      {"=?x?a?=", ""},              // W shorter than two bytes
      {"=?x?\?=", ""},
      {"  =?x?Q?_a_?=  ", " a "},   // spaces made by decoding stay
      {"\t=?x?Q?a?=\t", "\ta\t"},
      {"x=?y =?koi8-r?Q?abc?=", "xi8-r?Q?abc"},
      {"A =?a?Q?x?= B =?c?Q?y", "A x B =?c?Q?y"},  // text from an unfinished word stays
      {"=?", "=?"},
      {"=?=", "=?="},
      {"=?\?=", "=?\?="},
      {"=?x?Q?b?=c?", "bc?"},  // a "?" at the very end does not move the end
      {"=?x?Q?a?==?x?Q?b?=", "ab"},
      {"=?x?Q?a?=?=b", "a?b"},  // the end moves once, onto the next "?="
      // Words that appear only after decoding are decoded too.
      {"=?a?Q?=3D=3Fb=3FQ=3Fx=3F=3D?=", "x"},
      {"==?x?Q?=3F?=b?Q?c?=", "c"},  // the "=" before a word and a decoded "?"
      {"=?x?B?PT94P1E/YT89?=", "a"},  // "=?x?Q?a?=" in Base64
      {"", ""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(Mime::DecodeHeader(C.In), C.Out) << Printable(C.In);
    EXPECT_EQ(Reference::DecodeHeader(C.In), C.Out) << "reference: " << Printable(C.In);
  }
}

TEST(DecodeHeader, MalformedUWordRaisesTheFormatError) {
  for (const std::string Value : {"Subject: =?x?U?abc?=", "=?x?u?M!!!?=", "=?x?Q?=3D=3Fx=3FU=3Fa=3F=3D?="}) {
    try {
      Mime::DecodeHeader(Value);
      ADD_FAILURE() << "no error for " << Value;
    } catch (const Mime::UUDecodeException& E) {
      EXPECT_STREQ(E.what(), "UUCODE: Message format error");
    }
  }
}

TEST(DecodeHeader, AgreesWithTheStepByStepRulesOnRandomValues) {
  std::mt19937 Rng(17);
  const std::vector<std::string> Alphabets = {
      "=?QBUqbu_3DF ax",          // words and their pieces
      "=?QB_3DFAa ",              // no "U": few format errors
      "=?Q3DF",                   // escapes that make new words
      "=?BPT94P1E/YTe9",
  };
  for (int I = 0; I < 40000; ++I) {
    const std::string S = RandomText(Rng, Alphabets[static_cast<std::size_t>(I) % Alphabets.size()], 40);
    std::string Expected;
    bool ExpectedError = false;
    try {
      Expected = Reference::DecodeHeader(S);
    } catch (const Reference::FormatError&) {
      ExpectedError = true;
    }
    if (ExpectedError) {
      ASSERT_THROW(Mime::DecodeHeader(S), Mime::UUDecodeException) << Printable(S);
    } else {
      ASSERT_EQ(Mime::DecodeHeader(S), Expected) << Printable(S);
    }
  }
}
