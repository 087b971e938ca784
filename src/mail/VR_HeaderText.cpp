// VR_HeaderText: the tokens of a header value, their decoding and joining.
#include "mail/VR_HeaderText.h"

#include <span>
#include <vector>

#include "mail/Mime.h"
#include "mail/VR_Detect.h"
#include "mail/VR_Unicode.h"
#include "platform/AsciiCase.h"
#include "platform/CodePage.h"

namespace VR_HeaderText {

namespace {

bool IsWsp(char C) { return C == ' ' || C == '\t'; }
using Platform::AsciiLower;
using Platform::SameAsciiText;

enum class TKind { Word, Space, Raw };

struct TToken {
  TKind Kind;
  std::string Bytes;    // Raw, Space: the bytes (folds removed); Word: the decoded bytes
  std::string CharSet;  // Word: the charset name as written
};

// Longer encoded texts are not taken for words: the search for a word's end
// stays bounded however many "=?" a value holds.
constexpr std::size_t MaxWordText = 16384;

// A fold: CR LF followed by a space or a tab.
bool FoldAt(std::string_view S, std::size_t I) {
  return I + 2 < S.size() && S[I] == '\r' && S[I + 1] == '\n' && IsWsp(S[I + 2]);
}

// The decoded bytes of an encoded word's text; false when it cannot be
// decoded.
bool DecodeWordText(char Letter, const std::string& Text, std::string& Out) {
  switch (AsciiLower(Letter)) {
    case 'b': {
      Out.resize(Text.size());
      Out.resize(Mime::DecodeBase64(Text, std::span<char>(Out)));
      return true;
    }
    case 'q': {
      std::string T = Text;
      for (char& C : T)
        if (C == '_') C = ' ';
      Out = Mime::DecodeQuotedPrintable(T);
      return true;
    }
    case 'u': {
      try {
        char Buffer[Mime::UULineBytes];
        const int N = Mime::UUDecodeLine(Text, Buffer);
        // No more than the data characters carry: a count beyond them would
        // read bytes that are not there.
        const std::size_t Carried = Text.empty() ? 0 : (Text.size() - 1) * 6 / 8;
        std::size_t Take = static_cast<std::size_t>(N);
        if (Take > Mime::UULineBytes) Take = Mime::UULineBytes;
        if (Take > Carried) Take = Carried;
        Out.assign(Buffer, Take);
        return true;
      } catch (const Mime::UUDecodeException&) {
        return false;
      }
    }
    default: return false;
  }
}

// An encoded word at S[At] ("=?charset?letter?text?="): its end (just after
// "?=") and token, or 0 when there is none. Folds inside the text are
// skipped; any other white space or control byte ends the attempt.
std::size_t ParseWord(std::string_view S, std::size_t At, TToken& Token) {
  if (At + 1 >= S.size() || S[At] != '=' || S[At + 1] != '?') return 0;
  std::size_t I = At + 2;
  const std::size_t NameStart = I;
  while (I < S.size() && S[I] != '?') {
    if (static_cast<unsigned char>(S[I]) <= 32 || S[I] == 127) return 0;
    ++I;
  }
  if (I == NameStart || I + 2 >= S.size() || S[I + 2] != '?') return 0;
  const std::string_view Name = S.substr(NameStart, I - NameStart);
  const char Letter = S[I + 1];
  I += 3;
  std::string Text;
  for (;;) {
    if (I >= S.size()) return 0;
    if (S[I] == '?' && I + 1 < S.size() && S[I + 1] == '=') break;
    if (FoldAt(S, I)) {
      I += 2;
      while (I < S.size() && IsWsp(S[I])) ++I;
      continue;
    }
    if (static_cast<unsigned char>(S[I]) <= 32 || S[I] == 127 || Text.size() == MaxWordText) return 0;
    Text += S[I++];
  }
  const std::size_t End = I + 2;
  Token.Kind = TKind::Word;
  Token.CharSet = std::string(Name);
  if (!DecodeWordText(Letter, Text, Token.Bytes)) return 0;
  return End;
}

std::vector<TToken> Tokens(std::string_view S) {
  std::vector<TToken> Out;
  Out.reserve(8);
  // Each byte goes straight onto the token it continues.
  auto Append = [&Out](TKind Kind, char C) {
    if (Out.empty() || Out.back().Kind != Kind) Out.push_back({Kind, {}, {}});
    if (C != '\r' && C != '\n') Out.back().Bytes += C;  // unfolding drops the line ends
  };
  std::size_t I = 0;
  while (I < S.size()) {
    TToken Word;
    if (const std::size_t End = ParseWord(S, I, Word)) {
      Out.push_back(std::move(Word));
      I = End;
      continue;
    }
    const char C = S[I];
    const bool Space = IsWsp(C) || C == '\r' || C == '\n';
    Append(Space ? TKind::Space : TKind::Raw, C);
    ++I;
  }
  return Out;
}

// Raw bytes in the code page the unlabelled rule chose for the value.
std::u16string RawToUnicode(std::string_view Bytes, unsigned CodePage) {
  if (CodePage == VR_Unicode::CodePageUtf8) return VR_Unicode::Utf8ToUnicode(Bytes);
  if (CodePage == VR_Unicode::CodePageAscii) {
    std::u16string Out;
    Out.reserve(Bytes.size());
    for (const char C : Bytes) Out += static_cast<char16_t>(static_cast<unsigned char>(C));
    return Out;
  }
  return Platform::CodePageToUnicode(CodePage, Bytes);
}

// The header block of Text, as VR_Mail::HeaderBlock cuts it, without a copy.
std::string_view BlockOf(std::string_view Text) {
  const std::size_t At = Text.find("\r\n\r\n");
  return At == std::string_view::npos ? Text : Text.substr(0, At);
}

std::string_view TrimControls(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32) S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32) S.remove_suffix(1);
  return S;
}

}  // namespace

