// The About box and the version reader.
#include "windows/VR_About.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

#include "platform/win32/Application.h"
#include "platform/win32/Text.h"
#include "resources/VR_Strings.h"

namespace VR_About {

using namespace Platform;

namespace {

// Format with the one "%s" of a design text replaced by Value.
std::string FormatText(const std::string& Format, const std::string& Value) {
  const auto At = Format.find("%s");
  if (At == std::string::npos) return Format;
  return Format.substr(0, At) + Value + Format.substr(At + 2);
}

std::wstring ProgramFileName() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD N = GetModuleFileNameW(nullptr, Path.data(), static_cast<DWORD>(Path.size()));
    if (N == 0) return {};
    if (N < Path.size()) {
      Path.resize(N);
      return Path;
    }
    if (Path.size() >= 32768) return {};  // longer than any path can be
    Path.resize(Path.size() * 2);         // cut off: try a larger buffer
  }
}

bool IsAboutForm(const TForm& Form) {
  wchar_t Name[64];
  const int N = GetClassNameW(Form.Handle(), Name, 64);
  return N > 0 && std::wstring_view(Name, static_cast<std::size_t>(N)) == AboutFormClass;
}

// A value of the version data: points into Data, which stays alive.
bool QueryValue(const std::vector<std::uint8_t>& Data, const std::wstring& Path, const void*& Value, UINT& Length) {
  void* Found = nullptr;
  UINT Size = 0;
  if (!VerQueryValueW(Data.data(), Path.c_str(), &Found, &Size) || !Found) return false;
  const auto* Begin = Data.data();
  const auto* At = static_cast<const std::uint8_t*>(Found);
  // Only trust what lies inside the buffer we read.
  if (At < Begin || At > Begin + Data.size()) return false;
  Value = Found;
  Length = Size;
  return true;
}

}  // namespace

TAboutForm::TAboutForm()
    : TForm(TBorderStyle::Dialog, AboutFormClass),
      LogoImage(*this),
      ProductLabel(*this, "%s"),
      VersionLabel(*this, LoadResString(IDS_ABOUT_VERSION)),
      CopyrightLabel(*this, "%s"),
      CommentsLabel(*this, "%s"),
      Divider(*this, TBevelShape::TopLine),
      OKButton(*this, LoadResString(IDS_ABOUT_OK)) {
  Name = "AboutForm";
  SetCaption(LoadResString(IDS_ABOUT_CAPTION));
  SetClientSize(412, 147);

  LogoImage.Name = "LogoImage";
  LogoImage.SetBounds(11, 11, 32, 32);
  LogoImage.SetAutoSize(true);
  struct TLabelPlace {
    TLabel& Label;
    const char* Name;
    int Top;
  };
  for (const TLabelPlace& P :
       {TLabelPlace{ProductLabel, "ProductLabel", 16}, TLabelPlace{VersionLabel, "VersionLabel", 33},
        TLabelPlace{CopyrightLabel, "CopyrightLabel", 50}, TLabelPlace{CommentsLabel, "CommentsLabel", 67}}) {
    P.Label.Name = P.Name;
    P.Label.SetBounds(90, P.Top, 315, 16);
  }
  Divider.Name = "Divider";
  Divider.SetBounds(90, 98, 310, 2);
  OKButton.Name = "OKButton";
  OKButton.SetBounds(325, 113, 75, 23);
  OKButton.ModalResult = mrOk;
  OKButton.SetCancel(true);

  CenterOnScreen();
}

bool ShowAboutBox() {
  TApplication& App = Application();
  for (TForm* Form : App.Forms()) {
    if (IsAboutForm(*Form)) {
      Form->BringToFront();
      return true;
    }
  }

  TAboutForm& Form = App.CreateForm<TAboutForm>();
  // Freed however the dialog ends.
  struct TFreeForm {
    TForm& Form;
    ~TFreeForm() { Application().FreeForm(Form); }
  } Free{Form};

  Form.SetCaption(FormatText(Form.Caption(), App.Title()));
  // The application's icon ("MAINICON"), at the window's DPI.
  Form.LogoImage.SetStandardIcon(GetModuleHandleW(nullptr), L"MAINICON");
  if (!Form.LogoImage.Icon()) Form.LogoImage.SetIcon(App.Icon());
  const std::wstring FileName = ProgramFileName();
  Form.ProductLabel.SetCaption(GetVersionValue(FileName, "FileDescription", ""));
  Form.VersionLabel.SetCaption(FormatText(Form.VersionLabel.Caption(), GetVersionValue(FileName, "FileVersion", "")));
  Form.CopyrightLabel.SetCaption(GetVersionValue(FileName, "LegalCopyright", ""));
  Form.CommentsLabel.SetCaption(GetVersionValue(FileName, "Comments", ""));
  return Form.ShowModal() == mrOk;
}

std::string GetVersionValue(const std::wstring& FileName, const std::string& Key, const std::string& Default) {
  DWORD Ignored = 0;
  const DWORD Size = GetFileVersionInfoSizeW(FileName.c_str(), &Ignored);
  if (Size == 0) return Default;
  // The buffer goes with this function however it returns.
  std::vector<std::uint8_t> Data(Size);
  if (!GetFileVersionInfoW(FileName.c_str(), 0, Size, Data.data())) return Default;

  // Every backslash of these paths is doubled (two characters): the system
  // skips the empty names between them, so they name the same blocks as
  // the single-backslash forms.
  const void* Value = nullptr;
  UINT Length = 0;
  if (!QueryValue(Data, L"\\\\", Value, Length)) return Default;
  if (!QueryValue(Data, L"\\\\VarFileInfo\\\\Translation", Value, Length)) return Default;

  // Entries of 4 bytes: a 16-bit language, then a 16-bit code page.
  const auto* Table = static_cast<const std::uint8_t*>(Value);
  const std::size_t Available = static_cast<std::size_t>(Data.data() + Data.size() - Table);
  const std::size_t Count = std::min<std::size_t>(Length, Available) / 4;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Translations;
  for (std::size_t I = 0; I < Count; ++I) {
    std::uint16_t Language = 0, CodePage = 0;
    std::memcpy(&Language, Table + 4 * I, 2);
    std::memcpy(&CodePage, Table + 4 * I + 2, 2);
    Translations.emplace_back(Language, CodePage);
  }

  const std::wstring WideKey = ToWide(Key);
  for (const auto& [Language, CodePage] : Translations) {
    wchar_t Block[16];
    std::swprintf(Block, 16, L"%.4x%.4x", static_cast<unsigned>(Language), static_cast<unsigned>(CodePage));
    const std::wstring Path = L"\\\\StringFileInfo\\\\" + std::wstring(Block) + L"\\\\" + WideKey;
    if (!QueryValue(Data, Path, Value, Length) || Length == 0) continue;
    // The text up to its terminating zero, never beyond the buffer.
    const auto* Text = static_cast<const wchar_t*>(Value);
    const std::size_t Room =
        static_cast<std::size_t>(Data.data() + Data.size() - static_cast<const std::uint8_t*>(Value)) / sizeof(wchar_t);
    const std::size_t Limit = std::min<std::size_t>(Length, Room);
    std::size_t Chars = 0;
    while (Chars < Limit && Text[Chars] != L'\0') ++Chars;
    if (Chars > 0) return FromWide(std::wstring_view(Text, Chars));
  }
  return Default;
}

std::string GetVersionValue(const std::string& FileName, const std::string& Key, const std::string& Default) {
  return GetVersionValue(ToWide(FileName), Key, Default);
}

}  // namespace VR_About
