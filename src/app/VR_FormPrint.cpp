// Plain-text printing of a message: layout and the print job.
#include "app/VR_FormCommands.h"

#include "platform/win32/Handles.h"
#include "platform/win32/Text.h"

namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address in
// Buffer, hence the cast of &Buffer. The text is copied into a string before LocalFree releases
// it.
std::string SystemErrorText(DWORD Code) {
  wchar_t* Buffer = nullptr;
  const DWORD N =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  std::wstring Text = N && Buffer ? std::wstring(Buffer, N) : std::wstring();
  if (Buffer) LocalFree(Buffer);
  // System messages usually end in a full stop and a line break, which would dangle at the end of
  // Fail's message.
  while (!Text.empty() && (Text.back() == L'\n' || Text.back() == L'\r' || Text.back() == L' ' || Text.back() == L'.'))
    Text.pop_back();
  return Text.empty() ? "error " + std::to_string(Code) : Platform::FromWide(Text);
}

[[noreturn]] void Fail(const char* What) {
  throw EPrintError(std::string(What) + ": " + SystemErrorText(GetLastError()));
}

}  // namespace

namespace {

// Declared ahead because both overloads below call it before its definition.
void PrintWideText(HDC Printer, const std::wstring& Output, const std::wstring& Name, const std::wstring& Text);

}  // namespace

void PrintPlainText(HDC Printer, const std::wstring& Output, const std::string& DocName, const std::string& Text) {
  PrintWideText(Printer, Output, Platform::ToWide(DocName), Platform::ToWide(Text));
}

// wchar_t is 16 bits wide on Windows, so copying unit by unit keeps surrogate pairs intact.
void PrintPlainText(HDC Printer, const std::wstring& Output, std::u16string_view DocName, std::u16string_view Text) {
  PrintWideText(Printer, Output, std::wstring(DocName.begin(), DocName.end()), std::wstring(Text.begin(), Text.end()));
}

namespace {

void PrintWideText(HDC Printer, const std::wstring& Output, const std::wstring& Name, const std::wstring& Text) {
  if (!Printer) throw EPrintError("No printer");
  // A negative height asks for the character height without internal leading. Ten points at 600
  // DPI give MulDiv(10, 600, 72) = 83 device units.
  Platform::TUniqueFont Font(CreateFontW(-MulDiv(10, GetDeviceCaps(Printer, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, FALSE,
                                         FALSE, FALSE, RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                         DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New"));
  if (!Font) Fail("Cannot create the printer font");
  // Declared after Font, so it is destroyed first, while the font still exists.
  Platform::TSelectObject Select(Printer, Font.Get());
  SetTextColor(Printer, RGB(0, 0, 0));
  SetBkMode(Printer, TRANSPARENT);
  SetTextAlign(Printer, TA_LEFT | TA_TOP | TA_NOUPDATECP);

  // Metrics describe the font selected at the time, so they are read after Select.
  TEXTMETRICW Tm{};
  GetTextMetricsW(Printer, &Tm);
  TPrintMetrics M;
  M.PageWidth = GetDeviceCaps(Printer, HORZRES);
  M.PageHeight = GetDeviceCaps(Printer, VERTRES);
  M.LineHeight = Tm.tmHeight + Tm.tmExternalLeading;
  M.AverageCharWidth = Tm.tmAveCharWidth;
  // Measures with whatever font the printer context holds, so layout must run while Select is
  // alive. A failed measurement yields width 0.
  M.CharWidth = [Printer](wchar_t C) {
    SIZE S{};
    GetTextExtentPoint32W(Printer, &C, 1, &S);
    return static_cast<int>(S.cx);
  };
  int Pages = 1;
  // Laid out before StartDocW, so an exception here leaves no print job open.
  const std::vector<TPrintRun> Runs = LayoutPrintText(Text, M, Pages);

  DOCINFOW Doc{};
  Doc.cbSize = sizeof(Doc);
  Doc.lpszDocName = Name.c_str();
  Doc.lpszOutput = Output.empty() ? nullptr : Output.c_str();
  if (StartDocW(Printer, &Doc) <= 0) Fail("Cannot start the print job");
  std::size_t Next = 0;
  for (int Page = 0; Page < Pages; ++Page) {
    if (StartPage(Printer) <= 0) {
      AbortDoc(Printer);
      Fail("Cannot start a page");
    }
    // Next carries over from page to page, so the runs must come in page order. With runs on pages
    // 0, 0 and 2 of three, page 1 comes out blank and Next waits at 2.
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
