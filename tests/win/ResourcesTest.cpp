// The compiled resources: every icon loads by name at its stored size with
// the VGA colour option and shows exactly the pixels of its map in
// icons.txt; the string table reads back as the Cyrillic of Vestrel.rc; the
// manifest brings in version 6 of the common controls.
#include <windows.h>
#include <commctrl.h>
#include <cwctype>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "resources/VR_Strings.h"

namespace {

// Reads the whole file in binary, so line ends arrive as stored. The EXPECT checks do not stop the
// test: without the variable the path starts at ".", and a file that does not open gives an empty
// string after the failure is recorded.
std::string SourceFile(const std::string& rel) {
  const char* dir = std::getenv("VESTREL_SOURCE_DIR");
  EXPECT_NE(dir, nullptr) << "VESTREL_SOURCE_DIR is not set";
  std::ifstream in(std::string(dir ? dir : ".") + "/" + rel, std::ios::binary);
  EXPECT_TRUE(in.good()) << rel;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::wstring FromUtf8(const std::string& s) {
  // MultiByteToWideChar fails on a length of 0, so an empty text is answered before the call.
  if (s.empty()) return {};
  // This call only measures; the second one fills the buffer. The length is passed explicitly, so
  // n counts no terminator. Invalid UTF-8 makes the call return 0, which leaves the result empty.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The maps of icons.txt, resolved the same way make_icons.py does.
using PixelMap = std::vector<std::string>;
std::map<std::pair<std::string, int>, PixelMap> ReadIconMaps() {
  std::map<std::pair<std::string, int>, PixelMap> maps;
  std::istringstream in(SourceFile("src/resources/icons.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  // The body advances i itself, first past the heading and then past each row, so the loop head
  // has no increment.
  for (size_t i = 0; i < lines.size();) {
    std::istringstream words(lines[i++]);
    std::string kw, name, over, base;
    int size = 0;
    if (!(words >> kw) || kw != "icon") continue;
    words >> name >> size >> over >> base;
    PixelMap rows;
    // Rows end after as many lines as the size says, or earlier at a blank line, a "#" line or the
    // next heading. A heading may therefore have no rows at all.
    while (i < lines.size() && rows.size() < static_cast<size_t>(size) && !lines[i].empty() &&
           lines[i][0] != '#' && lines[i].rfind("icon ", 0) != 0)
      rows.push_back(lines[i++]);
    // The base must stand earlier in the file at the same size, or at() throws. Without rows of
    // its own the icon is a plain copy of the base; otherwise each '.' lets the base through, so
    // "..K." over "WWWW" becomes "WWKW".
    if (over == "over") {
      const PixelMap& b = maps.at({base, size});
      if (rows.empty()) rows = b;
      for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
          if (rows[y][x] == '.') rows[y][x] = b[y][x];
    }
    maps[{name, size}] = rows;
  }
  return maps;
}

COLORREF Colour(char c) {
  static const std::map<char, COLORREF> palette = {
      {'K', RGB(0, 0, 0)},       {'r', RGB(128, 0, 0)},     {'g', RGB(0, 128, 0)},
      {'y', RGB(128, 128, 0)},   {'n', RGB(0, 0, 128)},     {'m', RGB(128, 0, 128)},
      {'c', RGB(0, 128, 128)},   {'G', RGB(192, 192, 192)}, {'D', RGB(128, 128, 128)},
      {'R', RGB(255, 0, 0)},     {'L', RGB(0, 255, 0)},     {'Y', RGB(255, 255, 0)},
      {'B', RGB(0, 0, 255)},     {'M', RGB(255, 0, 255)},   {'C', RGB(0, 255, 255)},
      {'W', RGB(255, 255, 255)}};
  // A letter outside the sixteen throws instead of passing as some default colour.
  return palette.at(c);
}

// Draws the icon over a background that is none of the 16 colours and reads
// the pixels back ('.' where the background shows through).
PixelMap Render(HICON icon, int size) {
  const COLORREF back = RGB(1, 2, 3);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = size;
  // The negative height makes the bitmap top-down, so pixel row 0 is the top row, as in the maps.
  // Rows of 32-bit pixels need no padding, which is why y * size + x finds a pixel.
  bi.bmiHeader.biHeight = -size;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  HBRUSH brush = CreateSolidBrush(back);
  RECT r{0, 0, size, size};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
  // GDI may hold drawing calls back in a batch. They must be finished before the pixels are read
  // directly through the pointer.
  GdiFlush();
  std::map<COLORREF, char> letters;
  // Turns the palette round, from colour to letter, so that the pixels can be compared as text.
  for (char c : std::string("KrgynmcGDRLYBMCW")) letters[Colour(c)] = c;
  PixelMap out(static_cast<size_t>(size), std::string(static_cast<size_t>(size), '?'));
  const auto* px = static_cast<const DWORD*>(bits);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      DWORD v = px[y * size + x];
      // A DIB pixel keeps red in bits 16 to 23, a COLORREF in its lowest byte. The background
      // RGB(1, 2, 3) is read as 0x00010203 and becomes 0x00030201 again.
      COLORREF c = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      auto it = letters.find(c);
      // A colour that is neither the background nor in the palette becomes '?', so a blended pixel
      // shows up in the comparison.
      out[static_cast<size_t>(y)][static_cast<size_t>(x)] = c == back ? '.' : it != letters.end() ? it->second : '?';
    }
  // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return out;
}

std::string Join(const PixelMap& m) {
  std::string s;
  for (const auto& r : m) s += r + "\n";
  return s;
}

const char* const kIconNames[] = {"MAINICON", "MBOX0", "MBOX1", "MBOX2", "MBOX3", "MBOX4", "MBOX5",
                                  "MBOX6",    "MBOX7", "MBOX8", "MBOX9", "MBOX99", "MBOX0W", "MBOX0E"};

TEST(Resources, IconsLoadByNameAt16WithVgaColoursAndMatchTheirMaps) {
  const auto maps = ReadIconMaps();
  for (const char* name : kIconNames) {
    SCOPED_TRACE(name);
    std::wstring wname(name, name + strlen(name));
    auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), wname.c_str(), IMAGE_ICON, 16, 16, LR_VGACOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo creates new bitmaps for the mask and the colours, and the caller has to delete
    // both.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    ASSERT_NE(info.hbmColor, nullptr) << "a colour icon, not a monochrome one";
    // The height is checked on the colour bitmap only: a monochrome icon has none, and its mask is
    // of double height.
    GetObjectW(info.hbmColor, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    EXPECT_EQ(bm.bmHeight, 16);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(Join(Render(icon, 16)), Join(maps.at({name, 16})));
    DestroyIcon(icon);
  }
}

TEST(Resources, StatusIconsLoadAtTheirStoredSizeWithoutStretching) {
  // Size 0 × 0 without LR_DEFAULTSIZE takes the size of the stored image.
  for (const char* name : kIconNames) {
    // The program icon is also stored at 32, so it has no single stored size; its large image has
    // a test of its own.
    if (std::string(name) == "MAINICON") continue;
    SCOPED_TRACE(name);
    std::wstring wname(name, name + strlen(name));
    auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), wname.c_str(), IMAGE_ICON, 0, 0, LR_VGACOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

TEST(Resources, ProgramIconHasItsLargeImage) {
  const auto maps = ReadIconMaps();
  auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 32, 32, LR_VGACOLOR));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(Join(Render(icon, 32)), Join(maps.at({"MAINICON", 32})));
  DestroyIcon(icon);
  // The small program icon is the picture of "no messages".
  EXPECT_EQ(Join(maps.at({"MAINICON", 16})), Join(maps.at({"MBOX0", 16})));
}

TEST(Resources, StringTableHoldsEveryTextOfTheSourceInCyrillic) {
  // Ids from Strings.h, texts from the UTF-8 source of the table.
  std::map<std::string, UINT> ids;
  const std::string header = SourceFile("src/resources/Strings.h");
  // Takes only decimal identifiers that begin with IDS_; the two groups are the name and the
  // number.
  const std::regex def(R"(#define\s+(IDS_\w+)\s+(\d+))");
  for (auto it = std::sregex_iterator(header.begin(), header.end(), def); it != std::sregex_iterator(); ++it)
    ids[(*it)[1]] = static_cast<UINT>(std::stoul((*it)[2]));
  const std::string rc = SourceFile("src/resources/Vestrel.rc");
  // An entry is a name at the start of a line followed by its quoted text, which must hold no
  // quote itself.
  const std::regex entry(R"(\n\s*(IDS_\w+)\s+\"([^\"]*)\")");
  size_t count = 0;
  for (auto it = std::sregex_iterator(rc.begin(), rc.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    // This has to come before ids[name]: for an unknown name the operator would insert an entry
    // with id 0 and change the size compared at the end.
    ASSERT_TRUE(ids.count(name));
    std::wstring expected = FromUtf8((*it)[2]);
    EXPECT_EQ(LoadResWideString(ids[name]), expected);
    // Every text must survive the program's own code page.
    BOOL lossy = FALSE;
    char buf[512];
    // The length -1 converts the terminator too, so buf can be read as a C string. The last
    // argument reports a character that code page 1251 lacks.
    WideCharToMultiByte(1251, 0, expected.c_str(), -1, buf, sizeof buf, nullptr, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(LoadResString(ids[name]), std::string(buf));
    ++count;
  }
  EXPECT_EQ(count, ids.size()) << "every identifier has its text";
}

TEST(Resources, StringTableHasNoTextForAnUnknownIdentifier) {
  // 99 shares its block of sixteen with IDS_APP_TITLE; 4000 has none.
  for (UINT id : {99u, 4000u}) {
    SCOPED_TRACE(id);
    // Blocks start at multiples of sixteen, so 99 lies in 96 to 111 and meets an empty slot, while
    // 4000 would open a block of its own. Both ways must end in an empty string.
    EXPECT_EQ(LoadResWideString(id), L"");
    EXPECT_EQ(LoadResString(id), "");
  }
}

TEST(Resources, StringTableSpotChecks) {
  // Written out here in UTF-16, independent of the resource source.
  EXPECT_EQ(LoadResWideString(IDS_MB_NO), L"&\x041D\x0435\x0442");                           // &Нет
  EXPECT_EQ(LoadResWideString(IDS_MB_CANCEL), L"\x041E\x0442\x043C\x0435\x043D\x0430");     // Отмена
  EXPECT_EQ(LoadResWideString(IDS_MB_OK), L"OK");
  EXPECT_EQ(LoadResWideString(IDS_STATUS_COUNT), L"\x0421\x043E\x043E\x0431\x0449\x0435\x043D\x0438\x0439: %d");
  EXPECT_EQ(LoadResWideString(IDS_HINT_SEPARATOR), L" ");
  // The hint of the check item keeps its missing letter: "...новых ообщений".
  std::wstring hint = LoadResWideString(IDS_HINT_MAIL_CHECK);
  EXPECT_NE(hint.find(L" \x043E\x043E\x0431\x0449"), std::wstring::npos);
}

TEST(Resources, ManifestSelectsCommonControls6) {
  // The manifest binds the program to the side-by-side assembly of the
  // common controls version 6, instead of the system folder's version 5.
  InitCommonControls();
  HMODULE cc = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(cc, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(cc, path, MAX_PATH);
  std::wstring p(path);
  // The search below is case-sensitive, while the spelling of a Windows path may vary.
  for (auto& c : p) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(p.find(L"\\winsxs\\"), std::wstring::npos) << std::string(p.begin(), p.end());
  // The closing "_6." asks for the major version, since a side-by-side folder alone could also
  // hold a version 5 assembly.
  EXPECT_NE(p.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos);
}

}  // namespace
