// VR_MimeWalk: fields, parameters, boundaries and the tree of parts.
#include "mail/VR_MimeWalk.h"

#include <algorithm>

#include "mail/Mime.h"
#include "mail/VR_HeaderText.h"
#include "mail/VR_Unicode.h"
#include "platform/AsciiCase.h"

namespace VR_MimeWalk {

namespace {

using Platform::AsciiLowerText;
bool IsWsp(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// The result is a view into S, so the text behind S must outlive it.
std::string_view Trim(std::string_view S) {
  while (!S.empty() && IsWsp(S.front())) S.remove_prefix(1);
  while (!S.empty() && IsWsp(S.back())) S.remove_suffix(1);
  return S;
}

// Structured field text with comments "(...)" left out (quoted strings kept
// as they are).
std::string WithoutComments(std::string_view S) {
  // Depth counts nested comments: 'text/plain (a (b) c); x="(d)"' becomes 'text/plain ; x="(d)"'.
  // A comment that is not closed drops the rest of the text.
  std::string Out;
  int Depth = 0;
  bool Quoted = false;
  for (std::size_t I = 0; I < S.size(); ++I) {
    const char C = S[I];
    if (Quoted) {
      Out += C;
      // Both characters of an escaped pair are kept, so that \" does not end the string here;
      // Segments removes the backslash later.
      if (C == '\\' && I + 1 < S.size()) Out += S[++I];
      else if (C == '"') Quoted = false;
    } else if (Depth > 0) {
      // The escaped character is skipped, so "\)" inside a comment does not close it.
      if (C == '\\') ++I;
      else if (C == '(') ++Depth;
      else if (C == ')') --Depth;
    } else if (C == '(') {
      Depth = 1;
    } else {
      if (C == '"') Quoted = true;
      Out += C;
    }
  }
  return Out;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view S) {
  std::string Out;
  for (std::size_t I = 0; I < S.size(); ++I) {
    // "%E2" gives 14 * 16 + 2 = 226. A percent sign without two hex digits after it is copied as
    // it stands, and reading goes on with the next character.
    if (S[I] == '%' && I + 2 < S.size()) {
      const int H = HexDigit(S[I + 1]), L = HexDigit(S[I + 2]);
      if (H >= 0 && L >= 0) {
        Out += static_cast<char>(H * 16 + L);
        I += 2;
        continue;
      }
    }
    Out += S[I];
  }
  return Out;
}

// One raw "name=value" segment.
struct TSegment {
  std::string Name;  // small letters, without "*n" and "*"
  int Index = -1;    // continuation number, -1 for none
  // The name ended in "*": the value holds percent escapes and, in the first segment, may begin
  // with a charset.
  bool Extended = false;
  std::string Value;
};

std::vector<TSegment> Segments(std::string_view FieldValue) {
  const std::string S = WithoutComments(FieldValue);
  std::vector<TSegment> Out;
  std::size_t I = S.find(';');
  while (I != std::string::npos && I < S.size()) {
    ++I;
    const std::size_t Eq = S.find_first_of("=;", I);
    if (Eq == std::string::npos) break;
    // A semicolon before any equals sign means a segment without a value, which is skipped.
    if (S[Eq] == ';') {
      I = Eq;
      continue;
    }
    std::string Name = AsciiLowerText(Trim(std::string_view(S).substr(I, Eq - I)));
    std::size_t J = Eq + 1;
    while (J < S.size() && IsWsp(S[J])) ++J;
    std::string Value;
    if (J < S.size() && S[J] == '"') {
      for (++J; J < S.size() && S[J] != '"'; ++J) {
        if (S[J] == '\\' && J + 1 < S.size()) ++J;
        Value += S[J];
      }
      // J is on the closing quote, so semicolons inside the quotes have been passed; anything
      // between the quote and the next semicolon is dropped.
      I = S.find(';', J);
    } else {
      const std::size_t End = S.find(';', J);
      Value = std::string(Trim(std::string_view(S).substr(J, (End == std::string::npos ? S.size() : End) - J)));
      I = End;
    }
    TSegment Seg;
    // The final star has to go before the number is looked for: "name*0*" becomes "name*0" with
    // Extended set, then "name" with Index 0.
    if (!Name.empty() && Name.back() == '*') Seg.Extended = true, Name.pop_back();
    const std::size_t Star = Name.rfind('*');
    // At most four digits are taken as a number, which keeps std::stoi within the range of int. A
    // longer one stays part of the name.
    if (Star != std::string::npos && Star + 1 < Name.size() &&
        std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(Star) + 1, Name.end(),
                    [](char C) { return C >= '0' && C <= '9'; }) &&
        Name.size() - Star - 1 <= 4) {
      Seg.Index = std::stoi(Name.substr(Star + 1));
      Name.resize(Star);
    }
    Seg.Name = std::move(Name);
    Seg.Value = std::move(Value);
    if (!Seg.Name.empty()) Out.push_back(std::move(Seg));
  }
  return Out;
}

// The result is a view into Keep, so each caller must copy what it needs before passing the same
// Keep again. The empty line that Walk cut off the header is put back for the search.
std::string_view FieldOf(std::string_view Header, std::string_view Name, std::string& Keep) {
  Keep = VR_HeaderText::RawHeaderField(std::string(Header) + "\r\n\r\n", Name);
  return Keep;
}

// Line ends of the text: CR LF or a bare LF.
std::size_t LineEnd(std::string_view S, std::size_t From) {
  const std::size_t N = S.find('\n', From);
  return N == std::string_view::npos ? S.size() : N;
}

// Whether the line S[Begin, End) (line end excluded, a CR before it
// dropped) is a delimiter of Boundary; Close is set for the closing one.
bool IsDelimiter(std::string_view Line, std::string_view Boundary, bool& Close) {
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  // The boundary is compared as a prefix; the check of Rest below then tells boundary "a" from a
  // line "--ab", where "b" is left over. Blanks after the delimiter are accepted.
  if (Line.size() < Boundary.size() + 2 || Line[0] != '-' || Line[1] != '-' ||
      Line.substr(2, Boundary.size()) != Boundary)
    return false;
  std::string_view Rest = Line.substr(2 + Boundary.size());
  Close = Rest.size() >= 2 && Rest[0] == '-' && Rest[1] == '-';
  if (Close) Rest.remove_prefix(2);
  return Rest.find_first_not_of(" \t") == std::string_view::npos;
}

// Declared ahead because Walk and SplitMultipart call each other, one level of Depth per nested
// multipart.
TMimePart Walk(std::string_view Text, int Depth, bool DigestChild);

void SplitMultipart(TMimePart& Part, std::string_view Body, std::string_view Boundary, int Depth) {
  // Each part runs from the line after one delimiter to the line end just
  // before the next; the line end before a delimiter belongs to it.
  std::size_t Line = 0;
  // Stays npos until the first delimiter, so text before it belongs to no part.
  std::size_t PartStart = std::string_view::npos;
  const bool Digest = Part.Type == "multipart/digest";
  // Line may equal the size of Body, as after a final line end: the last line is then empty and
  // the loop ends at the break below.
  while (Line <= Body.size()) {
    const std::size_t End = LineEnd(Body, Line);
    bool Close = false;
    if (IsDelimiter(Body.substr(Line, End - Line), Boundary, Close)) {
      if (PartStart != std::string_view::npos) {
        // In "--b\r\nA\r\n--b--" the part starts at 5 and the closing delimiter at 8; taking off
        // LF and CR gives end 6, so the part is "A". Comparing with PartStart keeps two adjacent
        // delimiters from giving a negative length.
        std::size_t PartEnd = Line;
        // Drop the line end before the delimiter.
        if (PartEnd > PartStart && Body[PartEnd - 1] == '\n') --PartEnd;
        if (PartEnd > PartStart && Body[PartEnd - 1] == '\r') --PartEnd;
        Part.Parts.push_back(Walk(Body.substr(PartStart, PartEnd - PartStart), Depth + 1, Digest));
      }
      // Whatever follows the closing delimiter is ignored.
      if (Close) return;
      PartStart = End < Body.size() ? End + 1 : Body.size();
    }
    if (End >= Body.size()) break;
    Line = End + 1;
  }
  // Reached without a closing delimiter: the open part takes the rest of the body, its last line
  // end included.
  if (PartStart != std::string_view::npos) Part.Parts.push_back(Walk(Body.substr(PartStart), Depth + 1, Digest));
}

TMimePart Walk(std::string_view Text, int Depth, bool DigestChild) {
  TMimePart Part;
  // The header block ends at the first empty line (a part may begin
  // with it: then it has no header).
  std::size_t BodyStart;
  if (Text.substr(0, 2) == "\r\n") {
    BodyStart = 2;
  } else if (Text.substr(0, 1) == "\n") {
    BodyStart = 1;
  } else {
    const std::size_t CrLf = Text.find("\r\n\r\n"), Lf = Text.find("\n\n");
    // The earlier of the two kinds of empty line wins, so a "\n\n" in the body does not move the
    // end of a CR LF header.
    if (CrLf != std::string_view::npos && (Lf == std::string_view::npos || CrLf < Lf)) {
      Part.Header = std::string(Text.substr(0, CrLf));
      BodyStart = CrLf + 4;
    } else if (Lf != std::string_view::npos) {
      Part.Header = std::string(Text.substr(0, Lf));
      BodyStart = Lf + 2;
    } else {
      // Without an empty line everything is header and the body is empty.
      Part.Header = std::string(Text);
      BodyStart = Text.size();
    }
  }
  std::string Keep;
  // WithoutComments returns a copy, which is why Keep can be used again for the next fields.
  const std::string ContentType = WithoutComments(FieldOf(Part.Header, "Content-Type:", Keep));
  const std::string_view Essence = Trim(std::string_view(ContentType).substr(0, ContentType.find(';')));
  const std::size_t Slash = Essence.find('/');
  // A usable type has text on both sides of the slash and no blanks or quotes; anything else falls
  // back to the default, which inside a multipart/digest is message/rfc822.
  if (Slash != std::string_view::npos && Slash > 0 && Slash + 1 < Essence.size() &&
      Essence.find_first_of(" \t\"", 0) == std::string_view::npos)
    Part.Type = AsciiLowerText(Essence);
  else Part.Type = DigestChild ? "message/rfc822" : "text/plain";
  Part.Params = ParseParams(ContentType);
  const std::string Encoding =
      AsciiLowerText(Trim(WithoutComments(FieldOf(Part.Header, "Content-Transfer-Encoding:", Keep))));
  Part.Encoding = Encoding.empty() ? "7bit" : Encoding;
  const std::string Disposition = WithoutComments(FieldOf(Part.Header, "Content-Disposition:", Keep));
  Part.Disposition = AsciiLowerText(Trim(std::string_view(Disposition).substr(0, Disposition.find(';'))));
  // Kept in a local because FindParam returns a pointer into the vector.
  const std::vector<TMimeParam> DispositionParams = ParseParams(Disposition);
  if (const TMimeParam* F = FindParam(DispositionParams, "filename")) Part.FileName = ParamText(*F);
  else if (const TMimeParam* N = FindParam(Part.Params, "name")) Part.FileName = ParamText(*N);

  const std::string_view Body = Text.substr(BodyStart);
  const TMimeParam* Boundary = FindParam(Part.Params, "boundary");
  // Depth is 0 for the message itself, so multiparts at depths 0 to 31 are split and one at depth
  // 32 is not. This bounds the recursion on hostile nesting.
  if (Part.IsMultipart() && Boundary && !Boundary->Value.empty() && Depth < MaxDepth) {
    SplitMultipart(Part, Body, Boundary->Value, Depth);
    if (!Part.Parts.empty()) return Part;
  }
  // Thanks to this change a part without Parts does not keep a multipart type, so the leaves can
  // be treated as content.
  if (Part.IsMultipart()) Part.Type = "text/plain";  // no parts to be found: one part of text
  Part.Body = std::string(Body);
  return Part;
}

void CollectLeaves(const TMimePart& P, std::vector<const TMimePart*>& Out) {
  if (P.Parts.empty()) {
    Out.push_back(&P);
    return;
  }
  for (const TMimePart& C : P.Parts) CollectLeaves(C, Out);
}

}  // namespace

// Gathers the segments of each name and joins them into one parameter, so a name occurs once in
// the result. Parts points into Segs, which must stay unchanged meanwhile.
std::vector<TMimeParam> ParseParams(std::string_view FieldValue) {
  const std::vector<TSegment> Segs = Segments(FieldValue);
  std::vector<TMimeParam> Out;
  // Names in the order of their first segment; a plain segment wins over
  // continuations of the same name only when there are none.
  std::vector<std::string> Names;
  for (const TSegment& S : Segs)
    if (std::find(Names.begin(), Names.end(), S.Name) == Names.end()) Names.push_back(S.Name);
  for (const std::string& Name : Names) {
    std::vector<const TSegment*> Parts;
    const TSegment* Plain = nullptr;
    for (const TSegment& S : Segs) {
      if (S.Name != Name) continue;
      if (S.Index >= 0) Parts.push_back(&S);
      else if (!Plain) Plain = &S;
    }
    TMimeParam P;
    P.Name = Name;
    if (Parts.empty()) {
      if (!Plain) continue;
      Parts.push_back(Plain);
    } else {
      // "t*0=ab; t*2=ef; t*1=cd" is sorted to "abcdef". If number 1 is missing, the run stops
      // after "ab". Of two segments with the same number the earlier one counts, as the stable
      // sort keeps it first.
      std::stable_sort(Parts.begin(), Parts.end(),
                       [](const TSegment* A, const TSegment* B) { return A->Index < B->Index; });
      // Only the run 0, 1, 2, ... counts.
      std::size_t Run = 0;
      while (Run < Parts.size() && Parts[Run]->Index == static_cast<int>(Run)) ++Run;
      Parts.resize(Run);
      // Continuations that lack number 0 give no run; the plain form is used if there is one, else
      // the parameter is left out.
      if (Parts.empty()) {
        if (!Plain) continue;
        Parts.push_back(Plain);
      }
    }
    for (std::size_t I = 0; I < Parts.size(); ++I) {
      const TSegment& S = *Parts[I];
      std::string_view V = S.Value;
      // The charset prefix belongs to the first segment alone; later ones hold just text, where an
      // apostrophe is an ordinary character.
      if (S.Extended && I == 0) {
        // charset'language'text
        const std::size_t Q1 = V.find('\''), Q2 = Q1 == std::string_view::npos ? Q1 : V.find('\'', Q1 + 1);
        if (Q2 != std::string_view::npos) {
          P.CharSet = std::string(V.substr(0, Q1));
          V = V.substr(Q2 + 1);
        }
      }
      // Each segment is decoded by its own mark: "n*0*=utf-8''%41; n*1=B" gives the value "AB"
      // with charset "utf-8".
      P.Value += S.Extended ? PercentDecoded(V) : std::string(V);
    }
    Out.push_back(std::move(P));
  }
  return Out;
}

// The pointer goes into Params and is valid as long as that vector is alive and unchanged. Stored
// names must already be in small letters, as only Name is lowered here.
const TMimeParam* FindParam(const std::vector<TMimeParam>& Params, std::string_view Name) {
  const std::string Key = AsciiLowerText(Name);
  for (const TMimeParam& P : Params)
    if (P.Name == Key) return &P;
  return nullptr;
}

// Value still holds bytes. With a charset they are converted and then neutralised, so controls
// hidden behind percent escapes do not reach the shown name.
std::u16string ParamText(const TMimeParam& Param) {
  if (!Param.CharSet.empty())
    return VR_Unicode::Neutralised(
        VR_Unicode::BytesToUnicode(Param.Value, VR_Unicode::CodePageOfCharSet(Param.CharSet)));
  return VR_HeaderText::DecodeHeaderText(Param.Value);
}

std::string TMimePart::CharSet() const {
  const TMimeParam* P = FindParam(Params, "charset");
  return P ? P->Value : std::string();
}

std::string TMimePart::DecodedBody() const {
  if (Encoding == "base64") {
    // Base64 yields three bytes for four characters, so a buffer as long as Body is enough; it is
    // then cut to the length the decoder returns.
    std::string Out(Body.size(), '\0');
    Out.resize(Mime::DecodeBase64(Body, Out));
    return Out;
  }
  if (Encoding == "quoted-printable") return Mime::DecodeQuotedPrintable(Body);
  return Body;
}

TMimePart WalkMessage(std::string_view Text) { return Walk(Text, 0, false); }

// The pointers go into the tree, so Root must outlive the list and not be changed. A message that
// is no multipart gives one leaf, Root itself.
std::vector<const TMimePart*> Leaves(const TMimePart& Root) {
  std::vector<const TMimePart*> Out;
  CollectLeaves(Root, Out);
  return Out;
}

}  // namespace VR_MimeWalk
