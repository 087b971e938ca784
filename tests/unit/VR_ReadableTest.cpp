/*
 * Turns raw mail messages and HTML into the text a reader sees and compares it with the expected
 * wording. Whole messages go through ReadableMessage, which decodes headers, transfer encoding and
 * charset, picks the text to show and lists the remaining parts under it. HtmlToText and
 * UnlabelledLines are also tested alone. Results are converted to UTF-8 first, so both sides
 * compare as plain byte strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "mail/VR_Readable.h"
#include "mail/VR_Unicode.h"

namespace {

std::string Utf8(const std::u16string& S) { return VR_Unicode::UnicodeToUtf8(S); }

TEST(VR_ReadableTest, SinglePartByItsOwnEncodingAndCharset) {
  // The two encoded words of the folded subject join without the white space between them; the
  // space in the result comes from the "_". In the body a lone LF becomes CR LF, and the control
  // byte 01 becomes U+FFFD.
  const std::string Text =
      "Subject: =?utf-8?B?0J/RgNC40LLQtdGC?=\r\n"
      "  =?utf-8?Q?_=D0=BC=D0=B8=D1=80?=\r\n"
      "Content-Type: text/plain; charset=koi8-r\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "=F0=D2=C9=D7=C5=D4\n=CD=C9=D2\x01";
  EXPECT_EQ(Utf8(VR_Readable::ReadableMessage(Text)),
            "Subject: Привет мир\r\nContent-Type: text/plain; charset=koi8-r\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n\r\nПривет\r\nмир\xEF\xBF\xBD");
  // No charset: the unlabelled text rule.
  EXPECT_EQ(Utf8(VR_Readable::ReadableMessage("Subject: x\r\n\r\n\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0\r\n")),
            "Subject: x\r\n\r\nПривет мир\r\n");
}

TEST(VR_ReadableTest, MultipartShowsTheFirstTextThenTheOtherParts) {
  const std::string Alternative =
      "Subject: s\r\n"
      "Content-Type: multipart/mixed; boundary=m\r\n"
      "\r\n"
      "--m\r\n"
      "Content-Type: multipart/alternative; boundary=a\r\n"
      "\r\n"
      "--a\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "0J/RgNC40LLQtdGCCg==\r\n"
      "--a\r\n"
      "Content-Type: text/html; charset=utf-8\r\n"
      "\r\n"
      "<b>x</b>\r\n"
      "--a--\r\n"
      "--m\r\n"
      "Content-Type: application/pdf\r\n"
      "Content-Disposition: attachment; filename*=utf-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.pdf\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "JVBERg==\r\n"
      "--m--\r\n";
  // The sizes are those of the decoded parts: the PDF's 8 base64 characters hold 4 bytes. The HTML
  // alternative was not shown, so it is listed like an attachment.
  EXPECT_EQ(Utf8(VR_Readable::ReadableMessage(Alternative)),
            "Subject: s\r\nContent-Type: multipart/mixed; boundary=m\r\n\r\n"
            "Привет\r\n\r\ntext/html, 8 байт\r\nОтчёт.pdf, application/pdf, 4 байт\r\n");
  // Without a text/plain part the HTML part is the text.
  const std::string HtmlOnly =
      "Content-Type: multipart/mixed; boundary=m\r\n\r\n"
      "--m\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\nattached\r\n"
      "--m\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p><p>two</p>\r\n--m--\r\n";
  // The text/plain part comes first but is marked as an attachment, so it is listed and not taken
  // as the text.
  EXPECT_EQ(Utf8(VR_Readable::ReadableMessage(HtmlOnly)),
            "Content-Type: multipart/mixed; boundary=m\r\n\r\nПривет\r\ntwo\r\n\r\na.txt, text/plain, 8 байт\r\n");
}

TEST(VR_ReadableTest, HtmlAsPlainText) {
  // An unknown entity stays as written, while character number 0 becomes U+FFFD. Script, style and
  // comments leave nothing behind, and a tag cut off at the end is dropped with the space before
  // it.
  const struct {
    const char16_t* In;
    const char16_t* Out;
  } Cases[] = {
      {u"<html><head><title>T</title><style>p {x}</style></head><body><p>One  two\r\nthree</p>"
       u"<div>Four<br>five</div><script>if (a < b) {}</script></body></html>",
       u"T\r\nOne two three\r\nFour\r\nfive"},
      {u"a &amp; b &lt;c&gt; &#1055;&#x440; &laquo;x&raquo; &nbsp;&bogus; &#0;", u"a & b <c> Пр «x» \u00A0&bogus; \uFFFD"},
      {u"<!-- <p>hidden</p> -->shown <B>bold</B><BR/>next", u"shown bold\r\nnext"},
      {u"unclosed <b", u"unclosed"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(Utf8(C.In));
    EXPECT_EQ(Utf8(VR_Readable::HtmlToText(C.In)), Utf8(C.Out));
  }
}

TEST(VR_ReadableTest, LinesJudgedEachOnItsOwn) {
  // The same word in windows-1251 and then in KOI8-R. One charset chosen for the whole text would
  // garble one of the two lines.
  EXPECT_EQ(Utf8(VR_Readable::UnlabelledLines("\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\nplain")),
            "Привет\r\nПривет\r\nplain");
}

}  // namespace
