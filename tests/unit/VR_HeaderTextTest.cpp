/*
 * Checks how header values become readable UTF-16 text: encoded words, folded lines, raw 8-bit
 * bytes and input that cannot be decoded. The first test passes single values through
 * DecodeHeaderText. The second takes fields out of a whole message, where the field's lines have
 * to be found and joined before they are decoded.
 */
#include <gtest/gtest.h>

#include <string>

#include "mail/VR_HeaderText.h"
#include "mail/VR_Unicode.h"

using VR_HeaderText::DecodeHeaderText;

namespace {

struct TCase {
  const char* What;
  std::string In;
  std::u16string Out;
};

TEST(VR_HeaderTextTest, HeaderValues) {
  // Some rows fix an order of work. In "character split between words" the first word ends in D1
  // and the second begins with 80, the two halves of р, so the bytes have to be joined before they
  // are read as UTF-8. In the "U" word the first character is a byte count: & is 38 - 32 = 6, the
  // six letters of Привет. Unfolding removes only the line end, so a fold followed by two spaces
  // leaves both.
  const TCase Cases[] = {
      // Every charset of the list, B and Q.
      {"utf-8 B", "=?utf-8?B?0J/RgNC40LLQtdGC?=", u"Привет"},
      {"UTF-8 Q", "=?UTF-8?Q?=D0=9F=D1=80=D0=B8=D0=B2=D0=B5=D1=82?=", u"Привет"},
      {"koi8-r B", "=?koi8-r?B?8NLJ18XU?=", u"Привет"},
      {"KOI8-R q", "=?KOI8-R?q?=F0=D2=C9=D7=C5=D4?=", u"Привет"},
      {"windows-1251", "=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", u"Привет"},
      {"cp1251", "=?cp1251?Q?=CF=F0=E8=E2=E5=F2?=", u"Привет"},
      {"ibm866", "=?ibm866?Q?=8F=E0=A8=A2=A5=E2?=", u"Привет"},
      {"cp866", "=?cp866?Q?=8F=E0=A8=A2=A5=E2?=", u"Привет"},
      {"iso-8859-5", "=?iso-8859-5?Q?=BF=E0=D8=D2=D5=E2?=", u"Привет"},
      {"koi8-u", "=?koi8-u?Q?=BD=C1=CC=C9=DE_=AE?=", u"Ґалич ў"},
      {"iso-8859-1", "=?iso-8859-1?Q?caf=E9?=", u"café"},
      {"windows-1252", "=?windows-1252?Q?=80_=97?=", u"€ —"},
      {"iso-8859-2", "=?iso-8859-2?Q?=A3=F3d=BC?=", u"Łódź"},
      {"windows-1250", "=?windows-1250?Q?=A3=F3d=9F?=", u"Łódź"},
      {"us-ascii", "=?us-ascii?Q?hello_world?=", u"hello world"},
      {"language suffix", "=?utf-8*ru?Q?=D0=94=D0=B0?=", u"Да"},
      {"U word", "=?koi8-r?U?&\\-+)U\\74?=", u"Привет"},
      {"U count beyond its data", "a=?utf-8?U?5?=b", u"ab"},
      // Adjacent words and folds.
      {"space between words dropped", "=?utf-8?Q?a?= =?utf-8?Q?b?=", u"ab"},
      {"fold between words dropped", "=?utf-8?Q?a?=\r\n =?utf-8?Q?b?=", u"ab"},
      {"different charsets, space dropped", "=?koi8-r?Q?=F0?= =?windows-1251?Q?=F0?=", u"Пр"},
      {"space to plain text stays", "Re: =?utf-8?Q?a?= b", u"Re: a b"},
      {"character split between words", "=?utf-8?B?0J/R?= =?utf-8?B?gNC4?=", u"При"},
      {"word cut by a fold", "=?utf-8?B?0J/RgNC4\r\n 0LLQtdGC?=", u"Привет"},
      {"folded plain text", "Very long\r\n\tsubject\r\n  goes on", u"Very long subject  goes on"},
      {"word right after text", "Re:=?utf-8?Q?a?=", u"Re:a"},
      // What cannot be read.
      {"unknown charset read as unlabelled", "=?x-unknown?Q?=CF=F0=E8=E2=E5=F2_=EC=E8=F0?=", u"Привет мир"},
      {"invalid UTF-8", "=?utf-8?Q?a=FFb?=", u"a\uFFFDb"},
      {"malformed U word stays raw", "x =?koi8-r?U?abc?= y", u"x =?koi8-r?U?abc?= y"},
      {"unknown encoding letter stays raw", "=?utf-8?X?abc?=", u"=?utf-8?X?abc?="},
      {"space inside a word: not a word", "=?utf-8?Q?a b?=", u"=?utf-8?Q?a b?="},
      {"no end", "a=?b", u"a=?b"},
      {"empty word", "x=?utf-8?Q?" "?=y", u"xy"},
      {"zero byte", "=?utf-8?B?YQBi?=", u"a\uFFFDb"},
      {"bidi override neutralised", "=?utf-8?Q?a=E2=80=AEb?=", u"a\uFFFDb"},
      {"control characters neutralised", "a\x01" "b\tc", u"a\uFFFDb c"},
      // Raw 8-bit text, each code page.
      {"raw UTF-8", "Re: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", u"Re: Привет"},
      {"raw 1251", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", u"Привет мир"},
      {"raw KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2", u"Привет мир"},
      {"raw 866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", u"Привет мир"},
      {"raw text beside a word", "\xCF\xF0\xE8\xE2\xE5\xF2 =?utf-8?Q?=D0=94=D0=B0?=", u"Привет Да"},
      {"plain ASCII", "  Hello, world  ", u"Hello, world"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::u16string Got = DecodeHeaderText(C.In);
    // Compared as UTF-8 first, so that a failure prints readable text; the next check compares the
    // UTF-16 units themselves.
    EXPECT_EQ(VR_Unicode::UnicodeToUtf8(Got), VR_Unicode::UnicodeToUtf8(C.Out));
    EXPECT_EQ(Got, C.Out);
  }
}

TEST(VR_HeaderTextTest, FieldsOfTheHeaderBlockWithTheirContinuations) {
  // The subject spans three lines: the fold between its two encoded words vanishes and the space
  // comes from the underscore in the second, while the tab before the plain text becomes a space.
  const std::string Text =
      "Received: from x\r\n"
      "X-Subject: not this\r\n"
      "subject: =?utf-8?Q?=D0=94=D0=BB=D0=B8=D0=BD=D0=BD=D0=B0=D1=8F?=\r\n"
      "  =?utf-8?Q?_=D1=82=D0=B5=D0=BC=D0=B0?=\r\n"
      "\tand more\r\n"
      "From: a@b\r\n"
      "\r\n"
      "Date: in the body\r\n";
  // The name is matched from the start of a line and without regard to letter case, so "subject:"
  // is found and "X-Subject:" is passed over.
  EXPECT_EQ(VR_HeaderText::HeaderText(Text, "Subject:"), u"Длинная тема and more");
  EXPECT_EQ(VR_HeaderText::HeaderText(Text, "From:"), u"a@b");
  // The body is not the header block.
  EXPECT_EQ(VR_HeaderText::HeaderText(Text, "Date:"), u"");
  // A field with nothing after its name gives an empty text, the line end not included.
  EXPECT_EQ(VR_HeaderText::RawHeaderField("Subject:\r\n", "Subject:"), "");
  // Each field becomes one line with its name as received; the line end after the last field is
  // dropped.
  EXPECT_EQ(VR_HeaderText::DecodedHeaderBlock(Text),
            u"Received: from x\r\nX-Subject: not this\r\nsubject: Длинная тема and more\r\nFrom: a@b");
}

}  // namespace
