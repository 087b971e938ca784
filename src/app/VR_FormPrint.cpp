// Plain-text printing of a message: layout and the print job.
#include "app/VR_FormCommands.h"

#include "platform/win32/Handles.h"
#include "platform/win32/Text.h"

std::wstring PrintOutputFile;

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

namespace {

std::string SystemErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  const DWORD N = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::wstring Text = N && Buffer ? std::wstring(Buffer, N) : std::wstring();
  if (Buffer) LocalFree(Buffer);
  while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
    Text.pop_back();
  return Text.empty() ? "error " + std::to_string(Code) : Platform::FromWide(Text);
}

[[noreturn]] void Fail(const char* What) {
  throw EPrintError(std::string(What) + ": " + SystemErrorText(GetLastError()));
}

}  // namespace

namespace {

void PrintWideText(HDC Printer, const std::wstring& Name, const std::wstring& Text);

}  // namespace

void PrintPlainText(HDC Printer, const std::string& DocName, const std::string& Text) {
  PrintWideText(Printer, Platform::ToWide(DocName), Platform::ToWide(Text));
}

void PrintPlainText(HDC Printer, std::u16string_view DocName, std::u16string_view Text) {
  PrintWideText(Printer, std::wstring(DocName.begin(), DocName.end()), std::wstring(Text.begin(), Text.end()));
}

namespace {

void PrintWideText(HDC Printer, const std::wstring& Name, const std::wstring& Text) {
  if (!Printer) throw EPrintError("No printer");
  Platform::TUniqueFont Font(CreateFontW(-MulDiv(10, GetDeviceCaps(Printer, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL,
                                         FALSE, FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS,
                                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                         L"Courier New"));
  if (!Font) Fail("Cannot create the printer font");
  Platform::TSelectObject Select(Printer, Font.Get());
  SetTextColor(Printer, RGB(0, 0, 0));
  SetBkMode(Printer, TRANSPARENT);
  SetTextAlign(Printer, TA_LEFT | TA_TOP | TA_NOUPDATECP);

  TEXTMETRICW Tm{};
  GetTextMetricsW(Printer, &Tm);
  TPrintMetrics M;
  M.PageWidth = GetDeviceCaps(Printer, HORZRES);
  M.PageHeight = GetDeviceCaps(Printer, VERTRES);
  M.LineHeight = Tm.tmHeight + Tm.tmExternalLeading;
  M.AverageCharWidth = Tm.tmAveCharWidth;
  M.CharWidth = [Printer](wchar_t C) {
    SIZE S{};
    GetTextExtentPoint32W(Printer, &C, 1, &S);
    return static_cast<int>(S.cx);
  };
  int Pages = 1;
  const std::vector<TPrintRun> Runs = LayoutPrintText(Text, M, Pages);

  DOCINFOW Doc{};
  Doc.cbSize = sizeof(Doc);
  Doc.lpszDocName = Name.c_str();
  Doc.lpszOutput = PrintOutputFile.empty() ? nullptr : PrintOutputFile.c_str();
  if (StartDocW(Printer, &Doc) <= 0) Fail("Cannot start the print job");
  std::size_t Next = 0;
  for (int Page = 0; Page < Pages; ++Page) {
    if (StartPage(Printer) <= 0) {
      AbortDoc(Printer);
      Fail("Cannot start a page");
    }
    for (; Next < Runs.size() && Runs[Next].Page == Page; ++Next) {
      const TPrintRun& R = Runs[Next];
      TextOutW(Printer, R.X, R.Y, R.Text.data(), static_cast<int>(R.Text.size()));
    }
    if (EndPage(Printer) <= 0) {
      AbortDoc(Printer);
      Fail("Cannot end a page");
    }
  }
  if (EndDoc(Printer) <= 0) Fail("Cannot end the print job");
}

}  // namespace
