/*
 * Checks the MIME walker first on hand-written messages with known trees, parameters and bodies,
 * then, outside Windows, on 300 generated ones compared with a Python script. TGenerator builds
 * each message recursively from one seeded random engine. The messages are written to a temporary
 * folder, and the script's output is matched message by message against lines built from the
 * walker's leaves. This relies on the script answering in the order of the paths on its command
 * line and closing each message with END.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mail/VR_MimeWalk.h"
#include "mail/VR_Unicode.h"

using VR_MimeWalk::TMimePart;
using VR_MimeWalk::WalkMessage;

namespace {

std::string Utf8(const std::u16string& S) { return VR_Unicode::UnicodeToUtf8(S); }

TEST(VR_MimeWalkTest, NestedMultipartsWithPartHeadersAndEncodings) {
  const std::string Text =
      "From: a@b\r\n"
      "Content-Type: multipart/mixed;\r\n boundary=\"outer\"\r\n"
      "\r\n"
      "preamble\r\n"
      "--outer\r\n"
      "Content-Type: multipart/alternative; boundary=inner\r\n"
      "\r\n"
      "--inner\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "0J/RgNC40LLQtdGC\r\n"
      "--inner  \r\n"
      "Content-Type: text/html; charset=\"koi8-r\"\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "<p>=F0=D2=C9=D7=C5=D4</p>=\r\n"
      "\r\n"
      "--inner--\r\n"
      "--outer\r\n"
      "Content-Type: application/pdf; name=\"x.pdf\"\r\n"
      "Content-Disposition: attachment; filename*=utf-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.pdf\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n"
      "JVBERg==\r\n"
      "--outer--\r\n"
      "epilogue\r\n";
  // The second inner delimiter carries trailing spaces and must still split the parts, while the
  // preamble and epilogue must not turn into parts.
  const TMimePart Root = WalkMessage(Text);
  EXPECT_EQ(Root.Type, "multipart/mixed");
  ASSERT_EQ(Root.Parts.size(), 2u);
  const TMimePart& Alt = Root.Parts[0];
  EXPECT_EQ(Alt.Type, "multipart/alternative");
  ASSERT_EQ(Alt.Parts.size(), 2u);
  EXPECT_EQ(Alt.Parts[0].Type, "text/plain");
  EXPECT_EQ(Alt.Parts[0].CharSet(), "utf-8");
  // DecodedBody undoes the transfer encoding but not the charset: here the base64 bytes are
  // already UTF-8, while the koi8-r part below keeps its raw bytes F0 D2 and so on.
  EXPECT_EQ(Alt.Parts[0].DecodedBody(), "Привет");
  EXPECT_EQ(Alt.Parts[1].Type, "text/html");
  EXPECT_EQ(Alt.Parts[1].CharSet(), "koi8-r");
  EXPECT_EQ(Alt.Parts[1].DecodedBody(), "<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>");  // the soft break goes
  const TMimePart& Pdf = Root.Parts[1];
  EXPECT_EQ(Pdf.Type, "application/pdf");
  EXPECT_EQ(Pdf.Disposition, "attachment");
  EXPECT_EQ(Utf8(Pdf.FileName), "Отчёт.pdf");
  EXPECT_EQ(Pdf.DecodedBody(), "%PDF");
  // The two multipart nodes are not leaves, so plain text, HTML and PDF make 3.
  EXPECT_EQ(VR_MimeWalk::Leaves(Root).size(), 3u);
}

TEST(VR_MimeWalkTest, ParametersWithContinuationsCharsetsAndQuotes) {
  // Segments join by their index, not by their order in the text: title*1 comes first here, yet
  // the value is "a b c". Segment 0 names the charset for the whole file name, and lookups ignore
  // case.
  const auto P = VR_MimeWalk::ParseParams(
      "attachment; FileName*0*=koi8-r'ru'%F0%D2; filename*1*=%C9%D7.txt; title*1=\"b c\"; title*0=\"a \";"
      " q=\"x\\\"y\" (comment); name=plain; broken*1=x");
  ASSERT_NE(VR_MimeWalk::FindParam(P, "filename"), nullptr);
  const auto& F = *VR_MimeWalk::FindParam(P, "FILENAME");
  EXPECT_EQ(F.CharSet, "koi8-r");
  // Value holds the percent-decoded bytes in the parameter's own charset; ParamText is what turns
  // them into Unicode.
  EXPECT_EQ(F.Value, "\xF0\xD2\xC9\xD7.txt");
  EXPECT_EQ(Utf8(VR_MimeWalk::ParamText(F)), "Прив.txt");
  EXPECT_EQ(VR_MimeWalk::FindParam(P, "title")->Value, "a b c");
  EXPECT_EQ(VR_MimeWalk::FindParam(P, "q")->Value, "x\"y");
  EXPECT_EQ(VR_MimeWalk::FindParam(P, "name")->Value, "plain");
  // A continuation without its segment 0 is no value.
  EXPECT_EQ(VR_MimeWalk::FindParam(P, "broken"), nullptr);
}

TEST(VR_MimeWalkTest, MalformedStructuresReadAsTheNearestWellFormedOne) {
  // No closing boundary: the last part runs to the end.
  TMimePart R = WalkMessage("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\none\r\n--b\r\n\r\ntwo\r\n");
  ASSERT_EQ(R.Parts.size(), 2u);
  // The line end before a delimiter belongs to the delimiter, so the first part is "one"; the last
  // part has no delimiter after it and keeps its line end.
  EXPECT_EQ(R.Parts[0].Body, "one");
  EXPECT_EQ(R.Parts[1].Body, "two\r\n");
  // A boundary that never comes: one part of text.
  R = WalkMessage("Content-Type: multipart/mixed; boundary=b\r\n\r\nno parts\r\n");
  EXPECT_TRUE(R.Parts.empty());
  EXPECT_EQ(R.Type, "text/plain");
  EXPECT_EQ(R.Body, "no parts\r\n");
  // No header at all, no Content-Type: text/plain, 7bit.
  R = WalkMessage("\r\nbody");
  EXPECT_EQ(R.Type, "text/plain");
  EXPECT_EQ(R.Encoding, "7bit");
  EXPECT_EQ(R.Body, "body");
  // Nesting deeper than the limit ends in single parts, without a crash.
  std::string Deep;
  // Each round's first part is the next round's header, so the text nests 200 levels, each with
  // its own boundary.
  for (int I = 0; I < 200; ++I) Deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(I) + "\r\n\r\n--b" + std::to_string(I) + "\r\n";
  R = WalkMessage(Deep);
  int Depth = 0;
  // Walks down the first children and counts the nodes that have parts, which must stop at the
  // limit.
  for (const TMimePart* P = &R; !P->Parts.empty(); P = &P->Parts[0]) ++Depth;
  EXPECT_EQ(Depth, VR_MimeWalk::MaxDepth);
}

#ifndef _WIN32

// Random messages of the shapes mail has (nested multiparts, preambles,
// epilogues, padding after delimiters, every transfer encoding, RFC 2231
// names), read by the walk and by Python's email package.
class TGenerator {
 public:
  explicit TGenerator(unsigned Seed) : FRandom(Seed) {}

  std::string Message() { return Part(0); }

 private:
  // Gives 0 to N - 1, so N must be above zero.
  int Pick(int N) { return static_cast<int>(FRandom() % static_cast<unsigned>(N)); }
  std::string Field(const char* Name) {
    std::string F = Name;
    // One header name in three goes out in lower case, to check that names are matched without
    // regard to case.
    if (Pick(3) == 0)
      for (char& C : F) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C + 32 : C);
    return F;
  }
  // Max is exclusive and counts picks, not bytes: a pick of 0 adds a two-byte line end, so the
  // result can be longer than N. Line breaks come as full CRLF pairs, and there are no hyphens
  // that could form a delimiter.
  std::string Bytes(int Max, bool EightBit) {
    std::string S;
    const int N = Pick(Max);
    for (int I = 0; I < N; ++I) {
      const int K = Pick(20);
      if (K == 0) S += "\r\n";
      else if (EightBit && K < 4) S += static_cast<char>(0x80 + Pick(128));
      else S += static_cast<char>('a' + Pick(26));
    }
    return S;
  }
  // Packs three bytes into 24 bits, with missing bytes as zero bits and '=' in their places: the
  // single byte 'a' (0x61) gives indexes 24 and 16, so "YQ==".
  std::string Base64(const std::string& Data) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    std::size_t Line = 0;
    for (std::size_t I = 0; I < Data.size(); I += 3) {
      unsigned V = static_cast<unsigned char>(Data[I]) << 16;
      if (I + 1 < Data.size()) V |= static_cast<unsigned char>(Data[I + 1]) << 8;
      if (I + 2 < Data.size()) V |= static_cast<unsigned char>(Data[I + 2]);
      Out += A[(V >> 18) & 63];
      Out += A[(V >> 12) & 63];
      Out += I + 1 < Data.size() ? A[(V >> 6) & 63] : '=';
      Out += I + 2 < Data.size() ? A[V & 63] : '=';
      // Nineteen groups of four fill a line of 76 characters.
      if ((Line += 4) >= 76) Out += "\r\n", Line = 0;
    }
    return Out;
  }
  std::string QuotedPrintable(const std::string& Data) {
    std::string Out;
    std::size_t Line = 0;
    for (std::size_t I = 0; I < Data.size(); ++I) {
      // Without the unsigned cast a byte above 127 would be sign-extended, fail the range test
      // wrongly and print as more than two hex digits.
      const auto C = static_cast<unsigned char>(Data[I]);
      if (C == '\r' && I + 1 < Data.size() && Data[I + 1] == '\n') {
        Out += "\r\n", ++I, Line = 0;
        continue;
      }
      // A line can reach 73 characters when an escape is added at 70; with the soft break's '='
      // that is 74, within the 76 that quoted-printable allows.
      if (Line > 70) Out += "=\r\n", Line = 0;
      if (C >= 33 && C <= 126 && C != '=') {
        Out += static_cast<char>(C), ++Line;
      } else {
        char Hex[4];
        std::snprintf(Hex, sizeof Hex, "=%02X", C);
        Out += Hex, Line += 3;
      }
    }
    return Out;
  }
  std::string Part(int Depth) {
    // Multiparts occur at depths 0 to 2, so the recursion ends at depth 3 at the latest.
    if (Depth < 3 && Pick(5) < 2) return Multipart(Depth);
    static const char* Types[] = {"text/plain", "text/html", "application/octet-stream", "image/png"};
    static const char* CharSets[] = {"utf-8", "koi8-r", "windows-1251"};
    std::string H = Field("Content-Type") + ": " + Types[Pick(4)];
    if (Pick(2)) H += Pick(2) ? std::string("; charset=") + CharSets[Pick(3)] : std::string("; charset=\"utf-8\"");
    std::string Disposition;
    switch (Pick(5)) {
      case 1: Disposition = "; filename=\"report " + std::to_string(Pick(100)) + ".pdf\""; break;
      case 2: Disposition = "; filename*=utf-8''%D0%9E%D1%82%D1%87%D1%91%D1%82.txt"; break;
      case 3: Disposition = "; filename*0=\"long name\"; filename*1=\" goes on.txt\""; break;
      case 4: Disposition = ";\r\n filename*0*=koi8-r''%F0%D2; filename*1*=%C9%D7.txt"; break;
      default: break;
    }
    if (!Disposition.empty()) H += "\r\n" + Field("Content-Disposition") + ": attachment" + Disposition;
    const int Encoding = Pick(5);
    // High bytes appear from encoding 2 (8bit) upwards; 0 writes no encoding header and 1 says
    // 7bit, so both must stay ASCII.
    const std::string Data = Bytes(300, Encoding >= 2);
    std::string Body;
    if (Encoding == 3) {
      H += "\r\n" + Field("Content-Transfer-Encoding") + ": base64";
      Body = Base64(Data);
    } else if (Encoding == 4) {
      H += "\r\n" + Field("Content-Transfer-Encoding") + ": quoted-printable";
      Body = QuotedPrintable(Data);
    } else {
      static const char* Names[] = {"", "7bit", "8bit"};
      if (Encoding > 0) H += "\r\n" + Field("Content-Transfer-Encoding") + ": " + Names[Encoding];
      Body = Encoding == 1 ? Bytes(300, false) : Data;
    }
    return H + "\r\n\r\n" + Body;
  }
  std::string Multipart(int Depth) {
    static const char* Subtypes[] = {"mixed", "alternative", "related"};
    // The depth in the boundary keeps a nested multipart from sharing its parent's, even if the
    // random number repeats. Quoted-printable text cannot contain "=_", since its '=' is followed
    // by hex digits or a line end.
    const std::string B = "=_b" + std::to_string(FRandom() % 100000) + "." + std::to_string(Depth);
    std::string S = Field("Content-Type") + ": multipart/" + Subtypes[Pick(3)] + ";" + (Pick(2) ? "\r\n\t" : " ") +
                    "boundary=\"" + B + "\"\r\n\r\n";
    if (Pick(2)) S += "This is a multi-part message.\r\n";
    const int N = 1 + Pick(3);
    // One delimiter in four gets trailing spaces. The line end after the part belongs to the next
    // delimiter, not to the body.
    for (int I = 0; I < N; ++I) S += "--" + B + (Pick(4) == 0 ? "  " : "") + "\r\n" + Part(Depth + 1) + "\r\n";
    S += "--" + B + "--";
    if (Pick(2)) S += "\r\nepilogue\r\n";
    return S;
  }

  std::mt19937 FRandom;
};

std::string Hex(const std::string& S) {
  // An empty field becomes "-", so a line still has four fields between its spaces; hex also keeps
  // line ends in a body from breaking the line-based comparison.
  if (S.empty()) return "-";
  std::string Out;
  char H[4];
  for (const char C : S) {
    std::snprintf(H, sizeof H, "%02x", static_cast<unsigned char>(C));
    Out += H;
  }
  return Out;
}

TEST(VR_MimeWalkTest, AgreesWithPythonsEmailPackage) {
  const char* Source = std::getenv("VESTREL_SOURCE_DIR");
  ASSERT_NE(Source, nullptr);
  // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char Folder[] = "/tmp/vestrel-mime-XXXXXX";
  ASSERT_NE(mkdtemp(Folder), nullptr);
  TGenerator Generator(20240517);
  std::vector<std::string> Messages, Expected;
  std::string Files;
  for (int I = 0; I < 300; ++I) {
    Messages.push_back("From: a@b\r\nSubject: test " + std::to_string(I) + "\r\n" + Generator.Message());
    const std::string Path = std::string(Folder) + "/" + std::to_string(I) + ".eml";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // script reads it; binary mode keeps the CRLFs as they are.
    std::ofstream(Path, std::ios::binary) << Messages.back();
    Files += " " + Path;
  }
  FILE* P = popen(("python3 " + std::string(Source) + "/tests/reference/mime_oracle.py" + Files).c_str(), "r");
  ASSERT_NE(P, nullptr);
  std::string Out;
  char Buffer[65536];
  // Reads to the end of the output before pclose, as closing early could stop the script while it
  // is still writing.
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0;) Out.append(Buffer, N);
  const int Status = pclose(P);
  // Removed before the status is checked, because a failing ASSERT leaves the test at once.
  std::system(("rm -rf " + std::string(Folder)).c_str());
  ASSERT_EQ(Status, 0) << "the oracle failed";
  std::size_t At = 0;
  int Differences = 0;
  for (std::size_t I = 0; I < Messages.size(); ++I) {
    std::string Theirs;
    // At carries on from one message to the next. If the output ends early, the ASSERT on the
    // missing line end stops the loop.
    for (;;) {
      const std::size_t End = Out.find('\n', At);
      ASSERT_NE(End, std::string::npos);
      const std::string Line = Out.substr(At, End - At);
      At = End + 1;
      if (Line == "END") break;
      Theirs += Line + "\n";
    }
    std::string Ours;
    const TMimePart Root = WalkMessage(Messages[I]);
    for (const TMimePart* L : VR_MimeWalk::Leaves(Root))
      Ours += Hex(L->Type) + " " + Hex(L->CharSet()) + " " + Hex(Utf8(L->FileName)) + " " + Hex(L->DecodedBody()) + "\n";
    // Counts each differing message but prints just the first three, which keeps a broad failure
    // readable.
    if (Ours != Theirs && ++Differences <= 3)
      ADD_FAILURE() << "message " << I << ":\n" << Messages[I] << "\nours:\n" << Ours << "theirs:\n" << Theirs;
  }
  EXPECT_EQ(Differences, 0);
}

#endif

}  // namespace
