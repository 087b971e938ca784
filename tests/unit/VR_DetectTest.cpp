/*
 * Checks how the code page of unlabelled bytes is guessed and the bytes read as UTF-16. Short
 * fixed texts come first. Outside Windows a corpus follows: phrases from the installed Russian
 * manual pages and names from the spelling dictionary are thinned out, encoded by iconv in each of
 * three Cyrillic code pages, and have to read back as they were. If the system holds too few such
 * texts, the corpus test is skipped.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

#include "mail/VR_Detect.h"
#include "mail/VR_Unicode.h"

using VR_Detect::DetectCodePage;
using VR_Detect::UnlabelledToUnicode;

namespace {

// Valid bytes alone do not settle the code page: CF F0 E8 E2 E5 F2 is Привет in 1251, yet in
// KOI8-R the same bytes are all letters too and read оПХБЕР.
TEST(VR_DetectTest, AsciiUtf8AndEachCyrillicCodePage) {
  EXPECT_EQ(DetectCodePage("Hello"), VR_Unicode::CodePageAscii);
  EXPECT_EQ(DetectCodePage(""), VR_Unicode::CodePageAscii);
  EXPECT_EQ(DetectCodePage("\xD0\x9F\xD1\x80\xD0\xB8"), VR_Unicode::CodePageUtf8);
  EXPECT_EQ(DetectCodePage("\xCF\xF0\xE8\xE2\xE5\xF2"), 1251u);
  EXPECT_EQ(DetectCodePage("\xF0\xD2\xC9\xD7\xC5\xD4"), 20866u);
  EXPECT_EQ(DetectCodePage("\x8F\xE0\xA8\xA2\xA5\xE2"), 866u);
  // Capitals only, and a text with Latin and digits around the Russian.
  EXPECT_EQ(UnlabelledToUnicode("\xD1\xD0\xCE\xD7\xCD\xCE"), u"СРОЧНО");
  EXPECT_EQ(UnlabelledToUnicode("Re: \xF3\xDE\xC5\xD4 N 15 \xCF\xD4 12.03"), u"Re: Счет N 15 от 12.03");
}

#ifndef _WIN32

// The exit status is not looked at: if the files are absent the text is simply empty, and the
// corpus test then skips for want of entries.
std::string Run(const std::string& Command) {
  FILE* P = popen(Command.c_str(), "r");
  if (!P) return std::string();
  std::string Out;
  char Buffer[65536];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, P)) > 0;) Out.append(Buffer, N);
  pclose(P);
  return Out;
}

// Ё and ё lie outside the run А..я in Unicode, so they are tested on their own.
bool IsCyrillic(char16_t C) { return (C >= 0x410 && C <= 0x44F) || C == 0x401 || C == 0x451; }

std::size_t Letters(const std::u16string& S) {
  std::size_t N = 0;
  for (const char16_t C : S) N += IsCyrillic(C);
  return N;
}

// The Russian text of the manual pages, as phrases made only of Cyrillic
// letters and spaces (roff requests and escapes dropped), 5..60 letters.
std::vector<std::u16string> Subjects() {
  const std::string Text = Run("zcat /usr/share/man/ru/man*/*.gz 2>/dev/null");
  std::set<std::u16string> Seen;
  std::vector<std::u16string> Out;
  std::size_t Line = 0;
  while (Line < Text.size()) {
    std::size_t End = Text.find('\n', Line);
    if (End == std::string::npos) End = Text.size();
    std::string L = Text.substr(Line, End - Line);
    Line = End + 1;
    if (L.empty() || L[0] == '.' || L[0] == '\'') continue;
    // "\fB", "\-", "\(em": an escape and the character after it go.
    std::string Plain;
    for (std::size_t I = 0; I < L.size(); ++I) {
      if (L[I] == '\\') {
        // For "\fB" the index moves to f, then to B, and the loop steps past it; for "\(em" it
        // moves to the bracket and then to m. The tests are chained so that "\f(" with a
        // two-letter font name is passed over as well. The index may end beyond the line, which
        // the loop condition catches.
        ++I;
        if (I < L.size() && L[I] == 'f') ++I;
        if (I < L.size() && L[I] == '(') I += 2;
        Plain += ' ';
        continue;
      }
      Plain += L[I];
    }
    const std::u16string U = VR_Unicode::Utf8ToUnicode(Plain);
    std::u16string Phrase;
    // Ends the current phrase: trailing spaces go first, so that they do not make two phrases out
    // of one, and the set lets each phrase in once. The limits count letters, not spaces.
    auto Flush = [&] {
      while (!Phrase.empty() && Phrase.back() == u' ') Phrase.pop_back();
      const std::size_t N = Letters(Phrase);
      if (N >= 5 && N <= 60 && Seen.insert(Phrase).second) Out.push_back(Phrase);
      Phrase.clear();
    };
    // One step beyond the end supplies a full stop, which is neither letter nor space and so
    // flushes the last phrase of the line.
    for (std::size_t I = 0; I <= U.size(); ++I) {
      const char16_t C = I < U.size() ? U[I] : u'.';
      // A space is added only after a letter, so a phrase never starts with one and a run of
      // spaces shrinks to one without ending the phrase.
      if (IsCyrillic(C) || (C == u' ' && !Phrase.empty() && Phrase.back() != u' ')) Phrase += C;
      else if (C != u' ') Flush();
    }
  }
  return Out;
}

