/*
 * Checks the conversion of texts between the three code pages whose letters fill CharSetTable, and
 * the cursor shown meanwhile. The rows are first compared with bytes that the system's own
 * encoders give through a pipe. The conversion is then held against worked examples, a reference
 * implementation over all 256 bytes, and round trips of the letters. Outside Windows the cursor
 * changes are read from a record, which has to be cleared right before the call under test; on
 * Windows only the current cursor is looked at.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mail/VR_CharSet.h"
#include "platform/Cursor.h"
#include "reference/MimeReference.h"
#ifndef _WIN32
#include "platform/native/CursorRecord.h"
#endif

using namespace std::string_literals;
using VR_CharSet::ConvertCharSet;

namespace {

// Each byte's value equals its position, so the place of a mismatch tells which byte was converted
// differently.
std::string AllBytes() {
  std::string S(256, '\0');
  for (int B = 0; B < 256; ++B) S[static_cast<std::size_t>(B)] = static_cast<char>(B);
  return S;
}

// Gives the command's standard output, or an empty text if it could not be started or ended with a
// non-zero status. Output of a failed command is dropped, so callers need to check only the text.
std::string Run(const std::string& Command) {
#ifdef _WIN32
  // The binary mode matters: in text mode Windows would translate line ends in the encoded bytes.
  FILE* P = _popen(Command.c_str(), "rb");
#else
  FILE* P = popen(Command.c_str(), "r");
#endif
  if (!P) return std::string();
  std::string Out;
  char Buffer[256];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0;) Out.append(Buffer, N);
#ifdef _WIN32
  const int Status = _pclose(P);
#else
  const int Status = pclose(P);
#endif
  return Status == 0 ? Out : std::string();
}

// The 64 letters А..Я, а..я (U+0410..U+044F) in code page Name, as the
// system's Python codecs or, failing that, its iconv encode them. Empty if
// neither can be run.
std::string LettersFromTheSystem(const std::string& PythonName, const std::string& IconvName) {
  // A single-byte code page gives one byte for each of the 64 letters, so a length of 64 is the
  // sign that the encoder worked.
  std::string Out = Run("python3 -c \"import sys; sys.stdout.buffer.write(''.join(map(chr, range(0x410, 0x450)))"
                        ".encode(sys.argv[1]))\" " + PythonName);
  if (Out.size() == 64) return Out;
  // U+0410..U+044F take two bytes in UTF-8: for U+0410 the upper bits give 0xC0 | 0x10 = D0 and
  // the lower six give 0x80 | 0x10 = 90.
  std::string Utf8;
  for (int U = 0x410; U < 0x450; ++U) {
    Utf8 += static_cast<char>(0xC0 | (U >> 6));
    Utf8 += static_cast<char>(0x80 | (U & 0x3F));
  }
  // Octal escapes keep the command line plain ASCII: D0 90 is passed as \320\220 and printf turns
  // it back into bytes. The cast to unsigned char keeps a negative char from printing as a long
  // octal number.
  std::string Octal;
  for (const char C : Utf8) {
    char Esc[8];
    std::snprintf(Esc, sizeof Esc, "\\%03o", static_cast<unsigned char>(C));
    Octal += Esc;
  }
  Out = Run("printf '" + Octal + "' | iconv -f UTF-8 -t " + IconvName);
  return Out.size() == 64 ? Out : std::string();
}

}  // namespace

TEST(CharSetTable, RowsAreTheSystemsCodePages) {
  const struct {
    int Row;
    const char *Python, *Iconv;
  } Pages[] = {{0, "cp866", "CP866"}, {1, "cp1251", "CP1251"}, {2, "koi8_r", "KOI8-R"}};
  for (const auto& Page : Pages) {
    const std::string Expected = LettersFromTheSystem(Page.Python, Page.Iconv);
    if (Expected.empty()) {
#ifdef _WIN32
      GTEST_SKIP() << "neither python3 nor iconv can be run here; the native run compares the rows";
#else
      FAIL() << "neither python3 nor iconv could encode " << Page.Python;
#endif
    }
    const auto& Row = VR_CharSet::CharSetTable[static_cast<std::size_t>(Page.Row)];
    EXPECT_EQ(std::string(Row.begin(), Row.end()), Expected) << Page.Python;
  }
}

// A row holds only А..Я and а..я, so a byte outside the source row passes unchanged even if it is
// a letter there. Ё is F0 in row 0 and stays F0, although row 1 reads that byte as р.
TEST(ConvertCharSet, Cases) {
  const struct {
    std::string In;
    int From, To;
    std::string Out;
  } Cases[] = {
      {"\xF0\xD2\xC9\xD7\xC5\xD4", 2, 1, "\xCF\xF0\xE8\xE2\xE5\xF2"},  // Привет
      {"\x80\xE0\xF0", 0, 1, "\xC0\xF0\xF0"},                          // А р, Ё stays
      {"\xB3\x80\xA3", 2, 1, "\xB3\x80\xA3"},                          // Ё, pseudographics, ё
      {"\xC0\xFF\xA8", 1, 2, "\xE1\xD1\xA8"},                          // А я, Ё stays
      {"\xCF\xF0\xE8\xE2\xE5\xF2", 1, 0, "\x8F\xE0\xA8\xA2\xA5\xE2"},
      {"Hi,\r\n\t\0!"s, 2, 0, "Hi,\r\n\t\0!"s},                       // ASCII never changes
      {"", 0, 1, ""},
  };
  for (const auto& C : Cases) EXPECT_EQ(ConvertCharSet(C.In, C.From, C.To), C.Out) << C.From << "->" << C.To;
}

TEST(ConvertCharSet, EveryByteOfEveryPairAsTheColumnSearchGives) {
  const std::string All = AllBytes();
  for (int From = 0; From < 3; ++From) {
    for (int To = 0; To < 3; ++To) {
      const std::string Out = ConvertCharSet(All, From, To);
      EXPECT_EQ(Out, Reference::ConvertCharSet(All, From, To)) << From << "->" << To;
      if (From == To) {
        EXPECT_EQ(Out, All);
      }
    }
  }
  // Letters go back and forth unchanged.
  for (int From = 0; From < 3; ++From) {
    // Only the letters are sure to survive the way back. Byte C0 is no letter in row 0, so it
    // stays C0 on the way to row 1, where it is А, and would return as 80.
    const auto& Row = VR_CharSet::CharSetTable[static_cast<std::size_t>(From)];
    const std::string Letters(Row.begin(), Row.end());
    for (int To = 0; To < 3; ++To) EXPECT_EQ(ConvertCharSet(ConvertCharSet(Letters, From, To), To, From), Letters);
  }
}

TEST(ConvertCharSet, Cursor) {
  using Platform::TCursorShape;
  const std::string All = AllBytes();
#ifndef _WIN32
  // No conversion: the text as it is, and the cursor is not touched.
  Platform::ClearCursorRecord();
  EXPECT_EQ(ConvertCharSet(All, -1, 1), All);
  EXPECT_TRUE(Platform::CursorRecord().empty());
  // An empty text still shows the hourglass, and the default cursor follows
  // even if the caller had set the hourglass itself.
  Platform::SetScreenCursor(TCursorShape::Hourglass);
  // Cleared after the cursor is set, so that the test's own hourglass does not count among the
  // recorded changes.
  Platform::ClearCursorRecord();
  EXPECT_EQ(ConvertCharSet("", 2, 1), "");
  const std::vector<TCursorShape> Expected = {TCursorShape::Hourglass, TCursorShape::Default};
  EXPECT_EQ(Platform::CursorRecord(), Expected);
#else
  // With the hourglass set beforehand, a call that touched the cursor would leave the default one,
  // so the check after the unconverted text can tell the difference.
  Platform::SetScreenCursor(TCursorShape::Hourglass);
  EXPECT_EQ(ConvertCharSet(All, -1, 1), All);
  EXPECT_EQ(Platform::ScreenCursor(), TCursorShape::Hourglass);
  EXPECT_EQ(ConvertCharSet("", 2, 1), "");
#endif
  EXPECT_EQ(Platform::ScreenCursor(), TCursorShape::Default);
}

TEST(ConvertCharSet, UnknownIdentifiersAreRefused) {
  // -1 is accepted only as the source: {0, -1} is refused, and so is {-1, 7}, where nothing would
  // be converted but the target is still checked.
  for (const auto& [From, To] : std::vector<std::pair<int, int>>{{3, 1}, {-2, 1}, {0, -1}, {1, 3}, {-1, 7}})
    EXPECT_THROW(ConvertCharSet("x", From, To), std::invalid_argument) << From << "->" << To;
}

// What the program shows: known identifiers convert into Windows-1251, any
// other shows the text as -1 does, without touching the cursor.
TEST(ShownText, KnownIdentifiersConvertOthersShowTheTextAsReceived) {
  const std::string Koi = "\xF0\xD2\xC9\xD7\xC5\xD4";  // Привет in KOI8-R
  const std::string All = AllBytes();
  for (int CharSet : {-1, 0, 1, 2}) {
    EXPECT_EQ(VR_CharSet::ShownCharSet(CharSet), CharSet);
    EXPECT_EQ(VR_CharSet::ShownText(All, CharSet), ConvertCharSet(All, CharSet, 1)) << CharSet;
  }
  EXPECT_EQ(VR_CharSet::ShownText(Koi, 2), "\xCF\xF0\xE8\xE2\xE5\xF2");
  // The values next to the known range and the two ends of int all have to become -1; passed to
  // ConvertCharSet as they are, they would count as unknown identifiers.
  for (int CharSet : {3, 4, -2, 1000, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(VR_CharSet::ShownCharSet(CharSet), -1) << CharSet;
#ifndef _WIN32
    Platform::ClearCursorRecord();
    EXPECT_EQ(VR_CharSet::ShownText(All, CharSet), All) << CharSet;
    EXPECT_TRUE(Platform::CursorRecord().empty()) << CharSet;
#else
    EXPECT_EQ(VR_CharSet::ShownText(All, CharSet), All) << CharSet;
#endif
  }
}
