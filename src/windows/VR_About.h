// VR_About: the About box and the reader of a file's version data.
//
// The About box shows the application's icon and title and four values of
// the program file's version data: FileDescription, FileVersion,
// LegalCopyright and Comments.
#pragma once

#include <string>

#include "platform/win32/ExtCtrls.h"
#include "platform/win32/Forms.h"
#include "platform/win32/StdCtrls.h"

namespace VR_About {

// The window class of the About box: an open box is found by it.
inline constexpr const wchar_t* AboutFormClass = L"TAboutForm";

// The dialog "AboutForm": client area 412 x 147, fixed dialog border,
// centred on the screen. Its texts are the design texts until ShowAboutBox
// fills them.
class TAboutForm : public Platform::TForm {
 public:
  TAboutForm();

  Platform::TImage LogoImage;
  Platform::TLabel ProductLabel;
  Platform::TLabel VersionLabel;
  Platform::TLabel CopyrightLabel;
  Platform::TLabel CommentsLabel;
  Platform::TBevel Divider;
  Platform::TButton OKButton;
};

// Shows the About box modally, filled from the application title and the
// program file's version data; true when it was closed with its button or
// Esc, false when closed through the close box. When an About box is open
// already, brings that one to the front and returns true.
bool ShowAboutBox();

// The string value of Key in the version data of FileName, or Default when
// the file has no version data or no listed translation has a non-empty
// value for the key. The translations are tried in the order of the file's
// translation table. Texts are in code page 1251; the wide overload takes
// the file name as the system gives it.
std::string GetVersionValue(const std::string& FileName, const std::string& Key, const std::string& Default);
std::string GetVersionValue(const std::wstring& FileName, const std::string& Key, const std::string& Default);

}  // namespace VR_About
