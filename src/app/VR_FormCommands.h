// VR_Form: helpers of the message commands (VR_FormCommands.cpp,
// VR_FormPrint.cpp): the file name proposed for saving, and printing as
// plain text, whose page layout is worked out apart from the printer
// (LayoutPrintText) and then drawn page by page (PrintPlainText).
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ErrorName.h"

// A file or printer error of a message command; it reaches the
// application's error handler.
class EFileError : public std::runtime_error, public Platform::TNamedError {
 public:
  using std::runtime_error::runtime_error;
  const char* ClassName() const noexcept override { return "EFileError"; }
};
class EPrintError : public std::runtime_error, public Platform::TNamedError {
 public:
  using std::runtime_error::runtime_error;
  const char* ClassName() const noexcept override { return "EPrintError"; }
};

// Subject followed by ".txt", with the nine characters that file names may
// not hold (" * / : < > ? \ |) and every control character replaced by
// "_", and a "_" in front of a name the system keeps for a device (CON,
// PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, with any extension).
std::string ProposedFileName(const std::string& Subject);
// The same for a Unicode subject (the automatic character set), the
// subject cut to 200 characters first.
std::u16string ProposedUnicodeFileName(std::u16string_view Subject);

// Where print jobs go: empty for the printer's own port, else a file
// (DOCINFO's lpszOutput). Tests set it.
extern std::wstring PrintOutputFile;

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

// Prints Text (Windows-1251) on the printer DC as one job named DocName, in
// "Courier New" 10 pt, black, regular. Raises EPrintError when the printer
// refuses.
void PrintPlainText(HDC Printer, const std::string& DocName, const std::string& Text);
// The same with Unicode texts (the automatic character set).
void PrintPlainText(HDC Printer, std::u16string_view DocName, std::u16string_view Text);
