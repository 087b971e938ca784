// VR_Readable: the automatic view of a message.
#include "mail/VR_Readable.h"

#include <cstdint>
#include <string>

#include "mail/VR_Detect.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_Unicode.h"
#include "platform/AsciiCase.h"

namespace VR_Readable {

namespace {

using VR_MimeWalk::TMimePart;

// Line ends as CR LF, controls (but tab and form feed) as U+FFFD.
std::u16string ShownText(std::u16string_view In) {
  // A CR LF pair, a lone CR and a lone LF each become one CR LF. The CR branch steps over the LF
  // of a pair; otherwise the pair would give two line ends.
  std::u16string Out;
  Out.reserve(In.size() + In.size() / 32);
  for (std::size_t I = 0; I < In.size(); ++I) {
    const char16_t C = In[I];
    if (C == u'\r') {
      Out += u"\r\n";
      if (I + 1 < In.size() && In[I + 1] == u'\n') ++I;
    } else if (C == u'\n') {
      Out += u"\r\n";
    } else if ((C < 0x20 && C != u'\t' && C != u'\f') || C == 0x7F) {
      Out += VR_Unicode::Replacement;
    } else {
      Out += C;
    }
  }
  return Out;
}

// Widens character by character, which is right for ASCII text such as the digits of a number.
std::u16string Ascii(std::string_view S) { return std::u16string(S.begin(), S.end()); }

bool IsAttachment(const TMimePart& P) { return P.Disposition == "attachment"; }

// Name must be in small letters, since just Tag is lowered. The character after the name may be
// neither letter nor digit, so "p" matches "P class=x" and "p/" but not "pre".
bool StartsWithName(std::u16string_view Tag, std::u16string_view Name) {
  if (Tag.size() < Name.size()) return false;
  for (std::size_t I = 0; I < Name.size(); ++I)
    if (Platform::AsciiLower(Tag[I]) != Name[I]) return false;
  return Tag.size() == Name.size() || !((Tag[Name.size()] >= u'a' && Tag[Name.size()] <= u'z') ||
                                        (Tag[Name.size()] >= u'A' && Tag[Name.size()] <= u'Z') ||
                                        (Tag[Name.size()] >= u'0' && Tag[Name.size()] <= u'9'));
}

void AppendCode(std::u16string& Out, std::uint32_t U) {
  // Zero, surrogates and values beyond Unicode become U+FFFD, so a numeric reference cannot put
  // half a pair into the text.
  if (U == 0 || U > 0x10FFFF || (U >= 0xD800 && U <= 0xDFFF)) U = VR_Unicode::Replacement;
  if (U >= 0x10000) {
    // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
    U -= 0x10000;
    Out += static_cast<char16_t>(0xD800 + (U >> 10));
    Out += static_cast<char16_t>(0xDC00 + (U & 0x3FF));
  } else {
    Out += static_cast<char16_t>(U);
  }
}

// A character reference at Html[I] ("&...;"): appends it and returns its
// length, or 0 when there is none.
std::size_t Reference(std::u16string_view Html, std::size_t I, std::u16string& Out) {
  const std::size_t Semi = Html.find(u';', I);
  // At most nine characters may stand between "&" and ";", so a distant semicolon does not turn
  // plain text into a reference. "&;" is refused too, which makes Name[0] below valid.
  if (Semi == std::u16string_view::npos || Semi - I > 10 || Semi == I + 1) return 0;
  const std::u16string_view Name = Html.substr(I + 1, Semi - I - 1);
  if (Name[0] == u'#') {
    std::uint32_t V = 0;
    const bool HexForm = Name.size() > 1 && (Name[1] == u'x' || Name[1] == u'X');
    const std::size_t From = HexForm ? 2 : 1;
    if (From >= Name.size()) return 0;
    for (std::size_t K = From; K < Name.size(); ++K) {
      const char16_t C = Name[K];
      int D = -1;
      if (C >= u'0' && C <= u'9') D = C - u'0';
      else if (HexForm && C >= u'a' && C <= u'f') D = C - u'a' + 10;
      else if (HexForm && C >= u'A' && C <= u'F') D = C - u'A' + 10;
      if (D < 0) return 0;
      V = V * (HexForm ? 16 : 10) + static_cast<std::uint32_t>(D);
      // Holding V just above the limit keeps the next multiplication within 32 bits, however many
      // digits follow; AppendCode then turns it into U+FFFD.
      if (V > 0x10FFFF) V = 0x110000;
    }
    AppendCode(Out, V);
    return Semi - I + 1;
  }
  static const struct {
    std::u16string_view Name;
    char16_t Char;
  } Named[] = {{u"amp", u'&'},         {u"lt", u'<'},         {u"gt", u'>'},          {u"quot", u'"'},
               {u"apos", u'\''},       {u"nbsp", u'\u00A0'},  {u"laquo", u'\u00AB'},  {u"raquo", u'\u00BB'},
               {u"mdash", u'\u2014'},  {u"ndash", u'\u2013'}, {u"hellip", u'\u2026'}, {u"copy", u'\u00A9'},
               {u"reg", u'\u00AE'},    {u"euro", u'\u20AC'},  {u"bull", u'\u2022'},   {u"ldquo", u'\u201C'},
               {u"rdquo", u'\u201D'},  {u"bdquo", u'\u201E'}, {u"lsquo", u'\u2018'},  {u"rsquo", u'\u2019'},
               {u"numero", u'\u2116'}, {u"deg", u'\u00B0'},   {u"times", u'\u00D7'}};
  // Names are compared with letter case, so "&AMP;" is not found. On a return of 0 nothing has
  // been added to Out, and the caller puts out the "&" as text.
  for (const auto& N : Named)
    if (N.Name == Name) {
      Out += N.Char;
      return Semi - I + 1;
    }
  return 0;
}

}  // namespace

std::u16string PartText(const TMimePart& Part) {
  // The order matters: the transfer encoding gives back the bytes, the charset turns them into
  // characters, and line ends and controls are judged on those characters.
  const std::string Bytes = Part.DecodedBody();
  const unsigned CodePage = VR_Unicode::CodePageOfCharSet(Part.CharSet());
  return ShownText(VR_Unicode::BytesToUnicode(Bytes, CodePage));
}

std::u16string HtmlToText(std::u16string_view Html) {
  static constexpr std::u16string_view Blocks[] = {u"br", u"p",  u"div", u"tr", u"li",    u"h1",         u"h2",
                                                   u"h3", u"h4", u"h5",  u"h6", u"table", u"blockquote", u"ul",
                                                   u"ol", u"hr", u"pre", u"dt", u"dd",    u"title"};
  // Scans Html once from left to right. Resolved references go straight to Out and are not scanned
  // again, so "&lt;b&gt;" shows as "<b>" and is not taken for a tag.
  std::u16string Out;
  bool Space = false;  // white space seen since the last character put out
  // A block starts and ends a line; each <br> ends one, empty or not.
  auto Break = [&Out, &Space](bool LineBreak) {
    while (!Out.empty() && Out.back() == u' ') Out.pop_back();
    const bool AtLineStart = Out.empty() || Out.back() == u'\n';
    // "a<br><br>b" keeps its empty line, while "a</p><p>b" gets one line end, because the second
    // block finds itself at a line start. Nothing is put out before the first text.
    if (LineBreak ? !Out.empty() : !AtLineStart) Out += u"\r\n";
    Space = false;
  };
  std::size_t I = 0;
  while (I < Html.size()) {
    const char16_t C = Html[I];
    if (C == u'<') {
      // Checked ahead of the search for ">", as a comment may contain that character. A comment
      // that is not closed takes the rest of the text with it.
      if (Html.substr(I, 4) == u"<!--") {
        const std::size_t Close = Html.find(u"-->", I + 4);
        I = Close == std::u16string_view::npos ? Html.size() : Close + 3;
        continue;
      }
      const std::size_t End = Html.find(u'>', I);
      if (End == std::u16string_view::npos) break;
      std::u16string_view Tag = Html.substr(I + 1, End - I - 1);
      I = End + 1;
      const bool Closing = !Tag.empty() && Tag[0] == u'/';
      if (Closing) Tag.remove_prefix(1);
      // The content of these two is no text and may contain "<" and ">", so it is skipped up to
      // the matching closing tag, found in any letter case. Without one the rest is dropped.
      if (!Closing && (StartsWithName(Tag, u"script") || StartsWithName(Tag, u"style"))) {
        const std::u16string_view Name = StartsWithName(Tag, u"script") ? u"</script" : u"</style";
        std::size_t K = I;
        for (; K < Html.size(); ++K)
          if (Html[K] == u'<' && StartsWithName(Html.substr(K + 1), Name.substr(1))) break;
        const std::size_t Close = K < Html.size() ? Html.find(u'>', K) : std::u16string_view::npos;
        I = Close == std::u16string_view::npos ? Html.size() : Close + 1;
        continue;
      }
      for (const std::u16string_view B : Blocks)
        if (StartsWithName(Tag, B)) {
          // A closing tag has lost its slash by now, so it breaks the line just like the opening
          // one.
          Break(B == u"br");
          break;
        }
      continue;
    }
    if (C == u' ' || C == u'\t' || C == u'\r' || C == u'\n') {
      // White space is just noted here and put out as one space before the next character. Runs
      // thus collapse, and none is left at the start of a line. A no-break space is not in this
      // test and survives.
      Space = true;
      ++I;
      continue;
    }
    if (Space && !Out.empty() && Out.back() != u'\n') Out += u' ';
    Space = false;
    if (C == u'&') {
      if (const std::size_t N = Reference(Html, I, Out)) {
        I += N;
        continue;
      }
    }
    Out += C;
    ++I;
  }
  while (!Out.empty() && (Out.back() == u' ' || Out.back() == u'\n' || Out.back() == u'\r')) Out.pop_back();
  return Out;
}

// Each piece includes its LF, so the line ends go through the conversion with their line. End is
// beyond Line in every round, and a last line without LF ends at the end of Bytes.
std::u16string UnlabelledLines(std::string_view Bytes) {
  std::u16string Out;
  std::size_t Line = 0;
  while (Line < Bytes.size()) {
    std::size_t End = Bytes.find('\n', Line);
    End = End == std::string_view::npos ? Bytes.size() : End + 1;
    Out += VR_Detect::UnlabelledToUnicode(Bytes.substr(Line, End - Line));
    Line = End;
  }
  return Out;
}

// DecodedSize comes from the caller; a part "a.txt" with the body "QUJD" in base64 is listed as
// "a.txt, text/plain, 3 байт".
std::u16string PartLine(const TMimePart& Part, std::size_t DecodedSize) {
  std::u16string Line;
  if (!Part.FileName.empty()) Line += Part.FileName + u", ";
  Line += Ascii(Part.Type) + u", " + Ascii(std::to_string(DecodedSize)) + u" байт";
  return Line;
}

std::u16string ReadableMessage(std::string_view Text) {
  std::u16string Out = VR_HeaderText::DecodedHeaderBlock(Text);
  Out += u"\r\n\r\n";
  const TMimePart Root = VR_MimeWalk::WalkMessage(Text);
  // A message of one part is shown whatever its type or disposition; the choice among leaves below
  // is for multiparts.
  if (Root.Parts.empty()) {
    const std::u16string Body = PartText(Root);
    return Out + (Root.Type == "text/html" ? HtmlToText(Body) : Body);
  }
  // The list points into Root, which therefore has to live as long as Leaves and Shown are used.
  const std::vector<const TMimePart*> Leaves = VR_MimeWalk::Leaves(Root);
  const TMimePart* Shown = nullptr;
  for (const TMimePart* L : Leaves)
    if (L->Type == "text/plain" && !IsAttachment(*L)) {
      Shown = L;
      break;
    }
  // HTML is looked for after all leaves have been tried for plain text, so a text/plain leaf wins
  // even if it comes later.
  if (!Shown)
    for (const TMimePart* L : Leaves)
      if (L->Type == "text/html" && !IsAttachment(*L)) {
        Shown = L;
        break;
      }
  if (Shown) Out += Shown->Type == "text/html" ? HtmlToText(PartText(*Shown)) : PartText(*Shown);
  bool First = true;
  for (const TMimePart* L : Leaves) {
    // Compared by address, so another part with the same content is still listed. When no leaf
    // could be shown, Shown is null and every leaf is listed.
    if (L == Shown) continue;
    if (First) {
      // The list of the other parts after an empty line.
      while (Out.size() >= 2 && Out.compare(Out.size() - 2, 2, u"\r\n") == 0) Out.resize(Out.size() - 2);
      // The line ends at the end of the text were taken off just before, so exactly one empty line
      // separates the list, however the text ended.
      Out += u"\r\n\r\n";
      First = false;
    }
    Out += PartLine(*L, L->DecodedBody().size()) + u"\r\n";
  }
  return Out;
}

}  // namespace VR_Readable
