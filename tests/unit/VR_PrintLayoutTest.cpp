/*
 * Lays out short texts on a tiny page of fixed-width characters and compares each run's page,
 * position and text, and the page count. The metrics are round numbers, so the expected places can
 * be worked out by hand: column times 10 across, line times 10 down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/VR_PrintLayout.h"

namespace {

TPrintMetrics FixedMetrics() {
  TPrintMetrics M;
  M.PageWidth = 100;  // ten characters
  // A line at 50 would end exactly at 60, yet it goes to the next page.
  M.PageHeight = 60;  // lines at 0..40 (a line at 50 would begin too low)
  M.LineHeight = 10;
  M.AverageCharWidth = 10;
  M.CharWidth = [](wchar_t) { return 10; };
  return M;
}

}  // namespace

TEST(LayoutPrintTextTest, LinesWrapsTabsFormFeedsAndPageBreaks) {
  // Tab stops lie 8 characters apart, at 80, 160 and so on. Empty lines give no run but take their
  // height, and a form feed at the end opens no page.
  struct {
    const char* Name;
    std::wstring Text;
    std::vector<TPrintRun> Want;
    int Pages;
  } Cases[] = {
      {"line ends", L"a\r\nb\rc\nd\r\n", {{0, 0, 0, L"a"}, {0, 0, 10, L"b"}, {0, 0, 20, L"c"}, {0, 0, 30, L"d"}}, 1},
      {"empty lines", L"a\r\n\r\n\nb", {{0, 0, 0, L"a"}, {0, 0, 30, L"b"}}, 1},
      {"long line", L"0123456789abcdefghijKLM", {{0, 0, 0, L"0123456789"}, {0, 0, 10, L"abcdefghij"}, {0, 0, 20, L"KLM"}}, 1},
      // After two more tabs "c" would begin past the edge: the next line.
      {"tab", L"a\tb\t\tc", {{0, 0, 0, L"a"}, {0, 80, 0, L"b"}, {0, 0, 10, L"c"}}, 1},
      {"tab then c", L"a\tbc", {{0, 0, 0, L"a"}, {0, 80, 0, L"bc"}}, 1},
      {"form feed", L"a\fb\r\nc", {{0, 0, 0, L"a"}, {1, 0, 0, L"b"}, {1, 0, 10, L"c"}}, 2},
      {"form feed at the end", L"a\r\n\f", {{0, 0, 0, L"a"}}, 1},
      {"page full", L"1\n2\n3\n4\n5\n6", {{0, 0, 0, L"1"}, {0, 0, 10, L"2"}, {0, 0, 20, L"3"}, {0, 0, 30, L"4"},
                                           {0, 0, 40, L"5"}, {1, 0, 0, L"6"}}, 2},
      {"empty", L"", {}, 1},
  };
  for (const auto& C : Cases) {
    int Pages = 0;
    const auto Runs = LayoutPrintText(C.Text, FixedMetrics(), Pages);
    EXPECT_EQ(Pages, C.Pages) << C.Name;
    // Stops before the loop below could index past the shorter list.
    ASSERT_EQ(Runs.size(), C.Want.size()) << C.Name;
    for (std::size_t I = 0; I < Runs.size(); ++I) {
      EXPECT_EQ(Runs[I].Page, C.Want[I].Page) << C.Name << " run " << I;
      EXPECT_EQ(Runs[I].X, C.Want[I].X) << C.Name << " run " << I;
      EXPECT_EQ(Runs[I].Y, C.Want[I].Y) << C.Name << " run " << I;
      EXPECT_TRUE(Runs[I].Text == C.Want[I].Text) << C.Name << " run " << I;
    }
  }
}