// The proper names of the Russian spelling dictionary, 5 letters and more.
std::vector<std::u16string> Names() {
  const std::string Text = Run("cat /usr/share/hunspell/ru_RU.dic 2>/dev/null");
  std::vector<std::u16string> Out;
  std::size_t Line = 0;
  while (Line < Text.size()) {
    std::size_t End = Text.find('\n', Line);
    if (End == std::string::npos) End = Text.size();
    std::string L = Text.substr(Line, End - Line);
    Line = End + 1;
    // The affix flags follow a slash; without a slash find gives npos and the whole line is kept.
    L = L.substr(0, L.find('/'));
    const std::u16string U = VR_Unicode::Utf8ToUnicode(L);
    if (U.size() < 5 || U.size() > 60 || Letters(U) != U.size()) continue;
    if (!(U[0] >= 0x410 && U[0] <= 0x42F) && U[0] != 0x401) continue;
    // A capital А..Я after the first letter drops the word, which keeps out words written all in
    // capitals.
    bool RestSmall = true;
    for (std::size_t I = 1; I < U.size(); ++I) RestSmall = RestSmall && !(U[I] >= 0x410 && U[I] <= 0x42F);
    if (RestSmall) Out.push_back(U);
  }
  return Out;
}

// Every Step-th entry, at most Count of them.
std::vector<std::u16string> Spread(const std::vector<std::u16string>& All, std::size_t Count) {
  std::vector<std::u16string> Out;
  // With 1000 entries and a Count of 300 the step is 3, taking entries 0, 3 and so on up to 897.
  // With fewer entries than Count the division gives 0, which would repeat the first entry, so 1
  // is used. Count must not be zero.
  const std::size_t Step = All.size() / Count > 0 ? All.size() / Count : 1;
  for (std::size_t I = 0; I < All.size() && Out.size() < Count; I += Step) Out.push_back(All[I]);
  return Out;
}

// The text in the code page, by the system's iconv; false when a character
// has no byte there.
bool Encode(const std::u16string& Text, const char* CodePage, std::string& Out) {
  const std::string Utf8 = VR_Unicode::UnicodeToUtf8(Text);
  const iconv_t Cd = iconv_open(CodePage, "UTF-8");
  if (Cd == reinterpret_cast<iconv_t>(-1)) return false;
  // The target code pages use one byte a character, so twice the UTF-8 length is more than enough.
  std::string Buffer(Utf8.size() * 2 + 8, '\0');
  char* In = const_cast<char*>(Utf8.data());
  char* O = Buffer.data();
  std::size_t InLeft = Utf8.size(), OutLeft = Buffer.size();
  const bool Ok = iconv(Cd, &In, &InLeft, &O, &OutLeft) != static_cast<std::size_t>(-1);
  iconv_close(Cd);
  Out.assign(Buffer.data(), Buffer.size() - OutLeft);
  return Ok;
}

// At least 99% of Russian subjects and names written in each Cyrillic code
// page read back as the original text; every miss is printed.
TEST(VR_DetectTest, RussianCorpusReadsBackInEachCodePage) {
  const std::vector<std::u16string> AllSubjects = Subjects(), AllNames = Names();
  if (AllSubjects.size() < 200 || AllNames.size() < 200)
    GTEST_SKIP() << "manpages-ru and hunspell-ru are needed (scripts/install-deps.sh)";
  std::vector<std::u16string> Corpus = Spread(AllSubjects, 300);
  for (const std::u16string& N : Spread(AllNames, 300)) Corpus.push_back(N);
  for (const char* CodePage : {"CP1251", "KOI8-R", "CP866"}) {
    std::size_t Tried = 0, Misses = 0;
    std::string Report;
    for (const std::u16string& Text : Corpus) {
      std::string Bytes;
      if (!Encode(Text, CodePage, Bytes)) continue;
      ++Tried;
      const std::u16string Got = UnlabelledToUnicode(Bytes);
      if (Got == Text) continue;
      ++Misses;
      Report += "  " + VR_Unicode::UnicodeToUtf8(Text) + " -> " + VR_Unicode::UnicodeToUtf8(Got) + " (" +
                std::to_string(DetectCodePage(Bytes)) + ")\n";
    }
    std::printf("%s: %zu of %zu read back; misses:\n%s", CodePage, Tried - Misses, Tried, Report.c_str());
    // The skip above lets through no fewer than 200 entries of each kind, so the corpus has at
    // least 400 texts. This bound keeps the test from passing when iconv could encode few or none
    // of them.
    EXPECT_GE(Tried, 400u) << CodePage;
    // Multiplying avoids a rounded percentage: 600 texts allow 6 misses, 400 allow 4.
    EXPECT_LE(Misses * 100, Tried) << CodePage << " misses:\n" << Report;
  }
}

#endif

}  // namespace
