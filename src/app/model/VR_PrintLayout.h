// VR_PrintLayout: where the text of a message goes on the printed pages,
// worked out apart from the printer from the page's and the font's measures.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The printable area and the font's measures, in device units.
struct TPrintMetrics {
  int PageWidth = 0, PageHeight = 0;
  int LineHeight = 0;
  int AverageCharWidth = 0;  // a tab stop every eight of them
  std::function<int(wchar_t)> CharWidth;
};

// One piece of text drawn at X, Y of a page (0-based).
struct TPrintRun {
  int Page, X, Y;
  std::wstring Text;
  bool operator==(const TPrintRun&) const = default;
};

// Lines end at CR LF, a lone CR or a lone LF. Each line starts at the left
// edge on the next line position; a line wider than the page goes on on the
// next line, broken before the first character that no longer fits; a tab
// moves to the next multiple of eight average character widths; a form feed
// starts a new page; so does a line that would begin lower than two line
// heights above the bottom. Pages is the number of pages to print (at least
// one; a form feed at the very end adds none).
std::vector<TPrintRun> LayoutPrintText(const std::wstring& Text, const TPrintMetrics& Metrics, int& Pages);
