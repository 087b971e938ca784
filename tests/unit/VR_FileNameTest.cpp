/*
 * Checks the .txt names proposed from a subject, in bytes and in UTF-16: unsuitable characters
 * become underscores, and a Windows device name gets one in front.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/model/VR_FileName.h"
#include "support/Cp1251.h"

using TestText::Cp1251;

// The device name is looked for before the dot, in either letter case and despite a trailing
// space, so "LPT9.old" and "AUX " are guarded. It has to match whole: COM10 and CONSOLE stay.
TEST(ProposedFileNameTest, ReplacesWhatFileNamesMayNotHold) {
  const std::pair<std::string, std::string> Cases[] = {
      {"Re: what?", "Re_ what_.txt"},
      {"", ".txt"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j.txt"},
      {std::string("tab\there\x01\x1F"), "tab_here__.txt"},
      {Cp1251("Привет, мир"), Cp1251("Привет, мир") + ".txt"},
      {"CON", "_CON.txt"},
      {"nul", "_nul.txt"},
      {"Com1", "_Com1.txt"},
      {"LPT9.old", "_LPT9.old.txt"},
      {"AUX ", "_AUX .txt"},
      {"COM10", "COM10.txt"},
      {"CONSOLE", "CONSOLE.txt"},
      {"con-call", "con-call.txt"},
  };
  for (const auto& C : Cases) EXPECT_EQ(ProposedFileName(C.first), C.second) << C.first;
}

TEST(ProposedFileNameTest, UnicodeSubjects) {
  // The name proposed: the nine characters and controls replaced, the
  // subject cut to 200 characters, a device name guarded.
  EXPECT_EQ(ProposedUnicodeFileName(u"a\"b*c/d:e<f>g?h\\i|j\uFFFD\u202E"), u"a_b_c_d_e_f_g_h_i_j\uFFFD_.txt");
  // The extension is added after the cut, so the result has 204 characters.
  EXPECT_EQ(ProposedUnicodeFileName(std::u16string(300, u'ж')), std::u16string(200, u'ж') + u".txt");
  EXPECT_EQ(ProposedUnicodeFileName(u"con"), u"_con.txt");
  EXPECT_EQ(ProposedUnicodeFileName(u"conжж"), u"conжж.txt");
}
