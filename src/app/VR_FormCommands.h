// VR_Form: helpers of the message commands (VR_FormCommands.cpp,
// VR_FormPrint.cpp): the file name proposed for saving (VR_FileName), and
// printing as plain text, whose page layout is worked out apart from the
// printer (VR_PrintLayout) and then drawn page by page (PrintPlainText).
#pragma once

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/model/VR_FileName.h"
#include "app/model/VR_PrintLayout.h"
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

// Prints Text (Windows-1251) on the printer DC as one job named DocName, in
// "Courier New" 10 pt, black, regular; Output is where the job goes (the
// print dialog's OutputFile: empty for the printer's own port). Raises
// EPrintError when the printer refuses.
void PrintPlainText(HDC Printer, const std::wstring& Output, const std::string& DocName, const std::string& Text);
// The same with Unicode texts (the automatic character set).
void PrintPlainText(HDC Printer, const std::wstring& Output, std::u16string_view DocName, std::u16string_view Text);