std::u16string DecodeHeaderText(std::string_view Raw) {
  const std::string_view S = TrimControls(Raw);
  std::vector<TToken> T = Tokens(S);
  // One reading for all the raw text of the value.
  std::string AllRaw;
  for (const TToken& K : T)
    if (K.Kind == TKind::Raw) AllRaw += K.Bytes;
  const unsigned RawCodePage = VR_Detect::DetectCodePage(AllRaw);
  std::u16string Out;
  for (std::size_t I = 0; I < T.size(); ++I) {
    const TToken& K = T[I];
    if (K.Kind != TKind::Word) {
      // White space between two encoded words is dropped.
      if (K.Kind == TKind::Space && I > 0 && I + 1 < T.size() && T[I - 1].Kind == TKind::Word &&
          T[I + 1].Kind == TKind::Word)
        continue;
      Out += RawToUnicode(K.Bytes, RawCodePage);
      continue;
    }
    // The bytes of this word and of the words of the same charset right
    // after it (white space between them only) are converted together.
    std::string Bytes = K.Bytes;
    std::size_t J = I;
    for (;;) {
      std::size_t Next = J + 1;
      if (Next < T.size() && T[Next].Kind == TKind::Space) ++Next;
      if (Next >= T.size() || T[Next].Kind != TKind::Word || !SameAsciiText(T[Next].CharSet, K.CharSet)) break;
      Bytes += T[Next].Bytes;
      J = Next;
    }
    Out += VR_Unicode::BytesToUnicode(Bytes, VR_Unicode::CodePageOfCharSet(K.CharSet));
    I = J;
  }
  return VR_Unicode::Neutralised(Out);
}

std::string RawHeaderField(std::string_view Text, std::string_view Name) {
  const std::string_view B = BlockOf(Text);
  std::size_t Line = 0;
  while (Line < B.size()) {
    std::size_t End = B.find("\r\n", Line);
    if (End == std::string_view::npos) End = B.size();
    if (End - Line >= Name.size() && SameAsciiText(B.substr(Line, Name.size()), Name)) {
      // The field goes on over the lines that start with white space.
      std::size_t FieldEnd = End;
      while (FieldEnd + 2 < B.size() && IsWsp(B[FieldEnd + 2])) {
        FieldEnd = B.find("\r\n", FieldEnd + 2);
        if (FieldEnd == std::string_view::npos) FieldEnd = B.size();
      }
      return std::string(TrimControls(B.substr(Line + Name.size(), FieldEnd - Line - Name.size())));
    }
    Line = End + 2;
  }
  return std::string();
}

std::u16string HeaderText(std::string_view Text, std::string_view Name) {
  return DecodeHeaderText(RawHeaderField(Text, Name));
}

std::u16string DecodedHeaderBlock(std::string_view Text) {
  const std::string_view B = BlockOf(Text);
  std::u16string Out;
  std::size_t Line = 0;
  while (Line < B.size()) {
    std::size_t End = B.find("\r\n", Line);
    if (End == std::string_view::npos) End = B.size();
    while (End + 2 < B.size() && IsWsp(B[End + 2])) {
      End = B.find("\r\n", End + 2);
      if (End == std::string_view::npos) End = B.size();
    }
    const std::string_view Field = B.substr(Line, End - Line);
    if (!Out.empty()) Out += u"\r\n";
    const std::size_t Colon = Field.find(':');
    if (Colon != std::string_view::npos && Field.substr(0, Colon).find_first_of(" \t") == std::string_view::npos) {
      Out += VR_Unicode::Neutralised(VR_Detect::UnlabelledToUnicode(Field.substr(0, Colon + 1)));
      Out += u' ';
      Out += DecodeHeaderText(Field.substr(Colon + 1));
    } else {
      Out += DecodeHeaderText(Field);
    }
    Line = End + 2;
  }
  return Out;
}

}  // namespace VR_HeaderText
