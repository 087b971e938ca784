#include "app/model/VR_PrintLayout.h"

std::vector<TPrintRun> LayoutPrintText(const std::wstring& Text, const TPrintMetrics& M, int& Pages) {
  std::vector<TPrintRun> Runs;
  int Page = 0, X = 0, Y = 0;
  bool PageUsed = false;  // anything placed on the page, or a line begun
  std::wstring Run;
  int RunX = 0;
  auto Flush = [&] {
    if (!Run.empty()) Runs.push_back({Page, RunX, Y, Run});
    Run.clear();
    RunX = X;
  };
  auto NewPage = [&] {
    Flush();
    ++Page;
    X = Y = 0;
    RunX = 0;
    PageUsed = false;
  };
  // Moves to the next line position, on a new page when it would begin too
  // low (a page never stays empty for it).
  auto NewLine = [&] {
    Flush();
    X = 0;
    Y += M.LineHeight;
    RunX = 0;
    if (Y > 0 && Y > M.PageHeight - 2 * M.LineHeight) NewPage();
  };
  const int TabStop = 8 * (M.AverageCharWidth > 0 ? M.AverageCharWidth : 1);

  std::size_t I = 0;
  while (I < Text.size()) {
    const wchar_t C = Text[I++];
    if (C == L'\r' || C == L'\n') {
      if (C == L'\r' && I < Text.size() && Text[I] == L'\n') ++I;
      PageUsed = true;
      NewLine();
      continue;
    }
    PageUsed = true;
    if (C == L'\f') {
      NewPage();
      continue;
    }
    if (C == L'\t') {
      Flush();
      X = (X / TabStop + 1) * TabStop;
      RunX = X;
      continue;
    }
    const int W = M.CharWidth ? M.CharWidth(C) : 0;
    if (X > 0 && X + W > M.PageWidth) NewLine();
    if (Run.empty()) RunX = X;
    Run += C;
    X += W;
  }
  Flush();
  // A form feed (or a page break) right at the end leaves an empty page
  // that is not printed.
  Pages = Page + (PageUsed || Page == 0 ? 1 : 0);
  return Runs;
}
